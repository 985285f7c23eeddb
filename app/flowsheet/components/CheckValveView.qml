import QtQuick
import app.flowsheet

// A check valve. Unlike the other symbols its fill lies in front of the outline, so the lit
// body covers the arrow-shaped outline's inner strokes.
SymbolRenderer {
    required property Symbol symbol

    layers: ["check_fill.png", "check_outline.png"]
    layerColors: [symbol.activeArea[0] === true ? FlowSheet.blue : "transparent", palette.text]
    clearScale: symbol.clearScale
}
