import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtTest
import zel.utils
import app.core
import doc.help
import app.dashboard

// The log view over the real audit log on SQLite files: column widths, the start fetch and the
// scroll to the end, following new entries, the coalesced reset scroll, a tile without a log or
// losing it, and the CSV export with its dialog, cancel and an unwritable file.
TestCase {
    id: testCase
    name: "LogView"
    visible: true
    when: windowShown
    width: 1000
    height: 700

    property var dashboard: null

    Component {
        id: logViewComponent
        TileLogView {}
    }

    Component {
        id: editorComponent
        DashboardEditor {
            width: testCase.width
            height: testCase.height
        }
    }

    function initTestCase() {
        if (seams.skipReason !== "")
            skip(seams.skipReason)
        if (seams.setupError !== "")
            fail(seams.setupError)
    }

    function init() {
        DashboardManager.clear()
        DashboardManager.newDashboard()
        dashboard = DashboardManager.dashboards.get(0)
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        for (const dialog of fixture.dialogs(testCase.Window.window, "SaveFileDialog"))
            dialog.close()
        dashboard = null
        DashboardManager.clear()
        seams.clear()
        fixture.clear()
        ProjectManager.shouldSave = false
    }

    // A view of width `width` on a log tile; the tile has `log` before the view completes.
    function logView(log, width) {
        const tile = dashboard.createTile({ "@type": "TileLog", "x": 0, "y": 0,
                                            "width": 600, "height": 400 })
        verify(tile)
        if (log)
            tile.logModel = log
        const view = createTemporaryObject(logViewComponent, testCase,
                                           { tile: tile, width: width ?? 600, height: 400 })
        verify(view)
        return view
    }

    function widths(view) {
        const result = []
        for (let c = 0; c < 5; ++c)
            result.push(view.calcColWidth(c))
        return result
    }

    // The cell labels of the table whose text starts with `prefix`.
    function cellsStarting(view, prefix) {
        return Array.from(view.table.contentItem.children).filter(
                    item => item.visible && String(item.text).startsWith(prefix))
    }

    // The cell labels of the table that show `text`.
    function cellsShowing(view, text) {
        return Array.from(view.table.contentItem.children).filter(item => item.visible && item.text === text)
    }

    // ID and time stamp are at least 30 and 150 wide, and as wide as their texts; "Description"
    // takes what is left (`spare` pixels beyond the other four columns and their spacing when
    // `width` is null).
    function test_widths_data() {
        return [
            { tag: "600", width: 600, set: null, expected: [30, 150, 100, 100, -1] },
            { tag: "600, Timestamp 200", width: 600, set: [1, 200],
              expected: [30, 200, 100, 100, -1] },
            { tag: "600, Description 80", width: 600, set: [4, 80],
              expected: [30, 150, 100, 100, 80] },
            { tag: "no spare room", width: null, spare: 0, set: null,
              expected: [30, 150, 100, 100, 0] },
            { tag: "one pixel short", width: null, spare: -1, set: null,
              expected: [30, 150, 100, 100, -1] }
        ]
    }

    function test_widths(data) {
        const view = logView(seams.log(3), data.width ?? 600)
        if (data.set)
            view.columnWidths.setColumnWidth(data.set[0], data.set[1])
        const w = widths(view)
        const explicitTime = data.set && data.set[0] === 1
        verify(w[0] >= data.expected[0], w[0])
        if (explicitTime)
            compare(w[1], data.expected[1])
        else
            verify(w[1] >= data.expected[1], w[1])
        compare(w.slice(2, 4), data.expected.slice(2, 4))
        const fixed = w[0] + w[1] + w[2] + w[3] + 4
        if (data.width === null)
            view.width = fixed + data.spare
        const description = data.expected[4] >= 0 && data.width !== null ? data.expected[4]
                          : data.width === null ? data.spare
                          : data.width - fixed
        compare(view.calcColWidth(4), description)
        if (description > 0)
            tryCompare(view.table, "contentWidth", fixed + description)
    }

    // A thousand and more entries: every id and time stamp shown reads whole in its column.
    function test_idAndTimeWhole() {
        const view = logView(seams.log(1200), 600)
        tryVerify(() => cellsStarting(view, "1199").length > 0)
        waitForRendering(view)
        const w = widths(view)
        let checked = 0
        for (const cell of Array.from(view.table.contentItem.children)) {
            if (!cell.visible || cell.text === undefined || cell.text === "")
                continue
            // The column by where the cell starts: ID at 0, the time stamp after it.
            const column = cell.x === 0 ? 0 : cell.x === w[0] + 1 ? 1 : -1
            if (column < 0)
                continue
            verify(cell.implicitWidth <= w[column],
                   cell.text + " " + cell.implicitWidth + " > " + w[column])
            ++checked
        }
        verify(checked >= 4, checked)
    }

    // Dragging the edge after "Timestamp (UTC)" sets its width; "Description" takes the rest.
    function test_dragColumnEdge() {
        const view = logView(seams.log(3))
        const before = widths(view)
        const grip = findChild(view, "columnGrip1")
        verify(grip)
        // Where the edge is before the drag, in the tile's coordinates: the grip moves with it.
        const start = grip.mapToItem(view, grip.width / 2, grip.height / 2)
        mousePress(view, start.x, start.y)
        mouseMove(view, start.x + 20, start.y, -1, Qt.LeftButton)
        mouseMove(view, start.x + 50, start.y, -1, Qt.LeftButton)
        mouseRelease(view, start.x + 50, start.y)
        compare(view.columnWidths.explicitColumnWidth(1), before[1] + 50)
        compare(widths(view), [before[0], before[1] + 50, 100, 100, before[4] - 50])
        compare(view.columnWidths.explicitColumnWidth(0), -1)
    }

    // At completion the model is asked for its first page and the table shows the newest rows.
    function test_startFetch() {
        const view = logView(seams.log(1000))
        const spy = createTemporaryObject(signalSpy, testCase,
                                          { target: view, signalName: "scrolledToBottom" })
        verify(view.table.initComplete)
        tryCompare(view.table, "rows", 1000, 10000)
        tryVerify(() => cellsStarting(view, "Entry 1000, ").length === 1, 10000)
        tryVerify(() => view.table.atYEnd)
        compare(cellsShowing(view, "1").length, 0)
        // The reset of the first page scrolls once more, on the next pass.
        tryVerify(() => spy.count >= 1)
        compare(view.table.columns, 5)
        // Cells are plain text on one line.
        tryVerify(() => Array.from(view.table.contentItem.children).some(
                      item => item.visible && String(item.text).startsWith("Entry 1000, ")))
        const cell = Array.from(view.table.contentItem.children).find(
                      item => item.visible && String(item.text).startsWith("Entry 1000, "))
        compare(cell.textFormat, Text.PlainText)
        compare(cell.elide, Text.ElideRight)
        compare(cell.wrapMode, Text.NoWrap)
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }

    // A view made again over a model that already holds its rows (no reset comes) opens at
    // the newest entries too.
    function test_viewAgainOpensAtTheEnd() {
        const first = logView(seams.log(1000))
        const tile = first.tile
        tryCompare(first.table, "rows", 1000, 10000)
        tryVerify(() => cellsStarting(first, "Entry 1000, ").length === 1, 10000)
        first.destroy()
        wait(0)
        const again = createTemporaryObject(logViewComponent, testCase,
                                            { tile: tile, width: 600, height: 400 })
        verify(again)
        compare(again.table.rows, 1000)
        tryVerify(() => cellsStarting(again, "Entry 1000, ").length === 1, 10000)
        tryVerify(() => again.table.atYEnd)
        compare(cellsStarting(again, "Entry 1, ").length, 0)
    }

    // Few rows: the content position goes negative, and stays unclamped.
    function test_fewRowsScrollNegative() {
        const view = logView(seams.log(2))
        tryCompare(view.table, "rows", 2, 10000)
        tryVerify(() => view.table.contentY < 0)
        verify(view.table.initComplete)
    }

    // Several resets before the event loop turns give a single scroll.
    function test_resetScrollsOnce() {
        const view = logView(seams.log(20))
        tryCompare(view.table, "rows", 20, 10000)
        // The scroll the first page asked for is behind us.
        wait(0)
        const spy = createTemporaryObject(signalSpy, testCase,
                                          { target: view, signalName: "scrolledToBottom" })
        view.dataModelReset()
        view.dataModelReset()
        view.dataModelReset()
        compare(spy.count, 0)
        tryCompare(spy, "count", 1)
        wait(0)
        compare(spy.count, 1)
    }

    // At the end the view follows a new entry; scrolled up it stays where it is.
    function test_follow_data() {
        return [ { tag: "at the end", atEnd: true }, { tag: "scrolled up", atEnd: false } ]
    }

    function test_follow(data) {
        const log = seams.log(1000)
        const view = logView(log)
        const spy = createTemporaryObject(signalSpy, testCase,
                                          { target: view, signalName: "scrolledToBottom" })
        tryCompare(view.table, "rows", 1000, 10000)
        tryVerify(() => cellsStarting(view, "Entry 1000, ").length === 1, 10000)
        tryVerify(() => view.table.atYEnd)
        // The scroll the first page asked for comes before the user scrolls up.
        tryVerify(() => spy.count >= 1)
        wait(0)
        if (!data.atEnd) {
            view.table.contentY = 100
            verify(!view.table.atYEnd)
        }
        seams.append(log, 3)
        seams.poll(view.tile.dataModel)
        tryCompare(view.table, "rows", 1003, 10000)
        compare(view.table.autoScroll, data.atEnd)
        if (data.atEnd) {
            tryVerify(() => view.table.atYEnd)
            tryVerify(() => cellsStarting(view, "Entry 3, ").length === 1, 10000)
        } else {
            compare(view.table.contentY, 100)
        }
    }

    // Without a log nothing is fetched, nothing scrolls and there are no columns to resize;
    // the export still asks for a file, logs it and writes nothing.
    function test_noDataModel() {
        fixture.recordMessages()
        const view = logView(null)
        compare(view.table.rows, 0)
        verify(!view.table.initComplete)
        // No column grips, and no complaint about the missing columns.
        compare(findChild(view, "columnGrip0"), null)
        compare(fixture.recordedMessages().filter(line => !line.startsWith("debug")), [])
        fixture.recordMessages()
        const path = seams.path("none.csv")
        const dialog = openExport(view)
        dialog.selectedFile = File.pathToUrl(path)
        dialog.accepted()
        dialog.close()
        verify(fixture.recordedMessages().includes("info: Save file " + File.pathToUrl(path)))
        wait(0)
        verify(!seams.exists(path))
    }

    // The log destroyed while shown: the table empties at once.
    function test_logDestroyed() {
        const log = seams.log(50)
        const view = logView(log)
        tryCompare(view.table, "rows", 50, 10000)
        seams.destroyLog(log)
        compare(view.tile.dataModel, null)
        compare(view.table.model, null)
        tryCompare(view.table, "rows", 0)
    }

    // The title bar hidden takes the export button with it.
    function test_titlebarHidden() {
        const view = logView(seams.log(1))
        verify(view.exportButton.visible)
        view.tile.titlebarVisible = false
        verify(!view.exportButton.visible)
        tryVerify(() => view.header.mapToItem(view, 0, 0).y === 0)
    }

    function openExport(view) {
        mouseClick(view.exportButton)
        tryVerify(() => view.exportMenu.opened)
        // At the button's bottom-left corner.
        compare(view.exportMenu.parent, view.exportButton)
        compare(view.exportMenu.x, 0)
        compare(view.exportMenu.y, view.exportButton.height)
        compare(view.exportMenu.title, "Export")
        const item = findChild(view.exportMenu.contentItem, "exportCsvItem")
        verify(item)
        compare(item.text, "Export as CSV...")
        item.triggered()
        view.exportMenu.close()
        const dialog = view.openedDialog
        verify(dialog)
        compare(dialog.title, "Export as CSV")
        compare(dialog.nameFilters, ["CSV File (*.csv)"])
        compare(dialog.fileMode, FileDialog.SaveFile)
        return dialog
    }

    // Accepted, the whole log reaches the file, in order and every text as it stands;
    // cancelled or into a folder that does not exist, nothing is written and no completion is
    // logged.
    function test_export_data() {
        return [
            { tag: "accepted", entries: 1000, file: "log.csv", accept: true, written: true },
            { tag: "accepted, 100,000", entries: 100000, file: "large.csv", accept: true,
              written: true },
            { tag: "cancelled", entries: 1000, file: "cancelled.csv", accept: false,
              written: false },
            { tag: "unwritable", entries: 1000, file: "missing/log.csv", accept: true,
              written: false }
        ]
    }

    function test_export(data) {
        const view = logView(seams.log(data.entries))
        fixture.recordMessages()
        const path = seams.path(data.file)
        const dialog = openExport(view)
        dialog.selectedFile = File.pathToUrl(path)
        if (data.accept)
            dialog.accepted()
        else
            dialog.rejected()
        dialog.close()
        const saved = "info: Save file " + File.pathToUrl(path)
        compare(fixture.recordedMessages().includes(saved), data.accept)
        if (data.written) {
            tryVerify(() => fixture.recordedMessages().includes(
                          "info: [dashboard] Log exported to " + path), 60000)
            const summary = seams.csvSummary(path)
            compare(summary.count, data.entries)
            verify(summary.idsInOrder)
            compare(summary.first[0], "1")
            compare(summary.first[2], "SYS")
            compare(summary.first[3], "user")
            compare(summary.first[4], "Entry 1, \"q\" <b>x</b>\nnext")
            compare(summary.last[0], String(data.entries))
            compare(summary.last[4], "Entry " + data.entries + ", \"q\" <b>x</b>\nnext")
        } else if (data.accept) {
            tryVerify(() => fixture.recordedMessages().some(
                          line => line.startsWith("warning: Couldn't open file " + path)), 30000)
            verify(!fixture.recordedMessages().includes("info: [dashboard] Log exported to " + path))
            verify(!seams.exists(path))
        } else {
            wait(0)
            verify(!seams.exists(path))
        }
    }

    function exportFailures() {
        return fixture.recordedMessages().filter(
                    line => line.startsWith("warning: [dashboard] Log export failed:"))
    }

    // Ids missing from the log (entries deleted): the view still opens at the newest entry;
    // the rows of the missing ids stay empty while those around them fill.
    function test_gapInIds() {
        const log = seams.log(1000)
        seams.deleteIds(990, 995)
        const view = logView(log)
        tryCompare(view.table, "rows", 1000, 10000)
        tryVerify(() => cellsStarting(view, "Entry 1000, ").length === 1, 10000)
        tryVerify(() => view.table.atYEnd)
        tryVerify(() => cellsStarting(view, "Entry 989, ").length === 1, 10000)
        tryVerify(() => cellsStarting(view, "Entry 996, ").length === 1, 10000)
        for (let id = 990; id <= 995; ++id) {
            compare(cellsStarting(view, "Entry " + id + ", ").length, 0, id)
            compare(cellsShowing(view, String(id)).length, 0, id)
        }
    }

    // A log whose database cannot be opened: an empty table; the export says why once, and
    // writes nothing.
    function test_unreachableLog() {
        const view = logView(seams.unreachableLog())
        compare(view.table.rows, 0)
        fixture.recordMessages()
        const path = seams.path("unreachable.csv")
        const dialog = openExport(view)
        dialog.selectedFile = File.pathToUrl(path)
        dialog.accepted()
        dialog.close()
        tryVerify(() => exportFailures().length > 0, 30000)
        wait(0)
        compare(exportFailures(), ["warning: [dashboard] Log export failed: DB connection not open"])
        verify(!fixture.recordedMessages().includes("info: [dashboard] Log exported to " + path))
        verify(!seams.exists(path))
        compare(view.table.rows, 0)
    }

    // The log's table dropped while shown: the rows the view has stay; the export reports the
    // database's own error once and writes nothing.
    function test_queryError() {
        const log = seams.log(50)
        const view = logView(log)
        tryCompare(view.table, "rows", 50, 10000)
        tryVerify(() => cellsStarting(view, "Entry 50, ").length === 1, 10000)
        seams.dropTable()
        seams.poll(view.tile.dataModel)
        wait(0)
        compare(view.table.rows, 50)
        fixture.recordMessages()
        const path = seams.path("dropped.csv")
        const dialog = openExport(view)
        dialog.selectedFile = File.pathToUrl(path)
        dialog.accepted()
        dialog.close()
        tryVerify(() => exportFailures().length > 0, 30000)
        wait(0)
        const failures = exportFailures()
        compare(failures.length, 1, failures.join("\n"))
        verify(failures[0].length > "warning: [dashboard] Log export failed: ".length)
        verify(failures[0].includes("audit_log"), failures[0])
        verify(!fixture.recordedMessages().includes("info: [dashboard] Log exported to " + path))
        verify(!seams.exists(path))
        compare(view.table.rows, 50)
        verify(cellsStarting(view, "Entry 50, ").length === 1)
    }

    // In the dashboard's own container every request opens a new property editor on the tile,
    // titled "Log View", where the log is chosen among the log models.
    function test_settings() {
        DashboardManager.editMode = false
        const editor = createTemporaryObject(editorComponent, testCase, { dashboard: dashboard })
        const tile = dashboard.createTile({ "@type": "TileLog", "x": 0, "y": 0,
                                            "width": 600, "height": 400 })
        tile.logModel = seams.log(3)
        const container = findChild(editor, "tileRepeater").itemAt(dashboard.tiles.indexOf(tile))
        verify(container)
        tryVerify(() => container.tileView !== null && container.tileView.tile === tile)
        const window = testCase.Window.window
        container.openSettings()
        compare(fixture.dialogs(window, "PropertyEditorDialog").length, 1)
        container.openSettings()
        const dialogs = fixture.dialogs(window, "PropertyEditorDialog")
        compare(dialogs.length, 2)
        verify(dialogs[0] !== dialogs[1])
        for (const dialog of dialogs) {
            compare(dialog.title, "Log View")
            compare(dialog.target, tile)
        }
        for (const dialog of dialogs)
            dialog.close()
        tryVerify(() => fixture.dialogs(window, "PropertyEditorDialog").length === 0)
        const hints = ClassDescriptions.propertyHintsFor(tile, "logModel", "")
        compare(hints.desc, "Log Model")
        compare(hints.category, "zel::LogModel")
    }
}
