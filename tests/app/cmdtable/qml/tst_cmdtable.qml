import QtQuick
import QtQuick.Layouts
import QtTest
import FusionTweaks
import app.automation
import app.automation.delegate
import app.core
import app.icons
import zel.automation
import zel.core
import zel.serialize

TestCase {
    id: testCase
    name: "CmdTable"
    visible: true
    when: windowShown
    width: 1000
    height: 700

    Component {
        id: viewComponent

        Flickable {
            width: 1000
            height: 700
            clip: true
            contentWidth: 1000
            contentHeight: 20000
        }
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
    Component {
        id: rowComponent

        StatementDelegate {
            availableWidth: 900
        }
    }

    property var program: null
    property var view: null

    function init() {
        Programs.clear()
        testCase.program = Programs.newProgram()
        testCase.program.name = "Tables"
        testCase.view = createTemporaryObject(viewComponent, testCase)
        verify(testCase.view)
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        for (const dialog of seams.openDialogs(testCase))
            dialog.close()
        testCase.view = null
        trees.removeTables()
        Programs.clear()
        testCase.program = null
        ProjectManager.shouldSave = false
    }

    function statementWith(command, parameters) {
        const sequence = testCase.program.sequence
        const at = sequence.size
        const json = JsonContext.newContext().toJson(CommandFactory.create(command,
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

    // A real table named `name` with the fields `fields`, in that order.
    function tableWith(name, fields) {
        const table = trees.addTable(Context, name)
        for (const field of fields)
            addField(table, field)
        compare(table.fields, fields)
        return table
    }

    function addField(table, field) {
        const at = table.fields.length
        verify(table.model.insertColumns(at, 1))
        verify(table.model.setHeaderData(at, Qt.Horizontal, field))
    }

    function removeField(table, field) {
        verify(table.model.removeColumns(table.fields.indexOf(field), 1))
    }

    function details(editor) {
        const loader = findChild(editor, "detailsLoader")
        tryVerify(() => loader.item !== null)
        return loader.item
    }

    // The lines of the list `name` in the details, in order.
    function lines(editor, name) {
        const section = findChild(editor, "detailsLoader").item
        const list = section ? (section.objectName === name ? section
                                                            : findChild(section, name)) : null
        if (!list)
            return []
        const found = []
        for (let i = 0; i < list.children.length; ++i) {
            const child = list.children[i]
            if (child.objectName.endsWith("Line"))
                found.push(child)
        }
        return found
    }

    function names(editor, list) {
        return lines(editor, list).map(line => findChild(line, "fieldName").text)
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

    function test_header_data() {
        return [
            { tag: "TABLE_CLEAR", file: "CmdTableClear", title: "CLEAR", details: false },
            { tag: "TABLE_DELETE", file: "CmdTableDelete", title: "DELETE", details: true },
            { tag: "TABLE_INSERT", file: "CmdTableInsert", title: "INSERT", details: true },
            { tag: "TABLE_UPDATE", file: "CmdTableUpdate", title: "UPDATE", details: true },
            { tag: "TABLE_SELECT", file: "CmdTableSelect", title: "SELECT", details: true },
            { tag: "TABLE_LOAD", file: "CmdTableLoad", title: "LOAD", details: true },
            { tag: "TABLE_SAVE", file: "CmdTableSave", title: "SAVE", details: true },
        ]
    }

    // The shared header: glyph, "TABLE", the table selector, the statement's word filling the
    // row, and an expand button only where there are details. CLEAR has none, also when its
    // statement says expanded.
    function test_header(data) {
        compare(Statements.getComponent(data.tag), data.file)
        const samples = tableWith("Samples", ["a"])
        const statement = statementWith(data.tag, { table: "Samples", expanded: !data.details })
        const editor = editorFor(statement)
        compare(editor.icon, MaterialSymbols.table_view)
        compare(findChild(editor, "icon").text, MaterialSymbols.table_view)
        compare(findChild(editor, "commandLabel").text, "TABLE")
        compare(editor.title, data.title)
        compare(findChild(editor, "titleLabel").text, data.title)
        compare(editor.description, "")
        compare(editor.parms, statement.parameters)
        compare(editor.table, samples)
        const selector = findChild(editor, "tableField")
        compare(selector.type, "zel::Table")
        compare(selector.placeholderText, "Table")
        compare(selector.text, "Samples")
        const expando = findChild(editor, "expando")
        compare(expando.visible, data.details)
        compare(editor.expandedComponent !== null, data.details)
        compare(findChild(editor, "detailsLoader").item, null)
        const title = findChild(editor, "titleLabel")
        if (data.details)
            compare(Math.round(title.x + title.width + 5), Math.round(expando.x))
        if (!data.details)
            return
        mouseClick(expando)
        compare(editor.expanded, true)
        compare(statement.parameters.expanded, true)
        const loader = findChild(editor, "detailsLoader")
        verify(details(editor))
        compare(loader.Layout.leftMargin, 20)
        compare(loader.Layout.rightMargin, 4)
        compare(loader.Layout.bottomMargin, 4)
        verify(!ProjectManager.shouldSave)
    }

    function test_table_data() {
        return [
            { tag: "found", name: "Samples", found: true },
            { tag: "empty", name: "", found: false },
            { tag: "no such table", name: "Nothing", found: false },
            { tag: "a trigger's name", name: "High level", found: false },
            { tag: "reserved key", name: "keys", found: false },
        ]
    }

    function test_table(data) {
        const samples = tableWith("Samples", ["a"])
        seams.addTrigger("High level")
        const editor = editorFor(statementWith("TABLE_INSERT", { table: data.name }))
        compare(editor.table, data.found ? samples : null)
    }

    function test_lists_data() {
        return [
            { tag: "TABLE_DELETE", lists: [["conditionList", "cond_"]], where: 1 },
            { tag: "TABLE_INSERT", lists: [["setList", "field_"]], where: 0 },
            { tag: "TABLE_UPDATE", lists: [["setList", "field_"], ["conditionList", "cond_"]],
              where: 1 },
            { tag: "TABLE_SELECT", lists: [["targetList", "field_"], ["conditionList", "cond_"]],
              where: 1 },
        ]
    }

    // The lists over the table's fields as they change: one line per field, its field written
    // under the list's prefix and the name; values of a removed field stay stored, unseen.
    function test_lists(data) {
        const samples = tableWith("Samples", ["flow", "pressure"])
        const statement = statementWith(data.tag, { table: "Samples", expanded: true })
        const editor = editorFor(statement)
        details(editor)
        compare(editor.table, samples)
        for (const [list, prefix] of data.lists) {
            compare(names(editor, list), ["flow", "pressure"])
            const field = findChild(lines(editor, list)[1], "fieldEditor")
            field.forceActiveFocus()
            tryVerify(() => field.activeFocus)
            keySequence("v")
            compare(statement.parameters[prefix + "pressure"], "v")
        }
        const section = findChild(editor, "detailsLoader").item
        const where = findChild(section, "whereLabel")
        compare(!!where, data.where === 1)
        if (where) {
            compare(where.text, "WHERE")
            compare(where.Layout.leftMargin, -10)
        }
        addField(samples, "level")
        for (const [list, prefix] of data.lists)
            tryCompare(names(editor, list), "length", 3)
        removeField(samples, "pressure")
        for (const [list, prefix] of data.lists) {
            tryCompare(names(editor, list), "length", 2)
            compare(names(editor, list), ["flow", "level"])
            compare(statement.parameters[prefix + "pressure"], "v")
            compare(findChild(lines(editor, list)[1], "fieldEditor").expression, "")
        }
        // Another table name: its fields; none for a name of nothing.
        tableWith("Other", ["x"])
        statement.parameters.table = "Other"
        for (const [list, prefix] of data.lists)
            tryCompare(names(editor, list), "length", 1)
        statement.parameters.table = "Nothing"
        for (const [list, prefix] of data.lists)
            tryCompare(names(editor, list), "length", 0)
        compare(!!findChild(findChild(editor, "detailsLoader").item, "whereLabel"),
                data.where === 1)
    }

    // The rows of each list: the labels around the name, the name column of 100 pixels that
    // elides a long name, and the placeholders.
    function test_lineLayout_data() {
        return [
            { tag: "set", command: "TABLE_INSERT", list: "setList",
              texts: ["SET", "#", "TO", "@"], placeholder: "" },
            { tag: "condition", command: "TABLE_DELETE", list: "conditionList",
              texts: ["#", "EQUALS", "@"], placeholder: "Value" },
            { tag: "target", command: "TABLE_SELECT", list: "targetList",
              texts: ["SET", "@", "TO", "#"], placeholder: "Parameter or variable" },
        ]
    }

    function test_lineLayout(data) {
        const longName = "The flow through the second heat exchanger"
        tableWith("Samples", [longName])
        const editor = editorFor(statementWith(data.command, { table: "Samples",
                                                               expanded: true }))
        details(editor)
        const line = lines(editor, data.list)[0]
        const name = findChild(line, "fieldName")
        const field = findChild(line, "fieldEditor")
        compare(line.children.length, data.texts.length)
        for (let i = 0; i < data.texts.length; ++i) {
            const child = line.children[i]
            if (data.texts[i] === "#")
                compare(child, name)
            else if (data.texts[i] === "@")
                compare(child, field)
            else
                compare(child.text, data.texts[i])
        }
        compare(name.text, longName)
        verify(name.font.bold)
        verify(name.font.italic)
        compare(field.placeholderText, data.placeholder)
        if (data.list !== "targetList") {
            compare(name.width, 100)
            compare(name.elide, Text.ElideRight)
            verify(name.truncated)
        }
    }

    function test_awkwardNames_data() {
        return [
            { tag: "keys", field: "keys" },
            { tag: "spaces", field: "flow rate in" },
            { tag: "quotes", field: "it's \"dry\"" },
            { tag: "markup", field: "<b>x</b>" },
            { tag: "valueChanged", field: "valueChanged" },
        ]
    }

    // Field names that are no plain identifiers are keys like any other.
    function test_awkwardNames(data) {
        tableWith("Samples", [data.field])
        const statement = statementWith("TABLE_UPDATE", { table: "Samples", expanded: true })
        const editor = editorFor(statement)
        details(editor)
        compare(names(editor, "setList"), [data.field])
        compare(names(editor, "conditionList"), [data.field])
        for (const [list, prefix] of [["setList", "field_"], ["conditionList", "cond_"]]) {
            const field = findChild(lines(editor, list)[0], "fieldEditor")
            field.forceActiveFocus()
            tryVerify(() => field.activeFocus)
            keySequence("1")
            compare(statement.parameters[prefix + data.field], "1")
        }
        const stored = JsonContext.newContext().toJson(statement).parameters
        compare(stored["field_" + data.field], "1")
        compare(stored["cond_" + data.field], "1")
    }

    // The same prefix in two statements: each keeps its own keys.
    function test_selectAndUpdateKeepTheirKeys() {
        tableWith("Samples", ["flow"])
        const select = statementWith("TABLE_SELECT", { table: "Samples", expanded: true,
                                                       field_flow: "target" })
        const update = statementWith("TABLE_UPDATE", { table: "Samples", expanded: true,
                                                       field_flow: "3" })
        const selectEditor = editorFor(select)
        const updateEditor = editorFor(update)
        details(selectEditor)
        details(updateEditor)
        compare(findChild(lines(selectEditor, "targetList")[0], "fieldEditor").expression,
                "target")
        compare(findChild(lines(updateEditor, "setList")[0], "fieldEditor").expression, "3")
    }

    // A collapsed row makes no list and no field line, however many fields its table has.
    function test_collapsedRowMakesNoLines() {
        const fields = []
        for (let i = 0; i < 200; ++i)
            fields.push("f" + i)
        tableWith("Wide", fields)
        const statement = statementWith("TABLE_UPDATE", { table: "Wide" })
        const editor = editorFor(statement)
        compare(findChild(editor, "detailsLoader").item, null)
        compare(findChild(editor, "setList"), null)
        compare(findChild(editor, "conditionList"), null)
        compare(findChild(editor, "fieldEditor"), null)
        statement.parameters.expanded = true
        details(editor)
        compare(lines(editor, "setList").length, 200)
        compare(lines(editor, "conditionList").length, 200)
        statement.parameters.expanded = false
        tryCompare(findChild(editor, "detailsLoader"), "item", null)
        compare(findChild(editor, "fieldEditor"), null)
    }

    function test_format_data() {
        return [
            { tag: "LOAD, CSV", command: "TABLE_LOAD", format: "CSV", index: 0, append: false },
            { tag: "SAVE, CSV", command: "TABLE_SAVE", format: "CSV", index: 0, append: true },
            { tag: "SAVE, format missing", command: "TABLE_SAVE", format: undefined,
              index: -1, append: false },
            { tag: "SAVE, another format", command: "TABLE_SAVE", format: "XLSX", index: -1,
              append: false },
        ]
    }

    // The format box's one entry, the filename field, and "Append to file" only for CSV.
    function test_format(data) {
        const parameters = { table: "Samples", expanded: true, filename: "'run'" }
        if (data.format !== undefined)
            parameters.format = data.format
        const statement = statementWith(data.command, parameters)
        const section = details(editorFor(statement))
        const box = findChild(section, "formatBox")
        compare(box.count, 1)
        compare(box.textAt(0), "Comma Separated Values (.csv)")
        compare(box.valueAt(0), "CSV")
        compare(box.Layout.preferredWidth, 200)
        compare(box.width, 200)
        compare(box.currentIndex, data.index)
        compare(findChild(section, "filenameField").expression, "'run'")
        compare(findChild(section, "filenameField").placeholderText, "")
        const append = findChild(section, "appendSwitch")
        compare(!!append && append.visible, data.append)
        if (data.index < 0) {
            pick(box, 0)
            compare(statement.parameters.format, "CSV")
            verify(ProjectManager.shouldSave)
            if (data.command === "TABLE_SAVE")
                verify(findChild(section, "appendSwitch").visible)
        }
    }

    function test_appendSwitch() {
        const statement = statementWith("TABLE_SAVE", { table: "Samples", format: "CSV",
                                                        expanded: true })
        const toggle = findChild(details(editorFor(statement)), "appendSwitch")
        compare(toggle.text, "Append to file")
        verify(!toggle.checked)
        compare(statement.parameters.append, undefined)
        mouseClick(toggle)
        compare(statement.parameters.append, true)
        verify(!ProjectManager.shouldSave)
        mouseMove(toggle, toggle.width / 2, toggle.height / 2)
        tryVerify(() => toggle.ToolTip.visible)
        compare(toggle.ToolTip.text, "If enabled, append the table data without a header to "
                + "the file, instead of overwriting everything.")
    }

    // Writes that mark nothing are still changes of the saved programs: the change check finds
    // them.
    function test_changeCheck_data() {
        return [
            { tag: "nothing", edit: section => {}, changed: false },
            { tag: "append to file", edit: section => mouseClick(findChild(section,
                                                                           "appendSwitch")),
              changed: true },
        ]
    }

    function test_changeCheck(data) {
        const statement = statementWith("TABLE_SAVE", { table: "Samples", format: "CSV",
                                                        expanded: true })
        verify(createTemporaryObject(pageComponent, testCase))
        verify(ProjectManager.saveProjectToZip(seams.path("tables.zelp")))
        verify(!ProjectManager.isModifiedSinceSave())
        data.edit(details(editorFor(statement)))
        // The page's tracking of the program's history marks the project as well; the check
        // finds the edit without it.
        ProjectManager.shouldSave = false
        compare(ProjectManager.isModifiedSinceSave(), data.changed)
    }
}
