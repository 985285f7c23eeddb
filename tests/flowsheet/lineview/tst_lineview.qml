import QtQuick
import QtTest
import app.flowsheet
import zel.core

TestCase {
    id: testCase

    name: "LineView"
    width: 800
    height: 600
    visible: true
    when: windowShown

    Component {
        id: lineComponent

        LineView {}
    }

    property SheetSpace page: null
    property Symbol a: null
    property Symbol b: null
    property Line line: null
    // The line's own corner between the two valves.
    property RoutePoint corner: null
    property int cases: 0

    function initTestCase() {
        FlowSheet.createNewSheet("Lines")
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

    // Two valves and a line between them over a corner at (300, 300).
    function init() {
        // A page of its own for each case: drawn and cancelled lines leave nothing behind.
        FlowSheet.createNewSheet("Lines " + testCase.cases++)
        testCase.page = FlowSheet.activeSheetSpace
        failOnWarning(/.*/)
        testCase.a = testCase.page.createNewSymbol("Valve", Qt.point(100, 100))
        testCase.b = testCase.page.createNewSymbol("Valve", Qt.point(500, 100))
        testCase.a.label.visible = false
        testCase.b.label.visible = false
        testCase.line = testCase.page.createNewLine(testCase.a.symbolPoints.get(0))
        testCase.line.replaceRoutePoint(1, testCase.b.symbolPoints.get(1))
        testCase.line.insertRoutePoint(1, Qt.point(300, 300))
        testCase.corner = testCase.line.routePoints.get(1)
        tryVerify(() => testCase.line.dimensions.width > 0)
    }

    function cleanupTestCase() {
        emptyPage()
    }

    function makeView(l, editable) {
        return createTemporaryObject(lineComponent, testCase,
                                     { modelData: l, editable: editable !== false })
    }

    function handles(view) {
        const found = []
        for (let i = 0; i < view.children.length; ++i) {
            const child = view.children[i]
            if (child.endPoint !== undefined)
                found.push(child)
        }
        return found
    }

    function handleOf(view, point) {
        return handles(view).find(h => h.modelData === point)
    }

    function test_handlesAndColours() {
        const view = makeView(testCase.line)
        compare(view.backgroundColor, view.palette.base)
        compare(view.x, testCase.line.location.x)
        compare(view.width, testCase.line.dimensions.width)
        compare(handles(view).length, 0)
        testCase.line.selected = true
        const hs = handles(view)
        compare(hs.length, 3)
        compare(hs.map(h => h.modelData), [testCase.line.routePoints.get(0), testCase.corner,
                                           testCase.line.routePoints.get(2)])
        compare(hs.map(h => String(h.color)),
                [String(Qt.color("grey")), String(Qt.color("red")), String(Qt.color("grey"))])
        for (const h of hs) {
            const centre = testCase.mapFromItem(h, h.radius, h.radius)
            const expected = testCase.mapFromItem(view, h.modelData.absoluteLocation.x - view.x,
                                                  h.modelData.absoluteLocation.y - view.y)
            compare(centre, expected)
            compare(h.border.color, Qt.color("black"))
        }
        const c = handleOf(view, testCase.corner)
        mouseMove(c, 5, 5)
        compare(c.color, Qt.color("yellow"))
        compare(testCase.page.hoveredRoutePoint, testCase.corner)
        mouseMove(testCase, 790, 590)
        compare(testCase.page.hoveredRoutePoint, null)
        view.editable = false
        compare(handles(view).length, 0)
        view.editable = true
        testCase.line.selected = false
        compare(handles(view).length, 0)
    }

    // The hovered point deleted under the pointer, by its own handle or with its line: the
    // page forgets it, no handle or binding warns, and the restored point can be hovered again.
    function test_hoveredPointDestroyed_data() {
        return [
            { tag: "right click", removeLine: false },
            { tag: "line removed", removeLine: true },
        ]
    }

    function test_hoveredPointDestroyed(data) {
        const view = makeView(testCase.line)
        testCase.line.selected = true
        const c = handleOf(view, testCase.corner)
        mouseMove(c, 5, 5)
        compare(testCase.page.hoveredRoutePoint, testCase.corner)
        if (data.removeLine)
            testCase.page.removeElement(testCase.line)
        else
            mouseClick(c, 5, 5, Qt.RightButton)
        compare(testCase.page.hoveredRoutePoint, null)
        if (data.removeLine)
            return
        compare(handles(view).length, 2)
        mouseMove(testCase, 790, 590)
        compare(testCase.page.hoveredRoutePoint, null)
        testCase.page.history.rewindCluster()
        compare(testCase.line.routePoints.size, 3)
        testCase.corner = testCase.line.routePoints.get(1)
        const restored = handleOf(view, testCase.corner)
        verify(restored !== undefined)
        mouseMove(restored, 5, 5)
        compare(testCase.page.hoveredRoutePoint, testCase.corner)
        compare(restored.color, Qt.color("yellow"))
    }

    function test_redrawRepaints() {
        const view = makeView(testCase.line)
        // The view repaints on every redraw the line sends after a re-route.
        const spy = createTemporaryObject(spyComponent, testCase,
                                          { target: testCase.line, signalName: "redraw" })
        testCase.corner.location = Qt.point(300, 350)
        tryVerify(() => spy.count > 0)
        compare(view.y, testCase.line.location.y)
    }

    Component {
        id: spyComponent

        SignalSpy {}
    }

    // Where a dragged x (and y) lands: whole numbers, then the nearest multiple of 10.
    function test_snappedDrag_data() {
        return [
            { tag: "104", to: 104, lands: 100, button: Qt.LeftButton },
            { tag: "105", to: 105, lands: 110, button: Qt.LeftButton },
            { tag: "-105", to: -105, lands: -110, button: Qt.LeftButton },
            { tag: "right 104", to: 104, lands: 100, button: Qt.RightButton },
        ]
    }

    function test_snappedDrag(data) {
        const view = makeView(testCase.line)
        testCase.line.selected = true
        const h = handleOf(view, testCase.corner)
        const start = testCase.mapFromItem(h, h.radius, h.radius)
        const d = data.to - 300
        mousePress(testCase, start.x, start.y, data.button)
        mouseMove(testCase, start.x + d / 2, start.y + d / 2, -1, data.button)
        mouseMove(testCase, start.x + d, start.y + d, -1, data.button)
        mouseRelease(testCase, start.x + d, start.y + d, data.button)
        compare(testCase.corner.location, Qt.point(data.lands, data.lands))
        // A drag is no click: nothing deleted, no line begun.
        compare(testCase.line.routePoints.size, 3)
        compare(testCase.page.drawLine, null)
    }

    function test_rightClickRemoves() {
        const view = makeView(testCase.line)
        testCase.line.selected = true
        // A symbol point stays.
        const end = handleOf(view, testCase.line.routePoints.get(0))
        mouseClick(end, 5, 5, Qt.RightButton)
        compare(testCase.line.routePoints.size, 3)
        // An interior point goes, the line stays.
        mouseClick(handleOf(view, testCase.corner), 5, 5, Qt.RightButton)
        compare(testCase.line.routePoints.size, 2)
        compare(testCase.page.allLines.size, 1)
        compare(handles(view).length, 2)
    }

    function test_cascadeRemoval() {
        const view = makeView(testCase.line)
        testCase.line.selected = true
        // A second line from valve a's other point ends on the corner.
        const branch = testCase.page.createNewLine(testCase.a.symbolPoints.get(1))
        branch.replaceRoutePoint(1, testCase.corner)
        compare(testCase.page.allLines.size, 2)
        mouseClick(handleOf(view, testCase.corner), 5, 5, Qt.RightButton)
        compare(testCase.page.allLines.size, 1)
        compare(testCase.page.allLines.get(0), testCase.line)
    }

    function test_drawFromAndToHandles() {
        const view = makeView(testCase.line)
        testCase.line.selected = true
        mouseClick(handleOf(view, testCase.corner), 5, 5, Qt.LeftButton)
        const drawn = testCase.page.drawLine
        verify(drawn !== null)
        // Beginning deselects everything: the handles go.
        verify(!testCase.line.selected)
        compare(handles(view).length, 0)
        testCase.line.selected = true
        mouseClick(handleOf(view, testCase.line.routePoints.get(2)), 5, 5, Qt.LeftButton)
        compare(testCase.page.drawLine, null)
        compare(testCase.page.allLines.size, 2)
        verify(drawn.selected)
        const points = drawn.routePoints
        compare(points.get(0), testCase.corner)
        compare(points.get(points.size - 1), testCase.line.routePoints.get(2))
    }

    function test_rightClickCancelsDrawing() {
        const view = makeView(testCase.line)
        testCase.line.selected = true
        mouseClick(handleOf(view, testCase.corner), 5, 5, Qt.LeftButton)
        verify(testCase.page.drawLine !== null)
        compare(testCase.page.allLines.size, 2)
        testCase.line.selected = true
        mouseClick(handleOf(view, testCase.corner), 5, 5, Qt.RightButton)
        compare(testCase.page.drawLine, null)
        compare(testCase.page.allLines.size, 1)
        // The corner is still there and the cancelled line cannot be redone.
        compare(testCase.line.routePoints.size, 3)
        testCase.page.history.forwardCluster()
        compare(testCase.page.allLines.size, 1)
    }

    function test_lineRemovedWhileHandlesShown() {
        const view = makeView(testCase.line)
        testCase.line.selected = true
        mouseMove(handleOf(view, testCase.corner), 5, 5)
        compare(testCase.page.hoveredRoutePoint, testCase.corner)
        testCase.page.selectOne(testCase.line)
        testCase.page.removeSelection()
        compare(testCase.page.allLines.size, 0)
        testCase.page.history.rewindCluster()
        compare(testCase.page.allLines.size, 1)
    }
}
