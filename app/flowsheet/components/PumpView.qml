import QtQuick
import app.flowsheet

// A pump. Both state pictures stay in the list and the state only swaps their colours, so a
// pump that starts or stops keeps its texture.
SymbolRenderer {
    required property Symbol symbol

    layers: ["pump_off.png", "pump_on.png", "pump_fill.png"]
    layerColors: [symbol.componentState ? "transparent" : palette.text,
        symbol.componentState ? palette.text : "transparent",
        symbol.activeArea[0] === true ? FlowSheet.blue : "transparent"]
    clearScale: symbol.clearScale
}
