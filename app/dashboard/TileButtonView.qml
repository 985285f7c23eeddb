import QtQuick
import QtQuick.Controls
import zel.automation
import zel.color
import app.components
import app.core
import app.dashboard
import app.icons

// A button tile: one button filling the tile, with the tile's glyph and its title as a bold
// caption. A click first checks (an option) or toggles (a plain checkable button) the tile,
// then starts the action program with the view that shows the button, so that the program's
// SHOW_DASHBOARD switches this very view. Operating the plant from a tile needs the right to
// operate by hand: without it the button is disabled, so no click or key starts the program or
// writes the option value.
Item {
    id: view

    required property TileButton tile
    property DashboardTile container

    readonly property alias button: button
    // A non-exclusive program runs beside any other; an exclusive one only while none runs.
    readonly property bool canRun: view.tile.action
                                   && (view.tile.action.concurrent
                                       || Programs.exclusivePrograms === 0)
    readonly property bool manualControl: AccountManager.activeRole
                                          ? AccountManager.activeRole.manualControl : false
    readonly property color baseColor: TileViewSupport.color(view.tile.checked
                                                             ? view.tile.checkedColor
                                                             : view.tile.color)
    // The dialog the view opened last, while it lives.
    property var openedDialog: null

    // Where the settings dialog hooks in; emitted for every request of the container.
    signal settingsRequested()

    function activate() {
        if (!button.enabled)
            return
        if (view.tile.checkable) {
            if (view.tile.option)
                view.tile.checked = true
            else
                view.tile.checked = !view.tile.checked
        }
        const handle = view.container && view.container.dashboardView
                ? view.container.dashboardView.handle : 0
        view.tile.action.start(0, { "dashboardViewHandle": handle }, [])
    }

    onSettingsRequested: {
        const dialog = buttonDialogComponent.createObject(view, { "tile": view.tile })
        if (!dialog) {
            console.warn("Failed to create component:", buttonDialogComponent.errorString())
            return
        }
        view.tile.objectHistory.createCluster(dialog)
        view.openedDialog = dialog
        dialog.open()
    }

    Connections {
        target: view.container
        function onOpenSettings() { view.settingsRequested() }
    }

    IconButton {
        id: button

        objectName: "tileButton"
        anchors.fill: parent
        hoverEnabled: true
        enabled: !(view.tile.action && view.tile.action.running) && view.tile.enabled
                 && view.canRun && view.manualControl
        // An option tile shows itself checked while its value is the option's, clickable or not.
        checkable: false
        checked: view.tile.checked
        materialIcon: MaterialSymbols.lookupCodepoint(view.tile.icon)
        leftToRight: view.tile.leftToRight
        iconColor: TileViewSupport.color(view.tile.iconColor)
        textColor: TileViewSupport.color(view.tile.textColor)
        iconSize: view.tile.iconSize
        textSize: view.tile.textSize
        isBold: true
        text: view.tile.title

        background: Rectangle {
            objectName: "tileButtonBackground"
            radius: view.tile.radius
            color: !button.enabled ? Colors.desaturate(view.baseColor)
                 : button.hovered && !button.pressed ? Qt.lighter(view.baseColor, 1.25)
                 : button.pressed ? Qt.darker(view.baseColor, 1.25)
                 : view.baseColor

            // The keyboard's place: a frame in the text colour, which reads on the tile's own.
            Rectangle {
                objectName: "focusFrame"
                anchors.fill: parent
                anchors.margins: 3
                visible: button.visualFocus
                color: "transparent"
                border.width: 2
                border.color: button.textColor
                radius: Math.max(0, view.tile.radius - 3)
            }
        }

        onClicked: view.activate()
    }

    Component {
        id: buttonDialogComponent

        ButtonTilePropertiesDialog {}
    }
}
