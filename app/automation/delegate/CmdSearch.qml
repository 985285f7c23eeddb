import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.icons

// SEARCH: the first moment between two timestamps, walking from Begin towards End, at which the
// logged history of a parameter meets a criterion; its timestamp goes to a parameter or
// variable. The criterion's numbers are those of the history's search; none chosen counts as
// ">" when the program runs.
StatementBase {
    id: editor

    readonly property var parms: editor.statement ? editor.statement.parameters : null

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
                    text: MaterialSymbols.query_stats
                }
                Label {
                    objectName: "commandLabel"
                    text: qsTr("SEARCH")
                }
                StatementExpressionEditor {
                    objectName: "paramField"
                    target: editor.parms
                    property: "param"
                    placeholderText: qsTr("Parameter")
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
                objectName: "detailsLoader"
                active: expando.checked
                visible: active
                Layout.leftMargin: 20
                Layout.fillWidth: true

                sourceComponent: ColumnLayout {
                    objectName: "details"

                    GroupBox {
                        objectName: "criterionBox"
                        title: qsTr("Criterion")
                        Layout.fillWidth: true

                        RowLayout {
                            anchors.fill: parent

                            Label {
                                text: qsTr("Value")
                            }
                            EnumField {
                                objectName: "comparisonBox"
                                target: editor.parms
                                property: "comparison"
                                textRole: "text"
                                valueRole: "value"
                                model: [
                                    { text: ">", value: 0 },
                                    { text: "≥", value: 1 },
                                    { text: "<", value: 3 },
                                    { text: "≤", value: 2 },
                                ]
                                Layout.preferredWidth: 50
                            }
                            StatementExpressionEditor {
                                objectName: "exprField"
                                target: editor.parms
                                property: "expr"
                                placeholderText: qsTr("Expression")
                                Layout.fillWidth: true
                            }
                        }
                    }
                    GroupBox {
                        objectName: "timeBox"
                        title: qsTr("Time domain and direction")
                        Layout.fillWidth: true

                        GridLayout {
                            anchors.fill: parent
                            columns: 2

                            Label {
                                text: qsTr("Begin")
                            }
                            StatementExpressionEditor {
                                objectName: "beginField"
                                target: editor.parms
                                property: "ts_begin"
                                placeholderText: qsTr("Timestamp")
                                Layout.fillWidth: true
                            }
                            Label {
                                text: qsTr("End")
                            }
                            StatementExpressionEditor {
                                objectName: "endField"
                                target: editor.parms
                                property: "ts_end"
                                placeholderText: qsTr("Timestamp")
                                Layout.fillWidth: true
                            }
                        }
                    }
                    RowLayout {
                        Label {
                            text: qsTr("SET")
                        }
                        StatementExpressionEditor {
                            objectName: "resultField"
                            target: editor.parms
                            property: "result"
                            placeholderText: qsTr("Parameter or variable")
                        }
                        Label {
                            text: qsTr("TO TIMESTAMP")
                        }
                    }
                }
            }
        }
    }
}
