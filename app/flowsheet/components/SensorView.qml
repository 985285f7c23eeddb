import QtQuick
import app.flowsheet

// A sensor: the variant picks the mark drawn with the outline; the variant "Other" shows the
// sensor's own type as text instead.
SymbolRenderer {
    id: view

    required property Symbol symbol

    layers: {
        switch (symbol.currentVariant) {
        case "Flow Sensor":
            return ["sensor_flow_outline.png", "sensor_flow_fill.png"];
        case "Pressure Sensor":
            return [["sensor_pressure.png", "sensor_outline.png"], "sensor_fill.png"];
        case "Temperature Sensor":
            return [["sensor_temperature.png", "sensor_outline.png"], "sensor_fill.png"];
        default:
            return ["sensor_outline.png", "sensor_fill.png"];
        }
    }
    layerColors: [palette.text, symbol.activeArea[0] === true ? FlowSheet.blue : "transparent"]
    clearScale: symbol.clearScale

    Text {
        objectName: "sensorType"
        anchors.centerIn: parent
        font.pixelSize: 14
        renderType: Text.QtRendering
        // A project text: shown as it stands, never as markup.
        textFormat: Text.PlainText
        text: view.symbol.component instanceof Sensor ? view.symbol.component.sensorType : ""
        visible: view.symbol.currentVariant === "Other"
    }
}
