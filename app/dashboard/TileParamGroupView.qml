import QtQuick
import zel.core
import app.bottompanel
import app.core
import app.dashboard

// A parameter group tile: a coloured panel with its own title bar and one row per parameter of
// the group, each the one-line parameter row with a live value control. Rows take input only
// where the tile is not read-only and the active role may control manually. Parameters dropped
// by name join the group at its end; any drag over the tile lights it up.
Item {
    id: view

    required property TileParameters tile
    property DashboardTile container

    readonly property string title: view.tile ? view.tile.title : ""
    readonly property color backgroundColor: TileViewSupport.color(view.tile.backgroundColor)
    // On a fully transparent panel the rows contrast with whatever lies behind the tile, as
    // the palette's text does in light and dark themes alike.
    readonly property color textColor: view.backgroundColor.a === 0
                                       ? view.palette.text
                                       : TileViewSupport.color(view.tile.textColor)
    readonly property alias rows: rowRepeater
    readonly property alias column: column
    readonly property alias titleBar: titleBar

    // Where the settings dialog hooks in; emitted for every request of the container.
    signal settingsRequested()

    // Parameters dropped as a JSON array of names: each known one not in the group yet joins
    // it, and every one that joins marks the project.
    function dropParameters(text) {
        return TileViewSupport.dropParameters(view.tile, text)
    }

    onSettingsRequested: TileViewSupport.openSettingsDialog(dialogComponent, view, view.tile)

    Connections {
        target: view.container
        function onOpenSettings() { view.settingsRequested() }
    }

    Component {
        id: dialogComponent

        ParameterTilePropertiesDialog {}
    }

    ParameterDropArea {
        id: dropArea

        anchors.fill: parent
        onParametersDropped: text => view.dropParameters(text)

        Rectangle {
            objectName: "background"
            anchors.fill: parent
            color: dropArea.containsDrag ? "#30303030" : view.backgroundColor
        }
    }

    Rectangle {
        id: titleBar

        objectName: "groupTitleBar"
        width: view.width
        height: view.tile.titlebarVisible ? 32 : 0
        visible: view.tile.titlebarVisible
        color: TileViewSupport.color(view.tile.titlebarColor)

        Text {
            objectName: "groupTitle"
            anchors.fill: parent
            leftPadding: 8
            verticalAlignment: Text.AlignVCenter
            font.bold: true
            font.pixelSize: 18
            color: TileViewSupport.color(view.tile.titleTextColor)
            text: view.title
            // The title is project data: never markup that loads anything.
            textFormat: Text.PlainText
            // A long title ends inside its tile, not over the neighbours.
            elide: Text.ElideRight
        }
    }

    Column {
        id: column

        objectName: "rowColumn"
        x: 2
        y: titleBar.height + 2
        width: view.width - 4
        spacing: view.tile.gridAlignRows ? 0 : 2

        Repeater {
            id: rowRepeater

            model: view.tile.parameters.model

            ParameterDelegate {
                required property var modelData

                objectName: "groupRow"
                width: column.width
                height: view.tile.gridAlignRows
                        ? Math.ceil((implicitHeight + 2) / 20) * 20
                        : implicitHeight
                param: modelData
                layout: 3
                fontPixelSize: view.tile.fontSize
                showName: view.tile.showLabel
                showDescription: view.tile.showDescription
                textColor: view.textColor
                colorLabels: view.tile.colorLabels
                allowEditing: !view.tile.readOnly && AccountManager.activeRole.manualControl
            }
        }
    }
}
