import QtQuick
import QtQuick.Controls
import QtTest
import zel.core
import app.core
import app.dialogs

TestCase {
    id: testCase
    name: "ObjectListEditor"
    visible: true
    when: windowShown
    width: 500
    height: 500

    property var params: ({})
    property QtObject source: null

    function initTestCase() {
        for (const name of ["A", "B", "C", "D", "E", "Hidden"])
            params[name] = fixture.parameter(name)
        lists.hide(params["Hidden"])
        params["Twin1"] = fixture.parameter("Twin")
        params["Twin2"] = fixture.parameter("Twin")
        source = sourceComponent.createObject(testCase)
        let twins = 0
        for (let i = 0; i < source.rowCount(); ++i)
            twins += source.get(i).name === "Twin" ? 1 : 0
        compare(twins, 2)
    }

    // The visible parameters, as the dashboard's source model is.
    Component {
        id: sourceComponent
        FilterListModel {
            sourceModel: Context.namedParameters
        }
    }

    Component {
        id: editorComponent
        ObjectListEditor {
            width: 300
            height: 400
        }
    }

    function objects(names) { return names.map(n => params[n]) }

    function makeEditor(names) {
        const list = lists.list(objects(names))
        const editor = createTemporaryObject(editorComponent, testCase,
                                             { objectModel: list, objectModelSource: source })
        verify(editor)
        waitForRendering(editor)
        lists.tick()
        return editor
    }

    function listOf(editor) { return findChild(editor, "objectList") }
    function row(editor, index) {
        listOf(editor).forceLayout()
        const item = listOf(editor).itemAtIndex(index)
        verify(item, "row " + index)
        return item
    }
    function names(editor) { return lists.names(editor.objectModel) }

    // Drops `mime` at a target of the editor: the zone of row t (the upper part of row t), the
    // lower half of the last row, or the empty space below the rows.
    function dropAt(editor, target, mime, modifiers) {
        if (target === "end") {
            const last = row(editor, listOf(editor).count - 1)
            return dragInjector.dropOn(last, 20, last.height - 3, mime, modifiers)
        }
        if (target === "below")
            return dragInjector.dropOn(editor, 20, editor.height - 10, mime, modifiers)
        return dragInjector.dropOn(row(editor, target), 20, 3, mime, modifiers)
    }

    // Drags row s of the editor onto `target` as a move (Shift) or a copy (Ctrl), the way a
    // platform drag runs: startDrag(), the drop, then dragFinished with the accepted action.
    function dragRow(editor, s, target, modifiers) {
        const dragArea = findChild(row(editor, s), "dragArea")
        compare(dragArea.supportedActions, Qt.MoveAction | Qt.CopyAction)
        const mime = dragArea.startDrag()
        compare(editor.currentIndex, s)
        const action = dropAt(editor, target, mime, modifiers)
        dragArea.dragFinished(action)
        return action
    }

    // The results of moves and copies within the list; each drag is one undo step.
    function test_dragWithinList_data() {
        const move = Qt.ShiftModifier
        const copy = Qt.ControlModifier
        return [
            { tag: "move up", s: 2, t: 0, mod: move, names: ["C", "A", "B", "D"], current: 0 },
            { tag: "move onto own zone", s: 2, t: 2, mod: move, names: ["A", "B", "C", "D"],
              current: 2 },
            { tag: "move onto the zone below", s: 2, t: 3, mod: move,
              names: ["A", "B", "C", "D"], current: 2 },
            { tag: "move down", s: 0, t: 3, mod: move, names: ["B", "C", "A", "D"], current: 2 },
            { tag: "move to the end", s: 1, t: "end", mod: move, names: ["A", "C", "D", "B"],
              current: 3 },
            { tag: "move below the rows", s: 0, t: "below", mod: move,
              names: ["B", "C", "D", "A"], current: 3 },
            { tag: "copy up", s: 2, t: 0, mod: copy, names: ["C", "A", "B", "C", "D"],
              current: 0 },
            { tag: "copy down", s: 1, t: 3, mod: copy, names: ["A", "B", "C", "B", "D"],
              current: 3 },
            { tag: "copy to the end", s: 1, t: "end", mod: copy, names: ["A", "B", "C", "D", "B"],
              current: 4 },
        ]
    }

    function test_dragWithinList(data) {
        const editor = makeEditor(["A", "B", "C", "D"])
        const action = dragRow(editor, data.s, data.t, data.mod)
        compare(action, data.mod === Qt.ShiftModifier ? Qt.MoveAction : Qt.CopyAction)
        compare(names(editor), data.names)
        // The view follows the removal above the inserted row as it lays out.
        listOf(editor).forceLayout()
        compare(editor.currentIndex, data.current)
        lists.tick()

        const history = editor.objectModel.objectHistory
        history.rewindCluster()
        compare(names(editor), ["A", "B", "C", "D"])
        history.forwardCluster()
        compare(names(editor), data.names)
    }

    // Objects enter by name from the source model, whatever is dragged: a copy of an object
    // already in the list, and the first of two objects of one name.
    function test_dropsFromElsewhere_data() {
        return [
            { tag: "append", name: "E", target: "below", names: ["A", "B", "E"], current: 2,
              added: "E" },
            { tag: "insert", name: "E", target: 1, names: ["A", "E", "B"], current: 1,
              added: "E" },
            { tag: "again", name: "A", target: "end", names: ["A", "B", "A"], current: 2,
              added: "A" },
            { tag: "shared name, the first wins", name: "Twin", target: 0,
              names: ["Twin", "A", "B"], current: 0, added: "Twin1" },
        ]
    }

    function test_dropsFromElsewhere(data) {
        const editor = makeEditor(["A", "B"])
        compare(dropAt(editor, data.target, { "text/plain": data.name }, 0), Qt.CopyAction)
        compare(names(editor), data.names)
        compare(editor.currentIndex, data.current)
        compare(editor.objectModel.get(data.current), params[data.added])
    }

    // A drop that names nothing the source offers is refused wherever it lands, and changes
    // nothing; so a move of a row whose object the source lacks keeps the row.
    function test_refusedDrops_data() {
        const rows = []
        const payloads = [
            { tag: "no text", mime: { "application/x-other": "A" } },
            { tag: "empty name", mime: { "text/plain": "" } },
            { tag: "no such object", mime: { "text/plain": "Nobody" } },
            { tag: "hidden by the source", mime: { "text/plain": "Hidden" } },
            { tag: "foreign text", mime: { "text/plain": "A\nB" } },
            { tag: "wrong case", mime: { "text/plain": "a" } },
        ]
        for (const payload of payloads) {
            for (const target of [0, "end", "below"])
                rows.push({ tag: payload.tag + " on " + target, mime: payload.mime, target })
        }
        return rows
    }

    function test_refusedDrops(data) {
        const editor = makeEditor(["A", "B"])
        editor.currentIndex = 1
        compare(dropAt(editor, data.target, data.mime, Qt.ShiftModifier), Qt.IgnoreAction)
        compare(names(editor), ["A", "B"])
        compare(editor.currentIndex, 1)
    }

    function test_moveOfAnUnknownRowKeepsIt_data() {
        return [ { tag: "on a zone", t: 0 }, { tag: "at the end", t: "end" } ]
    }

    function test_moveOfAnUnknownRowKeepsIt(data) {
        const editor = makeEditor(["A", "Hidden", "B"])
        compare(dragRow(editor, 1, data.t, Qt.ShiftModifier), Qt.IgnoreAction)
        compare(names(editor), ["A", "Hidden", "B"])
    }

    function test_emptyList() {
        const editor = makeEditor([])
        compare(editor.currentIndex, -1)
        compare(dragInjector.dropOn(editor, 20, 20, { "text/plain": "C" }), Qt.CopyAction)
        compare(names(editor), ["C"])
        compare(editor.currentIndex, 0)
    }

    // A row's zone is as high as the row and centred on its top edge; its 2 px line shows on
    // that edge while it holds a drag. The end marker shows over the lower half of the last row
    // and below it; never both.
    function test_markersWhileHovering() {
        const editor = makeEditor(["A", "B", "C"])
        const line = i => findChild(row(editor, i), "dropLine")
        const marker = findChild(editor, "endMarker")
        const shown = () => [line(0).visible, line(1).visible, line(2).visible, marker.visible]
        const zone = findChild(row(editor, 1), "dropZone")
        compare(zone.height, row(editor, 1).height)
        compare(zone.width, row(editor, 1).width)
        compare(zone.y, -row(editor, 1).height / 2)
        compare(line(1).height, 2)
        compare(line(1).width, zone.width)
        compare(line(1).y + 1, zone.height / 2)
        verify(Qt.colorEqual(line(1).color, row(editor, 1).palette.highlight))
        compare(marker.height, 2)
        compare(marker.width, editor.width)
        verify(Qt.colorEqual(marker.color, editor.palette.highlight))
        compare(shown(), [false, false, false, false])

        const h = row(editor, 0).height
        dragInjector.enter(row(editor, 1), 20, 2, { "text/plain": "A" })
        compare(shown(), [false, true, false, false])
        dragInjector.moveTo(row(editor, 0), 20, h - 2)
        compare(shown(), [false, true, false, false])
        dragInjector.moveTo(row(editor, 0), 20, h / 2 - 2)
        compare(shown(), [true, false, false, false])
        dragInjector.moveTo(row(editor, 2), 20, h / 2 + 2)
        compare(shown(), [false, false, false, true])
        compare(editor.containsDrag, true)
        dragInjector.moveTo(editor, 20, editor.height - 5)
        compare(shown(), [false, false, false, true])
        dragInjector.leave()
        compare(shown(), [false, false, false, false])
        compare(editor.containsDrag, false)
    }

    // Delete, Return and a double-click remove a row; with no current row Delete and Return do
    // nothing. Each removal is one undo step.
    function test_removal_data() {
        return [
            { tag: "Delete", how: Qt.Key_Delete, current: 1, names: ["A", "C"] },
            { tag: "Return", how: Qt.Key_Return, current: 2, names: ["A", "B"] },
            { tag: "double-click", how: "double", current: 0, names: ["B", "C"] },
            { tag: "Delete without a current row", how: Qt.Key_Delete, current: -1,
              names: ["A", "B", "C"] },
            { tag: "Return without a current row", how: Qt.Key_Return, current: -1,
              names: ["A", "B", "C"] },
        ]
    }

    function test_removal(data) {
        const editor = makeEditor(["A", "B", "C"])
        if (data.how === "double") {
            mouseDoubleClickSequence(findChild(row(editor, data.current), "nameLabel"), 2, 2)
        } else {
            editor.forceActiveFocus()
            editor.currentIndex = data.current
            keyClick(data.how)
        }
        compare(names(editor), data.names)
        lists.tick()
        editor.objectModel.objectHistory.rewindCluster()
        compare(names(editor), ["A", "B", "C"])
    }

    function overlayChild(name) { return findChild(Overlay.overlay, name) }
    function popupCount() {
        let count = 0
        for (let i = 0; i < Overlay.overlay.children.length; ++i)
            count += String(Overlay.overlay.children[i]).startsWith("QQuickPopupItem") ? 1 : 0
        return count
    }

    // The selector replaces the row with the chosen object, removes it when cleared, and
    // changes nothing when cancelled or when no row is given.
    function test_selectNewObject_data() {
        return [
            { tag: "choose", filter: "D", key: Qt.Key_Return, names: ["A", "D", "C"] },
            { tag: "clear", clear: true, names: ["A", "C"] },
            { tag: "cancel", filter: "D", key: Qt.Key_Escape, names: ["A", "B", "C"] },
        ]
    }

    function test_selectNewObject(data) {
        tryVerify(() => popupCount() === 0)
        const editor = makeEditor(["A", "B", "C"])
        const dialog = editor.selectNewObject(1)
        verify(dialog)
        compare(dialog.title, "Set")
        compare(dialog.selectedObject, params["B"])
        compare(dialog.objectModel, source)
        tryCompare(dialog, "opened", true)
        if (data.filter !== undefined)
            overlayChild("filterField").text = data.filter
        if (data.clear) {
            mouseClick(overlayChild("clearButton"))
            compare(dialog.selectedObject, null)
            dialog.accept()
        } else {
            keyClick(data.key)
        }
        tryVerify(() => popupCount() === 0)
        compare(names(editor), data.names)
    }

    function test_selectNewObjectWithoutRow() {
        tryVerify(() => popupCount() === 0)
        const editor = makeEditor(["A"])
        compare(editor.selectNewObject(-1), null)
        compare(popupCount(), 0)
        compare(names(editor), ["A"])
    }
}
