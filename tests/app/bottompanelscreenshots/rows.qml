import QtQuick
import app.bottompanel
import zel.core

// The parameter Flow in the delegate's three layouts and the panel's own row, at a size whose
// strokes cover whole pixels, on the window's colour.
Rectangle {
    width: 640
    height: 240
    color: palette.window

    Column {
        x: 10
        y: 10
        width: 600
        spacing: 10

        ParameterDelegate {
            objectName: "edit"
            layout: 1
            fontPixelSize: 20
            param: Context.paramMap.Flow
        }

        ParameterDelegate {
            objectName: "stacked"
            width: parent.width
            layout: 2
            fontPixelSize: 20
            param: Context.paramMap.Flow
        }

        ParameterDelegate {
            objectName: "horizontal"
            width: parent.width
            layout: 3
            fontPixelSize: 20
            showDescription: false
            param: Context.paramMap.Flow
        }

        ParameterDelegateStatic {
            objectName: "row"
            width: parent.width
            fontPixelSize: 20
            param: Context.paramMap.Pump
        }
    }
}
