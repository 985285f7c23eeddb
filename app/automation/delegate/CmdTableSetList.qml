import QtQuick
import QtQuick.Layouts
import FusionTweaks

// The value of each field of a row written by INSERT and UPDATE: "SET" field "TO" expression.
CmdTableFieldList {
    id: list

    parameterPrefix: "field_"
    delegate: RowLayout {
        id: line

        required property string modelData

        objectName: "setLine"

        Label {
            text: qsTr("SET")
        }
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
            text: qsTr("TO")
        }
        StatementExpressionEditor {
            objectName: "fieldEditor"
            target: list.parameters
            property: list.parameterPrefix + line.modelData
        }
    }
}
