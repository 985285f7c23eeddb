import QtQuick
import app.core
import app.dashboard

// Two graph views on a white ground: the first plots its parameters against time, the second
// against an X parameter. Built by build() once the parameters exist.
Rectangle {
    id: scene

    property var timeTile: null
    property var xyTile: null
    readonly property Item timeView: timeLoader.item
    readonly property Item xyView: xyLoader.item

    width: 1200
    height: 460
    color: "#ffffff"

    function build(parameters, xParameter) {
        DashboardManager.clear()
        DashboardManager.newDashboard()
        const dashboard = DashboardManager.dashboards.get(0)
        const time = dashboard.createTile({ "@type": "TileGraph", "x": 0, "y": 0,
                                            "width": 560, "height": 420,
                                            "titlebarVisible": false })
        const xy = dashboard.createTile({ "@type": "TileGraph", "x": 600, "y": 0,
                                          "width": 560, "height": 420,
                                          "titlebarVisible": false })
        for (const parameter of parameters) {
            time.add(parameter)
            xy.add(parameter)
        }
        xy.xAxisData = xParameter
        scene.timeTile = time
        scene.xyTile = xy
    }

    Loader {
        id: timeLoader

        x: 10
        y: 10
        width: 560
        height: 420
        active: scene.timeTile !== null
        sourceComponent: TileGraphView {
            tile: scene.timeTile
        }
    }

    Loader {
        id: xyLoader

        x: 620
        y: 10
        width: 560
        height: 420
        active: scene.xyTile !== null
        sourceComponent: TileGraphView {
            tile: scene.xyTile
        }
    }
}
