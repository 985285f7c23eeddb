import QtQuick
import QtQuick.Controls
import zel.core
import zel.utils
import zel.color
import zel.sampleplot
import app.core
import app.components
import app.dashboard

// The one view through which a dashboard is shown, operated and edited: in run mode it draws
// the tiles on a scrollable canvas; in edit mode it adds the grid, parameter drops, the
// background menu, rubber-band selection and the editing keys. Moving, resizing and the
// per-tile menu belong to each tile's container.
DashboardView {
    id: view

    // The program call that made this view; only held here.
    property var apc: null

    readonly property bool editMode: DashboardManager.editMode
    readonly property int dashboardWidth: view.dashboard && view.dashboard.width !== 0
                                          ? view.dashboard.width : DashboardManager.defaultWidth
    readonly property int dashboardHeight: view.dashboard && view.dashboard.height !== 0
                                           ? view.dashboard.height
                                           : DashboardManager.defaultHeight
    // Both enums give Hidden 1 and Visible 2.
    readonly property int borderStyle: view.dashboard
                                       && view.dashboard.borderStyle !== Dashboard.ProjectDefault
                                       ? view.dashboard.borderStyle
                                       : DashboardManager.defaultBorderStyle
    readonly property bool showBlackBars: (view.dashboardWidth < flickable.width
                                           || view.dashboardHeight < flickable.height)
                                          && view.borderStyle === Dashboard.Visible

    property point selectStartPoint: Qt.point(0, 0)
    property point selectEndPoint: Qt.point(0, 0)
    property bool dragging: false
    property bool startDrag: false
    // Where the background menu opened, in tile-area coordinates.
    property point menuPoint: Qt.point(0, 0)

    readonly property var tileKinds: [
        { text: qsTr("Bar"), type: "TileBar", width: 200, height: 200 },
        { text: qsTr("Button"), type: "TileButton", width: 120, height: 80, title: "Click Me" },
        { text: qsTr("Drop Down List"), type: "TileDropDownList" },
        { text: qsTr("Flowsheet"), type: "TileFlowsheet", width: 480, height: 360 },
        { text: qsTr("Graph"), type: "TileGraph", width: 480, height: 360, title: "GRAPH" },
        // The placeholder name, as the tile itself starts: a tile made from keys without a
        // source would be read as one without a picture and saved so.
        { text: qsTr("Image"), type: "TileImage", width: 200, height: 200,
          keys: { source: "..." } },
        { text: qsTr("Label"), type: "TileText" },
        { text: qsTr("Parameter Group"), type: "TileParameters", width: 320, height: 200,
          title: "Add parameters..." },
        { text: qsTr("Program"), type: "TileProgram", width: 240, height: 160 },
        { text: qsTr("Switch"), type: "TileSwitch", width: 200, height: 40 },
        { text: qsTr("Text Area"), type: "TileTextArea" },
        { text: qsTr("Table"), type: "TileTable", width: 200, height: 360 }
    ]

    BackgroundStyle.color: view.showBlackBars ? Qt.darker(view.palette.dark, 2.5)
                                              : view.palette.window

    function roundToGrid(v) {
        return Math.round(v / 10) * 10
    }

    // The tile of a menu entry's kind at `point`, rounded to the 10-px grid.
    function tileJson(kind, point) {
        const json = { "@type": kind.type, "x": view.roundToGrid(point.x),
                       "y": view.roundToGrid(point.y) }
        if (kind.width !== undefined) {
            json.width = kind.width
            json.height = kind.height
        }
        if (kind.title !== undefined)
            json.title = kind.title
        // A new graph comes with a name, so that a report statement can refer to it.
        if (kind.type === "TileGraph" && view.dashboard)
            json.name = view.dashboard.freeGraphName(json.title ?? "")
        return Object.assign(json, kind.keys ?? {})
    }

    function addTile(kind, point) {
        return view.dashboard ? view.dashboard.createTile(view.tileJson(kind, point)) : null
    }

    function copySelection() {
        if (view.dashboard)
            Clipboard.setJson(MimeType.dashboardTile, view.dashboard.copy())
    }

    function paste(x, y) {
        if (view.dashboard)
            view.dashboard.paste(Clipboard.getJson(MimeType.dashboardTile), x, y)
    }

    // A drop of parameter names as the parameter panel writes them: a JSON array of names,
    // at `point` in tile-area coordinates. Entries that are no names, or names nobody knows,
    // are skipped.
    function dropParameters(text, point) {
        let names = null
        try {
            names = JSON.parse(text)
        } catch (e) {
            console.debug("Dropped parameters are no JSON:", e.message)
            return null
        }
        let tile = null
        if (view.dashboard && Array.isArray(names)) {
            tile = view.dashboard.createTile({ "@type": "TileParameters",
                                               "x": Math.round(point.x),
                                               "y": Math.round(point.y),
                                               "width": 100, "height": 100 })
            if (tile) {
                for (const name of names) {
                    if (typeof name !== "string")
                        continue
                    const parameter = Context.lookupByName(name)
                    if (parameter)
                        tile.add(parameter)
                }
            }
        }
        ProjectManager.setShouldSave()
        return tile
    }

    function handleKey(event) {
        if (!AccountManager.activeRole.editDashboard)
            return false
        const dashboard = view.dashboard
        const noModifier = event.modifiers === Qt.NoModifier
        if (view.editMode && dashboard) {
            if (event.matches(StandardKey.Undo)) {
                dashboard.objectHistory.rewindCluster()
                return true
            }
            if (event.matches(StandardKey.Redo)) {
                dashboard.objectHistory.forwardCluster()
                return true
            }
            if (event.matches(StandardKey.SelectAll)) {
                dashboard.selectAll(true)
                return true
            }
            if (event.matches(StandardKey.Copy)) {
                view.copySelection()
                return true
            }
            if (event.matches(StandardKey.Paste)) {
                view.paste(0, 0)
                return true
            }
            if (event.matches(StandardKey.Cut)) {
                view.copySelection()
                dashboard.deleteSelection()
                return true
            }
            if (event.matches(StandardKey.Delete)) {
                dashboard.deleteSelection()
                return true
            }
        }
        if (event.key === Qt.Key_E && noModifier) {
            DashboardManager.editMode = !DashboardManager.editMode
            return true
        }
        if (event.key === Qt.Key_F && noModifier) {
            DashboardManager.fullscreen = !DashboardManager.fullscreen
            return true
        }
        if (event.key === Qt.Key_H && event.modifiers === (Qt.ControlModifier | Qt.ShiftModifier)) {
            if (dashboard)
                dashboard.objectHistory.dump()
            return true
        }
        return false
    }

    Keys.onPressed: event => {
        event.accepted = view.handleKey(event)
        if (event.accepted)
            view.forceActiveFocus()
    }

    // Every edit recorded in the shown dashboard's history marks the project, also those that
    // mark nothing themselves (resizes, pastes, undo and redo, the tile menu's entries).
    function trackDashboard() {
        if (view.dashboard)
            ProjectManager.trackHistory(view.dashboard.objectHistory)
    }

    onDashboardChanged: view.trackDashboard()
    Component.onCompleted: view.trackDashboard()

    // A role that loses the right may no longer edit.
    Connections {
        target: AccountManager.activeRole
        function onEditDashboardChanged() {
            if (!AccountManager.activeRole.editDashboard)
                DashboardManager.editMode = false
        }
    }

    DropArea {
        id: dropArea

        objectName: "dropArea"
        anchors.fill: parent
        enabled: view.editMode

        // Drag events have no hasFormat() in QML; their formats are a list.
        onDropped: drop => {
            if (!drop.formats.includes(MimeType.parameters))
                return
            const point = tileContainer.mapFromItem(dropArea, drop.x, drop.y)
            view.dropParameters(drop.getDataAsString(MimeType.parameters), point)
            drop.accept()
        }

        Rectangle {
            id: dropRectangle

            objectName: "dropRectangle"
            anchors.fill: parent
            color: dropArea.containsDrag ? "#30303030" : "transparent"
        }
    }

    Flickable {
        id: flickable

        objectName: "flickable"
        anchors.fill: parent
        clip: true
        contentWidth: contents.width
        contentHeight: contents.height

        MouseArea {
            id: contents

            objectName: "contents"
            width: Math.max(view.dashboardWidth, flickable.width)
            height: Math.max(view.dashboardHeight, flickable.height)
            enabled: view.editMode
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            preventStealing: true

            onPressed: mouse => {
                view.forceActiveFocus(Qt.MouseFocusReason)
                view.selectStartPoint = Qt.point(mouse.x, mouse.y)
                if (mouse.button === Qt.LeftButton)
                    view.startDrag = true
            }
            onPositionChanged: mouse => {
                const dx = mouse.x - view.selectStartPoint.x
                const dy = mouse.y - view.selectStartPoint.y
                if (!view.dragging && !(view.startDrag && dx * dx + dy * dy > 5))
                    return
                view.dragging = true
                view.selectEndPoint = Qt.point(mouse.x, mouse.y)
                if (view.dashboard)
                    view.dashboard.selectAllInArea(
                            contents.mapToItem(tileContainer, view.selectStartPoint),
                            contents.mapToItem(tileContainer, view.selectEndPoint))
            }
            onReleased: mouse => {
                if (!view.dragging) {
                    if (mouse.button === Qt.RightButton) {
                        view.menuPoint = contents.mapToItem(tileContainer, mouse.x, mouse.y)
                        rightClickMenuLoader.active = true
                        rightClickMenuLoader.item.popup(contents, mouse.x, mouse.y)
                    } else if (view.dashboard) {
                        view.dashboard.selectAll(false)
                    }
                }
                view.startDrag = false
                view.dragging = false
            }
            onCanceled: {
                view.startDrag = false
                view.dragging = false
            }

            // Made at the first right click and kept: the window's first frame needs none of
            // its entries.
            Loader {
                id: rightClickMenuLoader

                active: false
                sourceComponent: Menu {
                    objectName: "rightClickMenu"

                    MenuItem {
                        text: "Paste"
                        onTriggered: view.paste(Math.round(view.menuPoint.x),
                                                Math.round(view.menuPoint.y))
                    }
                    MenuSeparator {}
                    Repeater {
                        model: view.tileKinds
                        MenuItem {
                            required property var modelData
                            text: modelData.text
                            onTriggered: view.addTile(modelData, view.menuPoint)
                        }
                    }
                }
            }

            // Pre-blurred as the dialogs' shadow: black at 50 %, blur 32, 4 pixels down.
            BorderImage {
                objectName: "shadow"
                visible: view.showBlackBars
                x: tileContainer.x - 32
                y: tileContainer.y - 32 + 4
                width: tileContainer.width + 64
                height: tileContainer.height + 64
                border { left: 64; top: 64; right: 64; bottom: 64 }
                source: "qrc:/app/components/dialogshadow.png"
            }

            Rectangle {
                id: tileContainer

                objectName: "tileContainer"
                width: view.dashboardWidth
                height: view.dashboardHeight
                anchors.centerIn: parent
                color: view.showBlackBars ? view.palette.window : "transparent"
                radius: view.showBlackBars ? 5 : 0

                // Only the visible part of the tile area is drawn, so that a huge canvas costs
                // no more than the window; the offsets keep the lines where they belong.
                LinearGrid {
                    id: grid

                    objectName: "grid"
                    readonly property real visibleLeft: Math.max(0, flickable.contentX - tileContainer.x)
                    readonly property real visibleTop: Math.max(0, flickable.contentY - tileContainer.y)
                    readonly property real visibleRight: Math.min(tileContainer.width,
                                                           flickable.contentX + flickable.width
                                                           - tileContainer.x)
                    readonly property real visibleBottom: Math.min(tileContainer.height,
                                                            flickable.contentY + flickable.height
                                                            - tileContainer.y)

                    visible: view.editMode
                    x: grid.visibleLeft
                    y: grid.visibleTop
                    width: Math.max(0, grid.visibleRight - grid.visibleLeft)
                    height: Math.max(0, grid.visibleBottom - grid.visibleTop)
                    contentX: grid.visibleLeft
                    contentY: grid.visibleTop
                    majorColor: view.activeFocus
                                ? Colors.blend(view.palette.highlight, view.palette.window, 0.5)
                                : Colors.blend(view.palette.buttonText, view.palette.window, 0.8)
                    minorColor: Colors.blend(view.palette.windowText, view.palette.window, 0.9)
                }

                Repeater {
                    id: tileRepeater

                    objectName: "tileRepeater"
                    model: view.dashboard ? view.dashboard.tiles.model : null

                    DashboardTile {
                        model: view.dashboard ? view.dashboard.tiles : null
                        dashboardView: view
                        editMode: view.editMode
                    }
                }
            }

            Rectangle {
                id: selectingRectangle

                objectName: "selectingRectangle"
                visible: view.dragging
                color: "lightblue"
                border.color: "darkblue"
                opacity: 0.3
                x: Math.min(view.selectStartPoint.x, view.selectEndPoint.x)
                y: Math.min(view.selectStartPoint.y, view.selectEndPoint.y)
                width: Math.abs(view.selectEndPoint.x - view.selectStartPoint.x)
                height: Math.abs(view.selectEndPoint.y - view.selectStartPoint.y)
            }
        }
    }
}
