import QtQuick
import QtQuick.Controls
import QtTest
import zel.core
import zel.history
import app.core
import app.components
import app.projectsettings

TestCase {
    id: testCase
    name: "Preferences"
    visible: true
    when: windowShown
    width: 1000
    height: 800

    readonly property var titles: ["Project", "Data Logging", "PDF Report", "Colors", "Images",
        "Dashboard", "Interface", "Units", "System && Users"]
    readonly property var pageNames: ["MetaSettings", "LoggingSettings", "PdfReport",
        "ColorSettings", "ImageSettings", "DashboardSettings", "UiSettings", "UnitSettings",
        "SecuritySettings"]
    readonly property string restartHint: "Please restart ZEL to apply the new configuration."

    property var dialog: null

    // Stands in for ZelDialogs: records what a page asks to open.
    QtObject {
        id: recorder

        property var calls: []

        function customDialogHelper(parent, module, type, properties) {
            calls.push({ module: module, type: type, properties: properties })
        }

        function showMessageDialog(parent, title, message) {
            calls.push({ type: "MessageDialog", title: title, text: message })
        }
    }

    Component {
        id: preferencesComponent
        ProjectSettingsDialog {}
    }

    Component {
        id: profileComponent
        UserProfileDialog {}
    }

    function grant(rights) {
        const role = AccountManager.newRoleProxy()
        for (const right in rights)
            role[right] = rights[right]
        AccountManager.activeRole.assign(role)
        role.destroy()
    }

    function open(component) {
        dialog = component.createObject(testCase)
        dialog.open()
        tryCompare(dialog, "opened", true)
        return dialog
    }

    function page(name) {
        return findChild(dialog.contentItem, name)
    }

    function show(index) {
        dialog.currentIndex = index
        return page(pageNames[index])
    }

    // Types `text` into a field and ends the editing the way the user does: Return in a line,
    // leaving a text area.
    function type(edit, text, leave) {
        edit.forceActiveFocus()
        edit.selectAll()
        keyClick(Qt.Key_Delete)
        for (const c of text)
            keyClick(c)
        if (leave)
            testCase.forceActiveFocus()
        else
            keyClick(Qt.Key_Return)
    }

    function init() {
        Project.clear()
        Units.clear()
        HistoryManager.defaultLogInterval = 1
        HistoryManager.systemLogDirectory = ""
        HistoryManager.systemReportDirectory = ""
        HistoryManager.confirmedFolders = []
        UserSettings.saveOnExit = false
        grant({ editPrograms: true, editDashboard: true, grantPrivileges: true,
                hardwareConfiguration: true })
        ProjectManager.shouldSave = false
        seams.setLauncher("env")
        seams.recordInfoLines()
    }

    function cleanup() {
        seams.stopRecording()
        if (dialog)
            dialog.close()
        dialog = null
    }

    function test_frame() {
        open(preferencesComponent)
        compare(dialog.title, "Preferences")
        compare(dialog.tabModel, titles)
        // 600 wide, and as much wider as the title list needs to show "System & Users" whole.
        const list = dialog.contentItem.children[0].children[0]
        verify(list.width >= 100)
        compare(dialog.width, 600 + list.width - 100)
        compare(dialog.height, 600)
        compare(dialog.currentIndex, 0)
        verify(page("MetaSettings").visible)
        // Closing destroys the dialog: the next one starts on the first page again.
        dialog.currentIndex = 3
        const spy = signalSpy.createObject(testCase, { target: dialog, signalName: "closed" })
        dialog.close()
        spy.wait()
        dialog = null
        open(preferencesComponent)
        compare(dialog.currentIndex, 0)
    }

    Component {
        id: signalSpy
        SignalSpy {}
    }

    function test_rights_data() {
        return [
            { tag: "edit programs", rights: { editPrograms: true },
              enabled: [false, true, true, false, false, false, true, true, false] },
            { tag: "edit dashboard", rights: { editDashboard: true },
              enabled: [true, false, false, true, true, true, true, false, false] },
            { tag: "grant privileges", rights: { grantPrivileges: true },
              enabled: [false, false, false, false, false, false, true, false, true] },
        ]
    }

    function test_rights(data) {
        grant(data.rights)
        open(preferencesComponent)
        compare(pageNames.map(name => page(name).enabled), data.enabled)
        // Of the interface switches only the size one is free of the hardware right.
        const ui = page("UiSettings")
        compare(findChild(ui, "bigButtons").enabled, true)
        compare(findChild(ui, "abortEnabled").enabled, false)
        compare(findChild(ui, "stopEnabled").enabled, false)
        // Rights follow the role live.
        AccountManager.activeRole.hardwareConfiguration = true
        AccountManager.activeRole.editDashboard = true
        verify(findChild(ui, "stopEnabled").enabled)
        verify(page("MetaSettings").enabled)
        AccountManager.logout()
        grant({})
        verify(!page("MetaSettings").enabled)
    }

    function test_projectFields() {
        open(preferencesComponent)
        const meta = show(0)
        type(findChild(findChild(meta, "projectVersion"), "edit"), "2b")
        compare(Project.projectVersion, "2b")
        verify(ProjectManager.shouldSave)
        ProjectManager.shouldSave = false
        type(findChild(findChild(meta, "description"), "edit"), "Pilot", true)
        compare(Project.description, "Pilot")
        verify(ProjectManager.shouldSave)
    }

    function test_numberField_data() {
        return [
            { tag: "text", input: "abc", written: false },
            { tag: "inf", input: "inf", written: false },
            { tag: "overflow", input: "1e999", written: false },
            { tag: "empty", input: "", written: false },
            { tag: "number", input: "2.5", written: true, value: 2.5 },
            { tag: "same value", input: "1.0", written: false },
        ]
    }

    function test_numberField(data) {
        open(preferencesComponent)
        const field = findChild(show(1), "defaultLogInterval")
        const edit = findChild(field, "edit")
        if (!data.written && data.input !== "1.0")
            ignoreWarning("Input is not a number: " + data.input)
        type(edit, data.input)
        compare(HistoryManager.defaultLogInterval, data.written ? data.value : 1)
        compare(ProjectManager.shouldSave, data.written)
        // The field shows what is stored.
        compare(Number(edit.text), HistoryManager.defaultLogInterval)
    }

    // The dashboard defaults of the manager: its size, and its border style, whose values
    // (Hidden 1, Visible 2) are one more than the entries' indexes.
    function test_dashboardDefaults() {
        open(preferencesComponent)
        const settings = show(5)
        tryVerify(() => settings.manager !== null)
        const manager = settings.manager
        compare(Number(findChild(findChild(settings, "defaultWidth"), "edit").text), 1920)
        compare(Number(findChild(findChild(settings, "defaultHeight"), "edit").text), 1080)
        const combo = findChild(settings, "defaultBorderStyle")
        compare(manager.defaultBorderStyle, 1)
        compare(combo.currentText, "Hidden")
        compare(ProjectManager.shouldSave, false)
        combo.forceActiveFocus()
        keyClick(Qt.Key_Down)
        compare(manager.defaultBorderStyle, 2)
        compare(combo.currentText, "Visible")
        compare(ProjectManager.shouldSave, true)
        // Choosing the entry that is already set changes nothing.
        ProjectManager.shouldSave = false
        keyClick(Qt.Key_Down)
        compare(manager.defaultBorderStyle, 2)
        compare(ProjectManager.shouldSave, false)
        manager.defaultBorderStyle = 1
        compare(combo.currentText, "Hidden")
    }

    function test_loggingOverrides() {
        open(preferencesComponent)
        const logging = show(1)
        const notes = ["logOverrideNote", "effectiveLogDirectory", "reportOverrideNote",
                       "effectiveReportDirectory"]
        compare(notes.map(name => findChild(logging, name).visible), [false, false, false, false])
        HistoryManager.systemLogDirectory = "/srv/zel/logs"
        compare(notes.map(name => findChild(logging, name).visible), [true, true, false, false])
        compare(findChild(findChild(logging, "effectiveLogDirectory"), "edit").text,
                "/srv/zel/logs")
        HistoryManager.systemReportDirectory = "/srv/zel/reports"
        compare(notes.map(name => findChild(logging, name).visible), [true, true, true, true])
        // The installation's folders are shown only: no "Select...".
        verify(!findChild(findChild(logging, "effectiveLogDirectory"), "select").visible)
        verify(findChild(findChild(logging, "loggingPath"), "select").visible)
        // One label column for the whole page.
        const labelOf = name => findChild(logging, name).children[0]
        const widest = labelOf("loggingPath")
        tryVerify(() => ["defaultLogInterval", "effectiveLogDirectory",
                         "effectiveReportDirectory"].every(name => labelOf(name).width === widest.width))
        compare(widest.width, widest.AlignmentGroup.preferredMargin)
    }

    // A project's folder outside the documents folder is said under the field and used once the
    // person takes it: with the button, or by giving a folder in the field.
    function test_loggingFolderConfirmation() {
        open(preferencesComponent)
        const logging = show(1)
        const note = findChild(logging, "loggingPathNote")
        const confirm = findChild(logging, "confirmLoggingPath")
        const before = HistoryManager.loggingPath
        compare([note.visible, confirm.visible], [false, false])
        HistoryManager.loggingPath = "/srv/zel/colleague"
        compare([note.visible, confirm.visible], [true, true])
        verify(note.text.includes("/srv/zel/colleague"), note.text)
        verify(HistoryManager.effectiveLogDirectory !== "/srv/zel/colleague")
        ProjectManager.shouldSave = false
        mouseClick(confirm)
        compare(HistoryManager.confirmedFolders, ["/srv/zel/colleague"])
        compare(HistoryManager.effectiveLogDirectory, "/srv/zel/colleague")
        compare([note.visible, confirm.visible], [false, false])
        // The person's own choice, not the project's.
        verify(!ProjectManager.shouldSave)

        type(findChild(findChild(logging, "loggingPath"), "edit"), "/srv/zel/mine", true)
        compare(HistoryManager.loggingPath, "/srv/zel/mine")
        compare(HistoryManager.effectiveReportDirectory, "/srv/zel/mine")
        compare(HistoryManager.confirmedFolders, ["/srv/zel/colleague", "/srv/zel/mine"])
        verify(!note.visible)
        HistoryManager.loggingPath = before
    }

    function test_styleSheet() {
        open(preferencesComponent)
        type(findChild(findChild(show(2), "styleSheet"), "edit"), "h1 { color: red; }", true)
        compare(HistoryManager.report.layout.styleSheet, "h1 { color: red; }")
        verify(ProjectManager.shouldSave)
    }

    function test_colors() {
        open(preferencesComponent)
        const colors = show(3)
        compare(colors.colorNames, ["Titlebar", "Titlebar Text", "Button", "Button Icon",
                                    "Button Text", "Background", "Regular Text", "Alert",
                                    "Secondary", "Secondary Text", "Transparent", "Highlight"])
        verify(!findChild(colors, "swatch:Transparent").enabled)
        const button = findChild(colors, "swatch:Button")
        verify(button.enabled)
        compare(button.width, 25)
        compare(button.radius, 12.5)

        // Cancelled: nothing changes.
        let picker = colors.pick("Button", button)
        verify(Qt.colorEqual(picker.selectedColor, "#1560ab"))
        // The colour picker keeps the opening colour among the recent ones.
        verify(Qt.colorEqual(Project.colorHistory[Project.colorHistory.length - 1], "#1560ab"))
        picker.reject()
        verify(Qt.colorEqual(Project.colors["Button"], "#1560ab"))
        verify(!ProjectManager.shouldSave)

        picker = colors.pick("Button", button)
        picker.selectedColor = "#123456"
        picker.accept()
        verify(Qt.colorEqual(Project.colors["Button"], "#123456"))
        verify(Qt.colorEqual(button.color, "#123456"))
        verify(ProjectManager.shouldSave)

        // The highlight binding marks the project changed as well.
        ProjectManager.shouldSave = false
        mouseClick(findChild(colors, "highlightBound"))
        verify(Project.isHighlightBound)
        verify(ProjectManager.shouldSave)
    }

    function test_interfaceSwitches() {
        open(preferencesComponent)
        const ui = show(6)
        for (const name of ["bigButtons", "abortEnabled", "stopEnabled"]) {
            const before = Project[name]
            ProjectManager.shouldSave = false
            mouseClick(findChild(ui, name))
            compare(Project[name], !before, name)
            verify(ProjectManager.shouldSave, name)
        }
    }

    function test_units() {
        open(preferencesComponent)
        const units = show(7)
        const defaults = Units.unitDefinitions
        compare(defaults.length, 1234)
        type(findChild(findChild(units, "displayUnitMap"), "edit"), "Pa : bar", true)
        compare(Units.displayUnitMap, "Pa : bar")
        verify(ProjectManager.shouldSave)

        mouseClick(findChild(units, "printDefinitions"))
        const lines = seams.infoLines()
        for (const heading of ["== Unit Definitions ==", "== Display Unit Map ==",
                               "== Number Format =="])
            verify(lines.includes(heading), heading)
        verify(lines.includes("Pa : bar"))

        // Reset at once, without a question, and marks the project changed even at defaults.
        Units.numberFormat = "bar : 3F"
        ProjectManager.shouldSave = false
        mouseClick(findChild(units, "resetDefaults"))
        compare(Units.unitDefinitions, defaults)
        compare(Units.displayUnitMap, "")
        compare(Units.numberFormat, "")
        verify(ProjectManager.shouldSave)
        ProjectManager.shouldSave = false
        mouseClick(findChild(units, "resetDefaults"))
        verify(ProjectManager.shouldSave)
        compare(findChild(findChild(units, "displayUnitMap"), "edit").text, "")
    }

    function test_providerButtons() {
        open(preferencesComponent)
        const providers = findChild(show(8), "providers")
        compare(providers.count, 2)
        compare(providers.itemAt(0).text, "Edit Local Users and Roles...")
        compare(providers.itemAt(1).text, "Edit Plant DB Users and Roles...")
        // The editor of the provider clicked, by module and type name.
        show(8).dialogs = recorder
        recorder.calls = []
        mouseClick(providers.itemAt(1))
        compare(recorder.calls.length, 1)
        compare(recorder.calls[0].module, "app.configeditor")
        compare(recorder.calls[0].type, "LoginProviderEditDialog")
        compare(recorder.calls[0].properties.target, AccountManager.loginProviders.get(1))
        compare(findChild(findChild(show(8), "backupPath"), "edit").text, ProjectManager.backupPath)
        verify(findChild(findChild(show(8), "backupPath"), "edit").readOnly)
    }

    // A program that ran (whatever it returned) asks for the restart; one that did not start
    // says why in the window and asks for nothing.
    function test_configure_data() {
        const missing = configurationProgram + "-missing: No such file or directory"
        return [
            { tag: "runs and ends", launcher: "env", program: configurationProgram },
            { tag: "ends with an error", launcher: "false", program: configurationProgram },
            { tag: "program missing", launcher: "env", program: configurationProgram + "-missing",
              error: missing },
            { tag: "elevation refused", launcher: seams.refusingLauncher(),
              program: configurationProgram,
              error: seams.refusingLauncher()
                     + " ended with exit code 126 (prompt dismissed or not authorised)" },
        ]
    }

    function test_configure(data) {
        open(preferencesComponent)
        const security = show(8)
        seams.setLauncher(data.launcher)
        security.configurationProgram = data.program
        security.dialogs = recorder
        recorder.calls = []
        if (data.error)
            ignoreWarning("Failed to launch process: " + data.error)
        mouseClick(findChild(security, "configure"))
        if (!data.error) {
            tryVerify(() => seams.infoLines().includes(restartHint))
            compare(seams.infoLines().filter(line => line === restartHint).length, 1)
            compare(recorder.calls.length, 0)
            return
        }
        tryVerify(() => recorder.calls.length === 1)
        compare(recorder.calls[0].type, "MessageDialog")
        compare(recorder.calls[0].title, "Configure")
        compare(recorder.calls[0].text,
                "The configuration program could not be started: " + data.error)
        verify(!seams.infoLines().includes(restartHint))
    }

    function test_configurationProgramPath() {
        open(preferencesComponent)
        const security = show(8)
        verify(security.configurationProgram.endsWith("/zelconfig"))
        compare(findChild(security, "configure").icon.source, "image://icons/shield")
    }

    function test_userProfile() {
        AccountManager.activeUser.name = "alice"
        open(profileComponent)
        compare(dialog.title, "User Profile (alice)")
        compare(dialog.tabModel, ["Profile"])
        const profile = page("UserProfile")
        compare(findChild(profile, "userLabel").text, "User preferences for \"alice\"")
        mouseClick(findChild(profile, "saveOnExit"))
        verify(UserSettings.saveOnExit)
        verify(!ProjectManager.shouldSave)
        profile.dialogs = recorder
        recorder.calls = []
        mouseClick(findChild(profile, "changePassword"))
        compare(recorder.calls.length, 1)
        compare(recorder.calls[0].module, "app.configeditor")
        compare(recorder.calls[0].type, "ChangePasswordDialog")
        compare(recorder.calls[0].properties.userName, "alice")
        compare(recorder.calls[0].properties.loginProvider, AccountManager.activeLoginProvider)
        AccountManager.activeUser.name = ""
    }
}
