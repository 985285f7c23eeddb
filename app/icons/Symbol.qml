import QtQuick
import app.icons

// A glyph of the icon font, outlined or filled, at a pixel size. Qt 6.4 cannot set font axes:
// the filled form is the static FILL=1 instance made at build time, and the optical size stays
// the font's default.
Text {
    property real pixelSize: 24
    property bool fill: false

    font.family: fill ? MaterialSymbols.fontFamily + " Filled" : MaterialSymbols.fontFamily
    font.pixelSize: pixelSize
}
