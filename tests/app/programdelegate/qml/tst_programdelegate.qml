import QtQuick
import QtTest
import app.automation
import app.core
import app.icons
import zel.automation
import zel.serialize
import zel.utils

TestCase {
    id: testCase
    name: "ProgramDelegate"
    visible: true
    when: windowShown
    width: 600
    height: 300

    // What the drop area last received.
    property var droppedFormats: []
    property var droppedBytes: []
    property int drops: 0

    Component {
        id: rowComponent
        ProgramListDelegate {
            width: 300
        }
    }

    DropArea {
        id: target
        x: 400
        y: 0
        width: 200
        height: 300

        onDropped: drop => {
            testCase.droppedFormats = Array.from(drop.formats)
            const data = drop.getDataAsArrayBuffer(MimeType.programReference)
            testCase.droppedBytes = data ? Array.from(new Uint8Array(data)) : []
            testCase.drops++
            drop.accept(Qt.LinkAction)
        }
    }

    function init() {
        verify(seams.loginAs("admin"))
        Programs.clear()
        testCase.droppedFormats = []
        testCase.droppedBytes = []
        testCase.drops = 0
    }

    function cleanup() {
        Programs.clear()
    }

    function makeRow(program, y) {
        const row = createTemporaryObject(rowComponent, testCase, { program: program, y: y ?? 0 })
        verify(row)
        return { row: row, run: findChild(row, "runButton"), name: findChild(row, "nameLabel"),
                 role: findChild(row, "roleLabel"), press: findChild(row, "pressRectangle"),
                 content: findChild(row, "runButton").parent }
    }

    function test_emptyRow() {
        const parts = makeRow(null)
        compare(parts.name.text, "")
        compare(parts.role.text, "")
        verify(!parts.content.enabled)
        verify(!parts.run.enabled)
        compare(parts.run.text, MaterialSymbols.play_arrow)
        compare(parts.run.focusPolicy, Qt.NoFocus)
        compare(parts.row.supportedActions, Qt.LinkAction)
        compare(parts.row.height, parts.content.implicitHeight)
    }

    function test_roleWords_data() {
        return [
            { tag: "regular", role: 0, word: "" },
            { tag: "startup", role: 1, word: "startup" },
            { tag: "idle", role: 2, word: "idle" },
            { tag: "abort", role: 3, word: "abort" },
            { tag: "init", role: 4, word: "init" },
        ]
    }

    function test_roleWords(data) {
        const program = Programs.newProgram()
        program.programRole = data.role
        const parts = makeRow(program)
        compare(program.programRole, data.role)
        compare(parts.role.text, data.word)
        verify(parts.role.font.italic)
        // The role follows the program.
        program.programRole = 0
        compare(parts.role.text, "")
    }

    // The run button by the shown program's run state and what else runs.
    function test_runButton_data() {
        return [
            { tag: "stopped, nothing else runs", concurrent: false, state: "stopped",
              other: "none", enabled: true, glyph: "play" },
            { tag: "stopped, an exclusive program runs", concurrent: false, state: "stopped",
              other: "exclusive", enabled: false, glyph: "play" },
            { tag: "stopped, a concurrent program runs", concurrent: false, state: "stopped",
              other: "concurrent", enabled: true, glyph: "play" },
            { tag: "concurrent, an exclusive program runs", concurrent: true, state: "stopped",
              other: "exclusive", enabled: true, glyph: "play" },
            { tag: "running", concurrent: false, state: "running", other: "none",
              enabled: true, glyph: "stop" },
            { tag: "running beside an exclusive program", concurrent: true, state: "running",
              other: "exclusive", enabled: true, glyph: "stop" },
            { tag: "paused", concurrent: false, state: "paused", other: "none",
              enabled: true, glyph: "stop" },
        ]
    }

    function test_runButton(data) {
        const program = seams.waitingProgram("Shown", data.concurrent)
        if (data.other !== "none") {
            const other = seams.waitingProgram("Other", data.other === "concurrent")
            other.start(0, {}, [])
            tryVerify(() => other.running)
        }
        if (data.state !== "stopped") {
            program.start(0, {}, [])
            tryVerify(() => program.running)
        }
        if (data.state === "paused") {
            program.pause()
            tryVerify(() => program.paused)
        }
        const parts = makeRow(program)
        compare(parts.run.enabled, data.enabled)
        compare(parts.run.text, data.glyph === "stop" ? MaterialSymbols.stop
                                                      : MaterialSymbols.play_arrow)
        compare(parts.run.font.family, MaterialSymbols.fontFamily)
        if (!data.enabled)
            return
        const stopped = []
        const onStopped = result => stopped.push(result.exception)
        program.stopped.connect(onStopped)
        mouseClick(parts.run)
        if (data.state === "stopped") {
            tryVerify(() => program.running)
            compare(parts.run.text, MaterialSymbols.stop)
        } else {
            // A paused program is stopped too, never resumed.
            tryVerify(() => !program.running)
            compare(stopped.length, 1)
            verify(stopped[0].includes("User pressed stop"), stopped[0])
            compare(parts.run.text, MaterialSymbols.play_arrow)
        }
        program.stopped.disconnect(onStopped)
        // The button never took the focus from the row's view.
        verify(!parts.run.activeFocus)
    }

    // A start takes the default values of the program's arguments.
    function test_runStartsWithDefaultArguments() {
        const program = Programs.newProgram()
        program.timeout = 60000
        const argument = JsonContext.newContext().constructFromJson("zel::ProgramArgument",
                                                                    { name: "volume",
                                                                      defaultValue: "6 * 7" },
                                                                    null)
        verify(argument)
        program.arguments.append(argument)
        seams.addStatement(program, "EVAL", { script: "return String(volume)" })
        let result = null
        const onStopped = r => result = r.result
        program.stopped.connect(onStopped)
        const parts = makeRow(program)
        mouseClick(parts.run)
        tryVerify(() => result !== null)
        compare(String(result), "42")
        program.stopped.disconnect(onStopped)
    }

    function test_rights_data() {
        return [
            { tag: "admin", role: "admin", hardware: true, enabled: true },
            { tag: "programmer", role: "programmer", hardware: false, enabled: true },
            { tag: "programmer, hardware program", role: "programmer", hardware: true,
              enabled: false },
            { tag: "guest", role: "guest", hardware: false, enabled: false },
        ]
    }

    // Rights disable the content only: the row still takes presses and clicks.
    function test_rights(data) {
        verify(seams.loginAs(data.role))
        const program = Programs.newProgram()
        program.hardwareRoleRequired = data.hardware
        const parts = makeRow(program)
        compare(parts.content.enabled, data.enabled)
        compare(parts.run.enabled, data.enabled)
        compare(parts.name.enabled, data.enabled)
        verify(parts.row.enabled)
        const clicks = createTemporaryObject(spyComponent, testCase,
                                             { target: parts.row, signalName: "clicked" })
        mouseClick(parts.row, 20, parts.row.height / 2)
        compare(clicks.count, 1)
        // A role change applies at once.
        verify(seams.loginAs("admin"))
        verify(parts.content.enabled)
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function test_selectedAndPressed() {
        const program = Programs.newProgram()
        program.name = "Pump"
        const parts = makeRow(program)
        verify(!parts.name.font.bold)
        compare(parts.name.color, parts.row.palette.text)
        parts.row.selected = true
        verify(parts.name.font.bold)
        compare(parts.name.color, parts.row.palette.highlightedText)
        verify(!parts.press.visible)

        mousePress(parts.row, 20, parts.row.height / 2)
        verify(parts.press.visible)
        compare(parts.press.color, parts.row.palette.midlight)
        compare(parts.name.color, parts.row.palette.text)
        verify(parts.name.font.bold)
        mouseRelease(parts.row, 20, parts.row.height / 2)
        verify(!parts.press.visible)
        compare(parts.name.color, parts.row.palette.highlightedText)

        program.name = "Valve"
        compare(parts.name.text, "Valve")
    }

    function test_dragPayload_data() {
        return [
            { tag: "ascii", name: "Pump" },
            { tag: "non-ascii letters", name: "Förderpumpe Ω" },
            { tag: "blanks and quotes", name: "Fill \"tank\" 2" },
        ]
    }

    // startDrag gives exactly one entry; a real drag delivers exactly those bytes.
    function test_dragPayload(data) {
        const program = Programs.newProgram()
        program.name = data.name
        const parts = makeRow(program)
        const payload = parts.row.startDrag()
        compare(Object.keys(payload), [MimeType.programReference])
        compare(MimeType.programReference, "application/x.zel.program-reference")
        compare(ZelQml.byteArrayToString(payload[MimeType.programReference]), data.name)
        compare(parts.row.imageItem, null)

        verify(seams.dragAndDrop(parts.row, target))
        compare(testCase.drops, 1)
        compare(testCase.droppedFormats, [MimeType.programReference])
        compare(testCase.droppedBytes, seams.utf8(data.name))
    }

    Component {
        id: listComponent
        ProgramList {
            x: 300
            y: 0
            width: 300
            height: 300
        }
    }

    // The list pane takes a drop that none of its rows takes, with the action offered: the
    // link of a dragged row.
    function test_dropOntoTheListPane() {
        const program = Programs.newProgram()
        program.name = "Dragged"
        const parts = makeRow(program)
        const pane = createTemporaryObject(listComponent, testCase)
        verify(pane)
        const finished = createTemporaryObject(spyComponent, testCase,
                                               { target: parts.row, signalName: "dragFinished" })
        verify(seams.dragAndDrop(parts.row, pane))
        compare(finished.count, 1)
        compare(finished.signalArguments[0][0], Qt.LinkAction)
        compare(testCase.drops, 0)
        compare(Programs.programs.length, 1)
    }
}
