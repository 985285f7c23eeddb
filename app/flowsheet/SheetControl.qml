import QtQuick
import QtQuick.Layouts
import zel.core
import app.components
import app.flowsheet

// The label box beside a flowsheet symbol: the symbol's name and one row per parameter, first
// the control parameter, then the additional ones. Each row loads a value display, or in control
// mode a control, from a file beside this one. Placement, location and width belong to the
// symbol's label; while the page is edited the box writes them through the label (so they land
// in the page's undo history): it is dragged to a place of its own, resized by two side handles
// and selected by a click. The box lives in the symbol's unrotated space and never turns.
Item {
    id: box

    required property Symbol symbolData
    readonly property SymbolLabel label: box.symbolData.label
    property bool editable: false
    // An item of the sheet view above all its symbols, in page coordinates like the symbol
    // views: while the page is not edited the outline is drawn there, beside the other boxes'
    // outlines, so that the renderer draws them all at once. While editing, and without a
    // layer, it stays in the box, below the size handles.
    property Item outlineLayer: null
    readonly property bool _outlineInLayer: box.outlineLayer !== null && !box.editable

    readonly property color _lineColor: box.editable && box.label.selected ? box.palette.highlight
                                                                          : box.palette.dark

    function calcX(): real {
        switch (box.label.position) {
        case SymbolLabel.Top:
        case SymbolLabel.Bottom:
            return box.label.anchor.x - box.width / 2
        case SymbolLabel.Left:
            return box.label.anchor.x - box.width
        case SymbolLabel.Right:
            return box.label.anchor.x
        default:
            return box.label.location.x
        }
    }

    function calcY(): real {
        switch (box.label.position) {
        case SymbolLabel.Top:
            return box.label.anchor.y - box.height
        case SymbolLabel.Bottom:
            return box.label.anchor.y
        case SymbolLabel.Left:
        case SymbolLabel.Right:
            return box.label.anchor.y - box.height / 2
        default:
            return box.label.location.y
        }
    }

    // The file a row loads for `param`. Read as a binding, so that the mode, the parameter's
    // writability, its GUI data's read-only flag and the type of its polled value choose again.
    function getComponentUrl(param): string {
        if (!param)
            return ""
        const guiData = param.createComponent(Parameter.CID_Gui)
        const enumComp = param.getComponent(Parameter.CID_Enum)
        if (FlowSheet.currentMode === FlowSheet.Control && param.writable
                && !(guiData && guiData.readOnly)) {
            if (enumComp)
                return "ParameterEnumControl.qml"
            if (typeof param.poll === "boolean")
                return "ParameterBoolControl.qml"
            return "ParameterTextControl.qml"
        }
        return "ParameterTextView.qml"
    }

    // The label's width, unless a row needs more: a value cut at its left end reads as another
    // number ("0.0 °C" for "50.0 °C"). The name wraps instead and asks for no width.
    width: Math.max(box.label.width, sheetControlColumn.implicitWidth)
    implicitHeight: sheetControlColumn.implicitHeight + 1
    height: box.implicitHeight
    x: box.calcX()
    y: box.calcY()

    // One row: loads its file again only when the file changes; a new parameter reaches the
    // loaded item through its bound `param`. Inline components see no ids of this file: the
    // box comes in as `labelBox`.
    component ParameterRow: Loader {
        id: row

        required property Item labelBox
        property Parameter rowParameter: null
        readonly property string sourceUrl: row.labelBox ? row.labelBox.getComponentUrl(row.rowParameter)
                                                        : ""

        function reload() {
            // A box being torn down has let go of its rows already.
            if (!row.labelBox)
                return
            row.setSource(row.sourceUrl, {
                              param: Qt.binding(() => row.rowParameter),
                              height: 18,
                              symbolLabel: row.labelBox.label
                          })
        }

        Layout.fillWidth: true
        Layout.preferredHeight: row.item ? 18 : 0
        visible: row.active
        onSourceUrlChanged: row.reload()
        Component.onCompleted: row.reload()
    }

    // A side handle's host, 16 wide and centred on one edge of the box; the square lies on the
    // outer half (`squareX` 0 on the left edge, 8 on the right one).
    component SizeHandle: Item {
        id: handle

        required property Item labelBox
        property alias squareX: square.x
        property alias squareY: square.y
        property real initialX: 0
        property real initialW: 0

        signal dragStarted
        signal dragged(point delta)

        width: 16
        height: square.y + square.height

        Rectangle {
            id: square

            objectName: "sizeHandleSquare"
            width: 8
            height: 8
            color: handle.labelBox.palette.highlight
            border.width: 1
            border.color: handle.labelBox.palette.shadow

            ZelMouseArea {
                id: handleArea

                anchors.fill: parent
                // Measured in the symbol's space: the handle moves as the box resizes.
                coordSpace: handle.labelBox.parent
                cursorShape: Qt.SizeHorCursor
                onDragStarted: handle.dragStarted()
                onDragged: (delta, target) => handle.dragged(delta)
            }
        }
    }

    // The fill is opaque and unsmoothed, so that the renderer draws it before everything
    // translucent and the texts of many boxes can share one batch; an opaque box between them
    // no longer separates them. The smoothed outline, drawn over the texts, covers the fill's
    // edge, which lies half a pixel inside it.
    Rectangle {
        objectName: "backgroundFill"
        x: -4.5
        y: 0.5
        width: box.width + 9
        height: box.height - 1
        color: box.palette.button
        radius: 4.5
        antialiasing: false
    }

    ColumnLayout {
        id: sheetControlColumn

        objectName: "sheetControlColumn"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        spacing: 1

        Text {
            objectName: "name"
            Layout.fillWidth: true
            Layout.preferredWidth: 0
            text: box.symbolData.componentName
            textFormat: Text.PlainText
            font.pixelSize: 12
            wrapMode: Text.WrapAnywhere
            horizontalAlignment: Text.AlignHCenter
            color: box.palette.text
            topPadding: 3
            bottomPadding: 3
            renderType: Text.QtRendering
        }

        Rectangle {
            objectName: "separator"
            Layout.fillWidth: true
            implicitHeight: 1
            antialiasing: true
            color: box._lineColor
            visible: box.label.paramVisible
                     && (box.symbolData.controlParameter !== null
                         || box.symbolData.additionalParameters.length > 0)
        }

        ParameterRow {
            objectName: "controlRow"
            labelBox: box
            rowParameter: box.symbolData.controlParameter
            active: box.label.paramVisible && box.symbolData.controlParameter !== null
        }

        Repeater {
            model: box.symbolData.additionalParameters.model

            ParameterRow {
                required property var modelData

                objectName: "additionalRow"
                labelBox: box
                rowParameter: modelData
                active: box.label.paramVisible
            }
        }
    }

    RoundedOutline {
        id: background

        objectName: "background"
        parent: box._outlineInLayer ? box.outlineLayer : box
        // The box's origin is its symbol's location on the page.
        x: (box._outlineInLayer && box.symbolData ? box.symbolData.location.x + box.x : 0) - 5
        y: box._outlineInLayer && box.symbolData ? box.symbolData.location.y + box.y : 0
        width: box.width + 10
        height: box.height
        // In the layer it is no longer hidden with the box's symbol view.
        visible: !box._outlineInLayer || box.visible
        radius: 5
        border.width: 1
        border.color: box._lineColor
    }

    ZelMouseArea {
        id: moveArea

        objectName: "moveArea"
        anchors.fill: parent
        enabled: box.editable
        // Measured in the symbol's space: the box itself moves under the pointer.
        coordSpace: box.parent

        onDragStarted: {
            moveArea.targetX = box.x
            moveArea.targetY = box.y
            box.label.position = SymbolLabel.Custom
        }
        onDragged: (delta, target) => box.label.location = Qt.point(target.x, target.y)
        onClicked: {
            if (box.symbolData.sheetSpace)
                box.symbolData.sheetSpace.selectOne(box.symbolData)
            box.label.selected = true
        }
    }

    Loader {
        id: leftSizeDraggerLoader

        objectName: "leftSizeDraggerLoader"
        x: -8
        active: box.editable && box.label.selected && box.label.position !== SymbolLabel.Right

        sourceComponent: SizeHandle {
            id: leftHandle

            objectName: "leftSizeHandle"
            labelBox: box
            squareX: 0
            squareY: sheetControlColumn.implicitHeight / 2 - 3

            onDragStarted: {
                leftHandle.initialX = box.label.location.x
                leftHandle.initialW = box.label.width
            }
            onDragged: delta => {
                switch (box.label.position) {
                case SymbolLabel.Custom:
                    box.label.width = leftHandle.initialW - delta.x
                    box.label.location = Qt.point(leftHandle.initialX + delta.x,
                                                  box.label.location.y)
                    break
                case SymbolLabel.Left:
                    box.label.width = leftHandle.initialW - delta.x
                    break
                default:
                    box.label.width = leftHandle.initialW - 2 * delta.x
                    break
                }
            }
        }
    }

    Loader {
        id: rightSizeDraggerLoader

        objectName: "rightSizeDraggerLoader"
        x: box.width - 8
        active: box.editable && box.label.selected && box.label.position !== SymbolLabel.Left

        sourceComponent: SizeHandle {
            id: rightHandle

            objectName: "rightSizeHandle"
            labelBox: box
            squareX: 8
            squareY: sheetControlColumn.implicitHeight / 2 - 3

            onDragStarted: {
                rightHandle.initialX = box.label.location.x
                rightHandle.initialW = box.label.width
            }
            onDragged: delta => {
                if (box.label.position === SymbolLabel.Top
                        || box.label.position === SymbolLabel.Bottom)
                    box.label.width = rightHandle.initialW + 2 * delta.x
                else
                    box.label.width = rightHandle.initialW + delta.x
            }
        }
    }
}
