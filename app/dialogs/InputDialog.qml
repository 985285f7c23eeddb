import QtQuick
import FusionTweaks
import app.components

// One line of text to enter, with OK and Cancel; Enter or Return accepts as OK does. `text` is
// the starting text and the result, always what the field shows. Gone once closed.
DialogBase {
    id: root

    required property string text

    modal: true
    focus: true
    standardButtons: Dialog.Ok | Dialog.Cancel

    onClosed: root.destroy()

    TextField {
        id: input
        objectName: "inputField"
        focus: true
        text: root.text
        onTextEdited: root.text = input.text
        onAccepted: root.done(Dialog.Accepted)
    }
}
