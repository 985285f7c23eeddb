import QtQuick
import FusionTweaks
import app.components
import app.icons

// Waits until a condition holds or the timeout has passed, whichever comes first.
StatementSimple {
    id: waitUntil

    TextIcon {
        objectName: "icon"
        text: MaterialSymbols.schedule
        color: Statements.palette.wait
    }
    Label {
        text: qsTr("WAIT UNTIL")
    }
    StatementExpressionEditor {
        objectName: "exprField"
        target: waitUntil.statement ? waitUntil.statement.parameters : null
        property: "expr"
        placeholderText: qsTr("Condition")
    }
    Label {
        text: qsTr("TIMEOUT AFTER")
    }
    StatementExpressionEditor {
        objectName: "timeoutField"
        target: waitUntil.statement ? waitUntil.statement.parameters : null
        property: "timeout"

        EmbeddedText {
            objectName: "unit"
            text: "s"
        }
    }
}
