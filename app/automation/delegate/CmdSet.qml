import QtQuick
import FusionTweaks
import app.components
import app.icons

// Assigns the value of an expression, evaluated once, to a parameter or variable.
StatementSimple {
    id: set

    readonly property var parms: set.statement ? set.statement.parameters : null

    readonly property string help: qsTr("Set a parameter or variable to the result of an "
                                        + "expression. The expression is evaluated once. To "
                                        + "continuously update a parameter, use a BIND "
                                        + "statement.") + "\n"

    // Over the parameter field its own tool tip shows: the two share the one tool tip.
    description: paramField.hovered ? "" : set.help

    TextIcon {
        objectName: "icon"
        text: MaterialSymbols.arrow_back
    }
    Label {
        text: qsTr("SET")
    }
    StatementExpressionEditor {
        id: paramField

        objectName: "paramField"
        target: set.parms
        property: "param"
        placeholderText: qsTr("Parameter")
        ToolTip.text: qsTr("Enter a parameter or variable name to set to the result of the "
                           + "command.")
        ToolTip.visible: paramField.hovered
    }
    Label {
        text: qsTr("TO")
    }
    StatementExpressionEditor {
        objectName: "exprField"
        target: set.parms
        property: "expr"
        placeholderText: qsTr("Expression")
    }
}
