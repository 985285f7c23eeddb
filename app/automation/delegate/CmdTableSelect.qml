import QtQuick
import QtQuick.Layouts
import FusionTweaks

// TABLE_SELECT: takes the first row that meets every non-blank condition and hands each field
// to the parameter or variable named for it ("field_" here names a target, not a value).
CmdTableBase {
    id: editor

    title: qsTr("SELECT")
    expandedComponent: ColumnLayout {
        objectName: "details"

        CmdTableFieldList {
            id: targets

            objectName: "targetList"
            parameters: editor.parms
            table: editor.table
            parameterPrefix: "field_"
            delegate: RowLayout {
                id: line

                required property string modelData

                objectName: "targetLine"

                Label {
                    text: qsTr("SET")
                }
                StatementExpressionEditor {
                    objectName: "fieldEditor"
                    target: targets.parameters
                    property: targets.parameterPrefix + line.modelData
                    placeholderText: qsTr("Parameter or variable")
                }
                Label {
                    text: qsTr("TO")
                }
                Label {
                    objectName: "fieldName"
                    text: line.modelData
                    textFormat: Text.PlainText
                    font.bold: true
                    font.italic: true
                }
            }
        }
        Label {
            objectName: "whereLabel"
            text: qsTr("WHERE")
            Layout.leftMargin: -10
        }
        CmdTableConditionList {
            objectName: "conditionList"
            parameters: editor.parms
            table: editor.table
        }
    }
}
