import QtQuick
import QtTest
import app.flowsheet

TestCase {
    id: testCase

    name: "SymbolMenu"
    width: 700
    height: 700
    visible: true
    when: windowShown

    Component {
        id: menuComponent

        SymbolMenu {}
    }

    property var menu: null

    function init() {
        testCase.menu = createTemporaryObject(menuComponent, testCase)
        waitForRendering(testCase.menu)
    }

    function tiles() {
        const repeater = findChild(testCase.menu, "toolboxTiles")
        const list = []
        for (let i = 0; i < repeater.count; ++i)
            list.push(repeater.itemAt(i))
        return list
    }

    function test_tiles() {
        compare(testCase.menu.implicitWidth, 300)
        compare(testCase.menu.implicitHeight, 200)
        const captions = tiles().map(tile => findChild(tile, "caption").text)
        compare(captions, ["Barrel", "CheckValve", "Filter", "HeatExchanger",
                           "HeatTubeExchanger", "Membrane", "Pump", "Sensor", "Sink", "Source",
                           "TextBox", "ThreeWayValve", "Valve", "Vessel", "VesselJacketed"])
        compare(tiles().map(tile => tile.className), captions)
        for (const tile of tiles()) {
            compare(tile.radius, 4)
            compare(tile.color, tile.palette.base)
            compare(findChild(tile, "caption").font.pixelSize, 12)
        }
    }

    // The picture cell is the template's size capped at 80, the picture centred in it.
    function test_pictureCells_data() {
        return [
            { tag: "Barrel", index: 0, width: 40, height: 80 },
            { tag: "HeatTubeExchanger", index: 4, width: 80, height: 40 },
            { tag: "Membrane", index: 5, width: 80, height: 40 },
            { tag: "Sink", index: 8, width: 20, height: 40 },
            { tag: "TextBox", index: 10, width: 0, height: 0 },
            { tag: "Vessel", index: 13, width: 80, height: 80 },
        ]
    }

    function test_pictureCells(data) {
        const tile = tiles()[data.index]
        const cell = findChild(tile, "pictureCell")
        compare(cell.width, data.width)
        compare(cell.height, data.height)
        verify(cell.clip)
        const view = cell.children[0]
        compare(view.x + view.width / 2, cell.width / 2)
        compare(view.y + view.height / 2, cell.height / 2)
        // The column takes the caption's height besides the cell.
        const caption = findChild(tile, "caption")
        compare(tile.implicitHeight, data.height + caption.implicitHeight + 10)
    }

    // Every row spans the view exactly, its tiles of one height, rows and tiles 5 apart.
    function test_layout_data() {
        return [
            { tag: "150", width: 150, lastAlone: true },
            { tag: "300", width: 300, lastAlone: true },
            { tag: "600", width: 600, lastAlone: false },
        ]
    }

    function test_layout(data) {
        testCase.menu.width = data.width
        testCase.menu.height = 300
        const flow = findChild(testCase.menu, "toolboxFlow")
        tryVerify(() => flow.width === data.width)
        const rows = []
        let singles = 0
        for (const tile of tiles()) {
            let row = rows.find(r => r.y === tile.y)
            if (!row) {
                row = { y: tile.y, tiles: [] }
                rows.push(row)
            }
            row.tiles.push(tile)
        }
        let y = 0
        for (const row of rows) {
            compare(row.y, y)
            let x = 0
            for (const tile of row.tiles) {
                compare(tile.x, x)
                compare(tile.height, row.tiles[0].height)
                x += tile.width + 5
            }
            // Rounding each tile may leave the row a unit off.
            fuzzyCompare(x - 5, data.width, row.tiles.length)
            if (row.tiles.length === 1)
                ++singles
            y += row.tiles[0].height + 5
        }
        compare(flow.height, y - 5)
        // The view's natural widths decide the wrap: a narrow view gives tiles rows of their own.
        if (data.width === 150)
            verify(singles > 0)
        verify(rows.length < tiles().length || data.width === 150)
        // The last row is stretched as well, one tile or more; at the narrower widths
        // VesselJacketed is left alone in it.
        const last = rows[rows.length - 1]
        compare(last.tiles.length === 1, data.lastAlone)
        if (data.lastAlone)
            compare(last.tiles[0].className, "VesselJacketed")
        fuzzyCompare(last.tiles.reduce((sum, t) => sum + t.width, 0)
                     + 5 * (last.tiles.length - 1), data.width, last.tiles.length)
    }

    SignalSpy {
        id: finishedSpy

        signalName: "dragFinished"
    }

    // Press and any move start a system drag with the column's picture held at its centre; a
    // press and release start none.
    function test_drag() {
        // All tiles in sight: presses reach only what the view shows.
        testCase.menu.width = 600
        testCase.menu.height = 600
        waitForItemPolished(findChild(testCase.menu, "toolboxFlow"))
        const vessel = tiles()[13]
        const column = findChild(vessel, "tileColumn")
        finishedSpy.target = vessel.Drag
        finishedSpy.clear()
        mousePress(vessel, 20, 20)
        mouseRelease(vessel, 20, 20)
        compare(finishedSpy.count, 0)
        verify(!vessel.Drag.active)

        mousePress(vessel, 20, 20)
        mouseMove(vessel, 21, 20, -1, Qt.LeftButton)
        verify(findChild(vessel, "tileDragArea").active)
        tryVerify(() => vessel.Drag.imageSource.toString() !== "")
        // The offscreen platform ends the drag at once, without a drop.
        tryCompare(finishedSpy, "count", 1)
        compare(vessel.Drag.hotSpot, Qt.point(column.width / 2, column.height / 2))
        verify(vessel.Drag.imageSource.toString() !== "")
        compare(vessel.Drag.supportedActions, Qt.CopyAction)
        compare(vessel.Drag.proposedAction, Qt.CopyAction)
        compare(vessel.Drag.dragType, Drag.None)
        mouseRelease(vessel, 21, 20)
    }
}
