import QtQuick
import app.components
import app.flowsheet

// The edit overlay of a symbol: click and Control-click select, a drag moves the whole
// selection, and while the symbol is selected its connection points carry handles.
Item {
    id: overlay

    required property Symbol symbolData

    // Qt's own point conversion rounds halves away from zero; Math.round would take -2.5 to -2
    // and so move a selection dragged left one unit less than one dragged right.
    function wholePoint(p) {
        const away = v => v < 0 ? -Math.round(-v) : Math.round(v)
        return Qt.point(away(p.x), away(p.y))
    }

    ZelMouseArea {
        id: symbolArea

        property var locationRecord: undefined

        objectName: "symbolArea"
        anchors.fill: parent
        rotation: overlay.symbolData ? overlay.symbolData.rotation * 90 : 0
        coordSpace: overlay

        onDragStarted: {
            const symbol = overlay.symbolData
            const page = symbol ? symbol.sheetSpace : null
            if (!page)
                return
            if (!symbol.selected)
                page.selectOne(symbol)
            symbolArea.locationRecord = page.recordSelectedObjectsLocation()
        }
        onDragged: (delta, target) => {
            const page = overlay.symbolData ? overlay.symbolData.sheetSpace : null
            if (page && symbolArea.locationRecord !== undefined)
                page.updateSelectedObjectsLocation(overlay.wholePoint(delta),
                                                   symbolArea.locationRecord)
        }
        onDragCompleted: symbolArea.locationRecord = undefined
        onClicked: (button, modifiers) => {
            const symbol = overlay.symbolData
            const page = symbol ? symbol.sheetSpace : null
            if (!page)
                return
            if (modifiers === Qt.ControlModifier)
                symbol.selected = !symbol.selected
            else if (modifiers === Qt.NoModifier)
                page.selectOne(symbol)
        }
    }

    Loader {
        id: handleLoader

        objectName: "handleLoader"
        active: overlay.symbolData ? overlay.symbolData.selected : false
        sourceComponent: Item {
            Repeater {
                model: overlay.symbolData ? overlay.symbolData.symbolPoints.model : null

                SymbolPointButton {
                    required property SymbolPoint modelData

                    sourcePoint: modelData
                }
            }
        }
    }
}
