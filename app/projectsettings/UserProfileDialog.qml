import QtQuick
import app.core
import app.components

// The logged-in user's profile: one page, titled with the user's name.
SettingsDialogBase {
    title: qsTr("User Profile (%1)").arg(AccountManager.activeUser.name)
    tabModel: [qsTr("Profile")]

    UserProfile {
        objectName: "UserProfile"
    }
}
