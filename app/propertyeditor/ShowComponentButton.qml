import QtQuick
import FusionTweaks
import app.icons

// A compact toggle for showing a component: the function glyph, in the highlight colour while
// `active`, and an arrow at the right edge that tells whether the component is shown.
CheckBox {
    id: control

    property bool active: false

    text: MaterialSymbols.functions
    font.family: MaterialSymbols.fontFamily
    font.pixelSize: 20
    implicitWidth: control.contentItem.implicitWidth + control.leftPadding + control.rightPadding
                   + control.indicator.implicitWidth

    contentItem: Text {
        objectName: "showComponentGlyph"
        text: control.text
        font: control.font
        verticalAlignment: Text.AlignVCenter
        color: control.active ? control.palette.highlight : control.palette.buttonText
    }

    indicator: Text {
        objectName: "showComponentArrow"
        anchors.right: control.right
        anchors.verticalCenter: control.verticalCenter
        text: control.checked ? MaterialSymbols.arrow_drop_up : MaterialSymbols.arrow_drop_down
        font: control.font
        color: control.palette.buttonText
    }
}
