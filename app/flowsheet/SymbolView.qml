import QtQuick
import app.flowsheet

// One symbol wherever symbols are shown: its component's view turned with the symbol, its
// label box and, while editable, the edit overlay. It owns nothing of the symbol.
Item {
    id: view

    required property Symbol modelData
    required property bool editable
    // Given by a sheet view that leaves what lies away from its window unmade: the component
    // view, the label box and the edit overlay come when the symbol first comes near the
    // window (`shown`), and stay. Without it the view is made whole at once.
    property SheetViewport viewport: null
    property bool shown: false
    // Given by a sheet view: where the label box puts its outline (see SheetControl).
    property Item labelLayer: null

    // A symbol removed from its page may be deleted before its row goes.
    x: view.modelData ? view.modelData.location.x : 0
    y: view.modelData ? view.modelData.location.y : 0
    width: view.modelData ? view.modelData.width : 0
    height: view.modelData ? view.modelData.height : 0

    Loader {
        id: componentLoader

        objectName: "componentLoader"
        anchors.fill: parent
        rotation: view.modelData ? view.modelData.rotation * 90 : 0
    }

    Loader {
        id: labelLoader

        objectName: "labelLoader"
        active: view.shown && view.modelData ? view.modelData.label.visible : false
        asynchronous: true
        sourceComponent: SheetControl {
            symbolData: view.modelData
            editable: view.editable
            outlineLayer: view.labelLayer
        }
    }

    Loader {
        id: overlayLoader

        objectName: "overlayLoader"
        anchors.fill: parent
        active: view.editable && view.shown
        sourceComponent: SymbolEditView {
            symbolData: view.modelData
        }
        // Above the component view and the label box, still sized by the loader.
        onLoaded: overlayLoader.item.parent = view
    }

    Connections {
        target: view.modelData

        function onUpdateVisual() {
            if (componentLoader.item instanceof ComponentView)
                componentLoader.item.requestPaint()
        }
    }

    onShownChanged: view.loadComponent()
    // A symbol moved by the model (an undo, a paste, a drag of the selection) may come near the
    // window or leave it while the view stands still.
    onXChanged: if (view.viewport) view.viewport.invalidate()
    onYChanged: if (view.viewport) view.viewport.invalidate()

    function loadComponent() {
        if (view.shown && view.modelData && !componentLoader.source.toString())
            componentLoader.setSource(
                    Qt.resolvedUrl("components/" + view.modelData.className + "View.qml"),
                    { symbol: view.modelData })
    }

    Component.onCompleted: {
        if (!view.viewport || view.viewport.isNear(view))
            view.shown = true
        else
            view.visible = false
        view.loadComponent()
    }

    // The loaded items go first, so that none evaluates a binding against a symbol going away.
    // A label box still being made is left to the loader's own end: Qt 6.4 crashes in a later
    // incubation when an asynchronous loader is stopped halfway from a destruction handler.
    // A view let go of by its page is out of the window already and its bindings are ended:
    // what it loaded is deleted with it.
    Component.onDestruction: {
        if (!view.parent)
            return
        componentLoader.active = false
        overlayLoader.active = false
        if (labelLoader.status !== Loader.Loading)
            labelLoader.active = false
    }
}
