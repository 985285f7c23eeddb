import QtQuick
import app.flowsheet

// One line of a page, repainted whenever the line asks, with a handle on every route point
// while the line is selected on an editable page.
LineRenderer {
    id: view

    required property Line modelData
    property bool editable: false
    // Given by a sheet view that draws only what lies near its window: told when the line's
    // area moves or grows.
    property SheetViewport viewport: null

    // A line removed from its page may be deleted before its row goes.
    x: view.modelData ? view.modelData.location.x : 0
    y: view.modelData ? view.modelData.location.y : 0
    width: view.modelData ? view.modelData.dimensions.width : 0
    height: view.modelData ? view.modelData.dimensions.height : 0
    line: view.modelData
    backgroundColor: view.palette.base

    onXChanged: if (view.viewport) view.viewport.invalidate()
    onYChanged: if (view.viewport) view.viewport.invalidate()
    onWidthChanged: if (view.viewport) view.viewport.invalidate()
    onHeightChanged: if (view.viewport) view.viewport.invalidate()

    Connections {
        target: view.modelData

        function onRedraw() {
            view.update()
        }
    }

    Repeater {
        objectName: "linePoints"
        model: view.editable && view.modelData && view.modelData.selected
               ? view.modelData.routePoints.model : null

        LinePoint {}
    }
}
