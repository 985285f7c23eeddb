import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import FusionTweaks
import app.automation.delegate
import app.core
import app.icons
import zel.automation
import zel.serialize

TestCase {
    id: testCase
    name: "CmdControlDose"
    visible: true
    when: windowShown
    width: 900
    height: 700

    Component {
        id: viewComponent

        Flickable {
            width: 880
            height: 680
            clip: true
            contentWidth: 880
            contentHeight: 6000
        }
    }
    Component {
        id: sequenceComponent

        SequenceDelegate {
            availableWidth: 800
            parentIsSelected: false
        }
    }

    property var program: null

    function init() {
        Programs.clear()
        StatementTreeSelection.clear()
        seams.setClock(1000)
        testCase.program = Programs.newProgram()
        testCase.program.name = "Controllers"
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        StatementTreeSelection.clear()
        Programs.clear()
        testCase.program = null
        ProjectManager.shouldSave = false
    }

    // The catalogue's `command` with `extra` over its parameters, read into the program as a
    // stored program holds it, and shown in a sequence view.
    function shown(command, extra) {
        const blueprint = CommandFactory.create(command, testCase)
        const json = JsonContext.newContext().toJson(blueprint)
        for (const key in extra)
            json.parameters[key] = extra[key]
        testCase.program.sequenceFromJson([json])
        const flick = createTemporaryObject(viewComponent, testCase)
        const view = createTemporaryObject(sequenceComponent, flick.contentItem,
                                           { sequence: testCase.program.sequence,
                                             program: testCase.program })
        verify(view)
        const list = findChild(view, "targetList")
        let row = null
        tryVerify(() => {
            for (let i = 0; i < list.children.length; ++i) {
                if (list.children[i] instanceof StatementDelegate)
                    row = list.children[i]
            }
            return row !== null && findChild(row, "contentsLoader").item !== null
        })
        return { row: row, editor: findChild(row, "contentsLoader").item,
                 statement: testCase.program.sequence.get(0) }
    }

    function itemCount(item) {
        let count = 1
        for (let i = 0; i < item.children.length; ++i)
            count += itemCount(item.children[i])
        return count
    }

    function labelTexts(item) {
        const texts = []
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child instanceof Label && child.visible)
                texts.push(child.text)
        }
        return texts
    }


    function stored(statement) {
        return JSON.stringify(JsonContext.newContext().toJson(statement))
    }

    // A new CONTROL: the icon, the word, the parameter field, the three modes with the setpoint
    // chosen and its empty field.
    function test_newControl() {
        const s = shown("CONTROL", {})
        compare(findChild(s.editor, "icon").text, MaterialSymbols.repeat)
        compare(labelTexts(findChild(s.editor, "content")), ["CONTROL"])
        const param = findChild(s.editor, "paramField")
        compare(param.placeholderText, "PV/Input Parameter")
        compare(param.property, "param")
        const box = findChild(s.editor, "modeBox")
        compare(box.model, ["SETPOINT", "IDLE", "SAFE"])
        compare(box.currentText, "SETPOINT")
        compare(s.editor.mode, "SETPOINT")
        const setpoint = findChild(s.editor, "setpointField")
        verify(setpoint.visible)
        compare(setpoint.placeholderText, "Setpoint Value")
        compare(setpoint.property, "expr")
        compare(setpoint.expression, "")
    }

    function test_modePick_data() {
        return [
            { tag: "idle", index: 1, mode: "IDLE", setpoint: false },
            { tag: "safe", index: 2, mode: "SAFE", setpoint: false },
            { tag: "setpoint again", index: 0, mode: "SETPOINT", setpoint: true },
        ]
    }

    // A pick writes its mode (also the stored one, a record of its own) and leaves the project
    // mark alone; the setpoint text stays while hidden; an undo shows in the box at once.
    function test_modePick(data) {
        const s = shown("CONTROL", { expr: "42.5" })
        const box = findChild(s.editor, "modeBox")
        const setpoint = findChild(s.editor, "setpointField")
        const length = trees.historyLength(testCase.program)
        seams.setClock(2000)
        box.currentIndex = data.index
        box.activated(data.index)
        compare(s.statement.parameters.mode, data.mode)
        if (data.mode !== "SETPOINT")
            compare(trees.historyLength(testCase.program), length + 1)
        verify(!ProjectManager.shouldSave)
        compare(setpoint.visible, data.setpoint)
        compare(s.statement.parameters.expr, "42.5")
        compare(setpoint.expression, "42.5")

        seams.setClock(5000)
        const other = data.mode === "SAFE" ? "IDLE" : "SAFE"
        s.statement.parameters.mode = other
        compare(box.currentText, other)
        trees.undo(testCase.program)
        compare(s.statement.parameters.mode, data.mode)
        compare(box.currentText, data.mode)
        compare(setpoint.visible, data.setpoint)
    }

    function test_storedMode_data() {
        return [
            { tag: "unknown", mode: "RAMP" },
            { tag: "lower case", mode: "setpoint" },
            { tag: "number", mode: 1 },
        ]
    }

    // A stored mode outside the list: no entry, no setpoint field, nothing written.
    function test_storedMode(data) {
        const s = shown("CONTROL", { mode: data.mode, expr: "7" })
        const before = stored(s.statement)
        compare(findChild(s.editor, "modeBox").currentIndex, -1)
        verify(!findChild(s.editor, "setpointField").visible)
        compare(findChild(s.editor, "paramField").expression, "")
        compare(stored(s.statement), before)
    }

    // A new RESET ACCUMULATOR: the icon, the words and the empty parameter field.
    function test_dose() {
        const s = shown("DOSE", {})
        compare(findChild(s.editor, "icon").text, MaterialSymbols.repeat)
        compare(labelTexts(findChild(s.editor, "content")), ["RESET ACCUMULATOR"])
        const param = findChild(s.editor, "paramField")
        compare(param.placeholderText, "PV/Input Parameter")
        compare(param.expression, "")
        s.statement.parameters.param = "Flow.total"
        compare(param.expression, "Flow.total")
    }

    // Errors, inactive and selected: the one frame of each editor.
    function test_frameColours_data() {
        return [ { tag: "control", command: "CONTROL" }, { tag: "dose", command: "DOSE" } ]
    }

    function test_frameColours(data) {
        const s = shown(data.command, {})
        const frame = findChild(s.editor, "inner")
        verify(Qt.colorEqual(frame.color, s.editor.palette.window))
        s.statement.inactive = true
        verify(Qt.colorEqual(frame.color, s.editor.palette.dark))
        s.statement.error = "No controller"
        verify(Qt.colorEqual(frame.color, "#ea4a35"))
        compare(frame.ToolTip.text, "No controller")
        StatementTreeSelection.select(s.statement, 0)
        verify(Qt.colorEqual(frame.color, s.editor.palette.highlight))
    }
}
