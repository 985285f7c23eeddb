import QtQml
import zel

// What a reader of the debug log has not seen, for a badge beside the place that shows it:
// while `seen` is false it counts the messages of the highest severity so far (warningCounter
// at severityLevel; scripts' prints count at level 0 until something worse arrives). Every
// change of `seen` starts the count afresh. It needs no view of the log, so it counts before
// any was made.
QtObject {
    id: counter

    property bool seen: false
    property real warningCounter: 0
    property real severityLevel: 0

    onSeenChanged: {
        warningCounter = 0
        severityLevel = 0
    }

    readonly property Connections logWatch: Connections {
        target: Zel.debugLog

        function onWarningLogged(severity) {
            if (counter.seen || severity < counter.severityLevel)
                return
            if (severity > counter.severityLevel) {
                counter.warningCounter = 1
                counter.severityLevel = severity
            } else {
                counter.warningCounter += 1
            }
        }

        function onPrintLogged() {
            if (!counter.seen && counter.severityLevel === 0)
                counter.warningCounter += 1
        }
    }
}
