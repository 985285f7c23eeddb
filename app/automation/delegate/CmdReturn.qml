import QtQuick
import FusionTweaks
import app.components
import app.icons

// Ends the program and hands the value of an expression to its caller.
StatementSimple {
    id: ret

    readonly property var parameters: ret.statement ? ret.statement.parameters : null

    TextIcon {
        objectName: "icon"
        text: MaterialSymbols.keyboard_return
        color: Statements.palette.stop
    }
    Label {
        text: qsTr("STOP AND RETURN RESULT")
    }
    StatementExpressionEditor {
        objectName: "resultField"
        target: ret.parameters
        property: "result"
        placeholderText: qsTr("Result")
    }
}
