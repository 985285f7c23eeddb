import QtQuick
import FusionTweaks
import app.components

// A short text and the buttons its opener asks for, on the dialog frame.
DialogBase {
    id: dialog

    property string text

    modal: true
    focus: true

    Label {
        anchors.fill: parent
        text: dialog.text
        // Messages may carry text from projects and devices.
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }
}
