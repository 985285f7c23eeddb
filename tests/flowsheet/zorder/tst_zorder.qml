import QtQuick
import QtTest
import app.core
import app.flowsheet
import zel.core

TestCase {
    id: testCase

    name: "ZOrder"
    width: 600
    height: 300
    visible: true
    when: windowShown

    Component {
        id: settingsComponent

        ZOrderSettings {}
    }

    Component {
        id: spyComponent

        SignalSpy {}
    }

    Component {
        id: backgroundComponent

        ToolboxBackground {
            width: 100
            height: 100
        }
    }

    property SheetSpace page: null
    property int cases: 0

    // Three valves and three lines between them, on a page of its own.
    function init() {
        FlowSheet.createNewSheet("Order " + testCase.cases++)
        testCase.page = FlowSheet.activeSheetSpace
        const symbols = []
        for (let i = 0; i < 3; ++i) {
            const s = testCase.page.createNewSymbol("Valve", Qt.point(100 + 200 * i, 100))
            s.label.visible = false
            symbols.push(s)
        }
        for (let i = 0; i < 3; ++i) {
            const l = testCase.page.createNewLine(symbols[i].symbolPoints.get(1))
            l.replaceRoutePoint(1, symbols[(i + 1) % 3].symbolPoints.get(0))
        }
        ProjectManager.shouldSave = false
        failOnWarning(/.*/)
    }

    function listOf(kind) {
        return kind === "symbol" ? testCase.page.allSymbols : testCase.page.allLines
    }

    function entries(list) {
        const found = []
        for (let i = 0; i < list.size; ++i)
            found.push(list.get(i))
        return found
    }

    function button(settings, name) {
        const found = findChild(settings, name)
        verify(found !== null, name)
        return found
    }

    // Which element is clicked, which button, and the order that follows (indices of the
    // order before the click).
    function test_move_data() {
        const rows = []
        for (const kind of ["symbol", "line"]) {
            rows.push({ tag: kind + " first to front", kind: kind, at: 0, front: true,
                        order: [1, 2, 0], moves: true })
            rows.push({ tag: kind + " second to last to front", kind: kind, at: 1,
                        front: true, order: [0, 2, 1], moves: true })
            rows.push({ tag: kind + " last to back", kind: kind, at: 2, front: false,
                        order: [2, 0, 1], moves: true })
            rows.push({ tag: kind + " last to front", kind: kind, at: 2, front: true,
                        order: [0, 1, 2], moves: false })
            rows.push({ tag: kind + " first to back", kind: kind, at: 0, front: false,
                        order: [0, 1, 2], moves: false })
        }
        return rows
    }

    function test_move(data) {
        const list = listOf(data.kind)
        const other = listOf(data.kind === "symbol" ? "line" : "symbol")
        const before = entries(list)
        const otherBefore = entries(other)
        const target = before[data.at]
        const settings = createTemporaryObject(settingsComponent, testCase, { target: target })
        const records = createTemporaryObject(spyComponent, testCase,
                                              { target: testCase.page.history,
                                                signalName: "changed" })
        mouseClick(button(settings, data.front ? "moveToFrontButton" : "moveToBackButton"))
        compare(entries(list), data.order.map(i => before[i]))
        // Each kind keeps to its own list: lines stay below every symbol.
        compare(entries(other), otherBefore)
        compare(records.count, data.moves ? 1 : 0)
        // Marked on every click, also when nothing moved.
        verify(ProjectManager.shouldSave)
        if (!data.moves)
            return
        testCase.page.history.rewindCluster()
        compare(entries(list), before)
    }

    // The buttons' texts, and the panel background every flowsheet panel shares.
    function test_faces() {
        const settings = createTemporaryObject(settingsComponent, testCase,
                                               { target: testCase.page.allSymbols.get(0) })
        compare(button(settings, "moveToFrontButton").text, "Move to Front")
        compare(button(settings, "moveToBackButton").text, "Move to Back")
        // Side by side within a panel's 180-pixel column.
        settings.width = 180
        const back = button(settings, "moveToBackButton")
        tryVerify(() => !isPolishScheduled(settings))
        verify(back.x + back.width <= 180)
        verify(back.x >= button(settings, "moveToFrontButton").width)
        const background = createTemporaryObject(backgroundComponent, testCase)
        compare(background.color, background.palette.window)
        compare(background.border.color, background.palette.shadow)
        compare(background.border.width, 1)
        compare(background.opacity, 0.9)
        compare(background.radius, 4)
    }
}
