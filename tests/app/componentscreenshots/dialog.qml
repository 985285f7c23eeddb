import QtQuick
import QtQuick.Controls
import app.components

// A non-modal dialog frame over a plain background, its panel white so that its corners show.
Rectangle {
    width: 500
    height: 400
    color: "#d0d0d0"

    DialogBase {
        objectName: "dialog"
        title: "Frame"
        width: 300
        height: 200
        palette.window: "#ffffff"
        closePolicy: Popup.NoAutoClose
        visible: true
    }
}
