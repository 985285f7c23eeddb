import QtQuick
import FusionTweaks
import app.components
import app.icons

// A text in the enclosing popup: the value of a string expression, over several lines.
StatementSimple {
    id: popupText

    TextIcon {
        objectName: "icon"
        text: MaterialSymbols.notes
        color: Statements.palette.popup
    }
    Label {
        text: qsTr("TEXT")
    }
    StatementMultilineExpressionEditor {
        objectName: "exprField"
        target: popupText.statement ? popupText.statement.parameters : null
        property: "expr"
        preferredContentWidth: 400
        placeholderText: qsTr("String expression")
    }
}
