import QtQuick
import app.flowsheet

// A custom component: the project image of its source, tinted black. Without a source the
// single layer stays empty and the renderer says so.
SymbolRenderer {
    required property Symbol symbol
    readonly property CustomComponent customComponent: symbol.component instanceof CustomComponent
                                                       ? symbol.component : null

    layers: [customComponent && customComponent.source ? customComponent.source.imageUrl : ""]
    layerColors: ["black"]
    clearScale: symbol.clearScale
}
