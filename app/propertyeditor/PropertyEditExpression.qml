import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.components

// One script expression, highlighted and with completion, written on every edit. The editor
// does not check it: the object that owns the expression compiles it and reports its errors.
PropertyEditBase {
    id: editor

    property int preferredContentWidth: 400

    showLabel: false
    showValue: false
    Layout.fillWidth: true

    Label {
        objectName: "propertyEditLabel"
        text: editor.description
        textFormat: Text.PlainText
        AlignmentGroup.preferredMargin: implicitWidth
        Layout.preferredWidth: AlignmentGroup.margin
    }

    ExpressionEditor {
        objectName: "propertyEditExpression"
        Layout.fillWidth: true
        Layout.minimumWidth: editor.preferredContentWidth
        preferredContentWidth: editor.preferredContentWidth
        readOnly: !editor.editable
        expression: {
            const v = editor.value
            return v === undefined || v === null ? "" : String(v)
        }
        Component.onCompleted: forceActiveFocus()
        onExpressionEdited: editor.write(expression)
    }
}
