import QtQuick
import QtQuick.Controls
import QtTest
import zel.core
import app.core
import app.dashboard

// The image and parameter tile dialogs on real tiles of a real dashboard shown in a real
// editor: what opening does to the tile's source, the user's choices written back and marked,
// failed additions that change nothing, the property editors' rows, and the parameter list
// editor changing the group's rows at once.
TestCase {
    id: testCase
    name: "ImageTileDialogs"
    visible: true
    when: windowShown
    width: 1000
    height: 800

    property var dashboard: null
    property var editor: null
    // Null again once the dialog is gone.
    property QtObject lastDialog: null

    Component {
        id: editorComponent
        DashboardEditor {
            width: testCase.width
            height: testCase.height
        }
    }

    Component {
        id: imageDialogComponent
        ImageTilePropertiesDialog {}
    }

    Component {
        id: parameterDialogComponent
        ParameterTilePropertiesDialog {}
    }

    function clearImages() {
        for (const name of Project.imageNames.slice())
            Project.removeImage(name)
    }

    function init() {
        clearImages()
        DashboardManager.clear()
        DashboardManager.newDashboard()
        dashboard = DashboardManager.dashboards.get(0)
        editor = createTemporaryObject(editorComponent, testCase, { dashboard: dashboard })
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        for (const dialog of fixture.dialogs(testCase.Window.window, "ObjectListEditorDialog"))
            dialog.close()
        lastDialog?.close()
        tryVerify(() => lastDialog === null)
        editor = null
        dashboard = null
        DashboardManager.clear()
        clearImages()
        fixture.clear()
        ProjectManager.shouldSave = false
    }

    function addTile(type, properties) {
        const json = { "@type": type, "x": 0, "y": 0, "width": 200, "height": 200 }
        for (const key in properties)
            json[key] = properties[key]
        const tile = dashboard.createTile(json)
        verify(tile)
        dashboard.objectHistory.clear()
        ProjectManager.shouldSave = false
        return tile
    }

    function viewOf(tile) {
        const repeater = findChild(editor, "tileRepeater")
        const container = repeater.itemAt(dashboard.tiles.indexOf(tile))
        return container ? container.tileView : null
    }

    function openDialog(component, tile) {
        const dialog = component.createObject(testCase, { tile: tile })
        verify(dialog)
        dialog.open()
        tryVerify(() => dialog.opened)
        lastDialog = dialog
        return dialog
    }

    function shownRows(dialog, editorName) {
        const editor = findChild(dialog.contentItem, editorName)
        verify(editor)
        return editor.displayModel.propertyList.map(record => record.name)
    }

    function entries(selector) {
        const result = []
        for (let i = 0; i < selector.combo.count; ++i)
            result.push(selector.combo.textAt(i))
        return result
    }

    // Picks `name` in the selector's list as the user does.
    function choose(selector, name) {
        const combo = selector.combo
        const index = entries(selector).indexOf(name)
        verify(index >= 0, name)
        combo.currentIndex = index
        combo.activated(index)
    }

    // ---- Image tile dialog ----

    // Opening starts on the source's entry; only an empty source is written ("..."), and
    // marked. Sources that name no stored picture are kept.
    function test_opening_data() {
        return [
            { tag: "stored picture", source: "logo.png", entry: "logo.png", after: "logo.png",
              marked: false },
            { tag: "dots", source: "...", entry: "...", after: "...", marked: false },
            { tag: "empty", source: "", entry: "...", after: "...", marked: true },
            { tag: "file address", source: "file:///srv/p.png", entry: "...",
              after: "file:///srv/p.png", marked: false },
            { tag: "https address", source: "https://example.org/p.png", entry: "...",
              after: "https://example.org/p.png", marked: false },
            { tag: "removed picture", source: "gone.png", entry: "...", after: "gone.png",
              marked: false }
        ]
    }

    function test_opening(data) {
        Project.addImage(images.picture("logo.png", 20, 10))
        const tile = addTile("TileImage", { source: data.source })
        compare(tile.source, data.source)
        ProjectManager.shouldSave = false
        const dialog = openDialog(imageDialogComponent, tile)
        compare(dialog.title, "Image Tile Properties")
        verify(dialog.modal)
        compare(dialog.standardButtons, Dialog.Close)
        compare(dialog.selector.currentImageName, data.entry)
        compare(tile.source, data.after)
        compare(ProjectManager.shouldSave, data.marked)
    }

    // The user's choices become the tile's source at once, each marked; the view follows.
    function test_choices() {
        Project.addImage(images.picture("a.png", 20, 10))
        Project.addImage(images.picture("b.png", 10, 20))
        const tile = addTile("TileImage", { source: "a.png" })
        const view = viewOf(tile)
        tryCompare(view.image, "status", Image.Ready)
        const dialog = openDialog(imageDialogComponent, tile)
        const selector = dialog.selector
        verify(!ProjectManager.shouldSave)

        choose(selector, "b.png")
        compare(tile.source, "b.png")
        verify(ProjectManager.shouldSave)
        tryCompare(view.image, "implicitHeight", 20)

        ProjectManager.shouldSave = false
        choose(selector, "b.png")
        verify(!ProjectManager.shouldSave)

        choose(selector, "...")
        compare(tile.source, "...")
        verify(ProjectManager.shouldSave)
        tryVerify(() => view.placeholder.visible)

        // Added: stored, selected, the tile's source.
        ProjectManager.shouldSave = false
        compare(selector.addImage(images.picture("c.png", 30, 30)), "c.png")
        compare(entries(selector), ["...", "a.png", "b.png", "c.png"])
        compare(tile.source, "c.png")
        verify(ProjectManager.shouldSave)
        tryCompare(view.image, "implicitWidth", 30)

        // Replaced: the source stays, the tile loads the new picture.
        ProjectManager.shouldSave = false
        selector.replaceImage(images.picture("d.png", 40, 12))
        compare(tile.source, "c.png")
        verify(!ProjectManager.shouldSave)
        tryCompare(view.image, "implicitWidth", 40)

        // Removed: "...".
        selector.removeImage()
        compare(tile.source, "...")
        verify(ProjectManager.shouldSave)
        tryVerify(() => view.placeholder.visible)

        // Each write is one undoable change of the tile.
        dashboard.objectHistory.rewindCluster()
        verify(tile.source !== "...")
    }

    // A failed addition leaves the tile's source and the project's mark alone.
    function test_failedAdd_data() {
        return [
            { tag: "unreadable", file: () => images.unreadable("locked.png") },
            { tag: "missing", file: () => images.missing("nothing.png") },
            { tag: "reserved name", file: () => images.picture("dashboard.json", 8, 8),
              warning: true }
        ]
    }

    function test_failedAdd(data) {
        Project.addImage(images.picture("a.png", 20, 10))
        const tile = addTile("TileImage", { source: "a.png" })
        const dialog = openDialog(imageDialogComponent, tile)
        if (data.warning)
            ignoreWarning(/^\[project\] Refused the image name/)
        compare(dialog.selector.addImage(data.file()), "")
        compare(tile.source, "a.png")
        compare(dialog.selector.currentImageName, "a.png")
        verify(!ProjectManager.shouldSave)
    }

    // A file address survives a failed addition too.
    function test_failedAddKeepsAnAddress() {
        const tile = addTile("TileImage", { source: "file:///srv/p.png" })
        const dialog = openDialog(imageDialogComponent, tile)
        dialog.selector.addImage(images.unreadable("locked2.png"))
        compare(tile.source, "file:///srv/p.png")
        verify(!ProjectManager.shouldSave)
    }

    // Only the stretch switch, under its label.
    function test_imagePropertyRows() {
        const tile = addTile("TileImage")
        const dialog = openDialog(imageDialogComponent, tile)
        compare(shownRows(dialog, "imagePropertyEditor"), ["stretch"])
        const editor = findChild(dialog.contentItem, "imagePropertyEditor")
        compare(editor.displayModel.propertyList[0].hints.desc, "Stretch image to fit tile")
    }

    // Closed, the dialog goes; what it wrote stays.
    function test_closeKeeps() {
        Project.addImage(images.picture("a.png", 20, 10))
        const tile = addTile("TileImage")
        const dialog = openDialog(imageDialogComponent, tile)
        choose(dialog.selector, "a.png")
        dialog.close()
        tryVerify(() => lastDialog === null)
        compare(tile.source, "a.png")
    }

    // ---- Parameter tile dialog ----

    function test_parameterDialog() {
        const tile = addTile("TileParameters")
        const dialog = openDialog(parameterDialogComponent, tile)
        compare(dialog.title, "Parameter Tile Properties")
        verify(dialog.modal)
        compare(dialog.standardButtons, Dialog.Close)
        const rows = shownRows(dialog, "parameterPropertyEditor")
        for (const name of ["title", "backgroundColor", "fontSize", "showLabel"])
            verify(rows.includes(name), name + " in " + rows.join(","))
        compare(findChild(dialog.contentItem, "selectParametersButton").text,
                "Select Parameters...")
    }

    // The list editor opens over the dialog on the tile's own list; what it adds shows in the
    // view at once and stays after both close.
    function test_listEditor() {
        fixture.parameter("A1")
        fixture.parameter("B1")
        const tile = addTile("TileParameters")
        const view = viewOf(tile)
        const dialog = openDialog(parameterDialogComponent, tile)
        mouseClick(findChild(dialog.contentItem, "selectParametersButton"))
        const editor = dialog.listEditor
        verify(editor)
        tryVerify(() => editor.opened)
        compare(editor.title, "Edit parameter list")
        compare(editor.objectModelEdit, tile.parameters)
        compare(editor.objectModelSource, VisibleParametersModel)

        const sourceList = findChild(findChild(editor, "sourceList"), "objectList")
        sourceList.forceLayout()
        const row = sourceList.itemAtIndex(1)
        verify(row)
        mouseDoubleClickSequence(findChild(row, "nameLabel"), 2, 2)
        compare(tile.parameters.length, 1)
        compare(tile.parameters.get(0).name, "B1")
        compare(view.rows.count, 1)
        compare(view.rows.itemAt(0).param.name, "B1")

        const watched = fixture.watch(editor)
        editor.close()
        tryVerify(() => !fixture.alive(watched))
        verify(dialog.opened)
        dialog.close()
        tryVerify(() => lastDialog === null)
        compare(tile.parameters.length, 1)
        compare(view.rows.count, 1)
    }
}
