import QtQuick
import app.components
import zel.automation

// A multi-line expression or script under one key of a statement's parameters. Unlike the
// one-line field it shows every stored value as text, 0 included.
ExpressionEditor {
    id: field

    required property var target
    required property string property

    singleLine: false
    preferredContentWidth: 300
    tabStopDistance: 16
    program: field.target ? Programs.findRootProgram(field.target) : null
    expression: {
        const value = field.target ? field.target[field.property] : undefined
        return value === undefined || value === null ? "" : "" + value
    }

    onExpressionEdited: field.target[field.property] = field.expression
}
