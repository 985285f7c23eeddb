import QtQuick
import app.flowsheet
import zel.math

// A vessel filled to its level: the fill layer is cut by a clip line, a shader value, so a
// moving level never reloads an image. The line is turned against the symbol's rotation, so
// the liquid lies at the bottom of the screen in every orientation.
SymbolRenderer {
    required property Symbol symbol

    // The liquid space spans `extend` of the image's 90 units, centred along the vessel.
    readonly property int extend: 76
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

    layers: ["vessel_outline.png", "vessel_fill.png"]
    layerColors: [palette.text, FlowSheet.blue]
    clipLines: [Qt.vector4d(1, 0, -1, 0),
        Qt.vector4d(-norm.x, -norm.y, rpos.x + 0.5, rpos.y + 0.5)]
    clearScale: symbol.clearScale
}
