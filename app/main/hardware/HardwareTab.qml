import QtQuick
import app
import app.components
import app.core
import zel.core
import zel.serialize
import zel.utils
import doc.help

// The hardware page of the main window: the device tree's list editor, built the first time the
// page shows and kept from then on, with a view-state storage of its own. The page also owns
// the project entry "context.json": the device tree, indented by 2 spaces, kept whether or not
// the page was ever shown.
Item {
    id: page

    // An entry that could not be read, written back unchanged by the next save while the tree
    // has stayed empty, so that a save does not lose the operator's hardware.
    property var unreadEntry: null

    ViewState.state: ViewStateStorage {}

    onVisibleChanged: {
        if (visible)
            content.active = true
    }
    Component.onCompleted: {
        if (visible)
            content.active = true
    }

    Loader {
        id: content

        objectName: "hardwareContent"
        anchors.fill: parent
        active: false
        sourceComponent: ObjectListPage {
            model: DeviceTree.deviceTree
            hints: ClassDescriptions.propertyHintsFor(DeviceTree, "deviceTree", "")
        }
    }

    Connections {
        target: ProjectManager

        function onClear() {
            page.unreadEntry = null
            DeviceTree.clear()
        }

        function onLoadFromZip(storage) {
            console.debug("[context] load project")
            const data = storage.read("context.json")
            if (ZelQml.byteArrayLength(data) === 0)
                return
            let json
            try {
                json = JSON.parse(ZelQml.byteArrayToString(data))
            } catch (error) {
                page.unreadEntry = data
                console.warn(`[context] "context.json" is not valid JSON (${error.message});`
                             + " the hardware tree stays empty")
                return
            }
            JsonContext.fromJson(DeviceTree, json)
        }

        function onSaveToZip(storage) {
            console.debug("[context] save project")
            if (page.unreadEntry !== null && DeviceTree.deviceTree.length === 0) {
                console.warn('[context] "context.json" is kept as it was: it could not be read')
                storage.write("context.json", page.unreadEntry)
                return
            }
            storage.write("context.json",
                          ZelQml.stringToByteArray(JSON.stringify(JsonContext.toJson(DeviceTree),
                                                                  null, 2)))
        }
    }
}
