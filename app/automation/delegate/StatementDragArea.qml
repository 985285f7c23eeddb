import QtQuick
import app.components
import app.core
import zel.automation
import zel.serialize
import zel.utils

// The press, click and drag surface behind a statement's frame. A click selects (the modifier
// set as a whole decides: Shift extends, Control toggles, anything else selects the one row); a
// drag carries the whole selection when the row is part of it, else the row's statement alone
// with its picture. While a drag runs, the statement's history keeps one undo cluster open, so
// the drop's insertion and the removal after a move undo as one step. Blueprint rows (`fixed`)
// are copied out and never selected, moved or removed.
MimeDragArea {
    id: area

    required property Item statementDelegate
    property ZelHistoryCluster cluster: null
    property bool fixed: false
    property bool ignoreClick: false
    // True from the start of a drag until its end. Meanwhile the row, and every row it is
    // nested in, keeps its editor (and so this area) even out of view: the drop runs inside the
    // drag and may push the row away, and the removal after a move happens here.
    readonly property bool dragging: area._holders.length > 0
    property var _holders: []

    function _holdEditors(delta) {
        if (delta > 0) {
            const holders = []
            for (let item = area.parent; item; item = item.parent) {
                if (item instanceof StatementDelegate) {
                    item._holdEditor(1)
                    holders.push(item)
                }
            }
            area._holders = holders
        } else {
            const holders = area._holders
            area._holders = []
            for (const item of holders)
                item._holdEditor(-1)
        }
    }

    supportedActions: area.fixed ? Qt.CopyAction : (Qt.CopyAction | Qt.MoveAction)

    function startDrag() {
        area.ignoreClick = true
        const row = area.statementDelegate
        const data = {}
        if (!row)
            return data
        area._holdEditors(1)
        if (StatementTreeSelection.valid && (row.statementIsSelected || row.parentIsSelected)) {
            data[MimeType.statementSequence] = ZelQml.stringToByteArray(
                        JSON.stringify(StatementTreeSelection.copy()))
        } else {
            data[MimeType.statement] = ZelQml.stringToByteArray(
                        JSON.stringify(JsonContext.toJson(row.statement)))
            area.imageItem = row
        }
        const history = row.statement ? row.statement.objectHistory : null
        if (history)
            area.cluster = history.createCluster()
        return data
    }

    onPressed: mouse => {
        if (mouse.button === Qt.LeftButton)
            area.ignoreClick = false
    }
    onClicked: mouse => {
        const row = area.statementDelegate
        if (area.fixed || area.ignoreClick || !row)
            return
        if (mouse.modifiers === Qt.ShiftModifier)
            StatementTreeSelection.extendSelection(row.statement, row.index)
        else if (mouse.modifiers === Qt.ControlModifier)
            StatementTreeSelection.toggleSelection(row.statement, row.index)
        else
            StatementTreeSelection.selectOne(row.statement, row.index)
    }
    onDoubleClicked: {
        if (area.statementDelegate)
            area.statementDelegate.doubleClicked()
    }
    // The removal comes last: it may take this area (its row) away.
    onDragFinished: dropAction => {
        const row = area.statementDelegate
        const sent = area.Drag.mimeData
        const selection = !!sent && sent[MimeType.statementSequence] !== undefined
        if (area.cluster) {
            area.cluster.dispose()
            area.cluster = null
        }
        area._holdEditors(-1)
        if (dropAction !== Qt.MoveAction || !row)
            return
        ProjectManager.setShouldSave()
        if (selection)
            StatementTreeSelection.remove()
        else if (row.sequence)
            row.sequence.remove(row.index)
    }
}
