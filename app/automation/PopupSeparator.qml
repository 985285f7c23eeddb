import QtQuick
import QtQuick.Layouts
import app.components

// A rule between the rows of a popup.
DialogSeparator {
    required property QtObject dialog
    required property var popupEntry

    objectName: "popupSeparator"
    Layout.fillWidth: true
}
