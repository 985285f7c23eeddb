import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.core

// The login form of the login popup and of the credentials dialog: the login provider, the user
// name (remembered as the last one typed, even before a login succeeds), the masked password,
// what the chosen provider has to tell about its accounts and the message after refused
// credentials.
GridLayout {
    id: form

    readonly property LoginProvider provider: providerBox.currentIndex >= 0
                                              && providerBox.currentIndex
                                                 < AccountManager.loginProviders.length
                                              ? AccountManager.loginProviders.get(
                                                    providerBox.currentIndex)
                                              : null
    readonly property string userName: userField.text
    readonly property string password: passwordField.text
    // Asked again whenever another provider is chosen: a provider tells it once it is made.
    readonly property string notice: form.provider ? form.provider.loginNotice() : ""
    // What the notice adds to the form's height, for the popup's fixed size.
    readonly property real noticeHeight: noticeLabel.visible
                                         ? noticeLabel.implicitHeight + form.rowSpacing : 0
    property bool showInvalidPassword: false
    // Why the last attempt was refused when it was not the password (a wait after failures).
    property string refusal: ""

    // Enter in the password field.
    signal accepted()

    function passwordInvalid(reason) {
        form.refusal = typeof reason === "string" ? reason : ""
        form.showInvalidPassword = true
        passwordField.text = ""
    }

    columns: 2
    // The popup is 250 x 175: the two-line message must leave room for its button.
    rowSpacing: 2

    // Read once: typing must not be overwritten by the stored name. The field that still needs
    // input takes the focus.
    Component.onCompleted: {
        userField.text = OsUserSettings.lastUserName
        if (userField.text === "")
            userField.focus = true
        else
            passwordField.focus = true
    }

    Label {
        text: qsTr("Provider")
    }
    ObjectSelectorBox {
        id: providerBox
        objectName: "loginProviderBox"

        Layout.fillWidth: true
        // Its text's width would push it past the popup's edge.
        Layout.preferredWidth: 80
        objectModel: AccountManager.loginProviders
        textRole: "objectName"
        // Its list opens inside a popup that stacks at z 1; at 0 it would stay beneath it.
        popup.z: 1
    }

    Label {
        text: qsTr("User")
    }
    TextField {
        id: userField
        objectName: "loginUserField"

        Layout.fillWidth: true
        Layout.preferredWidth: 80
        onAccepted: passwordField.forceActiveFocus()
        onEditingFinished: {
            OsUserSettings.lastUserName = userField.text
            form.showInvalidPassword = false
        }
    }

    Label {
        text: qsTr("Password")
    }
    TextField {
        id: passwordField
        objectName: "loginPasswordField"

        Layout.fillWidth: true
        Layout.preferredWidth: 80
        echoMode: TextInput.Password
        onAccepted: form.accepted()
    }

    Label {
        id: noticeLabel
        objectName: "loginNotice"

        Layout.columnSpan: 2
        Layout.fillWidth: true
        Layout.preferredWidth: 80
        wrapMode: Text.WordWrap
        visible: form.notice !== ""
        color: "red"
        text: form.notice
    }

    Label {
        objectName: "invalidPasswordMessage"

        Layout.columnSpan: 2
        Layout.fillWidth: true
        Layout.preferredWidth: 80
        wrapMode: Text.WordWrap
        visible: form.showInvalidPassword
        color: "red"
        textFormat: Text.PlainText
        text: form.refusal !== "" ? form.refusal
                                  : qsTr("Invalid user or password, please try again.")
    }
}
