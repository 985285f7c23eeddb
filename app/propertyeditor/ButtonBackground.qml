import QtQuick

// The background of a highlight-coloured section bar: lighter while the pointer is over it and
// it is not pressed, darker while it is checked or pressed.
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
}
