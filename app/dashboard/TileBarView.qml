import QtQuick
import app.dashboard

// A bar tile: a plain area in the tile's colour, framed by a 1-pixel border in its border
// colour when it has a border; no title bar, no text. Its settings open in the bar's own
// dialog, owned by the rectangle; the dialog's edits fall into undo steps by the history's
// usual grouping, with no cluster held open.
Rectangle {
    id: view

    required property TileBar tile
    property DashboardTile container

    // The tile's title, which nothing shows; undefined while there is no tile.
    readonly property var title: view.tile ? view.tile.title : undefined

    // Where the settings dialog hooks in; emitted for every request of the container.
    signal settingsRequested()

    color: TileViewSupport.color(view.tile.color)
    border.width: view.tile.border ? 1 : 0
    border.color: TileViewSupport.color(view.tile.borderColor)

    // The dialog destroys itself when closed.
    onSettingsRequested: barDialogComponent.createObject(view, { "tile": view.tile }).open()

    Connections {
        target: view.container
        function onOpenSettings() { view.settingsRequested() }
    }

    Component {
        id: barDialogComponent

        BarPropertiesDialog {}
    }
}
