import QtQuick
import FusionTweaks

// The caption of the x axis, centred under the plot on a rounded patch of the base colour.
Label {
    anchors.horizontalCenter: parent.horizontalCenter
    anchors.bottom: parent.bottom
    anchors.bottomMargin: 16
    font.bold: true
    text: "Horizontal Axis Label"
    background: Rectangle {
        radius: 4
        color: palette.base
    }
}
