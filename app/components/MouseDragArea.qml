import QtQuick

// Tells whether a left-button press became a drag (the pointer moved at least the drag
// threshold from the press point) and reports at the release whether it was one. The threshold
// is tested until it first passes, once per press: moving back near the press point keeps the
// drag.
MouseArea {
    id: area

    signal dragComplete(bool dragging)

    property real dragStartX: 0
    property real dragStartY: 0
    property bool dragIsPossible: true
    property bool dragging: false

    acceptedButtons: Qt.LeftButton
    preventStealing: true

    onPressed: mouse => {
        area.forceActiveFocus(Qt.MouseFocusReason)
        if (mouse.button !== Qt.LeftButton)
            return
        area.dragStartX = mouse.x
        area.dragStartY = mouse.y
        area.dragIsPossible = true
    }
    onPositionChanged: mouse => {
        if (!area.dragIsPossible)
            return
        const dx = area.dragStartX - mouse.x
        const dy = area.dragStartY - mouse.y
        const threshold = area.drag.threshold
        if (dx * dx + dy * dy < threshold * threshold)
            return
        area.dragging = true
        area.dragIsPossible = false
    }
    onReleased: {
        // Emitted first, so that a handler still sees the drag and its press point.
        area.dragComplete(area.dragging)
        area.dragging = false
    }
}
