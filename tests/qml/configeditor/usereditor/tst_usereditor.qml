import QtQuick
import QtQuick.Controls
import QtTest
import app.core
import app.configeditor
import accountstest
import "../helpers.js" as H

TestCase {
    id: testCase
    name: "UserEditor"
    visible: true
    when: windowShown
    width: 600
    height: 500

    Component {
        id: editorComponent

        UserEditor {}
    }

    property UserEditor editor: null
    property UserProxy proxy: null

    function init() {
        AccountManager.pwMinimumLength = 0
        AccountManager.pwEntropyMode = AccountManager.EntropyDontCare
    }

    function cleanup() {
        if (editor)
            editor.destroy()
        editor = null
        proxy = null
    }

    // An editor over a new proxy, or over `name` fetched from `provider`.
    function makeEditor(provider, newUser, name) {
        proxy = AccountManager.newUserProxy()
        if (name) {
            let fetched = null
            provider.fetchUser(name, user => fetched = user)
            tryVerify(() => fetched !== null)
            proxy.assign(fetched)
        }
        editor = editorComponent.createObject(testCase, { loginProvider: provider,
                                                          userProxy: proxy, newUser: newUser })
        waitForRendering(editor)
        return editor
    }

    function fields() {
        return H.all(editor, "TextField")
    }

    // Clicks into the field, selects what it holds and types over it.
    function typeInto(field, text) {
        mouseClick(field)
        verify(field.activeFocus)
        field.selectAll()
        for (const c of text)
            keyClick(c)
    }

    function leave() {
        // Focus elsewhere ends the editing of the field.
        editor.forceActiveFocus()
    }

    function warningShown() {
        return H.one(editor, "Label", "Password requirements not met") !== null
    }

    function test_rowsOfNewAndExistingUsers_data() {
        return [
            { tag: "new", newUser: true, fields: 2,
              boxes: ["Locked"] },
            { tag: "existing", newUser: false, fields: 1,
              boxes: ["Locked", "Force password change on Logon", "Password expires"] },
        ]
    }

    function test_rowsOfNewAndExistingUsers(data) {
        makeEditor(Accounts.reset("memory"), data.newUser, data.newUser ? "" : "alice")
        compare(fields().length, data.fields)
        compare(H.all(editor, "CheckBox").map(box => box.text), data.boxes)
        const labels = H.all(editor, "Label").map(label => label.text)
        verify(labels.includes("Password") && labels.includes("Role"))
        compare(labels.includes("Name"), data.newUser)
        // The labels share the width of the widest.
        const widths = () => H.all(editor, "Label")
                       .filter(l => ["Name", "Password", "Role"].includes(l.text)).map(l => l.width)
        tryVerify(() => widths().every(w => w === widths()[0] && w > 0), 5000, String(widths()))
        for (const field of fields())
            compare(field.width, 200)
        if (data.newUser)
            verify(fields()[0].activeFocus)
    }

    function test_newUserFieldsWriteTheProxy() {
        makeEditor(Accounts.reset("memory"), true)
        const [name, password] = fields()
        compare(password.echoMode, TextInput.Password)
        typeInto(name, "carol")
        compare(proxy.name, "")
        typeInto(password, "pw")
        compare(proxy.name, "carol")
        verify(editor.passEdited)
        leave()
        compare(proxy.password, "pw")
        const locked = H.one(editor, "CheckBox", "Locked")
        mouseClick(locked)
        verify(proxy.locked)
        mouseClick(locked)
        verify(!proxy.locked)
    }

    function test_policy_data() {
        return [
            { tag: "no policy, empty", length: 0, high: false, text: "", newUser: true,
              met: true },
            { tag: "length 8, short", length: 8, high: false, text: "abcdefg", newUser: true,
              met: false },
            { tag: "length 8, long enough", length: 8, high: false, text: "abcdefgh",
              newUser: true, met: true },
            { tag: "high, no special", length: 8, high: true, text: "Abcdefg1", newUser: true,
              met: false },
            { tag: "high, strong", length: 8, high: true, text: "Abcdef1!", newUser: true,
              met: true },
            { tag: "high, empty", length: 0, high: true, text: "", newUser: true, met: false },
            { tag: "existing, weak", length: 8, high: true, text: "abc", newUser: false,
              met: false },
            { tag: "existing, strong", length: 8, high: true, text: "Abcdef1!", newUser: false,
              met: true },
        ]
    }

    function test_policy(data) {
        AccountManager.pwMinimumLength = data.length
        AccountManager.pwEntropyMode = data.high ? AccountManager.EntropyHigh
                                                 : AccountManager.EntropyDontCare
        makeEditor(Accounts.reset("memory"), data.newUser, data.newUser ? "" : "bob")
        const password = fields()[data.newUser ? 1 : 0]
        if (data.newUser) {
            // Checked from the start.
            compare(editor.pwRequirementsMet, AccountManager.checkPasswordRequirements(""))
        } else {
            // An existing user's password stands until it is edited.
            verify(editor.pwRequirementsMet)
            verify(!warningShown())
        }
        typeInto(password, data.text)
        if (data.text === "" && !data.newUser)
            return
        compare(editor.pwRequirementsMet, data.met)
        compare(warningShown(), !data.met)
        const label = H.findAll(editor, item => item.text === "Password requirements not met")[0]
        compare(String(label.color), "#ff0000")
    }

    function test_policyChangeIsFollowed() {
        makeEditor(Accounts.reset("memory"), true)
        verify(editor.pwRequirementsMet)
        AccountManager.pwMinimumLength = 4
        verify(!editor.pwRequirementsMet)
        typeInto(fields()[1], "abcd")
        verify(editor.pwRequirementsMet)
    }

    function test_existingPassword_data() {
        return [
            { tag: "memory", kind: "memory" },
            { tag: "file", kind: "file" },
            { tag: "sql", kind: "sql" },
        ]
    }

    // Leaving the asterisks alone stores no password; a typed one is stored as its hash.
    function test_existingPassword(data) {
        const provider = Accounts.reset(data.kind)
        makeEditor(provider, false, "alice")
        const password = fields()[0]
        compare(password.text, "********")
        mouseClick(password)
        leave()
        verify(!editor.passEdited)
        compare(proxy.password, "********")
        provider.updateUser(proxy)
        verify(Accounts.login(provider, "alice", "Secret1!"))

        typeInto(password, "Fresh2?x")
        leave()
        compare(proxy.password, "Fresh2?x")
        provider.updateUser(proxy)
        tryVerify(() => Accounts.login(provider, "alice", "Fresh2?x"))
        verify(!Accounts.login(provider, "alice", "Secret1!"))
    }

    function test_flags_data() {
        return [
            { tag: "force change", text: "Force password change on Logon", field: "forcePwChange" },
            { tag: "expires", text: "Password expires", field: "pwExpires" },
            { tag: "locked", text: "Locked", field: "locked" },
        ]
    }

    function test_flags(data) {
        makeEditor(Accounts.reset("memory"), false, "alice")
        const box = H.one(editor, "CheckBox", data.text)
        const before = proxy[data.field]
        compare(box.checked, before)
        mouseClick(box)
        compare(proxy[data.field], !before)
        // The proxy drives the box too.
        proxy[data.field] = before
        compare(box.checked, before)
    }

    function test_roleBox_data() {
        return [
            { tag: "memory", kind: "memory" },
            { tag: "sql", kind: "sql" },
        ]
    }

    function test_roleBox(data) {
        const provider = Accounts.reset(data.kind)
        makeEditor(provider, false, "alice")
        const box = H.one(editor, "ComboBox")
        compare(box.displayText, "operator")
        compare(box.width, 200)
        mouseClick(box)
        // The list arrives with the provider's answer: an empty entry, then the roles.
        tryCompare(box, "count", 3)
        compare(box.model, ["", "admin", "operator"])
        compare(box.currentIndex, 2)
        tryVerify(() => box.popup.opened)
        // Choosing the empty entry takes the role away.
        tryVerify(() => box.popup.contentItem.itemAtIndex(0) !== null)
        mouseClick(box.popup.contentItem.itemAtIndex(0))
        compare(proxy.role, "")
        compare(box.displayText, "")
        compare(box.currentIndex, 0)

        // A role added meanwhile is offered at the next opening.
        let added = false
        const role = AccountManager.newRoleProxy()
        role.name = "guest"
        provider.addRole(role, () => added = true, error => fail(error))
        tryVerify(() => added)
        tryVerify(() => !box.popup.visible)
        mouseClick(box)
        tryCompare(box, "count", 4)
        box.popup.close()

        provider.updateUser(proxy)
        tryVerify(() => Accounts.user(provider, "alice").role === "")
    }
}
