import QtQuick
import FusionTweaks
import app.components

// A question or a confirmation: the text, wrapped within 400 at word boundaries and at its own
// line breaks, with OK and Cancel unless the opener sets other buttons (Yes and No, OK alone).
DialogBase {
    id: dialog

    property string text

    modal: true
    standardButtons: Dialog.Ok | Dialog.Cancel

    Item {
        implicitWidth: 400
        implicitHeight: descriptionLabel.implicitHeight

        Label {
            id: descriptionLabel
            objectName: "descriptionLabel"
            width: parent.width
            text: dialog.text
            // Confirmations name projects, users and devices: never markup.
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
        }
    }
}
