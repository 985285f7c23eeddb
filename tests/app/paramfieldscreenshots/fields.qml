import QtQuick
import app.components
import zel.core

// One field of a parameter that a controller holds at its setpoint, with a unit and an active
// value source, on the window's colour.
Rectangle {
    width: 200
    height: 60
    color: palette.window

    ParameterTextField {
        objectName: "field"
        x: 20
        y: 18
        font.pixelSize: 12
        param: Context.paramMap.Tinted
    }
}
