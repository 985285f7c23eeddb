import QtQuick
import app.flowsheet

// The editing canvas of one page: rubber-band selection, taps that select or clear and cancel
// line drawing, a double tap that puts a route point on a line, symbols dropped from the
// toolbox, and the loose end of the line being drawn following the pointer. Every change goes
// through the page; the view keeps only the rubber band's anchor.
SheetSpaceView {
    id: editor

    property point selectStartPoint: Qt.point(0, 0)
    readonly property bool editing: FlowSheet.currentMode === FlowSheet.Edit

    focus: true

    onActiveFocusChanged: {
        if (!editor.activeFocus && editor.sheetDelegate)
            editor.sheetDelegate.cancelDrawLine()
    }

    Connections {
        target: FlowSheet

        function onCurrentModeChanged() {
            if (FlowSheet.currentMode === FlowSheet.Edit || !editor.sheetDelegate)
                return
            editor.sheetDelegate.cancelDrawLine()
            editor.sheetDelegate.selectAll(false)
        }
    }

    DragHandler {
        id: selectionHandler

        objectName: "selectionHandler"
        enabled: editor.editing && editor.sheetDelegate !== null
        target: null
        acceptedButtons: Qt.LeftButton

        onActiveChanged: {
            if (!selectionHandler.active)
                return
            editor.forceActiveFocus(Qt.MouseFocusReason)
            editor.selectStartPoint = selectionHandler.centroid.position
        }
        onActiveTranslationChanged: {
            if (selectionHandler.active && editor.sheetDelegate)
                editor.sheetDelegate.selectAllInArea(editor.selectStartPoint,
                                                     selectionHandler.centroid.position)
        }
    }

    Rectangle {
        id: selectingRectangle

        objectName: "selectingRectangle"
        visible: selectionHandler.active
        color: "lightblue"
        border.color: "darkblue"
        opacity: 0.3
        x: Math.min(selectionHandler.centroid.position.x, editor.selectStartPoint.x)
        y: Math.min(selectionHandler.centroid.position.y, editor.selectStartPoint.y)
        width: Math.abs(selectionHandler.centroid.position.x - editor.selectStartPoint.x)
        height: Math.abs(selectionHandler.centroid.position.y - editor.selectStartPoint.y)
    }

    TapHandler {
        id: tapHandler

        objectName: "tapHandler"
        enabled: editor.editing && editor.sheetDelegate !== null
        gesturePolicy: TapHandler.ReleaseWithinBounds
        acceptedButtons: Qt.LeftButton | Qt.RightButton

        onSingleTapped: (eventPoint, button) => {
            editor.forceActiveFocus(Qt.MouseFocusReason)
            const page = editor.sheetDelegate
            if (!page)
                return
            if (button === Qt.RightButton) {
                page.cancelDrawLine()
                return
            }
            const line = page.checkLineOnPoint(eventPoint.position, false)
            if (line) {
                page.selectOne(line)
            } else {
                page.selectAll(false)
                page.clearFocusItem()
            }
        }
        onDoubleTapped: (eventPoint, button) => {
            if (button === Qt.LeftButton && editor.sheetDelegate)
                editor.sheetDelegate.checkLineOnPoint(eventPoint.position, true)
        }
    }

    // Toolbox entries only, copied, and only while editing: any other drag (from another
    // program or view, or a move that would take the data away) is refused.
    DropArea {
        id: dropArea

        objectName: "dropArea"
        anchors.fill: parent

        function className(drag) {
            const source = drag.source
            const name = source ? source.className : undefined
            return typeof name === "string" ? name : ""
        }

        onEntered: drag => {
            drag.accepted = editor.editing && editor.sheetDelegate !== null
                    && dropArea.className(drag) !== ""
                    && (drag.supportedActions & Qt.CopyAction)
        }
        onDropped: drop => {
            const name = dropArea.className(drop)
            const page = editor.sheetDelegate
            if (!editor.editing || !page || name === ""
                    || !(drop.supportedActions & Qt.CopyAction)) {
                drop.accepted = false
                return
            }
            drop.accept(Qt.CopyAction)
            const symbol = page.createNewSymbol(name, page.snapToGrid(Qt.point(drop.x, drop.y)))
            page.selectOne(symbol)
        }
    }

    HoverHandler {
        id: hoverHandler

        objectName: "hoverHandler"
        enabled: editor.sheetDelegate !== null && editor.sheetDelegate.drawLine !== null

        onPointChanged: {
            const page = editor.sheetDelegate
            const line = page ? page.drawLine : null
            if (!line)
                return
            const at = hoverHandler.point.position
            if (!page.hoveredRoutePoint) {
                const points = line.routePoints
                const end = points.length > 0 ? points.get(points.length - 1) : null
                if (end) {
                    end.location = Qt.point(Math.round(at.x), Math.round(at.y))
                    end.direction = Angles.Unknown
                }
            }
            page.selectNearbyElements(Qt.point(at.x, at.y))
        }
    }
}
