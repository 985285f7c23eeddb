import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import app.dashboard

// The bar at the top of titled tiles: the title, then the view's own tools in one row centred
// vertically, drawn in the tile's title bar colours. Views put it first in a column without
// spacing; while the tile hides its title bar it takes no space. The options cover the views
// whose bar differs from the common one.
ToolBar {
    id: bar

    required property Tile tile
    // The view's tools, after the title.
    default property alias tools: row.data
    readonly property alias row: row
    readonly property alias titleLabel: titleLabel

    // The resolved colours; a name the project lacks keeps the colour it had.
    property color barColor: bar.tile ? TileViewSupport.color(bar.tile.titlebarColor)
                                     : "transparent"
    property color textColor: bar.tile ? TileViewSupport.color(bar.tile.titleTextColor)
                                      : "black"
    // The program view keeps its inherited palette and colours its title directly.
    property bool colorsPalette: true
    // The flowsheet view fills the background from the palette's window colour.
    property bool backgroundFromPalette: false
    // The flowsheet view's row is as wide as the bar.
    property bool rowFillsWidth: false
    // The text of the title; the program view shows its program's name for an empty title.
    property string titleText: bar.tile ? bar.tile.title : ""
    // The program view shows its title label even while the text is empty.
    property bool titleAlwaysShown: false
    // The graph view keeps its row within the bar, the title shortened to leave its tools
    // whole; its tools keep their own widths.
    property bool titleElides: false

    objectName: "titleBar"
    visible: bar.tile ? bar.tile.titlebarVisible : false
    Layout.fillWidth: true
    Layout.preferredHeight: 32
    implicitHeight: 32

    // The palette is the target, not a binding source: reading it in a binding would loop
    // through the change that each written colour reports.
    Binding {
        id: paletteWindow
        property: "window"; value: bar.barColor; when: bar.colorsPalette
    }
    Binding {
        id: paletteButton
        property: "button"; value: bar.barColor; when: bar.colorsPalette
    }
    Binding {
        id: paletteWindowText
        property: "windowText"; value: bar.textColor; when: bar.colorsPalette
    }
    Binding {
        id: paletteButtonText
        property: "buttonText"; value: bar.textColor; when: bar.colorsPalette
    }

    Component.onCompleted: {
        paletteWindow.target = bar.palette
        paletteButton.target = bar.palette
        paletteWindowText.target = bar.palette
        paletteButtonText.target = bar.palette
    }

    background: Rectangle {
        objectName: "titleBarBackground"
        color: bar.backgroundFromPalette ? bar.palette.window : bar.barColor
    }

    RowLayout {
        id: row

        anchors.verticalCenter: parent.verticalCenter
        width: bar.rowFillsWidth ? bar.availableWidth
                                 : bar.titleElides ? Math.min(row.implicitWidth, bar.availableWidth)
                                                   : row.implicitWidth

        Label {
            id: titleLabel

            objectName: "titleLabel"
            visible: bar.titleAlwaysShown || bar.titleText !== ""
            Layout.fillWidth: bar.titleElides
            Layout.maximumWidth: bar.titleElides ? titleLabel.implicitWidth
                                                 : Number.POSITIVE_INFINITY
            text: bar.titleText
            textFormat: Text.PlainText
            // Only while the row is short of room: the layout's whole pixels may leave a
            // title that fits a fraction of a pixel short.
            elide: bar.titleElides && row.implicitWidth > bar.availableWidth ? Text.ElideRight
                                                                             : Text.ElideNone
            font.bold: true
            font.pixelSize: 18
            color: bar.colorsPalette ? bar.palette.windowText : bar.textColor
        }
    }
}
