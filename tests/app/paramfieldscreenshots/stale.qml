import QtQuick
import app.components
import zel.core

// The value of a balance that is not connected beside a value of no device, on the window's
// colour.
Rectangle {
    width: 200
    height: 90
    color: palette.window

    ParameterTextField {
        objectName: "fresh"
        x: 20
        y: 14
        font.pixelSize: 12
        param: Context.paramMap.Fresh
    }

    ParameterTextField {
        objectName: "stale"
        x: 20
        y: 50
        font.pixelSize: 12
        param: Context.paramMap.Weight
    }
}
