import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import app.core
import app.dialogs

// The logged-in user's own preferences and the change of the own password.
ColumnLayout {
    id: page

    // Opens the password dialog; another object with the same function may stand in.
    property QtObject dialogs: ZelDialogs

    Label {
        objectName: "userLabel"
        text: "User preferences for \"" + AccountManager.activeUser.name + "\""
        textFormat: Text.PlainText
    }

    // The user's settings are stored with the user, never with the project.
    Switch {
        objectName: "saveOnExit"
        text: qsTr("Save project on exit")
        checked: UserSettings.saveOnExit
        onToggled: UserSettings.saveOnExit = checked
    }

    Button {
        objectName: "changePassword"
        text: qsTr("Change Password...")
        onClicked: page.dialogs.customDialogHelper(page, "app.configeditor", "ChangePasswordDialog", {
            userName: AccountManager.activeUser.name,
            loginProvider: AccountManager.activeLoginProvider
        })
    }

    Item {
        Layout.fillHeight: true
    }
}
