import QtQuick
import FusionTweaks
import app.automation
import app.components
import app.icons

// Waits a number of seconds.
StatementSimple {
    id: wait

    TextIcon {
        objectName: "icon"
        text: MaterialSymbols.schedule
        color: PePalette.wait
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
