import QtQuick
import QtQuick.Layouts
import zel.core

// A parameter that the target holds for good: its row, captioned with the property's
// description and outside any list, so removal resets the parameter.
PropertyEditBase {
    id: editor

    showLabel: false
    showValue: false
    installToolTip: false

    ListDelegateEditParameter {
        objectName: editor.description
        modelObject: editor.target ? editor.target[editor.property] ?? null : null
        Layout.fillWidth: true
    }
}
