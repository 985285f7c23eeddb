import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.icons
import zel.history
import zel.serialize

// REPORT_TEMPLATE: a report template filled in and put into the report, or stored in a
// variable. One row per argument of the template names the object that takes its place, stored
// under "arg_" and the argument's name; keys of arguments the template no longer has stay
// stored, unseen.
StatementBase {
    id: editor

    readonly property var parameters: editor.statement ? editor.statement.parameters : null
    // Through the registry's maps, which announce registrations, renames and removals. Every
    // read of a key creates it, so the maps are read by name only, never listed.
    readonly property ReportTemplate template: {
        const category = NameRegistry.map["zel::ReportTemplate"]
        const name = editor.parameters ? editor.parameters.template : undefined
        if (!category || typeof name !== "string" || name === "")
            return null
        const found = category.map[name]
        return found instanceof ReportTemplate ? found : null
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
                    text: MaterialSymbols.summarize
                }
                Label {
                    objectName: "commandLabel"
                    text: qsTr("REPORT TEMPLATE")
                }
                ObjectNameSelector {
                    objectName: "templateField"
                    target: editor.parameters
                    property: "template"
                    type: "zel::ReportTemplate"
                    placeholderText: qsTr("Template")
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

                    Repeater {
                        objectName: "argumentRepeater"
                        model: editor.template ? editor.template.arguments : []

                        RowLayout {
                            id: argumentRow

                            required property string modelData

                            objectName: "argumentRow"
                            Layout.rightMargin: 4
                            Layout.bottomMargin: 4

                            Label {
                                text: qsTr("Replace")
                            }
                            Label {
                                objectName: "argumentName"
                                text: argumentRow.modelData
                                textFormat: Text.PlainText
                                font.bold: true
                                font.italic: true
                                elide: Text.ElideRight
                                Layout.preferredWidth: 100
                            }
                            Label {
                                text: qsTr("with")
                            }
                            StatementExpressionEditor {
                                objectName: "argumentField"
                                target: editor.parameters
                                property: "arg_" + argumentRow.modelData
                                placeholderText: qsTr("Reportable object")
                            }
                        }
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
