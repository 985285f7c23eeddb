import QtQuick
import app.flowsheet

// A valve. Both state pictures stay in the list and the state only swaps their colours, so a
// valve that opens or closes keeps its texture; the variant adds its actuator to both.
SymbolRenderer {
    required property Symbol symbol

    layers: {
        const actuator = {
            "Control Valve": "valve_controller.png",
            "Needle Valve": "valve_needle.png",
            "Relief Valve": "valve_relief.png"
        }[symbol.currentVariant];
        if (actuator === undefined)
            return ["valve_closed.png", "valve_open.png", "valve_left_fill.png",
                    "valve_right_fill.png"];
        return [["valve_closed.png", actuator], ["valve_open.png", actuator],
                "valve_left_fill.png", "valve_right_fill.png"];
    }
    layerColors: [symbol.componentState ? "transparent" : palette.text,
        symbol.componentState ? palette.text : "transparent",
        symbol.activeArea[0] === true ? FlowSheet.blue : "transparent",
        symbol.activeArea[1] === true ? FlowSheet.blue : "transparent"]
    clearScale: symbol.clearScale
}
