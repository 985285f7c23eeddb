import QtQuick
import QtQuick.Layouts
import QtTest
import FusionTweaks
import app.automation
import app.automation.delegate
import app.core
import zel.automation
import zel.serialize

TestCase {
    id: testCase
    name: "ReportOptionsStyle"
    visible: true
    when: windowShown
    width: 900
    height: 500

    Component {
        id: selectorComponent
        ReportResultSelector {}
    }
    Component {
        id: optionsComponent
        // Below the selector, as in the statement's row: laid over it, the JSON key row would
        // take the clicks meant for the selector's box.
        ReportResultOptions {
            y: 100
        }
    }
    Component {
        id: styleComponent
        StyleEditor {}
    }
    // The owner of "programs.json", as in the main window.
    Component {
        id: pageComponent
        AutomationTab {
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
        testCase.program = Programs.newProgram()
        testCase.program.name = "Options"
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        for (const dialog of seams.openDialogs(testCase))
            dialog.close()
        Programs.clear()
        testCase.program = null
        ProjectManager.shouldSave = false
        seams.resetClock()
    }

    // A statement pasted into the program, as the editor inserts them, so that its edits are
    // undo records.
    function statementWith(command, parameters) {
        const sequence = testCase.program.sequence
        const at = sequence.size
        const json = JsonContext.newContext().toJson(CommandFactory.create(command,
                                                                           testCase.program))
        json.parameters = parameters
        StatementTreeSelection.paste(sequence, at, [json])
        compare(sequence.size, at + 1)
        return sequence.get(at)
    }

    function make(component, properties) {
        const item = createTemporaryObject(component, testCase, properties)
        verify(item)
        return item
    }

    // Picks entry `index` of `box` as a user does, through its popup. First a frame: a field
    // that the last pick brought in is laid out beside the box only then, and until then lies
    // over it and would take the click.
    function pick(box, index) {
        waitForRendering(box)
        mouseClick(box)
        tryVerify(() => box.popup.opened)
        // The popup opens before its list has made the delegates.
        tryVerify(() => box.popup.contentItem.itemAtIndex(index) !== null)
        const entry = box.popup.contentItem.itemAtIndex(index)
        mouseClick(entry)
        tryVerify(() => !box.popup.visible)
    }

    function test_selectorShows_data() {
        return [
            { tag: "missing", parameters: {}, index: 0, variable: false, jsonKey: true },
            { tag: "append", parameters: { result_target: "append" }, index: 0,
              variable: false, jsonKey: true },
            { tag: "store", parameters: { result_target: "store", store_variable: "graph" },
              index: 1, variable: true, jsonKey: false },
            { tag: "unknown target", parameters: { result_target: "print" }, index: -1,
              variable: false, jsonKey: false },
        ]
    }

    // The variable field only for "store", the JSON key only for "append" or none: never both.
    function test_selectorShows(data) {
        const statement = statementWith("REPORT_GRAPH", data.parameters)
        const selector = make(selectorComponent, { parameters: statement.parameters })
        const options = make(optionsComponent, { parameters: statement.parameters })
        const box = findChild(selector, "targetBox")
        compare(box.count, 2)
        compare(box.textAt(0), "Append to report")
        compare(box.textAt(1), "Store in variable")
        compare(box.valueAt(0), "append")
        compare(box.valueAt(1), "store")
        compare(box.currentIndex, data.index)
        const variableLoader = findChild(selector, "variableLoader")
        compare(variableLoader.active, data.variable)
        compare(variableLoader.visible, data.variable)
        if (data.variable) {
            const field = findChild(selector, "variableField")
            compare(field.placeholderText, "Result variable")
            compare(field.expression, "graph")
        }
        compare(options.active, data.jsonKey)
        compare(options.visible, data.jsonKey)
        compare(options.item !== null, data.jsonKey)
    }

    // A pick writes the key without marking; back to append keeps the variable's name; an undo
    // moves the box back.
    function test_selectorPicks() {
        const statement = statementWith("REPORT_TABLE", {})
        const selector = make(selectorComponent, { parameters: statement.parameters })
        const options = make(optionsComponent, { parameters: statement.parameters })
        const box = findChild(selector, "targetBox")
        const records = trees.historyLength(testCase.program)
        pick(box, 1)
        compare(statement.parameters.result_target, "store")
        compare(trees.historyLength(testCase.program), records + 1)
        verify(!ProjectManager.shouldSave)
        verify(!options.active)
        const field = findChild(selector, "variableField")
        verify(field)
        field.forceActiveFocus()
        keySequence("r")
        compare(statement.parameters.store_variable, "r")
        nextStep()
        pick(box, 0)
        compare(statement.parameters.result_target, "append")
        compare(statement.parameters.store_variable, "r")
        compare(findChild(selector, "variableLoader").item, null)
        verify(options.active)
        trees.undo(testCase.program)
        compare(statement.parameters.result_target, "store")
        compare(box.currentIndex, 1)
        verify(!options.active)
        // The entry already shown is no edit.
        const before = trees.historyLength(testCase.program)
        pick(box, 1)
        compare(trees.historyLength(testCase.program), before)
    }

    function test_jsonKeyRow() {
        const statement = statementWith("REPORT_TABLE", { structured_section_name: "\"run\"" })
        const options = make(optionsComponent, { parameters: statement.parameters })
        const row = options.item
        compare(findChild(row, "jsonKeyLabel").text, "JSON key (section) [string]")
        const field = findChild(row, "jsonKeyField")
        compare(field.placeholderText, "Root object property")
        compare(field.expression, "\"run\"")
        verify(!row.ToolTip.visible)
        mouseMove(row, 2, row.height / 2)
        tryVerify(() => row.ToolTip.visible)
        compare(row.ToolTip.text, "If the report is saved as JSON, and a key is provided, this "
                + "object is added to the JSON document under the given key.")
        mouseMove(testCase, testCase.width - 2, testCase.height - 2)
        tryVerify(() => !row.ToolTip.visible)
        statement.parameters.result_target = "store"
        verify(!options.item)
        compare(statement.parameters.structured_section_name, "\"run\"")
    }

    function test_styleShows_data() {
        return [
            { tag: "new statement", parameters: {}, custom: false, colour: "#000000",
              width: "", dashed: false },
            { tag: "custom, a name", parameters: { styleValid: true, styleColor: "red",
                                                   styleLineWidth: "2.5", styleDashed: true },
              custom: true, colour: "#ff0000", width: "2.5", dashed: true },
            { tag: "custom, with alpha", parameters: { styleValid: true, styleColor: "#800000ff" },
              custom: true, colour: "#800000ff", width: "", dashed: false },
            { tag: "not a colour", parameters: { styleValid: true, styleColor: "not-a-colour" },
              custom: true, colour: "#000000", width: "", dashed: false },
            { tag: "off, values kept", parameters: { styleValid: false, styleColor: "blue",
                                                     styleDashed: true },
              custom: false, colour: "#0000ff", width: "", dashed: true },
        ]
    }

    // What the editor shows of stored keys; opening it writes nothing.
    function test_styleShows(data) {
        const statement = statementWith("ANNOTATE_POINT", data.parameters)
        const records = trees.historyLength(testCase.program)
        const keys = Object.keys(JsonContext.newContext().toJson(statement).parameters).sort()
        const editor = make(styleComponent, { parms: statement.parameters })
        verify(editor.initComplete)
        const custom = findChild(editor, "customSwitch")
        const button = findChild(editor, "colorButton")
        const widthField = findChild(editor, "widthField")
        const dashed = findChild(editor, "dashedSwitch")
        compare(custom.text, "Custom Style")
        compare(custom.checked, data.custom)
        for (const item of [button, widthField, dashed])
            compare(item.visible, data.custom)
        compare(String(editor.color), data.colour)
        compare(String(findChild(editor, "propertyEditColorIndicator").color), data.colour)
        compare(widthField.placeholderText, "Width")
        compare(widthField.expression, data.width)
        compare(dashed.text, "Dashed")
        compare(dashed.checked, data.dashed)
        compare(trees.historyLength(testCase.program), records)
        compare(Object.keys(JsonContext.newContext().toJson(statement).parameters).sort(), keys)
        verify(!ProjectManager.shouldSave)
    }

    // The switches write their keys, mark nothing and keep the hidden values.
    function test_styleSwitches() {
        const statement = statementWith("ANNOTATE_POINT", { styleLineWidth: "3" })
        const editor = make(styleComponent, { parms: statement.parameters })
        const custom = findChild(editor, "customSwitch")
        const dashed = findChild(editor, "dashedSwitch")
        mouseClick(custom)
        compare(statement.parameters.styleValid, true)
        verify(dashed.visible)
        // The row lays the controls shown out on its next polish.
        tryVerify(() => dashed.x > custom.x + custom.width)
        mouseClick(dashed)
        compare(statement.parameters.styleDashed, true)
        mouseClick(custom)
        compare(statement.parameters.styleValid, false)
        verify(!dashed.visible)
        compare(statement.parameters.styleDashed, true)
        compare(statement.parameters.styleLineWidth, "3")
        verify(!ProjectManager.shouldSave)
        // The width field marks, as every expression field does.
        mouseClick(custom)
        const widthField = findChild(editor, "widthField")
        widthField.forceActiveFocus()
        keyClick(Qt.Key_End)
        keySequence("5")
        compare(statement.parameters.styleLineWidth, "35")
        verify(ProjectManager.shouldSave)
    }

    function test_colourPick_data() {
        return [
            { tag: "pure red", picked: Qt.rgba(1, 0, 0, 1), stored: "#ff0000" },
            { tag: "transparent blue", picked: Qt.rgba(0, 0, 1, 0.5), stored: "#800000ff" },
        ]
    }

    // A pick through the real colour picker is stored in hex form and marks the project; the
    // button then follows the stored key again, through an undo and a later edit.
    function test_colourPick(data) {
        const statement = statementWith("ANNOTATE_POINT", { styleValid: true,
                                                            styleColor: "green" })
        const editor = make(styleComponent, { parms: statement.parameters })
        const button = findChild(editor, "propertyEditColorButton")
        nextStep()
        mouseClick(button)
        tryVerify(() => seams.openDialogs(testCase).length === 1)
        const dialog = seams.openDialogs(testCase)[0]
        dialog.selectedColor = data.picked
        dialog.accept()
        tryVerify(() => seams.openDialogs(testCase).length === 0)
        compare(statement.parameters.styleColor, data.stored)
        compare(String(editor.color), data.stored)
        verify(ProjectManager.shouldSave)
        trees.undo(testCase.program)
        compare(statement.parameters.styleColor, "green")
        compare(String(editor.color), "#008000")
        // Bound again: a stored change reaches the button, and a name stays a name.
        statement.parameters.styleColor = "navy"
        compare(String(editor.color), "#000080")
        compare(statement.parameters.styleColor, "navy")
        statement.parameters.styleColor = "not-a-colour"
        compare(String(editor.color), "#000000")
        compare(statement.parameters.styleColor, "not-a-colour")
    }

    // The writes that mark nothing are still changes of the saved programs: the change check
    // finds each of them.
    function test_changeCheck_data() {
        return [
            { tag: "nothing", edit: (selector, style) => {}, changed: false },
            { tag: "result target", edit: (selector, style) => pick(
                  findChild(selector, "targetBox"), 1), changed: true },
            { tag: "custom style", edit: (selector, style) => mouseClick(
                  findChild(style, "customSwitch")), changed: true },
            { tag: "dashed", edit: (selector, style) => mouseClick(
                  findChild(style, "dashedSwitch")), changed: true },
        ]
    }

    function test_changeCheck(data) {
        const report = statementWith("REPORT_GRAPH", { graph: "Trend" })
        const annotation = statementWith("ANNOTATE_POINT", { styleValid: true })
        make(pageComponent, {})
        verify(ProjectManager.saveProjectToZip(seams.path("options.zelp")))
        verify(!ProjectManager.isModifiedSinceSave())
        const selector = make(selectorComponent, { parameters: report.parameters })
        const style = make(styleComponent, { parms: annotation.parameters, y: 100 })
        data.edit(selector, style)
        // The page's tracking of the program's history marks the project as well; the check
        // finds the edit without it.
        ProjectManager.shouldSave = false
        compare(ProjectManager.isModifiedSinceSave(), data.changed)
    }
}
