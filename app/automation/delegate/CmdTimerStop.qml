import QtQuick
import FusionTweaks
import app.components
import app.icons

// Stops the timer of a parameter, or freezes the timer value of a variable.
StatementSimple {
    id: timer

    TextIcon {
        objectName: "icon"
        text: MaterialSymbols.timer_off
    }
    Label {
        text: qsTr("TIMER STOP")
    }
    StatementExpressionEditor {
        objectName: "paramField"
        target: timer.statement ? timer.statement.parameters : null
        property: "param"
    }
}
