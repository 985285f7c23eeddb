import QtQuick
import QtQuick.Controls
import zel.utils
import zel.serialize
import app.core
import app.components
import app.dashboard

// The container of one tile on the canvas: places the tile's view, and in edit mode draws the
// selection frame and takes the moves, resizes, clicks and the per-tile menu (which has a
// graph's "Y Data..." too, whose titlebar button also stays usable). The edit overlay
// exists only while the tile is hovered, selected or its menu is open, so that a large
// dashboard carries the few overlays its user works with.
Item {
    id: container

    required property Tile modelData
    // The dashboard's tile list; null without a dashboard.
    required property var model
    required property int index
    required property DashboardView dashboardView
    required property bool editMode

    // For the view: opens its settings dialog.
    signal openSettings()

    readonly property Tile tile: container.modelData
    readonly property Dashboard dashboard: container.dashboardView ? container.dashboardView.dashboard
                                                                   : null
    readonly property int gridSize: 10
    // Whether the pointer works with the tile's menu.
    property bool userIsInteracting: false
    // A move has begun and not ended yet; it holds an undo cluster open.
    property bool dragged: false
    // The start positions of the moved tiles; undefined until a move begins.
    property var originalXY: undefined
    // Set when a move ended at a release, so that the click reported with it is ignored.
    property bool moveJustEnded: false
    property ZelHistoryCluster cluster: null
    // The tile's menu while the overlay exists.
    readonly property var tileMenu: overlayLoader.item ? overlayLoader.item.menu : null

    // Views by tile class, beside this file in the module. A stored "TileParam" is read as a
    // TileParameters object and so gets the parameter group view. Classes missing here show
    // nothing but the edit-mode frame.
    readonly property var viewFiles: ({
        "TileBar": "TileBarView.qml",
        "TileButton": "TileButtonView.qml",
        "TileDropDownList": "TileDropDownListView.qml",
        "TileFlowsheet": "TileFlowsheetView.qml",
        "TileGraph": "TileGraphView.qml",
        "TileImage": "TileImageView.qml",
        "TileParameters": "TileParamGroupView.qml",
        "TileProgram": "TileProgramView.qml",
        "TileSwitch": "TileSwitchView.qml",
        "TileText": "TileTextView.qml",
        "TileTextArea": "TileTextAreaView.qml",
        "TileLog": "TileLogView.qml",
        "TileTable": "TileTableView.qml"
    })
    readonly property alias tileView: viewLoader.item

    x: container.tile.x
    y: container.tile.y
    width: container.tile.width
    height: container.tile.height

    // Offsets round to the grid as Math.round does: halves towards positive infinity.
    function gridSnap(offset) {
        return Math.round(offset / container.gridSize) * container.gridSize
    }

    function selectAlone() {
        if (container.tile.selected)
            return
        if (container.dashboard)
            container.dashboard.selectAll(false)
        container.tile.selected = true
    }

    function beginMove() {
        container.originalXY = undefined
        container.dragged = false
        container.moveJustEnded = false
    }

    function updateMove(dx, dy) {
        if (!container.dashboard)
            return
        // The first report may already be far from the press (a quick hand, a slow
        // machine): the move begins with it wherever it is.
        if (container.originalXY === undefined) {
            container.selectAlone()
            container.originalXY = container.dashboard.moveObjectsBegin()
            container.dragged = true
        }
        container.dashboard.moveObjects(container.originalXY, container.gridSnap(dx),
                                        container.gridSnap(dy))
        ProjectManager.setShouldSave()
    }

    // The end of the press, wherever the pointer was let go or the press was taken away.
    function endMove() {
        if (container.dragged)
            container.moveJustEnded = true
        container.dragged = false
        container.originalXY = undefined
    }

    function click(button, modifiers) {
        if (container.moveJustEnded) {
            container.moveJustEnded = false
            return false
        }
        if (button === Qt.RightButton) {
            container.selectAlone()
            return true
        }
        if (modifiers === Qt.ControlModifier)
            container.tile.selected = !container.tile.selected
        else
            container.selectAlone()
        return false
    }

    function copySelection() {
        if (container.dashboard)
            Clipboard.setJson(MimeType.dashboardTile, container.dashboard.copy())
    }

    onDraggedChanged: {
        if (container.dragged) {
            container.cluster = container.tile.objectHistory.createCluster(container)
        } else if (container.cluster) {
            container.cluster.dispose()
            container.cluster = null
        }
    }

    Component.onDestruction: viewLoader.active = false

    Loader {
        id: viewLoader

        anchors.fill: parent

        Component.onCompleted: {
            const name = ZelQml.objectClassName(container.tile)
            const file = container.viewFiles.hasOwnProperty(name) ? container.viewFiles[name]
                                                                  : undefined
            if (file === undefined) {
                console.debug("Unknown Tile class " + name)
                return
            }
            viewLoader.setSource(Qt.resolvedUrl(file),
                                 { "tile": container.tile, "container": container })
        }
    }

    Rectangle {
        id: selectionFrame

        anchors.fill: parent
        visible: container.editMode
        color: "transparent"
        border.width: container.tile.selected ? 2 : 1
        border.color: container.tile.selected ? container.palette.highlight
                                              : container.palette.dark
    }

    WindowSizeHandle {
        id: sizeHandle

        objectName: "sizeHandle"
        anchors.fill: parent
        enabled: container.editMode
        gridResolution: 10

        onDragged: sizeHandle.startDrag(container.tile.x, container.tile.y, container.tile.width,
                                        container.tile.height)
        onDragUpdate: (x, y, w, h) => {
            container.tile.x = x
            container.tile.y = y
            container.tile.width = w
            container.tile.height = h
        }

        Loader {
            id: overlayLoader

            objectName: "overlay"
            anchors.fill: parent
            active: container.editMode && (sizeHandle.hovered || container.userIsInteracting
                                           || container.tile.selected)
            sourceComponent: overlayComponent
        }
    }

    Component {
        id: overlayComponent

        Item {
            property alias menu: tileMenu
            readonly property int titlebarOffset: container.tile.hasTitlebar
                                                  && container.tile.titlebarVisible ? 32 : 0

            Rectangle {
                objectName: "veil"
                x: 0
                y: parent.titlebarOffset
                width: parent.width
                height: Math.max(0, parent.height - parent.titlebarOffset)
                color: "#A0FFFFFF"
            }

            AbsoluteDragHandle {
                id: moveHandle

                objectName: "moveHandle"
                anchors.fill: parent
                anchors.margins: 10
                acceptedButtons: Qt.LeftButton | Qt.RightButton

                onStartDrag: container.beginMove()
                onUpdateDrag: (x, y) => container.updateMove(x, y)
                onReleased: container.endMove()
                onCanceled: container.endMove()
                onClicked: mouse => {
                    if (container.click(mouse.button, mouse.modifiers))
                        tileMenu.popup()
                }
                Component.onDestruction: container.endMove()
            }

            // The overlay lies over the view's own controls. A graph's titlebar button that
            // chooses the plotted parameters stays usable through this area over it.
            MouseArea {
                readonly property Item target: container.tileView?.yDataButton ?? null
                readonly property rect area: {
                    const t = target
                    if (!t || !t.visible || !container.tile.titlebarVisible)
                        return Qt.rect(0, 0, 0, 0)
                    // Read for the binding: the button moves as its bar lays out and resizes.
                    void [t.x, t.y, t.width, t.height, t.parent.x, t.parent.y, parent.width]
                    const p = t.mapToItem(parent, 0, 0)
                    return Qt.rect(p.x, p.y, Math.max(0, Math.min(t.width, parent.width - p.x)),
                                   t.height)
                }

                objectName: "yDataButtonArea"
                x: area.x
                y: area.y
                width: area.width
                height: area.height
                visible: area.width > 0
                cursorShape: Qt.PointingHandCursor
                onClicked: target.clicked()
            }

            IconRoundButton {
                objectName: "titlebarToggle"
                anchors.horizontalCenter: parent.horizontalCenter
                y: container.tile.titlebarVisible ? 32 : 0
                visible: container.tile.hasTitlebar
                text: container.tile.titlebarVisible ? "expand_less" : "expand_more"
                onClicked: container.tile.titlebarVisible = !container.tile.titlebarVisible
            }

            IconRoundButton {
                objectName: "settingsButton"
                anchors.right: parent.right
                anchors.rightMargin: 10
                y: 10
                text: "settings"
                onClicked: container.openSettings()
            }

            Menu {
                id: tileMenu

                objectName: "tileMenu"
                onVisibleChanged: container.userIsInteracting = tileMenu.visible
                Component.onDestruction: container.userIsInteracting = false

                MenuItem {
                    text: qsTr("To Front")
                    onTriggered: container.dashboard.moveToFront()
                }
                MenuItem {
                    text: qsTr("To Back")
                    onTriggered: container.dashboard.moveToBack()
                }
                MenuItem {
                    text: qsTr("Remove")
                    onTriggered: container.dashboard.removeTile(container.tile)
                }
                MenuItem {
                    text: qsTr("Copy")
                    onTriggered: container.copySelection()
                }

                // The overlay takes the clicks meant for the view's own buttons and menu, so a
                // view that plots chosen parameters offers their choice here as well.
                Component.onCompleted: {
                    if (typeof container.tileView?.openYDataEditor === "function")
                        tileMenu.addItem(yDataItemComponent.createObject(null))
                }
            }

            Component {
                id: yDataItemComponent

                MenuItem {
                    objectName: "yDataMenuItem"
                    text: qsTr("Y Data...")
                    onTriggered: container.tileView.openYDataEditor()
                }
            }
        }
    }
}
