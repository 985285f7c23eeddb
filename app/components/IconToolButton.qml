import QtQuick
import QtQuick.Controls.Fusion
import FusionTweaks
import app.icons

// A glyph-only tool-bar button: outlined unless its user binds `fill`, in the highlight colour
// only while it has keyboard focus.
ToolButton {
    id: control

    property bool fill: false
    property int pixelSize: 24
    // The icon font's axes; Qt 6.4 draws them through the family alone.
    readonly property var axes: ({ "FILL": control.fill ? 1 : 0, "opsz": control.pixelSize })

    font.family: MaterialSymbols.fontFamilyForAxes(control.axes)
    font.pixelSize: control.pixelSize

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.visualFocus ? control.palette.highlight : control.palette.buttonText
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignHCenter
        // Filled glyphs are drawn correctly only by the native renderer.
        renderType: Text.NativeRendering
        renderTypeQuality: Text.VeryHighRenderTypeQuality
    }
}
