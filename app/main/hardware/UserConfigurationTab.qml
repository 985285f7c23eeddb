import QtQuick
import app
import app.components
import app.core
import zel.serialize
import zel.utils
import doc.help

// The calculations page of the main window: the user configuration's list editor, built the
// first time the page shows and kept from then on, with a view-state storage of its own. The
// page also owns the project entry "userconfig.json": the user configuration, indented by 2
// spaces, kept whether or not the page was ever shown.
Item {
    id: page

    // An entry that could not be read, written back unchanged by the next save while the tree
    // has stayed empty, so that a save does not lose the operator's calculations.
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

        objectName: "userConfigurationContent"
        anchors.fill: parent
        active: false
        sourceComponent: ObjectListPage {
            model: UserConfiguration.deviceTree
            hints: ClassDescriptions.propertyHintsFor(UserConfiguration, "deviceTree", "")
        }
    }

    Connections {
        target: ProjectManager

        function onClear() {
            page.unreadEntry = null
            UserConfiguration.clear()
        }

        function onLoadFromZip(storage) {
            console.debug("[userconfig] load project")
            const data = storage.read("userconfig.json")
            if (ZelQml.byteArrayLength(data) === 0)
                return
            let json
            try {
                json = JSON.parse(ZelQml.byteArrayToString(data))
            } catch (error) {
                page.unreadEntry = data
                console.warn(`[userconfig] "userconfig.json" is not valid JSON (${error.message});`
                             + " the calculations stay empty")
                return
            }
            JsonContext.fromJson(UserConfiguration, json)
        }

        function onSaveToZip(storage) {
            console.debug("[userconfig] save project")
            if (page.unreadEntry !== null && UserConfiguration.deviceTree.length === 0) {
                console.warn('[userconfig] "userconfig.json" is kept as it was: it could not be read')
                storage.write("userconfig.json", page.unreadEntry)
                return
            }
            storage.write("userconfig.json",
                          ZelQml.stringToByteArray(JSON.stringify(
                                  JsonContext.toJson(UserConfiguration), null, 2)))
        }
    }
}
