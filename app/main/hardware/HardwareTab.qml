import QtQuick
import app
import app.components
import zel.core

// The hardware page of the main window: the device tree's list editor, built the first time the
// page shows and kept from then on, with a view-state storage of its own. The page also owns
// the project entry "context.json", kept whether or not the page was ever shown.
ObjectListPage {
    listOwner: DeviceTree
    listProperty: "deviceTree"
    contentName: "hardwareContent"

    ViewState.state: ViewStateStorage {}

    TreeProjectEntry {
        part: DeviceTree
        name: "context.json"
        logTag: "context"
        unreadText: "the hardware tree stays empty"
    }
}
