import QtQuick
import FusionTweaks
import app.components
import app.icons

// Waits a number of seconds.
StatementSimple {
    id: wait

    TextIcon {
        objectName: "icon"
        text: MaterialSymbols.schedule
        color: Statements.palette.wait
    }
    Label {
        text: qsTr("WAIT")
    }
    StatementExpressionEditor {
        objectName: "exprField"
        target: wait.statement ? wait.statement.parameters : null
        property: "expr"
        placeholderText: qsTr("Seconds")
    }
    Label {
        text: qsTr("SECONDS")
    }
}
