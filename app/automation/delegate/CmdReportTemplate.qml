import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.icons
import zel.history
import zel.serialize

// REPORT_TEMPLATE: a report template filled in and put into the report, or stored in a
// variable. One row per argument of the template names the object that takes its place, stored
// under "arg_" and the argument's name; keys of arguments the template no longer has stay
// stored, unseen.
ReportStatementEditor {
    id: editor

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

    icon: MaterialSymbols.summarize
    command: qsTr("REPORT TEMPLATE")

    selector: ObjectNameSelector {
        objectName: "templateField"
        target: editor.parameters
        property: "template"
        type: "zel::ReportTemplate"
        placeholderText: qsTr("Template")
    }

    options: ColumnLayout {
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
