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
    name: "ChangePasswordDialog"
    visible: true
    when: windowShown
    width: 800
    height: 600

    property var outcomes: []

    SignalSpy {
        id: auditSpy
        target: Accounts
        signalName: "audited"
    }

    function init() {
        AccountManager.pwMinimumLength = 0
        AccountManager.pwEntropyMode = AccountManager.EntropyDontCare
        Accounts.setAdministration(true)
        outcomes = []
        auditSpy.clear()
    }

    function cleanup() {
        const cancel = H.one(Overlay.overlay, "Button", "Cancel")
        if (cancel)
            mouseClick(cancel)
        tryVerify(() => H.one(Overlay.overlay, "Button", "Change Password") === null)
    }

    function open(provider, userName) {
        ZelDialogs.customDialogHelper(testCase, "app.configeditor", "ChangePasswordDialog",
                                      { userName: userName, loginProvider: provider },
                                      () => outcomes.push("accepted"),
                                      () => outcomes.push("rejected"))
        tryVerify(() => changeButton() !== null && changeButton().width > 0)
        waitForRendering(testCase)
    }

    function changeButton() {
        return H.one(Overlay.overlay, "Button", "Change Password")
    }

    function fields() {
        return H.all(Overlay.overlay, "TextField")
    }

    function labelTexts() {
        return H.all(Overlay.overlay, "Label").map(label => label.text)
    }

    function warning() {
        return H.all(Overlay.overlay, "Label").filter(label => String(label.color) === "#ff0000")
    }

    function typeInto(field, text) {
        mouseClick(field)
        field.selectAll()
        for (const c of text)
            keyClick(c)
    }

    function test_layout() {
        open(Accounts.reset("memory"), "alice")
        compare(H.findAll(Overlay.overlay, item => item.text === "Change password for alice").length,
                1)
        const texts = labelTexts()
        verify(texts.includes("Current Password") && texts.includes("New Password")
               && texts.includes("Repeat New Password"))
        const [current, next, repeated] = fields()
        compare(current.echoMode, TextInput.Password)
        compare(next.echoMode, TextInput.Password)
        compare(repeated.echoMode, TextInput.Password)
        verify(current.activeFocus)
        compare(warning().length, 0)
        compare(H.one(Overlay.overlay, "Button", "Cancel").visible, true)
        mouseClick(H.one(Overlay.overlay, "Button", "Cancel"))
        compare(outcomes, ["rejected"])
    }

    function test_requirements_data() {
        return [
            { tag: "none", length: 0, high: false, text: "" },
            { tag: "length", length: 8, high: false,
              text: "Password requirements:\nMinimum length: 8 characters.\n" },
            { tag: "entropy", length: 0, high: true,
              text: "Password requirements:\nMust contain at least one uppercase, lowercase, "
                    + "number and special character.\n" },
            { tag: "both", length: 8, high: true,
              text: "Password requirements:\nMinimum length: 8 characters.\nMust contain at "
                    + "least one uppercase, lowercase, number and special character.\n" },
        ]
    }

    function test_requirements(data) {
        AccountManager.pwMinimumLength = data.length
        AccountManager.pwEntropyMode = data.high ? AccountManager.EntropyHigh
                                                 : AccountManager.EntropyDontCare
        open(Accounts.reset("memory"), "alice")
        const shown = H.all(Overlay.overlay, "Label").filter(
                        label => label.text.startsWith("Password requirements:"))
        compare(shown.length, data.text === "" ? 0 : 1)
        if (data.text !== "") {
            compare(shown[0].text, data.text)
            verify(shown[0].width <= 300)
        }
    }

    function test_change_data() {
        return [
            { tag: "memory", kind: "memory" },
            { tag: "file", kind: "file" },
            { tag: "sql", kind: "sql" },
        ]
    }

    // Enter moves from the current to the new password and on to its repetition, and Enter
    // there changes it.
    function test_change(data) {
        const provider = Accounts.reset(data.kind)
        open(provider, "alice")
        const [current, next, repeated] = fields()
        for (const c of "Secret1!")
            keyClick(c)
        keyClick(Qt.Key_Return)
        verify(next.activeFocus)
        for (const c of "Other2?x")
            keyClick(c)
        keyClick(Qt.Key_Return)
        verify(repeated.activeFocus)
        compare(outcomes, [])
        for (const c of "Other2?x")
            keyClick(c)
        keyClick(Qt.Key_Return)
        tryCompare(testCase, "outcomes", ["accepted"])
        compare(auditSpy.signalArguments[auditSpy.count - 1][0],
                `[loginprovider] ${data.kind}: Change password for alice OK`)
        verify(Accounts.login(provider, "alice", "Other2?x"))
    }

    function test_failures_data() {
        return [
            { tag: "wrong current, memory", kind: "memory", current: "wrong", next: "x",
              error: "Invalid credentials", audited: true },
            { tag: "wrong current, file", kind: "file", current: "wrong", next: "x",
              error: "Invalid credentials", audited: true },
            { tag: "wrong current, sql", kind: "sql", current: "wrong", next: "x",
              error: "Invalid credentials", audited: true },
            { tag: "used before, sql", kind: "sql", current: "Secret1!", next: "Secret1!",
              error: "Password previously used", audited: true },
            { tag: "policy", kind: "memory", current: "Secret1!", next: "short", length: 8,
              error: "Password requirements not met", audited: false },
            { tag: "past 72 bytes", kind: "memory", current: "Secret1!", next: "p".repeat(73),
              error: "Password too long (at most 72 bytes)", audited: false },
            { tag: "not permitted", kind: "memory", current: "Secret1!", next: "x",
              administration: false, error: "Not permitted", audited: true },
            { tag: "not ready", kind: "unreachable", current: "Secret1!", next: "x",
              error: "[dbloginprovider] DB connection not open", audited: true },
            { tag: "repeated otherwise", kind: "memory", current: "Secret1!", next: "Other2?x",
              repeated: "Other2?y", error: "The new passwords do not match", audited: false },
        ]
    }

    // Shown in red; the dialog stays open with its button enabled again.
    function test_failures(data) {
        const provider = Accounts.reset(data.kind)
        AccountManager.pwMinimumLength = data.length ?? 0
        Accounts.setAdministration(data.administration ?? true)
        open(provider, "alice")
        const [current, next, repeated] = fields()
        typeInto(current, data.current)
        typeInto(next, data.next)
        typeInto(repeated, data.repeated ?? data.next)
        mouseClick(changeButton())
        tryCompare(changeButton(), "enabled", true)
        tryVerify(() => warning().length === 1)
        compare(warning()[0].text, data.error)
        compare(outcomes, [])
        verify(changeButton().visible)
        compare(auditSpy.count, data.audited ? 1 : 0)
        if (data.audited)
            verify(auditSpy.signalArguments[0][0].endsWith(" FAIL"))
        // The provider still holds the old password.
        if (data.kind !== "unreachable")
            verify(Accounts.login(provider, "alice", "Secret1!"))

        // A second try that works replaces nothing of the warning before it closes.
        if (data.tag === "wrong current, sql") {
            typeInto(current, "Secret1!")
            typeInto(next, "Third3#y")
            typeInto(repeated, "Third3#y")
            mouseClick(changeButton())
            // Disabled while the provider works on it.
            compare(changeButton().enabled, false)
            tryCompare(testCase, "outcomes", ["accepted"])
        }
    }
}
