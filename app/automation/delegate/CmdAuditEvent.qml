import QtQuick
import FusionTweaks
import app.components
import app.icons

// Writes the text its expression yields to the audit log as an event of the logged-in user.
StatementSimple {
    id: cmdAuditEvent

    TextIcon {
        objectName: "icon"
        text: MaterialSymbols.notes
    }
    Label {
        text: "AUDIT EVENT"
    }
    StatementExpressionEditor {
        objectName: "exprField"
        target: cmdAuditEvent.statement ? cmdAuditEvent.statement.parameters : null
        property: "expr"
        placeholderText: "Description"
    }
}
