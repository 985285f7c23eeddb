import QtQuick
import QtQuick.Layouts
import QtTest
import FusionTweaks
import app.automation
import app.automation.delegate
import app.core
import app.dashboard
import app.icons
import zel.automation
import zel.core
import zel.serialize

TestCase {
    id: testCase
    name: "CmdReport"
    visible: true
    when: windowShown
    width: 1000
    height: 600

    Component {
        id: viewComponent

        Flickable {
            width: 1000
            height: 600
            clip: true
            contentWidth: 1000
            contentHeight: 4000
        }
    }
    // The owner of "programs.json", as in the main window.
    Component {
        id: pageComponent
        // Only its project entry counts here: hidden, its panes take no clicks meant for the
        // rows under test.
        AutomationTab {
            visible: false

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
        testCase.program.name = "Report"
        testCase.view = createTemporaryObject(viewComponent, testCase)
        verify(testCase.view)
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        for (const dialog of seams.openDialogs(testCase))
            dialog.close()
        testCase.view = null
        for (const name of Project.imageNames.slice())
            Project.removeImage(name)
        reports.removeTemplates()
        trees.removeTables()
        DashboardManager.clear()
        Programs.clear()
        testCase.program = null
        ProjectManager.shouldSave = false
        seams.resetClock()
    }

    // A statement pasted into the program, as the program editor inserts them, so that its
    // edits are undo records; `parameters` as stored, the catalogue's when undefined.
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

    // The editor that a statement row makes for `statement`, through the command map.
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

    // The stored keys of `statement`, sorted.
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

    function expand(editor) {
        mouseClick(findChild(editor, "expando"))
        const loader = findChild(editor, "optionsLoader")
        tryVerify(() => loader.item !== null)
        return loader.item
    }

    function test_frames_data() {
        return [
            { tag: "REPORT_CLEAR", file: "CmdReportClear", glyph: "summarize", simple: true,
              label: "REPORT CLEAR", result: false },
            { tag: "REPORT_DATA", file: "CmdReportData", glyph: "summarize", simple: true,
              label: "REPORT DATA", result: false },
            { tag: "REPORT_TITLE", file: "CmdReportTitle", glyph: "summarize", simple: true,
              label: "REPORT TITLE", result: false },
            { tag: "REPORT_GRAPH", file: "CmdReportGraph", glyph: "trending_up", simple: false,
              label: "REPORT GRAPH", result: true },
            { tag: "REPORT_IMAGE", file: "CmdReportImage", glyph: "trending_up", simple: false,
              label: "REPORT IMAGE", result: true },
            { tag: "REPORT_TABLE", file: "CmdReportTable", glyph: "table_view", simple: false,
              label: "REPORT TABLE", result: true },
            { tag: "REPORT_TEMPLATE", file: "CmdReportTemplate", glyph: "summarize",
              simple: false, label: "REPORT TEMPLATE", result: true },
            { tag: "REPORT_SAVE", file: "CmdReportSave", glyph: "save", simple: false,
              label: "REPORT SAVE", result: false },
        ]
    }

    // Each command's editor from the map, its frame, glyph and label; a collapsed editor makes
    // no options, and opening one writes nothing.
    function test_frames(data) {
        compare(Statements.getComponent(data.tag), data.file)
        const statement = statementWith(data.tag)
        const keys = storedKeys(statement)
        const records = trees.historyLength(testCase.program)
        const editor = editorFor(statement)
        const icon = findChild(editor, "icon")
        compare(icon.text, MaterialSymbols[data.glyph])
        compare(icon.color, editor.palette.text)
        compare(findChild(editor, "commandLabel").text, data.label)
        compare(editor.description, "")
        compare(!!findChild(editor, "inner"), data.simple)
        compare(!!findChild(editor, "expando"), !data.simple)
        compare(!!findChild(editor, "resultSelector"), data.result)
        if (!data.simple) {
            const loader = findChild(editor, "optionsLoader")
            compare(loader.item, null)
            const header = findChild(editor, "header")
            const expando = findChild(editor, "expando")
            // The button at the right end of a row as wide as the row's room.
            compare(Math.round(expando.x + expando.width), Math.round(header.width))
            compare(Math.round(findChild(editor, "frame").width), 900)
        }
        compare(storedKeys(statement), keys)
        compare(trees.historyLength(testCase.program), records)
        verify(!ProjectManager.shouldSave)
    }

    function test_singleRowFields_data() {
        return [
            { tag: "data value", command: "REPORT_DATA", field: "valueField", key: "value",
              placeholder: "Value", typed: "x1", marks: true },
            { tag: "data description", command: "REPORT_DATA", field: "descriptionField",
              key: "description", placeholder: "Description (Optional)", typed: "Flow",
              marks: true },
            { tag: "data table", command: "REPORT_DATA", field: "tableField", key: "table",
              placeholder: "Table Title (Optional)", typed: "Run", marks: true },
            { tag: "title value", command: "REPORT_TITLE", field: "valueField", key: "value",
              placeholder: "Value", typed: "T7", marks: true },
            { tag: "save filename", command: "REPORT_SAVE", field: "filenameField",
              key: "filename", placeholder: "Filename", typed: "f", marks: true },
        ]
    }

    function test_singleRowFields(data) {
        const statement = statementWith(data.command)
        const editor = editorFor(statement)
        const field = findChild(editor, data.field)
        compare(field.placeholderText, data.placeholder)
        field.forceActiveFocus()
        tryVerify(() => field.activeFocus)
        for (const c of data.typed)
            keyClick(c)
        compare(statement.parameters[data.key], data.typed)
        compare(ProjectManager.shouldSave, data.marks)
    }

    function test_switchDefaults_data() {
        return [
            { tag: "graph override", command: "REPORT_GRAPH", name: "overrideSwitch",
              key: "overrideXAxisWithLogDomain",
              text: "Override X axis/time domain with the logging period", shown: false },
            { tag: "table transpose", command: "REPORT_TABLE", name: "transposeSwitch",
              key: "transpose", text: "Transpose table", shown: false },
            { tag: "table header", command: "REPORT_TABLE", name: "headerSwitch", key: "header",
              text: "Show header", shown: true },
            { tag: "table key-value", command: "REPORT_TABLE", name: "keyValueSwitch",
              key: "keyValue", text: "Table is used as a key-value store", shown: false },
            { tag: "save pdf", command: "REPORT_SAVE", name: "pdfSwitch", key: "formatPdf",
              text: "Save as PDF", shown: true },
            { tag: "save json", command: "REPORT_SAVE", name: "jsonSwitch", key: "formatJson",
              text: "Save as JSON", shown: false },
            { tag: "save clear", command: "REPORT_SAVE", name: "clearSwitch", key: "clearOnSave",
              text: "Clear report", shown: true },
        ]
    }

    // A switch shows the program's own setting while its key is absent, and a toggle stores
    // that key alone, without marking the project.
    function test_switchDefaults(data) {
        const statement = statementWith(data.command)
        const editor = editorFor(statement)
        const options = expand(editor)
        compare(storedKeys(statement), storedKeys(statementWith(data.command)).concat(
                    ["expanded"]).sort())
        const before = storedKeys(statement)
        const toggle = findChild(options, data.name)
        compare(toggle.text, data.text)
        compare(toggle.checked, data.shown)
        mouseClick(toggle)
        compare(statement.parameters[data.key], !data.shown)
        compare(storedKeys(statement), before.concat([data.key]).sort())
        verify(!ProjectManager.shouldSave)
        mouseClick(toggle)
        compare(statement.parameters[data.key], data.shown)
        // A stored value wins over the default.
        statement.parameters[data.key] = !data.shown
        compare(toggle.checked, !data.shown)
    }

    function test_options_data() {
        return [
            { tag: "REPORT_GRAPH", width: "100", aspect: "66.7", jsonKey: true,
              title: "Title" },
            { tag: "REPORT_IMAGE", width: "Width", aspect: "Aspect ratio", jsonKey: false,
              title: "" },
            { tag: "REPORT_TABLE", width: "Width", aspect: "", jsonKey: true, title: "Title" },
            { tag: "REPORT_TEMPLATE", width: "", aspect: "", jsonKey: true, title: "" },
            { tag: "REPORT_SAVE", width: "", aspect: "", jsonKey: false, title: "" },
        ]
    }

    // The options section: placeholders, the JSON key option (not for an image), and the
    // section made only while expanded, through the stored key as through the button.
    function test_options(data) {
        const statement = statementWith(data.tag)
        const editor = editorFor(statement)
        const loader = findChild(editor, "optionsLoader")
        statement.parameters.expanded = true
        tryVerify(() => loader.item !== null)
        const options = loader.item
        compare(loader.Layout.leftMargin, 20)
        const widthField = findChild(options, "widthField")
        compare(widthField ? widthField.placeholderText : "", data.width)
        const aspectField = findChild(options, "aspectField")
        compare(aspectField ? aspectField.placeholderText : "", data.aspect)
        const titleField = findChild(options, "titleField")
        compare(titleField ? titleField.placeholderText : "", data.title)
        const jsonKey = findChild(options, "jsonKeyOption")
        compare(!!jsonKey && jsonKey.active, data.jsonKey)
        if (data.jsonKey) {
            // Only while appending.
            statement.parameters.result_target = "store"
            verify(!jsonKey.active)
        }
        if (data.tag === "REPORT_SAVE") {
            compare(findChild(options, "headerField").placeholderText, "Header")
            compare(findChild(options, "footerField").placeholderText, "Footer")
            compare(findChild(options, "errorField").placeholderText, "Parameter or variable")
        }
        mouseClick(findChild(editor, "expando"))
        compare(statement.parameters.expanded, false)
        tryVerify(() => loader.item === null)
    }

    function test_keyValueToolTip() {
        const editor = editorFor(statementWith("REPORT_TABLE"))
        const options = expand(editor)
        const toggle = findChild(options, "keyValueSwitch")
        mouseMove(toggle, toggle.width / 2, toggle.height / 2)
        tryVerify(() => toggle.ToolTip.visible)
        compare(toggle.ToolTip.text, "This only affects JSON output. If enabled, each row "
                + "represents a key (first column) and its value (the rest of the columns). "
                + "It is stored as a JSON object.")
    }

    function test_imageBox_data() {
        return [
            { tag: "new statement", parameters: undefined, index: 0 },
            { tag: "key missing", parameters: {}, index: 0 },
            { tag: "an image", parameters: { image: "pump.png" }, index: 1 },
            { tag: "image gone from the project", parameters: { image: "old.png" }, index: -1 },
        ]
    }

    // The box offers "" and the project's images, follows the stored name and the images added
    // while it is open; a choice writes the entry and marks nothing.
    function test_imageBox(data) {
        verify(reports.writePicture(seams.path("valve.png"), 4, 4, "red"))
        verify(reports.writePicture(seams.path("pump.png"), 4, 4, "blue"))
        verify(reports.writePicture(seams.path("tank.png"), 4, 4, "green"))
        compare(Project.addImage(seams.path("valve.png")), "valve.png")
        compare(Project.addImage(seams.path("pump.png")), "pump.png")
        const statement = statementWith("REPORT_IMAGE", data.parameters)
        const editor = editorFor(statement)
        const box = findChild(editor, "imageBox")
        const names = [""].concat(Project.imageNames)
        compare(box.model, names)
        compare(box.currentIndex, data.index)
        compare(box.target, statement.parameters)
        compare(box.property, "image")
        // An image added while the editor is open.
        compare(Project.addImage(seams.path("tank.png")), "tank.png")
        tryVerify(() => box.count === Project.imageNames.length + 1)
        compare(box.model, [""].concat(Project.imageNames))
        compare(box.currentText, data.index < 0 ? "" : names[data.index])
        compare(box.currentIndex, data.index < 0 ? -1 : box.model.indexOf(names[data.index]))
        pick(box, box.model.indexOf("tank.png"))
        compare(statement.parameters.image, "tank.png")
        compare(box.currentText, "tank.png")
        nextStep()
        pick(box, 0)
        compare(statement.parameters.image, "")
        verify(!ProjectManager.shouldSave)
        // An undo moves the box.
        trees.undo(testCase.program)
        compare(box.currentText, "tank.png")
    }

    // Real templates: one row per argument, a field stored under "arg_" and the name; rows
    // follow the template's arguments, the template chosen and its renames; keys of arguments
    // no longer shown stay stored.
    function test_templateArguments() {
        const sheet = reports.addTemplate(NameRegistry, "Sheet",
                                          "<p>${flow}</p><p>${pressure:p.value}</p>")
        reports.addTemplate(NameRegistry, "Plain", "<p>no arguments</p>")
        const statement = statementWith("REPORT_TEMPLATE", { template: "Sheet",
                                                             expanded: true })
        const editor = editorFor(statement)
        compare(editor.template, sheet)
        const options = findChild(editor, "optionsLoader").item
        verify(options)
        const rows = () => {
            const found = []
            for (let i = 0; i < options.children.length; ++i) {
                if (options.children[i].objectName === "argumentRow")
                    found.push(options.children[i])
            }
            return found
        }
        compare(rows().length, 2)
        const first = rows()[0]
        compare(first.children[0].text, "Replace")
        compare(findChild(first, "argumentName").text, "flow")
        compare(findChild(first, "argumentName").font.bold, true)
        compare(findChild(first, "argumentName").font.italic, true)
        compare(findChild(first, "argumentName").width, 100)
        compare(first.children[2].text, "with")
        compare(findChild(rows()[1], "argumentName").text, "pressure")
        const field = findChild(first, "argumentField")
        compare(field.placeholderText, "Reportable object")
        field.forceActiveFocus()
        tryVerify(() => field.activeFocus)
        keySequence("g")
        compare(statement.parameters.arg_flow, "g")
        statement.parameters.arg_pressure = "table"
        // The rows end above the JSON key option.
        verify(findChild(options, "jsonKeyOption").y > rows()[1].y)

        // The argument list changes.
        sheet.templateExpr = "${pressure} ${level}"
        tryCompare(rows(), "length", 2)
        compare(findChild(rows()[0], "argumentName").text, "pressure")
        compare(findChild(rows()[0], "argumentField").expression, "table")
        compare(findChild(rows()[1], "argumentName").text, "level")
        // Another template: no rows; both keys kept.
        statement.parameters.template = "Plain"
        tryCompare(rows(), "length", 0)
        compare(statement.parameters.arg_flow, "g")
        compare(statement.parameters.arg_pressure, "table")
        statement.parameters.template = "Sheet"
        tryCompare(rows(), "length", 2)
        // Renamed away, and back.
        sheet.objectName = "Sheet 2"
        tryCompare(editor, "template", null)
        tryCompare(rows(), "length", 0)
        sheet.objectName = "Sheet"
        tryCompare(editor, "template", sheet)
        // Gone.
        reports.removeTemplates()
        tryCompare(editor, "template", null)
        compare(rows().length, 0)
        verify(findChild(options, "jsonKeyOption").active)
    }

    function test_templateLookup_data() {
        return [
            { tag: "empty name", name: "", found: false },
            { tag: "no such template", name: "Missing", found: false },
            { tag: "a table's name", name: "Samples", found: false },
            { tag: "reserved key", name: "keys", found: false },
            { tag: "found", name: "Sheet", found: true },
        ]
    }

    function test_templateLookup(data) {
        trees.addTable(Context, "Samples")
        const sheet = reports.addTemplate(NameRegistry, "Sheet", "${a}")
        const editor = editorFor(statementWith("REPORT_TEMPLATE", { template: data.name }))
        compare(editor.template, data.found ? sheet : null)
    }

    // A graph tile of a real dashboard chosen in the selector's dialog: its name stored, the
    // project marked.
    function test_graphChooser() {
        DashboardManager.newDashboard()
        const dashboard = DashboardManager.dashboards.get(0)
        const tile = dashboard.createTile({ "@type": "TileGraph", name: "Flow trend", x: 0,
                                            y: 0, width: 300, height: 200 })
        verify(tile)
        const statement = statementWith("REPORT_GRAPH")
        const editor = editorFor(statement)
        const field = findChild(editor, "graphField")
        compare(field.type, "TileGraph")
        compare(field.placeholderText, "Graph")
        mouseClick(field.chooserButton)
        tryVerify(() => seams.openDialogs(testCase).length === 1)
        const dialog = seams.openDialogs(testCase)[0]
        verify(dialog.objectModel.indexOf(tile) !== -1)
        dialog.selectedObject = tile
        dialog.accept()
        tryVerify(() => seams.openDialogs(testCase).length === 0)
        compare(statement.parameters.graph, "Flow trend")
        compare(field.value, tile)
        verify(ProjectManager.shouldSave)
        compare(findChild(editor, "tableField"), null)
    }

    // A graph without a name (as older projects and programs make them) is listed under its
    // title, found by it, and named after it when it is chosen.
    function test_unnamedGraphListedByTitle() {
        DashboardManager.newDashboard()
        const dashboard = DashboardManager.dashboards.get(0)
        const geometry = { x: 0, y: 0, width: 300, height: 200 }
        const reactor = dashboard.createTile(Object.assign({ "@type": "TileGraph",
                                                             title: " Reactor T " }, geometry))
        const named = dashboard.createTile(Object.assign({ "@type": "TileGraph",
                                                           title: "Reactor T",
                                                           name: "Reactor T" }, geometry))
        const other = dashboard.createTile(Object.assign({ "@type": "TileGraph",
                                                           title: "Feed" }, geometry))
        compare(reactor.name, "")

        const statement = statementWith("REPORT_GRAPH")
        const editor = editorFor(statement)
        const field = findChild(editor, "graphField")
        mouseClick(field.chooserButton)
        tryVerify(() => seams.openDialogs(testCase).length === 1)
        const dialog = seams.openDialogs(testCase)[0]
        const list = findChild(dialog.contentItem, "objectList")
        verify(list)
        tryCompare(list, "count", 3)
        compare(rowOf(list, reactor).text, " Reactor T ")
        compare(rowOf(list, named).text, "Reactor T")
        compare(rowOf(list, other).text, "Feed")
        findChild(dialog.contentItem, "filterField").text = "reactor"
        tryCompare(list, "count", 2)
        dialog.selectedObject = reactor
        dialog.accept()
        tryVerify(() => seams.openDialogs(testCase).length === 0)
        // Named after its trimmed title, numbered as another graph holds that name.
        compare(reactor.name, "Reactor T 2")
        compare(statement.parameters.graph, "Reactor T 2")
        compare(field.value, reactor)
        compare(other.name, "")
        verify(ProjectManager.shouldSave)
    }

    function rowOf(list, object) {
        const rows = list.contentItem.children
        for (let i = 0; i < rows.length; ++i) {
            if (rows[i].modelData === object)
                return rows[i]
        }
        return null
    }

    // The writes that mark nothing are still changes of the saved programs: the change check
    // finds each of them.
    function test_changeCheck_data() {
        return [
            { tag: "nothing", command: "REPORT_TABLE", edit: editor => {}, changed: false },
            { tag: "table switch", command: "REPORT_TABLE",
              edit: editor => mouseClick(findChild(expand(editor), "headerSwitch")),
              changed: true },
            { tag: "save switch", command: "REPORT_SAVE",
              edit: editor => mouseClick(findChild(expand(editor), "jsonSwitch")),
              changed: true },
            { tag: "graph switch", command: "REPORT_GRAPH",
              edit: editor => mouseClick(findChild(expand(editor), "overrideSwitch")),
              changed: true },
            { tag: "result selector", command: "REPORT_TEMPLATE",
              edit: editor => pick(findChild(editor, "targetBox"), 1), changed: true },
            { tag: "image box", command: "REPORT_IMAGE",
              edit: editor => pick(findChild(editor, "imageBox"), 1), changed: true },
            { tag: "expanding", command: "REPORT_GRAPH", edit: editor => expand(editor),
              changed: true },
        ]
    }

    function test_changeCheck(data) {
        verify(reports.writePicture(seams.path("valve.png"), 4, 4, "red"))
        compare(Project.addImage(seams.path("valve.png")), "valve.png")
        const statement = statementWith(data.command)
        verify(createTemporaryObject(pageComponent, testCase))
        verify(ProjectManager.saveProjectToZip(seams.path("report.zelp")))
        verify(!ProjectManager.isModifiedSinceSave())
        const editor = editorFor(statement)
        data.edit(editor)
        // The page's tracking of the program's history marks the project as well; the check
        // finds the edit without it.
        ProjectManager.shouldSave = false
        compare(ProjectManager.isModifiedSinceSave(), data.changed)
    }
}
