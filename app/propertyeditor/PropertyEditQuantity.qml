import QtQuick
import FusionTweaks
import QtQuick.Layouts

// A measured statistic shown read-only with two decimals, scaled to an SI prefix and followed by
// the `unit` hint ("1.54 kB/s"). A `unitScale` hint fixes the scale instead ("12.30 ms" for a
// latency kept in seconds), and no prefix is chosen.
PropertyEditBase {
    id: editor

    // One step per factor of 1000; the empty prefix is where scaling starts.
    readonly property var prefixes: ["n", "µ", "m", "", "k", "M", "G", "T"]
    readonly property string text: {
        let value = Number(editor.value)
        const scale = editor.hints?.unitScale
        let step = 3
        if (scale !== undefined) {
            value *= Number(scale)
        } else if (value !== 0 && Number.isFinite(value)) {
            while (Math.abs(value) >= 1000 && step < editor.prefixes.length - 1) {
                value /= 1000
                ++step
            }
            while (Math.abs(value) < 1 && step > 0) {
                value *= 1000
                --step
            }
        }
        const unit = typeof editor.hints?.unit === "string" ? editor.hints.unit : ""
        return value.toFixed(2) + " " + editor.prefixes[step] + unit
    }

    showValue: false

    Label {
        objectName: "propertyEditQuantity"
        text: editor.text
        textFormat: Text.PlainText
    }
}
