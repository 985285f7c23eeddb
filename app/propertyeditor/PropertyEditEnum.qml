pragma ComponentBehavior: Bound
import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.core
import app.components

// A labelled choice among the enumerators of an enumeration property, the property's automation
// on the right; where the target can be automated the entries show their values too, as an
// expression writes them. A choice assigns the value and marks the project modified, also when
// the value did not change.
PropertyEditBase {
    id: editor

    showLabel: false
    showValue: false

    Label {
        objectName: "propertyEditLabel"
        text: editor.description
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        AlignmentGroup.preferredMargin: implicitWidth
        Layout.preferredWidth: AlignmentGroup.margin
    }

    EditEnumComboBox {
        objectName: "propertyEditEnumBox"
        target: editor.target
        property: editor.property
        enumType: editor.type
        showValues: bindingEditor.bindingList !== null
        enabled: editor.editable
        // Every choice counts, also of the current entry; rows whose edits are no project
        // change (modifiesProject false) leave the project unmarked.
        onActivated: {
            if (editor.modifiesProject)
                ProjectManager.setShouldSave()
        }
    }

    Item {
        Layout.fillWidth: true
    }

    PropertyBindingEditor {
        id: bindingEditor

        target: editor.target
        property: editor.property
        hints: editor.hints
        Layout.alignment: Qt.AlignRight
    }
}
