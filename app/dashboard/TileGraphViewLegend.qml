import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import app.dashboard

// The translucent box over a graph's plot that lists its parameters, one live row each. Only
// the background is translucent; the rows draw at full opacity. Given less than its natural
// width, the rows shorten their names, never their values.
Control {
    id: legend

    required property var model
    property Component delegate: TileGraphViewLegendDelegate {}
    readonly property int rowCount: rows.count

    padding: 8

    background: Rectangle {
        objectName: "legendBackground"
        radius: 4
        border.width: 1
        border.color: legend.palette.shadow
        color: legend.palette.base
        opacity: 0.75
    }

    contentItem: ColumnLayout {
        Repeater {
            id: rows

            objectName: "legendRows"
            model: legend.model
            delegate: legend.delegate
        }
    }
}
