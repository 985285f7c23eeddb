import QtQuick
import QtQuick.Controls
import app.core
import app.dialogs
import "helpers.js" as H

// The stage of the editors' screenshots: a plain background, the dialogs opened on it by the
// test, and the lookups it needs.
Rectangle {
    id: stage

    property LoginProvider provider: null
    property var dialog: null

    width: 900
    height: 700
    color: "#d0d0d0"

    function openDialog(type, properties) {
        stage.dialog = ZelDialogs.createObject("app.configeditor", type, stage, properties)
        stage.dialog.open()
        return stage.dialog
    }

    function openEditDialog() {
        return openDialog("LoginProviderEditDialog", { target: stage.provider })
    }

    function openChangePassword() {
        return openDialog("ChangePasswordDialog", { userName: "alice",
                                                    loginProvider: stage.provider })
    }

    function openEditUser() {
        return openDialog("EditUserDialog", { title: "Add new user", loginProvider: stage.provider,
                                              userProxy: AccountManager.newUserProxy() })
    }

    function item(type, text) {
        return H.one(Overlay.overlay, type, text)
    }

    function items(type) {
        return H.all(Overlay.overlay, type)
    }

    function loadedUser() {
        return stage.dialog.userProxy.name
    }
}
