import QtQuick
import QtTest
import app.flowsheet
import zel.core

TestCase {
    id: testCase

    name: "SymbolView"
    width: 800
    height: 600
    visible: true
    when: windowShown

    Component {
        id: viewComponent

        SymbolView {}
    }

    Component {
        id: spyComponent

        SignalSpy {}
    }

    property SheetSpace page: null

    function initTestCase() {
        FlowSheet.createNewSheet("Symbols")
        testCase.page = FlowSheet.activeSheetSpace
    }

    function emptyPage() {
        while (testCase.page.allSymbols.size > 0)
            testCase.page.removeElement(testCase.page.allSymbols.get(0))
    }

    function init() {
        emptyPage()
        failOnWarning(/.*/)
    }

    function cleanupTestCase() {
        emptyPage()
    }

    function makeView(symbol, editable) {
        return createTemporaryObject(viewComponent, testCase,
                                     { modelData: symbol, editable: editable === true })
    }

    // The rectangle the turned component view covers, in the symbol view's coordinates.
    function coveredRect(view) {
        const item = findChild(view, "componentLoader").item
        const corners = [[0, 0], [item.width, 0], [0, item.height], [item.width, item.height]]
                .map(c => view.mapFromItem(item, c[0], c[1]))
        const xs = corners.map(p => Math.round(p.x))
        const ys = corners.map(p => Math.round(p.y))
        return Qt.rect(Math.min(...xs), Math.min(...ys), Math.max(...xs) - Math.min(...xs),
                       Math.max(...ys) - Math.min(...ys))
    }

    function test_rotation_data() {
        return [
            { tag: "0", angle: Angles.Angle_0, turned: false },
            { tag: "90", angle: Angles.Angle_90, turned: true },
            { tag: "180", angle: Angles.Angle_180, turned: false },
            { tag: "270", angle: Angles.Angle_270, turned: true },
        ]
    }

    function test_rotation(data) {
        const s = testCase.page.createNewSymbol("Valve", Qt.point(300, 300))
        s.rotation = data.angle
        const view = makeView(s, true)
        const w = s.width
        const h = s.height
        compare(Qt.point(view.x, view.y), s.location)
        compare(view.width, w)
        compare(view.height, h)
        const loader = findChild(view, "componentLoader")
        tryVerify(() => loader.item !== null)
        compare(loader.rotation, data.angle * 90)
        compare(loader.item.width, w)
        // Turned about the view's centre.
        const expected = data.turned ? Qt.rect(w / 2 - h / 2, h / 2 - w / 2, h, w)
                                     : Qt.rect(0, 0, w, h)
        compare(coveredRect(view), Qt.rect(Math.round(expected.x), Math.round(expected.y),
                                           expected.width, expected.height))
        // The overlay's sensitive area turns the same way.
        compare(findChild(view, "symbolArea").rotation, data.angle * 90)
    }

    function test_loaderLives() {
        const s = testCase.page.createNewSymbol("Valve", Qt.point(300, 300))
        const view = makeView(s, false)
        const component = findChild(view, "componentLoader")
        const label = findChild(view, "labelLoader")
        const overlay = findChild(view, "overlayLoader")
        verify(component.item !== null)
        compare(String(component.source).endsWith("components/ValveView.qml"), true)
        const first = component.item
        compare(first.symbol, s)
        // A new symbol shows its label, made asynchronously.
        tryVerify(() => label.item !== null)
        compare(label.item.symbolData, s)
        compare(label.item.editable, false)
        compare(overlay.item, null)

        view.editable = true
        verify(overlay.item !== null)
        compare(overlay.item.parent, view)
        compare(overlay.item.width, view.width)
        compare(overlay.item.symbolData, s)
        compare(label.item.editable, true)

        s.location = Qt.point(500, 100)
        compare(Qt.point(view.x, view.y), s.location)
        compare(component.item, first)

        s.label.visible = false
        compare(label.item, null)
        s.label.visible = true
        tryVerify(() => label.item !== null)

        view.editable = false
        compare(overlay.item, null)
        compare(component.item, first)
        verify(label.item !== null)
    }

    function test_repaint_data() {
        return [
            { tag: "canvas", className: "Mixer", repaints: true },
            { tag: "layered", className: "Valve", repaints: false },
        ]
    }

    function test_repaint(data) {
        const s = testCase.page.createNewSymbol(data.className, Qt.point(300, 300))
        s.label.visible = false
        const view = makeView(s, false)
        const item = findChild(view, "componentLoader").item
        verify(item !== null)
        compare(item instanceof ComponentView, data.repaints)
        if (data.repaints) {
            // A shown canvas paints once on its own; a request paints it again.
            const spy = createTemporaryObject(spyComponent, testCase,
                                              { target: item, signalName: "painted" })
            tryVerify(() => spy.count > 0)
            const before = spy.count
            s.updateVisual()
            tryVerify(() => spy.count > before)
        } else {
            s.updateVisual()
        }
    }

    // A kind without a view file: the load failure is a warning, the loader stays empty, and
    // place, size, overlay, label box and repaint requests go on as for any symbol.
    function test_noViewFile() {
        const s = testCase.page.createNewSymbol("Plaque", Qt.point(300, 300))
        compare(s.className, "Plaque")
        testCase.page.selectOne(s)
        ignoreWarning(/PlaqueView\.qml/)
        const view = makeView(s, true)
        const component = findChild(view, "componentLoader")
        compare(component.item, null)
        compare(component.status, Loader.Error)
        compare(Qt.rect(view.x, view.y, view.width, view.height),
                Qt.rect(s.location.x, s.location.y, 60, 40))
        const overlay = findChild(view, "overlayLoader")
        verify(overlay.item !== null)
        compare(overlay.item.width, 60)
        tryVerify(() => findChild(view, "labelLoader").item !== null)
        compare(findChild(view, "labelLoader").item.symbolData, s)
        // No item to repaint: ignored, no warning.
        s.updateVisual()
        s.location = Qt.point(100, 120)
        compare(Qt.point(view.x, view.y), s.location)
        // The overlay still moves it.
        const area = findChild(view, "symbolArea")
        mousePress(area, 30, 20)
        mouseMove(area, 50, 40)
        mouseRelease(area, 50, 40)
        compare(s.location, Qt.point(120, 140))
    }

    // Destroyed while every loader holds an item: no binding runs against the symbol.
    function test_teardown() {
        const s = testCase.page.createNewSymbol("Valve", Qt.point(300, 300))
        testCase.page.selectOne(s)
        const view = makeView(s, true)
        tryVerify(() => findChild(view, "labelLoader").item !== null)
        verify(findChild(view, "handleLoader").item !== null)
        view.destroy()
        wait(0)
        compare(testCase.page.allSymbols.size, 1)
    }

    // Shown in a page's repeater, removed by the page and brought back by undo.
    function test_removedAndUndone() {
        const holder = createTemporaryObject(repeaterComponent, testCase)
        const s = testCase.page.createNewSymbol("Valve", Qt.point(300, 300))
        testCase.page.selectOne(s)
        tryCompare(holder, "count", 1)
        tryVerify(() => findChild(holder.itemAt(0), "labelLoader").item !== null)
        testCase.page.removeElement(s)
        compare(holder.count, 0)
        testCase.page.history.rewindCluster()
        compare(holder.count, 1)
        compare(holder.itemAt(0).modelData, testCase.page.allSymbols.get(0))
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
}
