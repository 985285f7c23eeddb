import QtQuick
import FusionTweaks
import zel.core
import app.flowsheet

// The small caption in front of a label-box row: the parameter's description, its name, or
// both, as the symbol's label asks. Descriptions and names come from the project and are drawn
// as plain text.
Label {
    id: caption

    required property Parameter param
    required property SymbolLabel symbolLabel

    readonly property ParamGuiData guiData: caption.param
                                            ? caption.param.createComponent(Parameter.CID_Gui)
                                            : null
    readonly property bool _withDescription: caption.symbolLabel !== null
                                             && caption.symbolLabel.showDescriptions
                                             && caption.guiData !== null
                                             && caption.guiData.description !== ""
    readonly property bool _withName: caption.param !== null && caption.symbolLabel !== null
                                      && caption.symbolLabel.showLabels

    // Shown whenever either flag asks for a caption, even when it comes out empty.
    visible: caption.symbolLabel !== null
             && (caption.symbolLabel.showDescriptions || caption.symbolLabel.showLabels)
    text: {
        if (caption._withDescription && caption._withName)
            return caption.guiData.description + " (" + caption.param.name + ")"
        if (caption._withDescription)
            return caption.guiData.description
        if (caption._withName)
            return caption.param.name
        return ""
    }
    textFormat: Text.PlainText
    font.pixelSize: 8
    elide: Text.ElideRight
    renderType: Text.QtRendering
}
