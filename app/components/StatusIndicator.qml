import QtQuick
import FusionTweaks

// A round lamp, on in `activeColor` or off in black: the status bar's lamps, a controller's
// batch limit, a trigger condition. The size follows the radius.
Rectangle {
    property bool active: false
    property color activeColor: "green"
    readonly property alias hovered: hoverHandler.hovered

    radius: 6
    width: radius * 2
    height: radius * 2
    color: active ? activeColor : "black"
    border.width: 0

    HoverHandler {
        id: hoverHandler
    }
}
