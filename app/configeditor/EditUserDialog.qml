import QtQuick
import FusionTweaks
import app.core
import app.components
import app.configeditor

// The fields of a new user, with Save and Cancel; Save stays disabled while the typed password
// fails the installation's policy. Saving accepts the dialog: the opener adds the user. Its
// title is the opener's. Destroys itself when closed.
DialogBase {
    id: dialog

    required property LoginProvider loginProvider
    required property UserProxy userProxy

    standardButtons: Dialog.Save | Dialog.Cancel

    onClosed: dialog.destroy()

    Component.onCompleted: {
        dialog.standardButton(Dialog.Save).enabled = Qt.binding(() => editor.pwRequirementsMet)
    }

    UserEditor {
        id: editor

        loginProvider: dialog.loginProvider
        userProxy: dialog.userProxy
        newUser: true
    }
}
