import QtQuick
import QtTest
import app.core
import app.dashboard

// The bar tile's view as the dashboard shows it.
TestCase {
    id: testCase
    name: "BarTile"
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

    function init() {
        DashboardManager.clear()
        DashboardManager.editMode = false
        DashboardManager.newDashboard()
        dashboard = DashboardManager.dashboards.get(0)
        editor = createTemporaryObject(editorComponent, testCase, { dashboard: dashboard })
    }

    function cleanup() {
        editor = null
        dashboard = null
        DashboardManager.clear()
        fixture.clear()
        ProjectManager.shouldSave = false
    }

    function containerOf(tile) {
        return findChild(editor, "tileRepeater").itemAt(dashboard.tiles.indexOf(tile))
    }

    function barOf(properties) {
        const json = { "@type": "TileBar", "x": 0, "y": 0, "width": 200, "height": 40 }
        for (const key in properties)
            json[key] = properties[key]
        const view = containerOf(dashboard.createTile(json)).tileView
        verify(view)
        return view
    }

    // A new bar: the project's title bar colour, no border, no title bar, filling the tile.
    function test_defaults() {
        const bar = barOf({ "title": "Band" })
        verify(Qt.colorEqual(bar.color, "#38b6ab"))
        compare(bar.border.width, 0)
        compare(bar.width, 200)
        compare(bar.height, 40)
        compare(bar.title, "Band")
        verify(!fixture.titleBar(bar))
        // Turned on, the border is one black pixel until its colour changes.
        bar.tile.border = true
        compare(bar.border.width, 1)
        verify(Qt.colorEqual(bar.border.color, "#000000"))
        bar.tile.borderColor = "#ff8000"
        verify(Qt.colorEqual(bar.border.color, "#ff8000"))
        bar.tile.border = false
        compare(bar.border.width, 0)
    }

    function test_colors_data() {
        return [
            { tag: "literal", color: "#102030", fill: "#102030" },
            { tag: "named", color: "Button", fill: Project.colors["Button"] },
            { tag: "transparent", color: "Transparent", fill: "#00ffffff" },
            { tag: "named border", color: "#000000", border: "Titlebar",
              borderFill: "#38b6ab" }
        ]
    }

    function test_colors(data) {
        const bar = barOf({ "color": data.color, "border": true,
                            "borderColor": data.border || "#000000" })
        if (data.fill)
            verify(Qt.colorEqual(bar.color, data.fill), bar.color + " != " + data.fill)
        if (data.borderFill)
            verify(Qt.colorEqual(bar.border.color, data.borderFill))
    }

    // Named colours follow the project's colour table while shown; a name the project lacks
    // leaves the colour the bar had, with the engine's warning and no error.
    function test_colorsFollowProject() {
        const bar = barOf({ "color": "Titlebar", "border": true, "borderColor": "Highlight" })
        fixture.setProjectColor("Titlebar", "#123456")
        verify(Qt.colorEqual(bar.color, "#123456"))
        fixture.setProjectColor("Highlight", "#654321")
        verify(Qt.colorEqual(bar.border.color, "#654321"))
        bar.tile.color = "No Such Colour"
        verify(Qt.colorEqual(bar.color, "#123456"))
        bar.tile.color = "#00ff00"
        verify(Qt.colorEqual(bar.color, "#00ff00"))
    }

    // The bar's own dialog over its tile, owned by the rectangle, opened at once, holding no
    // undo cluster open, and gone when closed; a new one for every request.
    function test_settings() {
        const bar = barOf({})
        const tile = bar.tile
        containerOf(tile).openSettings()
        // Owned by the rectangle: found among its children.
        const dialogs = fixture.dialogs(bar, "BarPropertiesDialog")
        compare(dialogs.length, 1)
        const dialog = dialogs[0]
        compare(dialog.tile, tile)
        compare(dialog.title, "Bar Tile Properties")
        tryCompare(dialog, "opened", true)
        compare(history.clusterNesting(tile), 0)
        const watched = fixture.watch(dialog)
        dialog.close()
        tryVerify(() => !fixture.alive(watched))
        containerOf(tile).openSettings()
        const second = fixture.dialogs(bar, "BarPropertiesDialog")
        compare(second.length, 1)
        verify(second[0] !== dialog)
        second[0].close()
        tryVerify(() => fixture.dialogs(bar, "BarPropertiesDialog").length === 0)
    }
}
