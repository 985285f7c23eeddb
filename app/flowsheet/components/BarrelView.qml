import QtQuick
import app.flowsheet

// A barrel: its outline, and its body lit while flow passes.
SymbolRenderer {
    required property Symbol symbol

    layers: ["barrel_outline.png", "barrel_fill.png"]
    layerColors: [palette.text, symbol.activeArea[0] === true ? FlowSheet.blue : "transparent"]
    clearScale: symbol.clearScale
}
