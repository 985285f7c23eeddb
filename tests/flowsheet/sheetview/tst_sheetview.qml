import QtQuick
import QtQuick.Controls
import QtTest
import app.flowsheet
import zel.color
import zel.core

TestCase {
    id: testCase

    name: "SheetView"
    width: 800
    height: 600
    visible: true
    when: windowShown

    Component {
        id: sheetComponent

        SheetSpaceView {
            // The middle of the page fills the window.
            x: -1000
            y: -1000
        }
    }

    property SheetSpace page: null

    function initTestCase() {
        FlowSheet.createNewSheet("Views")
        testCase.page = FlowSheet.activeSheetSpace
    }

    function emptyPage() {
        if (testCase.page.drawLine)
            testCase.page.cancelDrawLine()
        // Removing an element may take others with it: from the end, each once.
        for (let i = testCase.page.allLines.size - 1; i >= 0; --i)
            testCase.page.removeElement(testCase.page.allLines.get(i))
        for (let i = testCase.page.allSymbols.size - 1; i >= 0; --i)
            testCase.page.removeElement(testCase.page.allSymbols.get(i))
    }

    function init() {
        emptyPage()
        failOnWarning(/.*/)
    }

    function cleanupTestCase() {
        emptyPage()
    }

    function makeSheet(properties) {
        const p = properties || {}
        p.sheetDelegate = p.sheetDelegate === undefined ? testCase.page : p.sheetDelegate
        return createTemporaryObject(sheetComponent, testCase, p)
    }

    function notches(n, at) {
        for (let i = 0; i < Math.abs(n); ++i)
            mouseWheel(testCase, at.x, at.y, 0, n > 0 ? 120 : -120)
    }

    function test_size() {
        const view = makeSheet()
        compare(view.width, testCase.page.dimensions.width)
        compare(view.height, testCase.page.dimensions.height)
        compare(findChild(view, "sheetFrame").border.color, Qt.color("gray"))
        compare(findChild(view, "sheetGrid").spacing, testCase.page.gridSize)
        compare(findChild(view, "sheetGrid").divisor, 4)
        verify(!findChild(view, "sheetGrid").visible)
        view.gridVisible = true
        verify(findChild(view, "sheetGrid").visible)
    }

    // Without a page: nothing to show, the grid still has its step.
    function test_noPage() {
        const view = makeSheet({ sheetDelegate: null })
        compare(view.width, 0)
        compare(view.height, 0)
        compare(findChild(view, "sheetGrid").spacing, 10)
        compare(findChild(view, "symbolViews").count, 0)
        compare(findChild(view, "lineViews").count, 0)
    }

    function test_zoom_data() {
        return [
            { tag: "in", notches: 6, scale: 2.0 },
            { tag: "out", notches: -6, scale: 0.5 },
            { tag: "one in", notches: 1, scale: Math.pow(2, 1 / 6) },
        ]
    }

    function test_zoom(data) {
        const view = makeSheet()
        const at = Qt.point(300, 200)
        const pagePoint = view.mapFromItem(testCase, at.x, at.y)
        notches(data.notches, at)
        fuzzyCompare(view.scale, data.scale, 1e-9)
        const back = view.mapToItem(testCase, pagePoint.x, pagePoint.y)
        fuzzyCompare(back.x, at.x, 0.01)
        fuzzyCompare(back.y, at.y, 0.01)
    }

    function test_manyNotchesStayFinite() {
        const view = makeSheet()
        notches(-120, Qt.point(400, 300))
        verify(isFinite(view.x) && isFinite(view.y) && isFinite(view.scale))
    }

    function drag(button, dx, dy) {
        mousePress(testCase, 400, 300, button)
        for (let i = 1; i <= 4; ++i)
            mouseMove(testCase, 400 + dx * i / 4, 300 + dy * i / 4, -1, button)
        mouseRelease(testCase, 400 + dx, 300 + dy, button)
    }

    function test_pan() {
        const view = makeSheet()
        drag(Qt.LeftButton, 120, 80)
        compare(Qt.point(view.x, view.y), Qt.point(-1000, -1000))
        drag(Qt.RightButton, 120, 80)
        fuzzyCompare(view.x, -1000 + 120, 1)
        fuzzyCompare(view.y, -1000 + 80, 1)
        compare(view.scale, 1)
    }

    function test_locked() {
        const view = makeSheet({ locked: true })
        drag(Qt.RightButton, 120, 80)
        notches(3, Qt.point(400, 300))
        compare(Qt.point(view.x, view.y), Qt.point(-1000, -1000))
        compare(view.scale, 1)
        // Both gestures come back at once.
        view.locked = false
        drag(Qt.RightButton, 120, 0)
        notches(6, Qt.point(400, 300))
        verify(view.x !== -1000)
        fuzzyCompare(view.scale, 2, 1e-9)
    }

    function test_gridColours() {
        const view = makeSheet({ gridVisible: true })
        const grid = findChild(view, "sheetGrid")
        const p = view.palette
        compare(grid.minorColor, p.button)
        compare(grid.majorColor, Colors.blend(p.button, p.buttonText, 0.2))
        view.focus = true
        compare(grid.majorColor, Colors.blend(p.button, p.highlight, 0.2))
        compare(grid.minorColor, p.button)
        view.focus = false
        compare(grid.majorColor, Colors.blend(p.button, p.buttonText, 0.2))
    }

    // A symbol stays above a line that comes to the page after it, handles included.
    function test_symbolAboveLaterLine() {
        const view = makeSheet({ editable: true })
        const a = testCase.page.createNewSymbol("Valve", Qt.point(1200, 1200))
        const b = testCase.page.createNewSymbol("Valve", Qt.point(1400, 1200))
        const line = testCase.page.createNewLine(a.symbolPoints.get(0))
        line.replaceRoutePoint(1, b.symbolPoints.get(1))
        line.selected = true
        const lines = findChild(view, "lineViews")
        const symbols = findChild(view, "symbolViews")
        tryCompare(lines, "count", 1)
        compare(symbols.count, 2)
        // Each kind in an item of its own, the lines' below the symbols'.
        compare(lines.itemAt(0).parent, lines)
        compare(symbols.itemAt(0).parent, symbols)
        compare(symbols.itemAt(1).parent, symbols)
        const kids = Array.from(view.children)
        verify(kids.indexOf(lines) >= 0)
        verify(kids.indexOf(lines) < kids.indexOf(symbols))
        compare(lines.itemAt(0).editable, true)
        compare(symbols.itemAt(0).editable, true)
        // Removed by the page and brought back by undo: views follow the lists.
        testCase.page.removeElement(a)
        compare(symbols.count, 1)
        testCase.page.history.rewindCluster()
        compare(symbols.count, 2)
        testCase.page.selectOne(testCase.page.allLines.get(0))
        testCase.page.removeSelection()
        compare(lines.count, 0)
        testCase.page.history.rewindCluster()
        compare(lines.count, 1)
    }

    function symbolView(symbols, symbol) {
        for (let i = 0; i < symbols.count; ++i) {
            if (symbols.itemAt(i) && symbols.itemAt(i).modelData === symbol)
                return symbols.itemAt(i)
        }
        return null
    }

    // Views far from the window are not made until a pan, or the model, brings them near; then
    // they stay made, hidden while far again. Lines far away are not drawn.
    function test_farViewsWaitUntilNear() {
        const view = makeSheet()
        const near = testCase.page.createNewSymbol("Valve", Qt.point(1200, 1200))
        const far = testCase.page.createNewSymbol("Valve", Qt.point(3600, 3600))
        const farLine = testCase.page.createNewLine(far.symbolPoints.get(0))
        farLine.replaceRoutePoint(1, far.symbolPoints.get(1))
        const moved = testCase.page.createNewSymbol("Valve", Qt.point(3600, 200))
        const symbols = findChild(view, "symbolViews")
        const lines = findChild(view, "lineViews")
        tryCompare(lines, "count", 1)
        compare(symbols.count, 3)
        waitForRendering(view)
        const nearView = symbolView(symbols, near)
        verify(nearView.visible)
        verify(findChild(nearView, "componentLoader").item !== null)
        tryVerify(() => findChild(nearView, "labelLoader").item !== null)
        compare(symbolView(symbols, far), null)
        compare(symbolView(symbols, moved), null)
        // A line not routed yet when it came has its view, hidden once routed far away.
        verify(!lines.itemAt(0).visible)
        // Moved near by the model: made and shown, and kept when it goes away again.
        moved.location = Qt.point(1300, 1300)
        waitForRendering(view)
        tryVerify(() => symbolView(symbols, moved) !== null)
        const movedView = symbolView(symbols, moved)
        tryVerify(() => movedView.visible)
        verify(findChild(movedView, "componentLoader").item !== null)
        moved.location = Qt.point(3600, 200)
        waitForRendering(view)
        tryVerify(() => !movedView.visible)
        verify(symbolView(symbols, moved) === movedView)
        // A pan that brings the far corner into the window.
        drag(Qt.RightButton, -300, -300)
        drag(Qt.RightButton, -300, -300)
        drag(Qt.RightButton, -300, -300)
        drag(Qt.RightButton, -300, -300)
        drag(Qt.RightButton, -300, -300)
        drag(Qt.RightButton, -300, -300)
        drag(Qt.RightButton, -300, -300)
        drag(Qt.RightButton, -300, -300)
        waitForRendering(view)
        tryVerify(() => symbolView(symbols, far) !== null)
        const farView = symbolView(symbols, far)
        tryVerify(() => farView.visible)
        verify(findChild(farView, "componentLoader").item !== null)
        tryVerify(() => findChild(farView, "labelLoader").item !== null)
        verify(lines.itemAt(0).visible)
        verify(!nearView.visible)
        verify(findChild(nearView, "componentLoader").item !== null)
        // Moved by the model into the window, while the view stands still.
        near.location = Qt.point(3500, 3500)
        waitForRendering(view)
        tryVerify(() => nearView.visible)
        near.location = Qt.point(1200, 1200)
        waitForRendering(view)
        tryVerify(() => !nearView.visible)
        // Zoomed out far enough, everything is in the window again.
        notches(-24, Qt.point(400, 300))
        waitForRendering(view)
        tryVerify(() => nearView.visible)
        verify(farView.visible)
    }

    // A page switched to with more in the window than a switch makes at once: the views
    // nearest the window's centre come first, the rest over the frames that follow, and a
    // click on a symbol whose view is still missing selects it.
    function test_largePageFillsNearestFirst() {
        // 16 x 8 valves over the window, which shows the page from (1000, 1000) on.
        const symbols = []
        for (let row = 0; row < 8; ++row) {
            for (let column = 0; column < 16; ++column)
                symbols.push(testCase.page.createNewSymbol(
                                 "Valve", Qt.point(1020 + 48 * column, 1020 + 70 * row)))
        }
        const view = makeSheet({ editable: true })
        const views = findChild(view, "symbolViews")
        const viewport = findChild(view, "viewport")
        compare(views.count, symbols.length)
        verify(!viewport.filled)
        const centre = view.mapFromItem(testCase, testCase.width / 2, testCase.height / 2)
        const distance = s => Math.hypot(s.location.x + s.width / 2 - centre.x,
                                         s.location.y + s.height / 2 - centre.y)
        let furthestMade = 0
        let nearestMissing = Infinity
        let made = 0
        for (const s of symbols) {
            if (symbolView(views, s)) {
                furthestMade = Math.max(furthestMade, distance(s))
                ++made
            } else {
                nearestMissing = Math.min(nearestMissing, distance(s))
            }
        }
        verify(made > 0 && made < symbols.length, made)
        verify(furthestMade <= nearestMissing)
        // The top left valve lies furthest from the centre.
        const corner = symbols[0]
        compare(symbolView(views, corner), null)
        verify(!corner.selected)
        const at = view.mapToItem(testCase, corner.location.x + corner.width / 2,
                                  corner.location.y + corner.height / 2)
        mouseClick(testCase, at.x, at.y)
        verify(corner.selected)
        verify(symbolView(views, corner) !== null)
        tryCompare(viewport, "filled", true)
        for (const s of symbols) {
            const v = symbolView(views, s)
            verify(v !== null)
            verify(v.visible)
            verify(findChild(v, "componentLoader").item !== null)
        }
    }

    // A page left takes its views out of the window at once and ends and deletes them over the
    // turns that follow, also while their label boxes are still being made; a page edited or
    // removed meanwhile runs none of their bindings against what it deleted.
    function test_leftPageLetsGoOfItsViews_data() {
        return [{ tag: "label boxes made", settled: true, edited: false },
                { tag: "label boxes still coming", settled: false, edited: false },
                { tag: "page edited first", settled: true, edited: true }]
    }

    function test_leftPageLetsGoOfItsViews(data) {
        FlowSheet.createNewSheet("Left")
        const left = FlowSheet.activeSheetSpace
        FlowSheet.activeSheetSpace = testCase.page
        const valves = []
        for (let i = 0; i < 64; ++i) {
            valves.push(left.createNewSymbol("Valve", Qt.point(1020 + 90 * (i % 8),
                                                               1020 + 70 * Math.floor(i / 8))))
            valves[i].label.visible = true
        }
        for (let i = 1; i < valves.length; ++i) {
            const line = left.createNewLine(valves[i - 1].symbolPoints.get(1))
            line.replaceRoutePoint(1, valves[i].symbolPoints.get(0))
        }
        const view = makeSheet({ sheetDelegate: left })
        const symbolViews = findChild(view, "symbolViews")
        const lineViews = findChild(view, "lineViews")
        compare(symbolViews.count, 64)
        if (data.settled) {
            tryCompare(lineViews, "count", 63)
            tryCompare(findChild(view, "viewport"), "filled", true)
        }
        const made = []
        for (const views of [symbolViews, lineViews]) {
            for (let i = 0; i < views.count; ++i) {
                if (views.itemAt(i))
                    made.push(views.itemAt(i))
            }
        }
        verify(made.length >= 32)
        verify(made.every(v => v.visible))
        const labels = made.map(v => findChild(v, "labelLoader")).filter(l => l !== null)
        verify(labels.length >= 32)
        if (data.settled) {
            compare(made.length, 64 + 63)
            tryVerify(() => labels.every(l => l.status === Loader.Ready))
        } else {
            // Made asynchronously: none is there yet.
            verify(labels.every(l => l.status === Loader.Loading))
        }

        view.sheetDelegate = testCase.page
        compare(symbolViews.count, 0)
        compare(lineViews.count, 0)
        verify(made.every(v => v.parent === null && !v.visible))
        if (data.edited) {
            left.removeElement(left.allLines.get(0))
            left.removeElement(valves[0])
            compare(left.allSymbols.size, 63)
        }
        const index = FlowSheet.allSheetSpaces.indexOf(left)
        verify(index >= 0)
        FlowSheet.removeSheet(index)
        // A deleted view's properties read as undefined.
        tryVerify(() => made.every(v => v.objectName === undefined))
    }

    property bool probeCollected: false

    Component {
        id: probeComponent

        QtObject {
            Component.onDestruction: testCase.probeCollected = true
        }
    }

    // What the views of a large page held on the script heap is collected once they are all
    // deleted, not left to a later collection while the next page is made: an object only a
    // dropped script value held goes with them.
    function test_largePageLeftIsCollected() {
        FlowSheet.createNewSheet("Large")
        const large = FlowSheet.activeSheetSpace
        FlowSheet.activeSheetSpace = testCase.page
        for (let i = 0; i < 600; ++i) {
            const valve = large.createNewSymbol("Valve", Qt.point(1000 + 25 * (i % 30),
                                                                  1000 + 25 * Math.floor(i / 30)))
            valve.label.visible = false
        }
        const view = makeSheet({ sheetDelegate: large })
        const symbolViews = findChild(view, "symbolViews")
        tryCompare(findChild(view, "viewport"), "filled", true)
        compare(symbolViews.count, 600)
        let made = 0
        for (let i = 0; i < symbolViews.count; ++i)
            made += symbolViews.itemAt(i) ? 1 : 0
        compare(made, 600)
        gc()
        testCase.probeCollected = false
        probeComponent.createObject(null)
        view.sheetDelegate = testCase.page
        compare(symbolViews.count, 0)
        tryVerify(() => testCase.probeCollected, 5000, "nothing collected after the views went")
        FlowSheet.removeSheet(FlowSheet.allSheetSpaces.indexOf(large))
    }

    // Holds a view in no window. A view without any parent would be the collector's to destroy:
    // it may do so from inside any script, a binding of that very view included, and the
    // view's destruction handlers would then tear down the item whose binding is running.
    QtObject {
        id: noWindow
    }

    function outlineOf(layer, box) {
        const corner = box.mapToItem(layer, -5, 0)
        for (let i = 0; i < layer.children.length; ++i) {
            const child = layer.children[i]
            if (Math.abs(child.x - corner.x) < 0.01 && Math.abs(child.y - corner.y) < 0.01)
                return child
        }
        return null
    }

    // Outside edit mode the label boxes' outlines are drawn together above every symbol, each
    // where its box is, following it, hidden with its symbol's view, and out of the way of the
    // pointer; in edit mode each goes back into its box, under the size handles.
    function test_labelOutlinesFollowTheirBoxes() {
        const view = makeSheet()
        const a = testCase.page.createNewSymbol("Valve", Qt.point(1200, 1200))
        const b = testCase.page.createNewSymbol("Valve", Qt.point(1400, 1200))
        const symbols = findChild(view, "symbolViews")
        const layer = findChild(view, "labelOutlines")
        verify(layer)
        compare(layer.enabled, false)
        // Above every symbol view: the view's last child.
        compare(view.children[view.children.length - 1], layer)
        waitForRendering(view)
        tryVerify(() => symbolView(symbols, a) && symbolView(symbols, b))
        const viewA = symbolView(symbols, a)
        const viewB = symbolView(symbols, b)
        tryVerify(() => findChild(viewA, "labelLoader").item && findChild(viewB, "labelLoader").item)
        const boxA = findChild(viewA, "labelLoader").item
        const boxB = findChild(viewB, "labelLoader").item
        tryCompare(layer.children, "length", 2)
        let outline = outlineOf(layer, boxA)
        verify(outline)
        verify(outlineOf(layer, boxB) !== outline)
        compare(outline.width, boxA.width + 10)
        compare(outline.height, boxA.height)
        verify(outline.visible)
        compare(outline.border.color, boxA.palette.dark)

        // Drawn: the outline's colour on the box's left edge, half way down, the fill's just
        // inside it.
        waitForRendering(view)
        const edge = boxA.mapToItem(testCase, -5, boxA.height / 2)
        const image = grabImage(testCase)
        const near = (c, d) => Math.abs(c.r - d.r) + Math.abs(c.g - d.g) + Math.abs(c.b - d.b) < 0.06
        const onEdge = image.pixel(Math.round(edge.x), Math.floor(edge.y))
        verify(near(onEdge, boxA.palette.dark), "edge " + onEdge)
        const inside = image.pixel(Math.round(edge.x) + 3, Math.floor(edge.y))
        verify(near(inside, boxA.palette.button), "inside " + inside)

        // The symbol moved by the model: the outline goes with its box.
        a.location = Qt.point(1250, 1300)
        tryVerify(() => outlineOf(layer, boxA) === outline)

        // Far from the window: hidden with the symbol's view, shown again when it comes back.
        a.location = Qt.point(3600, 3600)
        tryVerify(() => !viewA.visible)
        verify(!outline.visible)
        a.location = Qt.point(1200, 1200)
        tryVerify(() => viewA.visible)
        verify(outline.visible)
        tryVerify(() => outlineOf(layer, boxA) === outline)

        // Edit mode: back in the box, as wide and as placed; then in the layer again.
        view.editable = true
        tryVerify(() => outline.parent === boxA)
        compare(outline.x, -5)
        compare(outline.y, 0)
        compare(outline.width, boxA.width + 10)
        compare(layer.children.length, 0)
        view.editable = false
        tryVerify(() => outline.parent === layer)
        verify(outlineOf(layer, boxA) === outline)
        compare(layer.children.length, 2)
    }

    // Outside edit and control mode nothing on the views takes a press or a wheel, so they are
    // out of pointer delivery, and look no different for it; hovering a stale value still tells
    // why. Control mode and editing bring them back.
    function test_viewsTakeThePointerOnlyWhereSomeoneActs() {
        const device = seams.countingDevice()
        device.objectName = "Dummy"
        const p = device.dummy1
        p.name = "Tank2"
        const view = makeSheet()
        const s = testCase.page.createNewSymbol("Valve", Qt.point(1200, 1200))
        s.controlParameter = p
        const symbols = findChild(view, "symbolViews")
        const lines = findChild(view, "lineViews")
        tryVerify(() => symbolView(symbols, s) && findChild(symbolView(symbols, s), "labelLoader").item)
        const box = findChild(symbolView(symbols, s), "labelLoader").item
        const row = findChild(box, "controlRow")
        tryCompare(row, "status", Loader.Ready)
        tryVerify(() => row.item.text !== "")
        const value = findChild(row.item, "value")
        const name = findChild(box, "name")
        tryCompare(symbols, "enabled", false)
        compare(lines.enabled, false)
        compare(name.color, view.palette.text)
        compare(value.color, view.palette.text)
        // The colours follow the page's palette while the views are out.
        view.palette.text = "#aa2211"
        tryCompare(name, "color", Qt.color("#aa2211"))
        compare(value.color, Qt.color("#aa2211"))

        device.readyRequirement = Device.Disabled
        verify(row.item.stale)
        compare(value.color, view.palette.placeholderText)
        const at = value.mapToItem(testCase, value.width / 2, value.height / 2)
        mouseMove(testCase, at.x, at.y)
        const tip = value.ToolTip.toolTip
        tryVerify(() => tip.visible && tip.parent === value)
        verify(tip.text.startsWith("Dummy switched off"), tip.text)
        mouseMove(testCase, 5, 5)
        tryVerify(() => !tip.visible)
        device.readyRequirement = Device.Optional
        compare(symbols.enabled, false)

        FlowSheet.currentMode = FlowSheet.Control
        tryCompare(symbols, "enabled", true)
        compare(lines.enabled, true)
        FlowSheet.currentMode = FlowSheet.Normal
        tryCompare(symbols, "enabled", false)
        view.editable = true
        compare(symbols.enabled, true)
        compare(lines.enabled, true)
        view.editable = false
        compare(symbols.enabled, false)
    }

    // A symbol made while the view is in no window is made whole at once.
    function test_viewOutsideAWindowMakesEverything() {
        const far = testCase.page.createNewSymbol("Valve", Qt.point(3600, 3600))
        // What the engine says of an item given no item to sit in.
        ignoreWarning("QQmlComponent: Created graphical object was not placed in the graphics scene.")
        const view = createTemporaryObject(sheetComponent, noWindow,
                                           { sheetDelegate: testCase.page })
        compare(view.Window.window, null)
        const farView = symbolView(findChild(view, "symbolViews"), far)
        verify(farView.shown)
        verify(findChild(farView, "componentLoader").item !== null)
    }
}
