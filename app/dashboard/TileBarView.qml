import QtQuick
import app.dashboard

// A bar tile: a plain area in the tile's colour, framed in its border colour when it has a
// border. Its settings open when the container asks for them.
Rectangle {
    id: view

    required property TileBar tile
    property DashboardTile container

    // Where the settings dialog hooks in; emitted for every request of the container.
    signal settingsRequested()

    color: view.tile.color
    border.width: view.tile.border ? 1 : 0
    border.color: view.tile.borderColor

    onSettingsRequested: barDialogComponent.createObject(view, { tile: view.tile }).open()

    Connections {
        target: view.container
        function onOpenSettings() { view.settingsRequested() }
    }

    Component {
        id: barDialogComponent

        BarPropertiesDialog {}
    }
}
