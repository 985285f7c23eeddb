import QtQuick
import QtQuick.Controls
import QtTest
import zel.core
import zel.utils
import app.core
import app.components
import app.dashboard

// The editor as an X server draws it and as other clients see it: the shadow below a tile area
// smaller than the view, the veil over a hovered tile, a platform drop of parameter names, and
// copy and paste through the X11 clipboard.
TestCase {
    id: testCase
    name: "DashboardEditorX11"
    visible: true
    when: windowShown
    width: 1100
    height: 800

    property var editor: null
    property var dashboard: null
    property var source: null
    // The names the drag source sends, and under which type.
    property var draggedNames: []
    property string draggedType: MimeType.parameters

    // The page behind the view, in the colour the view asks for, as the main window paints it.
    Rectangle {
        x: 100
        width: 1000
        height: 800
        color: testCase.editor ? testCase.editor.BackgroundStyle.color : "white"
    }

    Component {
        id: editorComponent
        DashboardEditor {
            x: 100
            width: 1000
            height: 800
        }
    }

    // Parameter names as the parameter panel sends them.
    Component {
        id: sourceComponent
        MimeDragArea {
            width: 100
            height: 100
            function startDrag() {
                const data = {}
                data[testCase.draggedType] = ZelQml.stringToByteArray(
                            JSON.stringify(testCase.draggedNames))
                return data
            }
        }
    }

    Component {
        id: spyComponent
        SignalSpy { signalName: "dragFinished" }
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
        DashboardManager.editMode = false
        dashboard = DashboardManager.dashboards.get(0)
        editor = createTemporaryObject(editorComponent, testCase, { dashboard: dashboard })
        source = createTemporaryObject(sourceComponent, testCase)
        editor.forceActiveFocus()
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        seams.endOtherClient()
        seams.clearParameters()
        DashboardManager.editMode = false
        editor = null
        dashboard = null
        source = null
        draggedType = MimeType.parameters
        DashboardManager.clear()
    }

    function tileArea() {
        return findChild(editor, "tileContainer")
    }

    function containerOf(tile) {
        return findChild(editor, "tileRepeater").itemAt(dashboard.tiles.indexOf(tile))
    }

    function brightness(color) {
        return Math.round((color.r + color.g + color.b) * 255)
    }

    function channels(color) {
        return [Math.round(color.r * 255), Math.round(color.g * 255), Math.round(color.b * 255)]
    }

    function fuzzyCompareColor(actual, expected, tolerance, what) {
        const a = channels(actual)
        for (let i = 0; i < 3; ++i) {
            verify(Math.abs(a[i] - expected[i]) <= tolerance,
                   what + ": " + a + " is not " + expected)
        }
    }

    // An 800×600 page with visible bars in a 1000×800 view: the area stands in the middle with
    // the dialogs' shadow under it, drawn 4 px down, in both modes. In edit mode a hovered tile
    // lies under the white veil; the pictures go to screenshots/dashboard-run.png and
    // dashboard-edit.png.
    function test_shadowAndVeil() {
        dashboard.width = 800
        dashboard.height = 600
        dashboard.borderStyle = Dashboard.Visible
        const tile = dashboard.createTile({ "@type": "TileBar", "x": 100, "y": 100,
                                            "width": 200, "height": 200, "color": "#2060c0" })
        verify(editor.showBlackBars)
        const area = tileArea()
        const bottom = area.mapToItem(editor, 400, 600)
        compare(Qt.point(bottom.x, bottom.y), Qt.point(500, 700))

        waitForRendering(editor)
        let image = grabImage(editor)
        image.save(seams.screenshotPath("dashboard-run.png"))
        // Just below the area the shadow darkens the page; well below it the page is bare.
        const page = image.pixel(500, 790)
        const shaded = image.pixel(500, 703)
        verify(brightness(shaded) < brightness(page) * 0.9,
               "shadow " + shaded + " against page " + page)
        // The shadow is drawn 4 px down, so it is thinner above the area than below.
        const above = image.pixel(500, 97)
        verify(brightness(above) > brightness(shaded), "above " + above + ", below " + shaded)
        // The tile is drawn in its colour.
        const inside = containerOf(tile).mapToItem(editor, 50, 150)
        fuzzyCompareColor(image.pixel(inside.x, inside.y), [0x20, 0x60, 0xc0], 2, "run mode tile")

        DashboardManager.editMode = true
        waitForRendering(editor)
        image = grabImage(editor)
        const bare = image.pixel(inside.x, inside.y)
        verify(brightness(image.pixel(500, 703)) < brightness(image.pixel(500, 790)) * 0.9)

        mouseMove(editor, inside.x, inside.y)
        tryVerify(() => findChild(containerOf(tile), "veil") !== null)
        waitForRendering(editor)
        image = grabImage(editor)
        image.save(seams.screenshotPath("dashboard-edit.png"))
        // "#A0FFFFFF" over the tile's colour.
        const alpha = 0xa0 / 255
        const veiled = channels(bare).map(c => c * (1 - alpha) + 255 * alpha)
        fuzzyCompareColor(image.pixel(inside.x, inside.y), veiled, 3, "veiled tile")
    }

    // A real platform drag of names from outside the canvas makes one 100×100 group at the
    // drop point, holding the known names once each in the order sent.
    function test_platformParameterDrop() {
        DashboardManager.editMode = true
        for (const name of ["Feed", "Stirrer"])
            verify(seams.makeParameter(name))
        draggedNames = ["Stirrer", "Feed", "Stirrer", "Nobody"]
        const spy = createTemporaryObject(spyComponent, testCase, { target: source })
        seams.dropLater(source, tileArea(), 123, 47)
        mousePress(source, 50, 50)
        mouseMove(source, 50, 50 + Qt.styleHints.startDragDistance + 2)
        tryCompare(spy, "count", 1)
        verify(spy.signalArguments[0][0] !== Qt.IgnoreAction)
        compare(dashboard.tiles.length, 1)
        const tile = dashboard.tiles.get(0)
        compare(ZelQml.objectClassName(tile), "TileParameters")
        compare(Qt.rect(tile.x, tile.y, tile.width, tile.height), Qt.rect(123, 47, 100, 100))
        const shown = []
        for (let i = 0; i < tile.parameters.length; ++i)
            shown.push(tile.parameters.get(i).name)
        compare(shown, ["Stirrer", "Feed"])
        verify(ProjectManager.shouldSave)
        // The tint of a hovering drag is gone with the drag.
        compare(findChild(editor, "dropRectangle").color.a, 0)
    }

    // Any drag over the canvas tints it, whatever it carries; only parameter names make a
    // tile, and the tint goes with the drag.
    function test_hoveringDragTints_data() {
        return [
            { tag: "parameter names", type: "application/x.zel.parameters", tiles: 1 },
            { tag: "plain text", type: "text/plain", tiles: 0 },
        ]
    }

    function test_hoveringDragTints(data) {
        DashboardManager.editMode = true
        verify(seams.makeParameter("Feed"))
        compare(MimeType.parameters, "application/x.zel.parameters")
        draggedType = data.type
        draggedNames = ["Feed"]
        const tint = findChild(editor, "dropRectangle")
        const spy = createTemporaryObject(spyComponent, testCase, { target: source })
        seams.dropLater(source, tileArea(), 400, 300, tint)
        mousePress(source, 50, 50)
        mouseMove(source, 50, 50 + Qt.styleHints.startDragDistance + 2)
        tryCompare(spy, "count", 1)
        compare(seams.probedColor(), "#30303030")
        compare(tint.color.a, 0)
        compare(dashboard.tiles.length, data.tiles)
    }

    // In run mode the canvas takes no drops.
    function test_noDropInRunMode() {
        verify(seams.makeParameter("Feed"))
        draggedNames = ["Feed"]
        const spy = createTemporaryObject(spyComponent, testCase, { target: source })
        seams.dropLater(source, tileArea(), 123, 47)
        mousePress(source, 50, 50)
        mouseMove(source, 50, 50 + Qt.styleHints.startDragDistance + 2)
        tryCompare(spy, "count", 1)
        compare(spy.signalArguments[0][0], Qt.IgnoreAction)
        compare(dashboard.tiles.length, 0)
    }

    // Ctrl+C puts the selected tiles where another X client reads them; what another client
    // offers is pasted by Ctrl+V, in one undo step.
    function test_copyAndPasteThroughTheX11Clipboard() {
        DashboardManager.editMode = true
        const a = dashboard.createTile({ "@type": "TileBar", "x": 10, "y": 20, "width": 100,
                                         "height": 100, "color": "#ff0000" })
        dashboard.createTile({ "@type": "TileBar", "x": 300, "y": 20, "width": 100,
                               "height": 100 })
        a.selected = true
        editor.forceActiveFocus()
        keyClick(Qt.Key_C, Qt.ControlModifier)
        seams.readInOtherClient(MimeType.dashboardTile)
        tryVerify(() => seams.otherClientFinished(), 10000)
        const read = JSON.parse(seams.otherClientOutput())
        compare(read.tiles.length, 1)
        compare(read.tiles[0]["@type"], "TileBar")
        compare(read.tiles[0].color, "#ff0000")

        // Another client's group: one tile of another place and colour.
        read.tiles[0].x = 500
        read.tiles[0].color = "#00ff00"
        seams.offerFromOtherClient(MimeType.dashboardTile, JSON.stringify(read))
        tryVerify(() => seams.otherClientReady(), 10000)
        keyClick(Qt.Key_V, Qt.ControlModifier)
        compare(dashboard.tiles.length, 3)
        const pasted = dashboard.tiles.get(2)
        compare([pasted.x, pasted.y, pasted.color, pasted.selected], [500, 20, "#00ff00", true])
        verify(!a.selected)
        keyClick(Qt.Key_Z, Qt.ControlModifier)
        compare(dashboard.tiles.length, 2)

        // What another client offers under another type pastes nothing.
        seams.offerFromOtherClient("text/plain", JSON.stringify(read))
        tryVerify(() => seams.otherClientReady(), 10000)
        keyClick(Qt.Key_V, Qt.ControlModifier)
        compare(dashboard.tiles.length, 2)
    }
}
