import QtQuick
import QtQuick.Controls
import QtTest
import app.core
import app.dashboard

// The table view over real tables: column widths within 50 to 200 pixels or as set, header
// texts with display units, columns added, removed and renamed while shown, a short row, no
// columns, 10,000 rows, a table deleted while shown, and clicks and keys that select nothing.
TestCase {
    id: testCase
    name: "TableView"
    visible: true
    when: windowShown
    width: 1000
    height: 700

    property var dashboard: null

    Component {
        id: tableViewComponent
        TileTableView {}
    }

    function init() {
        DashboardManager.clear()
        DashboardManager.newDashboard()
        dashboard = DashboardManager.dashboards.get(0)
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        dashboard = null
        DashboardManager.clear()
        seams.clear()
        fixture.clear()
        ProjectManager.shouldSave = false
    }

    function tableView(table) {
        const tile = dashboard.createTile({ "@type": "TileTable", "x": 0, "y": 0,
                                            "width": 800, "height": 400 })
        verify(tile)
        tile.table = table
        const view = createTemporaryObject(tableViewComponent, testCase,
                                           { tile: tile, width: 800, height: 400 })
        verify(view)
        return view
    }

    // The created cells of `tableView` (grid or header) that show `text`.
    function cellsShowing(tableView, text) {
        return Array.from(tableView.contentItem.children).filter(
                    item => item.visible && item.children.length > 0
                            && item.children[0].text === text)
    }

    function test_widths_data() {
        const longName = "A column name that is far too long to fit into two hundred pixels"
        return [
            { tag: "narrow", names: ["a"], rows: [["1"]], set: -1, expected: 50 },
            { tag: "long header", names: [longName], rows: [["1"]], set: -1, expected: 200 },
            { tag: "long cell", names: ["b"], rows: [[longName + longName]], set: -1, expected: 200 },
            { tag: "explicit 300", names: [longName], rows: [["1"]], set: 300, expected: 300 },
            { tag: "explicit 20", names: ["a"], rows: [["1"]], set: 20, expected: 20 }
        ]
    }

    function test_widths(data) {
        const view = tableView(seams.table(data.names, data.rows))
        tryCompare(view.grid, "rows", data.rows.length)
        if (data.set >= 0)
            view.columnWidths.setColumnWidth(0, data.set)
        tryCompare(view.grid, "contentWidth", data.expected)
        compare(view.calcColWidth(0), data.expected)
    }

    // A width between the bounds is the widest created cell's, header and grid alike.
    function test_widthFollowsTheWidestCell() {
        const view = tableView(seams.table(["Name"], [["x"], ["A medium text here"]]))
        tryCompare(view.grid, "rows", 2)
        const cell = () => cellsShowing(view.grid, "A medium text here")[0]
        tryVerify(() => cell() !== undefined)
        const expected = Math.max(cell().implicitWidth, 50)
        verify(expected > 50 && expected < 200, expected)
        tryCompare(view.grid, "contentWidth", expected)
    }

    // Header cells show the name and the display unit; grid cells what the column makes of a
    // value, a short row's missing cells the column's text for no value.
    function test_headerAndCells() {
        const table = seams.table(["Flow:l/h", "Time@", "Note"], [[2.5, 0, "first"], [7]])
        const view = tableView(table)
        tryCompare(view.grid, "rows", 2)
        compare(view.grid.columns, 3)
        verify(seams.displayUnit(table, 0) !== "")
        const header = seams.headerText(table, 0)
        compare(header, "Flow [" + seams.displayUnit(table, 0) + "]")
        tryVerify(() => cellsShowing(view.header, header).length === 1)
        tryVerify(() => cellsShowing(view.header, "Time").length === 1)
        tryVerify(() => cellsShowing(view.grid, "first").length === 1)
        const model = table.model
        for (let c = 0; c < 3; ++c) {
            const shown = String(model.data(model.index(1, c)) ?? "")
            tryVerify(() => cellsShowing(view.grid, shown).some(
                          item => item.y > 0 || view.grid.rows === 1), 5000, "column " + c)
        }
        const headerCell = cellsShowing(view.header, header)[0]
        verify(Qt.colorEqual(headerCell.color, view.palette.window))
        verify(Qt.colorEqual(headerCell.children[0].color, view.palette.windowText))
        compare(headerCell.children[0].padding, 2)
        compare(headerCell.children[0].textFormat, Text.PlainText)
        const gridCell = cellsShowing(view.grid, "first")[0]
        verify(Qt.colorEqual(gridCell.color, "white"))
        verify(Qt.colorEqual(gridCell.children[0].color, "black"))
        compare(gridCell.children[0].elide, Text.ElideRight)
        compare(gridCell.children[0].textFormat, Text.PlainText)
    }

    // Markup in a name or a value stays text.
    function test_plainText() {
        const view = tableView(seams.table(["<b>bold</b>"], [["<i>x</i>"]]))
        tryVerify(() => cellsShowing(view.header, "<b>bold</b>").length === 1)
        tryVerify(() => cellsShowing(view.grid, "<i>x</i>").length === 1)
    }

    function test_columnChanges() {
        const table = seams.table(["a", "b"], [["1", "2"]])
        const view = tableView(table)
        tryCompare(view.grid, "columns", 2)
        seams.addColumn(table, 2, "A column name that is far too long to fit into 200 px")
        tryCompare(view.grid, "columns", 3)
        tryCompare(view.grid, "contentWidth", 50 + 50 + 200 + 2)
        seams.renameColumn(table, 0, "z")
        tryVerify(() => cellsShowing(view.header, "z").length === 1)
        seams.removeColumn(table, 2)
        tryCompare(view.grid, "columns", 2)
        tryCompare(view.grid, "contentWidth", 50 + 50 + 1)
        seams.removeColumn(table, 0)
        seams.removeColumn(table, 0)
        tryCompare(view.grid, "columns", 0)
    }

    function test_tenThousandRows() {
        const table = seams.table(["a", "b"])
        seams.fill(table, 10000, 2)
        const view = tableView(table)
        tryCompare(view.grid, "rows", 10000)
        tryVerify(() => cellsShowing(view.grid, "r0c0").length === 1)
        view.grid.contentY = view.grid.contentHeight - view.grid.height
        tryVerify(() => cellsShowing(view.grid, "r9999c1").length === 1)
    }

    // The table deleted while shown: the view empties at once; another table fills it again.
    function test_deletedTable() {
        const table = seams.table(["a"], [["1"]])
        const view = tableView(table)
        tryCompare(view.grid, "rows", 1)
        seams.destroyTable(table)
        compare(view.table, null)
        compare(view.grid.model, null)
        tryCompare(view.grid, "rows", 0)
        const other = seams.table(["b"], [["2"], ["3"]])
        view.tile.table = other
        compare(view.table, other)
        tryCompare(view.grid, "rows", 2)
    }

    // Clicks and keys change no data and mark no cell.
    function test_noSelectionDrawn() {
        const table = seams.table(["a"], [["one"], ["two"]])
        const view = tableView(table)
        tryVerify(() => cellsShowing(view.grid, "one").length === 1)
        const cell = cellsShowing(view.grid, "one")[0]
        mouseClick(cell)
        view.grid.forceActiveFocus()
        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_X)
        keyClick(Qt.Key_Return)
        compare(table.model.data(table.model.index(0, 0)), "one")
        compare(table.model.data(table.model.index(1, 0)), "two")
        for (const item of Array.from(view.grid.contentItem.children)) {
            if (item.visible && item.children.length > 0)
                verify(Qt.colorEqual(item.color, "white"))
        }
        verify(view.grid.selectionModel)
    }
}
