import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.icons

// REPORT_TABLE: a data table drawn into the report, or stored in a variable. A switch whose key
// is not stored shows what the program does then (the header on, the others off) and writes
// nothing until toggled; toggles mark no project: the change check finds them.
StatementBase {
    id: editor

    readonly property var parameters: editor.statement ? editor.statement.parameters : null

    // The stored switch, or `shown` while none is stored.
    function flag(key, shown) {
        const value = editor.parameters ? editor.parameters[key] : undefined
        return value === undefined || value === null ? shown : !!value
    }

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
                    text: MaterialSymbols.table_view
                }
                Label {
                    objectName: "commandLabel"
                    text: qsTr("REPORT TABLE")
                }
                ObjectNameSelector {
                    objectName: "tableField"
                    target: editor.parameters
                    property: "table"
                    type: "zel::Table"
                    placeholderText: qsTr("Table")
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

                sourceComponent: ColumnLayout {
                    objectName: "options"

                    RowLayout {
                        Label {
                            text: qsTr("Title")
                        }
                        StatementExpressionEditor {
                            objectName: "titleField"
                            target: editor.parameters
                            property: "title"
                            placeholderText: qsTr("Title")
                        }
                    }
                    RowLayout {
                        Label {
                            text: qsTr("Width [% of page width]")
                        }
                        StatementExpressionEditor {
                            objectName: "widthField"
                            target: editor.parameters
                            property: "width"
                            placeholderText: qsTr("Width")
                        }
                    }
                    Switch {
                        objectName: "transposeSwitch"
                        text: qsTr("Transpose table")
                        checked: editor.flag("transpose", false)
                        onToggled: editor.parameters.transpose = checked
                    }
                    Switch {
                        objectName: "headerSwitch"
                        text: qsTr("Show header")
                        checked: editor.flag("header", true)
                        onToggled: editor.parameters.header = checked
                    }
                    Switch {
                        id: keyValueSwitch

                        objectName: "keyValueSwitch"
                        text: qsTr("Table is used as a key-value store")
                        checked: editor.flag("keyValue", false)
                        onToggled: editor.parameters.keyValue = checked

                        ToolTip.text: qsTr("This only affects JSON output. If enabled, each row "
                                           + "represents a key (first column) and its value (the "
                                           + "rest of the columns). It is stored as a JSON "
                                           + "object.")
                        ToolTip.visible: keyValueSwitch.hovered
                    }
                    ReportResultOptions {
                        objectName: "jsonKeyOption"
                        parameters: editor.parameters
                    }
                }
            }
        }
    }
}
