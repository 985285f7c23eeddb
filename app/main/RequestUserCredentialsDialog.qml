import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FusionTweaks
import zel.automation
import app.components
import app.core

// Asks the operator to sign for a waiting automation program: the credentials are checked
// without changing who is logged in, and the verified user and role become the call's result.
// Closing (signed or cancelled) destroys the dialog; the call is told `finished` on the next
// turn of the event loop after that. A call that goes while the dialog is open (its program was
// stopped) closes the dialog, and an answer that arrives afterwards is dropped.
DialogBase {
    id: dialog

    // A guarded reference: it turns null when the call's program run ends.
    property AsyncProcedureCall apc: null
    // Set once the call has been seen; a later null means it went.
    property bool hadCall: false
    // Shared with the pending check, so that its answer can tell whether the dialog still exists.
    readonly property var liveness: ({ alive: true })

    function login(provider, username, pass) {
        if (!provider)
            return
        signButton.enabled = false
        const liveness = dialog.liveness
        AccountManager.verify(provider, username, pass, user => {
            if (!liveness.alive)
                return
            if (dialog.apc)
                dialog.apc.result = { user: user.name, role: user.role }
            dialog.accept()
        }, reason => {
            if (!liveness.alive)
                return
            signButton.enabled = true
            form.passwordInvalid(reason)
        })
    }

    title: {
        const title = dialog.apc && dialog.apc.arguments ? dialog.apc.arguments.title : undefined
        return title !== undefined && title !== null ? String(title)
                                                     : "Please Enter User Credentials"
    }
    width: 250
    height: 175 + form.noticeHeight
    modal: true
    focus: true
    closePolicy: Popup.NoAutoClose

    onApcChanged: {
        if (dialog.apc)
            dialog.hadCall = true
        else if (dialog.hadCall)
            dialog.reject()
    }
    onClosed: dialog.destroy()
    Component.onCompleted: dialog.hadCall = dialog.apc !== null
    Component.onDestruction: {
        dialog.liveness.alive = false
        if (dialog.apc)
            dialog.apc.finishLater()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 2

        LoginPopupContents {
            id: form
            objectName: "loginForm"

            Layout.fillWidth: true
            onAccepted: signButton.clicked()
        }
        Item {
            Layout.fillHeight: true
        }
        RowLayout {
            Layout.fillWidth: true

            Button {
                id: signButton
                objectName: "signButton"

                text: qsTr("Sign")
                onClicked: {
                    if (signButton.enabled)
                        dialog.login(form.provider, form.userName, form.password)
                }
            }
            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "cancelButton"

                text: qsTr("Cancel")
                onClicked: dialog.reject()
            }
        }
    }
}
