import QtQuick

// The background of a highlight-coloured section bar: lighter while the pointer is over it and
// it is not pressed, darker while it is checked or pressed, framed while it has the keyboard's
// focus.
Rectangle {
    id: background

    readonly property Item control: background.parent
    readonly property color highlight: background.control
                                       ? background.control.palette.highlight : "transparent"

    radius: 2
    color: {
        const control = background.control
        if (!control)
            return background.highlight
        if (control.hovered && !control.pressed)
            return Qt.lighter(background.highlight, 1.1)
        if (control.checked || control.pressed)
            return Qt.darker(background.highlight, 1.2)
        return background.highlight
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: 1
        visible: background.control !== null && background.control.visualFocus === true
        color: "transparent"
        border.width: 1
        border.color: background.control ? background.control.palette.highlightedText
                                         : "transparent"
        radius: background.radius
    }
}
