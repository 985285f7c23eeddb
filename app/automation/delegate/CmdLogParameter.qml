import QtQuick
import FusionTweaks
import app.components
import app.icons

// Adds the parameter its expression yields to the next history log the program starts.
StatementSimple {
    id: cmdLogParameter

    TextIcon {
        objectName: "icon"
        text: MaterialSymbols.note_add
    }
    Label {
        text: "LOG PARAMETER"
    }
    StatementExpressionEditor {
        objectName: "paramField"
        target: cmdLogParameter.statement ? cmdLogParameter.statement.parameters : null
        property: "param"
        placeholderText: "Parameter"
    }
}
