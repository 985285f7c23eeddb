import QtQuick
import app.icons

// A glyph of the icon font shown as text: the statement icons of the program editor, the
// value-source mark of a parameter field. Outlined, at the font's default optical size; the
// negative padding lets the glyph overhang the item by 3 pixels on every side.
Text {
    font.family: MaterialSymbols.fontFamily
    font.pixelSize: 24
    color: palette.text
    padding: -3
}
