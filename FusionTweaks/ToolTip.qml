import QtQuick
import QtQuick.Controls.Fusion as Fusion
import FusionTweaks

// Every tool tip waits one second and hides after five, whatever the code showing it asks for
// (the attached ToolTip properties are applied to the shared tool tip on each show). The text
// is Markdown, wrapped at 480 pixels; its images come from local sources only, since tool tip
// texts can come from projects.
Fusion.ToolTip {
    id: control

    delay: 1000
    timeout: 5000
    z: 3
    onDelayChanged: control.delay = 1000
    onTimeoutChanged: control.timeout = 5000

    contentWidth: Math.min(content.implicitWidth, 480)
    contentItem: Text {
        id: content

        text: MarkdownGuard.localImagesOnly(control.text)
        textFormat: Text.MarkdownText
        font: control.font
        wrapMode: Text.Wrap
        color: control.palette.toolTipText
    }
}
