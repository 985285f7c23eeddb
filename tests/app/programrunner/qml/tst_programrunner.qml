import QtQuick
import QtTest
import app.automation
import app.core
import zel.automation

TestCase {
    id: testCase
    name: "ProgramRunner"
    visible: true
    when: windowShown
    width: 400
    height: 200

    // Counts the builder's calls and hands out a fresh list each time.
    property int builds: 0

    Component {
        id: controlsComponent
        ProgramRunnerControls {
            argumentListBuilder: () => {
                testCase.builds++
                return [testCase.builds]
            }
        }
    }

    function init() {
        Programs.clear()
        testCase.builds = 0
    }

    function cleanup() {
        Programs.clear()
    }

    function makeControls(program) {
        const controls = createTemporaryObject(controlsComponent, testCase, { program: program })
        verify(controls)
        const parts = { controls: controls }
        for (const name of ["playButton", "skipButton", "pauseButton", "stopButton",
                            "stateLabel"]) {
            parts[name] = findChild(controls, name)
            verify(parts[name], name)
        }
        return parts
    }

    // Buttons as "enabled/filled" flags: "E" enabled, "-" disabled, then "F" filled, "o" not.
    function look(parts) {
        const flags = b => (b.enabled ? "E" : "-") + (b.fill ? "F" : "o")
        return [flags(parts.playButton), flags(parts.skipButton), flags(parts.pauseButton),
                flags(parts.stopButton), parts.stateLabel.text]
    }

    function test_stateTable_data() {
        return [
            { tag: "no program", state: "none", canRun: false,
              look: ["-o", "-o", "-o", "-o", ""] },
            { tag: "stopped, can run", state: "stopped", canRun: true,
              look: ["Eo", "-o", "-o", "-o", "Stopped"] },
            { tag: "stopped, cannot run", state: "blocked", canRun: false,
              look: ["-o", "-o", "-o", "-o", "Stopped"] },
            // Its own run counts: an exclusive program that runs could not start again.
            { tag: "running", state: "running", canRun: false,
              look: ["-F", "Eo", "Eo", "Eo", "WAIT"] },
            { tag: "paused", state: "paused", canRun: false,
              look: ["EF", "-o", "-F", "Eo", "Paused"] },
        ]
    }

    function test_stateTable(data) {
        const program = data.state === "none" ? null : seams.waitingProgram("Shown", false)
        if (data.state === "blocked") {
            const other = seams.waitingProgram("Other", false)
            other.start(0, {}, [])
            tryCompare(Programs, "exclusivePrograms", 1)
        }
        if (data.state === "running" || data.state === "paused") {
            program.start(0, {}, [])
            tryVerify(() => program.running)
        }
        if (data.state === "paused") {
            program.pause()
            tryVerify(() => program.paused)
        }
        const parts = makeControls(program)
        compare(parts.controls.canRun, data.canRun)
        tryVerify(() => look(parts)[4].startsWith(data.look[4]), 5000,
                  `label: ${parts.stateLabel.text}`)
        compare(look(parts).slice(0, 4), data.look.slice(0, 4))
    }

    // Play, pause, play again and stop over one real run; the buttons follow each step.
    function test_transitions() {
        const program = seams.waitingProgram("Run", false)
        const parts = makeControls(program)
        const stopped = []
        const onStopped = result => stopped.push(result.exception)
        program.stopped.connect(onStopped)

        mouseClick(parts.playButton)
        tryVerify(() => program.running)
        compare(testCase.builds, 1)
        compare(Programs.exclusivePrograms, 1)
        compare(look(parts).slice(0, 4), ["-F", "Eo", "Eo", "Eo"])

        mouseClick(parts.pauseButton)
        tryVerify(() => program.paused)
        compare(look(parts), ["EF", "-o", "-F", "Eo", "Paused"])

        // Resuming keeps the arguments of the run: the builder is not asked again.
        mouseClick(parts.playButton)
        tryVerify(() => !program.paused)
        verify(program.running)
        compare(testCase.builds, 1)

        mouseClick(parts.pauseButton)
        tryVerify(() => program.paused)
        mouseClick(parts.stopButton)
        tryVerify(() => !program.running)
        verify(!program.paused)
        compare(look(parts), ["Eo", "-o", "-o", "-o", "Stopped"])
        compare(Programs.exclusivePrograms, 0)
        compare(stopped.length, 1)
        verify(stopped[0].includes("User pressed stop"), stopped[0])
        program.stopped.disconnect(onStopped)
    }

    // Skip cancels the wait in progress, so the run ends by itself.
    function test_skipEndsTheWait() {
        const program = seams.waitingProgram("Skipped", false)
        const parts = makeControls(program)
        mouseClick(parts.playButton)
        tryVerify(() => program.running)
        tryVerify(() => program.state.startsWith("WAIT"))
        mouseClick(parts.skipButton)
        tryVerify(() => !program.running)
        compare(parts.stateLabel.text, "Stopped")
    }

    function test_exclusiveRule_data() {
        return [
            { tag: "exclusive beside exclusive", shownConcurrent: false, otherConcurrent: false,
              canRun: false },
            { tag: "exclusive beside concurrent", shownConcurrent: false, otherConcurrent: true,
              canRun: true },
            { tag: "concurrent beside exclusive", shownConcurrent: true, otherConcurrent: false,
              canRun: true },
            { tag: "concurrent beside concurrent", shownConcurrent: true, otherConcurrent: true,
              canRun: true },
        ]
    }

    function test_exclusiveRule(data) {
        const shown = seams.waitingProgram("Shown", data.shownConcurrent)
        const other = seams.waitingProgram("Other", data.otherConcurrent)
        const parts = makeControls(shown)
        verify(parts.controls.canRun)
        other.start(0, {}, [])
        tryVerify(() => other.running)
        compare(parts.controls.canRun, data.canRun)
        compare(parts.playButton.enabled, data.canRun)
        if (data.canRun) {
            mouseClick(parts.playButton)
            tryVerify(() => shown.running)
            compare(Programs.exclusivePrograms,
                    (data.shownConcurrent ? 0 : 1) + (data.otherConcurrent ? 0 : 1))
        }
        other.stop("end")
        tryVerify(() => !other.running)
        if (!data.canRun)
            verify(parts.playButton.enabled)
    }

    // A run started by someone else (the list, a trigger) and one ended by itself show here.
    function test_runsStartedElsewhere() {
        const program = seams.waitingProgram("Elsewhere", false)
        const parts = makeControls(program)
        program.start(0, {}, [])
        tryVerify(() => program.running)
        compare(look(parts).slice(0, 4), ["-F", "Eo", "Eo", "Eo"])
        compare(testCase.builds, 0)
        program.stop("from elsewhere")
        compare(look(parts), ["Eo", "-o", "-o", "-o", "Stopped"])

        // A run that ends by itself, with an empty state text meanwhile: "Running".
        const quick = Programs.newProgram()
        seams.addStatement(quick, "EVAL", { script: "Automation.yield()" })
        const quickParts = makeControls(quick)
        const states = []
        quickParts.stateLabel.textChanged.connect(() => states.push(quickParts.stateLabel.text))
        quick.start(0, {}, [])
        tryVerify(() => !quick.running)
        compare(quickParts.stateLabel.text, "Stopped")
        verify(states.length > 0)
        compare(states[states.length - 1], "Stopped")
    }

    // The label says "Running" while a run has no state text of its own.
    function test_runningWithoutStateText() {
        const program = Programs.newProgram()
        program.timeout = 60000
        seams.addStatement(program, "EVAL", { script: "while (true) Automation.yield()" })
        const parts = makeControls(program)
        program.start(0, {}, [])
        tryVerify(() => program.running)
        compare(program.state, "")
        compare(parts.stateLabel.text, "Running")
        program.stop("end")
        compare(parts.stateLabel.text, "Stopped")
    }
}
