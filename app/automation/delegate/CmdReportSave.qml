import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.icons

// REPORT_SAVE: the report written to a file, as PDF and/or JSON, with header, footer and the
// target of the error reason. A switch whose key is not stored shows what the program does then
// (PDF on, JSON off, clearing on) and writes nothing until toggled; toggles mark no project: the
// change check finds them.
StatementBase {
    id: editor

    property var parameters: editor.statement ? editor.statement.parameters : null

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
                    text: MaterialSymbols.save
                }
                Label {
                    objectName: "commandLabel"
                    text: qsTr("REPORT SAVE")
                }
                StatementExpressionEditor {
                    objectName: "filenameField"
                    target: editor.parameters
                    property: "filename"
                    placeholderText: qsTr("Filename")
                }
                Item {
                    Layout.fillWidth: true
                }
                ExpandoButton {
                    id: expando

                    objectName: "expando"
                    target: editor.parameters
                    property: "expanded"
                }
            }

            Loader {
                objectName: "optionsLoader"
                active: expando.checked
                visible: active
                Layout.leftMargin: 20
                Layout.fillWidth: true

                sourceComponent: ColumnLayout {
                    objectName: "options"

                    RowLayout {
                        Label {
                            text: qsTr("Header")
                        }
                        StatementExpressionEditor {
                            objectName: "headerField"
                            target: editor.parameters
                            property: "header"
                            placeholderText: qsTr("Header")
                        }
                    }
                    RowLayout {
                        Label {
                            text: qsTr("Footer")
                        }
                        StatementExpressionEditor {
                            objectName: "footerField"
                            target: editor.parameters
                            property: "footer"
                            placeholderText: qsTr("Footer")
                        }
                    }
                    Switch {
                        objectName: "pdfSwitch"
                        text: qsTr("Save as PDF")
                        checked: editor.flag("formatPdf", true)
                        onToggled: editor.parameters.formatPdf = checked
                    }
                    Switch {
                        objectName: "jsonSwitch"
                        text: qsTr("Save as JSON")
                        checked: editor.flag("formatJson", false)
                        onToggled: editor.parameters.formatJson = checked
                    }
                    Switch {
                        objectName: "clearSwitch"
                        text: qsTr("Clear report")
                        checked: editor.flag("clearOnSave", true)
                        onToggled: editor.parameters.clearOnSave = checked
                    }
                    RowLayout {
                        Label {
                            text: qsTr("SET")
                        }
                        StatementExpressionEditor {
                            objectName: "errorField"
                            target: editor.parameters
                            property: "error"
                            placeholderText: qsTr("Parameter or variable")
                        }
                        Label {
                            text: qsTr("TO ERROR REASON")
                        }
                    }
                }
            }
        }
    }
}
