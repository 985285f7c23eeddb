import QtQuick
import FusionTweaks
import app.components

// One line of text to enter, with OK and Cancel; Enter accepts. `text` holds the entry.
DialogBase {
    id: dialog

    property alias text: field.text

    modal: true
    focus: true
    standardButtons: Dialog.Ok | Dialog.Cancel

    TextField {
        id: field

        anchors.left: parent.left
        anchors.right: parent.right
        implicitWidth: 300
        focus: true
        onAccepted: dialog.accept()
    }
}
