import QtQuick
import FusionTweaks
import app.components
import app.icons

// Ties a parameter (or a variable's name) to an expression evaluated `frequency` times a second.
StatementSimple {
    id: cmdBind

    TextIcon {
        objectName: "icon"
        text: MaterialSymbols.repeat
    }
    Label {
        text: "BIND"
    }
    StatementExpressionEditor {
        objectName: "paramField"
        target: cmdBind.statement ? cmdBind.statement.parameters : null
        property: "param"
        placeholderText: "Parameter"
    }
    Label {
        text: "TO"
    }
    StatementExpressionEditor {
        objectName: "exprField"
        target: cmdBind.statement ? cmdBind.statement.parameters : null
        property: "expr"
        placeholderText: "Expression"
    }
    Label {
        text: "FREQUENCY"
    }
    // A new statement holds the number 1.0, shown as "1"; an edit stores the typed text.
    StatementExpressionEditor {
        objectName: "frequencyField"
        target: cmdBind.statement ? cmdBind.statement.parameters : null
        property: "frequency"
        placeholderText: "Frequency (Hz)"
    }
}
