import QtQuick
import QtQuick.Controls.Fusion
import QtQuick.Controls.Fusion.impl
import zel.color

// The frame behind a list inside a control: the base colour, an outline and a shadow line under
// the top edge, in the Fusion style's colours of `control`'s palette. Focused, the outline is
// highlighted and a faint ring lies just inside it.
Rectangle {
    id: frame

    // The control whose palette colours the frame.
    property Item control: null
    property bool visualFocus: control ? control.activeFocus : false

    radius: 2
    color: control ? control.palette.base : "transparent"
    border.color: !control ? "transparent"
                           : frame.visualFocus ? Fusion.highlightedOutline(control.palette)
                                               : Fusion.outline(control.palette)

    Rectangle {
        objectName: "focusRing"
        x: 1
        y: 1
        width: frame.width - 2
        height: frame.height - 2
        color: "transparent"
        radius: 1.7
        border.color: frame.control
                      ? Colors.transparent(Fusion.highlightedOutline(frame.control.palette),
                                           40 / 255)
                      : "transparent"
        visible: frame.visualFocus
    }

    Rectangle {
        objectName: "topShadow"
        x: 2
        y: 1
        width: frame.width - 4
        height: 1
        color: Fusion.topShadow
        border.width: 0
    }
}
