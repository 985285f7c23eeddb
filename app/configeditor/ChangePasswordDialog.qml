import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.core
import app.components

// Asks for the current and a new password of `userName`, the new one twice so that a typing
// slip cannot lock the user out, and changes it through the provider's
// changePassword. A new password that fails the installation's policy never reaches the
// provider; the policy's requirements are listed. A failure is shown in red and leaves the
// dialog open; success accepts it. Cancel rejects it, which the opener interprets.
DialogBase {
    id: dialog

    required property string userName
    required property LoginProvider loginProvider

    title: `Change password for ${dialog.userName}`

    onApplied: {
        changeButton.enabled = false
        const fail = error => {
            changeButton.enabled = true
            warning.text = error ?? ""
        }
        if (newPassword.text !== repeatedPassword.text) {
            fail("The new passwords do not match")
            return
        }
        const refusal = AccountManager.passwordRefusal(newPassword.text)
        if (refusal !== "") {
            fail(refusal)
            return
        }
        dialog.loginProvider.changePassword(dialog.userName, currentPassword.text,
                                            newPassword.text, () => {
                                                changeButton.enabled = true
                                                dialog.accept()
                                            }, fail)
    }

    GridLayout {
        columns: 2

        Label {
            text: "Current Password"
        }
        TextField {
            id: currentPassword

            echoMode: TextInput.Password
            focus: true
            onAccepted: newPassword.forceActiveFocus()
        }

        Label {
            text: "New Password"
        }
        TextField {
            id: newPassword

            objectName: "newPassword"
            echoMode: TextInput.Password
            onAccepted: repeatedPassword.forceActiveFocus()
        }

        Label {
            text: "Repeat New Password"
        }
        TextField {
            id: repeatedPassword

            objectName: "repeatedPassword"
            echoMode: TextInput.Password
            // Not again while a change is on its way.
            onAccepted: {
                if (changeButton.enabled)
                    dialog.applied()
            }
        }

        Label {
            id: requirements

            Layout.columnSpan: 2
            Layout.maximumWidth: 300
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            visible: text !== ""
            text: {
                let lines = ""
                if (AccountManager.pwMinimumLength > 0)
                    lines += "Minimum length: " + AccountManager.pwMinimumLength + " characters.\n"
                if (AccountManager.pwEntropyMode === AccountManager.EntropyHigh)
                    lines += "Must contain at least one uppercase, lowercase, number and special character.\n"
                return lines === "" ? "" : "Password requirements:\n" + lines
            }
        }

        Label {
            id: warning

            Layout.columnSpan: 2
            color: 'red'
            // Failure texts may quote a server.
            textFormat: Text.PlainText
            visible: text !== ""
        }
    }

    footer: DialogButtonBox {
        standardButtons: DialogButtonBox.Cancel

        Button {
            id: changeButton

            text: "Change Password"
            DialogButtonBox.buttonRole: DialogButtonBox.ApplyRole
        }
    }
}
