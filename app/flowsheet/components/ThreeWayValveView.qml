import QtQuick
import app.flowsheet

// A three-way valve: the state picks the picture of the front layer (which way it routes), so
// a change of state switches between two cached textures.
SymbolRenderer {
    required property Symbol symbol

    layers: {
        const body = symbol.componentState ? "valve3_closed.png" : "valve3_open.png";
        const fills = ["valve3_left_fill.png", "valve3_top_fill.png", "valve3_bottom_fill.png"];
        switch (symbol.currentVariant) {
        case "Common Inlet":
            return [[body, "valve3_common_in.png"]].concat(fills);
        case "Common Outlet":
            return [[body, "valve3_common_out.png"]].concat(fills);
        default:
            return [body].concat(fills);
        }
    }
    layerColors: [palette.text,
        symbol.activeArea[0] === true ? FlowSheet.blue : "transparent",
        symbol.activeArea[1] === true ? FlowSheet.blue : "transparent",
        symbol.activeArea[2] === true ? FlowSheet.blue : "transparent"]
    clearScale: symbol.clearScale
}
