import QtQuick
import app.components
import zel.automation

// A one-line expression stored under one key of a statement's parameters: an empty field for
// a value that converts to false (missing, null, 0, false), the whole text written back at
// every edit. The project is marked by the expression editor itself.
ExpressionEditor {
    id: field

    required property var target
    required property string property

    // The parameter map's parent is its statement, which leads to the program.
    program: field.target ? Programs.findRootProgram(field.target) : null
    expression: {
        const value = field.target ? field.target[field.property] : undefined
        return value ? "" + value : ""
    }

    onExpressionEdited: field.target[field.property] = field.expression
}
