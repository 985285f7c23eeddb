import QtQuick
import FusionTweaks
import app.components

// A message with OK that leaves the window behind it usable: as wide as its longest line, at
// most 600, where longer lines wrap. Gone once closed.
DialogBase {
    id: root

    property string text

    modal: false
    standardButtons: Dialog.Ok
    width: Math.min(contents.implicitWidth + 2 * root.padding, 600)

    onClosed: root.destroy()

    Label {
        id: contents
        objectName: "messageLabel"
        anchors.fill: parent
        text: root.text
        // Messages may carry text from projects and devices.
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
    }
}
