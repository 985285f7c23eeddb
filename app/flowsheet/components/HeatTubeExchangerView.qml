import QtQuick
import app.flowsheet

// A tube heat exchanger: the horizontal and the vertical passage light on their own.
SymbolRenderer {
    required property Symbol symbol

    layers: ["heat_tube_exch_outline.png", "heat_tube_exch_hor.png", "heat_tube_exch_vert.png"]
    layerColors: [palette.text,
        symbol.activeArea[0] === true ? FlowSheet.blue : "transparent",
        symbol.activeArea[1] === true ? FlowSheet.blue : "transparent"]
    clearScale: symbol.clearScale
}
