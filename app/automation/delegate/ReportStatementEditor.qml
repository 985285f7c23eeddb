import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.components

// The editor of a statement that puts one object into the report or stores it in a variable:
// the header with the glyph, the command word, the choice of the object (`selector`, in the
// header's third place) and of where it goes, and the options made only while expanded.
StatementBase {
    id: editor

    readonly property var parameters: editor.statement ? editor.statement.parameters : null
    property string icon: ""
    property string command: ""
    property alias selector: selectorSlot.data
    property Component options: null

    StatementRectangle {
        id: frame

        objectName: "frame"
        statementBase: editor

        ColumnLayout {
            objectName: "column"
            width: Math.max(implicitWidth, editor.availableWidth / Math.max(frame.zoom, 0.01) - 4)

            RowLayout {
                objectName: "header"

                TextIcon {
                    objectName: "icon"
                    text: editor.icon
                }
                Label {
                    objectName: "commandLabel"
                    text: editor.command
                }
                // As wide as the selector wants, no wider: a layout would otherwise take the
                // room the filler keeps for the button's place at the end.
                RowLayout {
                    id: selectorSlot

                    objectName: "selectorSlot"
                    Layout.fillWidth: false
                }
                ReportResultSelector {
                    objectName: "resultSelector"
                    parameters: editor.parameters
                }
                Item {
                    Layout.fillWidth: true
                }
                ExpandoButton {
                    objectName: "expando"
                    target: editor.parameters
                    property: "expanded"
                }
            }

            Loader {
                objectName: "optionsLoader"
                active: !!(editor.parameters && editor.parameters.expanded)
                visible: active
                Layout.leftMargin: 20
                Layout.fillWidth: true
                sourceComponent: editor.options
            }
        }
    }
}
