import QtQuick
import FusionTweaks
import app.dialogs

// A row of the object list editor: dragged with the move or the copy action, and with a drop
// zone of its own for inserting before it. The zone is as high as the row and centred on its top
// edge, so consecutive zones meet without gaps; while it holds a drag a line on that edge shows
// where the object would go. A name the source model does not offer is refused, so that a move
// of a row never ends in its removal with nothing put in its place.
ObjectListViewDelegate {
    id: row

    required property var modelSource

    supportedActions: Qt.MoveAction | Qt.CopyAction

    DropArea {
        id: zone

        objectName: "dropZone"
        x: 0
        y: -height / 2
        width: row.width
        height: row.height

        onDropped: drop => {
            const name = drop.getDataAsString("text/plain")
            const found = name === "" ? -1 : row.modelSource.indexOfName(name)
            if (found === -1) {
                drop.accepted = false
                return
            }
            drop.acceptProposedAction()
            const at = row.index
            row.model.insert(at, row.modelSource.get(found))
            if (row.ListView.view)
                row.ListView.view.currentIndex = at
        }

        Rectangle {
            objectName: "dropLine"
            width: zone.width
            height: 2
            anchors.verticalCenter: parent.verticalCenter
            color: row.palette.highlight
            visible: zone.containsDrag
        }
    }
}
