import QtQuick
import app.flowsheet

// The property panel of the page's focus element while editing: made anew for every element
// that takes the focus, so that no panel keeps state of the one before; gone for anything else.
Loader {
    id: panel

    required property SheetSpace sheetSpace
    readonly property SheetSpaceElement focusItem:
        panel.sheetSpace && FlowSheet.currentMode === FlowSheet.Edit ? panel.sheetSpace.focusItem
                                                                      : null

    function closePanel() {
        panel.active = false
        panel.source = ""
    }

    function choose() {
        const element = panel.focusItem
        let file = ""
        if (element instanceof Line)
            file = "propertymenus/LinePopup.qml"
        else if (element instanceof Symbol)
            file = element.className === "TextBox" ? "propertymenus/TextBoxPopup.qml"
                                                   : "propertymenus/SymbolPopup.qml"
        panel.closePanel()
        if (file === "")
            return
        panel.setSource(file, { goalItem: element })
        panel.active = true
    }

    active: false
    visible: panel.active

    // The panel floats over the page: whatever is released on it must not fall through onto
    // the page beneath, where a toolbox tile would make a symbol hidden under the panel. The
    // area takes the drag while it is over the panel and refuses the drop.
    DropArea {
        objectName: "sidePanelDropArea"
        anchors.fill: parent
        z: 1

        onEntered: drag => {
            drag.accepted = true
        }
        onDropped: drop => {
            drop.accepted = false
        }
    }

    onFocusItemChanged: panel.choose()
    Component.onCompleted: panel.choose()
}
