import QtQuick
import app.core
import app.bottompanel

// The Parameters tab with two sections, for the pictures in and out of edit mode.
Item {
    width: 900
    height: 300

    function grantEditing() {
        AccountManager.activeRole.editDashboard = true
    }

    function select(name) {
        ParamSelectionModel.select(name)
    }

    ParametersTab {
        objectName: "tab"
        anchors.fill: parent
    }
}
