import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.icons

// One row of an object list: a drag handle and the object's name. A click makes the row
// current, a double-click is left to the view, and dragging the handle or the name carries the
// name as "text/plain". A drag that the target accepted as a move takes the row out of `model`
// at the index it has by then, so a drop that inserted into the same list above it is allowed
// for. While such a drag runs, the list's history keeps one cluster open, so the insertion at
// the target and the removal here undo as one step.
ItemDelegate {
    id: delegate

    // The object model the row belongs to (a ZelList where rows may move away), not the item
    // model the view shows.
    required property var model
    required property QtObject modelData
    required property int index

    property int supportedActions: Qt.LinkAction

    property QtObject _moveCluster: null

    function _openMoveCluster() {
        delegate._closeMoveCluster()
        const history = (delegate.supportedActions & Qt.MoveAction) && delegate.model
                        ? delegate.model.objectHistory : null
        if (history)
            delegate._moveCluster = history.createCluster(delegate)
    }

    function _closeMoveCluster() {
        const cluster = delegate._moveCluster
        if (!cluster)
            return
        delegate._moveCluster = null
        // Closed at once, not when the deferred deletion comes round: later edits are steps of
        // their own.
        cluster.cluster = false
        cluster.dispose()
    }

    text: delegate.modelData ? delegate.modelData.name ?? "" : ""
    highlighted: ListView.isCurrentItem

    onClicked: {
        if (delegate.ListView.view)
            delegate.ListView.view.currentIndex = delegate.index
        delegate.forceActiveFocus(Qt.MouseFocusReason)
    }

    contentItem: Item {
        implicitWidth: dragArea.implicitWidth
        implicitHeight: dragArea.implicitHeight

        MimeDragArea {
            id: dragArea

            objectName: "dragArea"
            implicitWidth: content.implicitWidth
            implicitHeight: content.implicitHeight
            width: Math.min(parent.width, implicitWidth)
            height: Math.min(parent.height, implicitHeight)
            supportedActions: delegate.supportedActions

            function startDrag() {
                delegate.clicked()
                delegate._openMoveCluster()
                return { "text/plain": delegate.modelData ? delegate.modelData.name ?? "" : "" }
            }

            onClicked: delegate.clicked()
            onDoubleClicked: delegate.doubleClicked()
            onDragFinished: dropAction => {
                if (dropAction === Qt.MoveAction)
                    delegate.model.remove(delegate.index)
                delegate._closeMoveCluster()
            }

            RowLayout {
                id: content

                anchors.fill: parent

                Text {
                    objectName: "dragHandle"
                    font.family: MaterialSymbols.fontFamily
                    font.pixelSize: 20
                    text: MaterialSymbols.drag_indicator
                    color: label.color
                }

                Text {
                    id: label

                    objectName: "nameLabel"
                    Layout.fillWidth: true
                    text: delegate.text
                    // Names come from projects: never markup.
                    textFormat: Text.PlainText
                    font: delegate.font
                    elide: Text.ElideRight
                    color: !delegate.enabled ? label.palette.disabled.text
                           : delegate.down || delegate.highlighted ? label.palette.highlightedText
                           : label.palette.text
                }
            }
        }
    }
}
