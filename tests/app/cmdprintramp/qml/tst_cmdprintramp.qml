import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import FusionTweaks
import app.automation
import app.automation.delegate
import app.core
import app.icons
import zel.automation
import zel.serialize

TestCase {
    id: testCase
    name: "CmdPrintRamp"
    visible: true
    when: windowShown
    width: 900
    height: 600

    Component {
        id: viewComponent

        Flickable {
            width: 800
            height: 560
            clip: true
            contentWidth: 800
            contentHeight: 4000
        }
    }
    Component {
        id: rowComponent

        StatementDelegate {
            availableWidth: 700
        }
    }
    Component {
        id: pageComponent

        AutomationTab {
            width: 10
            height: 10

            // The programs' project entry, which the window keeps beside the page.
            ProgramsEntry {
                dialogParent: testCase
            }
        }
    }

    property var program: null
    property real clock: 1.0e9

    // Edits further apart than the history's clustering time are undo steps of their own.
    function nextStep() {
        testCase.clock += 100
        seams.setClock(testCase.clock)
    }

    function init() {
        nextStep()
        Programs.clear()
        StatementTreeSelection.clear()
        testCase.program = Programs.newProgram()
        testCase.program.name = "Ramps"
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        StatementTreeSelection.clear()
        Programs.clear()
        testCase.program = null
        ProjectManager.shouldSave = false
        seams.resetClock()
    }

    // A program named `name` with arguments [name, description, default value].
    function calledProgram(name, args) {
        const p = Programs.newProgram()
        p.name = name
        for (const a of args) {
            const argument = JsonContext.newContext().constructFromJson(
                        "zel::ProgramArgument",
                        { name: a[0], description: a[1], defaultValue: a[2] }, null)
            verify(argument)
            p.arguments.append(argument)
        }
        return p
    }

    // A catalogue statement of `command` with `parameters` over its own, pasted into the
    // program as the editor inserts it (its edits are undo records); with `stored`, the
    // statement as a file holds it, with `parameters` alone.
    function pasted(command, parameters, stored) {
        const sequence = testCase.program.sequence
        const at = sequence.size
        const json = JsonContext.newContext().toJson(CommandFactory.create(command,
                                                                           testCase.program))
        if (stored)
            json.parameters = parameters
        else
            for (const key in parameters)
                json.parameters[key] = parameters[key]
        StatementTreeSelection.paste(sequence, at, [json])
        compare(sequence.size, at + 1)
        return sequence.get(at)
    }

    // The row of `statement` in a scrolling view, with its editor loaded.
    function shown(statement) {
        const view = createTemporaryObject(viewComponent, testCase)
        verify(view)
        const row = createTemporaryObject(rowComponent, view.contentItem,
                                          { modelData: statement,
                                            index: testCase.program.sequence.indexOf(statement),
                                            program: testCase.program,
                                            sequence: testCase.program.sequence, x: 10, y: 10 })
        verify(row)
        const loader = findChild(row, "contentsLoader")
        tryVerify(() => loader.item !== null)
        return { view: view, row: row, editor: loader.item }
    }

    // Types `text` into `item` after giving it the focus, one key per character.
    function typeInto(item, text) {
        item.forceActiveFocus()
        tryVerify(() => item.activeFocus)
        for (const c of text)
            keyClick(c)
    }

    // The items named `name` under `item`, in tree order.
    function allNamed(item, name) {
        const found = []
        const walk = it => {
            if (it.objectName === name)
                found.push(it)
            for (let i = 0; i < it.children.length; ++i)
                walk(it.children[i])
        }
        walk(item)
        return found
    }

    function texts(item) {
        const found = []
        const walk = it => {
            if (it instanceof Label && it.visible)
                found.push(it.text)
            for (let i = 0; i < it.children.length; ++i)
                walk(it.children[i])
        }
        walk(item)
        return found
    }


    function test_newRamp() {
        const statement = pasted("RAMP", {})
        const parts = shown(statement)
        const icon = findChild(parts.editor, "icon")
        compare(icon.text, MaterialSymbols.repeat)
        compare(icon.color, PePalette.wait)
        compare(texts(parts.editor), ["RAMP", "FROM", "TO", "STEP SIZE", "DURATION"])
        const fields = [["paramField", "param", "PV/Input Parameter", ""],
                        ["fromField", "from", "From", "0"], ["toField", "to", "To", "10"],
                        ["stepField", "step", "Step Size (Increment)", "1"],
                        ["durationField", "duration", "Total Duration [s]", "60"]]
        let x = -1
        for (const [name, key, placeholder, value] of fields) {
            const field = findChild(parts.editor, name)
            compare(field.placeholderText, placeholder)
            compare(field.text, value)
            compare(typeof statement.parameters[key], "string")
            verify(field.x > x)
            x = field.x
            field.cursorPosition = field.length
            nextStep()
            typeInto(field, "2")
            compare(statement.parameters[key], value + "2")
        }
        verify(ProjectManager.shouldSave)
    }

    // Step and duration show their tool tips on hover; the other fields have none.
    function test_rampToolTips_data() {
        return [
            { tag: "param", field: "paramField", tip: "" },
            { tag: "from", field: "fromField", tip: "" },
            { tag: "to", field: "toField", tip: "" },
            { tag: "step", field: "stepField",
              tip: "Increase the value of the setpoint by this amount, each step.\nTo use a "
                   + "fixed number of steps, divide the ramp range by that number." },
            { tag: "duration", field: "durationField",
              tip: "Total duration of the whole ramp process, in seconds." },
        ]
    }

    function test_rampToolTips(data) {
        const parts = shown(pasted("RAMP", {}))
        const field = findChild(parts.editor, data.field)
        compare(field.ToolTip.text, data.tip)
        mouseMove(field, field.width / 2, field.height / 2)
        tryVerify(() => field.hovered)
        compare(field.ToolTip.visible, data.tip !== "")
        // Nor does the frame: no description, no error.
        compare(parts.editor.toolTip, "")
    }

    function test_print() {
        const statement = pasted("PRINT", {})
        const parts = shown(statement)
        const icon = findChild(parts.editor, "icon")
        compare(icon.text, MaterialSymbols.notes)
        compare(icon.color, PePalette.popup)
        compare(texts(findChild(parts.editor, "header")), ["PRINT"])
        compare(findChild(parts.editor, "exprField").placeholderText, "Expression")
        const options = findChild(parts.editor, "options")
        compare(options.item, null)
        const expando = findChild(parts.editor, "expando")
        verify(expando.mapToItem(parts.editor, 0, 0).x + expando.width > 600)
        mouseClick(expando)
        tryVerify(() => options.item !== null)
        tryCompare(options, "x", 20)
        compare(texts(options.item), ["Add as annotation to parameter"])
        const field = findChild(options.item, "eventParamField")
        compare(field.placeholderText, "Parameter")
        compare(field.text, "")
        typeInto(field, "Flow")
        compare(statement.parameters.event_param, "Flow")
        const history = trees.historyLength(testCase.program)
        nextStep()
        mouseClick(expando)
        tryVerify(() => options.item === null)
        compare(statement.parameters.expanded, false)
        compare(trees.historyLength(testCase.program), history + 1)
        mouseClick(expando)
        tryVerify(() => options.item !== null)
        compare(findChild(options.item, "eventParamField").text, "Flow")
    }

    // The annotation tool tip shows wherever the pointer is over the row, its empty end and
    // its field included, and goes when it leaves.
    function test_printToolTip_data() {
        return [
            { tag: "label", where: row => findChild(row, "annotationLabel"), shown: true },
            { tag: "field", where: row => findChild(row, "eventParamField"), shown: true },
            { tag: "empty end", where: row => null, shown: true },
        ]
    }

    function test_printToolTip(data) {
        const parts = shown(pasted("PRINT", { expanded: true }))
        tryVerify(() => findChild(parts.editor, "options").item !== null)
        const row = findChild(parts.editor, "options").item
        const label = findChild(row, "annotationLabel")
        compare(label.ToolTip.text,
                "Add a vertical bar to a time series with the result of the expression as a "
                + "label.")
        verify(!label.ToolTip.visible)
        const target = data.where(row)
        if (target)
            mouseMove(target, target.width / 2, target.height / 2)
        else
            mouseMove(row, row.width - 5, row.height / 2)
        tryVerify(() => label.ToolTip.visible)
        mouseMove(parts.view, 790, 500)
        tryVerify(() => !label.ToolTip.visible)
    }

    // Drawn: the print icon in the popup colour, the ramp's in the wait colour; the options
    // row appears below the header once expanded.
    function test_screenshot() {
        const print = shown(pasted("PRINT", {}))
        const ramp = shown(pasted("RAMP", {}))
        ramp.view.y = 300
        waitForRendering(print.view)
        verify(trees.inkOf(findChild(print.editor, "icon"), PePalette.popup) > 10)
        verify(trees.inkOf(findChild(ramp.editor, "icon"), PePalette.wait) > 10)
        const collapsed = print.editor.height
        mouseClick(findChild(print.editor, "expando"))
        tryVerify(() => findChild(print.editor, "options").item !== null)
        waitForRendering(print.view)
        verify(print.editor.height > collapsed + 15)
        const field = findChild(findChild(print.editor, "options").item, "eventParamField")
        verify(trees.colourDistance(field, 1, field.height / 2, "orange") < 60)
    }

    // Each editor drawn in the window: its icon in its colour and, for those with options,
    // the options drawn below the header once expanded.
    function test_drawn_data() {
        return [
            { tag: "PRINT", options: "options" },
            { tag: "RAMP", options: "" },
        ]
    }

    function test_drawn(data) {
        const statement = pasted(data.tag, {})
        const parts = shown(statement)
        waitForRendering(parts.view)
        const icon = findChild(parts.editor, "icon")
        verify(trees.inkOf(icon, icon.color) > 10, "icon ink in " + icon.color)
        if (!data.options)
            return
        const collapsed = parts.editor.height
        const background = parts.editor.backgroundColor
        mouseClick(findChild(parts.editor, "expando"))
        const loader = findChild(parts.editor, data.options)
        tryVerify(() => loader.item !== null && parts.editor.height > collapsed + 10)
        waitForRendering(parts.view)
        verify(trees.inkOf(icon, icon.color) > 10)
        verify(trees.inkOver(loader, background) > 100, "options drawn")
        mouseClick(findChild(parts.editor, "expando"))
        tryVerify(() => loader.item === null)
        waitForRendering(parts.view)
        tryCompare(parts.editor, "height", collapsed)
    }

    // The statement menu's rows: a blueprint of the catalogue, outside any sequence and
    // program, shown fixed; its editor loads and edits nothing.
    function test_blueprint_data() {
        return test_drawn_data()
    }

    function test_blueprint(data) {
        failOnWarning(/Cmd[A-Za-z]*\.qml/)
        const blueprint = CommandFactory.create(data.tag, testCase)
        const before = JSON.stringify(JsonContext.newContext().toJson(blueprint))
        const view = createTemporaryObject(viewComponent, testCase)
        const row = createTemporaryObject(rowComponent, view.contentItem,
                                          { modelData: blueprint, index: 0, fixed: true })
        verify(row)
        const loader = findChild(row, "contentsLoader")
        tryVerify(() => loader.item !== null)
        verify(findChild(loader.item, "icon").text !== "")
        verify(!row.selected)
        waitForRendering(view)
        compare(JSON.stringify(JsonContext.newContext().toJson(blueprint)), before)
        verify(!ProjectManager.shouldSave)
    }
}
