import QtQuick
import QtQuick.Controls
import QtTest
import zel.utils
import app.core
import app.dashboard

// The tile container on a real editor canvas: grid rounding, moves in one undo step, clicks,
// the tile menu, resizes and the overlay's parts.
TestCase {
    id: testCase
    name: "DashboardTile"
    visible: true
    when: windowShown
    width: 800
    height: 600

    property var editor: null
    property var dashboard: null

    Component {
        id: editorComponent
        DashboardEditor {
            width: testCase.width
            height: testCase.height
        }
    }

    function grant(rights) {
        const role = AccountManager.newRoleProxy()
        for (const right in rights)
            role[right] = rights[right]
        AccountManager.activeRole.assign(role)
        role.destroy()
    }

    function init() {
        grant({ editDashboard: true })
        DashboardManager.clear()
        DashboardManager.newDashboard()
        DashboardManager.editMode = true
        dashboard = DashboardManager.dashboards.get(0)
        editor = createTemporaryObject(editorComponent, testCase, { dashboard: dashboard })
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        seams.clearParameters()
        DashboardManager.editMode = false
        editor = null
        dashboard = null
        DashboardManager.clear()
    }

    function addBar(x, y, w, h) {
        return dashboard.createTile({ "@type": "TileBar", "x": x, "y": y,
                                      "width": w === undefined ? 200 : w,
                                      "height": h === undefined ? 200 : h })
    }

    function containerOf(tile) {
        const repeater = findChild(editor, "tileRepeater")
        return repeater.itemAt(dashboard.tiles.indexOf(tile))
    }

    // A point of the tile in editor coordinates.
    function at(tile, x, y) {
        return containerOf(tile).mapToItem(editor, x, y)
    }

    // Puts the pointer over the tile, which loads its overlay.
    function hover(tile, x, y) {
        const p = at(tile, x, y)
        mouseMove(editor, p.x, p.y)
        tryVerify(() => findChild(containerOf(tile), "moveHandle") !== null)
        return p
    }

    function positionOf(tile) {
        return Qt.point(tile.x, tile.y)
    }

    function test_gridSnap_data() {
        return [
            { tag: "4", offset: 4, snapped: 0 },
            { tag: "5", offset: 5, snapped: 10 },
            { tag: "14", offset: 14, snapped: 10 },
            { tag: "15", offset: 15, snapped: 20 },
            { tag: "-5", offset: -5, snapped: 0 },
            { tag: "-6", offset: -6, snapped: -10 },
            { tag: "-15", offset: -15, snapped: -10 },
        ]
    }

    function test_gridSnap(data) {
        const tile = addBar(0, 0)
        compare(containerOf(tile).gridSnap(data.offset), data.snapped)
    }

    function test_geometryAndView() {
        const tile = addBar(30, 40, 120, 90)
        const container = containerOf(tile)
        compare(Qt.rect(container.x, container.y, container.width, container.height),
                Qt.rect(30, 40, 120, 90))
        tile.x = 70
        compare(container.x, 70)
        const view = container.children[0].item
        verify(view)
        compare(view.tile, tile)
        compare(view.container, container)
        // The view hears the settings request; run mode hides the frame and the handles.
        let asked = 0
        view.settingsRequested.connect(() => ++asked)
        container.openSettings()
        compare(asked, 1)
        DashboardManager.editMode = false
        compare(findChild(container, "sizeHandle").enabled, false)
        compare(findChild(container, "overlay").active, false)
    }

    // A kind whose view file is not there yet gets a container without a view. The kinds'
    // views land one by one: the case takes the first kind still without one.
    function test_kindWithoutView() {
        for (const type of ["TileTable", "TileFlowsheet", "TileLog"]) {
            const tile = dashboard.createTile({ "@type": type, "x": 0, "y": 0 })
            verify(tile, type)
            const container = containerOf(tile)
            verify(container, type)
            if (container.children[0].item === null)
                return
        }
        skip("every tile kind has its view")
    }

    // Once a move has begun, the offsets round to the grid from the start positions.
    function test_moveSteps() {
        const tile = addBar(100, 100)
        const p = hover(tile, 60, 120)
        mousePress(editor, p.x, p.y)
        mouseMove(editor, p.x + 1, p.y + 1, -1, Qt.LeftButton)
        compare(positionOf(tile), Qt.point(100, 100))
        verify(tile.selected)
        mouseMove(editor, p.x + 4, p.y - 5, -1, Qt.LeftButton)
        compare(positionOf(tile), Qt.point(100, 100))
        mouseMove(editor, p.x + 5, p.y, -1, Qt.LeftButton)
        compare(positionOf(tile), Qt.point(110, 100))
        mouseMove(editor, p.x - 6, p.y + 14, -1, Qt.LeftButton)
        compare(positionOf(tile), Qt.point(90, 110))
        mouseRelease(editor, p.x - 6, p.y + 14)
        verify(ProjectManager.shouldSave)
    }

    function test_moveBeginsAtAnyFirstStep_data() {
        return [
            { tag: "one report of 20 px", steps: [[20, 0]], at: [120, 100] },
            { tag: "a first report of 10 px, then many", steps: [[10, 0], [13, 4], [20, 31]],
              at: [120, 130] },
            { tag: "a first report of 16 px up and left", steps: [[-16, -16]], at: [80, 80] },
        ]
    }

    // However far the first report after the press lies, it begins the move: the tile is
    // selected, goes with the pointer and the project is marked.
    function test_moveBeginsAtAnyFirstStep(data) {
        const tile = addBar(100, 100)
        const p = hover(tile, 60, 120)
        ProjectManager.shouldSave = false
        mousePress(editor, p.x, p.y)
        for (const [dx, dy] of data.steps)
            mouseMove(editor, p.x + dx, p.y + dy, -1, Qt.LeftButton)
        verify(tile.selected)
        compare(positionOf(tile), Qt.point(data.at[0], data.at[1]))
        verify(ProjectManager.shouldSave)
        const [dx, dy] = data.steps[data.steps.length - 1]
        mouseRelease(editor, p.x + dx, p.y + dy)
    }

    // A click that moved a pixel or two is a move of zero: the tile is selected as for a move,
    // the project marked, and the Ctrl of the click inverts nothing.
    function test_twoPixelClickIsAZeroMove() {
        const tile = addBar(100, 100)
        tile.selected = true
        const p = hover(tile, 60, 120)
        mousePress(editor, p.x, p.y, Qt.LeftButton, Qt.ControlModifier)
        mouseMove(editor, p.x + 2, p.y, -1, Qt.LeftButton)
        mouseRelease(editor, p.x + 2, p.y, Qt.LeftButton, Qt.ControlModifier)
        verify(tile.selected)
        compare(positionOf(tile), Qt.point(100, 100))
        verify(ProjectManager.shouldSave)
    }

    function test_moveOfUnselectedOrSelectedTile() {
        const a = addBar(0, 0)
        const b = addBar(300, 0)
        const c = addBar(0, 300)
        a.selected = true
        b.selected = true
        // The unselected tile goes alone and becomes the selection.
        let p = hover(c, 60, 120)
        mousePress(editor, p.x, p.y)
        mouseMove(editor, p.x + 1, p.y, -1, Qt.LeftButton)
        mouseMove(editor, p.x + 20, p.y, -1, Qt.LeftButton)
        mouseRelease(editor, p.x + 20, p.y)
        compare([a.x, b.x, c.x], [0, 300, 20])
        compare([a.selected, b.selected, c.selected], [false, false, true])
        // A selected tile takes the whole selection along.
        a.selected = true
        p = hover(a, 60, 120)
        mousePress(editor, p.x, p.y)
        mouseMove(editor, p.x, p.y + 1, -1, Qt.LeftButton)
        mouseMove(editor, p.x, p.y + 40, -1, Qt.LeftButton)
        mouseRelease(editor, p.x, p.y + 40)
        compare([a.y, b.y, c.y], [40, 0, 340])
    }

    // However many steps, one undo takes the move back; the step ends at the release, so that
    // the next edit is a step of its own and the click after the move changes nothing.
    function test_oneUndoPerMove() {
        const a = addBar(0, 0)
        const b = addBar(300, 0)
        a.selected = true
        b.selected = true
        const p = hover(a, 60, 120)
        mousePress(editor, p.x, p.y)
        for (let dx = 0; dx <= 50; dx += 5)
            mouseMove(editor, p.x + dx, p.y, -1, Qt.LeftButton)
        mouseRelease(editor, p.x + 50, p.y)
        compare([a.x, b.x], [50, 350])
        compare([a.selected, b.selected], [true, true])
        const container = containerOf(a)
        compare(container.dragged, false)
        wait(0)
        b.title = "Later"
        dashboard.objectHistory.rewindCluster()
        compare(b.title, "")
        compare([a.x, b.x], [50, 350])
        dashboard.objectHistory.rewindCluster()
        compare([a.x, b.x], [0, 300])
        dashboard.objectHistory.forwardCluster()
        compare([a.x, b.x], [50, 350])
    }

    // A press taken away from the handle ends the move as a release does.
    function test_cancelEndsTheMove() {
        const tile = addBar(0, 0)
        const p = hover(tile, 60, 120)
        mousePress(editor, p.x, p.y)
        mouseMove(editor, p.x + 1, p.y, -1, Qt.LeftButton)
        mouseMove(editor, p.x + 30, p.y, -1, Qt.LeftButton)
        const container = containerOf(tile)
        verify(container.dragged)
        verify(container.cluster)
        findChild(container, "moveHandle").canceled()
        compare(container.dragged, false)
        compare(container.cluster, null)
        mouseRelease(editor, p.x + 30, p.y)
        wait(0)
        dashboard.objectHistory.rewindCluster()
        compare(tile.x, 0)
    }

    function test_clicks_data() {
        return [
            { tag: "Ctrl on selected", modifiers: Qt.ControlModifier, selected: true,
              after: false, othersStay: true },
            { tag: "Ctrl on unselected", modifiers: Qt.ControlModifier, selected: false,
              after: true, othersStay: true },
            { tag: "Ctrl+Shift on selected", modifiers: Qt.ControlModifier | Qt.ShiftModifier,
              selected: true, after: true, othersStay: true },
            { tag: "Ctrl+Shift on unselected",
              modifiers: Qt.ControlModifier | Qt.ShiftModifier, selected: false, after: true,
              othersStay: false },
            { tag: "plain on unselected", modifiers: Qt.NoModifier, selected: false,
              after: true, othersStay: false },
            { tag: "plain on selected", modifiers: Qt.NoModifier, selected: true, after: true,
              othersStay: true },
            { tag: "Shift on unselected", modifiers: Qt.ShiftModifier, selected: false,
              after: true, othersStay: false },
        ]
    }

    function test_clicks(data) {
        const tile = addBar(0, 0)
        const other = addBar(300, 0)
        other.selected = true
        tile.selected = data.selected
        const p = hover(tile, 60, 120)
        mouseClick(editor, p.x, p.y, Qt.LeftButton, data.modifiers)
        compare(tile.selected, data.after)
        compare(other.selected, data.othersStay)
        compare(positionOf(tile), Qt.point(0, 0))
    }

    function openMenu(tile) {
        const p = hover(tile, 60, 120)
        mouseClick(editor, p.x, p.y, Qt.RightButton)
        const menu = containerOf(tile).tileMenu
        tryCompare(menu, "opened", true)
        return menu
    }

    // Menu entries may make the containers anew (a reordering does).
    function menuClosed() {
        const repeater = findChild(editor, "tileRepeater")
        for (let i = 0; i < repeater.count; ++i)
            tryVerify(() => !repeater.itemAt(i).userIsInteracting)
    }

    // In edit mode the overlay covers a graph's titlebar and plot: its tile menu chooses the
    // plotted parameters instead; a tile that plots nothing has no such entry.
    function menuEntry(menu, name) {
        for (let i = 0; i < menu.count; ++i) {
            if (menu.itemAt(i)?.objectName === name)
                return menu.itemAt(i)
        }
        return null
    }

    function test_graphYDataInEditMode() {
        const graph = dashboard.createTile({ "@type": "TileGraph", "x": 0, "y": 0,
                                             "width": 300, "height": 200 })
        const menu = openMenu(graph)
        const item = menuEntry(menu, "yDataMenuItem")
        verify(item)
        compare(item.text, "Y Data...")
        item.triggered()
        menu.close()
        const view = containerOf(graph).tileView
        tryVerify(() => view.openedDialog !== null)
        compare(view.openedDialog.title, "Select Y Data")
        compare(view.openedDialog.objectModelEdit, graph.parameters)
        view.openedDialog.close()
        menuClosed()

        const bar = addBar(400, 0)
        const barMenu = openMenu(bar)
        compare(menuEntry(barMenu, "yDataMenuItem"), null)
        barMenu.close()
        menuClosed()
    }

    // The titlebar button itself takes a click in edit mode as well, wherever the bar puts it.
    function test_graphYDataButtonInEditMode() {
        const graph = dashboard.createTile({ "@type": "TileGraph", "x": 0, "y": 0,
                                             "width": 600, "height": 300 })
        hover(graph, 300, 150)
        const view = containerOf(graph).tileView
        const button = view.yDataButton
        tryVerify(() => button.visible && button.width > 0)
        waitForRendering(editor)
        const centre = button.mapToItem(editor, button.width / 2, button.height / 2)
        mouseMove(editor, centre.x, centre.y)
        mouseClick(editor, centre.x, centre.y)
        tryVerify(() => view.openedDialog !== null)
        compare(view.openedDialog.title, "Select Y Data")
        compare(positionOf(graph), Qt.point(0, 0))
        view.openedDialog.close()

        // A hidden titlebar leaves nothing over the tile's top.
        graph.titlebarVisible = false
        tryVerify(() => !findChild(containerOf(graph), "yDataButtonArea").visible)
    }

    function choose(menu, text) {
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item && item.text === text) {
                item.triggered()
                menu.close()
                return
            }
        }
        fail("no entry " + text)
    }

    function test_menu() {
        const a = addBar(0, 0)
        const b = addBar(300, 0)
        const c = addBar(0, 300)
        b.selected = true
        c.selected = true
        // A right click on an unselected tile makes it the selection before the menu opens,
        // and the open menu keeps the overlay.
        let menu = openMenu(a)
        compare([a.selected, b.selected, c.selected], [true, false, false])
        compare(containerOf(a).userIsInteracting, true)
        compare([menu.itemAt(0).text, menu.itemAt(1).text, menu.itemAt(2).text,
                 menu.itemAt(3).text], ["To Front", "To Back", "Remove", "Copy"])
        choose(menu, "To Front")
        compare(dashboard.tiles.indexOf(a), 2)
        menuClosed()
        menu = openMenu(a)
        choose(menu, "To Back")
        compare(dashboard.tiles.indexOf(a), 0)
        menuClosed()

        // Copy takes every selected tile; Remove only the one whose menu it is.
        b.selected = true
        menu = openMenu(b)
        compare([a.selected, b.selected], [true, true])
        choose(menu, "Copy")
        const copied = Clipboard.getJson(MimeType.dashboardTile)
        compare(copied.tiles.length, 2)
        menuClosed()
        menu = openMenu(b)
        choose(menu, "Remove")
        compare(dashboard.tiles.length, 2)
        verify(dashboard.tiles.contains(a))
        verify(dashboard.tiles.contains(c))
        // One undo brings it back in its place, after the reorderings before it.
        menuClosed()
        dashboard.objectHistory.rewindCluster()
        compare(dashboard.tiles.length, 3)
        const back = dashboard.tiles.get(1)
        compare([back.x, back.y], [300, 0])
        compare([dashboard.tiles.get(0), dashboard.tiles.get(2)], [a, c])
    }

    function test_resize_data() {
        return [
            { tag: "right edge below the minimum", x: 197, y: 100, dx: -300, dy: 0,
              rect: Qt.rect(100, 100, 30, 200) },
            { tag: "left edge", x: 3, y: 100, dx: 23, dy: 0, rect: Qt.rect(120, 100, 180, 200) },
            { tag: "bottom edge", x: 100, y: 197, dx: 0, dy: 36,
              rect: Qt.rect(100, 100, 200, 240) },
            { tag: "top-left corner", x: 3, y: 3, dx: -14, dy: -16,
              rect: Qt.rect(90, 80, 210, 220) },
        ]
    }

    function test_resize(data) {
        const tile = addBar(100, 100)
        const p = at(tile, data.x, data.y)
        mouseMove(editor, p.x, p.y)
        mousePress(editor, p.x, p.y)
        mouseMove(editor, p.x + data.dx / 2, p.y + data.dy / 2, -1, Qt.LeftButton)
        mouseMove(editor, p.x + data.dx, p.y + data.dy, -1, Qt.LeftButton)
        mouseRelease(editor, p.x + data.dx, p.y + data.dy)
        compare(Qt.rect(tile.x, tile.y, tile.width, tile.height), data.rect)
    }

    function test_overlayParts() {
        const tile = dashboard.createTile({ "@type": "TileParameters", "x": 0, "y": 0,
                                            "width": 200, "height": 200 })
        verify(tile.hasTitlebar)
        verify(tile.titlebarVisible)
        tile.selected = true
        const container = containerOf(tile)
        tryVerify(() => findChild(container, "veil") !== null)
        const veil = findChild(container, "veil")
        const toggle = findChild(container, "titlebarToggle")
        const settings = findChild(container, "settingsButton")
        compare(veil.color, Qt.color("#A0FFFFFF"))
        compare(Qt.rect(veil.x, veil.y, veil.width, veil.height), Qt.rect(0, 32, 200, 168))
        compare(toggle.y, 32)
        compare(toggle.text, "expand_less")
        verify(toggle.visible)
        compare(toggle.x + toggle.width / 2, 100)
        compare(settings.y, 10)
        compare(settings.x + settings.width, 190)
        const move = findChild(container, "moveHandle")
        compare(Qt.rect(move.x, move.y, move.width, move.height), Qt.rect(10, 10, 180, 180))

        mouseClick(toggle)
        compare(tile.titlebarVisible, false)
        compare(Qt.rect(veil.x, veil.y, veil.width, veil.height), Qt.rect(0, 0, 200, 200))
        compare(toggle.y, 0)
        compare(toggle.text, "expand_more")

        let asked = 0
        container.openSettings.connect(() => ++asked)
        mouseClick(settings)
        compare(asked, 1)

        // A bar has no titlebar: no toggle, the veil covers it all.
        const bar = addBar(300, 0)
        bar.selected = true
        tryVerify(() => findChild(containerOf(bar), "veil") !== null)
        compare(findChild(containerOf(bar), "titlebarToggle").visible, false)
        compare(findChild(containerOf(bar), "veil").y, 0)
    }

    // The overlay lives only while the tile is hovered, selected or its menu open, and only in
    // edit mode; the frame shows the selection.
    function test_overlayLifetime() {
        const a = addBar(0, 0)
        const b = addBar(300, 0)
        const overlay = findChild(containerOf(a), "overlay")
        compare(overlay.active, false)
        hover(a, 100, 100)
        compare(overlay.active, true)
        const p = at(b, 100, 100)
        mouseMove(editor, p.x, p.y)
        tryCompare(overlay, "active", false)
        a.selected = true
        compare(overlay.active, true)
        const frame = containerOf(a).children[1]
        compare(frame.border.width, 2)
        a.selected = false
        compare(frame.border.width, 1)
        a.selected = true
        DashboardManager.editMode = false
        compare(overlay.active, false)
        compare(frame.visible, false)
    }
}
