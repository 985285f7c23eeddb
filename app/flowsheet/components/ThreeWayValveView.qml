import QtQuick
import app.flowsheet

// A three-way valve: the state picks the picture of the front layer (which way it routes), so
// a change of state switches between two cached textures.
SymbolRenderer {
    required property Symbol symbol

    layers: {
        const body = symbol.componentState ? "valve3_closed.png" : "valve3_open.png";
        const port = {
            "Common Inlet": "valve3_common_in.png",
            "Common Outlet": "valve3_common_out.png"
        }[symbol.currentVariant];
        return [port === undefined ? body : [body, port], "valve3_left_fill.png",
                "valve3_top_fill.png", "valve3_bottom_fill.png"];
    }
    layerColors: [palette.text,
        symbol.activeArea[0] === true ? FlowSheet.blue : "transparent",
        symbol.activeArea[1] === true ? FlowSheet.blue : "transparent",
        symbol.activeArea[2] === true ? FlowSheet.blue : "transparent"]
    clearScale: symbol.clearScale
}
