import QtQuick
import QtTest
import QtQuick.Controls
import app.bottompanel
import app.core
import zel.core

TestCase {
    id: testCase

    name: "ControllersTab"
    width: 1500
    height: 700
    visible: true
    when: windowShown

    Component {
        id: tabComponent

        ControllersTab {
            width: 1500
            height: 700
        }
    }

    function init() {
        AccountManager.activeRole.manualControl = true
    }

    function cleanup() {
        fixture.clear()
    }

    function makeTab() {
        return createTemporaryObject(tabComponent, testCase)
    }

    function list(tab) {
        return findChild(tab, "controllerList")
    }

    function rows(tab) {
        const view = list(tab)
        const found = []
        for (let i = 0; i < view.count; ++i)
            found.push(view.itemAtIndex(i))
        return found
    }

    // The rows once the list has made a delegate for each of its `n` controllers.
    function settledRows(tab, n) {
        tryCompare(list(tab), "count", n)
        tryVerify(() => rows(tab).every(r => r !== null))
        return rows(tab)
    }

    function titles(tab) {
        const content = findChild(tab, "columnHeader").contentItem
        return Array.prototype.filter.call(content.children, c => c.text !== undefined)
    }

    function loop(name) {
        return fixture.controller(fixture.parameter(name + "In", 0),
                                  fixture.parameter(name + "Out", 0),
                                  fixture.parameter(name + "Sp", 0))
    }

    function test_header() {
        const tab = makeTab()
        const header = findChild(tab, "columnHeader")
        verify(header.font.bold)
        verify(Qt.colorEqual(header.background.color, tab.palette.highlight))
        const shown = titles(tab)
        compare(shown.map(t => t.text), ["State", "Input", "Setpoint", "Output",
                                         "Accumulator Mode", "Accumulator",
                                         "Accumulator Limit"])
        compare(shown.map(t => t.width), [80, 180, 180, 180, 120, 180, 180])
        compare(shown[0].x, 10)
        compare(shown[0].horizontalAlignment, Text.AlignHCenter)
        for (const t of shown) {
            verify(Qt.colorEqual(t.color, tab.palette.highlightedText), t.text)
            // Whole, within its column: a long title takes a second line.
            verify(t.contentWidth <= t.width, t.text + ": " + t.contentWidth + " in " + t.width)
            verify(t.y >= 0 && t.y + t.height <= header.contentItem.height, t.text)
        }
        // The filler takes the rest.
        const content = header.contentItem
        const filler = content.children[content.children.length - 1]
        compare(filler.x + filler.width, content.width)
    }

    // Every title reads whole within its column, in as many lines as it needs, and no two
    // titles meet: "Accumulator Mode" ran into "Accumulator" in one bold line.
    function test_titlesWhole() {
        const tab = makeTab()
        const shown = titles(tab)
        waitForRendering(tab)
        for (let i = 0; i < shown.length; ++i) {
            const t = shown[i]
            verify(t.contentWidth <= t.width + 0.5, t.text + " " + t.contentWidth + " > " + t.width)
            verify(t.contentHeight <= t.height + 0.5, t.text + " " + t.contentHeight + " > "
                   + t.height)
            if (i > 0) {
                const left = shown[i - 1]
                const leftEnd = left.x + (left.horizontalAlignment === Text.AlignHCenter
                                          ? (left.width + left.contentWidth) / 2
                                          : left.contentWidth)
                verify(leftEnd < t.x, left.text + " reaches " + leftEnd + ", " + t.text
                       + " starts at " + t.x)
            }
        }
        compare(findChild(tab, "columnHeader").height >= shown[4].contentHeight, true)
    }

    function test_empty() {
        const tab = makeTab()
        compare(list(tab).count, 0)
        verify(Qt.colorEqual(tab.background.color, tab.palette.base))
        verify(list(tab).clip)
        compare(list(tab).boundsBehavior, Flickable.StopAtBounds)
        verify(list(tab).ScrollBar.vertical !== null)
    }

    // Each title stands over its column.
    function test_titlesOverColumns() {
        const c = fixture.batchController(fixture.parameter("I", 0), fixture.parameter("O", 0),
                                          fixture.parameter("S", 0), fixture.parameter("A", 0),
                                          fixture.parameter("L", 0))
        const tab = makeTab()
        const row = settledRows(tab, 1)[0]
        const names = ["stateBox", "inputRow", "setpointRow", "outputRow", "modeBox",
                       "accumulatorRow", "limitRow"]
        tryVerify(() => findChild(row, "limitRow") !== null)
        const shown = titles(tab)
        for (let i = 0; i < names.length; ++i) {
            const item = findChild(row, names[i])
            compare(item.mapToItem(tab, 0, 0).x, shown[i].mapToItem(tab, 0, 0).x, names[i])
            compare(item.width, shown[i].width, names[i])
        }
    }

    // Real devices' controllers come and go while the tab is shown; the bands keep
    // alternating by the rows' new places.
    function test_rowsFollowTheControllers() {
        const tab = makeTab()
        const pid = fixture.softPid(fixture.parameter("T", 20), fixture.parameter("Heat", 0))
        const modular = fixture.modularController(fixture.parameter("F", 0),
                                                  fixture.parameter("Valve", 0),
                                                  fixture.parameter("FSp", 0))
        const hyst = fixture.hysteresisSwitch(fixture.parameter("Demand", 0))
        const last = loop("Last")
        const shown = settledRows(tab, 4)
        compare(shown.map(r => r.modelData), [pid.controller, modular, hyst.controller, last])
        const base = String(tab.palette.base)
        const alternate = String(tab.palette.alternateBase)
        compare(shown.map(r => String(r.color)), [base, alternate, base, alternate])
        for (const r of shown)
            compare(r.width, list(tab).width)
        fixture.destroyObject(modular)
        settledRows(tab, 3)
        tryVerify(() => rows(tab).map(r => r.modelData).every(
                      (c, i) => c === [pid.controller, hyst.controller, last][i]), 5000,
                  rows(tab).map(r => String(r.modelData)).join())
        const after = rows(tab)
        tryVerify(() => Qt.colorEqual(rows(tab)[1].color, tab.palette.alternateBase))
        compare(after.map(r => String(r.color)), [base, alternate, base])
        // A new controller is the last row, whatever made it.
        const added = loop("Added")
        compare(settledRows(tab, 4)[3].modelData, added)
        compare(String(rows(tab)[3].color), alternate)
    }

    function test_manyRowsScroll() {
        for (let i = 0; i < 30; ++i)
            loop("L" + i)
        const tab = makeTab()
        const view = list(tab)
        tryCompare(view, "count", 30)
        verify(view.contentHeight > view.height)
        const header = findChild(tab, "columnHeader")
        const headerY = header.mapToItem(tab, 0, 0).y
        view.positionViewAtEnd()
        compare(header.mapToItem(tab, 0, 0).y, headerY)
        verify(view.contentY > 0)
        // Flicking past the end stops at the last row.
        const end = view.contentY
        mouseDrag(view, view.width / 2, view.height / 2, 0, -400)
        tryCompare(view, "moving", false)
        compare(view.contentY, end)
    }
}
