import QtQuick

// The translucent ground of the flowsheet's floating panels; the canvas shows faintly through.
Rectangle {
    id: background

    color: background.palette.window
    border.width: 1
    border.color: background.palette.shadow
    opacity: 0.9
    radius: 4
}
