import QtQuick
import QtTest
import app.flowsheet
import zel.core

TestCase {
    id: testCase

    name: "LabelBox"
    width: 800
    height: 600
    visible: true
    when: windowShown

    // Stands for the symbol view: the box's origin is the symbol's unturned top-left corner.
    Component {
        id: symbolSpaceComponent

        Item {
            x: 300
            y: 200
        }
    }

    Component {
        id: boxComponent

        SheetControl {}
    }

    property SheetSpace page: null
    property var symbols: []

    function initTestCase() {
        FlowSheet.createNewSheet("Labels")
        testCase.page = FlowSheet.activeSheetSpace
    }

    // The boxes of a case go after its cleanup: symbols and parameters go as the next case
    // begins.
    function dropModel() {
        for (const s of testCase.symbols)
            testCase.page.removeElement(s)
        testCase.symbols = []
        seams.clear()
        fixture.clear()
    }

    function cleanupTestCase() {
        dropModel()
    }

    function init() {
        dropModel()
        fixture.setClock(1000)
        FlowSheet.currentMode = FlowSheet.Normal
        FlowSheet.directControl = true
    }

    function cleanup() {
        FlowSheet.currentMode = FlowSheet.Normal
    }

    function makeSymbol() {
        const s = testCase.page.createNewSymbol("Valve", Qt.point(200, 200))
        testCase.symbols.push(s)
        return s
    }

    function makeBox(symbol, editable) {
        const space = createTemporaryObject(symbolSpaceComponent, testCase)
        space.width = symbol.width
        space.height = symbol.height
        return createTemporaryObject(boxComponent, space,
                                     { symbolData: symbol, editable: editable === true })
    }

    function rows(box) {
        const found = []
        const column = findChild(box, "sheetControlColumn")
        for (let i = 0; i < column.children.length; ++i) {
            const child = column.children[i]
            if (child.objectName === "controlRow" || child.objectName === "additionalRow")
                found.push(child)
        }
        return found
    }

    // Presses the left button at (x, y) of `item`, moves by each displacement in turn and
    // releases, all in window coordinates taken at the press (the item may move meanwhile).
    function drag(item, x, y, moves) {
        const start = testCase.mapFromItem(item, x, y)
        mousePress(testCase, start.x, start.y)
        let last = start
        for (const m of moves) {
            last = Qt.point(start.x + m[0], start.y + m[1])
            mouseMove(testCase, last.x, last.y, -1, Qt.LeftButton)
        }
        mouseRelease(testCase, last.x, last.y)
    }

    function fileOf(row) {
        const source = String(row.source)
        return source.substring(source.lastIndexOf("/") + 1)
    }

    // x and y as fractions of the box's width and height from the anchor.
    function test_placement_data() {
        return [
            { tag: "bottom", position: SymbolLabel.Bottom, fx: -0.5, fy: 0 },
            { tag: "top", position: SymbolLabel.Top, fx: -0.5, fy: -1 },
            { tag: "left", position: SymbolLabel.Left, fx: -1, fy: -0.5 },
            { tag: "right", position: SymbolLabel.Right, fx: 0, fy: -0.5 },
        ]
    }

    function test_placement(data) {
        const s = makeSymbol()
        s.controlParameter = fixture.parameter("Flow", 1.5, "l/min")
        const label = s.label
        label.position = data.position
        const box = makeBox(s)
        const column = findChild(box, "sheetControlColumn")
        compare(box.width, label.width)
        compare(box.height, column.implicitHeight + 1)
        const a = label.anchor
        compare(box.x, a.x + data.fx * box.width)
        compare(box.y, a.y + data.fy * box.height)
        // Real halves: an odd width puts the box half a unit off the grid.
        label.width = 41
        compare(box.x, a.x + data.fx * 41)
        // The placement follows the height as rows come and go.
        s.additionalParameters.append(fixture.parameter("Extra", 2))
        compare(box.height, column.implicitHeight + 1)
        compare(box.y, a.y + data.fy * box.height)
        // A turn moves the anchor and the box with it.
        s.rotation = 1
        compare(box.x, label.anchor.x + data.fx * box.width)
        compare(box.y, label.anchor.y + data.fy * box.height)
    }

    function test_customKeepsPlace() {
        const s = makeSymbol()
        const label = s.label
        label.position = SymbolLabel.Custom
        label.location = Qt.point(30, -20)
        const box = makeBox(s)
        compare(box.x, 30)
        compare(box.y, -20)
        const anchor = label.anchor
        s.rotation = 1
        s.clearScale = 2
        compare(box.x, 30)
        compare(box.y, -20)
    }

    function test_structure() {
        const s = makeSymbol()
        const box = makeBox(s)
        const name = findChild(box, "name")
        const separator = findChild(box, "separator")
        const column = findChild(box, "sheetControlColumn")
        // Name only: no separator, no rows.
        verify(!separator.visible)
        compare(rows(box).length, 1)
        verify(!rows(box)[0].visible)
        compare(box.height, name.implicitHeight + 1)
        compare(name.textFormat, Text.PlainText)
        compare(name.wrapMode, Text.WrapAnywhere)
        compare(name.font.pixelSize, 12)
        // Only additional parameters: separator and their rows, the control row takes no room.
        const a = fixture.parameter("A", 1)
        const b = fixture.parameter("B", 2)
        s.additionalParameters.append(a)
        s.additionalParameters.append(b)
        verify(separator.visible)
        compare(rows(box).length, 3)
        verify(!rows(box)[0].visible)
        tryCompare(rows(box)[1], "status", Loader.Ready)
        compare(rows(box)[1].item.param, a)
        compare(rows(box)[2].item.param, b)
        compare(rows(box)[1].item.height, 18)
        tryCompare(rows(box)[1].item, "width", box.width)
        compare(rows(box)[1].item.symbolLabel, s.label)
        compare(box.height, column.implicitHeight + 1)
        // paramVisible off hides separator and rows; on again makes the rows again.
        s.label.paramVisible = false
        verify(!separator.visible)
        verify(!rows(box)[1].visible)
        compare(rows(box)[1].item, null)
        tryCompare(box, "height", name.implicitHeight + 1)
        s.label.paramVisible = true
        tryCompare(rows(box)[1], "status", Loader.Ready)
        compare(rows(box)[1].item.param, a)
        // An additional parameter that goes takes its row with it.
        fixture.destroyObject(a)
        compare(rows(box).length, 2)
        compare(rows(box)[1].item.param, b)
    }

    function test_controlParameterGoes() {
        const s = makeSymbol()
        const p = fixture.parameter("Valve1", 0)
        s.controlParameter = p
        const box = makeBox(s)
        const separator = findChild(box, "separator")
        const row = rows(box)[0]
        tryCompare(row, "status", Loader.Ready)
        verify(separator.visible)
        compare(fileOf(row), "ParameterTextView.qml")
        // A new parameter reaches the loaded item without a reload.
        const item = row.item
        const q = fixture.parameter("Valve2", 1)
        s.controlParameter = q
        compare(row.item, item)
        compare(item.param, q)
        fixture.destroyObject(q)
        compare(s.controlParameter, null)
        verify(!row.active)
        verify(!row.visible)
        verify(!separator.visible)
    }

    function test_nameIsPlainText() {
        const s = makeSymbol()
        s.componentName = "<b>V-1</b><img src=\"x.png\">"
        const box = makeBox(s)
        const name = findChild(box, "name")
        compare(name.text, "<b>V-1</b><img src=\"x.png\">")
        compare(name.textFormat, Text.PlainText)
    }

    function test_componentUrl_data() {
        return [
            { tag: "normal", mode: FlowSheet.Normal, value: 1.5, file: "ParameterTextView.qml" },
            { tag: "edit", mode: FlowSheet.Edit, value: 1.5, file: "ParameterTextView.qml" },
            { tag: "control number", mode: FlowSheet.Control, value: 1.5,
              file: "ParameterTextControl.qml" },
            { tag: "control text", mode: FlowSheet.Control, value: "open",
              file: "ParameterTextControl.qml" },
            { tag: "control boolean", mode: FlowSheet.Control, value: true,
              file: "ParameterBoolControl.qml" },
            { tag: "control not writable", mode: FlowSheet.Control, value: 1.5, writable: false,
              file: "ParameterTextView.qml" },
            { tag: "control read-only", mode: FlowSheet.Control, value: 1.5, readOnly: true,
              file: "ParameterTextView.qml" },
            { tag: "control read-only boolean", mode: FlowSheet.Control, value: true,
              readOnly: true, file: "ParameterTextView.qml" },
            { tag: "control enumeration", mode: FlowSheet.Control, value: 2, enumeration: true,
              file: "ParameterEnumControl.qml" },
            { tag: "control enumeration, boolean", mode: FlowSheet.Control, value: true,
              enumeration: true, file: "ParameterEnumControl.qml" },
            { tag: "normal boolean", mode: FlowSheet.Normal, value: true,
              file: "ParameterTextView.qml" },
        ]
    }

    function test_componentUrl(data) {
        const p = fixture.parameter("P", data.value)
        if (data.writable === false)
            p.writable = false
        if (data.enumeration)
            fixture.enumeration(p, ["key", "text"], [[2, "two"], [true, "yes"]], "key", "text")
        if (data.readOnly)
            p.createComponent(Parameter.CID_Gui).readOnly = true
        const s = makeSymbol()
        s.controlParameter = p
        FlowSheet.currentMode = data.mode
        const box = makeBox(s)
        compare(box.getComponentUrl(p), data.file)
        tryCompare(rows(box)[0], "status", Loader.Ready)
        compare(fileOf(rows(box)[0]), data.file)
        compare(box.getComponentUrl(null), "")
    }

    function test_componentUrlMakesGuiData() {
        const p = fixture.parameter("Bare", 1)
        compare(p.getComponent(Parameter.CID_Gui), null)
        const s = makeSymbol()
        makeBox(s).getComponentUrl(p)
        verify(p.getComponent(Parameter.CID_Gui) !== null)
        // The enumeration is looked up, never made.
        compare(p.getComponent(Parameter.CID_Enum), null)
    }

    // A boolean parameter whose value has not been published yet gets the text control, and
    // the switch once its first boolean arrives.
    function test_undefinedThenBoolean() {
        const p = fixture.parameter("Pump")
        compare(p.poll, undefined)
        const s = makeSymbol()
        s.controlParameter = p
        FlowSheet.currentMode = FlowSheet.Control
        const box = makeBox(s)
        const row = rows(box)[0]
        tryCompare(row, "status", Loader.Ready)
        compare(fileOf(row), "ParameterTextControl.qml")
        fixture.advanceClock(1)
        p.value = true
        tryCompare(p, "poll", true)
        compare(fileOf(row), "ParameterBoolControl.qml")
        tryCompare(row, "status", Loader.Ready)
        compare(row.item.param, p)
    }

    // Entering and leaving control mode reloads the rows whose file changes and keeps the
    // others; read-only and writability changes reload as well.
    function test_modeSwitchReloadsChangedRows() {
        const writable = fixture.parameter("Setpoint", 10)
        const measured = fixture.parameter("Measured", 9)
        measured.writable = false
        const s = makeSymbol()
        s.controlParameter = writable
        s.additionalParameters.append(measured)
        const box = makeBox(s)
        const controlRow = rows(box)[0]
        const measuredRow = rows(box)[1]
        tryCompare(controlRow, "status", Loader.Ready)
        tryCompare(measuredRow, "status", Loader.Ready)
        const controlItem = controlRow.item
        const measuredItem = measuredRow.item
        FlowSheet.currentMode = FlowSheet.Control
        tryCompare(controlRow, "status", Loader.Ready)
        compare(fileOf(controlRow), "ParameterTextControl.qml")
        verify(controlRow.item !== controlItem)
        compare(measuredRow.item, measuredItem)
        const control = controlRow.item
        writable.createComponent(Parameter.CID_Gui).readOnly = true
        compare(fileOf(controlRow), "ParameterTextView.qml")
        writable.createComponent(Parameter.CID_Gui).readOnly = false
        compare(fileOf(controlRow), "ParameterTextControl.qml")
        measured.writable = true
        compare(fileOf(measuredRow), "ParameterTextControl.qml")
        FlowSheet.currentMode = FlowSheet.Edit
        compare(fileOf(controlRow), "ParameterTextView.qml")
        compare(fileOf(measuredRow), "ParameterTextView.qml")
    }

    function test_dragFromAnchoredPlace() {
        const s = makeSymbol()
        const label = s.label
        // An older stored location is not where the drag starts.
        label.location = Qt.point(500, 500)
        label.position = SymbolLabel.Bottom
        const box = makeBox(s, true)
        const x0 = box.x
        const y0 = box.y
        drag(box, 20, 5, [[12, -7]])
        compare(label.position, SymbolLabel.Custom)
        compare(label.location, Qt.point(Math.round(x0 + 12), Math.round(y0 - 7)))
        compare(box.x, label.location.x)
        compare(box.y, label.location.y)
        // A drag selects nothing.
        verify(!label.selected)
    }

    function test_clickSelects() {
        const s = makeSymbol()
        const other = makeSymbol()
        testCase.page.selectOne(other)
        other.label.selected = true
        const box = makeBox(s, true)
        // The right button is not the box's.
        mouseClick(box, 10, 5, Qt.RightButton)
        verify(!s.label.selected)
        // Less than the drag threshold is a click.
        drag(box, 10, 5, [[2, 1]])
        verify(s.label.selected)
        verify(s.selected)
        verify(!other.selected)
        verify(!other.label.selected)
        compare(s.label.position, SymbolLabel.Bottom)
        // Handles and highlight while editable and selected.
        verify(findChild(box, "leftSizeDraggerLoader").item !== null)
        verify(findChild(box, "rightSizeDraggerLoader").item !== null)
        compare(findChild(box, "background").border.color, box.palette.highlight)
        box.editable = false
        compare(findChild(box, "leftSizeDraggerLoader").item, null)
        compare(findChild(box, "rightSizeDraggerLoader").item, null)
        compare(findChild(box, "background").border.color, box.palette.dark)
        verify(s.label.selected)
    }

    // Not editable: presses pass through to the rows and the box stays put.
    function test_notEditablePassesPresses() {
        const s = makeSymbol()
        const box = makeBox(s, false)
        const x0 = box.x
        verify(!findChild(box, "moveArea").enabled)
        drag(box, 20, 5, [[20, 0]])
        compare(box.x, x0)
        compare(s.label.position, SymbolLabel.Bottom)
        verify(!s.label.selected)
    }

    function test_resize_data() {
        return [
            { tag: "left, top", handle: "left", position: SymbolLabel.Top, dx: -5, width: 50 },
            { tag: "left, bottom", handle: "left", position: SymbolLabel.Bottom, dx: 6,
              width: 28 },
            { tag: "left, left", handle: "left", position: SymbolLabel.Left, dx: -7, width: 47 },
            { tag: "left, custom", handle: "left", position: SymbolLabel.Custom, dx: -8,
              width: 48, locationX: 2 },
            { tag: "right, right", handle: "right", position: SymbolLabel.Right, dx: 5,
              width: 45 },
            { tag: "right, custom", handle: "right", position: SymbolLabel.Custom, dx: -6,
              width: 34, locationX: 10 },
            { tag: "right, top", handle: "right", position: SymbolLabel.Top, dx: 5, width: 50 },
            { tag: "right, clamped", handle: "right", position: SymbolLabel.Right, dx: -60,
              width: 10 },
            { tag: "left, custom, clamped", handle: "left", position: SymbolLabel.Custom,
              dx: 45, width: 10, locationX: 55 },
        ]
    }

    function test_resize(data) {
        const s = makeSymbol()
        const label = s.label
        label.position = data.position
        label.location = Qt.point(10, 60)
        const box = makeBox(s, true)
        label.selected = true
        const loader = findChild(box, data.handle + "SizeDraggerLoader")
        verify(loader.item !== null)
        const square = findChild(loader.item, "sizeHandleSquare")
        const column = findChild(box, "sheetControlColumn")
        compare(square.width, 8)
        compare(square.y, column.implicitHeight / 2 - 3)
        compare(box.mapFromItem(square, 0, 0).x, data.handle === "left" ? -8 : box.width)
        drag(square, 4, 4, [[data.dx / 2, 0], [data.dx, 0]])
        compare(label.width, data.width)
        compare(label.location.x, data.locationX ?? 10)
        compare(label.location.y, 60)
        compare(label.position, data.position)
    }

    function test_handlesPerPlacement_data() {
        return [
            { tag: "bottom", position: SymbolLabel.Bottom, left: true, right: true },
            { tag: "left", position: SymbolLabel.Left, left: true, right: false },
            { tag: "right", position: SymbolLabel.Right, left: false, right: true },
            { tag: "custom", position: SymbolLabel.Custom, left: true, right: true },
        ]
    }

    function test_handlesPerPlacement(data) {
        const s = makeSymbol()
        s.label.position = data.position
        const box = makeBox(s, true)
        compare(findChild(box, "leftSizeDraggerLoader").item, null)
        s.label.selected = true
        compare(findChild(box, "leftSizeDraggerLoader").item !== null, data.left)
        compare(findChild(box, "rightSizeDraggerLoader").item !== null, data.right)
    }
}
