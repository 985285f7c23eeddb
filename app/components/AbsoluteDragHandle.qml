import QtQuick

// Turns a left-button drag into offsets from the press point; whoever holds it moves what it
// drags. The press point is kept in screen coordinates and mapped back at every move, because the
// handle usually travels with the item it drags: the offset is still the pointer's whole movement.
MouseArea {
    id: handle

    signal startDrag()
    signal updateDrag(int x, int y)

    property point originalMouseXY: Qt.point(0, 0)
    property bool dragging: false

    cursorShape: Qt.SizeAllCursor
    preventStealing: true

    onPressed: mouse => {
        if (mouse.button !== Qt.LeftButton)
            return
        handle.originalMouseXY = handle.mapToGlobal(mouse.x, mouse.y)
        handle.dragging = true
        handle.startDrag()
    }
    onPositionChanged: mouse => {
        if (!handle.dragging)
            return
        const origin = handle.mapFromGlobal(handle.originalMouseXY.x, handle.originalMouseXY.y)
        // Whole pixels, truncated toward zero.
        handle.updateDrag((mouse.x - origin.x) | 0, (mouse.y - origin.y) | 0)
    }
    onReleased: handle.dragging = false
}
