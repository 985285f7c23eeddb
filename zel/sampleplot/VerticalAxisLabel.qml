import QtQuick
import FusionTweaks

// The caption of the y axis, reading from bottom to top along the plot's left edge.
Label {
    anchors.left: parent.left
    // Rotation turns the label about its centre; the margin puts the turned label 10 units in.
    anchors.leftMargin: Math.round((implicitHeight - implicitWidth) / 2) + 10
    anchors.verticalCenter: parent.verticalCenter
    text: "Vertical Axis Label"
    rotation: -90
}
