import QtQuick
import QtQuick.Controls
import app.core

// The header's STOP and ABORT buttons: bold text on a rounded rectangle in `color`, lighter
// while hovered; while disabled the fill goes and the text takes the palette's button text
// colour. Big buttons (a project setting) get more padding.
ToolButton {
    id: control

    property color color: "red"
    property color textColor: "white"

    font.bold: true
    padding: Project.bigButtons ? 20 : 6

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.enabled ? control.textColor : control.palette.buttonText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        radius: 4
        color: !control.enabled ? "transparent"
             : control.hovered && !control.pressed ? Qt.lighter(control.color, 1.25)
             : control.color
    }
}
