import QtQuick
import FusionTweaks

// A switch for a bool property, its own text the property's description; a release writes the
// new state when it differs from the property's. The property's automation follows the switch.
PropertyEditBase {
    id: editor

    showLabel: false
    showValue: false

    Switch {
        objectName: "propertyEditBoolSwitch"
        text: editor.description
        enabled: editor.editable
        checked: editor.value === true
        onReleased: editor.write(checked)
    }

    PropertyBindingEditor {
        target: editor.target
        property: editor.property
        hints: editor.hints
    }
}
