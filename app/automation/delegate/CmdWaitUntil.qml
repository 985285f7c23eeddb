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
        id: timeoutField

        objectName: "timeoutField"
        target: waitUntil.statement ? waitUntil.statement.parameters : null
        property: "timeout"
        // The unit stands between the text and the completion button, over neither.
        rightPadding: 8 + timeoutField.completionButton.width + unit.implicitWidth + 4

        EmbeddedText {
            id: unit

            objectName: "unit"
            anchors.rightMargin: timeoutField.completionButton.width + 4
            text: "s"
        }
    }
}
