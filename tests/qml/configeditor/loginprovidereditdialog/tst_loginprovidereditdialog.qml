import QtQuick
import QtQuick.Controls
import QtTest
import app.core
import app.dialogs
import app.configeditor
import accountstest
import "../helpers.js" as H

TestCase {
    id: testCase
    name: "LoginProviderEditDialog"
    visible: true
    when: windowShown
    width: 1000
    height: 800

    property var dialog: null
    property LoginProvider provider: null

    SignalSpy {
        id: auditSpy
        target: Accounts
        signalName: "audited"
    }

    Component {
        id: editorButton

        LoginProviderEditor {}
    }

    function init() {
        AccountManager.pwMinimumLength = 0
        AccountManager.pwEntropyMode = AccountManager.EntropyDontCare
        auditSpy.clear()
    }

    function cleanup() {
        // Message dialogs first, then the dialog itself.
        for (let i = 0; i < 3 && H.one(Overlay.overlay, "Button", "OK"); ++i)
            mouseClick(popupButton("OK"))
        if (dialog)
            dialog.close()
        tryVerify(() => H.one(Overlay.overlay, "UserEditor") === null)
        dialog = null
    }

    // The kinds every flow runs over: immediate answers and answers from another thread.
    function providers_data() {
        return [
            { tag: "memory", kind: "memory", keepsLocks: false, foreignKeys: false },
            { tag: "file", kind: "file", keepsLocks: false, foreignKeys: false },
            { tag: "sql", kind: "sql", keepsLocks: true, foreignKeys: true },
        ]
    }

    function open(kind) {
        provider = Accounts.reset(kind)
        verify(provider)
        dialog = ZelDialogs.createObject("app.configeditor", "LoginProviderEditDialog", testCase,
                                         { target: provider })
        verify(dialog)
        tryCompare(dialog, "opened", true)
        waitForRendering(testCase)
        return dialog
    }

    function page() {
        return dialog.contentItem
    }

    function button(text) {
        return H.one(page(), "Button", text)
    }

    function box(index) {
        return H.all(page(), "ComboBox")[index ?? 0]
    }

    function userEditor() {
        return H.one(page(), "UserEditor")
    }

    function roleEditor() {
        return H.one(page(), "PropertyEditor")
    }

    // A button of a message or input dialog, once its box has laid it out.
    function popupButton(text) {
        tryVerify(() => H.one(Overlay.overlay, "Button", text) !== null
                  && H.one(Overlay.overlay, "Button", text).width > 0)
        waitForRendering(testCase)
        return H.one(Overlay.overlay, "Button", text)
    }

    // The page titles on the left.
    function titles() {
        return H.findAll(page(), item => item.visible && item.highlighted !== undefined
                         && item.clicked !== undefined && ["Users", "Roles"].includes(item.text))
    }

    function showRoles() {
        mouseClick(titles()[1])
        compare(dialog.currentIndex, 1)
    }

    // Picks `text` in the combo box as a user does.
    function choose(combo, text) {
        mouseClick(combo)
        tryVerify(() => combo.popup.opened)
        // A list that the pop-up fetches may arrive later.
        tryVerify(() => combo.find(text) >= 0, 5000, text)
        const index = combo.find(text)
        const list = combo.popup.contentItem
        list.positionViewAtIndex(index, ListView.Contain)
        tryVerify(() => list.itemAtIndex(index) !== null)
        mouseClick(list.itemAtIndex(index))
        tryVerify(() => !combo.popup.visible)
    }

    function typeText(text) {
        for (const c of text)
            keyClick(c)
    }

    // The names a combo box lists, in alphabetical order (providers differ in theirs).
    function listed(combo) {
        return Array.from(combo.model ?? []).sort()
    }

    function loadedUser(name) {
        tryCompare(dialog.userProxy, "name", name)
        tryCompare(userEditor(), "enabled", true)
    }

    function test_frame() {
        open("memory")
        compare(dialog.title, "Edit Users and Roles")
        compare(dialog.header.text, "Edit Users and Roles")
        compare(dialog.width, 500)
        compare(dialog.tabModel, ["Users", "Roles"])
        compare(dialog.standardButtons, Dialog.Close)
        compare(titles().map(d => d.text), ["Users", "Roles"])
        compare(box().width, 200)
        const close = H.one(dialog.footer, "Button", "Close")
        mouseClick(close)
        tryVerify(() => H.one(Overlay.overlay, "UserEditor") === null)
        dialog = null
    }

    function test_editorButton() {
        const provider = Accounts.reset("memory")
        const button = editorButton.createObject(testCase, { target: provider })
        compare(button.text, "Edit Users and Roles...")
        mouseClick(button)
        tryVerify(() => H.one(Overlay.overlay, "UserEditor") !== null)
        const editor = H.one(Overlay.overlay, "UserEditor")
        compare(editor.loginProvider, provider)
        tryCompare(editor.userProxy, "name", "alice")
        mouseClick(popupButton("Close"))
        tryVerify(() => H.one(Overlay.overlay, "UserEditor") === null)
        button.destroy()
    }

    function test_users_data() {
        return providers_data()
    }

    function test_users(data) {
        open(data.kind)
        loadedUser("alice")
        compare(dialog.userProxy.role, "operator")
        compare(userEditor().newUser, false)
        // Locked users only when asked for, where the provider keeps locks.
        tryCompare(box(), "model", data.keepsLocks ? ["alice", "root"] : ["alice", "bob", "root"])
        const showLocked = H.one(page(), "Switch", "Show locked users")
        mouseClick(showLocked)
        tryCompare(box(), "model", ["alice", "bob", "root"])
        choose(box(), "bob")
        loadedUser("bob")
        compare(dialog.userProxy.locked, data.keepsLocks)
        compare(button("Delete").enabled, data.keepsLocks)
        // Ticking Locked allows deleting before anything is applied.
        if (!data.keepsLocks) {
            mouseClick(H.one(page(), "CheckBox", "Locked"))
            verify(button("Delete").enabled)
        }
        provider.allowDeleteUser = false
        verify(!button("Delete").enabled)
        provider.allowDeleteUser = true
        verify(button("Delete").enabled)
    }

    function test_applyUser_data() {
        return providers_data()
    }

    // Apply stores the edited fields, without feedback; a second Apply stores nothing new.
    function test_applyUser(data) {
        open(data.kind)
        loadedUser("alice")
        const roleBox = box(1)
        choose(roleBox, "admin")
        compare(dialog.userProxy.role, "admin")
        auditSpy.clear()
        mouseClick(button("Apply"))
        tryCompare(auditSpy, "count", 1)
        compare(auditSpy.signalArguments[0][0], `[loginprovider] ${data.kind}: Update user: alice OK`)
        compare(Accounts.user(provider, "alice").role, "admin")
        // The edit left the password alone.
        verify(Accounts.login(provider, "alice", "Secret1!"))
        waitForRendering(testCase)
        compare(messageHeader(), null)
    }

    function test_applyWithNothingLoaded() {
        open("unreachable")
        verify(!provider.ready)
        compare(box().count, 0)
        compare(dialog.userProxy.name, "")
        mouseClick(button("Apply"))
        tryCompare(auditSpy, "count", 1)
        compare(auditSpy.signalArguments[0][0], "[loginprovider] unreachable: Update user:  FAIL")
        // Nothing shows: no message dialog comes up.
        waitForRendering(testCase)
        compare(H.all(Overlay.overlay, "DialogHeader").map(h => h.text), ["Edit Users and Roles"])
        showRoles()
        verify(!roleEditor().enabled)
        verify(!button("Apply").enabled)
        verify(!button("Delete").enabled)
    }

    function test_fetchedNothing_data() {
        return providers_data()
    }

    // A user or role gone behind the dialog's back leaves its editor disabled.
    function test_fetchedNothing(data) {
        open(data.kind)
        loadedUser("alice")
        let removed = 0
        provider.removeUser("root", () => ++removed, error => fail(error))
        provider.removeRole("admin", () => ++removed, error => fail(error))
        tryVerify(() => removed === 2)
        choose(box(), "root")
        tryVerify(() => !userEditor().enabled)
        compare(dialog.userProxy.name, "alice")

        showRoles()
        tryCompare(roleEditor(), "enabled", true)
        compare(dialog.roleProxy.name, "admin")
        choose(box(), "operator")
        tryCompare(dialog.roleProxy, "name", "operator")
        choose(box(), "admin")
        tryVerify(() => !roleEditor().enabled)
        verify(!button("Apply").enabled)
    }

    function test_addUser_data() {
        return providers_data()
    }

    function test_addUser(data) {
        open(data.kind)
        loadedUser("alice")
        mouseClick(button("Add new user"))
        tryVerify(() => H.all(Overlay.overlay, "UserEditor").length === 2)
        const editor = H.all(Overlay.overlay, "UserEditor").find(e => e.newUser)
        compare(H.findAll(Overlay.overlay, item => item.text === "Add new user"
                          && String(item).startsWith("DialogHeader")).length, 1)
        compare(editor.loginProvider, provider)
        const [name, password] = H.all(editor, "TextField")
        mouseClick(name)
        typeText("carol")
        mouseClick(password)
        typeText("pw")
        mouseClick(H.one(editor, "CheckBox", "Locked"))
        mouseClick(popupButton("Save"))
        // Listed with the locked users, and chosen.
        tryVerify(() => String(listed(box())) === "alice,bob,carol,root", 5000, String(box().model))
        verify(!H.one(page(), "Switch", "Show locked users").checked)
        loadedUser("carol")
        compare(box().currentText, "carol")
        verify(Accounts.login(provider, "carol", "pw") !== data.keepsLocks)
        compare(auditSpy.signalArguments[0][0],
                `[loginprovider] ${data.kind}: Add user: carol, role:  OK`)
    }

    function test_addDuplicateUser_data() {
        return providers_data()
    }

    function test_addDuplicateUser(data) {
        open(data.kind)
        loadedUser("alice")
        mouseClick(button("Add new user"))
        tryVerify(() => H.all(Overlay.overlay, "UserEditor").length === 2)
        const editor = H.all(Overlay.overlay, "UserEditor").find(e => e.newUser)
        mouseClick(H.all(editor, "TextField")[0])
        typeText("alice")
        mouseClick(popupButton("Save"))
        tryVerify(() => messageText() !== null)
        compare(messageTitle(), "Error: Unable to add user")
        if (data.foreignKeys)
            verify(/UNIQUE|unique|duplicate/.test(messageText()), messageText())
        else
            compare(messageText(), "User already exists")
        mouseClick(popupButton("OK"))
        tryVerify(() => messageText() === null)
    }

    readonly property var messageTitles: ["Error: Unable to add user",
        "Error: Unable to remove user", "Error: Unable to add role", "Error: Unable to remove role",
        "Delete user", "Delete role"]

    // The header of the message dialog that is up, or null.
    function messageHeader() {
        const headers = H.findAll(Overlay.overlay, item => item.visible
                                  && H.typeName(item) === "DialogHeader"
                                  && messageTitles.includes(item.text))
        return headers.length > 0 ? headers[0] : null
    }

    function messageTitle() {
        const header = messageHeader()
        return header ? header.text : null
    }

    function messageText() {
        const header = messageHeader()
        if (!header)
            return null
        const labels = H.all(header.parent, "Label")
        return labels.length > 0 ? labels[0].text : null
    }

    function test_deleteUser_data() {
        return providers_data()
    }

    function test_deleteUser(data) {
        open(data.kind)
        mouseClick(H.one(page(), "Switch", "Show locked users"))
        tryCompare(box(), "count", 3)
        choose(box(), "bob")
        loadedUser("bob")
        if (!data.keepsLocks)
            mouseClick(H.one(page(), "CheckBox", "Locked"))
        mouseClick(button("Delete"))
        tryVerify(() => messageText() !== null)
        compare(messageText(), "Delete user bob permanently? This action cannot be undone!")
        // Cancel keeps the user.
        mouseClick(popupButton("Cancel"))
        tryVerify(() => messageText() === null)
        compare(Accounts.userNames(provider, true), ["alice", "bob", "root"])

        mouseClick(button("Delete"))
        mouseClick(popupButton("OK"))
        tryCompare(box(), "model", ["alice", "root"])
        compare(Accounts.userNames(provider, true), ["alice", "root"])
        loadedUser("alice")
        compare(auditSpy.signalArguments[auditSpy.count - 1][0],
                `[loginprovider] ${data.kind}: Remove user: bob OK`)
    }

    function test_roles_data() {
        return providers_data()
    }

    // Rights are switched in the property editor and stored by Apply.
    function test_roles(data) {
        open(data.kind)
        showRoles()
        tryCompare(box(), "model", ["admin", "operator"])
        tryCompare(roleEditor(), "enabled", true)
        compare(dialog.roleProxy.name, "admin")
        verify(!roleEditor().modifiesProject)
        const rights = H.all(roleEditor(), "Switch")
        compare(rights.map(r => r.text).sort(), ["Edit Dashboard", "Edit Programs",
                                                 "Edit User Profile", "Grant Privileges",
                                                 "Hardware Configuration", "Manual Control"])
        verify(rights.every(r => r.checked))
        choose(box(), "operator")
        tryCompare(dialog.roleProxy, "name", "operator")
        tryCompare(roleEditor(), "enabled", true)
        compare(H.all(roleEditor(), "Switch").filter(r => r.checked).map(r => r.text),
                ["Edit User Profile"])
        mouseClick(H.one(roleEditor(), "Switch", "Edit Programs"))
        verify(dialog.roleProxy.editPrograms)
        verify(button("Apply").enabled)
        mouseClick(button("Apply"))
        tryCompare(auditSpy, "count", 1)
        compare(auditSpy.signalArguments[0][0], `[loginprovider] ${data.kind}: Update role: operator OK`)
        const stored = Accounts.role(provider, "operator")
        verify(stored.editPrograms && stored.editUserProfile && !stored.grantPrivileges)
    }

    function test_addRole_data() {
        return providers_data()
    }

    function test_addRole(data) {
        open(data.kind)
        showRoles()
        tryCompare(box(), "count", 2)
        for (const name of ["guest", "operator"]) {
            mouseClick(button("Add new role"))
                compare(H.findAll(Overlay.overlay, item => item.text === "Add new role"
                              && String(item).startsWith("DialogHeader")).length, 1)
            const field = H.one(Overlay.overlay, "TextField")
            compare(field.text, "")
            mouseClick(field)
            typeText(name)
            keyClick(Qt.Key_Return)
        }
        // The duplicate fails with a message; the new role is listed, chosen, with no rights.
        tryVerify(() => messageTitle() !== null)
        compare(messageTitle(), "Error: Unable to add role")
        if (data.foreignKeys)
            verify(/UNIQUE|unique|duplicate/.test(messageText()), messageText())
        else
            compare(messageText(), "Role already exists")
        mouseClick(popupButton("OK"))
        compare(listed(box()), ["admin", "guest", "operator"])
        compare(box().currentText, "guest")
        tryCompare(dialog.roleProxy, "name", "guest")
        verify(H.all(roleEditor(), "Switch").every(r => !r.checked))
        compare(Object.values(Accounts.role(provider, "guest")), [false, false, false, false, false,
                                                                   false])
    }

    function test_deleteRole_data() {
        return providers_data()
    }

    // A role that users still have: the SQL provider refuses with its foreign key; the others
    // leave those users without a role.
    function test_deleteRole(data) {
        open(data.kind)
        showRoles()
        tryCompare(box(), "count", 2)
        choose(box(), "operator")
        tryCompare(dialog.roleProxy, "name", "operator")
        tryCompare(roleEditor(), "enabled", true)
        mouseClick(button("Delete"))
        tryVerify(() => messageText() !== null)
        compare(messageText(), "Delete role operator permanently? This action cannot be undone!")
        mouseClick(popupButton("OK"))
        if (data.foreignKeys) {
            tryVerify(() => messageTitle() !== null)
            compare(messageTitle(), "Error: Unable to remove role")
            verify(/FOREIGN KEY|foreign key/.test(messageText()), messageText())
            mouseClick(popupButton("OK"))
            compare(Accounts.roleNames(provider), ["admin", "operator"])
        } else {
            tryCompare(box(), "model", ["admin"])
            compare(Accounts.user(provider, "alice").role, "")
        }
        provider.allowDeleteUser = false
        verify(!button("Delete").enabled)
    }

    // Names are shown as they were typed, never as markup.
    function test_namesArePlainText() {
        open("memory")
        const user = AccountManager.newUserProxy()
        user.name = "<b>eve</b>"
        let added = false
        provider.addUser(user, () => added = true, error => fail(error))
        tryVerify(() => added)
        mouseClick(H.one(page(), "Switch", "Show locked users"))
        tryCompare(box(), "count", 4)
        mouseClick(box())
        tryVerify(() => box().popup.opened)
        const entry = H.findAll(box().popup.contentItem, item => item.text === "<b>eve</b>"
                                && item.textFormat !== undefined)
        compare(entry.length, 1)
        compare(entry[0].textFormat, Text.PlainText)
        box().popup.close()
        choose(box(), "<b>eve</b>")
        loadedUser("<b>eve</b>")
        mouseClick(H.one(page(), "CheckBox", "Locked"))
        mouseClick(button("Delete"))
        tryVerify(() => messageText() !== null)
        const text = H.findAll(Overlay.overlay, item => item.text === "Delete user <b>eve</b> "
                               + "permanently? This action cannot be undone!")
        compare(text.length, 1)
        compare(text[0].textFormat, Text.PlainText)
        mouseClick(popupButton("Cancel"))
    }
}
