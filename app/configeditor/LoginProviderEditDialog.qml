pragma ComponentBehavior: Bound
import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.core
import app.propertyeditor
import app.dialogs
import app.components

// Lists, adds, edits and deletes the users and roles of the login provider `target`, on a page
// each. Works only through the provider's asynchronous operations, so answers that arrive later
// (an SQL provider's) are met the same as immediate ones. A fetched user or role is copied into
// the dialog's own proxy, which its page's editor edits; Apply stores it without feedback (the
// outcome goes to the audit log). Opens itself when made and destroys itself when closed.
SettingsDialogBase {
    id: dialog

    required property LoginProvider target
    // The user and the role being edited.
    readonly property UserProxy userProxy: UserProxy {}
    readonly property RoleProxy roleProxy: RoleProxy {}

    visible: true
    title: "Edit Users and Roles"
    tabModel: ["Users", "Roles"]
    width: 500
    standardButtons: Dialog.Close

    function fetchUserListWithFilter(resolve) {
        dialog.target.fetchUserList(showLocked.checked, resolve)
    }

    function showError(title, error) {
        ZelDialogs.showMessageDialog(dialog, title, error ?? "")
    }

    function addNewUser() {
        const user = AccountManager.newUserProxy()
        ZelDialogs.customDialogHelper(dialog, "app.configeditor", "EditUserDialog",
                                      { title: "Add new user", loginProvider: dialog.target,
                                        userProxy: user }, () => {
            dialog.target.addUser(user, () => {
                // The new user may be locked: show it whatever the switch says.
                dialog.target.fetchUserList(true, names => {
                    userBox.model = names
                    userBox.currentIndex = names.indexOf(user.name)
                })
            }, error => dialog.showError("Error: Unable to add user", error))
        })
    }

    function deleteUser() {
        const name = dialog.userProxy.name
        ZelDialogs.showOkCancelDialog(dialog, "Delete user",
                                      `Delete user ${name} permanently? This action cannot be undone!`,
                                      () => {
            dialog.target.removeUser(name, () => {
                dialog.target.fetchUserList(true, names => userBox.model = names)
            }, error => dialog.showError("Error: Unable to remove user", error))
        })
    }

    function addNewRole() {
        ZelDialogs.showInputDialog(dialog, "Add new role", "", input => {
            const role = AccountManager.newRoleProxy()
            role.name = input.text
            dialog.target.addRole(role, () => {
                dialog.target.fetchRoleList(names => {
                    roleBox.model = names
                    roleBox.currentIndex = names.indexOf(role.name)
                })
            }, error => dialog.showError("Error: Unable to add role", error))
        })
    }

    function deleteRole() {
        const name = dialog.roleProxy.name
        ZelDialogs.showOkCancelDialog(dialog, "Delete role",
                                      `Delete role ${name} permanently? This action cannot be undone!`,
                                      () => {
            dialog.target.removeRole(name, () => {
                dialog.target.fetchRoleList(names => roleBox.model = names)
            }, error => dialog.showError("Error: Unable to remove role", error))
        })
    }

    ColumnLayout {
        AlignmentGroup.mode: AlignmentGroup.Grouped
        AlignmentGroup.marginMax: 200

        Switch {
            id: showLocked

            text: "Show locked users"
            onToggled: dialog.fetchUserListWithFilter(names => userBox.model = names)
        }

        RowLayout {
            Label {
                text: "User"
                AlignmentGroup.preferredMargin: implicitWidth
                Layout.preferredWidth: AlignmentGroup.margin
            }
            ComboBox {
                id: userBox

                Layout.preferredWidth: 200
                delegate: NameDelegate {
                    box: userBox
                }
                Component.onCompleted: dialog.fetchUserListWithFilter(names => userBox.model = names)
                onCurrentValueChanged: {
                    userEditor.enabled = false
                    if (userBox.currentValue === undefined)
                        return
                    const name = userBox.currentValue
                    // An SQL provider answers on its own threads: a reply for a user chosen
                    // before the current one must not fill the editor of this one.
                    dialog.target.fetchUser(name, user => {
                        if (!user || name !== userBox.currentValue)
                            return
                        dialog.userProxy.assign(user)
                        userEditor.enabled = true
                    })
                }
            }
            Button {
                text: "Add new user"
                onClicked: dialog.addNewUser()
            }
        }

        UserEditor {
            id: userEditor

            AlignmentGroup.mode: AlignmentGroup.Inherited
            userProxy: dialog.userProxy
            loginProvider: dialog.target
            newUser: false
        }

        Button {
            text: "Apply"
            onClicked: dialog.target.updateUser(dialog.userProxy)
        }

        Button {
            text: "Delete"
            enabled: dialog.userProxy.locked && dialog.target.allowDeleteUser
            onClicked: dialog.deleteUser()
        }
    }

    ColumnLayout {
        AlignmentGroup.mode: AlignmentGroup.Grouped
        AlignmentGroup.marginMax: 200

        RowLayout {
            Label {
                text: "Role"
                AlignmentGroup.preferredMargin: implicitWidth
                Layout.preferredWidth: AlignmentGroup.margin
            }
            ComboBox {
                id: roleBox

                Layout.preferredWidth: 200
                delegate: NameDelegate {
                    box: roleBox
                }
                Component.onCompleted: dialog.target.fetchRoleList(names => roleBox.model = names)
                onCurrentValueChanged: {
                    roleEditor.enabled = false
                    if (roleBox.currentValue === undefined)
                        return
                    const name = roleBox.currentValue
                    dialog.target.fetchRole(name, role => {
                        if (!role || name !== roleBox.currentValue)
                            return
                        dialog.roleProxy.assign(role)
                        roleEditor.enabled = true
                    })
                }
            }
            Button {
                text: "Add new role"
                onClicked: dialog.addNewRole()
            }
        }

        PropertyEditor {
            id: roleEditor

            AlignmentGroup.mode: AlignmentGroup.Inherited
            target: dialog.roleProxy
            modifiesProject: false
            enabled: false
        }

        Button {
            text: "Apply"
            enabled: roleEditor.enabled
            onClicked: dialog.target.updateRole(dialog.roleProxy)
        }

        Button {
            text: "Delete"
            enabled: roleEditor.enabled && dialog.target.allowDeleteUser
            onClicked: dialog.deleteRole()
        }
    }
}
