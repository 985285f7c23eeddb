import QtQuick
import FusionTweaks
import app.components
import app.icons

// REPORT_TITLE: the title of the report being built.
StatementSimple {
    id: editor

    TextIcon {
        objectName: "icon"
        text: MaterialSymbols.summarize
    }

    Label {
        objectName: "commandLabel"
        text: qsTr("REPORT TITLE")
    }

    StatementExpressionEditor {
        objectName: "valueField"
        target: editor.statement ? editor.statement.parameters : null
        property: "value"
        placeholderText: qsTr("Value")
    }
}
