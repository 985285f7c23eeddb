import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.icons

// Prints the value of an expression and, among the options, adds it as a labelled vertical
// bar to a parameter's time series. The options exist only while expanded.
StatementBase {
    id: printer

    readonly property var parms: printer.statement ? printer.statement.parameters : null
    readonly property real zoom: printer.HierarchyProperties.scale

    StatementRectangle {
        objectName: "frame"
        statementBase: printer

        ColumnLayout {
            id: column

            spacing: 0
            width: Math.max(column.implicitWidth,
                            printer.availableWidth / Math.max(printer.zoom, 0.01) - 4)

            RowLayout {
                objectName: "header"
                Layout.fillWidth: true

                TextIcon {
                    objectName: "icon"
                    text: MaterialSymbols.notes
                    color: Statements.palette.popup
                }
                Label {
                    text: qsTr("PRINT")
                }
                StatementExpressionEditor {
                    objectName: "exprField"
                    target: printer.parms
                    property: "expr"
                    placeholderText: qsTr("Expression")
                }
                Item {
                    Layout.fillWidth: true
                }
                ExpandoButton {
                    id: expando

                    objectName: "expando"
                    target: printer.parms
                    property: "expanded"
                }
            }

            Loader {
                objectName: "options"
                active: expando.checked
                visible: expando.checked
                Layout.leftMargin: 20
                Layout.fillWidth: true

                // The hover covers the whole row, the gaps and the empty end included.
                sourceComponent: Item {
                    objectName: "annotationRow"
                    implicitWidth: row.implicitWidth
                    implicitHeight: row.implicitHeight

                    HoverHandler {
                        id: rowHover

                        objectName: "rowHover"
                    }
                    RowLayout {
                        id: row

                        anchors.left: parent.left
                        anchors.right: parent.right

                        Label {
                            objectName: "annotationLabel"
                            text: qsTr("Add as annotation to parameter")
                            ToolTip.text: qsTr("Add a vertical bar to a time series with the "
                                               + "result of the expression as a label.")
                            ToolTip.visible: rowHover.hovered
                        }
                        StatementExpressionEditor {
                            objectName: "eventParamField"
                            target: printer.parms
                            property: "event_param"
                            placeholderText: qsTr("Parameter")
                        }
                        Item {
                            Layout.fillWidth: true
                        }
                    }
                }
            }
        }
    }
}
