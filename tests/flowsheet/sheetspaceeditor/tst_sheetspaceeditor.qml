import QtQuick
import QtTest
import app.flowsheet
import zel.core

TestCase {
    id: testCase

    name: "SheetSpaceEditor"
    width: 800
    height: 600
    visible: true
    when: windowShown

    Component {
        id: editorComponent

        SheetSpaceEditor {
            editable: true
        }
    }

    // Something else that can take the focus, as another panel does.
    TextInput {
        id: elsewhere

        x: 790
        y: 590
        width: 10
        height: 10
        z: 1
    }

    // A toolbox entry being dragged: its class name, copied.
    Rectangle {
        id: entry

        property var className: "Valve"

        width: 10
        height: 10
        z: 2
        Drag.hotSpot.x: 0
        Drag.hotSpot.y: 0
    }

    property SheetSpace page: null
    property var editor: null
    property Symbol a: null
    property Symbol b: null
    property Line line: null
    property int cases: 0

    // Two valves 400 apart and a straight line between them along y = 110, on a page of its
    // own shown at scale 1 from the window's corner.
    function init() {
        FlowSheet.createNewSheet("Editor " + testCase.cases++)
        testCase.page = FlowSheet.activeSheetSpace
        FlowSheet.currentMode = FlowSheet.Edit
        testCase.a = testCase.page.createNewSymbol("Valve", Qt.point(100, 100))
        testCase.b = testCase.page.createNewSymbol("Valve", Qt.point(500, 100))
        testCase.a.label.visible = false
        testCase.b.label.visible = false
        testCase.line = testCase.page.createNewLine(testCase.a.symbolPoints.get(1))
        testCase.line.replaceRoutePoint(1, testCase.b.symbolPoints.get(0))
        testCase.page.selectAll(false)
        entry.className = "Valve"
        entry.Drag.supportedActions = Qt.CopyAction
        failOnWarning(/.*/)
        testCase.editor = createTemporaryObject(editorComponent, testCase,
                                                { sheetDelegate: testCase.page })
        tryVerify(() => testCase.line.dimensions.width > 0)
        mouseMove(testCase, 700, 500)
    }

    function cleanup() {
        entry.Drag.active = false
        FlowSheet.currentMode = FlowSheet.Normal
    }

    function rubberBand() {
        return findChild(testCase.editor, "selectingRectangle")
    }

    // The rectangle spans anchor and pointer whichever way the drag goes, and selects what has
    // its centre (symbols) or both ends (lines) inside.
    function test_rubberBand_data() {
        return [
            { tag: "down right", from: Qt.point(50, 50), to: Qt.point(250, 200) },
            { tag: "up left", from: Qt.point(250, 200), to: Qt.point(50, 50) },
            { tag: "both valves and the line", from: Qt.point(50, 50),
              to: Qt.point(540, 200), both: true },
        ]
    }

    function test_rubberBand(data) {
        const band = rubberBand()
        verify(!band.visible)
        mousePress(testCase.editor, data.from.x, data.from.y)
        // Just past the drag threshold first: there the band is anchored.
        const sx = Math.sign(data.to.x - data.from.x)
        const sy = Math.sign(data.to.y - data.from.y)
        mouseMove(testCase.editor, data.from.x + 6 * sx, data.from.y + 6 * sy)
        mouseMove(testCase.editor, data.from.x + 12 * sx, data.from.y + 12 * sy)
        const steps = 5
        for (let i = 1; i <= steps; ++i)
            mouseMove(testCase.editor, data.from.x + (data.to.x - data.from.x) * i / steps,
                      data.from.y + (data.to.y - data.from.y) * i / steps)
        verify(band.visible)
        compare(band.color, Qt.color("lightblue"))
        compare(band.border.color, Qt.color("darkblue"))
        compare(band.opacity, 0.3)
        verify(band.width > 0 && band.height > 0)
        // The anchor is where the handler became active, past the drag threshold.
        fuzzyCompare(band.x, Math.min(data.from.x, data.to.x), 13)
        fuzzyCompare(band.x + band.width, Math.max(data.from.x, data.to.x), 13)
        fuzzyCompare(band.y, Math.min(data.from.y, data.to.y), 13)
        fuzzyCompare(band.y + band.height, Math.max(data.from.y, data.to.y), 13)
        verify(testCase.editor.activeFocus)
        mouseRelease(testCase.editor, data.to.x, data.to.y)
        verify(!band.visible)
        verify(testCase.a.selected)
        compare(testCase.b.selected, data.both === true)
        compare(testCase.line.selected, data.both === true)
    }

    function test_taps() {
        // On empty canvas: selection and focus item go.
        testCase.page.selectOne(testCase.a)
        mouseClick(testCase.editor, 700, 400)
        verify(testCase.editor.activeFocus)
        verify(!testCase.a.selected)
        compare(testCase.page.focusItem, null)
        // On the line: it alone is selected and in focus.
        testCase.a.selected = true
        mouseClick(testCase.editor, 300, 110)
        verify(testCase.line.selected)
        verify(!testCase.a.selected)
        compare(testCase.page.focusItem, testCase.line)
        // The right button takes the focus, cancels a line being drawn and changes nothing
        // else.
        elsewhere.forceActiveFocus()
        testCase.page.beginDrawLine(testCase.b.symbolPoints.get(1))
        verify(testCase.page.drawLine !== null)
        const lines = testCase.page.allLines.size
        testCase.a.selected = true
        mouseClick(testCase.editor, 700, 400, Qt.RightButton)
        verify(testCase.editor.activeFocus)
        compare(testCase.page.drawLine, null)
        compare(testCase.page.allLines.size, lines - 1)
        verify(testCase.a.selected)
    }

    // The first tap selects the line, the second puts a route point on it.
    function test_doubleTap_data() {
        return [
            { tag: "on the line", at: Qt.point(300, 110), points: 3 },
            { tag: "empty canvas", at: Qt.point(300, 400), points: 2 },
        ]
    }

    function test_doubleTap(data) {
        compare(testCase.line.routePoints.size, 2)
        seams.doubleTapAt(testCase.editor, data.at.x, data.at.y)
        compare(testCase.line.routePoints.size, data.points)
        compare(testCase.line.selected, data.points === 3)
        compare(testCase.page.allLines.size, 1)
    }

    // The loose end follows the pointer unless a route point is hovered; what lies near the
    // pointer is marked either way.
    function test_looseEnd() {
        testCase.page.beginDrawLine(testCase.a.symbolPoints.get(0))
        const drawn = testCase.page.drawLine
        verify(drawn !== null)
        const end = drawn.routePoints.get(drawn.routePoints.length - 1)
        mouseMove(testCase.editor, 333, 444)
        compare(end.location, Qt.point(333, 444))
        compare(end.direction, Angles.Unknown)
        const target = testCase.b.symbolPoints.get(1)
        testCase.page.hoveredRoutePoint = target
        compare(end.location, target.absoluteLocation)
        mouseMove(testCase.editor, 505, 110)
        compare(end.location, target.absoluteLocation)
        verify(testCase.b.selected)
        verify(!testCase.a.selected)
        testCase.page.hoveredRoutePoint = null
    }

    // Leaving Edit cancels drawing and clears the selection; losing the focus cancels drawing
    // and keeps the selection. Neither leaves anything to redo.
    function test_cancelled_data() {
        return [
            { tag: "mode left", focus: false },
            { tag: "focus lost", focus: true },
        ]
    }

    function test_cancelled(data) {
        testCase.editor.forceActiveFocus()
        testCase.page.beginDrawLine(testCase.a.symbolPoints.get(0))
        testCase.a.selected = true
        compare(testCase.page.allLines.size, 2)
        if (data.focus)
            elsewhere.forceActiveFocus()
        else
            FlowSheet.currentMode = FlowSheet.Control
        compare(testCase.page.drawLine, null)
        compare(testCase.page.allLines.size, 1)
        compare(testCase.a.selected, data.focus)
        testCase.page.history.forwardCluster()
        compare(testCase.page.allLines.size, 1)
    }

    // Outside Edit the taps and the rubber band do nothing.
    function test_notEditing() {
        FlowSheet.currentMode = FlowSheet.Normal
        testCase.a.selected = true
        mouseClick(testCase.editor, 700, 400)
        verify(testCase.a.selected)
        mousePress(testCase.editor, 50, 50)
        mouseMove(testCase.editor, 150, 150)
        mouseMove(testCase.editor, 250, 250)
        verify(!rubberBand().visible)
        mouseRelease(testCase.editor, 250, 250)
        verify(testCase.a.selected)
    }

    // A toolbox entry dropped at (23, 37) makes a symbol centred at (20, 40), the only one
    // selected; any other drop is refused and makes nothing.
    function test_drop_data() {
        return [
            { tag: "toolbox entry", className: "Pump", actions: Qt.CopyAction, edit: true,
              made: true },
            { tag: "copy or move", className: "Pump", actions: Qt.CopyAction | Qt.MoveAction,
              edit: true, made: true },
            { tag: "no class name", className: undefined, actions: Qt.CopyAction, edit: true,
              made: false },
            { tag: "empty class name", className: "", actions: Qt.CopyAction, edit: true,
              made: false },
            { tag: "move only", className: "Pump", actions: Qt.MoveAction, edit: true,
              made: false },
            { tag: "not editing", className: "Pump", actions: Qt.CopyAction, edit: false,
              made: false },
        ]
    }

    function test_drop(data) {
        if (!data.edit)
            FlowSheet.currentMode = FlowSheet.Control
        testCase.a.selected = true
        entry.className = data.className
        entry.Drag.supportedActions = data.actions
        entry.x = 400
        entry.y = 400
        entry.Drag.active = true
        entry.x = 23
        entry.y = 37
        const action = entry.Drag.drop()
        compare(testCase.page.allSymbols.size, data.made ? 3 : 2)
        compare(action, data.made ? Qt.CopyAction : Qt.IgnoreAction)
        if (!data.made) {
            verify(testCase.a.selected)
            return
        }
        const made = testCase.page.allSymbols.get(2)
        compare(made.className, "Pump")
        compare(Qt.point(made.location.x + made.width / 2, made.location.y + made.height / 2),
                Qt.point(20, 40))
        verify(made.selected)
        verify(!testCase.a.selected)
        compare(testCase.page.focusItem, made)
    }

    // Without a page (none given, or the shown one deleted) every gesture does nothing and
    // says nothing (init fails the case on any warning). The view has no size of its own then.
    function test_noPage_data() {
        return [
            { tag: "made without a page", deleted: false },
            { tag: "page deleted while shown", deleted: true },
        ]
    }

    function test_noPage(data) {
        let editor = testCase.editor
        if (data.deleted) {
            testCase.page.selectOne(testCase.a)
            editor.forceActiveFocus()
            FlowSheet.removeSheet(FlowSheet.allSheetSpaces.indexOf(testCase.page))
            compare(editor.sheetDelegate, null)
            editor.width = 800
            editor.height = 600
        } else {
            // Alone in the window, so that nothing beneath it takes what it refuses.
            editor.visible = false
            editor = createTemporaryObject(editorComponent, testCase,
                                           { sheetDelegate: null, width: 800, height: 600 })
            compare(editor.sheetDelegate, null)
        }
        const pages = FlowSheet.allSheetSpaces.length
        const symbols = []
        for (let i = 0; i < pages; ++i)
            symbols.push(FlowSheet.allSheetSpaces.get(i).allSymbols.size)

        mouseClick(editor, 300, 110)
        mouseClick(editor, 700, 400, Qt.RightButton)
        seams.doubleTapAt(editor, 300, 110)
        mousePress(editor, 50, 50)
        for (let i = 1; i <= 4; ++i)
            mouseMove(editor, 50 + 50 * i, 50 + 40 * i)
        verify(!findChild(editor, "selectingRectangle").visible)
        mouseRelease(editor, 250, 210)
        mouseMove(editor, 333, 444)

        entry.className = "Pump"
        entry.x = 400
        entry.y = 400
        entry.Drag.active = true
        entry.x = 23
        entry.y = 37
        compare(entry.Drag.drop(), Qt.IgnoreAction)
        entry.Drag.active = false

        editor.forceActiveFocus()
        elsewhere.forceActiveFocus()
        FlowSheet.currentMode = FlowSheet.Control
        FlowSheet.currentMode = FlowSheet.Edit

        compare(editor.sheetDelegate, null)
        compare(FlowSheet.allSheetSpaces.length, pages)
        for (let i = 0; i < pages; ++i)
            compare(FlowSheet.allSheetSpaces.get(i).allSymbols.size, symbols[i])
    }
}
