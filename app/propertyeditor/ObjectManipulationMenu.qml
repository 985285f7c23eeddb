import QtQuick
import FusionTweaks
import app.core
import zel.core
import zel.serialize
import zel.utils

// The menu of one member of the device tree: move it into one of the project's groups, or into
// a new group beside its own, and copy it to the clipboard as the text that a list's "Paste from
// clipboard" reads. Made on the first click of the button that opens it.
Menu {
    id: objectMenu

    required property QtObject target
    readonly property var groups: NameRegistry.model("zel::ContextGroup")

    // The member's JSON with references by name, as compact text under the tree's clipboard type.
    function copy() {
        if (!objectMenu.target)
            return
        const json = JsonContext.newContext(NameRegistry).toJson(objectMenu.target)
        Clipboard.setData(MimeType.deviceTreeObject, JSON.stringify(json))
    }

    // A group named "New Group" beside the member's group (one level up for a nested group),
    // holding the member alone. The new group, or null.
    function createGroup() {
        const root = ContextGroupRegistry.rootGroupOf(objectMenu.target)
        if (!root)
            return null
        const group = JsonContext.newContext().constructFromJson(
                        "", { "@type": "zel::ContextGroup", "name": "New Group" }, null)
        if (!group)
            return null
        root.deviceTree.append(group)
        group.moveHere(objectMenu.target)
        ProjectManager.setShouldSave()
        return group
    }

    function moveTo(group) {
        // The group refuses to take itself or a group that holds it, and says so.
        group.moveHere(objectMenu.target)
        ProjectManager.setShouldSave()
    }

    Menu {
        id: moveMenu

        objectName: "objectMenuMoveTo"
        title: qsTr("&Move to group...")
        enabled: ContextGroupRegistry.groupOf(objectMenu.target) !== null

        Instantiator {
            model: objectMenu.groups

            MenuItem {
                required property var modelData

                text: modelData?.objectName ?? ""
                onTriggered: objectMenu.moveTo(modelData)
            }

            onObjectAdded: (index, object) => moveMenu.insertItem(index, object)
            onObjectRemoved: (index, object) => moveMenu.removeItem(object)
        }

        MenuSeparator {}

        MenuItem {
            objectName: "objectMenuNewGroup"
            text: qsTr("Create new group")
            onTriggered: objectMenu.createGroup()
        }
    }

    MenuItem {
        objectName: "objectMenuCopy"
        text: qsTr("&Copy")
        onTriggered: objectMenu.copy()
    }
}
