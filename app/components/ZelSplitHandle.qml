import QtQuick
import QtQuick.Controls
import FusionTweaks

// The handle of every split view: a line 2 pixels thick that the pointer can grab anywhere in a
// 10-pixel band centred on it. Colours come from the split view's palette.
Rectangle {
    id: handle

    readonly property SplitView splitView: handle.parent as SplitView
    readonly property bool horizontal: !handle.splitView
                                       || handle.splitView.orientation === Qt.Horizontal
    readonly property var colours: handle.splitView ? handle.splitView.palette : handle.palette

    implicitWidth: 2
    implicitHeight: 2
    color: handle.SplitHandle.pressed ? handle.colours.dark
         : handle.enabled && handle.SplitHandle.hovered ? handle.colours.midlight
         : handle.colours.mid

    containmentMask: Item {
        x: handle.horizontal ? (handle.width - 10) / 2 : 0
        y: handle.horizontal ? 0 : (handle.height - 10) / 2
        width: handle.horizontal ? 10 : handle.width
        height: handle.horizontal ? handle.height : 10
    }
}
