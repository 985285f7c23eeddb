import QtQuick
import FusionTweaks
import app.icons

// The grip by which a list item is dragged to another place in its list: a mouse area as large
// as its glyph. Whoever places it sets `drag.target` to the item that moves and reads
// `drag.active`.
MouseArea {
    id: handle

    implicitWidth: glyph.implicitWidth
    implicitHeight: glyph.implicitHeight
    cursorShape: Qt.SizeAllCursor
    preventStealing: true

    Text {
        id: glyph

        anchors.centerIn: parent
        text: MaterialSymbols.drag_indicator
        font.family: MaterialSymbols.fontFamily
        font.pixelSize: 24
        color: handle.palette.highlightedText
    }
}
