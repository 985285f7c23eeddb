import QtQuick
import FusionTweaks

// The grip of a list row: a drag handle on the row's drag target, shown only while the row is in
// a list (outside one there is nowhere to move it). The row binds its `dragActive` to the grip's.
Rectangle {
    id: grip

    required property ListDelegateEditBase row
    readonly property bool dragActive: handle.drag.active

    visible: grip.row.model !== null && grip.row.model !== undefined
    radius: 8
    color: grip.row.palette.highlight
    implicitWidth: handle.implicitWidth
    implicitHeight: handle.implicitHeight

    DragHandle {
        id: handle

        anchors.fill: parent
        enabled: grip.visible
        drag.target: grip.row.dragTarget
    }
}
