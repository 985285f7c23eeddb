import QtQuick
import QtQuick.Layouts
import FusionTweaks
import zel.core

// One line per field of `table`, in the table's order, made by `delegate` with the field name
// as its model data; nothing without a table. The lines follow the table's fields as they are
// added, renamed and removed. The default line is the name over an expression field on the
// prefix followed by the name.
ColumnLayout {
    id: list

    required property Table table
    required property var parameters
    property string parameterPrefix: "field_"
    property Component delegate: defaultLine

    Component {
        id: defaultLine

        ColumnLayout {
            id: line

            required property string modelData

            objectName: "fieldLine"

            Label {
                objectName: "fieldName"
                text: line.modelData
                textFormat: Text.PlainText
            }
            StatementExpressionEditor {
                objectName: "fieldEditor"
                target: list.parameters
                property: list.parameterPrefix + line.modelData
            }
        }
    }

    Repeater {
        objectName: "fieldRepeater"
        model: list.table ? list.table.fields : []
        delegate: list.delegate
    }
}
