import QtQuick
import app.dashboard

// A label tile: the tile's text across the whole tile, wrapped between words, in the tile's
// colour, family, weight, size and alignment. Nothing is elided or clipped, and the text
// keeps the text item's default format, so a label may carry rich text. With a relative size
// the text is half the tile's height in points and follows every resize.
Item {
    id: view

    required property TileText tile
    property DashboardTile container

    readonly property alias label: label

    // Where the settings dialog hooks in; emitted for every request of the container.
    signal settingsRequested()

    onSettingsRequested: TileViewSupport.openPropertyEditor(view, qsTr("Label"))

    Connections {
        target: view.container
        function onOpenSettings() { view.settingsRequested() }
    }

    Text {
        id: label

        objectName: "labelText"
        anchors.fill: parent
        text: view.tile.text
        color: TileViewSupport.color(view.tile.color)
        // A font made from nothing but a point size carries the application's default family.
        font.family: view.tile.fontFamily !== "" ? view.tile.fontFamily
                                                 : Qt.font({ pointSize: 10 }).family
        font.bold: view.tile.bold
        // A tile squeezed to no height still gets a valid size: a point size of 0 is refused
        // with a warning.
        font.pointSize: view.tile.relativeTextSize ? Math.max(1, view.height / 2)
                                                   : view.tile.textSize
        wrapMode: Text.WordWrap
        horizontalAlignment: view.tile.horizontalAlignment
        verticalAlignment: view.tile.verticalAlignment
    }
}
