import QtQuick
import app.components
import app.flowsheet

// A connection point's handle on a selected symbol: a click ends the line being drawn on the
// point or begins one from it; hovering tells the page which point is under the pointer.
Rectangle {
    id: pointButton

    property SymbolPoint sourcePoint: null

    x: pointButton.sourcePoint ? pointButton.sourcePoint.offset.x - 5 : 0
    y: pointButton.sourcePoint ? pointButton.sourcePoint.offset.y - 5 : 0
    width: 10
    height: 10
    radius: 5
    color: area.hovered ? "yellow" : "grey"
    border.color: "black"
    border.width: 2

    function page() {
        const element = pointButton.sourcePoint ? pointButton.sourcePoint.sheetSpaceElement : null
        return element ? element.sheetSpace : null
    }

    ZelMouseArea {
        id: area

        objectName: "symbolPointArea"
        anchors.fill: parent
        hoverEnabled: true

        onClicked: (button, modifiers) => {
            const page = pointButton.page()
            if (!page)
                return
            if (page.drawLine)
                page.endDrawLine(pointButton.sourcePoint)
            else
                page.beginDrawLine(pointButton.sourcePoint)
        }
        onHoveredChanged: {
            const page = pointButton.page()
            if (page)
                page.hoveredRoutePoint = area.hovered ? pointButton.sourcePoint : null
        }
    }
}
