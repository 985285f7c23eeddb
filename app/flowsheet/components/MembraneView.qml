import QtQuick
import app.flowsheet

// A membrane: its outline, and its body lit while flow passes.
SymbolRenderer {
    required property Symbol symbol

    layers: ["membrane_outline.png", "membrane_fill.png"]
    layerColors: [palette.text, symbol.activeArea[0] === true ? FlowSheet.blue : "transparent"]
    clearScale: symbol.clearScale
}
