import QtQuick
import QtQuick.Layouts
import FusionTweaks
import zel.core
import app.flowsheet

// One label-box row that shows a parameter: caption, value as its GUI data formats it, and the
// display unit. The value follows the parameter's published copy, so it changes at most four
// times a second however fast the value moves. Showing a parameter gives it GUI data when it has
// none; otherwise the row only reads. The edited state is for the text control built on it.
// A value that no longer comes from its instrument (ParamGuiData.stale) is greyed, and hovering
// it tells why and when a value was last read.
Rectangle {
    id: view

    required property Parameter param
    required property SymbolLabel symbolLabel

    readonly property ParamGuiData guiData: view.param
                                            ? view.param.createComponent(Parameter.CID_Gui)
                                            : null
    property bool edited: false
    property string editedText: ""
    readonly property string text: view.edited ? view.editedText
                                               : view.guiData ? view.guiData.display : ""
    readonly property bool stale: view.guiData ? view.guiData.stale : false
    readonly property string staleNote: view.stale ? view.guiData.staleReason : ""

    color: "transparent"
    implicitWidth: row.implicitWidth + 4
    implicitHeight: row.implicitHeight

    RowLayout {
        id: row

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 2
        anchors.rightMargin: 2
        spacing: 2

        ParameterLabel {
            objectName: "caption"
            param: view.param
            symbolLabel: view.symbolLabel
        }

        Label {
            objectName: "value"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignRight
            renderType: Text.QtRendering
            textFormat: Text.PlainText
            font.italic: view.edited
            text: view.text
            color: view.stale && !view.edited ? view.palette.placeholderText
                   : view.param && view.guiData && view.guiData.color.valid ? view.guiData.color
                   : view.palette.text
            ToolTip.visible: view.staleNote !== "" && valueHover.hovered
            ToolTip.text: view.staleNote

            // Only a stale value has something to tell: a handler on every row of a large page
            // would make every pointer move visit them all.
            HoverHandler {
                id: valueHover

                enabled: view.stale
            }
        }

        Label {
            objectName: "unit"
            visible: view.guiData !== null && view.guiData.displayUnit !== ""
            renderType: Text.QtRendering
            textFormat: Text.PlainText
            text: view.guiData ? view.guiData.displayUnit : ""
        }
    }
}
