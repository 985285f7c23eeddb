pragma ComponentBehavior: Bound
import QtQuick
import FusionTweaks
import QtQuick.Layouts
import zel.utils

// Edits the properties of `target`: one check box per writable bool property, named by the
// property, checked while the property is true and writing it when toggled. Other properties
// (a role's name and data among them) are not shown. `modifiesProject` false says that the edits
// are no project change (the role editor's, whose target is no project object).
ColumnLayout {
    id: editor

    property QtObject target
    property bool modifiesProject: true

    Repeater {
        model: editor.target
               ? ZelQml.propertyListEx(editor.target).filter(p => p.type === "bool" && p.writable)
               : []

        CheckBox {
            required property var modelData

            text: modelData.name
            checked: editor.target ? editor.target[modelData.name] : false
            onToggled: editor.target[modelData.name] = checked
        }
    }
}
