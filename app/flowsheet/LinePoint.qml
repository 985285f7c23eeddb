import QtQuick
import app.components
import app.flowsheet

// The handle of one route point of a selected line: drag to move the point on the grid, right
// click to delete it or to abandon the line being drawn, left click to end that line here or
// to begin a new one from the point.
Rectangle {
    id: handle

    required property RoutePoint modelData
    property bool endPoint: handle.modelData instanceof SymbolPoint
    // The line view this handle lies in: its origin is the line's location.
    readonly property Item lineView: handle.parent

    radius: 5
    width: 2 * handle.radius
    height: 2 * handle.radius
    x: (handle.modelData ? handle.modelData.absoluteLocation.x : 0) - handle.radius
       - (handle.lineView ? handle.lineView.x : 0)
    y: (handle.modelData ? handle.modelData.absoluteLocation.y : 0) - handle.radius
       - (handle.lineView ? handle.lineView.y : 0)
    color: area.hovered ? "yellow" : (handle.endPoint ? "grey" : "red")
    border.color: "black"
    border.width: 2
    visible: handle.modelData ? handle.modelData.visible : false

    function page() {
        const element = handle.modelData ? handle.modelData.sheetSpaceElement : null
        return element ? element.sheetSpace : null
    }

    ZelMouseArea {
        id: area

        objectName: "linePointArea"
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.LeftButton | Qt.RightButton

        onDragStarted: {
            if (!handle.modelData)
                return
            area.targetX = handle.modelData.location.x
            area.targetY = handle.modelData.location.y
        }
        onDragged: (delta, target) => {
            if (handle.modelData)
                handle.modelData.setLocationSnapped(target)
        }
        onHoveredChanged: {
            const page = handle.page()
            if (page)
                page.hoveredRoutePoint = area.hovered ? handle.modelData : null
        }
        onClicked: (button, modifiers) => {
            const page = handle.page()
            if (!page)
                return
            const drawing = page.drawLine !== null
            if (button === Qt.RightButton) {
                if (drawing)
                    page.cancelDrawLine()
                else if (handle.modelData)
                    handle.modelData.removePoint()
            } else if (drawing) {
                page.endDrawLine(handle.modelData)
            } else {
                page.beginDrawLine(handle.modelData)
            }
        }
    }
}
