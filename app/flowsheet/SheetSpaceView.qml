import QtQuick
import app.components
import app.flowsheet
import zel.color
import zel.sampleplot

// One flowsheet page at page scale: frame, grid, the lines and above them the symbols. The
// wheel zooms and the right button pans the item itself unless locked; editing is left to the
// line and symbol views.
Item {
    id: sheetView

    required property SheetSpace sheetDelegate
    property bool gridVisible: false
    property bool editable: false
    property bool locked: false

    width: sheetView.sheetDelegate ? sheetView.sheetDelegate.dimensions.width : 0
    height: sheetView.sheetDelegate ? sheetView.sheetDelegate.dimensions.height : 0

    Rectangle {
        objectName: "sheetFrame"
        anchors.fill: parent
        color: "transparent"
        border.color: "gray"
        border.width: 1
    }

    LinearGrid {
        objectName: "sheetGrid"
        anchors.fill: parent
        visible: sheetView.gridVisible
        spacing: sheetView.sheetDelegate ? sheetView.sheetDelegate.gridSize : 10
        divisor: 4
        minorColor: sheetView.palette.button
        majorColor: Colors.blend(sheetView.palette.button, sheetView.focus
                                 ? sheetView.palette.highlight : sheetView.palette.buttonText, 0.2)
    }

    // Only what lies near the window is drawn, hit-tested and made.
    SheetViewport {
        id: sheetViewport

        objectName: "viewport"
    }

    // Where someone may act on the views: while the page is edited or in control mode.
    // Elsewhere the views are out of pointer delivery, which would otherwise visit every item of
    // every view for each pointer move and wheel notch that nothing has grabbed. Hovering still
    // reaches them: a stale value tells why.
    readonly property bool viewsTakePointer: sheetView.editable
                                             || FlowSheet.currentMode === FlowSheet.Control

    // A view for each line and symbol, made when it first comes near the window.
    SheetViews {
        objectName: "lineViews"
        enabled: sheetView.viewsTakePointer
        model: sheetView.sheetDelegate ? sheetView.sheetDelegate.allLines.model : null
        viewport: sheetViewport

        LineView {
            editable: sheetView.editable
            viewport: sheetViewport
        }
    }

    SheetViews {
        objectName: "symbolViews"
        enabled: sheetView.viewsTakePointer
        model: sheetView.sheetDelegate ? sheetView.sheetDelegate.allSymbols.model : null
        viewport: sheetViewport

        SymbolView {
            editable: sheetView.editable
            viewport: sheetViewport
            labelLayer: labelOutlines
        }
    }

    // Above every symbol: the outlines of the label boxes while the page is not edited. Inside
    // each box an outline lay between that box's texts and the next box's, so the renderer gave
    // every outline a draw of its own (hundreds per frame on a large page); here they follow one
    // another and are drawn together. Nothing in it takes input, so pointer events pass it by.
    Item {
        id: labelOutlines

        objectName: "labelOutlines"
        enabled: false
    }

    WheelHandler {
        objectName: "zoomHandler"
        enabled: !sheetView.locked
        target: sheetView
        property: "scale"
        rotationScale: 1
        // Six notches of 15 degrees double the scale; the default would take three.
        targetScaleMultiplier: Math.pow(2, 1 / 6)
    }

    DragHandler {
        id: panHandler

        objectName: "panHandler"
        enabled: !sheetView.locked
        target: sheetView
        acceptedButtons: Qt.RightButton
        cursorShape: Qt.SizeAllCursor
    }

    Connections {
        target: PaletteScheme

        // Line and symbol drawings keep the colours they were painted with.
        function onDarkChanged() {
            if (sheetView.sheetDelegate)
                sheetView.sheetDelegate.redrawAll()
        }
    }
}
