import QtQuick
import FusionTweaks
import app.components
import app.icons

// REPORT_DATA: one row of a data table of the report, a value with an optional description,
// into the report table of the given title.
StatementSimple {
    id: editor

    readonly property var parameters: editor.statement ? editor.statement.parameters : null

    TextIcon {
        objectName: "icon"
        text: MaterialSymbols.summarize
    }

    Label {
        objectName: "commandLabel"
        text: qsTr("REPORT DATA")
    }

    StatementExpressionEditor {
        objectName: "valueField"
        target: editor.parameters
        property: "value"
        placeholderText: qsTr("Value")
    }

    Label {
        text: qsTr("DESCRIPTION")
    }

    StatementTextField {
        objectName: "descriptionField"
        target: editor.parameters
        property: "description"
        placeholderText: qsTr("Description (Optional)")
    }

    Label {
        text: qsTr("TABLE")
    }

    StatementTextField {
        objectName: "tableField"
        target: editor.parameters
        property: "table"
        placeholderText: qsTr("Table Title (Optional)")
    }
}
