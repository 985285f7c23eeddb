import QtQuick
import QtQuick.Controls
import QtTest
import app.core
import app.dashboard
import app.flowsheet
import app.icons

// The flowsheet view over real pages: the page selector until a page is chosen, the toolbar
// after, pan and zoom written back to the tile, a new page's own view taken, the program's one
// flowsheet mode shown and set from the tile, "Apply" for every sheet, the lock and the wheel.
TestCase {
    id: testCase
    name: "FlowsheetTile"
    visible: true
    when: windowShown
    width: 1000
    height: 700

    property var dashboard: null

    Component {
        id: flowsheetViewComponent
        TileFlowsheetView {}
    }

    SignalSpy {
        id: applySpy
        target: FlowSheet
        signalName: "controlModeApply"
    }

    function grant(rights) {
        const role = AccountManager.newRoleProxy()
        for (const right in rights)
            role[right] = rights[right]
        AccountManager.activeRole.assign(role)
        role.destroy()
    }

    function init() {
        grant({ editDashboard: true, manualControl: true })
        FlowSheet.currentMode = FlowSheet.Normal
        FlowSheet.directControl = true
        DashboardManager.editMode = false
        DashboardManager.clear()
        DashboardManager.newDashboard()
        dashboard = DashboardManager.dashboards.get(0)
        applySpy.clear()
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        dashboard = null
        DashboardManager.clear()
        FlowSheet.clearAllSheets()
        FlowSheet.currentMode = FlowSheet.Normal
        FlowSheet.directControl = true
        DashboardManager.editMode = false
        fixture.clear()
        ProjectManager.shouldSave = false
    }

    function page(name, x, y, scale) {
        FlowSheet.createNewSheet(name)
        const sheet = FlowSheet.allSheetSpaces.get(FlowSheet.allSheetSpaces.length - 1)
        verify(sheet)
        compare(sheet.name, name)
        sheet.location = Qt.point(x, y)
        sheet.scale = scale
        return sheet
    }

    function flowsheetView(properties, sheet) {
        const json = { "@type": "TileFlowsheet", "x": 0, "y": 0, "width": 600, "height": 400 }
        for (const key in properties)
            json[key] = properties[key]
        const tile = dashboard.createTile(json)
        verify(tile)
        if (sheet)
            tile.sheetSpace = sheet
        const view = createTemporaryObject(flowsheetViewComponent, testCase,
                                           { tile: tile, width: 600, height: 400 })
        verify(view)
        return view
    }

    function part(view, name) {
        return findChild(view.titleBar, name)
    }

    function test_selectorUntilAPage() {
        const view = flowsheetView({})
        verify(part(view, "sheetSelector"))
        verify(!part(view, "sheetToolbar"))
        const sheet = page("Reactor <b>A</b>", 10, 20, 1)
        view.tile.sheetSpace = sheet
        // The loader lets the selector go on the next pass.
        tryVerify(() => !part(view, "sheetSelector"))
        verify(part(view, "sheetToolbar"))
        const title = part(view, "sheetTitle")
        compare(title.text, "Reactor <b>A</b>")
        compare(title.textFormat, Text.PlainText)
        verify(title.visible)
        // The page deleted: back to the selector, the tile keeps its pan and zoom.
        FlowSheet.removeSheet(FlowSheet.allSheetSpaces.indexOf(sheet))
        compare(view.tile.sheetSpace, null)
        verify(part(view, "sheetSelector"))
        compare(view.tile.xSheet, 10)
        compare(view.tile.ySheet, 20)
    }

    function test_startValuesAndWriteBack_data() {
        return [
            { tag: "fraction", x: -12.7, y: 3.9, xSheet: -12, ySheet: 3 },
            { tag: "beyond 32 bits", x: 4294967296 + 5, y: 2147483648, xSheet: 5,
              ySheet: -2147483648 }
        ]
    }

    function test_startValuesAndWriteBack(data) {
        const view = flowsheetView({ "xSheet": 40, "ySheet": -30, "scale": 0.5 })
        compare(view.sheetView.x, 40)
        compare(view.sheetView.y, -30)
        compare(view.sheetView.scale, 0.5)
        view.sheetView.x = data.x
        view.sheetView.y = data.y
        view.sheetView.scale = 3.25
        compare(view.tile.xSheet, data.xSheet)
        compare(view.tile.ySheet, data.ySheet)
        compare(view.tile.scale, 3.25)
        verify(!ProjectManager.shouldSave)
        // A view made again starts where the tile was left.
        const again = createTemporaryObject(flowsheetViewComponent, testCase,
                                            { tile: view.tile, width: 600, height: 400 })
        compare(again.sheetView.x, data.xSheet)
        compare(again.sheetView.y, data.ySheet)
        compare(again.sheetView.scale, 3.25)
    }

    function test_pageChangeTakesThePageView() {
        const first = page("First", 100, 50, 2)
        const second = page("Second", -7, 8, 0.25)
        const view = flowsheetView({ "xSheet": 1, "ySheet": 2, "scale": 1.5 })
        view.tile.sheetSpace = first
        compare([view.sheetView.x, view.sheetView.y, view.sheetView.scale], [100, 50, 2])
        compare([view.tile.xSheet, view.tile.ySheet, view.tile.scale], [100, 50, 2])
        view.tile.sheetSpace = second
        compare([view.tile.xSheet, view.tile.ySheet, view.tile.scale], [-7, 8, 0.25])
        // Panning the tile leaves the page's own view alone.
        view.sheetView.x = 33
        compare(second.location.x, -7)
        view.tile.sheetSpace = null
        compare([view.sheetView.x, view.sheetView.y, view.sheetView.scale], [33, 8, 0.25])
        compare([view.tile.xSheet, view.tile.ySheet, view.tile.scale], [33, 8, 0.25])
    }

    // The tile's boxes show and set the one mode, Edit included; Direct and Apply follow it.
    function test_modeBoxes_data() {
        return [
            { tag: "Normal", mode: FlowSheet.Normal, direct: true, control: false,
              directShown: false, applyShown: false, toggledTo: FlowSheet.Control },
            { tag: "Edit", mode: FlowSheet.Edit, direct: true, control: false,
              directShown: false, applyShown: false, toggledTo: FlowSheet.Control },
            { tag: "Control, direct", mode: FlowSheet.Control, direct: true, control: true,
              directShown: true, applyShown: false, toggledTo: FlowSheet.Normal },
            { tag: "Control, staged", mode: FlowSheet.Control, direct: false, control: true,
              directShown: true, applyShown: true, toggledTo: FlowSheet.Normal }
        ]
    }

    function test_modeBoxes(data) {
        const view = flowsheetView({}, page("Page", 0, 0, 1))
        const other = flowsheetView({ "y": 400 }, page("Other", 0, 0, 1))
        FlowSheet.currentMode = data.mode
        FlowSheet.directControl = data.direct
        for (const v of [view, other]) {
            compare(part(v, "controlCheck").checked, data.control)
            compare(part(v, "directCheck").visible, data.directShown)
            compare(part(v, "applyButton").visible, data.applyShown)
        }
        verify(!view.sheetView.editable)
        mouseClick(part(view, "controlCheck"))
        compare(FlowSheet.currentMode, data.toggledTo)
        compare(part(other, "controlCheck").checked, data.toggledTo === FlowSheet.Control)
        compare(part(view, "controlCheck").checked, data.toggledTo === FlowSheet.Control)
    }

    function test_directAndApply() {
        const view = flowsheetView({}, page("Page", 0, 0, 1))
        FlowSheet.currentMode = FlowSheet.Control
        mouseClick(part(view, "directCheck"))
        verify(!FlowSheet.directControl)
        verify(part(view, "applyButton").visible)
        mouseClick(part(view, "applyButton"))
        compare(applySpy.count, 1)
        // Without manual control the mode cannot be switched nor applied from the tile.
        grant({ editDashboard: true, manualControl: false })
        verify(!part(view, "controlCheck").enabled)
        verify(!part(view, "applyButton").enabled)
    }

    function test_lockAndWheel() {
        const view = flowsheetView({ "scale": 1 }, page("Page", 0, 0, 1))
        const lock = part(view, "lockButton")
        compare(lock.text, MaterialSymbols.lock_open)
        compare(lock.pixelSize, 20)
        mouseWheel(view.sheetArea, 100, 100, 0, 120)
        verify(view.tile.scale !== 1)
        const zoomed = view.tile.scale
        mouseClick(lock)
        verify(view.tile.locked)
        compare(lock.text, MaterialSymbols.lock)
        verify(view.sheetView.locked)
        mouseWheel(view.sheetArea, 100, 100, 0, 120)
        compare(view.tile.scale, zoomed)
        DashboardManager.editMode = true
        verify(!lock.visible)
    }

    function test_titlebarHidden() {
        const view = flowsheetView({ "titlebarVisible": false })
        verify(!view.titleBar.visible)
        compare(view.sheetArea.mapToItem(view, 0, 0).y, 0)
        compare(view.sheetArea.height, view.height)
    }

    function test_sheetArea() {
        const view = flowsheetView({ "showGrid": true }, page("Page", 0, 0, 1))
        verify(view.sheetArea.clip)
        verify(view.sheetArea.layer.enabled)
        compare(view.sheetArea.z, -1)
        verify(view.sheetView.gridVisible)
        compare(view.sheetView.sheetDelegate, view.tile.sheetSpace)
        verify(Qt.colorEqual(view.color, view.palette.base))
    }

    function fileOf(row) {
        const source = String(row.source)
        return source.substring(source.lastIndexOf("/") + 1)
    }

    // The rows of a symbol view's label box, once loaded.
    function labelRows(symbolView) {
        const loader = findChild(symbolView, "labelLoader")
        tryCompare(loader, "status", Loader.Ready)
        const column = findChild(loader.item, "sheetControlColumn")
        const found = []
        for (let i = 0; i < column.children.length; ++i) {
            const child = column.children[i]
            if (child.objectName === "controlRow" || child.objectName === "additionalRow")
                found.push(child)
        }
        return found
    }

    // Whether some pixel of `image` inside `rect` differs from `color`.
    function differsWithin(image, rect, color) {
        for (let y = Math.ceil(rect.y); y < rect.y + rect.height; y += 2) {
            for (let x = Math.ceil(rect.x); x < rect.x + rect.width; x += 2) {
                if (!Qt.colorEqual(image.pixel(x, y), color))
                    return true
            }
        }
        return false
    }

    // Symbols whose label boxes show a device's parameters: each drawn where the tile's pan
    // puts it, its box holding the parameters, and "Control" making the writable one an input
    // and back.
    function test_symbolsWithDeviceParameters() {
        const device = fixture.dummyDevice()
        const sheet = page("Plant", 0, 0, 1)
        const valve = sheet.createNewSymbol("Valve", Qt.point(200, 100))
        const pump = sheet.createNewSymbol("Pump", Qt.point(400, 120))
        for (const symbol of [valve, pump]) {
            symbol.controlParameter = device.actuator
            symbol.additionalParameters.append(device.sensor)
            symbol.additionalParameters.append(device.sine)
        }
        const view = flowsheetView({ "xSheet": -100, "ySheet": -40 }, sheet)
        compare([view.sheetView.x, view.sheetView.y], [-100, -40])
        const repeater = findChild(view.sheetView, "symbolViews")
        tryCompare(repeater, "count", 2)
        const area = view.sheetArea.mapToItem(view, 0, 0)
        const symbolViews = [repeater.itemAt(0), repeater.itemAt(1)]
        for (const [i, symbol] of [valve, pump].entries()) {
            const symbolView = symbolViews[i]
            compare(symbolView.modelData, symbol)
            const at = symbolView.mapToItem(view, 0, 0)
            compare(at.x, area.x + view.tile.xSheet + symbol.location.x)
            compare(at.y, area.y + view.tile.ySheet + symbol.location.y)
            const rows = labelRows(symbolView)
            compare(rows.length, 3)
            for (const row of rows)
                tryCompare(row, "status", Loader.Ready)
            compare(rows.map(row => row.item.param),
                    [device.actuator, device.sensor, device.sine])
            compare(fileOf(rows[0]), "ParameterTextView.qml")
        }
        // Drawn: every symbol's own place differs from the page's colour, which shows at a
        // corner of the sheet area away from them.
        let image = null
        tryVerify(() => {
            image = grabImage(view)
            return symbolViews.every(v => {
                const at = v.mapToItem(view, 0, 0)
                return differsWithin(image, Qt.rect(at.x, at.y, v.width, v.height),
                                     view.color)
            })
        }, 10000)
        verify(Qt.colorEqual(image.pixel(view.width - 3, view.height - 3), view.color))

        mouseClick(part(view, "controlCheck"))
        compare(FlowSheet.currentMode, FlowSheet.Control)
        for (const symbolView of symbolViews) {
            const rows = labelRows(symbolView)
            tryCompare(rows[0], "status", Loader.Ready)
            compare(fileOf(rows[0]), "ParameterTextControl.qml")
            compare(rows[0].item.param, device.actuator)
        }
        mouseClick(part(view, "controlCheck"))
        compare(FlowSheet.currentMode, FlowSheet.Normal)
        for (const symbolView of symbolViews)
            compare(fileOf(labelRows(symbolView)[0]), "ParameterTextView.qml")
    }

    // Staged inputs on two tiles' pages: "Apply" in one tile writes them all and clears their
    // marks, not only its own.
    function test_applyWritesEverySheet() {
        const device = fixture.dummyDevice()
        const targets = [device.actuator, device.dummy1]
        const views = []
        for (const [i, param] of targets.entries()) {
            const sheet = page("Page " + i, 0, 0, 1)
            const symbol = sheet.createNewSymbol("Valve", Qt.point(100, 60))
            symbol.controlParameter = param
            views.push(flowsheetView({ "y": 400 * i }, sheet))
        }
        FlowSheet.directControl = false
        mouseClick(part(views[0], "controlCheck"))
        compare(FlowSheet.currentMode, FlowSheet.Control)
        const controls = []
        for (const view of views) {
            const repeater = findChild(view.sheetView, "symbolViews")
            tryCompare(repeater, "count", 1)
            const row = labelRows(repeater.itemAt(0))[0]
            tryCompare(row, "status", Loader.Ready)
            compare(fileOf(row), "ParameterTextControl.qml")
            controls.push(row.item)
        }
        controls[0].input("7")
        controls[1].input("9")
        for (const [i, control] of controls.entries()) {
            verify(control.edited)
            compare(Number(targets[i].raw), 0)
        }
        mouseClick(part(views[1], "applyButton"))
        compare(applySpy.count, 1)
        tryCompare(targets[0], "raw", 7)
        tryCompare(targets[1], "raw", 9)
        for (const control of controls)
            verify(!control.edited)
    }

    // A page whose stored scale is broken gives the tile nothing: the shown page and the tile
    // keep their zoom, and a view made again starts from it; extreme but finite scales are
    // taken as they are.
    function test_pageScaleBrokenOrExtreme_data() {
        return [
            { tag: "NaN", scale: NaN, stored: 1.5 },
            { tag: "infinite", scale: Infinity, stored: 1.5 },
            { tag: "tiny", scale: 1e-6, stored: 1e-6 },
            { tag: "huge", scale: 1e6, stored: 1e6 }
        ]
    }

    function test_pageScaleBrokenOrExtreme(data) {
        const sheet = page("Page", 12, 34, 1)
        sheet.scale = data.scale
        const view = flowsheetView({ "xSheet": 1, "ySheet": 2, "scale": 1.5 })
        view.tile.sheetSpace = sheet
        compare([view.tile.xSheet, view.tile.ySheet], [12, 34])
        compare(view.tile.scale, data.stored)
        compare(view.sheetView.scale, data.stored)
        const again = createTemporaryObject(flowsheetViewComponent, testCase,
                                            { tile: view.tile, width: 600, height: 400 })
        compare(again.sheetView.scale, data.stored)
        compare([again.sheetView.x, again.sheetView.y], [12, 34])
    }
}
