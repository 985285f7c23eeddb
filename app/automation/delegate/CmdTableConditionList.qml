import QtQuick
import QtQuick.Layouts
import FusionTweaks

// The condition on each field that picks the row: field "EQUALS" value; a blank one puts no
// condition on its field.
CmdTableFieldList {
    id: list

    parameterPrefix: "cond_"
    delegate: RowLayout {
        id: line

        required property string modelData

        objectName: "conditionLine"

        Label {
            objectName: "fieldName"
            text: line.modelData
            textFormat: Text.PlainText
            font.bold: true
            font.italic: true
            elide: Text.ElideRight
            Layout.preferredWidth: 100
        }
        Label {
            text: qsTr("EQUALS")
        }
        StatementExpressionEditor {
            objectName: "fieldEditor"
            target: list.parameters
            property: list.parameterPrefix + line.modelData
            placeholderText: qsTr("Value")
        }
    }
}
