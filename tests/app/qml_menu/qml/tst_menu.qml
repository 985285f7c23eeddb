import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtTest
import zel.core
import zel.history
import zel.utils
import app
import app.core

TestCase {
    id: testCase
    name: "BurgerMenu"
    visible: true
    when: windowShown
    width: 1000
    height: 800

    // Top to bottom: text, the rights that enable it, shortcut text; "-" is a separator line.
    readonly property var entries: [
        ["Preferences...", r => r.editPrograms || r.grantPrivileges, ""],
        "-",
        ["Full screen", r => r.editDashboard, "F11"],
        "-",
        ["User Profile...", r => r.editUserProfile, ""],
        ["Logout...", r => true, "Ctrl+L"],
        "-",
        ["New Project...", r => r.editPrograms, ""],
        ["Open Project...", r => r.editPrograms, "Ctrl+O"],
        ["Recent Projects...", r => r.editPrograms, ""],
        "-",
        ["Save Project", r => r.editPrograms && ProjectManager.activeProjectPath !== "", "Ctrl+S"],
        ["Save Project As...", r => r.editPrograms, saveAsText],
        ["Save Copy As...", r => r.editPrograms, ""],
        "-",
        ["Load historic data...", r => r.manualControl, ""],
        ["Clear historic data...", r => r.manualControl, ""],
        "-",
        ["Help...", r => true, ""],
        ["About...", r => true, ""],
        "-",
        ["Exit", r => true, ""]
    ]
    // Save As has no key sequence in every platform's key scheme (Windows, offscreen).
    readonly property string saveAsText: ZelQml.keySequenceToNativeText(StandardKey.SaveAs)
    readonly property var rightNames: ["grantPrivileges", "hardwareConfiguration",
        "manualControl", "editPrograms", "editDashboard", "editUserProfile"]

    property var menu: null

    Component {
        id: menuComponent
        BurgerMenu {}
    }

    // A project entry of an editor that marks nothing when its text changes.
    Connections {
        id: probeEntry
        property string text
        target: ProjectManager
        function onSaveToZip(storage) {
            storage.write("probe.txt", ZelQml.stringToByteArray(probeEntry.text))
        }
        function onLoadFromZip(storage) {
            probeEntry.text = ZelQml.byteArrayToString(storage.read("probe.txt"))
        }
    }

    SignalSpy {
        id: loadedSpy
        target: ProjectManager
        signalName: "projectLoaded"
    }

    SignalSpy {
        id: saveFailedSpy
        target: ProjectManager
        signalName: "saveFailed"
    }

    function path(name) {
        return homePath + "/" + name
    }

    function grant(rights) {
        const role = AccountManager.newRoleProxy()
        for (const right of rights)
            role[right] = true
        AccountManager.activeRole.assign(role)
        role.destroy()
    }

    function logIn(rights) {
        AccountManager.activeUser.name = "operator"
        grant(rights)
    }

    function newProject() {
        ProjectManager.shouldSave = false
        Config.projectPath = ""
        ProjectManager.createNewProject()
        ProjectManager.activeProjectPath = ""
    }

    // A project archive at `name` in the home folder, written as the program writes one.
    function writeProject(name) {
        const file = path(name)
        verify(ProjectManager.saveProjectToZip(file), file)
        return file
    }

    function recentPaths() {
        const paths = []
        for (let i = 0; i < menu.recentProjects.count; ++i)
            paths.push(menu.recentProjects.get(i).projectPath)
        return paths
    }

    function makeMenu(stored) {
        OsUserSettings.recentProjects = stored ?? []
        menu = menuComponent.createObject(testCase)
        verify(menu)
        return menu
    }

    // Opens the drop-down as the main window's button does, made the first time; returns it
    // once its entries are laid out.
    function openMenu() {
        const shown = menu.popup(testCase, 0, 0)
        verify(shown)
        compare(menu.dropDown, shown)
        tryCompare(shown, "opened", true)
        waitForItemPolished(shown.contentItem)
        return shown
    }

    // The entry of the open drop-down showing `text`.
    function entry(text) {
        const shown = menu.dropDown
        verify(shown, "the menu was never opened")
        for (let i = 0; i < shown.count; ++i) {
            const item = shown.itemAt(i)
            if (item.text === text)
                return item
        }
        return null
    }

    // The command behind the entry `text`, there whether or not the menu was ever opened.
    function commandNamed(text) {
        for (let i = 0; i < menu.commands.length; ++i) {
            if (menu.commands[i].text === text)
                return menu.commands[i]
        }
        return null
    }

    // Chooses an entry or command as a click does: its action, or the item itself when it has
    // none.
    function activate(item) {
        verify(item)
        if (item.action)
            item.action.trigger()
        else if (item.trigger)
            item.trigger()
        else
            item.triggered()
    }

    function recentMenu() {
        return findChild(menu, "recentFilesMenu")
    }

    function popups() {
        return popupFinder.openOn(testCase.Window.window)
    }

    // The one dialog open in the window.
    function openedDialog() {
        let dialog = null
        tryVerify(() => {
            const open = popups()
            dialog = open.length === 1 ? open[0] : null
            return dialog !== null
        })
        return dialog
    }

    // Returns once the calls deferred so far to the next event-loop turn have run.
    function nextTurn() {
        let done = false
        Qt.callLater(() => done = true)
        tryVerify(() => done)
    }

    function closeDialogs() {
        for (const child of popups()) {
            if (child.close)
                child.close()
        }
        tryVerify(() => popups().length === 0)
    }

    function init() {
        newProject()
        AccountManager.activeUser.name = ""
        grant([])
        saveFailedSpy.clear()
        loadedSpy.clear()
        forceActiveFocus()
    }

    function cleanup() {
        backupDisk.release(ProjectManager.backupPath)
        closeDialogs()
        if (menu) {
            menu.close()
            menu.destroy()
            menu = null
        }
        Project.fullScreen = false
    }

    function test_entriesAndShortcutTexts() {
        makeMenu()
        // Nothing of the drop-down is made before it first opens.
        compare(menu.dropDown, null)
        verify(!menu.opened)
        compare(menu.currentIndex, -1)
        const shown = openMenu()
        verify(menu.opened && menu.visible)
        compare(shown.count, entries.length)
        for (let i = 0; i < entries.length; ++i) {
            const item = shown.itemAt(i)
            if (entries[i] === "-") {
                compare(item.text, undefined, "separator at " + i)
                continue
            }
            compare(item.text, entries[i][0])
            compare(findChild(item, "entryText").text, entries[i][0])
            compare(findChild(item, "shortcutText").text, entries[i][2], entries[i][0])
            // Text at the left, shortcut at the right, the two side by side.
            const left = findChild(item, "entryText")
            const right = findChild(item, "shortcutText")
            compare(item.contentItem.implicitWidth, left.implicitWidth + right.implicitWidth)
            compare(item.contentItem.implicitHeight,
                    Math.max(left.implicitHeight, right.implicitHeight))
            compare(right.x + right.width, item.contentItem.width)
        }
        // Room for the check mark of "Full screen" and the arrow of the submenu.
        const fullScreen = entry("Full screen")
        compare(findChild(fullScreen, "entryText").leftPadding,
                fullScreen.indicator.width + fullScreen.spacing)
        compare(findChild(entry("Exit"), "entryText").leftPadding, 0)
        const recent = entry("Recent Projects...")
        compare(findChild(recent, "shortcutText").rightPadding,
                recent.arrow.width + recent.spacing)
        compare(findChild(entry("Exit"), "shortcutText").rightPadding, 0)
    }

    function test_highlightedEntryColour() {
        logIn(["editPrograms"])
        makeMenu()
        const shown = openMenu()
        const open = entry("Open Project...")
        const save = entry("Save Project As...")
        shown.currentIndex = 8
        compare(menu.currentIndex, 8)
        tryCompare(open, "highlighted", true)
        compare(findChild(open, "entryText").color, open.palette.highlightedText)
        compare(findChild(open, "shortcutText").color, open.palette.highlightedText)
        compare(findChild(save, "entryText").color, save.palette.text)
        verify(!Qt.colorEqual(open.palette.highlightedText, open.palette.text))
    }

    function test_rights_data() {
        return [
            { tag: "nobody", rights: [] },
            { tag: "grantPrivileges", rights: ["grantPrivileges"] },
            { tag: "hardwareConfiguration", rights: ["hardwareConfiguration"] },
            { tag: "manualControl", rights: ["manualControl"] },
            { tag: "editPrograms", rights: ["editPrograms"] },
            { tag: "editPrograms with a path", rights: ["editPrograms"], path: "Reactor.zelp" },
            { tag: "editDashboard", rights: ["editDashboard"] },
            { tag: "editUserProfile", rights: ["editUserProfile"] },
            { tag: "everything", rights: rightNames, path: "Reactor.zelp" }
        ]
    }

    function test_rights(data) {
        makeMenu()
        const shown = openMenu()
        // The entries follow the role while the menu is open.
        grant(data.rights)
        if (data.path)
            ProjectManager.activeProjectPath = path(data.path)
        const role = AccountManager.activeRole
        for (let i = 0; i < entries.length; ++i) {
            if (entries[i] === "-")
                continue
            compare(shown.itemAt(i).enabled, entries[i][1](role), entries[i][0])
        }
        compare(recentMenu().enabled, role.editPrograms)
        grant([])
        for (const always of ["Logout...", "Help...", "About...", "Exit"])
            verify(entry(always).enabled, always)
        verify(!entry("Open Project...").enabled)
    }

    function test_shortcutsWhileClosed() {
        makeMenu()
        const saved = path("Shortcut.zelp")
        ProjectManager.activeProjectPath = saved

        // Without rights the project shortcuts do nothing.
        keySequence(StandardKey.Open)
        keySequence(StandardKey.Save)
        keyClick(Qt.Key_F11)
        compare(popups().length, 0)
        verify(!File.exists(saved))
        verify(!Project.fullScreen)

        logIn(["editPrograms", "editDashboard"])
        keySequence(StandardKey.Open)
        const openDialog = openedDialog()
        compare(openDialog.objectName, "openFileDialog")
        openDialog.reject()
        tryVerify(() => popups().length === 0)
        forceActiveFocus()
        if (saveAsText !== "") {
            keySequence(StandardKey.SaveAs)
            const saveAsDialog = openedDialog()
            compare(saveAsDialog.objectName, "saveFileDialog")
            saveAsDialog.reject()
            tryVerify(() => popups().length === 0)
            forceActiveFocus()
        }
        keySequence(StandardKey.Save)
        verify(File.exists(saved))
        verify(!ProjectManager.shouldSave)
        // Full screen follows the project's setting both ways, and does not mark it changed.
        keyClick(Qt.Key_F11)
        verify(Project.fullScreen)
        verify(commandNamed("Full screen").checked)
        verify(!ProjectManager.shouldSave)
        Project.fullScreen = false
        verify(!commandNamed("Full screen").checked)

        // Ctrl+L logs out, which takes the rights and with them the project shortcuts.
        keySequence("Ctrl+L")
        compare(AccountManager.activeUser.name, "")
        verify(!AccountManager.activeRole.editPrograms)
        keySequence(StandardKey.Open)
        compare(popups().length, 0)
        // All of it without the drop-down.
        compare(menu.dropDown, null)
    }

    function test_fileDialogs_data() {
        return [
            { tag: "open", action: "Open Project...", dialog: "openFileDialog",
              title: "Open an existing project", filter: "ZEL Projects (*.zelp)",
              mode: FileDialog.OpenFile },
            { tag: "save as", action: "Save Project As...", dialog: "saveFileDialog",
              title: "Save project", filter: "ZEL Projects (*.zelp)",
              mode: FileDialog.SaveFile },
            { tag: "save copy", action: "Save Copy As...", dialog: "saveFileDialog",
              title: "Save a copy of the project", filter: "ZEL Projects (*.zelp)",
              mode: FileDialog.SaveFile },
            { tag: "csv", action: "Load historic data...", dialog: "openFileDialog",
              title: "Load data", filter: "Comma Separated Values (*.csv)",
              mode: FileDialog.OpenFile }
        ]
    }

    // A file dialog is made for each command through ZelDialogs, and on this platform without a
    // file dialog of its own it is ours, for opening as for saving.
    function test_fileDialogs(data) {
        logIn(rightNames)
        makeMenu()
        activate(commandNamed(data.action))
        const dialog = openedDialog()
        compare(dialog.title, data.title)
        compare(dialog.nameFilters, [data.filter])
        compare(dialog.fileMode, data.mode)
        compare(dialog.objectName, data.dialog)
        compare(ZelQml.windowOf(dialog), testCase.Window.window)
        // Cancelled: nothing happens.
        const before = ProjectManager.activeProjectPath
        dialog.reject()
        tryVerify(() => popups().length === 0)
        compare(ProjectManager.activeProjectPath, before)
    }

    // Picks `file` in the open file dialog (named `dialogName`) as a person does: the path typed
    // as the name, then Save or Open.
    function typeIntoFileDialog(dialogName, file) {
        const dialog = openedDialog()
        compare(dialog.objectName, dialogName)
        findChild(dialog, "fileNameField").text = file
        mouseClick(findChild(dialog, "saveButton"))
        tryVerify(() => !popups().includes(dialog))
    }

    // Opens the file dialog of `action` and picks `file` in it.
    function choose(action, dialogName, file) {
        activate(commandNamed(action))
        typeIntoFileDialog(dialogName, file)
    }

    function test_projectFileCommands() {
        logIn(["editPrograms"])
        makeMenu()
        const first = writeProject("First.zelp")
        ProjectManager.shouldSave = true

        // Save As: the new file becomes the project's and the most recent one; the log folder
        // taken for the project stays taken under the new name. The messages name the file,
        // and the message's link opens its folder.
        OsUserSettings.confirmFolder(ProjectManager.activeProjectPath, "/srv/zel/taken")
        desktopUrls.routeMessagesToLog()
        const second = path("Second.zelp")
        choose("Save Project As...", "saveFileDialog", second)
        compare(ProjectManager.activeProjectPath, second)
        compare(OsUserSettings.confirmedFolders[second], ["/srv/zel/taken"])
        verify(File.exists(second))
        verify(!ProjectManager.shouldSave)
        compare(recentPaths(), [second])
        const log = Zel.debugLog
        tryVerify(() => log.data(log.index(0, 0), DebugLogModel.PathRole) === second)
        compare(log.data(log.index(0, 0)), "[project] Saved: " + File.toNativeSeparators(second))
        const opened = desktopUrls.opened.length
        File.openFolderAndSelect(log.data(log.index(0, 0), DebugLogModel.PathRole))
        tryCompare(desktopUrls.opened, "length", opened + 1)
        compare(desktopUrls.opened[opened], "file://" + homePath)

        // Save Copy: written, but neither the path nor the list change.
        const copy = path("Copy.zelp")
        choose("Save Copy As...", "saveFileDialog", copy)
        verify(File.exists(copy))
        compare(ProjectManager.activeProjectPath, second)
        compare(recentPaths(), [second])

        // Open: loads the file, which becomes the most recent one.
        choose("Open Project...", "openFileDialog", first)
        compare(loadedSpy.count, 1)
        compare(ProjectManager.activeProjectPath, first)
        compare(recentPaths(), [first, second])
        compare(saveFailedSpy.count, 0)
    }

    function test_failedSaves() {
        logIn(["editPrograms"])
        makeMenu()
        const good = writeProject("Good.zelp")
        ProjectManager.activeProjectPath = good
        ProjectManager.shouldSave = true
        compare(recentPaths(), [good])

        // Save As under a name the file system refuses (too long): the project stays where it
        // was. (A folder that does not exist the dialog itself refuses.)
        const bad = path("x".repeat(300) + ".zelp")
        ignoreWarning(/^\[project\] An error occurred while trying to save to:/)
        choose("Save Project As...", "saveFileDialog", bad)
        compare(saveFailedSpy.count, 1)
        compare(saveFailedSpy.signalArguments[0][0], bad)
        compare(ProjectManager.activeProjectPath, good)
        compare(OsUserSettings.confirmedFolders[bad], undefined)
        compare(recentPaths(), [good])
        verify(ProjectManager.shouldSave)
        verify(commandNamed("Save Project").enabled)

        // Save to a path whose folder has gone: the path stays, the changes stay unsaved.
        const gone = path("gone/Reactor.zelp")
        ProjectManager.activeProjectPath = gone
        ignoreWarning(/^\[project\] An error occurred while trying to save to:/)
        activate(commandNamed("Save Project"))
        compare(saveFailedSpy.count, 2)
        compare(ProjectManager.activeProjectPath, gone)
        verify(ProjectManager.shouldSave)
    }

    function test_newProject() {
        logIn(["editPrograms"])
        makeMenu()
        const current = writeProject("Current.zelp")
        ProjectManager.activeProjectPath = current

        // Nothing unsaved: no question.
        activate(commandNamed("New Project..."))
        compare(ProjectManager.activeProjectPath, "")
        compare(popups().length, 0)

        // Unsaved changes: asked; Cancel keeps the project untouched.
        verify(ProjectManager.loadProjectFromZip(current) === ProjectManager.LoadOk)
        ProjectManager.shouldSave = true
        activate(commandNamed("New Project..."))
        let dialog = openedDialog()
        compare(dialog.title, "New Project")
        compare(dialog.text,
                "Creating a new project without saving may lose data. Do you want to continue?")
        dialog.reject()
        tryVerify(() => popups().length === 0)
        compare(ProjectManager.activeProjectPath, current)
        verify(ProjectManager.shouldSave)
        compare(loadedSpy.count, 1)

        // An edit that marked nothing is found against the last save: asked as well.
        verify(ProjectManager.loadProjectFromZip(current) === ProjectManager.LoadOk)
        verify(!ProjectManager.shouldSave)
        probeEntry.text = "Edited without a mark"
        activate(commandNamed("New Project..."))
        dialog = openedDialog()
        compare(dialog.title, "New Project")
        verify(ProjectManager.shouldSave)
        dialog.reject()
        tryVerify(() => popups().length === 0)
        compare(ProjectManager.activeProjectPath, current)
        compare(probeEntry.text, "Edited without a mark")

        // OK starts from the configured template, recorded on its way through.
        const template = writeProject("Template.zelp")
        ProjectManager.shouldSave = true
        Config.projectPath = template
        activate(commandNamed("New Project..."))
        dialog = openedDialog()
        dialog.accept()
        tryVerify(() => popups().length === 0)
        compare(loadedSpy.count, 3)
        compare(ProjectManager.activeProjectPath, "")
        verify(!ProjectManager.shouldSave)
        compare(recentPaths()[0], template)
    }

    // The backup of pending changes fails (its folder read-only): New Project and Open ask
    // whether to go on without it, naming the file and the system's reason. Cancel keeps the
    // project and its changes; OK replaces it.
    function test_failedBackupAsks_data() {
        return [
            { tag: "new project", action: "New Project..." },
            { tag: "open", action: "Open Project..." },
        ]
    }

    function test_failedBackupAsks(data) {
        logIn(["editPrograms"])
        makeMenu()
        const pending = writeProject("Pending.zelp")
        const other = writeProject("Other.zelp")
        verify(ProjectManager.loadProjectFromZip(pending) === ProjectManager.LoadOk)
        const taken = backupDisk.take(ProjectManager.backupPath)
        if (taken !== "")
            skip(taken)
        verify(backupDisk.setReadOnly(true))
        ProjectManager.shouldSave = true
        probeEntry.text = "Pending change"

        const command = () => {
            ignoreWarning(/^\[project\] An error occurred while trying to save to:/)
            // First the question about the unsaved changes, then the backup's.
            activate(commandNamed(data.action))
            openedDialog().accept()
            if (data.action === "Open Project...")
                typeIntoFileDialog("openFileDialog", other)
            // The main window's message is not part of the menu; the question is.
            let question = null
            tryVerify(() => (question = popups().find(
                                 p => String(p.text).startsWith("The pending changes")))
                      !== undefined)
            compare(question.title, data.action.replace("...", ""))
            verify(question.text.startsWith("The pending changes could not be backed up to "
                                             + File.toNativeSeparators(ProjectManager.backupPath)),
                   question.text)
            verify(question.text.includes("Read-only file system"), question.text)
            return question
        }
        let question = command()
        question.reject()
        tryVerify(() => popups().length === 0)
        compare(ProjectManager.activeProjectPath, pending)
        verify(ProjectManager.shouldSave)
        compare(probeEntry.text, "Pending change")

        question = command()
        ignoreWarning(/^\[project\] The pending changes of .*Pending\.zelp are given up without a backup$/)
        question.accept()
        tryVerify(() => popups().length === 0)
        compare(ProjectManager.activeProjectPath, data.action === "Open Project..." ? other : "")
        verify(!ProjectManager.shouldSave)
        backupDisk.release(ProjectManager.backupPath)
    }

    function test_historicData() {
        logIn(["manualControl"])
        makeMenu()
        // A log file as the program writes one, of a parameter the project does not know yet.
        const csv = path("history.csv")
        verify(File.save(csv, "Time,Elapsed,MenuProbe\n2025-05-02T14:03:07,0,1.5\n"
                         + "2025-05-02T14:03:08,1,2.5\n"))
        choose("Load historic data...", "openFileDialog", csv)
        const probe = Context.lookupByName("MenuProbe")
        verify(probe)
        const history = probe.getComponent(Parameter.CID_History)
        verify(history)
        const imported = history.count()
        verify(imported >= 2, imported)

        // Clearing asks first; No keeps the data.
        activate(commandNamed("Clear historic data..."))
        let dialog = openedDialog()
        compare(dialog.title, "Clear all data")
        compare(dialog.text, "Are you sure you want to clear all historic data?\n"
                + "Note that this does not affect data that has already been logged to disk.")
        compare(dialog.standardButtons, Dialog.Yes | Dialog.No)
        dialog.reject()
        tryVerify(() => popups().length === 0)
        compare(history.count(), imported)
        activate(commandNamed("Clear historic data..."))
        dialog = openedDialog()
        dialog.accept()
        tryVerify(() => popups().length === 0)
        compare(history.count(), 0)
        verify(File.exists(csv))
    }

    function test_preferencesProfileAbout_data() {
        return [
            { tag: "preferences", action: "Preferences...", title: "Preferences",
              rights: ["grantPrivileges"] },
            { tag: "profile", action: "User Profile...", title: "User Profile (operator)",
              rights: ["editUserProfile"] },
            { tag: "about", action: "About...", title: "About ZEL", rights: [] }
        ]
    }

    function test_preferencesProfileAbout(data) {
        logIn(data.rights)
        makeMenu()
        activate(commandNamed(data.action))
        const dialog = openedDialog()
        compare(dialog.title, data.title)
        dialog.close()
        // Each is made anew and goes when closed.
        tryVerify(() => popups().length === 0)
        activate(commandNamed(data.action))
        verify(openedDialog() !== dialog)
    }

    // No manual lies beside this test program: instead of handing the desktop a missing file
    // (which shows nothing), the menu names the file.
    function test_helpWithoutManual() {
        const manual = File.applicationPath() + "/ZEL-001 Software Manual.pdf"
        verify(!File.exists(manual), manual)
        makeMenu()
        const before = desktopUrls.opened.length
        activate(commandNamed("Help..."))
        const dialog = openedDialog()
        compare(dialog.title, "Help")
        compare(findChild(dialog, "messageLabel").text,
                "The software manual is missing:\n" + File.toNativeSeparators(manual))
        compare(desktopUrls.opened.length, before)
        dialog.close()
        tryVerify(() => popups().length === 0)
    }

    function test_storedListShownAsStored() {
        // Twelve paths, with duplicates and paths that differ only in case or separators.
        const stored = ["/p/a.zelp", "/p/b.zelp", "/p/a.zelp", "/p/A.zelp", "/p//c.zelp",
                        "/p/c.zelp", "/p/d.zelp", "/p/e.zelp", "/p/f.zelp", "/p/g.zelp",
                        "/p/h.zelp", "/p/b.zelp"]
        makeMenu(stored)
        compare(recentPaths(), stored)
        openMenu()
        const submenu = recentMenu()
        // The twelve paths, then the separator and "Clear Menu".
        compare(submenu.count, 14)
        for (let i = 0; i < stored.length; ++i)
            compare(submenu.itemAt(i).text, File.toNativeSeparators(stored[i]))
        compare(submenu.itemAt(13).text, "Clear Menu")
        compare(submenu.width, 210)

        // The next project recorded cuts the list to ten: the first "/p/b.zelp" moves up, the
        // others keep their places until the cut.
        ProjectManager.activeProjectPath = "/p/b.zelp"
        compare(recentPaths(), ["/p/b.zelp", "/p/a.zelp", "/p/a.zelp", "/p/A.zelp",
                                "/p//c.zelp", "/p/c.zelp", "/p/d.zelp", "/p/e.zelp",
                                "/p/f.zelp", "/p/g.zelp"])
        compare(submenu.count, 12)
        // A path that is not in the list: cut to nine, then put in front.
        ProjectManager.activeProjectPath = "/p/new.zelp"
        compare(recentPaths(), ["/p/new.zelp", "/p/b.zelp", "/p/a.zelp", "/p/a.zelp",
                                "/p/A.zelp", "/p//c.zelp", "/p/c.zelp", "/p/d.zelp",
                                "/p/e.zelp", "/p/f.zelp"])
        // A new project without a path leaves the list alone.
        ProjectManager.activeProjectPath = ""
        compare(recentPaths()[0], "/p/new.zelp")
        compare(submenu.count, 12)

        // Written back when the menu goes.
        const shown = recentPaths()
        menu.destroy()
        menu = null
        tryCompare(OsUserSettings, "recentProjects", shown)
    }

    function test_recentWidth() {
        const longPath = "/plant/" + "very-long-folder-name/".repeat(8) + "Reactor.zelp"
        makeMenu(["/p/a.zelp"])
        openMenu()
        const submenu = recentMenu()
        compare(submenu.width, 210)
        ProjectManager.activeProjectPath = longPath
        const widest = submenu.itemAt(0).implicitWidth
        verify(widest > 200)
        compare(submenu.width, widest + 10)
        // "Clear Menu" leaves the width as it was; the menu then stores an empty list.
        activate(submenu.itemAt(submenu.count - 1))
        compare(menu.recentProjects.count, 0)
        compare(submenu.count, 2)
        compare(submenu.width, widest + 10)
        menu.destroy()
        menu = null
        tryCompare(OsUserSettings, "recentProjects", [])
    }

    // Projects opened before the menu first opens are in the list it then shows, measured.
    function test_recordedBeforeFirstOpening() {
        const longPath = "/plant/" + "very-long-folder-name/".repeat(8) + "Reactor.zelp"
        makeMenu(["/p/a.zelp"])
        ProjectManager.activeProjectPath = longPath
        ProjectManager.activeProjectPath = "/p/b.zelp"
        compare(menu.dropDown, null)
        compare(recentPaths(), ["/p/b.zelp", longPath, "/p/a.zelp"])
        openMenu()
        const submenu = recentMenu()
        compare(submenu.count, 5)
        compare([0, 1, 2].map(i => submenu.itemAt(i).text),
                ["/p/b.zelp", longPath, "/p/a.zelp"].map(p => File.toNativeSeparators(p)))
        verify(submenu.itemAt(1).implicitWidth > 200)
        compare(submenu.width, submenu.itemAt(1).implicitWidth + 10)
    }

    // The first opening, then a click on an entry: the command runs and the menu closes; it
    // opens again as the same drop-down.
    function test_clickAfterFirstOpening() {
        makeMenu()
        let shown = openMenu()
        const about = entry("About...")
        mouseClick(about)
        compare(openedDialog().title, "About ZEL")
        tryCompare(shown, "visible", false)
        verify(!menu.opened)
        closeDialogs()
        compare(openMenu(), shown)
    }

    function test_openRecent() {
        logIn(["editPrograms"])
        const first = writeProject("RecentA.zelp")
        const second = writeProject("RecentB.zelp")
        makeMenu([second, first])
        openMenu()
        const submenu = recentMenu()
        activate(submenu.itemAt(1))
        // Loaded on the next turn, once the menu has closed.
        compare(ProjectManager.activeProjectPath, "")
        tryCompare(ProjectManager, "activeProjectPath", first)
        compare(recentPaths(), [first, second])
    }

    // A recent project that has gone leaves the list; the open project stays as it was (the main
    // window, not the menu, tells why).
    function test_deletedRecentProjectIsDropped() {
        logIn(["editPrograms"])
        const kept = writeProject("Kept.zelp")
        const deleted = writeProject("Deleted.zelp")
        File.remove(deleted)
        verify(ProjectManager.loadProjectFromZip(kept) === ProjectManager.LoadOk)
        ProjectManager.shouldSave = true
        makeMenu([deleted, kept])
        openMenu()
        activate(recentMenu().itemAt(0))
        nextTurn()
        // The open project has changes: the menu asks before it tries the file.
        let question
        tryVerify(() => (question = popups().find(p => p.title === "Open Project")) !== undefined)
        compare(ProjectManager.activeProjectPath, kept)
        question.accept()
        tryVerify(() => recentPaths().length === 1)
        compare(loadedSpy.count, 1)
        compare(ProjectManager.activeProjectPath, kept)
        verify(ProjectManager.shouldSave)
        compare(recentPaths(), [kept])
        compare(popups().length, 0)
    }
}
