import QtQuick
import FusionTweaks
import QtQuick.Layouts

// The title bar of the dialog frame: bold highlighted text on the highlight colour with rounded
// upper corners. The text is neither elided nor wrapped: a long title widens the dialog.
Label {
    id: header

    property color backgroundColor: header.palette.highlight

    padding: 5
    font.bold: true
    color: header.palette.highlightedText
    Layout.fillWidth: true

    background: Rectangle {
        color: header.backgroundColor
        radius: 5

        // Square lower corners: Qt 6.4 rounds all four corners or none.
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: Math.min(5, parent.height)
            color: header.backgroundColor
        }
    }
}
