import QtQuick
import app.dashboard

// On a magenta ground: a wide picture letterboxed and stretched in two square image views, the
// placeholder of a view 300 high, and parameter groups on a transparent and an opaque panel.
Rectangle {
    id: scene

    property var dashboard: null
    property Item fitted: null
    property Item stretched: null
    property Item placeholder: null
    property Item clearGroup: null
    property Item opaqueGroup: null

    width: 1200
    height: 700
    color: "#ff00ff"

    Component {
        id: imageViewComponent
        TileImageView {}
    }

    Component {
        id: groupViewComponent
        TileParamGroupView {}
    }

    Component.onCompleted: {
        DashboardManager.clear()
        DashboardManager.newDashboard()
        scene.dashboard = DashboardManager.dashboards.get(0)
        const tile = json => scene.dashboard.createTile(json)
        scene.fitted = imageViewComponent.createObject(scene, {
            x: 10, y: 10, width: 200, height: 200,
            tile: tile({ "@type": "TileImage", "source": widePicture, "stretch": false }) })
        scene.stretched = imageViewComponent.createObject(scene, {
            x: 230, y: 10, width: 200, height: 200,
            tile: tile({ "@type": "TileImage", "source": widePicture, "stretch": true }) })
        scene.placeholder = imageViewComponent.createObject(scene, {
            x: 450, y: 10, width: 300, height: 300,
            tile: tile({ "@type": "TileImage", "source": "..." }) })
        scene.clearGroup = groupViewComponent.createObject(scene, {
            x: 10, y: 330, width: 300, height: 200,
            tile: tile({ "@type": "TileParameters", "titlebarVisible": false }) })
        scene.opaqueGroup = groupViewComponent.createObject(scene, {
            x: 330, y: 330, width: 300, height: 200,
            tile: tile({ "@type": "TileParameters", "titlebarVisible": false,
                         "backgroundColor": "#2040a0", "textColor": "#ffffff" }) })
    }
}
