import QtQuick
import FusionTweaks
import app.components
import app.icons

// Declares a variable with a value. The name is plain text, written when editing finishes;
// every keystroke marks the project.
StatementSimple {
    id: variable

    readonly property var parms: variable.statement ? variable.statement.parameters : null

    TextIcon {
        objectName: "icon"
        text: MaterialSymbols.functions
    }
    Label {
        text: qsTr("VARIABLE")
    }
    StatementTextField {
        id: nameField

        objectName: "nameField"
        placeholderText: qsTr("Name")
        text: {
            const value = variable.parms ? variable.parms["param"] : undefined
            return value === undefined || value === null ? "" : "" + value
        }

        onEditingFinished: {
            if (!variable.parms)
                return
            const stored = variable.parms["param"]
            const shown = stored === undefined || stored === null ? "" : "" + stored
            if (nameField.text !== shown)
                variable.parms["param"] = nameField.text
        }
    }
    Label {
        text: qsTr("WITH VALUE")
    }
    StatementExpressionEditor {
        objectName: "exprField"
        target: variable.parms
        property: "expr"
        placeholderText: qsTr("Expression")
    }
}
