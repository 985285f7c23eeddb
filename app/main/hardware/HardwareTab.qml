import QtQuick
import app
import app.components
import zel.core

// The hardware page of the main window: the device tree's list editor, built the first time the
// page shows and kept from then on, with a view-state storage of its own. The tree's project
// entry, "context.json", lives beside the window.
ObjectListPage {
    listOwner: DeviceTree
    listProperty: "deviceTree"
    contentName: "hardwareContent"

    ViewState.state: ViewStateStorage {}
}
