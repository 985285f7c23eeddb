import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import zel.utils
import app.core
import app.dashboard

// The contract between the tile container and its views, on a real editor canvas with real
// tiles: the view table, the synchronous load with both properties, colour references through
// the project's colour table, the settings dialogs, the common title bar and the visible
// parameter list.
TestCase {
    id: testCase
    name: "TileViewContract"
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

    // A titled view as the graph, log and table views lay it out: the bar, then the content.
    Component {
        id: titledView
        ColumnLayout {
            id: view
            required property Tile tile
            property alias bar: bar
            property alias tool: tool
            property alias content: content
            spacing: 0
            width: 400
            height: 300
            TileTitleBar {
                id: bar
                tile: view.tile
                ToolButton {
                    id: tool
                    objectName: "tool"
                    text: "T"
                }
            }
            Item {
                id: content
                Layout.fillWidth: true
                Layout.fillHeight: true
            }
        }
    }

    Component {
        id: settingsDialog
        Dialog {
            property var tile
            modal: true
            standardButtons: Dialog.Close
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
        const repeater = findChild(editor, "tileRepeater")
        return repeater.itemAt(dashboard.tiles.indexOf(tile))
    }

    function graphTile(properties) {
        const json = { "@type": "TileGraph", "x": 0, "y": 0, "width": 400, "height": 300 }
        for (const key in properties)
            json[key] = properties[key]
        return dashboard.createTile(json)
    }

    function test_viewTable_data() {
        return [
            { tag: "TileBar", view: "TileBarView.qml" },
            { tag: "TileButton", view: "TileButtonView.qml" },
            { tag: "TileDropDownList", view: "TileDropDownListView.qml" },
            { tag: "TileFlowsheet", view: "TileFlowsheetView.qml" },
            { tag: "TileGraph", view: "TileGraphView.qml" },
            { tag: "TileImage", view: "TileImageView.qml" },
            { tag: "TileParameters", view: "TileParamGroupView.qml" },
            { tag: "TileProgram", view: "TileProgramView.qml" },
            { tag: "TileSwitch", view: "TileSwitchView.qml" },
            { tag: "TileText", view: "TileTextView.qml" },
            { tag: "TileTextArea", view: "TileTextAreaView.qml" },
            { tag: "TileLog", view: "TileLogView.qml" },
            { tag: "TileTable", view: "TileTableView.qml" }
        ]
    }

    function test_viewTable(data) {
        const tile = dashboard.createTile({ "@type": "TileBar", "x": 0, "y": 0 })
        compare(containerOf(tile).viewFiles[data.tag], data.view)
        compare(Object.keys(containerOf(tile).viewFiles).length, 13)
    }

    // The view is there as soon as the container is, with its tile and container set, and it
    // follows the tile's geometry without being loaded again.
    function test_synchronousLoad() {
        const tile = dashboard.createTile({ "@type": "TileBar", "x": 100, "y": 40,
                                            "width": 480, "height": 360 })
        const container = containerOf(tile)
        const view = container.tileView
        verify(view)
        compare(view.tile, tile)
        compare(view.container, container)
        compare(Qt.point(view.x, view.y), Qt.point(0, 0))
        compare(view.width, 480)
        compare(view.height, 360)
        tile.width = 500
        compare(container.tileView, view)
        compare(view.width, 500)
    }

    // A stored "TileParam" is a parameter group tile and gets that tile's view.
    function test_storedTileParam() {
        const tile = dashboard.createTile({ "@type": "TileParam", "x": 0, "y": 0 })
        verify(tile)
        compare(ZelQml.objectClassName(tile), "TileParameters")
        const container = containerOf(tile)
        compare(container.viewFiles[ZelQml.objectClassName(tile)], "TileParamGroupView.qml")
    }

    // Names that are no tile class of the table, the inherited members of an object included.
    function test_unknownClass_data() {
        return [ { tag: "unknown", name: "TileNothing" }, { tag: "inherited", name: "toString" },
                 { tag: "empty", name: "" } ]
    }

    function test_unknownClass(data) {
        const tile = dashboard.createTile({ "@type": "TileBar", "x": 0, "y": 0 })
        const files = containerOf(tile).viewFiles
        compare(files.hasOwnProperty(data.name) ? files[data.name] : undefined, undefined)
    }

    function test_colorReference_data() {
        return [
            { tag: "literal", reference: "#ff0000", expected: "#ff0000" },
            { tag: "literal with alpha", reference: "#00ffffff", expected: "#00ffffff" },
            { tag: "project colour", reference: "Titlebar", expected: "#38b6ab" },
            { tag: "other project colour", reference: "Transparent",
              expected: Project.colors["Transparent"] }
        ]
    }

    function test_colorReference(data) {
        verify(Qt.colorEqual(TileViewSupport.color(data.reference), data.expected))
        const view = createTemporaryObject(titledView, testCase,
                                           { tile: graphTile({ titlebarColor: data.reference }) })
        verify(Qt.colorEqual(view.bar.barColor, data.expected))
    }

    // A change of the tile's text or of the project colour it names redraws at once.
    function test_colorFollowsLive() {
        const tile = graphTile()
        const view = createTemporaryObject(titledView, testCase, { tile: tile })
        verify(Qt.colorEqual(view.bar.barColor, "#38b6ab"))
        fixture.setProjectColor("Titlebar", "#123456")
        verify(Qt.colorEqual(view.bar.barColor, "#123456"))
        verify(Qt.colorEqual(view.bar.palette.window, "#123456"))
        tile.titlebarColor = "#00ff00"
        verify(Qt.colorEqual(view.bar.barColor, "#00ff00"))
        fixture.setProjectColor("Titlebar", "#654321")
        verify(Qt.colorEqual(view.bar.barColor, "#00ff00"))
        tile.titlebarColor = "Titlebar"
        verify(Qt.colorEqual(view.bar.barColor, "#654321"))
        tile.titleTextColor = "Highlight"
        verify(Qt.colorEqual(view.bar.textColor, Project.colors["Highlight"]))
    }

    // A name the project lacks, the empty text and a colour taken out of the table keep the
    // colour the bar had, with the engine's warning and nothing else: one for this bar and one
    // for the bar of the graph view that the editor shows for the tile.
    function test_unresolvedColorKeepsColor_data() {
        return [ { tag: "unknown", reference: "No Such Colour" }, { tag: "empty", reference: "" } ]
    }

    function test_unresolvedColorKeepsColor(data) {
        const tile = graphTile({ titlebarColor: "#ff0000" })
        const view = createTemporaryObject(titledView, testCase, { tile: tile })
        fixture.recordMessages()
        ignoreWarning(/Unable to assign \[undefined\] to QColor/)
        tile.titlebarColor = data.reference
        verify(Qt.colorEqual(view.bar.barColor, "#ff0000"))
        const messages = fixture.recordedMessages()
        compare(messages.length, 2, messages.join("\n"))
        for (const message of messages)
            verify(message.startsWith("warning: "), message)
    }

    function test_removedProjectColor() {
        fixture.setProjectColor("Plant Blue", "#0000ff")
        const view = createTemporaryObject(titledView, testCase,
                                           { tile: graphTile({ titlebarColor: "Plant Blue" }) })
        verify(Qt.colorEqual(view.bar.barColor, "#0000ff"))
        ignoreWarning(/Unable to assign \[undefined\] to QColor/)
        fixture.removeProjectColor("Plant Blue")
        verify(Qt.colorEqual(view.bar.barColor, "#0000ff"))
        fixture.setProjectColor("Plant Blue", "#00ff00")
        verify(Qt.colorEqual(view.bar.barColor, "#00ff00"))
    }

    // "#" texts that are no colour notation go through the engine's conversion; no script
    // error comes of them.
    function test_malformedLiteral_data() {
        return [ { tag: "bare hash", reference: "#" }, { tag: "not hex", reference: "#zzzzzz" },
                 { tag: "too short", reference: "#12" } ]
    }

    function test_malformedLiteral(data) {
        const tile = graphTile()
        const view = createTemporaryObject(titledView, testCase, { tile: tile })
        fixture.recordMessages()
        tile.titlebarColor = data.reference
        compare(TileViewSupport.color(data.reference), data.reference)
        const errors = fixture.recordedMessages().filter(m => m.includes("Error"))
        compare(errors, [])
        verify(view.bar.visible)
    }

    // Generic settings: the property editor on the tile under the view's title, a new one for
    // each request, gone when closed.
    function test_genericSettingsEachTime() {
        const tile = graphTile()
        const view = createTemporaryObject(titledView, testCase, { tile: tile })
        const first = TileViewSupport.openPropertyEditor(view, "Flowsheet")
        verify(first)
        tryCompare(first, "opened", true)
        compare(first.title, "Flowsheet")
        compare(first.target, tile)
        const second = TileViewSupport.openPropertyEditor(view, "Graph")
        verify(second)
        verify(second !== first)
        compare(second.title, "Graph")
        const window = testCase.Window.window
        compare(fixture.dialogs(window, "PropertyEditorDialog").length, 2)
        const watched = fixture.watch(first)
        first.close()
        tryVerify(() => !fixture.alive(watched))
        compare(fixture.dialogs(window, "PropertyEditorDialog").length, 1)
        second.close()
        tryVerify(() => fixture.dialogs(window, "PropertyEditorDialog").length === 0)
    }

    // Specific settings: a new instance with the tile, opened at once, destroyed on close.
    function test_specificSettingsEachTime() {
        const tile = graphTile()
        const view = createTemporaryObject(titledView, testCase, { tile: tile })
        const first = TileViewSupport.openSettingsDialog(settingsDialog, view, tile)
        verify(first)
        compare(first.tile, tile)
        compare(first.parent, view)
        tryCompare(first, "opened", true)
        const watched = fixture.watch(first)
        first.close()
        tryVerify(() => !fixture.alive(watched))
        const second = TileViewSupport.openSettingsDialog(settingsDialog, view, tile)
        verify(second)
        verify(fixture.alive(watched) === false)
        tryCompare(second, "opened", true)
        const watchedSecond = fixture.watch(second)
        second.close()
        tryVerify(() => !fixture.alive(watchedSecond))
    }

    // The bar: 32 pixels over the full width, the title bold at 18 pixels, then the tools;
    // hidden it takes no space; an empty title lets the tools start at the left edge.
    function test_titleBar() {
        const tile = graphTile({ title: "Reactor <b>1</b>" })
        const view = createTemporaryObject(titledView, testCase, { tile: tile })
        const bar = fixture.titleBar(view)
        compare(bar, view.bar)
        compare(bar.height, 32)
        compare(bar.width, view.width)
        const label = findChild(bar, "titleLabel")
        compare(label.text, "Reactor <b>1</b>")
        compare(label.textFormat, Text.PlainText)
        verify(label.font.bold)
        compare(label.font.pixelSize, 18)
        verify(Qt.colorEqual(label.color, Project.colors["Titlebar Text"]))
        const tools = fixture.tools(view)
        compare(tools.length, 1)
        compare(tools[0], view.tool)
        verify(view.tool.x > label.x + label.width - 1)
        compare(Math.round(view.tool.y + view.tool.height / 2), Math.round(bar.row.height / 2))
        verify(Qt.colorEqual(bar.palette.button, Project.colors["Titlebar"]))
        verify(Qt.colorEqual(bar.palette.buttonText, Project.colors["Titlebar Text"]))
        verify(Qt.colorEqual(bar.palette.windowText, Project.colors["Titlebar Text"]))
        verify(Qt.colorEqual(findChild(bar, "titleBarBackground").color, Project.colors["Titlebar"]))

        tile.title = ""
        verify(!label.visible)
        tryCompare(view.tool, "x", 0)

        tryCompare(view.content, "y", 32)
        tile.titlebarVisible = false
        verify(!bar.visible)
        tryCompare(view.content, "y", 0)
        tryCompare(view.content, "height", view.height)
    }

    // The variants the views choose: the palette left as inherited with the title coloured
    // directly and always present; the background from the palette; a row as wide as the bar.
    function test_titleBarVariants() {
        const tile = graphTile({ title: "", titleTextColor: "#ff0000", titlebarColor: "#0000ff" })
        const view = createTemporaryObject(titledView, testCase, { tile: tile })
        const bar = view.bar
        const inherited = view.palette.window
        bar.colorsPalette = false
        bar.titleAlwaysShown = true
        bar.titleText = "Program One"
        const label = findChild(bar, "titleLabel")
        verify(label.visible)
        compare(label.text, "Program One")
        verify(Qt.colorEqual(label.color, "#ff0000"))
        verify(Qt.colorEqual(bar.palette.window, inherited))
        verify(Qt.colorEqual(findChild(bar, "titleBarBackground").color, "#0000ff"))

        bar.backgroundFromPalette = true
        verify(Qt.colorEqual(findChild(bar, "titleBarBackground").color, inherited))
        bar.colorsPalette = true
        verify(Qt.colorEqual(bar.palette.window, "#0000ff"))
        verify(Qt.colorEqual(findChild(bar, "titleBarBackground").color, "#0000ff"))

        verify(bar.row.width < bar.availableWidth)
        bar.rowFillsWidth = true
        compare(bar.row.width, bar.availableWidth)
    }

    // Sorted by name with digit runs by value, hidden parameters left out, parameters without
    // GUI data kept; visibility is read again when the filter is invalidated.
    function test_visibleParameters() {
        fixture.parameter("Probe10")
        const hidden = fixture.parameter("Probe3")
        fixture.setGuiVisible(hidden, false)
        fixture.parameter("Probe2")
        const bare = fixture.bare("Probe5")
        const model = VisibleParametersModel
        compare(model.showInvisible, false)
        compare(model.sortBySection, false)
        tryVerify(() => model.indexOfName("Probe10") >= 0)
        verify(model.indexOfName("Probe2") < model.indexOfName("Probe10"))
        verify(model.indexOfName("Probe5") > model.indexOfName("Probe2"))
        verify(model.indexOfName("Probe5") < model.indexOfName("Probe10"))
        compare(model.indexOfName("Probe3"), -1)
        compare(model.get(model.indexOfName("Probe5")), bare)
        compare(model.indexOf(bare), model.indexOfName("Probe5"))
        compare(model.nameOf(bare), "Probe5")
        fixture.setGuiVisible(hidden, true)
        model.invalidateFilter()
        tryVerify(() => model.indexOfName("Probe3") >= 0)
        verify(model.indexOfName("Probe3") < model.indexOfName("Probe5"))
        fixture.deleteObject(bare)
        tryVerify(() => model.indexOfName("Probe5") === -1)
    }
}
