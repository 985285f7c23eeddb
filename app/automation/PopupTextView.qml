import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FusionTweaks

// A text of the program for the operator, wrapped to the popup's width.
Label {
    id: row

    required property QtObject dialog
    required property var popupEntry

    objectName: "popupText"
    Layout.fillWidth: true
    text: String(row.popupEntry.value ?? "")
    textFormat: Text.PlainText
    wrapMode: Text.Wrap
}
