import QtQuick
import FusionTweaks
import QtQuick.Layouts
import zel.automation

// A trigger that the target holds: a label and the trigger's row, outside any list.
PropertyEditBase {
    id: editor

    showLabel: true
    showValue: false

    ListDelegateEditTrigger {
        objectName: "propertyEditTriggerRow"
        trigger: editor.target ? editor.target[editor.property] ?? null : null
        Layout.fillWidth: true
    }
}
