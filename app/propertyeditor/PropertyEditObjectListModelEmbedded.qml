import QtQuick
import FusionTweaks
import QtQuick.Layouts

// An object-list property whose items stand directly in the surrounding editor: the bare list
// editor, always shown (the members of a group under its header, the filters of a chain).
PropertyEditBase {
    id: editor

    readonly property var model: editor.target ? editor.target[editor.property] ?? null : null

    showLabel: false
    showValue: false
    Layout.fillWidth: true

    ListEditor {
        objectName: "embeddedListEditor"
        Layout.fillWidth: true
        model: editor.model
        hints: editor.hints
    }
}
