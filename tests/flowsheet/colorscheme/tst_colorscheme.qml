import QtQuick
import QtTest
import app.components
import app.flowsheet
import zel.core

TestCase {
    id: testCase

    name: "ColorScheme"
    width: 800
    height: 600
    visible: true
    when: windowShown

    Component {
        id: sheetComponent

        SheetSpaceView {
            x: -1000
            y: -1000
        }
    }

    Component {
        id: spyComponent

        SignalSpy {}
    }

    property SheetSpace page: null

    function initTestCase() {
        FlowSheet.createNewSheet("Schemes")
        testCase.page = FlowSheet.activeSheetSpace
    }

    function cleanup() {
        palettes.setDark(false)
    }

    function cleanupTestCase() {
        testCase.page.selectAll(true)
        testCase.page.removeSelection()
    }

    function pageState() {
        const out = []
        for (let i = 0; i < testCase.page.allSymbols.size; ++i) {
            const s = testCase.page.allSymbols.get(i)
            out.push(s.className + "@" + s.location.x + "," + s.location.y + "/" + s.rotation)
        }
        for (let i = 0; i < testCase.page.allLines.size; ++i) {
            const l = testCase.page.allLines.get(i)
            out.push("line " + l.routePoints.size + "@" + l.location.x + "," + l.location.y)
        }
        return out
    }

    function test_flipRedrawsOnce() {
        failOnWarning(/.*/)
        const a = testCase.page.createNewSymbol("Valve", Qt.point(1200, 1200))
        const b = testCase.page.createNewSymbol("Mixer", Qt.point(1500, 1200))
        const line = testCase.page.createNewLine(a.symbolPoints.get(0))
        line.replaceRoutePoint(1, b.symbolPoints.get(0))
        makeSheet()
        tryVerify(() => line.dimensions.width > 0)
        wait(0)
        const before = pageState()
        const spies = [a, b].map(s => createTemporaryObject(spyComponent, testCase,
                                                             { target: s, signalName: "updateVisual" }))
        const lineSpy = createTemporaryObject(spyComponent, testCase,
                                              { target: line, signalName: "redraw" })
        palettes.setDark(true)
        verify(PaletteScheme.dark)
        compare(spies.map(s => s.count), [1, 1])
        compare(lineSpy.count, 1)
        palettes.setDark(false)
        verify(!PaletteScheme.dark)
        compare(spies.map(s => s.count), [2, 2])
        compare(lineSpy.count, 2)
        compare(pageState(), before)
    }

    function makeSheet(properties) {
        const p = properties || {}
        if (p.sheetDelegate === undefined)
            p.sheetDelegate = testCase.page
        return createTemporaryObject(sheetComponent, testCase, p)
    }

    function test_flipWithoutPage() {
        failOnWarning(/.*/)
        makeSheet({ sheetDelegate: null })
        palettes.setDark(true)
        verify(PaletteScheme.dark)
    }
}
