pragma ComponentBehavior: Bound
import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.core
import app.components

// The fields of one user: name (new users only), password, role, lock state and, for existing
// users, the two password flags. Every field writes straight into `userProxy` through its
// setters, so the proxy's change marks name exactly the fields that were edited. A password
// field left at the provider's asterisks changes nothing. `pwRequirementsMet` holds the
// installation's password policy for the text in the password field: from the start for a new
// user, from the first keystroke for an existing one.
ColumnLayout {
    id: editor

    required property LoginProvider loginProvider
    required property UserProxy userProxy
    property bool newUser: false
    property bool passEdited: false
    property bool pwRequirementsMet: {
        // Read so that the check follows a change of the policy too.
        void AccountManager.pwMinimumLength
        void AccountManager.pwEntropyMode
        return (!editor.newUser && !editor.passEdited)
                || AccountManager.checkPasswordRequirements(passwordField.text)
    }

    AlignmentGroup.mode: AlignmentGroup.Grouped

    RowLayout {
        visible: editor.newUser

        Label {
            text: "Name"
            AlignmentGroup.preferredMargin: implicitWidth
            Layout.preferredWidth: AlignmentGroup.margin
        }
        TextField {
            id: nameField

            Layout.preferredWidth: 200
            focus: true
            text: editor.userProxy.name
            onEditingFinished: editor.userProxy.name = text
        }
    }

    RowLayout {
        Label {
            text: "Password"
            AlignmentGroup.preferredMargin: implicitWidth
            Layout.preferredWidth: AlignmentGroup.margin
        }
        TextField {
            id: passwordField

            Layout.preferredWidth: 200
            echoMode: TextInput.Password
            text: editor.userProxy.password
            onEditingFinished: editor.userProxy.password = text
            onTextEdited: editor.passEdited = true
        }
    }

    Label {
        // The account manager's own words, which the providers repeat when they refuse.
        text: {
            void AccountManager.pwMinimumLength
            void AccountManager.pwEntropyMode
            return AccountManager.passwordRefusal(passwordField.text)
                    || "Password requirements not met"
        }
        color: 'red'
        visible: !editor.pwRequirementsMet
    }

    RowLayout {
        Label {
            text: "Role"
            AlignmentGroup.preferredMargin: implicitWidth
            Layout.preferredWidth: AlignmentGroup.margin
        }
        ComboBox {
            id: roleBox

            Layout.preferredWidth: 200
            displayText: editor.userProxy.role
            delegate: NameDelegate {
                box: roleBox
            }
            onActivated: index => editor.userProxy.role = roleBox.model[index]

            // The roles may have changed since the last look.
            Connections {
                target: roleBox.popup

                function onAboutToShow() {
                    editor.loginProvider.fetchRoleList(names => {
                        roleBox.model = [""].concat(names)
                        roleBox.currentIndex = Qt.binding(
                                    () => roleBox.model.indexOf(editor.userProxy.role))
                    })
                }
            }
        }
    }

    CheckBox {
        text: "Locked"
        checked: editor.userProxy.locked
        onToggled: editor.userProxy.locked = checked
    }

    CheckBox {
        text: "Force password change on Logon"
        visible: !editor.newUser
        checked: editor.userProxy.forcePwChange
        onToggled: editor.userProxy.forcePwChange = checked
    }

    CheckBox {
        text: "Password expires"
        visible: !editor.newUser
        checked: editor.userProxy.pwExpires
        onToggled: editor.userProxy.pwExpires = checked
    }
}
