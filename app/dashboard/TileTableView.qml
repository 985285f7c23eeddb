import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import zel.core
import app.components
import app.dashboard

// A table tile: one of the project's tables as a grid under its column headers, shown and never
// edited. A column is as wide as its widest created header or cell, within 50 to 200 pixels,
// unless a width was set for it. Everything shown is plain text.
MouseEventFilter {
    id: view

    required property TileTable tile
    property DashboardTile container

    readonly property Table table: view.tile ? view.tile.table : null
    readonly property alias grid: grid
    readonly property alias header: header
    readonly property alias columnWidths: columnWidths

    // Where the settings dialog hooks in; emitted for every request of the container.
    signal settingsRequested()

    onSettingsRequested: TileViewSupport.openPropertyEditor(view, qsTr("Table"))

    Connections {
        target: view.container
        function onOpenSettings() { view.settingsRequested() }
    }

    function calcColWidth(column) {
        const explicit = columnWidths.explicitColumnWidth(column)
        if (explicit >= 0)
            return explicit
        const widest = Math.max(header.implicitColumnWidth(column),
                                grid.implicitColumnWidth(column), 50)
        return Math.min(widest, 200)
    }

    // Cells made since the last layout bring implicit widths the rule takes in.
    function relayout() {
        grid.forceLayout()
    }

    TileColumnWidths {
        id: columnWidths
        table: grid
    }

    // The next pass, once however many requests: a timer goes with the view, where a call
    // queued through Qt.callLater would still reach it after its end.
    Timer {
        id: relayoutTimer
        interval: 0
        onTriggered: view.relayout()
    }

    Connections {
        target: grid.model
        function onModelReset() { relayoutTimer.start() }
        function onColumnsInserted() { relayoutTimer.start() }
        function onColumnsRemoved() { relayoutTimer.start() }
        function onHeaderDataChanged() { relayoutTimer.start() }
        function onRowsInserted() { relayoutTimer.start() }
        function onDataChanged() { relayoutTimer.start() }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TileTitleBar {
            tile: view.tile
        }

        Item {
            id: content

            Layout.fillWidth: true
            Layout.fillHeight: true

            HorizontalHeaderView {
                id: header

                objectName: "tableHeader"
                anchors.left: grid.left
                anchors.top: parent.top
                clip: true
                syncView: grid

                delegate: Rectangle {
                    required property var display

                    implicitWidth: headerLabel.implicitWidth
                    implicitHeight: headerLabel.implicitHeight
                    color: view.palette.window

                    Label {
                        id: headerLabel

                        anchors.fill: parent
                        padding: 2
                        text: display === undefined || display === null ? "" : String(display)
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: view.palette.windowText
                    }
                }
            }

            TableView {
                id: grid

                objectName: "tableGrid"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: header.bottom
                anchors.bottom: parent.bottom
                clip: true
                rowSpacing: 1
                columnSpacing: 1
                model: view.table ? view.table.model : null
                selectionModel: ItemSelectionModel {}
                columnWidthProvider: column => view.calcColWidth(column)

                delegate: Rectangle {
                    required property var display

                    implicitWidth: cellText.implicitWidth
                    implicitHeight: cellText.implicitHeight

                    Text {
                        id: cellText

                        anchors.fill: parent
                        padding: 2
                        text: display === undefined || display === null ? "" : String(display)
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                    }
                }

                onModelChanged: relayoutTimer.start()
                Component.onCompleted: relayoutTimer.start()
            }
        }
    }
}
