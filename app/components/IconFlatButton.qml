import QtQuick
import FusionTweaks
import app.icons

// A glyph-only button without background for actions inside rows and headers: filled while
// checked or highlighted, in the highlight colour while hovered, focused or highlighted.
Button {
    id: control

    property bool fill: control.checked || control.highlighted
    property int pixelSize: 24
    property color iconColor: control.palette.buttonText
    property color highlightColor: control.palette.highlight
    // The icon font's axes; Qt 6.4 draws them through the family alone.
    readonly property var axes: ({ "FILL": control.fill ? 1 : 0, "opsz": control.pixelSize })

    font.family: MaterialSymbols.fontFamilyForAxes(control.axes)
    font.pixelSize: control.pixelSize
    padding: 0
    flat: true
    background: null

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.enabled
               && (control.hovered || control.visualFocus || control.highlighted)
               ? control.highlightColor : control.iconColor
        // Filled glyphs are drawn correctly only by the native renderer.
        renderType: Text.NativeRendering
        renderTypeQuality: Text.VeryHighRenderTypeQuality
    }
}
