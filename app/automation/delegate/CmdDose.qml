import QtQuick
import FusionTweaks
import app.components
import app.icons

// Resets the accumulator of the parameter named by the expression.
StatementSimple {
    id: cmdDose

    TextIcon {
        objectName: "icon"
        text: MaterialSymbols.repeat
    }
    Label {
        text: "RESET ACCUMULATOR"
    }
    StatementExpressionEditor {
        objectName: "paramField"
        target: cmdDose.statement ? cmdDose.statement.parameters : null
        property: "param"
        placeholderText: "PV/Input Parameter"
    }
}
