import QtQuick
import QtQuick.Controls
import QtTest
import app.core
import app.propertyeditor
import zel.serialize
import zel.utils
import doc.help

// The table editor over real tables made by the object reader: the headers, the cells edited in
// place, the header menus and the tool bar, each change read back from the model.
TestCase {
    id: testCase
    name: "TableEditor"
    visible: true
    when: windowShown
    width: 1100
    height: 700

    Component {
        id: tableEditorComponent
        PropertyEditTable {}
    }
    Component {
        id: propertyEditorComponent
        PropertyEditor {
            width: 1050
        }
    }

    // A flickable lists its content among its children as well: each item is taken once.
    function findAll(root, test, found) {
        found = found ?? []
        const children = root?.children ?? []
        for (let i = 0; i < children.length; ++i) {
            if (test(children[i]) && !found.includes(children[i]))
                found.push(children[i])
            findAll(children[i], test, found)
        }
        return found
    }

    function byName(root, name) {
        return findAll(root, item => item.objectName === name)
    }

    // Flow (Number in l/min), Name (String), Any (Generic); three rows, the last one short.
    function makeTable(name, persisted) {
        const json = {
            "@type": "zel::BasicTable",
            "name": name ?? "",
            "model": {
                "persisted": persisted === true,
                "headers": [
                    { "name": "Flow", "type": 3, "unit": "l/min", "displayDecimals": 2 },
                    { "name": "Name", "type": 2 },
                    { "name": "Any", "type": 0 },
                ],
                "data": [[1.5, "a", 7], [2, "b", "x"], [3]],
            },
        }
        const table = JsonContext.newContext().constructFromJson("", json, testCase)
        verify(table)
        return table
    }

    function makeEditor(table) {
        const editor = createTemporaryObject(tableEditorComponent, testCase,
                                             { target: table.model })
        verify(editor)
        const grid = byName(editor, "tableGrid")[0]
        tryVerify(() => grid.rows === table.model.rowCount() && grid.columns > 0)
        return editor
    }

    function value(table, row, column) {
        const model = table.model
        return model.data(model.index(row, column), 257)
    }

    function display(table, row, column) {
        const model = table.model
        return model.data(model.index(row, column), 0)
    }

    // The header cells that the header view lays out now, in order.
    function headerCells(editor, viewName) {
        const view = byName(editor, viewName)[0]
        view.forceLayout()
        const cells = []
        const count = viewName === "tableColumnHeaders" ? view.columns : view.rows
        for (let i = 0; i < count; ++i) {
            const cell = viewName === "tableColumnHeaders" ? view.itemAtCell(Qt.point(i, 0))
                                                           : view.itemAtCell(Qt.point(0, i))
            if (cell)
                cells.push(cell)
        }
        return cells
    }

    function headerTexts(editor, viewName) {
        return headerCells(editor, viewName)
                .map(cell => byName(cell, "tableHeaderLabel")[0].text)
    }

    function cellAt(editor, row, column) {
        const grid = byName(editor, "tableGrid")[0]
        let cell = null
        tryVerify(() => (cell = grid.itemAtCell(Qt.point(column, row))) !== null)
        return cell
    }

    // Double click, type over the selected text, Return.
    function typeInto(editor, row, column, text) {
        const cell = cellAt(editor, row, column)
        mouseDoubleClickSequence(cell)
        let field = null
        tryVerify(() => (field = byName(cell, "tableCellField")[0]) !== undefined && field.activeFocus)
        compare(field.selectedText, cell.display)
        if (text !== null)
            field.text = text
        keyClick(Qt.Key_Return)
        tryVerify(() => !cell.editing)
    }

    function headerButton(editor, viewName, index) {
        const view = byName(editor, viewName)[0]
        let cell = null
        tryVerify(() => (cell = viewName === "tableColumnHeaders"
                         ? view.itemAtCell(Qt.point(index, 0))
                         : view.itemAtCell(Qt.point(0, index))) !== null)
        return byName(cell, "tableHeaderMenuButton")[0]
    }

    // Opens the header's menu and clicks the entry.
    function chooseFromMenu(editor, viewName, index, entry) {
        mouseClick(headerButton(editor, viewName, index))
        let item = null
        tryVerify(() => (item = findAll(Overlay.overlay, i => i.text === entry && i.visible
                                                         && i.triggered !== undefined)[0]) !== undefined)
        mouseClick(item)
    }

    Component {
        id: cellChangesComponent
        // The single cells the model announced as changed, as "row,column".
        Connections {
            property var cells: []
            function onDataChanged(topLeft, bottomRight) {
                if (topLeft.row === bottomRight.row && topLeft.column === bottomRight.column)
                    cells.push(topLeft.row + "," + topLeft.column)
            }
        }
    }

    function init() {
        ProjectManager.shouldSave = false
    }

    function test_headersAndCells() {
        const table = makeTable()
        const editor = makeEditor(table)
        tryCompare(editor, "tableModel", table.model)
        tryVerify(() => headerTexts(editor, "tableColumnHeaders").length === 3)
        compare(headerTexts(editor, "tableColumnHeaders"), ["Flow [l/min]", "Name", "Any"])
        compare(headerTexts(editor, "tableRowHeaders"), ["0", "1", "2"])
        const cell = cellAt(editor, 0, 0)
        compare(cell.implicitWidth, 120)
        compare(cell.implicitHeight, 32)
        const label = byName(cell, "tableCellLabel")[0]
        compare(label.text, "1.50")
        compare(Qt.rect(label.x, label.y, label.width, label.height),
                Qt.rect(2, 2, cell.width - 4, cell.height - 4))
        // A missing cell shows empty.
        compare(cellAt(editor, 2, 1).display, "")
        const grid = byName(editor, "tableGrid")[0]
        compare(grid.rowSpacing, 1)
        compare(grid.columnSpacing, 1)
        verify(grid.clip)
        verify(grid.selectionModel)
        const columnHeader = headerButton(editor, "tableColumnHeaders", 0).parent.parent
        compare(columnHeader.implicitWidth, 120)
        compare(columnHeader.tableColumn.name, "Flow")
        compare(columnHeader.color, columnHeader.palette.window)
        compare(headerButton(editor, "tableRowHeaders", 0).parent.parent.implicitWidth, 48)
        compare(headerButton(editor, "tableRowHeaders", 0).pixelSize, 18)
    }

    Component {
        id: richTextComponent
        Text {
            textFormat: Text.RichText
        }
    }

    // Names and cells are project data: markup in them shows as typed and loads nothing, while
    // a text that is meant as rich text does load its picture.
    function test_markupShowsAsTyped() {
        const port = seams.startRequestProbe()
        const image = path => "<img src='http://127.0.0.1:" + port + "/" + path + ".png'>"
        const json = {
            "@type": "zel::BasicTable",
            "model": {
                "headers": [{ "name": image("header"), "type": 2 },
                            { "name": "<a href='http://127.0.0.1:" + port + "/a'>x</a>",
                              "type": 2 },
                            { "name": "<style>p {}</style>s", "type": 2 }],
                "data": [[image("cell"), "<b>bold</b>", "t"]],
            },
        }
        const table = JsonContext.newContext().constructFromJson("", json, testCase)
        verify(table)
        const editor = makeEditor(table)
        tryVerify(() => headerTexts(editor, "tableColumnHeaders").length === 3)
        compare(headerTexts(editor, "tableColumnHeaders"),
                [json.model.headers[0].name, json.model.headers[1].name,
                 json.model.headers[2].name])
        const labels = [byName(cellAt(editor, 0, 0), "tableCellLabel")[0],
                        byName(cellAt(editor, 0, 1), "tableCellLabel")[0]]
        compare(labels[0].text, image("cell"))
        for (const label of labels.concat(headerCells(editor, "tableColumnHeaders").map(
                 cell => byName(cell, "tableHeaderLabel")[0])))
            compare(label.textFormat, Text.PlainText)
        // The control, made after the table: once its picture is asked for, the table's
        // would have been as well.
        createTemporaryObject(richTextComponent, testCase, { text: image("control") })
        tryVerify(() => seams.requestedPaths().includes("/control.png"), 10000)
        compare(seams.requestedPaths(), ["/control.png"])
    }

    function test_commit_data() {
        return [
            { tag: "expression in a Number column", column: 0, text: "2*3", value: 6,
              shown: "6.00" },
            { tag: "plain number", column: 0, text: "0.125", value: 0.125, shown: "0.13" },
            { tag: "no number, no expression: Number stores 0", column: 0, text: "1+",
              value: 0, shown: "0.00" },
            { tag: "a String column keeps the text", column: 1, text: "2*3", value: "2*3",
              shown: "2*3" },
            { tag: "a boolean in a Generic column", column: 2, text: "true", value: true,
              shown: "ON" },
            { tag: "a number in a Generic column", column: 2, text: "4", value: 4,
              shown: "4.00" },
            { tag: "an unknown name in a Generic column", column: 2, text: "noSuchName",
              value: undefined, shown: "" },
        ]
    }

    function test_commit(data) {
        const table = makeTable()
        const editor = makeEditor(table)
        typeInto(editor, 1, data.column, data.text)
        compare(value(table, 1, data.column), data.value)
        tryCompare(cellAt(editor, 1, data.column), "display", data.shown)
        compare(ProjectManager.shouldSave, false)
    }

    // A short row grows to the edited column; a commit of the unchanged text writes nothing,
    // so the number keeps its digits beyond the shown ones; Escape drops the typed text.
    function test_commitEdges() {
        const table = makeTable()
        const editor = makeEditor(table)
        const changes = createTemporaryObject(cellChangesComponent, testCase,
                                              { target: table.model })
        typeInto(editor, 2, 2, "5")
        compare(value(table, 2, 2), 5)
        compare(value(table, 2, 1), undefined)
        compare(changes.cells, ["2,2"])

        table.model.setData(table.model.index(0, 0), 1.234, 257)
        compare(changes.cells, ["2,2", "0,0"])
        tryCompare(cellAt(editor, 0, 0), "display", "1.23")
        typeInto(editor, 0, 0, null)
        compare(value(table, 0, 0), 1.234)
        compare(changes.cells, ["2,2", "0,0"])

        const cell = cellAt(editor, 1, 1)
        mouseDoubleClickSequence(cell)
        let field = null
        tryVerify(() => (field = byName(cell, "tableCellField")[0]) !== undefined && field.activeFocus)
        verify(!byName(cell, "tableCellLabel")[0].visible)
        field.text = "changed"
        keyClick(Qt.Key_Escape)
        tryVerify(() => !cell.editing)
        verify(byName(cell, "tableCellLabel")[0].visible)
        compare(value(table, 1, 1), "b")
        compare(changes.cells, ["2,2", "0,0"])

        // From the keyboard: a click gives the cell the focus, F2 opens the field.
        mouseClick(cell)
        tryVerify(() => cell.activeFocus)
        keyClick(Qt.Key_F2)
        tryVerify(() => (field = byName(cell, "tableCellField")[0]) !== undefined && field.activeFocus)
        field.text = "typed"
        keyClick(Qt.Key_Enter)
        tryVerify(() => !cell.editing)
        compare(value(table, 1, 1), "typed")
    }

    // Timestamps: ISO text in seconds since the epoch, anything unreadable as 0, shown as local
    // time (the tests run in Europe/Berlin, one hour ahead of UTC in winter).
    function test_timestampColumn_data() {
        return [
            { tag: "ISO date and time", text: "2026-01-02T03:04:05Z", value: 1767323045,
              year: "2026" },
            { tag: "expression", text: "60*60", value: 3600, year: "1970" },
            { tag: "unreadable", text: "no time", value: 0, year: "1970" },
        ]
    }

    function test_timestampColumn(data) {
        const json = {
            "@type": "zel::BasicTable",
            "model": { "headers": [{ "name": "When", "type": 1 }], "data": [[10]] },
        }
        const table = JsonContext.newContext().constructFromJson("", json, testCase)
        const editor = makeEditor(table)
        typeInto(editor, 0, 0, data.text)
        compare(value(table, 0, 0), data.value)
        const shown = cellAt(editor, 0, 0).display
        verify(shown.includes(data.year), shown)
        // Local time: the hour of 0 s is 01 in Berlin.
        if (data.value === 0)
            verify(shown.includes("01:00"), shown)
    }

    function test_toolBar() {
        const table = makeTable()
        const editor = makeEditor(table)
        const model = table.model
        mouseClick(byName(editor, "tableAppendRow")[0])
        compare(model.rowCount(), 4)
        compare(display(table, 3, 0), "")
        tryCompare(byName(editor, "tableGrid")[0], "rows", 4)
        tryVerify(() => headerTexts(editor, "tableRowHeaders").includes("3"))

        mouseClick(byName(editor, "tableAppendColumn")[0])
        compare(model.columnCount(), 4)
        compare(model.headerData(3, Qt.Horizontal, 0), "New Column")
        // No existing cell moves.
        compare(value(table, 0, 2), 7)
        compare(value(table, 0, 3), undefined)
        tryVerify(() => headerTexts(editor, "tableColumnHeaders").includes("New Column"))

        mouseClick(byName(editor, "tableClear")[0])
        compare(model.rowCount(), 0)
        compare(model.columnCount(), 4)
        compare(model.headerData(0, Qt.Horizontal, 0), "Flow [l/min]")
        tryCompare(byName(editor, "tableGrid")[0], "rows", 0)
        compare(byName(editor, "tableAppendRow")[0].text, "Append Row")
        compare(ProjectManager.shouldSave, false)
    }

    function test_columnMenu() {
        const table = makeTable()
        const editor = makeEditor(table)
        const model = table.model

        chooseFromMenu(editor, "tableColumnHeaders", 0, "Add Column Before")
        compare(model.columnCount(), 4)
        compare(model.headerData(0, Qt.Horizontal, 0), "New Column")
        compare(value(table, 0, 1), 1.5)
        compare(value(table, 0, 3), 7)
        // A row too short for the insertion point stays as it is.
        compare(value(table, 2, 1), 3)
        // The menu is gone once closed.
        tryVerify(() => findAll(Overlay.overlay, i => i.text === "Add Column Before"
                                && i.visible).length === 0)

        tryVerify(() => headerTexts(editor, "tableColumnHeaders")[3] === "Any")
        chooseFromMenu(editor, "tableColumnHeaders", 3, "Add Column After")
        compare(model.columnCount(), 5)
        compare(model.headerData(4, Qt.Horizontal, 0), "New Column")

        tryVerify(() => headerTexts(editor, "tableColumnHeaders").length === 5)
        chooseFromMenu(editor, "tableColumnHeaders", 1, "Remove Column")
        compare(model.columnCount(), 4)
        compare(value(table, 0, 1), "a")
        compare(model.headerData(1, Qt.Horizontal, 0), "Name")

        // Down to no column at all; the grid follows.
        while (model.columnCount() > 0) {
            tryVerify(() => headerTexts(editor, "tableColumnHeaders").length === model.columnCount())
            chooseFromMenu(editor, "tableColumnHeaders", 0, "Remove Column")
        }
        tryCompare(byName(editor, "tableGrid")[0], "columns", 0)
        compare(ProjectManager.shouldSave, false)
    }

    function test_rename_data() {
        return [
            { tag: "accepted", text: "Rate", accept: true, name: "Rate", header: "Rate [l/min]" },
            { tag: "empty name", text: "", accept: true, name: "", header: " [l/min]" },
            { tag: "cancelled", text: "Rate", accept: false, name: "Flow",
              header: "Flow [l/min]" },
        ]
    }

    function test_rename(data) {
        const table = makeTable()
        const editor = makeEditor(table)
        tryVerify(() => headerTexts(editor, "tableColumnHeaders").length === 3)
        chooseFromMenu(editor, "tableColumnHeaders", 0, "Rename...")
        let field = null
        tryVerify(() => (field = byName(Overlay.overlay, "inputField")[0]) !== undefined
                  && field.visible)
        compare(field.text, "Flow")
        const dialog = field.parent.parent.parent
        field.text = data.text
        field.textEdited()
        keyClick(data.accept ? Qt.Key_Return : Qt.Key_Escape)
        tryVerify(() => byName(Overlay.overlay, "inputField").length === 0)
        compare(table.model.headerData(0, Qt.Horizontal, 0), data.header)
        tryCompare(headerTexts(editor, "tableColumnHeaders"), "0", data.header)
    }

    function test_columnProperties() {
        const table = makeTable()
        const editor = makeEditor(table)
        tryVerify(() => headerTexts(editor, "tableColumnHeaders").length === 3)
        chooseFromMenu(editor, "tableColumnHeaders", 1, "Properties...")
        let scroll = null
        tryVerify(() => (scroll = byName(Overlay.overlay, "editorScroll")[0]) !== undefined
                  && scroll.visible)
        const editors = findAll(Overlay.overlay, item => item.target !== undefined
                                && item.displayModel !== undefined)
        compare(editors.length, 1)
        compare(editors[0].target, table.model.headerData(1, Qt.Horizontal, 258))
        compare(editors[0].target.name, "Name")
        // The dialog's title, untranslated.
        verify(findAll(Overlay.overlay, item => item.text === "Column Properties"
                       && item.visible).length > 0)
        keyClick(Qt.Key_Escape)
        tryVerify(() => byName(Overlay.overlay, "editorScroll").length === 0)
    }

    function test_rowMenu() {
        const table = makeTable()
        const editor = makeEditor(table)
        const model = table.model
        tryVerify(() => headerTexts(editor, "tableRowHeaders").length === 3)
        chooseFromMenu(editor, "tableRowHeaders", 0, "Add Row Before")
        compare(model.rowCount(), 4)
        compare(value(table, 0, 0), undefined)
        compare(value(table, 1, 0), 1.5)

        tryVerify(() => headerTexts(editor, "tableRowHeaders").length === 4)
        chooseFromMenu(editor, "tableRowHeaders", 3, "Add Row After")
        compare(model.rowCount(), 5)
        compare(value(table, 3, 0), 3)
        compare(value(table, 4, 0), undefined)

        tryVerify(() => headerTexts(editor, "tableRowHeaders").length === 5)
        chooseFromMenu(editor, "tableRowHeaders", 1, "Remove Row")
        compare(model.rowCount(), 4)
        compare(value(table, 1, 1), "b")

        while (model.rowCount() > 0) {
            tryVerify(() => headerTexts(editor, "tableRowHeaders").length === model.rowCount())
            chooseFromMenu(editor, "tableRowHeaders", 0, "Remove Row")
        }
        tryCompare(byName(editor, "tableGrid")[0], "rows", 0)
        compare(model.columnCount(), 3)
    }

    // The catalogue attaches the grid to the table model's page, under its one property row.
    function test_inThePropertyEditor() {
        const table = makeTable()
        const editor = createTemporaryObject(propertyEditorComponent, testCase,
                                             { target: table.model })
        let grid = null
        tryVerify(() => (grid = byName(editor, "tableGrid")[0]) !== undefined)
        compare(grid.model, table.model)
        compare(editor.displayModel.propertyList.map(record => record.name), ["persisted"])
    }

    // A persisted table writes its file in the configuration folder after a change of the grid.
    function test_persistedTableWritesItsFile() {
        const name = "EditorTable" + Date.now()
        const path = File.appConfigPath() + "/../ZEL/tables/" + name + ".json"
        const table = makeTable(name, true)
        const editor = makeEditor(table)
        mouseClick(byName(editor, "tableAppendRow")[0])
        tryVerify(() => File.exists(path))
        const stored = File.loadJson(path)
        compare(stored.data.length, 4)
        compare(stored.headers.length, 3)
        typeInto(editor, 3, 1, "written")
        tryVerify(() => File.loadJson(path).data[3][1] === "written")
    }

    // Many rows: the grid makes cells for what it shows, not for every row.
    function test_manyRows() {
        const table = makeTable()
        const model = table.model
        for (let i = 0; i < 10000; ++i)
            model.insertRow(model.rowCount())
        const editor = makeEditor(table)
        const grid = byName(editor, "tableGrid")[0]
        compare(grid.rows, 10003)
        const cells = findAll(grid, item => item.objectName === "tableCellLabel")
        verify(cells.length > 0)
        verify(cells.length < 3 * 30, cells.length)
        grid.positionViewAtRow(9999, TableView.AlignTop)
        tryVerify(() => grid.itemAtCell(Qt.point(0, 9999)) !== null)
        compare(grid.itemAtCell(Qt.point(0, 9999)).display, "")
    }
}
