import QtQuick
import QtQuick.Templates as T

// The style's label: the palette's text and link colours, and native text rendering, which is
// right while the label is drawn at its own size.
T.Label {
    id: control

    color: control.palette.windowText
    linkColor: control.palette.link
    renderType: Text.NativeRendering
}
