import QtQuick
import QtQuick.Controls
import app.core
import app.projectsettings

// The preferences dialog on a main-window-sized background, for a role with every right; the
// test opens it once the window is shown.
Rectangle {
    id: root

    readonly property color highlight: dialog.palette.highlight
    property alias dialog: dialog

    width: 1280
    height: 800
    color: palette.window

    Component.onCompleted: {
        const role = AccountManager.newRoleProxy()
        for (const right of ["editPrograms", "editDashboard", "grantPrivileges",
                             "hardwareConfiguration"])
            role[right] = true
        AccountManager.activeRole.assign(role)
        role.destroy()
    }

    ProjectSettingsDialog {
        id: dialog

        objectName: "dialog"
        closePolicy: Popup.NoAutoClose
    }
}
