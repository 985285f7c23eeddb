import QtQuick
import QtQuick.Controls
import QtTest
import zel.core
import app.core
import app.dashboard

// The parameter group view in real tile containers on a real dashboard, over real parameters:
// the title bar and the row column, each row's settings, the derived text colour, grid-aligned
// heights, the rights a row needs to take input, drops, parameters that go away while shown
// and the settings dialog.
TestCase {
    id: testCase
    name: "ParamGroupView"
    visible: true
    when: windowShown
    width: 1000
    height: 700

    property var dashboard: null
    property var editor: null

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
        seams.tick()
        grant({ editDashboard: true, manualControl: true })
        DashboardManager.clear()
        DashboardManager.newDashboard()
        dashboard = DashboardManager.dashboards.get(0)
        editor = createTemporaryObject(editorComponent, testCase, { dashboard: dashboard })
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        for (const type of ["ParameterTilePropertiesDialog", "ObjectListEditorDialog"]) {
            for (const dialog of fixture.dialogs(testCase.Window.window, type))
                dialog.close()
        }
        editor = null
        dashboard = null
        DashboardManager.clear()
        fixture.clear()
        seams.clear()
        ProjectManager.shouldSave = false
    }

    function groupTile(properties) {
        const json = { "@type": "TileParameters", "x": 0, "y": 0, "width": 400, "height": 300 }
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

    function groupView(properties, parameters) {
        const tile = groupTile(properties)
        for (const parameter of parameters ?? [])
            tile.add(parameter)
        const view = viewOf(tile)
        verify(view)
        compare(view.tile, tile)
        return view
    }

    function rows(view) {
        const result = []
        for (let i = 0; i < view.rows.count; ++i)
            result.push(view.rows.itemAt(i))
        return result
    }

    function rowNames(view) {
        return rows(view).map(row => row.param ? row.param.name : null)
    }

    // Whether the rows show exactly `parameters`, in order.
    function showsParams(view, parameters) {
        const shown = rows(view)
        return shown.length === parameters.length
               && shown.every((row, i) => row.param === parameters[i])
    }

    function names(list) {
        const result = []
        for (let i = 0; i < list.length; ++i)
            result.push(list.get(i).name)
        return result
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    // ---- Layout ----

    // The bar at the top, 32 high or none; the column 2 in from the sides and 2 under the bar.
    function test_titleBarAndColumn_data() {
        return [
            { tag: "with title bar", visible: true, bar: 32, columnY: 34 },
            { tag: "without title bar", visible: false, bar: 0, columnY: 2 }
        ]
    }

    function test_titleBarAndColumn(data) {
        const view = groupView({ title: "Reactor", titlebarVisible: data.visible,
                                 titlebarColor: "#102030", titleTextColor: "#f0e0d0" },
                               [fixture.parameter("TI1")])
        const bar = view.titleBar
        compare(bar.height, data.bar)
        compare(bar.width, 400)
        compare(bar.y, 0)
        compare(bar.visible, data.visible)
        verify(Qt.colorEqual(bar.color, "#102030"))
        const label = findChild(view, "groupTitle")
        compare(label.text, "Reactor")
        compare(view.title, "Reactor")
        compare(label.leftPadding, 8)
        verify(label.font.bold)
        compare(label.font.pixelSize, 18)
        compare(label.verticalAlignment, Text.AlignVCenter)
        verify(Qt.colorEqual(label.color, "#f0e0d0"))
        compare(Qt.rect(view.column.x, view.column.y, view.column.width, 0),
                Qt.rect(2, data.columnY, 396, 0))
        compare(rows(view)[0].y, 0)
        // Follows the tile live, undo included.
        view.tile.titlebarVisible = !data.visible
        compare(view.column.y, data.visible ? 2 : 34)
        seams.tick()
        view.tile.title = "Other"
        compare(label.text, "Other")
        dashboard.objectHistory.rewindCluster()
        compare(label.text, "Reactor")
    }

    // A narrow tile and wide values: every text of every row stays inside the tile, the value
    // and its unit whole.
    function test_rowsInsideTheTile_data() {
        return [
            { tag: "200 wide, 12 digits", width: 200, value: -123456789012, unit: "m³/h" },
            { tag: "160 wide, short value", width: 160, value: 1.5, unit: "bar" },
            { tag: "100 wide, short value", width: 100, value: 1.5, unit: "bar" },
            { tag: "400 wide, 12 digits", width: 400, value: -123456789012, unit: "m³/h" },
            { tag: "200 wide, font 24", width: 200, value: 1234.5, unit: "m³/h", fontSize: 24 },
            { tag: "300 wide, font 24, 12 digits", width: 300, value: -123456789012,
              unit: "kg/h", fontSize: 24 },
        ]
    }

    function test_rowsInsideTheTile(data) {
        const p = fixture.parameter("FIC-101 reactor feed", "", "", data.value, data.unit)
        const view = groupView({ width: data.width, showLabel: true,
                                 fontSize: data.fontSize ?? 14 }, [p])
        tryCompare(view, "width", data.width)
        waitForRendering(view)
        const row = rows(view)[0]
        let texts = []
        const collect = item => {
            for (let i = 0; i < (item.children?.length ?? 0); ++i) {
                const child = item.children[i]
                if (child.visible && child.contentWidth !== undefined
                        && typeof child.text === "string" && child.text !== "")
                    texts.push(child)
                collect(child)
            }
        }
        tryVerify(() => {
            texts = []
            collect(row)
            return texts.some(t => t.text.includes(data.unit))
        }, 5000, texts.map(t => t.text).join(" | "))
        for (const t of texts) {
            const left = t.mapToItem(view, 0, 0).x
            // The text within its own item, paddings (a field's unit among them) aside.
            verify(t.contentWidth <= t.width - (t.leftPadding ?? 0) - (t.rightPadding ?? 0) + 0.5
                   || t.objectName === "horizontalLabel",
                   t.objectName + " " + t.text + ": " + t.contentWidth + " in " + t.width
                   + " less " + t.leftPadding + " and " + t.rightPadding)
            verify(left >= 0 && t.mapToItem(view, t.width, 0).x <= view.width + 0.5,
                   t.text + " from " + left + " to " + t.mapToItem(view, t.width, 0).x
                   + " in " + view.width)
        }
    }

    // An empty group: the background and the bar only.
    function test_emptyGroup() {
        const view = groupView({ backgroundColor: "#336699" })
        compare(view.rows.count, 0)
        verify(Qt.colorEqual(findChild(view, "background").color, "#336699"))
        verify(view.titleBar.visible)
    }

    // ---- Rows ----

    // One row per entry, in order, following the list; each a one-line row with the tile's
    // settings. A parameter that goes away takes its row with it, without a word.
    function test_rowsFollowTheList() {
        const device = fixture.dummyDevice()
        const plain = fixture.parameter("FI1", "Feed flow", "#aa0000", 2.5, "l/h")
        const view = groupView({ fontSize: 17, showLabel: false, showDescription: true,
                                 colorLabels: false }, [plain, device.sensor])
        verify(showsParams(view, [plain, device.sensor]))
        for (const row of rows(view)) {
            compare(row.layout, 3)
            compare(row.fontPixelSize, 17)
            compare(row.showName, false)
            compare(row.showDescription, true)
            compare(row.colorLabels, false)
            compare(row.width, 396)
        }
        view.tile.showLabel = true
        view.tile.fontSize = 12
        compare(rows(view)[0].showName, true)
        compare(rows(view)[0].fontPixelSize, 12)

        view.tile.add(device.actuator)
        verify(showsParams(view, [plain, device.sensor, device.actuator]))
        seams.tick()
        view.tile.remove(plain)
        verify(showsParams(view, [device.sensor, device.actuator]))
        dashboard.objectHistory.rewindCluster()
        verify(showsParams(view, [plain, device.sensor, device.actuator]))

        // Rows stack with 2 pixels between them.
        view.column.forceLayout()
        const shown = rows(view)
        compare(view.column.spacing, 2)
        compare(shown[1].y, shown[0].y + shown[0].height + 2)

        fixture.recordMessages()
        const bare = fixture.bare("Gone")
        view.tile.add(bare)
        compare(view.rows.count, 4)
        fixture.deleteObject(bare)
        verify(showsParams(view, [plain, device.sensor, device.actuator]))
        fixture.deleteObject(device)
        verify(showsParams(view, [plain]))
        compare(fixture.recordedMessages().filter(m => !m.startsWith("debug")), [])
    }

    // The control by the kind of value: a switch for booleans, a combo box for an enumeration,
    // a text field otherwise; read-only parameters show their value without taking input.
    function test_controls() {
        const flag = fixture.parameter("Pump", "", "", true)
        const mode = fixture.parameter("Mode", "", "", 1)
        seams.enumerate(mode, ["Off", "Auto", "Manual"])
        const level = fixture.parameter("Level", "", "", 4.5)
        const fixed = fixture.parameter("Fixed", "", "", 7)
        fixed.writable = false
        const view = groupView({}, [flag, mode, level, fixed])
        const shown = rows(view)
        tryVerify(() => findChild(shown[0], "switch") !== null)
        verify(findChild(shown[0], "switch").enabled)
        verify(findChild(shown[0], "switch").checked)
        tryVerify(() => findChild(shown[1], "enumCombo") !== null)
        verify(findChild(shown[1], "enumCombo").enabled)
        tryVerify(() => findChild(shown[2], "textField") !== null)
        verify(!findChild(shown[2], "textField").readOnly)
        verify(findChild(shown[3], "textField").readOnly)
    }

    // Input needs both: the tile not read-only and the active role's manual-control right.
    function test_allowEditing_data() {
        return [
            { tag: "editable, right", readOnly: false, manual: true, editable: true },
            { tag: "editable, no right", readOnly: false, manual: false, editable: false },
            { tag: "read-only, right", readOnly: true, manual: true, editable: false },
            { tag: "read-only, no right", readOnly: true, manual: false, editable: false }
        ]
    }

    function test_allowEditing(data) {
        grant({ editDashboard: true, manualControl: data.manual })
        const p = fixture.parameter("SP1", "", "", 3)
        const view = groupView({ readOnly: data.readOnly }, [p])
        const row = rows(view)[0]
        compare(row.allowEditing, data.editable)
        compare(row.writable, data.editable)
        tryVerify(() => findChild(row, "textField") !== null)
        compare(findChild(row, "textField").readOnly, !data.editable)
        // Rights and the switch apply live.
        view.tile.readOnly = !data.readOnly
        grant({ editDashboard: true, manualControl: !data.manual })
        compare(row.allowEditing, data.readOnly && !data.manual)
    }

    // ---- Colours ----

    // On a background without alpha the rows use the palette's text colour; any alpha at all
    // makes them use the tile's text colour.
    function test_textColor_data() {
        return [
            { tag: "default transparent", background: "Transparent", text: "#ff0000",
              palette: true },
            { tag: "literal transparent", background: "#00ff00ff", text: "#ff0000",
              palette: true },
            { tag: "faint", background: "#01000000", text: "#ff0000", palette: false },
            { tag: "opaque", background: "#ffffff", text: "#123456", palette: false },
            { tag: "project colours", background: "Titlebar", text: "Titlebar Text",
              palette: false }
        ]
    }

    function test_textColor(data) {
        const view = groupView({ backgroundColor: data.background, textColor: data.text },
                               [fixture.parameter("TI1")])
        const expected = data.palette ? view.palette.text
                                      : TileViewSupport.color(data.text)
        verify(Qt.colorEqual(view.textColor, expected),
               view.textColor + " for " + expected)
        verify(Qt.colorEqual(rows(view)[0].textColor, expected))
        verify(Qt.colorEqual(findChild(view, "background").color,
                             TileViewSupport.color(data.background)))
        // A change of the background switches live.
        view.tile.backgroundColor = data.palette ? "#80808080" : "#00000000"
        verify(Qt.colorEqual(view.textColor, data.palette ? TileViewSupport.color(data.text)
                                                          : view.palette.text))
    }

    // ---- Grid-aligned rows ----

    // Heights rounded up to the next multiple of 20 after adding 2, rows touching.
    function test_gridAlign() {
        const view = groupView({ gridAlignRows: true, fontSize: 14 },
                               [fixture.parameter("A1", "", "", 1), fixture.parameter("A2", "", "", 2),
                                fixture.parameter("A3", "", "", 3)])
        compare(view.column.spacing, 0)
        view.column.forceLayout()
        const shown = rows(view)
        let y = 0
        for (const row of shown) {
            compare(row.height, Math.ceil((row.implicitHeight + 2) / 20) * 20)
            compare(row.height % 20, 0)
            verify(row.height >= row.implicitHeight + 2)
            compare(row.y, y)
            y += row.height
        }
        view.tile.gridAlignRows = false
        compare(view.column.spacing, 2)
        compare(shown[0].height, shown[0].implicitHeight)
    }

    // ---- Drops ----

    function test_drop_data() {
        return [
            { tag: "three names, one unknown, one held", payload: '["FI1","nope","TI1"]',
              held: ["TI1"], expected: ["TI1", "FI1"], warning: false },
            { tag: "not JSON", payload: "FI1, TI1", held: [], expected: [], warning: true },
            { tag: "a JSON object", payload: '{"FI1": 1}', held: [], expected: [],
              warning: true },
            { tag: "numbers, null and nested arrays", payload: '[1, null, ["FI1"], "TI1", {}]',
              held: [], expected: ["TI1"], warning: false },
            { tag: "one name twice", payload: '["FI1","FI1"]', held: [], expected: ["FI1"],
              warning: false },
            { tag: "already held", payload: '["FI1"]', held: ["FI1"], expected: ["FI1"],
              warning: false },
            { tag: "empty text", payload: "", held: [], expected: [], warning: true }
        ]
    }

    function test_drop(data) {
        const known = { "FI1": fixture.parameter("FI1"), "TI1": fixture.parameter("TI1") }
        const view = groupView({}, data.held.map(name => known[name]))
        ProjectManager.shouldSave = false
        fixture.recordMessages()
        drag.dropOn(view, 200, 150, { [MimeType.parameters]: data.payload })
        compare(names(view.tile.parameters), data.expected)
        compare(rowNames(view), data.expected)
        compare(ProjectManager.shouldSave, data.expected.length > data.held.length)
        const warnings = fixture.recordedMessages().filter(m => m.startsWith("warning")
                                                                || m.startsWith("critical"))
        if (data.warning) {
            compare(warnings.length, 1, warnings.join("\n"))
            verify(warnings[0].startsWith("warning: [dashboard] parameter drop ignored: "),
                   warnings[0])
        } else {
            compare(warnings, [])
        }
    }

    // Any drag lights the tile up, whatever it carries; a drop without parameters does nothing.
    function test_dropHighlight() {
        fixture.parameter("FI1")
        const view = groupView({ backgroundColor: "#336699" })
        const background = findChild(view, "background")
        for (const mime of [{ "text/plain": '["FI1"]' }, { [MimeType.parameters]: "[]" },
                            { "application/x-anything": "" }]) {
            drag.enter(view, 100, 100, mime)
            verify(Qt.colorEqual(background.color, "#30303030"), JSON.stringify(mime))
            drag.leave()
            verify(Qt.colorEqual(background.color, "#336699"))
        }
        drag.dropOn(view, 100, 100, { "text/plain": '["FI1"]' })
        compare(view.tile.parameters.length, 0)
        verify(!ProjectManager.shouldSave)
    }

    // ---- Settings ----

    function test_settings() {
        const view = groupView()
        const spy = createTemporaryObject(spyComponent, testCase,
                                          { target: view, signalName: "settingsRequested" })
        view.container.openSettings()
        compare(spy.count, 1)
        tryVerify(() => fixture.dialogs(view, "ParameterTilePropertiesDialog").length === 1)
        const dialog = fixture.dialogs(view, "ParameterTilePropertiesDialog")[0]
        compare(dialog.tile, view.tile)
        compare(dialog.title, "Parameter Tile Properties")
        const watched = fixture.watch(dialog)
        dialog.close()
        tryVerify(() => !fixture.alive(watched))
    }
}
