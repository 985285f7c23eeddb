import QtQuick
import app.flowsheet

// A valve. Both state pictures stay in the list and the state only swaps their colours, so a
// valve that opens or closes keeps its texture; the variant adds its actuator to both.
SymbolRenderer {
    required property Symbol symbol

    layers: {
        let actuator;
        switch (symbol.currentVariant) {
        case "Control Valve":
            actuator = "valve_controller.png";
            break;
        case "Needle Valve":
            actuator = "valve_needle.png";
            break;
        case "Relief Valve":
            actuator = "valve_relief.png";
            break;
        default:
            return ["valve_closed.png", "valve_open.png", "valve_left_fill.png",
                    "valve_right_fill.png"];
        }
        return [["valve_closed.png", actuator], ["valve_open.png", actuator],
                "valve_left_fill.png", "valve_right_fill.png"];
    }
    layerColors: [symbol.componentState ? "transparent" : palette.text,
        symbol.componentState ? palette.text : "transparent",
        symbol.activeArea[0] === true ? FlowSheet.blue : "transparent",
        symbol.activeArea[1] === true ? FlowSheet.blue : "transparent"]
    clearScale: symbol.clearScale
}
