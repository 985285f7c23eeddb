import QtQuick
import app
import app.components
import app.core

// The calculations page of the main window: the user configuration's list editor, built the
// first time the page shows and kept from then on, with a view-state storage of its own. The
// page also owns the project entry "userconfig.json", kept whether or not the page was ever
// shown.
ObjectListPage {
    listOwner: UserConfiguration
    listProperty: "deviceTree"
    contentName: "userConfigurationContent"

    ViewState.state: ViewStateStorage {}

    TreeProjectEntry {
        part: UserConfiguration
        name: "userconfig.json"
        logTag: "userconfig"
        unreadText: "the calculations stay empty"
    }
}
