import QtQuick
import app.flowsheet

// A sink, drawn like a source: its outline, and its body lit while flow passes.
SymbolRenderer {
    required property Symbol symbol

    layers: ["source_outline.png", "source_fill.png"]
    layerColors: [palette.text, symbol.activeArea[0] === true ? FlowSheet.blue : "transparent"]
    clearScale: symbol.clearScale
}
