import QtQuick
import QtQuick.Controls
import QtTest
import zel.core
import zel.utils
import zel.serialize
import app.core
import app.components
import app.dashboard

// The editor canvas: page size and bars, the editing keys by mode and right, the background
// menu, the rubber band, copy and paste, and parameter drops.
TestCase {
    id: testCase
    name: "DashboardEditor"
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
        DashboardManager.fullscreen = false
        dashboard = DashboardManager.dashboards.get(0)
        editor = createTemporaryObject(editorComponent, testCase, { dashboard: dashboard })
        editor.forceActiveFocus()
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        seams.clearParameters()
        DashboardManager.editMode = false
        DashboardManager.fullscreen = false
        editor = null
        dashboard = null
        DashboardManager.clear()
    }

    function addBar(x, y) {
        return dashboard.createTile({ "@type": "TileBar", "x": x, "y": y, "width": 100,
                                      "height": 100 })
    }

    function selectedCount() {
        let count = 0
        for (let i = 0; i < dashboard.tiles.length; ++i)
            count += dashboard.tiles.get(i).selected ? 1 : 0
        return count
    }

    function tileArea() {
        return findChild(editor, "tileContainer")
    }

    // A point of the tile area in editor coordinates.
    function at(x, y) {
        return tileArea().mapToItem(editor, x, y)
    }

    function test_pageSizeAndBars_data() {
        return [
            { tag: "default area", width: 0, height: 0, style: Dashboard.ProjectDefault,
              managerStyle: DashboardManager.Visible, area: Qt.size(1920, 1080), bars: false },
            { tag: "800x600 visible in a larger view", width: 800, height: 600,
              style: Dashboard.Visible, managerStyle: DashboardManager.Hidden,
              area: Qt.size(800, 600), bars: true, view: Qt.size(1000, 800) },
            { tag: "800x600 hidden in a larger view", width: 800, height: 600,
              style: Dashboard.Hidden, managerStyle: DashboardManager.Visible,
              area: Qt.size(800, 600), bars: false, view: Qt.size(1000, 800) },
            { tag: "manager's visible style", width: 400, height: 300,
              style: Dashboard.ProjectDefault, managerStyle: DashboardManager.Visible,
              area: Qt.size(400, 300), bars: true },
        ]
    }

    function test_pageSizeAndBars(data) {
        DashboardManager.defaultBorderStyle = data.managerStyle
        dashboard.width = data.width
        dashboard.height = data.height
        dashboard.borderStyle = data.style
        if (data.view) {
            editor.width = data.view.width
            editor.height = data.view.height
        }
        compare(Qt.size(editor.dashboardWidth, editor.dashboardHeight), data.area)
        const area = tileArea()
        compare(Qt.size(area.width, area.height), data.area)
        compare(editor.showBlackBars, data.bars)
        compare(findChild(editor, "shadow").visible, data.bars)
        compare(area.radius, data.bars ? 5 : 0)
        compare(editor.BackgroundStyle.color,
                data.bars ? Qt.darker(editor.palette.dark, 2.5) : editor.palette.window)
        // The canvas is at least the view, the tile area centred in it.
        const contents = findChild(editor, "contents")
        compare(contents.width, Math.max(data.area.width, editor.width))
        compare(area.x, Math.round((contents.width - area.width) / 2))
        compare(findChild(editor, "grid").visible, true)
        DashboardManager.editMode = false
        compare(findChild(editor, "grid").visible, false)
    }

    function test_withoutDashboard() {
        const bare = createTemporaryObject(editorComponent, testCase, { dashboard: null })
        compare(Qt.size(bare.dashboardWidth, bare.dashboardHeight), Qt.size(1920, 1080))
        keyClick(Qt.Key_A, Qt.ControlModifier)
        bare.forceActiveFocus()
        keyClick(Qt.Key_Z, Qt.ControlModifier)
        keyClick(Qt.Key_V, Qt.ControlModifier)
    }

    // The grid covers only the visible part of a huge area, its lines kept in place.
    function test_gridCoversTheVisiblePart() {
        dashboard.width = 100000
        dashboard.height = 100000
        const grid = findChild(editor, "grid")
        compare(Qt.size(grid.width, grid.height), Qt.size(800, 600))
        const flickable = findChild(editor, "flickable")
        flickable.contentX = 5000
        flickable.contentY = 7000
        compare(Qt.rect(grid.x, grid.y, grid.width, grid.height), Qt.rect(5000, 7000, 800, 600))
        compare(Qt.point(grid.contentX, grid.contentY), Qt.point(5000, 7000))
    }

    function test_keys_data() {
        const edit = true
        return [
            { tag: "select all", key: Qt.Key_A, modifiers: Qt.ControlModifier, edit: edit,
              right: true, selected: 2 },
            { tag: "select all in run mode", key: Qt.Key_A, modifiers: Qt.ControlModifier,
              edit: false, right: true, selected: 1 },
            { tag: "select all without the right", key: Qt.Key_A,
              modifiers: Qt.ControlModifier, edit: edit, right: false, selected: 1 },
            { tag: "delete", key: Qt.Key_Delete, modifiers: Qt.NoModifier, edit: edit,
              right: true, tiles: 1 },
            { tag: "delete in run mode", key: Qt.Key_Delete, modifiers: Qt.NoModifier,
              edit: false, right: true, tiles: 2 },
            { tag: "cut", key: Qt.Key_X, modifiers: Qt.ControlModifier, edit: edit, right: true,
              tiles: 1, copied: 1 },
            { tag: "copy", key: Qt.Key_C, modifiers: Qt.ControlModifier, edit: edit,
              right: true, tiles: 2, copied: 1 },
            { tag: "copy without the right", key: Qt.Key_C, modifiers: Qt.ControlModifier,
              edit: edit, right: false, tiles: 2, copied: -1 },
            { tag: "E in edit mode", key: Qt.Key_E, modifiers: Qt.NoModifier, edit: edit,
              right: true, editAfter: false },
            { tag: "E in run mode", key: Qt.Key_E, modifiers: Qt.NoModifier, edit: false,
              right: true, editAfter: true },
            { tag: "E without the right", key: Qt.Key_E, modifiers: Qt.NoModifier, edit: false,
              right: false, editAfter: false },
            { tag: "Shift+E", key: Qt.Key_E, modifiers: Qt.ShiftModifier, edit: false,
              right: true, editAfter: false },
            { tag: "F in run mode", key: Qt.Key_F, modifiers: Qt.NoModifier, edit: false,
              right: true, fullscreen: true },
            { tag: "F without the right", key: Qt.Key_F, modifiers: Qt.NoModifier, edit: edit,
              right: false, fullscreen: false },
        ]
    }

    function test_keys(data) {
        addBar(0, 0).selected = true
        addBar(200, 0)
        Clipboard.setData(MimeType.dashboardTile, "none")
        grant({ editDashboard: data.right })
        DashboardManager.editMode = data.edit
        editor.forceActiveFocus()
        keyClick(data.key, data.modifiers)
        if (data.selected !== undefined)
            compare(selectedCount(), data.selected)
        if (data.tiles !== undefined)
            compare(dashboard.tiles.length, data.tiles)
        if (data.copied !== undefined) {
            const copied = Clipboard.getJson(MimeType.dashboardTile)
            compare(copied ? copied.tiles.length : -1, data.copied)
        }
        if (data.editAfter !== undefined)
            compare(DashboardManager.editMode, data.editAfter)
        if (data.fullscreen !== undefined)
            compare(DashboardManager.fullscreen, data.fullscreen)
    }

    // A handled key stays with the view; without the right it travels on.
    function test_keysTravelWithoutTheRight() {
        let reached = 0
        const outer = createTemporaryObject(outerComponent, testCase)
        outer.reached.connect(() => ++reached)
        outer.view.forceActiveFocus()
        keyClick(Qt.Key_E)
        compare(reached, 0)
        verify(DashboardManager.editMode === false)
        grant({ editDashboard: false })
        keyClick(Qt.Key_E)
        compare(reached, 1)
    }

    Component {
        id: outerComponent
        FocusScope {
            id: outer
            signal reached()
            property alias view: inner
            width: 400
            height: 300
            Keys.onPressed: event => outer.reached()
            DashboardEditor {
                id: inner
                anchors.fill: parent
                dashboard: testCase.dashboard
            }
        }
    }

    // Copy with nothing selected copies an empty group; paste brings the copied tiles back at
    // their places, and one undo takes the paste back.
    function test_copyPasteUndo() {
        editor.forceActiveFocus()
        keyClick(Qt.Key_C, Qt.ControlModifier)
        compare(Clipboard.getJson(MimeType.dashboardTile).tiles.length, 0)
        keyClick(Qt.Key_V, Qt.ControlModifier)
        compare(dashboard.tiles.length, 0)

        const a = addBar(10, 20)
        const b = addBar(200, 20)
        a.selected = true
        b.selected = true
        keyClick(Qt.Key_C, Qt.ControlModifier)
        keyClick(Qt.Key_V, Qt.ControlModifier)
        compare(dashboard.tiles.length, 4)
        const pasted = [dashboard.tiles.get(2), dashboard.tiles.get(3)]
        compare([pasted[0].x, pasted[0].y, pasted[1].x], [10, 20, 200])
        compare([a.selected, pasted[0].selected, pasted[1].selected], [false, true, true])
        keyClick(Qt.Key_Z, Qt.ControlModifier)
        compare(dashboard.tiles.length, 2)
        keyClick(Qt.Key_Z, Qt.ControlModifier | Qt.ShiftModifier)
        compare(dashboard.tiles.length, 4)
    }

    function test_badClipboard_data() {
        return [
            { tag: "text", data: "just text" },
            { tag: "array", data: "[1, 2, 3]" },
            { tag: "empty object", data: "{}" },
            { tag: "other type", data: JSON.stringify({ tiles: [{ "@type": "FlowsheetPage",
                                                                  x: 0, y: 0 }] }) },
        ]
    }

    function test_badClipboard(data) {
        addBar(0, 0)
        Clipboard.setData(MimeType.dashboardTile, data.data)
        editor.forceActiveFocus()
        keyClick(Qt.Key_V, Qt.ControlModifier)
        compare(dashboard.tiles.length, 1)
        editor.paste(50, 50)
        compare(dashboard.tiles.length, 1)
    }

    function findMenuEntry(menu, text) {
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item && item.text === text)
                return item
        }
        return null
    }

    function openBackgroundMenu(x, y) {
        const p = at(x, y)
        mouseClick(editor, p.x, p.y, Qt.RightButton)
        const menu = findChild(editor, "rightClickMenu")
        tryCompare(menu, "opened", true)
        return menu
    }

    function test_backgroundMenuEntries() {
        const menu = openBackgroundMenu(123, 47)
        const texts = []
        for (let i = 0; i < menu.count; ++i)
            texts.push(menu.itemAt(i).text === undefined ? "-" : menu.itemAt(i).text)
        compare(texts, ["Paste", "-", "Bar", "Button", "Drop Down List", "Flowsheet", "Graph",
                        "Image", "Label", "Parameter Group", "Program", "Switch", "Text Area",
                        "Table"])
        menu.close()
    }

    function test_addTileJson_data() {
        return [
            { tag: "Graph", kind: 4, json: { "@type": "TileGraph", x: 120, y: 50, width: 480,
                                             height: 360, title: "GRAPH", name: "GRAPH" } },
            { tag: "Label", kind: 6, json: { "@type": "TileText", x: 120, y: 50 } },
            { tag: "Button", kind: 1, json: { "@type": "TileButton", x: 120, y: 50, width: 120,
                                              height: 80, title: "Click Me" } },
            { tag: "Switch", kind: 9, json: { "@type": "TileSwitch", x: 120, y: 50,
                                              width: 200, height: 40 } },
            { tag: "Table", kind: 11, json: { "@type": "TileTable", x: 120, y: 50, width: 200,
                                              height: 360 } },
        ]
    }

    // What each entry asks of the dashboard, at a point rounded to the grid.
    function test_addTileJson(data) {
        compare(editor.tileJson(editor.tileKinds[data.kind], Qt.point(123, 47)), data.json)
    }

    function test_gridRounding_data() {
        return [
            { tag: "halves up", point: Qt.point(125, 35), rounded: Qt.point(130, 40) },
            { tag: "negative halves up", point: Qt.point(-15, -5), rounded: Qt.point(-10, 0) },
            { tag: "below half", point: Qt.point(124.9, 44), rounded: Qt.point(120, 40) },
        ]
    }

    function test_gridRounding(data) {
        const json = editor.tileJson(editor.tileKinds[0], data.point)
        compare(Qt.point(json.x, json.y), data.rounded)
    }

    function test_addTileFromTheMenu_data() {
        return [
            { tag: "Bar", rect: Qt.rect(120, 50, 200, 200), title: "" },
            { tag: "Parameter Group", rect: Qt.rect(120, 50, 320, 200),
              title: "Add parameters..." },
            // Saved with the placeholder a new image tile shows, not without a picture.
            { tag: "Image", rect: Qt.rect(120, 50, 200, 200), title: "", source: "..." },
        ]
    }

    function test_addTileFromTheMenu(data) {
        const menu = openBackgroundMenu(123, 47)
        mouseClick(findMenuEntry(menu, data.tag))
        menu.close()
        compare(dashboard.tiles.length, 1)
        const tile = dashboard.tiles.get(0)
        compare(Qt.rect(tile.x, tile.y, tile.width, tile.height), data.rect)
        compare(tile.title, data.title)
        if (data.source !== undefined)
            compare(JsonContext.newContext().toJson(tile).source, data.source)
        verify(!tile.selected)
        // Marked through the dashboard's history, not by the view.
        verify(ProjectManager.shouldSave)
    }

    // A new graph is named after its title, numbered while another graph has that name, so
    // that REPORT GRAPH can name it.
    function test_newGraphsAreNamed() {
        for (let i = 0; i < 2; ++i) {
            const menu = openBackgroundMenu(123 + 10 * i, 47)
            mouseClick(findMenuEntry(menu, "Graph"))
            menu.close()
        }
        compare(dashboard.tiles.length, 2)
        compare(dashboard.tiles.get(0).name, "GRAPH")
        compare(dashboard.tiles.get(1).name, "GRAPH 2")
        compare(NameRegistry.lookup("TileGraph", "GRAPH 2"), dashboard.tiles.get(1))
    }

    // Edits that mark nothing themselves reach the project through the tracked history.
    function test_unmarkedEditsMarkTheProject_data() {
        return [
            { tag: "resize", edit: t => { t.width = 300 } },
            { tag: "title bar toggle", edit: t => { t.titlebarVisible = false } },
            { tag: "remove", edit: t => dashboard.tiles.remove(0) },
            { tag: "undo", edit: t => dashboard.objectHistory.rewindCluster() },
        ]
    }

    function test_unmarkedEditsMarkTheProject(data) {
        const tile = addBar(0, 0)
        wait(0)
        ProjectManager.shouldSave = false
        data.edit(tile)
        verify(ProjectManager.shouldSave)
    }

    // The menu's Paste centres the copied group on the menu's point.
    function test_pasteAtTheMenuPoint() {
        const a = addBar(0, 0)
        a.selected = true
        editor.copySelection()
        const menu = openBackgroundMenu(400, 300)
        findMenuEntry(menu, "Paste").triggered()
        menu.close()
        compare(dashboard.tiles.length, 2)
        const pasted = dashboard.tiles.get(1)
        compare(Qt.point(pasted.x, pasted.y), Qt.point(350, 250))
        verify(pasted.selected)
        verify(!a.selected)
    }

    // The band starts only past a squared distance of 5 and selects the tiles whose centres
    // it holds, recomputed on every move.
    function test_rubberBand() {
        const a = addBar(100, 100)
        const b = addBar(300, 100)
        b.selected = true
        const start = at(20, 20)
        mousePress(editor, start.x, start.y)
        mouseMove(editor, start.x + 2, start.y + 1, -1, Qt.LeftButton)
        compare(editor.dragging, false)
        verify(b.selected)
        mouseMove(editor, start.x + 2, start.y + 2, -1, Qt.LeftButton)
        compare(editor.dragging, true)
        compare([a.selected, b.selected], [false, false])
        mouseMove(editor, start.x + 200, start.y + 200, -1, Qt.LeftButton)
        compare([a.selected, b.selected], [true, false])
        const band = findChild(editor, "selectingRectangle")
        verify(band.visible)
        compare(Qt.rect(band.x, band.y, band.width, band.height),
                Qt.rect(band.x, band.y, 200, 200))
        mouseMove(editor, start.x + 400, start.y + 200, -1, Qt.LeftButton)
        compare([a.selected, b.selected], [true, true])
        mouseMove(editor, start.x + 100, start.y + 100, -1, Qt.LeftButton)
        compare([a.selected, b.selected], [false, false])
        mouseMove(editor, start.x + 400, start.y + 200, -1, Qt.LeftButton)
        mouseRelease(editor, start.x + 400, start.y + 200)
        compare(band.visible, false)
        compare([a.selected, b.selected], [true, true])
        // A plain click on the background deselects all.
        mouseClick(editor, start.x, start.y)
        compare([a.selected, b.selected], [false, false])
        // A right drag draws no band and opens the menu.
        mousePress(editor, start.x, start.y, Qt.RightButton)
        mouseMove(editor, start.x + 100, start.y + 100, -1, Qt.RightButton)
        compare(editor.dragging, false)
        mouseRelease(editor, start.x + 100, start.y + 100, Qt.RightButton)
        const menu = findChild(editor, "rightClickMenu")
        tryCompare(menu, "opened", true)
        menu.close()
    }

    function test_runModeIgnoresTheBackground() {
        const a = addBar(100, 100)
        a.selected = true
        DashboardManager.editMode = false
        const start = at(20, 20)
        mouseClick(editor, start.x, start.y)
        verify(a.selected)
        compare(findChild(editor, "dropArea").enabled, false)
    }

    function test_parameterDrop_data() {
        return [
            { tag: "names in payload order, once each, unknown ones skipped",
              payload: JSON.stringify(["Feed", "Stirrer", "Feed", "Nobody", "<b>Mark</b>"]),
              tile: true, shown: ["Feed", "Stirrer"], marked: true },
            { tag: "numbers and objects skipped",
              payload: JSON.stringify([1, { name: "Feed" }, "Stirrer", null]),
              tile: true, shown: ["Stirrer"], marked: true },
            { tag: "not JSON", payload: "Feed, Stirrer", tile: false, marked: false },
            { tag: "not an array", payload: JSON.stringify({ names: ["Feed"] }), tile: false,
              marked: true },
            { tag: "empty array", payload: "[]", tile: true, shown: [], marked: true },
        ]
    }

    function test_parameterDrop(data) {
        // A name holding markup is no parameter's name: it is skipped like any unknown one.
        for (const name of ["Feed", "Stirrer"])
            verify(seams.makeParameter(name))
        compare(Context.lookupByName("Feed").name, "Feed")
        const tile = editor.dropParameters(data.payload, Qt.point(33.4, 57.6))
        compare(ProjectManager.shouldSave, data.marked)
        compare(dashboard.tiles.length, data.tile ? 1 : 0)
        if (!data.tile)
            return
        compare(tile, dashboard.tiles.get(0))
        compare(Qt.rect(tile.x, tile.y, tile.width, tile.height), Qt.rect(33, 58, 100, 100))
        compare(tile.title, "")
        const shown = []
        for (let i = 0; i < tile.parameters.length; ++i)
            shown.push(tile.parameters.get(i).name)
        compare(shown, data.shown)
    }

    function test_manyDroppedNames() {
        verify(seams.makeParameter("Feed"))
        compare(Context.lookupByName("Feed").name, "Feed")
        const names = []
        for (let i = 0; i < 100000; ++i)
            names.push("Missing" + i)
        names.push("Feed")
        const tile = editor.dropParameters(JSON.stringify(names), Qt.point(0, 0))
        compare(tile.parameters.length, 1)
    }

    // Edit mode ends as soon as the role loses the right, also without a change of user.
    function test_rightWithdrawnInEditMode() {
        verify(DashboardManager.editMode)
        grant({ editDashboard: false })
        compare(DashboardManager.editMode, false)
        grant({ editDashboard: true })
        compare(DashboardManager.editMode, false)
    }
}
