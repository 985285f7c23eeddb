import QtQuick
import FusionTweaks
import app.icons

// A round glyph-only button floating over a canvas: filled while checked or highlighted; every
// other state shows only in the style's background.
RoundButton {
    id: control

    property bool fill: control.checked || control.highlighted
    property int pixelSize: 24
    // The icon font's axes; Qt 6.4 draws them through the family alone.
    readonly property var axes: ({ "FILL": control.fill ? 1 : 0, "opsz": control.pixelSize })

    font.family: MaterialSymbols.fontFamilyForAxes(control.axes)
    font.pixelSize: control.pixelSize
    padding: 0

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.palette.buttonText
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignHCenter
        // Filled glyphs are drawn correctly only by the native renderer.
        renderType: Text.NativeRendering
        renderTypeQuality: Text.VeryHighRenderTypeQuality
    }
}
