import QtQuick
import QtTest
import app.flowsheet
import zel.core

TestCase {
    id: testCase

    name: "SymbolOverlay"
    width: 800
    height: 600
    visible: true
    when: windowShown

    Component {
        id: viewComponent

        SymbolView {}
    }

    property SheetSpace page: null

    function initTestCase() {
        FlowSheet.createNewSheet("Overlay")
        testCase.page = FlowSheet.activeSheetSpace
    }

    // The views of a case go after its cleanup, so the page is emptied as the next one begins.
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

    // A location read from a symbol follows the symbol; this one stays.
    function copy(p) {
        return Qt.point(p.x, p.y)
    }

    function makeSymbol(x, y) {
        const s = testCase.page.createNewSymbol("Valve", Qt.point(x, y))
        // The label box is not what these cases press on.
        s.label.visible = false
        return s
    }

    function makeView(symbol) {
        return createTemporaryObject(viewComponent, testCase,
                                     { modelData: symbol, editable: true })
    }

    // Left-button press at the centre of `item`, moves by each displacement, release.
    function drag(item, moves, button) {
        const b = button === undefined ? Qt.LeftButton : button
        const start = testCase.mapFromItem(item, item.width / 2, item.height / 2)
        mousePress(testCase, start.x, start.y, b)
        let last = start
        for (const m of moves) {
            last = Qt.point(start.x + m[0], start.y + m[1])
            mouseMove(testCase, last.x, last.y, -1, b)
        }
        mouseRelease(testCase, last.x, last.y, b)
    }

    function handles(view) {
        const loader = findChild(view, "handleLoader")
        if (!loader || !loader.item)
            return []
        const found = []
        for (let i = 0; i < loader.item.children.length; ++i) {
            const child = loader.item.children[i]
            if (child.sourcePoint !== undefined)
                found.push(child)
        }
        return found
    }

    function test_click_data() {
        return [
            { tag: "none", modifiers: Qt.NoModifier, selected: true, otherSelected: false },
            { tag: "ctrl", modifiers: Qt.ControlModifier, selected: true, otherSelected: true },
            { tag: "shift", modifiers: Qt.ShiftModifier, selected: false, otherSelected: true },
            { tag: "alt", modifiers: Qt.AltModifier, selected: false, otherSelected: true },
            { tag: "ctrl+shift", modifiers: Qt.ControlModifier | Qt.ShiftModifier,
              selected: false, otherSelected: true },
        ]
    }

    function test_click(data) {
        const s = makeSymbol(200, 200)
        const other = makeSymbol(400, 200)
        testCase.page.selectOne(other)
        const view = makeView(s)
        const area = findChild(view, "symbolArea")
        mouseClick(area, area.width / 2, area.height / 2, Qt.LeftButton, data.modifiers)
        compare(s.selected, data.selected)
        compare(other.selected, data.otherSelected)
        if (data.modifiers === Qt.ControlModifier) {
            // A second Control-click takes it out again, the rest stays.
            mouseClick(area, area.width / 2, area.height / 2, Qt.LeftButton, data.modifiers)
            verify(!s.selected)
            verify(other.selected)
        }
    }

    function test_doubleClickIsOneClick() {
        const s = makeSymbol(200, 200)
        const area = findChild(makeView(s), "symbolArea")
        mouseDoubleClickSequence(area, area.width / 2, area.height / 2, Qt.LeftButton,
                                 Qt.ControlModifier)
        // Two toggles would leave it unselected.
        verify(s.selected)
    }

    function test_rightButtonPasses() {
        const s = makeSymbol(200, 200)
        const area = findChild(makeView(s), "symbolArea")
        const at = copy(s.location)
        drag(area, [[30, 20]], Qt.RightButton)
        mouseClick(area, area.width / 2, area.height / 2, Qt.RightButton)
        verify(!s.selected)
        compare(s.location, at)
    }

    function test_dragUnselectedMovesItAlone() {
        const s = makeSymbol(200, 200)
        const other = makeSymbol(400, 200)
        testCase.page.selectOne(other)
        const otherAt = copy(other.location)
        const at = copy(s.location)
        const view = makeView(s)
        drag(findChild(view, "symbolArea"), [[5, 5], [20, 30]])
        verify(s.selected)
        verify(!other.selected)
        compare(s.location, testCase.page.snapToGrid(Qt.point(at.x + 20, at.y + 30)))
        compare(other.location, otherAt)
        // The view follows its symbol.
        compare(view.x, s.location.x)
        compare(view.y, s.location.y)
    }

    function test_dragSelectedMovesSelection() {
        const s = makeSymbol(200, 200)
        const other = makeSymbol(400, 200)
        const third = makeSymbol(600, 200)
        testCase.page.selectOne(s)
        other.selected = true
        const at = copy(s.location)
        const otherAt = copy(other.location)
        const thirdAt = copy(third.location)
        // Every step moves from the recorded places by the total displacement.
        drag(findChild(makeView(s), "symbolArea"), [[10, 0], [20, 0], [40, -20]])
        compare(s.location, testCase.page.snapToGrid(Qt.point(at.x + 40, at.y - 20)))
        compare(other.location, testCase.page.snapToGrid(Qt.point(otherAt.x + 40, otherAt.y - 20)))
        compare(third.location, thirdAt)
        verify(s.selected && other.selected && !third.selected)
    }

    function test_smallMoveIsAClick() {
        const s = makeSymbol(200, 200)
        const at = copy(s.location)
        drag(findChild(makeView(s), "symbolArea"), [[2, 2]])
        verify(s.selected)
        compare(s.location, at)
    }

    // A whole-number delta rounds halves away from zero, on both sides.
    function test_wholePoint_data() {
        return [
            { tag: "-2.5", v: -2.5, r: -3 },
            { tag: "2.5", v: 2.5, r: 3 },
            { tag: "-2.4", v: -2.4, r: -2 },
            { tag: "0.5", v: 0.5, r: 1 },
            { tag: "-0.5", v: -0.5, r: -1 },
        ]
    }

    function test_wholePoint(data) {
        const s = makeSymbol(200, 200)
        const overlay = findChild(makeView(s), "symbolArea").parent
        compare(overlay.wholePoint(Qt.point(data.v, -data.v)), Qt.point(data.r, -data.r))
    }

    function test_handlesFollowSelection() {
        const s = makeSymbol(200, 200)
        const view = makeView(s)
        compare(handles(view).length, 0)
        testCase.page.selectOne(s)
        const hs = handles(view)
        compare(hs.length, s.symbolPoints.size)
        verify(hs.length > 0)
        for (const h of hs) {
            compare(h.x, h.sourcePoint.offset.x - 5)
            compare(h.y, h.sourcePoint.offset.y - 5)
            compare(h.width, 10)
            compare(h.color, Qt.color("grey"))
            compare(h.border.color, Qt.color("black"))
        }
        // Leaving edit mode drops the overlay, its handles with it.
        view.editable = false
        tryVerify(() => findChild(view, "symbolArea") === null)
        verify(s.selected)
    }

    function test_handleHover() {
        const s = makeSymbol(200, 200)
        const view = makeView(s)
        testCase.page.selectOne(s)
        const h = handles(view)[0]
        mouseMove(h, 5, 5)
        compare(h.color, Qt.color("yellow"))
        compare(testCase.page.hoveredRoutePoint, h.sourcePoint)
        mouseMove(testCase, 5, 5)
        compare(testCase.page.hoveredRoutePoint, null)
        compare(h.color, Qt.color("grey"))
    }

    function test_handleDragDoesNothing() {
        const s = makeSymbol(200, 200)
        const view = makeView(s)
        testCase.page.selectOne(s)
        const at = copy(s.location)
        const h = handles(view)[0]
        const start = testCase.mapFromItem(h, 5, 5)
        mousePress(testCase, start.x, start.y)
        mouseMove(testCase, start.x + 30, start.y + 20, -1, Qt.LeftButton)
        mouseRelease(testCase, start.x + 30, start.y + 20)
        compare(s.location, at)
        compare(testCase.page.drawLine, null)
        compare(testCase.page.allLines.size, 0)
    }

    function test_handlesDrawALine() {
        const s = makeSymbol(200, 200)
        const t = makeSymbol(400, 200)
        const view = makeView(s)
        const otherView = makeView(t)
        testCase.page.selectOne(s)
        const start = handles(view)[0]
        const startPoint = start.sourcePoint
        mouseClick(start, 5, 5)
        verify(testCase.page.drawLine !== null)
        // Beginning deselects everything, this symbol's handles go.
        verify(!s.selected)
        compare(handles(view).length, 0)
        t.selected = true
        const end = handles(otherView)[0]
        const endPoint = end.sourcePoint
        mouseClick(end, 5, 5)
        compare(testCase.page.drawLine, null)
        compare(testCase.page.allLines.size, 1)
        const line = testCase.page.allLines.get(0)
        verify(line.selected)
        const points = line.routePoints
        compare(points.get(0), startPoint)
        compare(points.get(points.size - 1), endPoint)
        compare(testCase.page.hoveredRoutePoint, null)
    }

    Component {
        id: repeaterComponent

        Repeater {
            model: testCase.page.allSymbols.model

            SymbolView {
                editable: true
            }
        }
    }

    // Removing the symbol, and taking it back by undo, while its overlay, handles and label box
    // are up in a page's row.
    function test_removedWhileLoaded() {
        const rows = createTemporaryObject(repeaterComponent, testCase)
        const s = makeSymbol(200, 200)
        s.label.visible = true
        testCase.page.selectOne(s)
        tryCompare(rows, "count", 1)
        const view = rows.itemAt(0)
        tryVerify(() => findChild(view, "labelLoader").status === Loader.Ready)
        verify(handles(view).length > 0)
        mouseMove(handles(view)[0], 5, 5)
        testCase.page.removeElement(s)
        compare(rows.count, 0)
        compare(testCase.page.hoveredRoutePoint, null)
        testCase.page.history.rewindCluster()
        compare(rows.count, 1)
        testCase.page.history.forwardCluster()
        compare(rows.count, 0)
    }
}
