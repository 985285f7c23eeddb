import QtQuick
import QtQuick.Controls
import QtTest
import zel.core
import app.core
import app.dialogs

TestCase {
    id: testCase
    name: "ObjectListEditorDialog"
    visible: true
    when: windowShown
    width: 800
    height: 800

    property var params: ({})
    property QtObject source: null
    property var shown: null

    function initTestCase() {
        for (const name of ["A", "B", "C", "D", "E", "Hidden"])
            params[name] = fixture.parameter(name)
        lists.hide(params["Hidden"])
        source = sourceComponent.createObject(testCase)
    }

    // The visible parameters, as the dashboard hands them to the dialog.
    Component {
        id: sourceComponent
        FilterListModel {
            sourceModel: Context.namedParameters
        }
    }

    function popupCount() {
        let count = 0
        for (let i = 0; i < Overlay.overlay.children.length; ++i)
            count += String(Overlay.overlay.children[i]).startsWith("QQuickPopupItem") ? 1 : 0
        return count
    }

    function objects(names) { return names.map(n => params[n]) }

    function open(names) {
        tryVerify(() => popupCount() === 0)
        const list = lists.list(objects(names))
        const dialog = ZelDialogs.objectListEditor(testCase, list, source, "Select Y Data")
        verify(dialog)
        shown = dialog
        tryCompare(dialog, "opened", true)
        waitForRendering(testCase)
        lists.tick()
        return dialog
    }

    // A test that failed half-way leaves no dialog for the next one.
    function cleanup() {
        if (shown && shown.opened !== undefined)
            shown.close()
        shown = null
    }

    function finish(dialog) {
        dialog.close()
        tryVerify(() => popupCount() === 0)
    }

    function part(dialog, name) {
        const item = findChild(dialog, name)
        verify(item, name)
        return item
    }
    function editList(dialog) { return part(dialog, "editList") }
    function sourceList(dialog) { return part(dialog, "sourceList") }
    function rowOf(view, index) {
        const list = findChild(view, "objectList")
        list.forceLayout()
        const item = list.itemAtIndex(index)
        verify(item, "row " + index)
        return item
    }
    function shownNames(view) {
        const list = findChild(view, "objectList")
        list.forceLayout()
        const names = []
        for (let i = 0; i < list.count; ++i)
            names.push(list.itemAtIndex(i).text)
        return names
    }
    function edited(dialog) { return lists.names(dialog.objectModelEdit) }

    function test_frameAndLayout() {
        const dialog = open(["A"])
        compare(dialog.title, "Select Y Data")
        compare(dialog.modal, true)
        compare(dialog.standardButtons, Dialog.Close)
        compare(dialog.width, 600)
        compare(dialog.height, 600)
        compare(part(dialog, "editLabel").text, "Selected Parameters")
        compare(part(dialog, "filterField").placeholderText, "Filter Available Parameters")
        compare(shownNames(sourceList(dialog)), ["A", "B", "C", "D", "E"])
        compare(shownNames(editList(dialog)), ["A"])

        // Two columns of two cells: the label over the edited list, the filter over the rest.
        const label = part(dialog, "editLabel")
        const filter = part(dialog, "filterField")
        for (const name of ["editFrame", "sourceFrame"]) {
            const frame = part(dialog, name)
            compare(frame.padding, 2)
            compare(frame.focusPolicy, Qt.NoFocus)
            compare(frame.background.control, frame)
        }
        const editFrame = part(dialog, "editFrame")
        const sourceFrame = part(dialog, "sourceFrame")
        verify(label.y + label.height <= editFrame.y)
        verify(filter.y + filter.height <= sourceFrame.y)
        verify(editFrame.x + editFrame.width <= sourceFrame.x)
        compare(editFrame.contentItem, editList(dialog))
        compare(sourceFrame.contentItem, sourceList(dialog))

        // The edited list has the focus, and its frame shows it.
        tryVerify(() => editList(dialog).activeFocus)
        compare(editFrame.background.visualFocus, true)
        compare(sourceFrame.background.visualFocus, false)
        filter.forceActiveFocus()
        compare(editFrame.background.visualFocus, false)
        finish(dialog)
    }

    // A double-click on a source row and Return (in the source list, or in the filter field,
    // whose keys reach the source list first) append its object, duplicates and all.
    function test_addFromSource() {
        const dialog = open(["A"])
        mouseDoubleClickSequence(findChild(rowOf(sourceList(dialog), 2), "nameLabel"), 2, 2)
        compare(edited(dialog), ["A", "C"])
        lists.tick()

        const filter = part(dialog, "filterField")
        filter.forceActiveFocus()
        compare(sourceList(dialog).currentIndex, 2)
        keyClick(Qt.Key_Up)
        keyClick(Qt.Key_Up)
        compare(sourceList(dialog).currentIndex, 0)
        keyClick(Qt.Key_Return)
        compare(edited(dialog), ["A", "C", "A"])
        lists.tick()
        verify(filter.activeFocus)
        keyClick(Qt.Key_Down)
        sourceList(dialog).forceActiveFocus()
        keyClick(Qt.Key_Return)
        compare(edited(dialog), ["A", "C", "A", "B"])
        // The keypad's Enter adds nothing.
        keyClick(Qt.Key_Enter)
        compare(edited(dialog), ["A", "C", "A", "B"])

        // Each addition is a step of the list's history.
        lists.tick()
        dialog.objectModelEdit.objectHistory.rewindCluster()
        compare(edited(dialog), ["A", "C", "A"])
        finish(dialog)
    }

    // Typing filters the source list; a text set by the program does not. Return with no
    // source row left adds nothing, and the edited list keeps taking drops by name.
    function test_filter() {
        const dialog = open(["A"])
        const filter = part(dialog, "filterField")
        filter.forceActiveFocus()
        keyClick(Qt.Key_C)
        compare(filter.text, "c")
        compare(shownNames(sourceList(dialog)), ["C"])
        filter.text = ""
        compare(shownNames(sourceList(dialog)), ["C"])
        keyClick(Qt.Key_X)
        compare(shownNames(sourceList(dialog)), [])
        compare(sourceList(dialog).currentIndex, -1)
        keyClick(Qt.Key_Return)
        compare(edited(dialog), ["A"])

        // Names resolve against the whole source, not the filtered list.
        compare(dragInjector.dropOn(editList(dialog), 20, 150, { "text/plain": "D" }),
                Qt.CopyAction)
        compare(edited(dialog), ["A", "D"])
        compare(editList(dialog).currentIndex, 1)
        finish(dialog)
    }

    // Where a drop lands and what it does to the edited list ["A", "B", "C"]: `from` is an
    // edited row (moved with Shift or copied with Ctrl) or a source row (linked).
    function test_drags_data() {
        const move = Qt.ShiftModifier
        const copy = Qt.ControlModifier
        return [
            { tag: "source row onto a zone", from: "source", row: 3, to: "zone1",
              action: Qt.LinkAction, names: ["A", "D", "B", "C"], current: 1 },
            { tag: "source row onto the rest", from: "source", row: 4, to: "rest",
              action: Qt.LinkAction, names: ["A", "B", "C", "E"], current: 3 },
            { tag: "source row onto the source list", from: "source", row: 4, to: "source",
              action: Qt.LinkAction, names: ["A", "B", "C"] },
            { tag: "source row onto the label", from: "source", row: 4, to: "editLabel",
              action: Qt.IgnoreAction, names: ["A", "B", "C"] },
            { tag: "source row onto the filter", from: "source", row: 4, to: "filterField",
              action: Qt.IgnoreAction, names: ["A", "B", "C"] },
            { tag: "edited row moved onto a zone", from: "edit", row: 2, mod: move, to: "zone0",
              action: Qt.MoveAction, names: ["C", "A", "B"], current: 0 },
            { tag: "edited row copied onto the rest", from: "edit", row: 0, mod: copy,
              to: "rest", action: Qt.CopyAction, names: ["A", "B", "C", "A"], current: 3 },
            { tag: "edited row moved onto the source list", from: "edit", row: 1, mod: move,
              to: "source", action: Qt.MoveAction, names: ["A", "C"] },
            { tag: "edited row copied onto the source list", from: "edit", row: 1, mod: copy,
              to: "source", action: Qt.CopyAction, names: ["A", "B", "C"] },
            { tag: "edited row moved onto the label", from: "edit", row: 1, mod: move,
              to: "editLabel", action: Qt.IgnoreAction, names: ["A", "B", "C"] },
            { tag: "edited row moved onto a frame's padding", from: "edit", row: 1, mod: move,
              to: "padding", action: Qt.IgnoreAction, names: ["A", "B", "C"] },
            { tag: "edited row moved between the frames", from: "edit", row: 1, mod: move,
              to: "gap", action: Qt.IgnoreAction, names: ["A", "B", "C"] },
        ]
    }

    function test_drags(data) {
        const dialog = open(["A", "B", "C"])
        const view = data.from === "edit" ? editList(dialog) : sourceList(dialog)
        const dragArea = findChild(rowOf(view, data.row), "dragArea")
        const mime = dragArea.startDrag()
        const modifiers = data.mod ?? 0
        const supported = dragArea.supportedActions
        let action
        if (data.to.startsWith("zone")) {
            action = dragInjector.dropOn(rowOf(editList(dialog), Number(data.to.slice(4))),
                                         20, 3, mime, modifiers, supported)
        } else if (data.to === "rest") {
            action = dragInjector.dropOn(editList(dialog), 20, editList(dialog).height - 5, mime,
                                         modifiers, supported)
        } else if (data.to === "source") {
            action = dragInjector.dropOn(sourceList(dialog), 20, 20, mime, modifiers, supported)
        } else if (data.to === "padding") {
            action = dragInjector.dropOn(part(dialog, "editFrame"), 1, 100, mime, modifiers,
                                         supported)
        } else if (data.to === "gap") {
            const left = part(dialog, "editFrame")
            const right = part(dialog, "sourceFrame")
            verify(right.x - (left.x + left.width) >= 2)
            action = dragInjector.dropOn(left, left.width + (right.x - left.x - left.width) / 2,
                                         100, mime, modifiers, supported)
        } else {
            const target = part(dialog, data.to)
            action = dragInjector.dropOn(target, target.width / 2, target.height / 2, mime,
                                         modifiers, supported)
        }
        compare(action, data.action)
        dragArea.dragFinished(action)
        compare(edited(dialog), data.names)
        compare(shownNames(sourceList(dialog)), ["A", "B", "C", "D", "E"])
        if (data.current !== undefined)
            compare(editList(dialog).currentIndex, data.current)

        // Whatever changed is one step back.
        lists.tick()
        dialog.objectModelEdit.objectHistory.rewindCluster()
        compare(edited(dialog), ["A", "B", "C"])
        finish(dialog)
    }

    // Parameters the source leaves out are refused wherever they are dropped.
    function test_refusedName() {
        const dialog = open(["A"])
        compare(dragInjector.dropOn(editList(dialog), 20, 150, { "text/plain": "Hidden" }),
                Qt.IgnoreAction)
        compare(dragInjector.dropOn(rowOf(editList(dialog), 0), 20, 3,
                                    { "text/plain": "Hidden" }), Qt.IgnoreAction)
        compare(edited(dialog), ["A"])
        finish(dialog)
    }

    // Closing keeps the edits; the dialog is gone afterwards.
    function test_closeKeepsEdits() {
        const dialog = open(["A"])
        const list = dialog.objectModelEdit
        let destroyed = false
        dialog.Component.destruction.connect(() => destroyed = true)
        mouseDoubleClickSequence(findChild(rowOf(sourceList(dialog), 1), "nameLabel"), 2, 2)
        keyClick(Qt.Key_Escape)
        tryVerify(() => popupCount() === 0)
        tryVerify(() => destroyed)
        compare(lists.names(list), ["A", "B"])
    }
}
