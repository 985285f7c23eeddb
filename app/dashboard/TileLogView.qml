import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import zel.utils
import app.components
import app.dialogs
import app.dashboard

// A log tile: the tile's log as a table, oldest entry at the top, opened at the newest entries
// and following new ones while the user looks at the end. "Export..." writes the whole log to
// a CSV file through the tile. The view changes neither the tile nor the log; column widths the
// user drags are the view's own and go with it.
MouseEventFilter {
    id: view

    required property TileLog tile
    property DashboardTile container

    readonly property alias table: table
    readonly property alias header: header
    readonly property alias columnWidths: columnWidths
    readonly property alias exportButton: exportButton
    readonly property alias exportMenu: exportMenu
    // The dialog the view opened last, while it lives.
    property var openedDialog: null

    // Where the settings dialog hooks in; emitted for every request of the container.
    signal settingsRequested()
    // After every scroll to the end.
    signal scrolledToBottom()

    onSettingsRequested: TileViewSupport.openPropertyEditor(view, qsTr("Log View"))

    Connections {
        target: view.container
        function onOpenSettings() { view.settingsRequested() }
    }

    // The width the rule gives `column`, before truncation: a width the user set wins; else
    // fixed widths, and "Description" takes what the other four and their spacing leave.
    function ruleWidth(column) {
        const explicit = columnWidths.explicitColumnWidth(column)
        if (explicit >= 0)
            return explicit
        switch (column) {
        case 0: return Math.max(30, Math.ceil(idSample.implicitWidth) + 4)
        case 1: return Math.max(150, Math.ceil(timeSample.implicitWidth) + 4)
        case 2: return 100
        case 3: return 100
        case 4: {
            let rest = table.width - 4 * table.columnSpacing
            for (let c = 0; c < 4; ++c)
                rest -= view.ruleWidth(c)
            return rest
        }
        }
        return -1
    }

    function calcColWidth(column) {
        return Math.trunc(view.ruleWidth(column))
    }

    // Not clamped: while the rows do not fill the table the position is negative. The table
    // lays out new rows only at its next frame and estimates the height below the rows it has
    // laid out, so it is laid out first and the end is sought again until it stops moving.
    function scrollToBottom() {
        let end = NaN
        for (let pass = 0; pass < 4; ++pass) {
            table.forceLayout()
            const next = table.contentHeight - table.height
            table.contentY = next
            if (next === end)
                break
            end = next
        }
        table.initComplete = true
        view.scrolledToBottom()
    }

    // One scroll once the table has laid out the new rows, however many resets come first.
    function dataModelReset() {
        scrollTimer.start()
        relayoutTimer.start()
    }

    // Newly made cells bring implicit widths a negative width falls back on.
    function relayout() {
        table.forceLayout()
    }

    function exportAsCsv() {
        view.openedDialog = ZelDialogs.showOpenFileDialog(view, {
            fileMode: FileDialog.SaveFile, title: qsTr("Export as CSV"),
            nameFilters: ["CSV File (*.csv)"]
        }, dialog => {
            console.info("Save file " + dialog.selectedFile)
            view.tile.exportAsCsv(File.urlToPath(dialog.selectedFile))
        })
        return view.openedDialog
    }

    // The next pass, once however many requests: timers go with the view, where calls queued
    // through Qt.callLater would still reach it after its end.
    Timer {
        id: scrollTimer
        interval: 0
        onTriggered: view.scrollToBottom()
    }
    Timer {
        id: relayoutTimer
        interval: 0
        onTriggered: view.relayout()
    }

    TileColumnWidths {
        id: columnWidths
        table: view.table
    }

    // The widest id the table can show and a time stamp as a cell shows it (a date-time
    // reaches the cell as a script date), in the cells' font: the fixed widths of these two
    // columns widen to them rather than cut an id or a time ("14…").
    Label {
        id: idSample
        visible: false
        text: "0".repeat(Math.max(2, String(Math.max(0, table.rows)).length))
    }
    Label {
        id: timeSample
        visible: false
        text: String(new Date(2000, 11, 28, 23, 58, 58))
    }

    Connections {
        target: view.tile ? view.tile.dataModel : null
        function onModelReset() { view.dataModelReset() }
        function onRowsAboutToBeInserted() {
            table.autoScroll = table.atYEnd && table.initComplete
        }
        function onColumnsInserted() { relayoutTimer.start() }
        function onColumnsRemoved() { relayoutTimer.start() }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TileTitleBar {
            id: titleBar

            tile: view.tile

            ToolButton {
                id: exportButton

                objectName: "exportButton"
                text: "Export..."
                onClicked: exportMenu.popup(exportButton, 0, exportButton.height)

                Menu {
                    id: exportMenu

                    objectName: "exportMenu"
                    title: "Export"

                    MenuItem {
                        objectName: "exportCsvItem"
                        text: "Export as CSV..."
                        onTriggered: view.exportAsCsv()
                    }
                }
            }
        }

        Item {
            id: content

            Layout.fillWidth: true
            Layout.fillHeight: true

            HorizontalHeaderView {
                id: header

                objectName: "logHeader"
                anchors.left: parent.left
                anchors.top: parent.top
                width: parent.width
                clip: true
                syncView: table
                textRole: "display"
            }

            // Drag grips on the column edges, above the header: Qt 6.4's table resizes no
            // columns itself.
            Item {
                id: grips

                anchors.fill: header
                z: 1
                clip: true

                // None without a model, whose column count is -1.
                Repeater {
                    model: table.model ? Math.max(0, table.columns) : 0

                    MouseArea {
                        id: grip

                        required property int index
                        property real pressX: 0
                        property real pressWidth: 0

                        objectName: "columnGrip" + index
                        width: 8
                        height: grips.height
                        x: {
                            let edge = -table.contentX
                            for (let c = 0; c <= grip.index; ++c)
                                edge += Math.max(0, view.calcColWidth(c)) + table.columnSpacing
                            return edge - table.columnSpacing / 2 - width / 2
                        }
                        cursorShape: Qt.SplitHCursor
                        preventStealing: true
                        onPressed: mouse => {
                            grip.pressX = grip.mapToItem(grips, mouse.x, 0).x
                            grip.pressWidth = Math.max(0, view.calcColWidth(grip.index))
                        }
                        onPositionChanged: mouse => {
                            const x = grip.mapToItem(grips, mouse.x, 0).x
                            columnWidths.setColumnWidth(
                                    grip.index, Math.max(0, Math.round(grip.pressWidth + x
                                                                       - grip.pressX)))
                        }
                    }
                }
            }

            TableView {
                id: table

                property bool initComplete: false
                property bool autoScroll: false

                objectName: "logTable"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: header.bottom
                anchors.bottom: parent.bottom
                clip: true
                rowSpacing: 1
                columnSpacing: 1
                reuseItems: true
                model: view.tile ? view.tile.dataModel : null
                columnWidthProvider: column => view.calcColWidth(column)

                ScrollBar.vertical: ScrollBar { objectName: "verticalScrollBar" }
                ScrollBar.horizontal: ScrollBar { objectName: "horizontalScrollBar" }

                delegate: Label {
                    required property var display

                    text: display === undefined || display === null ? "" : String(display)
                    textFormat: Text.PlainText
                    wrapMode: Text.NoWrap
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }

                onWidthChanged: table.forceLayout()
                // On the next pass: the table refuses a layout inside its own.
                onContentHeightChanged: {
                    if (table.autoScroll)
                        scrollTimer.start()
                }

                Component.onCompleted: {
                    const model = view.tile ? view.tile.dataModel : null
                    if (!model)
                        return
                    model.fetchMore(model.parent(model.index(0, 0)))
                    view.scrollToBottom()
                    // Rows the model already holds are laid out only after completion.
                    scrollTimer.start()
                    relayoutTimer.start()
                }
            }
        }
    }
}
