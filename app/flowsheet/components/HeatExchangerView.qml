import QtQuick
import app.flowsheet

// A heat exchanger: the cold side lights blue, the hot side red while flow passes.
SymbolRenderer {
    required property Symbol symbol

    layers: ["heat_exch_outline.png", "heat_exch_cold.png", "heat_exch_hot.png"]
    layerColors: [palette.text,
        symbol.activeArea[0] === true ? FlowSheet.blue : "transparent",
        symbol.activeArea[1] === true ? Qt.rgba(1, 0.3, 0.3, 1) : "transparent"]
    clearScale: symbol.clearScale
}
