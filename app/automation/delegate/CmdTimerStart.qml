import QtQuick
import FusionTweaks
import app.components
import app.icons

// Starts the timer of a parameter, or fills a variable with the seconds since the start.
StatementSimple {
    id: timer

    TextIcon {
        objectName: "icon"
        text: MaterialSymbols.timer
    }
    Label {
        text: qsTr("TIMER START")
    }
    StatementExpressionEditor {
        objectName: "paramField"
        target: timer.statement ? timer.statement.parameters : null
        property: "param"
    }
}
