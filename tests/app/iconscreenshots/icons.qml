import QtQuick
import app.components

// One of each: the outlined and the filled glyph (Symbol.qml of app.icons), a text icon, and the
// lamps off, on, on in red and at radius 10.
Rectangle {
    width: 320
    height: 120
    color: palette.window

    Loader {
        objectName: "outlined"
        x: 10
        y: 10
        source: "qrc:/app/icons/Symbol.qml"
        onLoaded: {
            item.pixelSize = 48
            item.text = MaterialSymbols.favorite
            item.color = palette.windowText
        }
    }
    Loader {
        objectName: "filled"
        x: 70
        y: 10
        source: "qrc:/app/icons/Symbol.qml"
        onLoaded: {
            item.pixelSize = 48
            item.fill = true
            item.text = MaterialSymbols.favorite
            item.color = palette.windowText
        }
    }
    TextIcon {
        objectName: "textIcon"
        x: 140
        y: 20
        text: MaterialSymbols.home
    }
    StatusIndicator {
        objectName: "off"
        x: 10
        y: 90
    }
    StatusIndicator {
        objectName: "on"
        x: 40
        y: 90
        active: true
    }
    StatusIndicator {
        objectName: "red"
        x: 70
        y: 90
        active: true
        activeColor: "red"
    }
    StatusIndicator {
        objectName: "large"
        x: 100
        y: 85
        radius: 10
        active: true
    }
}
