import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.core
import app.dialogs
import zel.core
import zel.serialize
import zel.utils

// A reference to an existing object, chosen by name: the registered objects of the property's
// category (the hint `category`, else its type), else the top-level devices of that type. Only
// a different choice is written, and it marks the project.
PropertyEditBase {
    id: editor

    property var selectedObject: editor.target ? editor.target[editor.property] ?? null : null

    showValue: false

    function objectText(object) {
        if (!object)
            return qsTr("None")
        return object.name ? String(object.name) : String(object.objectName ?? "")
    }

    // The registered objects of the category, else the devices of the tree of that type.
    function candidates(owner) {
        const hint = editor.hints?.category
        const category = typeof hint === "string" && hint !== "" ? hint : editor.type
        const registered = NameRegistry.model(category)
        if (registered)
            return registered
        const type = editor.type
        return fallbackComponent.createObject(owner, {
            sourceModel: DeviceTree.deviceTree,
            filterFunction: entry => ZelQml.instanceOf(entry, type)
        })
    }

    function choose() {
        const objectModel = editor.candidates(editor)
        const dialog = ZelDialogs.selectObjectRef(button, editor.selectedObject, objectModel,
                                                  editor.description, chosen => {
            const choice = chosen.selectedObject ?? null
            if (!editor.target || choice === (editor.selectedObject ?? null))
                return
            editor.target[editor.property] = choice
            ProjectManager.setShouldSave()
        })
        // The list made for this opening goes with its dialog.
        if (objectModel instanceof FilterListModel) {
            if (dialog)
                dialog.closed.connect(() => objectModel.destroy())
            else
                objectModel.destroy()
        }
        return dialog
    }

    Component {
        id: fallbackComponent
        FilterListModel {}
    }

    Button {
        id: button

        objectName: "propertyEditObjectRefButton"
        text: editor.objectText(editor.selectedObject)
        contentItem: ButtonContent {}
        background: ButtonBackground {}
        onClicked: editor.choose()
    }
}
