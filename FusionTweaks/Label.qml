import QtQuick
import QtQuick.Templates as T
import FusionTweaks

// The style's label: the palette's text and link colours, and native text only while the label
// is drawn at its own size (a scaled view would blur native glyphs).
T.Label {
    id: control

    color: control.palette.windowText
    linkColor: control.palette.link
    renderType: control.HierarchyProperties.scale === 1 ? Text.NativeRendering : Text.QtRendering
}
