import QtQuick
import FusionTweaks
import app.dialogs

// Edits an ordered list of objects (a ZelList) in place, taking every object it adds from
// `objectModelSource` by name: a drop carries a name, never the object. Rows are dragged to
// reorder (move) or duplicate (copy); a drop on a row's zone inserts before that row, a drop on
// the rest of the list appends. Delete, Return and a double-click remove a row. Every change is
// one of the list's own operations, so its history records it.
ObjectListView {
    id: editor

    // Offers indexOfName(name) and get(row), as FilterListModel does.
    required property var objectModelSource

    // Replaces or removes the row at `index` through the named-object selector; cancelling
    // changes nothing. Returns the selector, or null when none opened.
    function selectNewObject(index) {
        if (index === -1)
            return null
        return ZelDialogs.selectObjectRef(editor, editor.objectModel.get(index),
                                   editor.objectModelSource, "Set", dialog => {
            if (dialog.selectedObject)
                editor.objectModel.set(index, dialog.selectedObject)
            else
                editor.objectModel.remove(index)
        })
    }

    footer: Rectangle {
        objectName: "endMarker"
        width: editor.width
        height: 2
        color: editor.palette.highlight
        visible: editor.containsDrag
    }

    delegate: ObjectListEditorDelegate {
        model: editor.objectModel
        modelSource: editor.objectModelSource
        width: editor.width

        onDoubleClicked: editor.objectModel.remove(index)
    }

    Keys.onDeletePressed: {
        if (editor.currentIndex !== -1)
            editor.objectModel.remove(editor.currentIndex)
    }

    onDropped: drop => {
        const name = drop.getDataAsString("text/plain")
        const found = name === "" ? -1 : editor.objectModelSource.indexOfName(name)
        if (found === -1) {
            drop.accepted = false
            return
        }
        drop.acceptProposedAction()
        editor.objectModel.append(editor.objectModelSource.get(found))
        editor.currentIndex = editor.objectModel.length - 1
    }
}
