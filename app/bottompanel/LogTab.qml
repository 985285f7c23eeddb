import QtQuick
import zel

// The Messages tab: the program's message log with its default columns.
Rectangle {
    color: palette.base

    ZelDebugLogView {
        objectName: "debugLogView"
        anchors.fill: parent
        clip: true
    }
}
