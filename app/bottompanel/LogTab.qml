import QtQuick
import zel

// The Messages tab: the program's message log with its default columns. Its two counters tell
// the panel what arrived while the log was out of sight.
Rectangle {
    property alias warningCounter: dlv.warningCounter
    property alias severityLevel: dlv.severityLevel

    color: palette.base

    ZelDebugLogView {
        id: dlv

        objectName: "debugLogView"
        anchors.fill: parent
        clip: true
    }
}
