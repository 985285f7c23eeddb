import QtQuick
import app.flowsheet

// A filter (a dead end): its outline, and its body lit while flow passes.
SymbolRenderer {
    required property Symbol symbol

    layers: ["deadend_outline.png", "deadend_fill.png"]
    layerColors: [palette.text, symbol.activeArea[0] === true ? FlowSheet.blue : "transparent"]
    clearScale: symbol.clearScale
}
