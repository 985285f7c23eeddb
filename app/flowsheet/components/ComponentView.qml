import QtQuick
import app.flowsheet

// The base of the symbols painted with the canvas; the symbol view asks it to repaint when the
// symbol's look changes.
Canvas {
    required property Symbol symbol

    anchors.fill: parent
}
