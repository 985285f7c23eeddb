import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.components

// The program's maker, name and version; OK closes it.
DialogBase {
    id: dialog

    modal: true
    focus: true
    title: qsTr("About %1").arg(Qt.application.name)
    standardButtons: Dialog.Ok

    ColumnLayout {
        anchors.fill: parent
        spacing: 6

        Label {
            objectName: "aboutProduct"
            text: Qt.application.organization + " " + Qt.application.name + " "
                  + Qt.application.version
            textFormat: Text.PlainText
            font.bold: true
        }
    }
}
