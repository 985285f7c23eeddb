import QtQuick
import app.components

// The same glyph on icon buttons in each state, 48 pixels, on a plain background: outlined,
// filled by checking, one that the test hovers, one with keyboard focus, a disabled highlighted
// one, a filled round and tool button, and an icon button with a label.
Rectangle {
    width: 560
    height: 120
    color: "#f0f0f0"
    palette.buttonText: "#202020"
    palette.highlight: "#1060d0"

    IconFlatButton {
        objectName: "outlined"
        x: 10
        y: 10
        pixelSize: 48
        text: MaterialSymbols.favorite
    }
    IconFlatButton {
        objectName: "filled"
        x: 70
        y: 10
        pixelSize: 48
        checkable: true
        checked: true
        text: MaterialSymbols.favorite
    }
    IconFlatButton {
        objectName: "hover"
        x: 130
        y: 10
        pixelSize: 48
        hoverEnabled: true
        text: MaterialSymbols.favorite
    }
    IconToolButton {
        objectName: "focus"
        x: 190
        y: 4
        pixelSize: 48
        text: MaterialSymbols.favorite
    }
    IconFlatButton {
        objectName: "disabled"
        x: 260
        y: 10
        pixelSize: 48
        enabled: false
        highlighted: true
        text: MaterialSymbols.favorite
    }
    IconRoundButton {
        objectName: "round"
        x: 320
        y: 4
        pixelSize: 48
        checkable: true
        checked: true
        text: MaterialSymbols.favorite
    }
    IconButton {
        objectName: "iconButton"
        x: 400
        y: 10
        width: 140
        height: 50
        iconSize: 24
        textSize: 16
        text: "Press"
    }
}
