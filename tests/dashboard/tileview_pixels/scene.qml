import QtQuick
import QtQuick.Layouts
import app.core
import app.dashboard

// A graph tile's title bar over a magenta ground, and an empty legend beside it.
Rectangle {
    id: scene

    property var tile: null
    readonly property Item bar: barLoader.item
    readonly property alias legend: legend

    width: 400
    height: 200
    color: "#ff00ff"

    Component.onCompleted: {
        DashboardManager.clear()
        DashboardManager.newDashboard()
        scene.tile = DashboardManager.dashboards.get(0).createTile(
                    { "@type": "TileGraph", "x": 0, "y": 0, "width": 300, "height": 100,
                      "title": "Reactor" })
    }

    ColumnLayout {
        width: 300
        spacing: 0

        Loader {
            id: barLoader

            Layout.fillWidth: true
            active: scene.tile !== null
            sourceComponent: TileTitleBar {
                tile: scene.tile
            }
        }
    }

    TileGraphViewLegend {
        id: legend

        x: 340
        y: 100
        model: []
    }
}
