import QtQuick

// Lets a row of a view be dragged to another view as MIME data. A press becomes a drag once the
// pointer has moved the drag threshold, at most once per press. The area knows no format: each
// instance declares its own startDrag() that returns the map from MIME type to data (byte
// arrays as they are, strings as UTF-8) and may set imageItem there, which is read only after
// it returns. A picture of imageItem is taken on the next frame and the drag starts from the
// grab's callback; without a picture, or when none can be taken, the drag starts at once.
// dragFinished reports the action the target chose, with Drag.mimeData still holding what was
// sent.
MouseArea {
    id: area

    signal dragFinished(var dropAction)

    property point dragMouseStart: Qt.point(0, 0)
    property bool dragIsPossible: true
    property Item imageItem: null
    property int supportedActions: Qt.CopyAction | Qt.MoveAction

    function startDrag() {
        console.debug("MimeDragArea: Implement startDrag() - "
                      + "this function should return the mime data")
        return {}
    }

    // The attached drag is set up only when the first drag begins: a view of hundreds of rows
    // would otherwise make and bind one per row that is never dragged.
    property bool _dragSetUp: false

    acceptedButtons: Qt.LeftButton
    preventStealing: true

    function _beginDrag() {
        const drag = area.Drag
        if (!area._dragSetUp) {
            drag.hotSpot.x = 0
            drag.hotSpot.y = 0
            drag.dragType = Drag.None
            drag.dragFinished.connect(dropAction => area.dragFinished(dropAction))
            area._dragSetUp = true
        }
        drag.supportedActions = area.supportedActions
        drag.active = true
        drag.mimeData = area.startDrag()
        const picture = area.imageItem
        const grabbing = picture !== null && picture.grabToImage(result => {
            drag.imageSource = result.url
            drag.startDrag()
        })
        // An item outside any window cannot be pictured and no callback would ever come; the
        // area would stay active and never drag again, so it drags without a picture instead.
        if (!grabbing) {
            drag.imageSource = ""
            drag.startDrag()
        }
    }

    onPressed: mouse => {
        area.forceActiveFocus(Qt.MouseFocusReason)
        if (mouse.button !== Qt.LeftButton)
            return
        area.dragMouseStart = Qt.point(mouse.x, mouse.y)
        area.dragIsPossible = true
    }
    onPositionChanged: mouse => {
        if (!area.dragIsPossible)
            return
        const dx = area.dragMouseStart.x - mouse.x
        const dy = area.dragMouseStart.y - mouse.y
        const threshold = area.drag.threshold
        if (dx * dx + dy * dy < threshold * threshold)
            return
        area._beginDrag()
        area.dragIsPossible = false
    }
}
