import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.icons
import zel.automation

// Play, skip, pause and stop for one program, and its run state in words. No state of its own:
// everything follows the program and the process manager, so a run started or ended elsewhere
// (the list, a trigger, another program, the serving instance) shows here at once. Rights are
// the business of the view that holds the controls.
RowLayout {
    id: controls

    property Program program: null
    // Gives the argument values of each run that play starts.
    required property var argumentListBuilder
    // A program that may not run beside others waits until no such program runs.
    readonly property bool canRun: !!controls.program
                                   && (controls.program.concurrent
                                       || Programs.exclusivePrograms === 0)

    readonly property bool running: !!controls.program && controls.program.running
    readonly property bool paused: !!controls.program && controls.program.paused

    IconToolButton {
        objectName: "playButton"
        text: MaterialSymbols.play_arrow
        enabled: (controls.running && controls.paused) || (!controls.running && controls.canRun)
        fill: controls.running

        onClicked: {
            const program = controls.program
            if (!program)
                return
            if (program.paused) {
                program.unpause()
                return
            }
            const list = controls.argumentListBuilder()
            program.start(0, {}, list)
        }
    }

    IconToolButton {
        objectName: "skipButton"
        text: MaterialSymbols.fast_forward
        enabled: controls.running && !controls.paused
        onClicked: controls.program.skip()
    }

    IconToolButton {
        objectName: "pauseButton"
        text: MaterialSymbols.pause
        enabled: controls.running && !controls.paused
        fill: controls.paused
        onClicked: controls.program.pause()
    }

    IconToolButton {
        objectName: "stopButton"
        text: MaterialSymbols.stop
        enabled: controls.running
        onClicked: controls.program.stop(qsTr("User pressed stop"))
    }

    Label {
        objectName: "stateLabel"
        Layout.fillWidth: true
        elide: Text.ElideRight
        textFormat: Text.PlainText
        text: {
            if (!controls.program)
                return ""
            if (controls.program.paused)
                return qsTr("Paused")
            if (controls.program.running)
                return controls.program.state !== "" ? controls.program.state : qsTr("Running")
            return qsTr("Stopped")
        }
    }
}
