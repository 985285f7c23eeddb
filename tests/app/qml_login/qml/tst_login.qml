import QtQuick
import QtQuick.Controls
import QtTest
import zel.automation
import app.automation
import app.core
import app.dialogs

TestCase {
    id: testCase
    name: "Login"
    visible: true
    when: windowShown
    width: 800
    height: 600

    readonly property string invalidText: "Invalid user or password, please try again."
    readonly property string expiredText: "Your password has expired, please change your password now."

    // The program builder page answers the programs' requests for signatures.
    AutomationTab {
        id: automationTab
        anchors.fill: parent

        // The programs' project entry, which the window keeps beside the page.
        ProgramsEntry {
            dialogParent: testCase
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function dialogs() {
        return seams.openDialogs(testCase)
    }

    function dialogTitled(title) {
        for (const dialog of dialogs()) {
            if (dialog.title === title)
                return dialog
        }
        return null
    }

    function waitForDialog(title) {
        let dialog = null
        tryVerify(() => (dialog = dialogTitled(title)) !== null, 5000, "dialog " + title)
        return dialog
    }

    // Opens the login popup as the main window does and returns it.
    function openLogin(firstShowing) {
        ZelDialogs.customDialogHelper(testCase, "app", "LoginPopup",
                                      { firstShowing: firstShowing ?? false })
        return waitForDialog(Config.systemId !== "default" ? `Login (${Config.systemId})`
                                                           : "Login")
    }

    // Key by key, as the operator types.
    function typeText(text) {
        for (const c of text)
            keyClick(c)
    }

    function field(dialog, name) {
        const item = findChild(dialog.contentItem, name)
        verify(item, name)
        return item
    }

    // Types into the form the way the operator does: the user name, Tab-free focus changes by
    // Enter, the password and Enter.
    function typeLogin(dialog, user, password) {
        const userField = field(dialog, "loginUserField")
        userField.forceActiveFocus()
        userField.selectAll()
        keyClick(Qt.Key_Delete)
        typeText(user)
        keyClick(Qt.Key_Return)
        verify(field(dialog, "loginPasswordField").activeFocus)
        typeText(password)
        keyClick(Qt.Key_Return)
    }

    function closeAll() {
        for (const dialog of dialogs())
            dialog.close()
        tryVerify(() => dialogs().length === 0)
    }

    function init() {
        Config.systemId = "default"
        AccountManager.pwExpiryDays = 0
        AccountManager.autoLogin = false
        OsUserSettings.lastUserName = "admin"
        OsUserSettings.lastPasswordIsEmpty = true
        seams.resetClock()
        seams.waitOutFailedLogins()
        seams.recordInfoLines()
    }

    function cleanup() {
        seams.stopRecording()
        closeAll()
        AccountManager.logout()
    }

    function test_popupFrame() {
        verify(seams.useProviders(["memory", "second"]))
        OsUserSettings.lastUserName = "otto"
        let popup = openLogin()
        compare(popup.title, "Login")
        compare(popup.width, 250)
        compare(popup.height, 175)
        compare(popup.z, 1)
        verify(popup.modal)
        compare(popup.closePolicy, Popup.NoAutoClose)
        const box = field(popup, "loginProviderBox")
        compare(box.count, 2)
        compare(box.currentIndex, 0)
        compare(field(popup, "loginForm").provider.objectName, "memory")
        compare(box.popup.z, 1)
        compare(field(popup, "loginUserField").text, "otto")
        const password = field(popup, "loginPasswordField")
        compare(password.echoMode, TextInput.Password)
        // The user is known: the password takes the keys.
        tryVerify(() => password.activeFocus)
        verify(!field(popup, "invalidPasswordMessage").visible)
        // Neither Escape nor a click beside it closes it.
        keyClick(Qt.Key_Escape)
        mouseClick(testCase, 5, 5)
        verify(popup.opened)
        popup.close()
        tryVerify(() => dialogs().length === 0)

        // Another system's identifier shows in the title; an empty last user takes the focus in
        // the user field.
        Config.systemId = "bench-7"
        OsUserSettings.lastUserName = ""
        popup = openLogin()
        compare(popup.title, "Login (bench-7)")
        tryVerify(() => field(popup, "loginUserField").activeFocus)
    }

    function test_login_data() {
        return [
            { tag: "memory provider, admin", providers: ["memory"], index: 0, user: "ada",
              password: "Admin-1", ok: true, role: "admin", rights: { hardwareConfiguration: true } },
            { tag: "memory provider, operator", providers: ["memory"], index: 0, user: "otto",
              password: "Oper-2", ok: true, role: "operator",
              rights: { manualControl: true, hardwareConfiguration: false } },
            { tag: "memory provider, guest", providers: ["memory"], index: 0, user: "gus",
              password: "Guest-3", ok: true, role: "guest", rights: { manualControl: false } },
            { tag: "second provider chosen", providers: ["file", "second"], index: 1, user: "otto",
              password: "Oper-2", ok: true, role: "operator", rights: {} },
            { tag: "users file", providers: ["file"], index: 0, user: "admin",
              password: "first-start", ok: true, role: "admin", rights: { grantPrivileges: true } },
            { tag: "wrong password", providers: ["memory"], index: 0, user: "ada",
              password: "admin-1", ok: false },
            { tag: "unknown user", providers: ["memory"], index: 0, user: "eve",
              password: "Admin-1", ok: false },
            { tag: "user of the other provider", providers: ["memory", "file"], index: 0,
              user: "admin", password: "first-start", ok: false },
        ]
    }

    function test_login(data) {
        verify(seams.useProviders(data.providers))
        verify(seams.useSqliteAuditLog())
        const popup = openLogin()
        const box = field(popup, "loginProviderBox")
        box.currentIndex = data.index
        typeLogin(popup, data.user, data.password)
        // The name is kept as typed, whatever the outcome.
        compare(OsUserSettings.lastUserName, data.user)
        if (data.ok) {
            tryCompare(AccountManager.activeUser, "name", data.user, 10000)
            tryVerify(() => dialogs().length === 0)
            compare(AccountManager.activeRole.name, data.role)
            compare(AccountManager.activeLoginProvider.objectName, data.providers[data.index])
            for (const right in data.rights)
                compare(AccountManager.activeRole[right], data.rights[right], right)
            compare(seams.auditLines(1),
                    [`[accountmanager] Login OK. User: ${data.user}, Role: ${data.role}`])
        } else {
            const message = field(popup, "invalidPasswordMessage")
            tryVerify(() => message.visible, 10000)
            compare(message.text, invalidText)
            compare(message.color, Qt.color("red"))
            compare(field(popup, "loginPasswordField").text, "")
            verify(field(popup, "loginButton").enabled)
            verify(popup.opened)
            compare(AccountManager.activeUser.name, "")
            compare(seams.auditLines(1), [`[accountmanager] Login FAILED. User: ${data.user}`])
            // Editing the user name again hides the message.
            field(popup, "loginUserField").forceActiveFocus()
            keyClick(Qt.Key_Return)
            verify(!message.visible)
            // A failure holds back the next check of that user's password for a second, even
            // the right one; other users go on at once.
            if (data.user === "ada") {
                typeLogin(popup, "ada", "Admin-1")
                tryVerify(() => message.visible, 10000)
                compare(message.text, "Too many failed logins: try again in 1 s.")
                compare(field(popup, "loginPasswordField").text, "")
                verify(field(popup, "loginButton").enabled)
                compare(AccountManager.activeUser.name, "")
                compare(seams.auditLines(1), ["[accountmanager] Login REFUSED. User: ada, "
                                              + "1 s to wait after failed logins"])
                seams.passMonotonic(1)
            }
            typeLogin(popup, "ada", "Admin-1")
            tryCompare(AccountManager.activeUser, "name", "ada", 10000)
        }
    }

    // The button stays disabled while the check runs, and comes back after a refusal.
    function test_buttonWhileChecking() {
        verify(seams.useProviders(["later"]))
        const popup = openLogin()
        const button = field(popup, "loginButton")
        typeLogin(popup, "otto", "wrong")
        tryVerify(() => seams.pendingLater() > 0)
        verify(!button.enabled)
        // Enter again while it runs starts nothing more.
        const pending = seams.pendingLater()
        field(popup, "loginPasswordField").forceActiveFocus()
        typeText("x")
        keyClick(Qt.Key_Return)
        compare(seams.pendingLater(), pending)
        seams.answerLater()
        tryVerify(() => button.enabled)
        verify(field(popup, "invalidPasswordMessage").visible)
        seams.passMonotonic(1)
        typeLogin(popup, "otto", "Oper-2")
        tryVerify(() => seams.pendingLater() > 0)
        verify(!button.enabled)
        seams.answerLater()
        // The role is fetched by a second answer.
        tryVerify(() => { seams.answerLater(); return AccountManager.activeUser.name === "otto" })
        tryVerify(() => dialogs().length === 0)
    }

    function test_noProviders() {
        verify(seams.useProviders([]))
        verify(seams.useSqliteAuditLog())
        const popup = openLogin()
        const box = field(popup, "loginProviderBox")
        compare(box.count, 0)
        typeLogin(popup, "ada", "Admin-1")
        mouseClick(field(popup, "loginButton"))
        verify(popup.opened)
        verify(field(popup, "loginButton").enabled)
        verify(!field(popup, "invalidPasswordMessage").visible)
        compare(seams.auditLines(5), [])
    }

    function test_expiry_data() {
        return [
            { tag: "expired half a day ago", age: 30.5, expires: true, days: 30, log: "-1",
              question: expiredText },
            { tag: "3.2 days left", age: 26.8, expires: true, days: 30, log: "3",
              question: "Your password expires in 3 days, do you want to change your password now?" },
            { tag: "6.6 days left reads 7", age: 23.4, expires: true, days: 30, log: "7",
              question: "Your password expires in 7 days, do you want to change your password now?" },
            { tag: "7.5 days left", age: 22.5, expires: true, days: 30, log: "8", question: "" },
            { tag: "no expiry in the policy", age: 40, expires: true, days: 0, log: "",
              question: "" },
            { tag: "password never expires", age: 40, expires: false, days: 30, log: "",
              question: "" },
            { tag: "forced change", age: 0, expires: false, days: 0, force: true, log: "",
              question: expiredText },
        ]
    }

    function test_expiry(data) {
        verify(seams.useProviders(["policy"]))
        seams.setPasswordState("otto", data.age, data.expires, data.force ?? false)
        AccountManager.pwExpiryDays = data.days
        const popup = openLogin()
        typeLogin(popup, "otto", "Oper-2")
        tryCompare(AccountManager.activeUser, "name", "otto", 10000)
        const logged = seams.infoLines().filter(line => line.startsWith("Password expires"))
        compare(logged, data.log === "" ? [] : [`Password expires in ${data.log} days`])
        if (data.question === "") {
            tryVerify(() => dialogs().length === 0)
            return
        }
        const question = waitForDialog("Password expiration")
        compare(question.text, data.question)
        compare(dialogs().length, 1)
        // No: an expired password logs out; one that still holds keeps the user.
        question.reject()
        tryVerify(() => dialogTitled("Password expiration") === null)
        compare(AccountManager.activeUser.name, data.question === expiredText ? "" : "otto")
    }

    // A users file that could not be read brings the default accounts back: the login says so
    // (in room of its own, the button still in the popup) and their first login must change
    // the password.
    function test_lostUsersFile() {
        verify(seams.useProviders(["lost", "memory"]))
        const popup = openLogin()
        const notice = field(popup, "loginNotice")
        verify(notice.visible)
        verify(notice.text.includes("default accounts are back"), notice.text)
        verify(popup.height > 175)
        const button = field(popup, "loginButton")
        verify(button.mapToItem(popup.contentItem, 0, button.height).y
               <= popup.contentItem.height + 0.5)
        // Another provider has nothing to tell.
        const box = field(popup, "loginProviderBox")
        box.currentIndex = 1
        verify(!notice.visible)
        compare(popup.height, 175)
        box.currentIndex = 0
        verify(notice.visible)

        typeLogin(popup, "guest", "first-start")
        tryCompare(AccountManager.activeUser, "name", "guest", 10000)
        const question = waitForDialog("Password expiration")
        compare(question.text, expiredText)
        question.reject()
        tryCompare(AccountManager.activeUser, "name", "")
    }

    // Yes opens the change dialog on the typed name and the provider used; cancelling it logs out
    // whichever question led there.
    function test_changePasswordDialog_data() {
        return [
            { tag: "expired", age: 31 },
            { tag: "expires soon", age: 27 },
        ]
    }

    function test_changePasswordDialog(data) {
        verify(seams.useProviders(["policy"]))
        seams.setPasswordState("otto", data.age, true, false)
        AccountManager.pwExpiryDays = 30
        const popup = openLogin()
        typeLogin(popup, "otto", "Oper-2")
        const question = waitForDialog("Password expiration")
        question.accept()
        const change = waitForDialog("Change password for otto")
        compare(change.loginProvider, AccountManager.activeLoginProvider)
        compare(AccountManager.activeUser.name, "otto")
        change.reject()
        tryCompare(AccountManager.activeUser, "name", "")
        tryVerify(() => dialogs().length === 0)
    }

    function test_autoLogin_data() {
        const all = { first: true, auto: true, last: "kiosk", empty: true, ready: true }
        const but = change => Object.assign({}, all, change)
        return [
            { tag: "every condition", conditions: all, loggedIn: true },
            { tag: "not the first showing", conditions: but({ first: false }), loggedIn: false },
            { tag: "automatic login off", conditions: but({ auto: false }), loggedIn: false },
            { tag: "no last user", conditions: but({ last: "" }), loggedIn: false },
            { tag: "last password not empty", conditions: but({ empty: false }), loggedIn: false },
            { tag: "first provider not ready", conditions: but({ ready: false }), loggedIn: false },
            { tag: "a user with a password", conditions: but({ last: "guest" }), loggedIn: false,
              refused: true },
            // As at start-up: the providers open the popup before the rest of the account
            // settings is read.
            { tag: "switched off while opening", conditions: but({ offAfterOpen: true }),
              loggedIn: false },
        ]
    }

    function test_autoLogin(data) {
        const c = data.conditions
        // A memory provider is never ready; in front it stops the attempt.
        verify(seams.useProviders(c.ready ? ["file", "memory"] : ["memory", "file"]))
        verify(seams.useSqliteAuditLog())
        AccountManager.autoLogin = c.auto
        OsUserSettings.lastUserName = c.last
        OsUserSettings.lastPasswordIsEmpty = c.empty
        ZelDialogs.customDialogHelper(testCase, "app", "LoginPopup", { firstShowing: c.first })
        if (c.offAfterOpen)
            AccountManager.autoLogin = false
        const popup = waitForDialog("Login")
        if (data.loggedIn) {
            tryCompare(AccountManager.activeUser, "name", "kiosk", 10000)
            tryVerify(() => dialogs().length === 0)
            return
        }
        const message = field(popup, "invalidPasswordMessage")
        if (data.refused) {
            tryVerify(() => message.visible, 10000)
            compare(seams.auditLines(5), ["[accountmanager] Login FAILED. User: guest"])
        }
        // A login typed now is the only other one: an attempt would have come first.
        field(popup, "loginProviderBox").currentIndex = c.ready ? 0 : 1
        typeLogin(popup, "user", "first-start")
        tryCompare(AccountManager.activeUser, "name", "user", 10000)
        const expected = data.refused ? ["[accountmanager] Login FAILED. User: guest"] : []
        expected.push("[accountmanager] Login OK. User: user, Role: user")
        compare(seams.auditLines(5), expected)
    }

    // A program asks for a signature; the program builder page opens the dialog.
    function signingDialog(call, title) {
        seams.startSigning(call)
        return waitForDialog(title)
    }

    function test_credentials_data() {
        return [
            { tag: "titled, signed by another user", call: "requestUserCredentials({title: 'Release batch 7'})",
              title: "Release batch 7", user: "ada", password: "Admin-1",
              result: { role: "admin", user: "ada" } },
            { tag: "empty title", call: "requestUserCredentials({title: ''})", title: "",
              user: "gus", password: "Guest-3", result: { role: "guest", user: "gus" } },
            { tag: "no title", call: "requestUserCredentials({})",
              title: "Please Enter User Credentials", user: "otto", password: "Oper-2",
              result: { role: "operator", user: "otto" } },
            { tag: "null title", call: "requestUserCredentials({title: null})",
              title: "Please Enter User Credentials", user: "otto", password: "Oper-2",
              result: { role: "operator", user: "otto" } },
            { tag: "cancelled after a wrong password", call: "requestUserCredentials({title: 'Sign'})",
              title: "Sign", user: "ada", password: "wrong", result: null },
        ]
    }

    function test_credentials(data) {
        verify(seams.useProviders(["memory"]))
        verify(seams.useSqliteAuditLog())
        AccountManager.login(AccountManager.loginProviders.get(0), "otto", "Oper-2", () => {},
                             () => {})
        tryCompare(AccountManager.activeUser, "name", "otto", 10000)
        const before = seams.auditLines(10)
        const dialog = signingDialog(data.call, data.title)
        compare(dialog.width, 250)
        compare(dialog.height, 175)
        verify(dialog.modal)
        compare(dialog.closePolicy, Popup.NoAutoClose)
        const destroyed = spyComponent.createObject(testCase, { target: dialog,
                                                               signalName: "closed" })
        typeLogin(dialog, data.user, data.password)
        if (data.result) {
            tryCompare(destroyed, "count", 1, 10000)
            tryCompare(seams, "programResult", JSON.stringify(data.result), 10000)
        } else {
            const message = field(dialog, "invalidPasswordMessage")
            tryVerify(() => message.visible, 10000)
            verify(field(dialog, "signButton").enabled)
            compare(seams.programResult, "<running>")
            mouseClick(field(dialog, "cancelButton"))
            tryCompare(destroyed, "count", 1)
            tryCompare(seams, "programResult", "{}", 10000)
        }
        // Signing changes nobody's login and writes nothing to the audit log.
        compare(AccountManager.activeUser.name, "otto")
        compare(AccountManager.activeRole.name, "operator")
        compare(seams.auditLines(10), before)
    }

    // The call goes while its dialog is open (the program is stopped): the dialog closes, and a
    // check answered afterwards writes nowhere.
    function test_callGoneWhileOpen() {
        verify(seams.useProviders(["later"]))
        const program = seams.startSigning("requestUserCredentials({title: 'Gone'})")
        const dialog = waitForDialog("Gone")
        const closed = spyComponent.createObject(testCase, { target: dialog, signalName: "closed" })
        typeLogin(dialog, "ada", "Admin-1")
        tryVerify(() => seams.pendingLater() > 0)
        program.stop("Operator stopped it")
        tryCompare(closed, "count", 1)
        tryVerify(() => dialogs().length === 0)
        compare(seams.programResult, "exception: Operator stopped it")
        // A check queued behind the dialog's answers after it: once it is back, so is the
        // dialog's, which found nothing to write to.
        let probed = false
        AccountManager.verify(AccountManager.loginProviders.get(0), "otto", "Oper-2",
                              () => { probed = true }, () => {})
        seams.answerLater()
        tryVerify(() => probed, 10000)
        compare(dialogs().length, 0)
        compare(AccountManager.activeUser.name, "")
    }
}
