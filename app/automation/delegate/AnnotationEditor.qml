import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.icons

// The frame every annotation editor shares: the header with the parameter and the kind, and
// the details made only while expanded (a closed row costs its header alone): the member's
// grid of rows, then, for those that draw, a separator and the custom line style.
StatementBase {
    id: editor

    readonly property var parms: editor.statement ? editor.statement.parameters : null
    property string kind: ""
    // Stretched to the statement's column, so the separator runs as far as the header.
    property bool fullWidth: true
    property bool styled: true
    property Component rows: null

    StatementRectangle {
        id: frame

        objectName: "frame"
        statementBase: editor

        ColumnLayout {
            objectName: "column"
            spacing: 0
            width: editor.fullWidth
                   ? Math.max(implicitWidth, editor.availableWidth / Math.max(frame.zoom, 0.01) - 4)
                   : implicitWidth

            RowLayout {
                objectName: "header"
                Layout.fillWidth: true

                TextIcon {
                    objectName: "icon"
                    text: MaterialSymbols.label
                }
                Label {
                    text: "ANNOTATE"
                }
                StatementExpressionEditor {
                    objectName: "paramField"
                    target: editor.parms
                    property: "param"
                    placeholderText: qsTr("Parameter")
                }
                Label {
                    objectName: "kindLabel"
                    text: editor.kind
                }
                Item {
                    objectName: "filler"
                    Layout.fillWidth: true
                }
                ExpandoButton {
                    id: expando

                    objectName: "expando"
                    target: editor.parms
                    property: "expanded"
                }
            }

            Loader {
                objectName: "details"
                active: expando.checked
                visible: active
                Layout.leftMargin: 20
                Layout.fillWidth: editor.fullWidth

                sourceComponent: ColumnLayout {
                    objectName: "detailsColumn"

                    Loader {
                        objectName: "gridLoader"
                        sourceComponent: editor.rows
                    }
                    DialogSeparator {
                        objectName: "separator"
                        visible: editor.styled
                        Layout.fillWidth: true
                    }
                    Loader {
                        objectName: "styleLoader"
                        active: editor.styled
                        visible: active

                        sourceComponent: StyleEditor {
                            objectName: "styleEditor"
                            parms: editor.parms
                        }
                    }
                }
            }
        }
    }
}
