import QtQuick
import app.flowsheet
import zel.math

// A jacketed vessel: the jacket lights with flow, the inner fill is cut at the level like a
// plain vessel's. Lying down, the liquid space is the narrower width across the vessel.
SymbolRenderer {
    required property Symbol symbol

    readonly property bool vertical: (symbol.rotation & 1) === 0
    readonly property int extend: vertical ? 76 : 56
    readonly property int offset: (90 - extend) / 2
    // A level that is no finite number draws as empty; the clamp would pass NaN through.
    readonly property real fill: {
        const state = symbol.componentState;
        return typeof state === "number" && isFinite(state) ? ZelMath.clamp(state, 0, 100) / 100
                                                            : 0;
    }
    readonly property real fpos: (offset + fill * extend) / 90
    readonly property int counterAngle: Angles.neg(Angles.add(symbol.rotation, 1))
    readonly property vector2d norm: Angles.normal(counterAngle)
    readonly property vector2d rpos: Angles.rotate(Qt.vector2d(fpos - 0.5, 0), counterAngle)

    layers: ["vessel_jacketed.png", "vessel_jacketed_outer_fill.png", "vessel_jacketed_fill.png"]
    layerColors: [palette.text, symbol.activeArea[0] === true ? FlowSheet.blue : "transparent",
        FlowSheet.blue]
    clipLines: [Qt.vector4d(1, 0, -1, 0), Qt.vector4d(1, 0, -1, 0),
        Qt.vector4d(-norm.x, -norm.y, rpos.x + 0.5, rpos.y + 0.5)]
    clearScale: symbol.clearScale
}
