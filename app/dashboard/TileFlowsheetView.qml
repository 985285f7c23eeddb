import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import doc.help
import app.core
import app.components
import app.dashboard
import app.flowsheet
import app.icons
import app.propertyeditor

// A flowsheet tile: one flowsheet page, panned and zoomed on its own, the tile keeping its pan
// and zoom. The title bar chooses the page while there is none; with a page it carries the
// page's name, the program's one flowsheet mode (shared with the flowsheet tab and every other
// flowsheet tile) and the pan/zoom lock. The page is never edited here.
Rectangle {
    id: view

    required property TileFlowsheet tile
    property DashboardTile container

    readonly property SheetSpace sheetSpace: view.tile ? view.tile.sheetSpace : null
    readonly property alias sheetView: sheetView
    readonly property alias sheetArea: sheetArea
    readonly property alias titleBar: titleBar

    // Where the settings dialog hooks in; emitted for every request of the container.
    signal settingsRequested()

    color: view.palette.base

    onSettingsRequested: TileViewSupport.openPropertyEditor(view, "Flowsheet")

    Connections {
        target: view.container
        function onOpenSettings() { view.settingsRequested() }
    }

    // A newly chosen page shows as the flowsheet tab last showed it; none leaves all as it is.
    // A broken stored value (not finite) is not taken: the page would vanish from the tile,
    // which keeps what it shows instead.
    Connections {
        target: view.tile
        function onSheetSpaceChanged() {
            // The tile's own value: the view's binding may hear the change after this handler.
            const page = view.tile.sheetSpace
            if (!page)
                return
            if (isFinite(page.location.x))
                sheetView.x = page.location.x
            if (isFinite(page.location.y))
                sheetView.y = page.location.y
            if (isFinite(page.scale))
                sheetView.scale = page.scale
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TileTitleBar {
            id: titleBar

            tile: view.tile
            backgroundFromPalette: true
            rowFillsWidth: true
            // The title sits in the toolbar, hidden with the page selector.
            titleText: ""

            Loader {
                id: titleContent

                objectName: "titleContent"
                Layout.fillWidth: true
                sourceComponent: view.sheetSpace ? toolbarSettingsComponent
                                                 : sheetSelectionComponent
            }
        }

        Item {
            id: sheetArea

            objectName: "sheetArea"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            z: -1
            layer.enabled: true

            SheetSpaceView {
                id: sheetView

                objectName: "tileSheetView"
                sheetDelegate: view.sheetSpace
                gridVisible: view.tile ? view.tile.showGrid : false
                locked: view.tile ? view.tile.locked : false
                editable: false

                // `| 0` cuts toward zero, gives 0 for NaN and wraps outside 32 bits, as the
                // tile's integers need.
                onXChanged: if (view.tile) view.tile.xSheet = sheetView.x | 0
                onYChanged: if (view.tile) view.tile.ySheet = sheetView.y | 0
                onScaleChanged: if (view.tile) view.tile.scale = sheetView.scale

                Component.onCompleted: {
                    if (!view.tile)
                        return
                    sheetView.x = view.tile.xSheet
                    sheetView.y = view.tile.ySheet
                    sheetView.scale = view.tile.scale
                }
            }
        }
    }

    Component {
        id: sheetSelectionComponent

        RowLayout {
            objectName: "sheetSelection"

            PropertyEditObjectRef {
                objectName: "sheetSelector"
                Layout.fillWidth: true
                target: view.tile
                property: "sheetSpace"
                hints: Object.assign({}, ClassDescriptions.propertyHintsFor(view.tile,
                                                                            "sheetSpace", ""),
                                     { "desc": qsTr("Select a flowsheet") })
            }
        }
    }

    Component {
        id: toolbarSettingsComponent

        RowLayout {
            objectName: "sheetToolbar"

            Label {
                objectName: "sheetTitle"
                visible: view.tile && view.tile.title !== ""
                text: view.tile ? view.tile.title : ""
                textFormat: Text.PlainText
                font.bold: true
                font.pixelSize: 18
            }

            CheckBox {
                id: controlBox

                objectName: "controlCheck"
                text: qsTr("Control")
                enabled: AccountManager.activeRole.manualControl
                checked: FlowSheet.currentMode === FlowSheet.Control
                onToggled: FlowSheet.currentMode = controlBox.checked ? FlowSheet.Control
                                                                      : FlowSheet.Normal
                // The box shows the shared mode again, whatever the click left it at.
                onClicked: controlBox.checked = Qt.binding(
                               () => FlowSheet.currentMode === FlowSheet.Control)
            }

            CheckBox {
                id: directBox

                objectName: "directCheck"
                text: qsTr("Direct")
                visible: FlowSheet.currentMode === FlowSheet.Control
                checked: FlowSheet.directControl
                onToggled: FlowSheet.directControl = directBox.checked
                onClicked: directBox.checked = Qt.binding(() => FlowSheet.directControl)
            }

            ToolButton {
                objectName: "applyButton"
                text: qsTr("Apply")
                visible: FlowSheet.currentMode === FlowSheet.Control && !FlowSheet.directControl
                enabled: AccountManager.activeRole.manualControl
                onClicked: FlowSheet.controlModeApply()
            }

            Item {
                objectName: "toolbarSpacer"
                Layout.fillWidth: true
            }

            IconToolButton {
                objectName: "lockButton"
                pixelSize: 20
                visible: !DashboardManager.editMode
                text: view.tile && view.tile.locked ? MaterialSymbols.lock
                                                    : MaterialSymbols.lock_open
                onClicked: view.tile.locked = !view.tile.locked
            }
        }
    }
}
