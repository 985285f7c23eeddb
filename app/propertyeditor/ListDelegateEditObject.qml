import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.components
import doc.help

// The row of one object of a list: its header bar, and beneath it, while the bar is open, the
// object's whole property editor. The open state lives in view state on the object, so a row
// made again when it scrolls back into view opens alike; closing destroys the editor, and the
// next one shows the advanced properties again if the user asked for them before.
ListDelegateEditBase {
    id: delegate

    property QtObject target: delegate.modelObject
    readonly property var objectHints: ClassDescriptions.objectHintsFor(delegate.modelObject)
    property bool displayAdvanced: false
    default property alias headerItems: header.content
    readonly property bool opened: header.checked

    dragActive: header.dragActive

    ObjectHeader {
        id: header

        objectName: "objectHeader"
        delegate: delegate
        dragTarget: delegate.dragTarget
        checked: delegate.modelObject
                 ? delegate.ViewState.get(delegate.modelObject, "_opened") === true : false
        onToggled: {
            if (delegate.modelObject)
                delegate.ViewState.set(delegate.modelObject, "_opened", header.checked)
        }
    }

    Loader {
        objectName: "listDelegateEditor"
        active: header.checked && delegate.target !== null
        visible: active
        Layout.fillWidth: true
        Layout.leftMargin: 20
        sourceComponent: PropertyEditor {
            target: delegate.target
            modifiesProject: delegate.modifiesProject

            // Only a row that asks for the advanced properties overrides the editor: else the
            // object's view state decides, so that "Show more..." outlives a closed row.
            Binding on displayAdvanced {
                when: delegate.displayAdvanced
                value: true
            }
        }
    }
}
