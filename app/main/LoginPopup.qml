import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FusionTweaks
import zel.utils
import app.components
import app.core
import app.dialogs

// The main window's login: opened while nobody is logged in and login providers exist (on a
// client, while it is connected: the server checks the login), closed (and destroyed by its
// opener) only by a successful login. After the login it enforces the
// password expiry policy: a password that has expired, or that must be changed, is changed at
// once or the user is logged out again; one that expires within a week may be changed now. On
// its first showing it may log the last user in by itself.
DialogBase {
    id: popup

    // False from the second opening on: only the first one may log in automatically.
    property bool firstShowing: true

    readonly property real secondsPerDay: 86400

    // Logs in through the account manager; the outcome arrives later. The callbacks and the
    // dialogs they open outlive this popup, so they keep what they need in local variables.
    function login(provider, username, pass) {
        // A client's login goes to its server, which picks the provider.
        if (!provider && !AccountManager.remoteLogin)
            return
        loginButton.enabled = false
        const accounts = AccountManager
        const dialogs = ZelDialogs
        const window = ZelQml.windowOf(popup)
        // The server keeps the password policy of its own accounts.
        const remote = accounts.remoteLogin
        accounts.login(provider, username, pass, () => {
            popup.close()
            if (!remote)
                popup.enforcePasswordPolicy(accounts, dialogs, window, username)
        }, reason => {
            loginButton.enabled = true
            form.passwordInvalid(reason)
        })
    }

    function enforcePasswordPolicy(accounts, dialogs, window, username) {
        const user = accounts.activeUser
        const changePassword = () => {
            dialogs.customDialogHelper(window, "app.configeditor", "ChangePasswordDialog", {
                userName: username,
                loginProvider: accounts.activeLoginProvider
            }, null, () => accounts.logout())
        }
        let mustChange = user.forcePwChange
        if (!mustChange) {
            const daysLeft = accounts.pwExpiryDays
                    - (Time.now() - user.passwordTime) / popup.secondsPerDay
            if (user.pwExpires && accounts.pwExpiryDays > 0) {
                console.info(`Password expires in ${daysLeft.toFixed(0)} days`)
                if (daysLeft < 0) {
                    mustChange = true
                } else if (daysLeft < 7) {
                    dialogs.showYesNoDialog(window, "Password expiration",
                                            `Your password expires in ${daysLeft.toFixed(0)} days, do you want to change your password now?`,
                                            changePassword)
                }
            }
        }
        if (mustChange) {
            dialogs.showYesNoDialog(window, "Password expiration",
                                    "Your password has expired, please change your password now.",
                                    changePassword, () => accounts.logout())
        }
    }

    title: Config.systemId !== "default" ? `Login (${Config.systemId})` : "Login"
    width: 250
    height: 175 + form.noticeHeight
    z: 1
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose

    // Automatic login: only at the first showing, when enabled, for a remembered user whose
    // password was empty, and through a first provider that is ready. The window opens the
    // popup as soon as the configuration names a provider, while the rest of the account
    // settings is still being read: the other conditions are looked at once that is done.
    function tryAutoLogin() {
        if (!AccountManager.autoLogin || OsUserSettings.lastUserName === ""
                || !OsUserSettings.lastPasswordIsEmpty)
            return
        const provider = AccountManager.loginProviders.length > 0
                ? AccountManager.loginProviders.get(0) : null
        if (!AccountManager.remoteLogin && (!provider || !provider.ready))
            return
        popup.login(provider, OsUserSettings.lastUserName, "")
    }

    onAboutToShow: {
        if (popup.firstShowing)
            Qt.callLater(popup.tryAutoLogin)
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 2

        LoginPopupContents {
            id: form
            objectName: "loginForm"

            Layout.fillWidth: true
            onAccepted: loginButton.clicked()
        }
        Item {
            Layout.fillHeight: true
        }
        Button {
            id: loginButton
            objectName: "loginButton"

            text: qsTr("Login")
            onClicked: {
                if (loginButton.enabled)
                    popup.login(form.provider, form.userName, form.password)
            }
        }
    }
}
