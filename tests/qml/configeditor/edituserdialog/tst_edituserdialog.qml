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
    name: "EditUserDialog"
    visible: true
    when: windowShown
    width: 800
    height: 600

    property var accepted: []
    property var cancelled: []

    function init() {
        AccountManager.pwMinimumLength = 0
        AccountManager.pwEntropyMode = AccountManager.EntropyDontCare
        accepted = []
        cancelled = []
    }

    // A dialog that has closed is gone before the next test looks for its buttons.
    function cleanup() {
        tryVerify(() => H.findAll(Overlay.overlay, item => H.typeName(item) === "UserEditor")
                  .length === 0)
    }

    function open(provider, user) {
        ZelDialogs.customDialogHelper(testCase, "app.configeditor", "EditUserDialog",
                                      { title: "Add new user", loginProvider: provider,
                                        userProxy: user },
                                      d => accepted.push(d.userProxy.name),
                                      d => cancelled.push(d.userProxy.name))
        tryVerify(() => H.one(Overlay.overlay, "UserEditor") !== null)
        saveButton()
        return H.one(Overlay.overlay, "UserEditor")
    }

    // The button once the box has laid it out (its place settles with the first frame).
    function placed(text) {
        tryVerify(() => H.one(Overlay.overlay, "Button", text) !== null
                  && H.one(Overlay.overlay, "Button", text).width > 0)
        waitForRendering(testCase)
        return H.one(Overlay.overlay, "Button", text)
    }

    function saveButton() {
        return placed("Save")
    }

    function typeInto(field, text) {
        mouseClick(field)
        for (const c of text)
            keyClick(c)
    }

    function test_frame() {
        const user = AccountManager.newUserProxy()
        const editor = open(Accounts.reset("memory"), user)
        verify(editor.newUser)
        compare(editor.userProxy, user)
        compare(H.findAll(Overlay.overlay, item => item.text === "Add new user").length, 1)
        verify(placed("Cancel") !== null)
        // Without a policy the empty password passes.
        verify(saveButton().enabled)
        mouseClick(placed("Cancel"))
        compare(cancelled, [""])
        compare(accepted, [])
        tryVerify(() => H.one(Overlay.overlay, "UserEditor") === null)
    }

    function test_saveFollowsThePolicy() {
        AccountManager.pwMinimumLength = 8
        AccountManager.pwEntropyMode = AccountManager.EntropyHigh
        const user = AccountManager.newUserProxy()
        const editor = open(Accounts.reset("memory"), user)
        verify(!saveButton().enabled)
        verify(H.one(Overlay.overlay, "Label", "Password requirements not met") !== null)
        const [name, password] = H.all(editor, "TextField")
        typeInto(name, "dave")
        typeInto(password, "Abcdef1")
        verify(!saveButton().enabled)
        keyClick("!")
        verify(saveButton().enabled)
        verify(H.one(Overlay.overlay, "Label", "Password requirements not met") === null)
        keyClick(Qt.Key_Backspace)
        verify(!saveButton().enabled)
        keyClick("?")
        mouseClick(saveButton())
        compare(accepted, ["dave"])
        compare(user.password, "Abcdef1?")
        // Destroyed when closed.
        tryVerify(() => H.one(Overlay.overlay, "UserEditor") === null)
    }

    // What the opener does on acceptance: the provider then knows the user.
    function test_savedUserCanBeAdded_data() {
        return [
            { tag: "memory", kind: "memory" },
            { tag: "file", kind: "file" },
            { tag: "sql", kind: "sql" },
        ]
    }

    function test_savedUserCanBeAdded(data) {
        const provider = Accounts.reset(data.kind)
        const user = AccountManager.newUserProxy()
        const editor = open(provider, user)
        const [name, password] = H.all(editor, "TextField")
        typeInto(name, "erin")
        typeInto(password, "pw")
        mouseClick(saveButton())
        compare(accepted, ["erin"])
        let added = null
        provider.addUser(user, () => added = true, () => added = false)
        tryVerify(() => added !== null)
        verify(added)
        verify(Accounts.login(provider, "erin", "pw"))
    }
}
