import QtQuick
import app.core
import app.dashboard

// One button tile over a magenta ground, and the icon chooser for it on demand.
Rectangle {
    id: scene

    property var tile: null
    readonly property Item view: viewLoader.item

    function grantManualControl() {
        const role = AccountManager.newRoleProxy()
        role.manualControl = true
        AccountManager.activeRole.assign(role)
        role.destroy()
    }

    function openChooser() {
        const chooser = chooserComponent.createObject(scene, { "tile": scene.tile })
        chooser.open()
        return chooser
    }

    width: 800
    height: 600
    color: "#ff00ff"

    Component.onCompleted: {
        scene.grantManualControl()
        DashboardManager.clear()
        DashboardManager.newDashboard()
        scene.tile = DashboardManager.dashboards.get(0).createTile(
                    { "@type": "TileButton", "x": 0, "y": 0, "width": 200, "height": 100,
                      "title": "Go", "color": "#2060a0", "checkedColor": "#a04020",
                      "iconColor": "#ffffff", "textColor": "#ffff00" })
    }

    Loader {
        id: viewLoader

        x: 20
        y: 20
        width: 200
        height: 100
        active: scene.tile !== null
        sourceComponent: TileButtonView {
            tile: scene.tile
        }
    }

    Component {
        id: chooserComponent

        IconChooserDialog {}
    }
}
