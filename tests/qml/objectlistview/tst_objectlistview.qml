import QtQuick
import QtQuick.Controls
import QtTest
import zel.core
import app.core
import app.icons
import app.dialogs

TestCase {
    id: testCase
    name: "ObjectListView"
    visible: true
    when: windowShown
    width: 400
    height: 400

    property var params: ({})

    function initTestCase() {
        for (const name of ["Pump", "Valve", "Heater", "Mixer", "Fan"])
            params[name] = fixture.parameter(name)
        lists.hide(params["Fan"])
    }

    Component {
        id: viewComponent
        ObjectListView {
            width: 300
            height: 300
        }
    }

    // A host whose rows offer the move, as a derived delegate may.
    Component {
        id: movingViewComponent
        ObjectListView {
            id: movingView
            width: 300
            height: 300
            delegate: ObjectListViewDelegate {
                model: movingView.objectModel
                width: movingView.width
                supportedActions: Qt.MoveAction | Qt.CopyAction
            }
        }
    }

    // Visible parameters only, sorted by name: Heater, Mixer, Pump, Valve.
    Component {
        id: visibleComponent
        FilterListModel {
            sourceModel: Context.namedParameters
        }
    }

    SignalSpy {
        id: selectedSpy
        signalName: "objectSelected"
    }

    SignalSpy {
        id: droppedSpy
        signalName: "dropped"
    }

    function objects(names) { return names.map(n => params[n]) }

    function makeView(model, component) {
        const view = createTemporaryObject(component ?? viewComponent, testCase,
                                           { objectModel: model })
        verify(view)
        selectedSpy.clear()
        selectedSpy.target = view
        droppedSpy.clear()
        droppedSpy.target = view
        waitForRendering(view)
        return view
    }

    function listOf(view) { return findChild(view, "objectList") }
    function row(view, index) {
        listOf(view).forceLayout()
        const item = listOf(view).itemAtIndex(index)
        verify(item, "row " + index)
        return item
    }
    function shownNames(view) {
        const list = listOf(view)
        list.forceLayout()
        const names = []
        for (let i = 0; i < list.count; ++i)
            names.push(list.itemAtIndex(i).text)
        return names
    }

    // A ZelList is shown through its own item model and followed at once; the rows get the
    // ZelList itself as their model.
    function test_zelListRows() {
        const list = lists.list(objects(["Pump", "Valve", "Heater"]))
        const view = makeView(list)
        compare(listOf(view).model, list.model)
        compare(shownNames(view), ["Pump", "Valve", "Heater"])
        compare(row(view, 0).model, list)
        compare(row(view, 0).modelData, params["Pump"])
        compare(view.currentIndex, 0)

        list.append(params["Mixer"])
        compare(shownNames(view), ["Pump", "Valve", "Heater", "Mixer"])
        list.remove(1)
        compare(shownNames(view), ["Pump", "Heater", "Mixer"])
        list.move(2, 0)
        compare(shownNames(view), ["Mixer", "Pump", "Heater"])
        compare(row(view, 2).index, 2)

        // A row follows its object's name.
        params["Heater"].name = "Boiler"
        compare(row(view, 2).text, "Boiler")
        params["Heater"].name = "Heater"
    }

    // Any other model is shown directly: a filter model of parameters, here without the hidden
    // one.
    function test_plainModelRows() {
        const model = createTemporaryObject(visibleComponent, testCase)
        const view = makeView(model)
        compare(listOf(view).model, model)
        compare(shownNames(view), ["Heater", "Mixer", "Pump", "Valve"])
        compare(row(view, 1).model, model)
        compare(row(view, 1).modelData, params["Mixer"])
    }

    // The model may change while the view is shown; the rows and their model follow.
    function test_modelChangedWhileShown() {
        const first = lists.list(objects(["Pump"]))
        const second = lists.list(objects(["Valve", "Mixer"]))
        const view = makeView(first)
        compare(shownNames(view), ["Pump"])
        view.objectModel = second
        compare(shownNames(view), ["Valve", "Mixer"])
        compare(row(view, 1).model, second)
        view.objectModel = createTemporaryObject(visibleComponent, testCase)
        compare(shownNames(view), ["Heater", "Mixer", "Pump", "Valve"])
        view.objectModel = second
        second.remove(0)
        compare(shownNames(view), ["Mixer"])
    }

    function test_emptyModel() {
        const view = makeView(lists.list())
        compare(listOf(view).count, 0)
        compare(view.currentIndex, -1)
        view.forceActiveFocus()
        keyClick(Qt.Key_Return)
        compare(selectedSpy.count, 0)
    }

    // A double-click makes the row current and chooses its object once, on the name and beside
    // it; Return chooses the current row's object, the keypad's Enter does not.
    function test_choosing_data() {
        return [
            { tag: "double-click on the name", how: "name" },
            { tag: "double-click beside the name", how: "beside" },
            { tag: "Return", how: "return" },
            { tag: "keypad Enter", how: "enter" },
        ]
    }

    function test_choosing(data) {
        const view = makeView(lists.list(objects(["Pump", "Valve", "Heater"])))
        const target = row(view, 2)
        if (data.how === "name") {
            mouseDoubleClickSequence(findChild(target, "nameLabel"), 5, 5)
        } else if (data.how === "beside") {
            mouseDoubleClickSequence(target, target.width - 40, target.height / 2)
        } else {
            view.forceActiveFocus()
            view.currentIndex = 2
            keyClick(data.how === "return" ? Qt.Key_Return : Qt.Key_Enter)
        }
        compare(view.currentIndex, 2)
        compare(selectedSpy.count, data.how === "enter" ? 0 : 1)
        if (selectedSpy.count)
            compare(selectedSpy.signalArguments[0][0], params["Heater"])
    }

    // A click makes the row current and gives it the focus; a move shorter than the drag
    // threshold is still a click. Up and Down move the current row.
    function test_clickAndKeys() {
        const view = makeView(lists.list(objects(["Pump", "Valve", "Heater"])))
        const dragArea = findChild(row(view, 1), "dragArea")
        mousePress(dragArea, 5, 5)
        mouseMove(dragArea, 5 + dragArea.drag.threshold - 1, 5)
        mouseRelease(dragArea, 5 + dragArea.drag.threshold - 1, 5)
        compare(view.currentIndex, 1)
        verify(row(view, 1).activeFocus)
        verify(listOf(view).activeFocus)
        keyClick(Qt.Key_Down)
        compare(view.currentIndex, 2)
        keyClick(Qt.Key_Up)
        keyClick(Qt.Key_Up)
        compare(view.currentIndex, 0)
        mouseClick(row(view, 2), row(view, 2).width - 40, 5)
        compare(view.currentIndex, 2)
        compare(selectedSpy.count, 0)
    }

    // startDrag() clicks the row first and carries the name alone; the default row offers the
    // link only, and a drop that takes it leaves a plain model as it was.
    function test_dragFromDefaultRow() {
        const model = createTemporaryObject(visibleComponent, testCase)
        const view = makeView(model)
        const dragged = row(view, 2)
        const dragArea = findChild(dragged, "dragArea")
        compare(dragged.supportedActions, Qt.LinkAction)
        compare(dragArea.supportedActions, Qt.LinkAction)
        compare(dragArea.imageItem, null)
        const mime = dragArea.startDrag()
        compare(Object.keys(mime), ["text/plain"])
        compare(mime["text/plain"], "Pump")
        compare(view.currentIndex, 2)
        verify(dragged.activeFocus)

        // Dropped back onto the view, whose host accepts it.
        view.dropped.connect(drop => drop.acceptProposedAction())
        const action = dragInjector.dropOn(view, 10, 250, mime, 0, dragArea.supportedActions)
        compare(action, Qt.LinkAction)
        dragArea.dragFinished(action)
        compare(shownNames(view), ["Heater", "Mixer", "Pump", "Valve"])
    }

    // A row offering the move is taken out of its ZelList only when the drop was accepted as
    // a move, at the index it has by then.
    function test_dragEnd_data() {
        return [
            { tag: "move", action: Qt.MoveAction, names: ["Pump", "Heater"] },
            { tag: "copy", action: Qt.CopyAction, names: ["Pump", "Valve", "Heater"] },
            { tag: "link", action: Qt.LinkAction, names: ["Pump", "Valve", "Heater"] },
            { tag: "not accepted", action: Qt.IgnoreAction, names: ["Pump", "Valve", "Heater"] },
            { tag: "move after an insertion above", action: Qt.MoveAction, insertAbove: true,
              names: ["Mixer", "Pump", "Heater"] },
        ]
    }

    function test_dragEnd(data) {
        const list = lists.list(objects(["Pump", "Valve", "Heater"]))
        const view = makeView(list, movingViewComponent)
        const dragArea = findChild(row(view, 1), "dragArea")
        compare(dragArea.startDrag()["text/plain"], "Valve")
        if (data.insertAbove)
            list.insert(0, params["Mixer"])
        dragArea.dragFinished(data.action)
        compare(lists.names(list), data.names)
    }

    // A move within one list, the insertion at the target and the removal of the dragged
    // row, is one step of the list's history.
    function test_moveIsOneUndoStep() {
        const list = lists.list(objects(["Pump", "Valve", "Heater"]))
        const view = makeView(list, movingViewComponent)
        lists.tick()
        list.append(params["Mixer"])
        lists.tick()
        const dragArea = findChild(row(view, 0), "dragArea")
        dragArea.startDrag()
        list.insert(3, params["Pump"])
        lists.tick()
        dragArea.dragFinished(Qt.MoveAction)
        compare(lists.names(list), ["Valve", "Heater", "Pump", "Mixer"])
        lists.tick()

        list.objectHistory.rewindCluster()
        compare(lists.names(list), ["Pump", "Valve", "Heater", "Mixer"])
        list.objectHistory.rewindCluster()
        compare(lists.names(list), ["Pump", "Valve", "Heater"])
        list.objectHistory.forwardCluster()
        list.objectHistory.forwardCluster()
        compare(lists.names(list), ["Valve", "Heater", "Pump", "Mixer"])

        // The cluster has closed: the next edit is a step of its own.
        lists.tick()
        list.remove(0)
        list.objectHistory.rewindCluster()
        compare(lists.names(list), ["Valve", "Heater", "Pump", "Mixer"])
    }

    // Drops on the view reach the host untouched; the view accepts none itself. containsDrag
    // is true while a drag hovers anywhere over it.
    function test_dropsHandedToHost() {
        const view = makeView(lists.list(objects(["Pump"])))
        compare(view.containsDrag, false)
        dragInjector.enter(view, 150, 10, { "text/plain": "Valve" })
        compare(view.containsDrag, true)
        dragInjector.moveTo(view, 150, 250)
        compare(view.containsDrag, true)
        dragInjector.leave()
        compare(view.containsDrag, false)
        compare(droppedSpy.count, 0)

        let seen = null
        view.dropped.connect(drop => seen = { text: drop.getDataAsString("text/plain"),
                                              other: drop.getDataAsString("application/x-other"),
                                              proposed: drop.proposedAction })
        compare(dragInjector.dropOn(view, 150, 250, { "text/plain": "Valve",
                                                      "application/x-other": "extra" },
                                    Qt.ShiftModifier), Qt.IgnoreAction)
        compare(droppedSpy.count, 1)
        compare(seen, { text: "Valve", other: "extra", proposed: Qt.MoveAction })
        compare(view.containsDrag, false)
        compare(shownNames(view), ["Pump"])
    }

    // The modifiers choose the action the drop proposes, within what the drag offers; a host
    // that accepts the proposal ends the drag with it.
    function test_proposedAction_data() {
        const all = Qt.CopyAction | Qt.MoveAction | Qt.LinkAction
        return [
            { tag: "none", mod: 0, offered: all, proposed: Qt.CopyAction },
            { tag: "Shift", mod: Qt.ShiftModifier, offered: all, proposed: Qt.MoveAction },
            { tag: "Ctrl", mod: Qt.ControlModifier, offered: all, proposed: Qt.CopyAction },
            { tag: "Ctrl+Shift", mod: Qt.ControlModifier | Qt.ShiftModifier, offered: all,
              proposed: Qt.LinkAction },
            { tag: "link only", mod: Qt.ShiftModifier, offered: Qt.LinkAction,
              proposed: Qt.LinkAction },
            { tag: "move only", mod: 0, offered: Qt.MoveAction, proposed: Qt.MoveAction },
        ]
    }

    function test_proposedAction(data) {
        const view = makeView(lists.list(objects(["Pump"])))
        let proposed = -1
        view.dropped.connect(drop => {
            proposed = drop.proposedAction
            drop.acceptProposedAction()
        })
        compare(dragInjector.proposedAction(data.mod, data.offered), data.proposed)
        compare(dragInjector.dropOn(view, 20, 200, { "text/plain": "Pump" }, data.mod,
                                    data.offered), data.proposed)
        compare(proposed, data.proposed)
    }

    // The drag area covers the glyph and the name as far as they need room, nothing more; a
    // long name is cut at the right and the glyph stays whole.
    function test_rowContent() {
        params["Mixer"].name = "Mixer_with_a_name_far_too_long_for_the_row_it_stands_in_" +
                               "and_then_some_more"
        const view = makeView(lists.list(objects(["Pump", "Mixer"])))
        const shortRow = row(view, 0)
        const shortArea = findChild(shortRow, "dragArea")
        const glyph = findChild(shortRow, "dragHandle")
        compare(glyph.text, MaterialSymbols.drag_indicator)
        compare(glyph.text, "\ue945")
        compare(glyph.font.family, MaterialSymbols.fontFamily)
        compare(glyph.font.pixelSize, 20)
        compare(shortArea.x, 0)
        compare(shortArea.y, 0)
        verify(shortArea.width < shortRow.contentItem.width)
        compare(shortArea.width, shortArea.implicitWidth)

        const longRow = row(view, 1)
        const longArea = findChild(longRow, "dragArea")
        const label = findChild(longRow, "nameLabel")
        compare(longArea.width, longRow.contentItem.width)
        compare(label.elide, Text.ElideRight)
        compare(label.textFormat, Text.PlainText)
        verify(label.truncated)
        fuzzyCompare(findChild(longRow, "dragHandle").width,
                     findChild(longRow, "dragHandle").implicitWidth, 0.5)
        params["Mixer"].name = "Mixer"
    }

    // The label's colour by state; names are never markup.
    function test_labelColour_data() {
        return [
            { tag: "plain", enabled: true, current: false, colour: "text" },
            { tag: "current", enabled: true, current: true, colour: "highlightedText" },
            { tag: "disabled", enabled: false, current: false, colour: "disabled" },
            { tag: "disabled and current", enabled: false, current: true, colour: "disabled" },
        ]
    }

    function test_labelColour(data) {
        const marked = Qt.createQmlObject("import QtQml; QtObject { property string name: " +
                                          "'<b>Valve</b>' }", testCase)
        const view = makeView(lists.list([params["Pump"], marked]))
        view.currentIndex = data.current ? 1 : 0
        view.enabled = data.enabled
        const label = findChild(row(view, 1), "nameLabel")
        const expected = data.colour === "disabled" ? label.palette.disabled.text
                                                    : label.palette[data.colour]
        verify(Qt.colorEqual(label.color, expected), label.color + " " + expected)
        compare(label.text, "<b>Valve</b>")
        compare(label.textFormat, Text.PlainText)
        view.destroy()
        marked.destroy()
    }
}
