import QtQuick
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
    name: "CmdSearch"
    visible: true
    when: windowShown
    width: 900
    height: 600

    Component {
        id: viewComponent

        Flickable {
            width: 900
            height: 600
            clip: true
            contentWidth: 900
            contentHeight: 4000
        }
    }
    Component {
        id: rowComponent

        StatementDelegate {
            availableWidth: 800
        }
    }

    property var program: null
    property var view: null

    function init() {
        Programs.clear()
        testCase.program = Programs.newProgram()
        testCase.program.name = "Search"
        testCase.view = createTemporaryObject(viewComponent, testCase)
        verify(testCase.view)
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        testCase.view = null
        Programs.clear()
        testCase.program = null
        ProjectManager.shouldSave = false
    }

    function statementWith(parameters) {
        const sequence = testCase.program.sequence
        const at = sequence.size
        const json = JsonContext.newContext().toJson(CommandFactory.create("SEARCH",
                                                                           testCase.program))
        if (parameters !== undefined)
            json.parameters = parameters
        StatementTreeSelection.paste(sequence, at, [json])
        compare(sequence.size, at + 1)
        return sequence.get(at)
    }

    function editorFor(statement) {
        const row = createTemporaryObject(rowComponent, testCase.view.contentItem, {
            modelData: statement, index: 0, program: testCase.program,
            sequence: testCase.program.sequence, y: 10
        })
        verify(row)
        const loader = findChild(row, "contentsLoader")
        tryVerify(() => loader.item !== null)
        return loader.item
    }

    function storedKeys(statement) {
        return Object.keys(JsonContext.newContext().toJson(statement).parameters).sort()
    }

    function pick(box, index) {
        mouseClick(box)
        tryVerify(() => box.popup.opened)
        // The popup opens before its list has made the delegates.
        tryVerify(() => box.popup.contentItem.itemAtIndex(index) !== null)
        const entry = box.popup.contentItem.itemAtIndex(index)
        mouseClick(entry)
        tryVerify(() => !box.popup.visible)
    }

    function details(editor) {
        const loader = findChild(editor, "detailsLoader")
        tryVerify(() => loader.item !== null)
        return loader.item
    }

    // A new SEARCH: the header alone, from the map; the parameter field fills the row up to the
    // expand button; nothing written.
    function test_header() {
        compare(Statements.getComponent("SEARCH"), "CmdSearch")
        const statement = statementWith()
        compare(storedKeys(statement), [])
        const editor = editorFor(statement)
        compare(findChild(editor, "icon").text, MaterialSymbols.query_stats)
        compare(findChild(editor, "icon").color, editor.palette.text)
        compare(findChild(editor, "commandLabel").text, "SEARCH")
        compare(editor.description, "")
        compare(editor.parms, statement.parameters)
        const param = findChild(editor, "paramField")
        compare(param.placeholderText, "Parameter")
        compare(param.expression, "")
        const expando = findChild(editor, "expando")
        const header = findChild(editor, "header")
        compare(Math.round(expando.x + expando.width), Math.round(header.width))
        verify(param.width > 400)
        compare(findChild(editor, "detailsLoader").item, null)
        compare(findChild(editor, "criterionBox"), null)
        compare(storedKeys(statement), [])
        param.forceActiveFocus()
        tryVerify(() => param.activeFocus)
        keySequence("p")
        compare(statement.parameters.param, "p")
        verify(ProjectManager.shouldSave)
    }

    // The details: both group boxes and the result row, with their labels and placeholders,
    // made when expanded and gone when collapsed.
    function test_details() {
        const statement = statementWith({ param: "Flow", expr: "5", ts_begin: "t0",
                                          ts_end: "t1", result: "found" })
        const editor = editorFor(statement)
        mouseClick(findChild(editor, "expando"))
        compare(statement.parameters.expanded, true)
        const section = details(editor)
        compare(findChild(editor, "detailsLoader").Layout.leftMargin, 20)
        const criterion = findChild(section, "criterionBox")
        compare(criterion.title, "Criterion")
        const box = findChild(section, "comparisonBox")
        compare(box.Layout.preferredWidth, 50)
        compare(box.width, 50)
        compare(box.count, 4)
        const expr = findChild(section, "exprField")
        compare(expr.placeholderText, "Expression")
        compare(expr.expression, "5")
        // The expression takes the rest of the box's row.
        verify(expr.x + expr.width > criterion.width - 40)
        compare(findChild(section, "timeBox").title, "Time domain and direction")
        for (const [name, key] of [["beginField", "t0"], ["endField", "t1"]]) {
            const field = findChild(section, name)
            compare(field.placeholderText, "Timestamp")
            compare(field.expression, key)
        }
        const result = findChild(section, "resultField")
        compare(result.placeholderText, "Parameter or variable")
        compare(result.expression, "found")
        const texts = []
        const walk = item => {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i]
                if (child instanceof Label && child.visible)
                    texts.push(child.text)
                walk(child)
            }
        }
        walk(section)
        for (const text of ["Value", "Begin", "End", "SET", "TO TIMESTAMP"])
            verify(texts.indexOf(text) >= 0, text)
        mouseClick(findChild(editor, "expando"))
        compare(statement.parameters.expanded, false)
        tryCompare(findChild(editor, "detailsLoader"), "item", null)
    }

    function test_comparisonShows_data() {
        return [
            { tag: "never chosen", parameters: {}, text: "", index: -1 },
            { tag: ">", parameters: { comparison: 0 }, text: ">", index: 0 },
            { tag: "≥", parameters: { comparison: 1 }, text: "≥", index: 1 },
            { tag: "≤ stored as 2", parameters: { comparison: 2 }, text: "≤", index: 3 },
            { tag: "< stored as 3", parameters: { comparison: 3 }, text: "<", index: 2 },
            { tag: "unknown number", parameters: { comparison: 9 }, text: "", index: -1 },
            { tag: "text", parameters: { comparison: "bigger" }, text: "", index: -1 },
        ]
    }

    // A stored number shows its entry; one the box does not have shows none and stays stored.
    function test_comparisonShows(data) {
        const parameters = data.parameters
        parameters.expanded = true
        const statement = statementWith(parameters)
        const box = findChild(details(editorFor(statement)), "comparisonBox")
        compare(box.currentIndex, data.index)
        compare(box.currentText, data.text)
        compare(statement.parameters.comparison, data.parameters.comparison)
        verify(!ProjectManager.shouldSave)
    }

    function test_comparisonPicks_data() {
        return [
            { tag: ">", index: 0, stored: 0 },
            { tag: "≥", index: 1, stored: 1 },
            { tag: "<", index: 2, stored: 3 },
            { tag: "≤", index: 3, stored: 2 },
        ]
    }

    function test_comparisonPicks(data) {
        const statement = statementWith({ expanded: true, comparison: 9 })
        const box = findChild(details(editorFor(statement)), "comparisonBox")
        compare(box.textAt(data.index), data.tag)
        pick(box, data.index)
        compare(statement.parameters.comparison, data.stored)
        compare(box.currentText, data.tag)
        verify(ProjectManager.shouldSave)
    }

    // Every field of the details writes its own key.
    function test_detailFields_data() {
        return [
            { tag: "expression", name: "exprField", key: "expr" },
            { tag: "begin", name: "beginField", key: "ts_begin" },
            { tag: "end", name: "endField", key: "ts_end" },
            { tag: "result", name: "resultField", key: "result" },
        ]
    }

    function test_detailFields(data) {
        const statement = statementWith({ expanded: true })
        const field = findChild(details(editorFor(statement)), data.name)
        field.forceActiveFocus()
        tryVerify(() => field.activeFocus)
        keySequence("q")
        compare(statement.parameters[data.key], "q")
        compare(storedKeys(statement), ["expanded", data.key].sort())
    }
}
