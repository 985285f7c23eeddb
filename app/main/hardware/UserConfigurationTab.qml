import QtQuick
import app
import app.components
import app.core

// The calculations page of the main window: the user configuration's list editor, built the
// first time the page shows and kept from then on, with a view-state storage of its own. Its
// project entry, "userconfig.json", lives beside the window.
ObjectListPage {
    listOwner: UserConfiguration
    listProperty: "deviceTree"
    contentName: "userConfigurationContent"

    ViewState.state: ViewStateStorage {}
}
