import QtQuick
import QtQuick.Controls
import FusionTweaks
import zel.history
import zel.utils
import app.core
import app.dialogs

// The main window's menu: preferences, full screen, user profile and logout, the project file
// commands with the recent projects, historic data, help, about and exit. Every project and
// data entry follows a right of the active role, so logging in or out switches the entries
// (and their shortcuts) at once. The recent projects are the user's setting, read when the
// menu is made and written back when it goes at program end.
// The commands, their shortcuts and the recent list are here from the start, so the keys work
// before the menu was ever opened; the drop-down with its entries is made when it first opens,
// for nothing of it is in the window's first frame.
QtObject {
    id: menu

    // The most recent project first; one role, projectPath.
    property ListModel recentProjects: ListModel {}
    // While a dialog in front takes the keys, the entries with shortcuts are off: Qt lets a
    // closed menu's shortcuts fire behind any dialog, and only a disabled entry ignores its
    // shortcut whatever grabbed it. The menu cannot be used behind a modal dialog anyway.
    property bool keysTaken: false

    // The drop-down, null until it first opens.
    readonly property Menu dropDown: d.dropDown
    readonly property bool opened: d.dropDown !== null && d.dropDown.opened
    readonly property bool visible: d.dropDown !== null && d.dropDown.visible
    readonly property int currentIndex: d.dropDown !== null ? d.dropDown.currentIndex : -1

    // Opens the drop-down at (x, y) of `parent`, making it the first time; returns it.
    function popup(parent, x, y) {
        const shown = d.makeDropDown()
        shown.popup(parent, x, y)
        return shown
    }

    // Opens the recent project `path` as its entry does: after asking where changes are unsaved.
    function openRecentProject(path) {
        d.openProject(() => d.loadProject(path))
    }

    function close() {
        if (d.dropDown)
            d.dropDown.close()
    }

    // Until the drop-down is made there are no items to measure: it measures them as it is made.
    function updateRecentProjectsWidth() {
        if (d.dropDown)
            d.dropDown.updateRecentProjectsWidth()
    }

    Component.onCompleted: {
        if (!d.recentProjectsLoaded)
            d.loadRecentProjects()
    }
    Component.onDestruction: d.storeRecentProjects()

    // The menu's own workings and the drop-down's maker, beside the commands.
    readonly property list<QtObject> resources: [
        QtObject {
            id: d

            // Whether the stored list has been read: a project may open before the menu
            // completes.
            property bool recentProjectsLoaded: false
            property Menu dropDown: null

            // Compiled then too, so that its documents load with it, not with the window.
            function makeDropDown() {
                if (!dropDown) {
                    const component = ZelQml.component("app", "BurgerMenuDropDown")
                    dropDown = component ? component.createObject(menu, { mainMenu: menu }) : null
                }
                return dropDown
            }

            function loadRecentProjects() {
                recentProjectsLoaded = true
                menu.recentProjects.clear()
                for (const path of OsUserSettings.recentProjects)
                    menu.recentProjects.append({ projectPath: path })
                menu.updateRecentProjectsWidth()
            }

            function storeRecentProjects() {
                const paths = []
                for (let i = 0; i < menu.recentProjects.count; ++i)
                    paths.push(menu.recentProjects.get(i).projectPath)
                OsUserSettings.recentProjects = paths
            }

            // Puts the active project at the top; a project without a path is not recorded.
            function recordProject() {
                if (!recentProjectsLoaded)
                    loadRecentProjects()
                const path = ProjectManager.activeProjectPath
                if (path === "")
                    return
                const recent = menu.recentProjects
                for (let i = 0; i < recent.count; ++i) {
                    if (recent.get(i).projectPath === path) {
                        recent.remove(i)
                        break
                    }
                }
                if (recent.count > 9)
                    recent.remove(9, recent.count - 9)
                recent.insert(0, { projectPath: path })
                menu.updateRecentProjectsWidth()
            }

            // Runs `proceed`, which replaces the project, at once where nothing is unsaved, else
            // once the user agrees to lose the changes.
            function askBeforeReplacing(title, text, proceed) {
                if (!ProjectManager.shouldSave && !ProjectManager.isModifiedSinceSave()) {
                    proceed()
                    return
                }
                ZelDialogs.showOkCancelDialog(menu, title, text, proceed)
            }

            function newProject() {
                askBeforeReplacing("New Project", "Creating a new project without saving may lose "
                                   + "data. Do you want to continue?",
                                   () => d.replaceProject(qsTr("New Project"), withoutBackup =>
                                           ProjectManager.createNewProject(Config.projectPath,
                                                                           withoutBackup)))
            }

            function openProject(open) {
                askBeforeReplacing(qsTr("Open Project"),
                                   qsTr("Opening another project without saving may lose data. Do "
                                        + "you want to continue?"), open)
            }

            function loadProject(path) {
                d.replaceProject(qsTr("Open Project"), withoutBackup =>
                        ProjectManager.loadProjectFromZip(path, withoutBackup)
                        !== ProjectManager.LoadBackupFailed)
            }

            // `run(withoutBackup)` replaces the open project and is false only when the backup of
            // its pending changes failed: then the user decides whether they may go.
            function replaceProject(title, run) {
                if (run(false))
                    return
                ZelDialogs.showOkCancelDialog(
                            menu, title,
                            qsTr("The pending changes could not be backed up to %1\n"
                                 + "Continue without a backup? The changes will be lost.")
                            .arg(ProjectManager.backupErrorString()),
                            () => run(true))
            }

            // What the focused field holds is written before a save; a value its editor refuses
            // is not, and the user is told so once the save has run.
            function save(saveNow) {
                const refused = ZelQml.finishActiveEdit(menu)
                saveNow()
                if (refused === "")
                    return
                console.warn("[project] A typed value was not taken: " + refused)
                ZelDialogs.showMessageDialog(menu, qsTr("Value not taken"),
                                             qsTr("\"%1\" was not taken by its field; the "
                                                  + "project holds the value stored before.")
                                             .arg(refused))
            }

            // The new path becomes the project's only once the project is saved there: a failed
            // save (reported by the main window) leaves the project, "Save Project" and the recent
            // list on the file that holds it.
            // The log folders confirmed for the project stay confirmed under its new name.
            function saveProjectAs(path) {
                if (!ProjectManager.saveProjectToZip(path))
                    return
                OsUserSettings.carryConfirmedFolders(ProjectManager.activeProjectPath, path)
                ProjectManager.activeProjectPath = path
            }

            // The manual lies beside the program; the desktop given a missing file shows nothing,
            // so the missing file is named instead, and so is the file where nothing could open it.
            function openManual() {
                const path = File.applicationPath() + "/ZEL-001 Software Manual.pdf"
                if (!File.exists(path))
                    ZelDialogs.showMessageDialog(menu, qsTr("Help"),
                                                 qsTr("The software manual is missing:") + "\n"
                                                 + File.toNativeSeparators(path))
                else if (!Qt.openUrlExternally(File.pathToUrl(path)))
                    ZelDialogs.showMessageDialog(menu, qsTr("Help"),
                                                 qsTr("No program to show the software manual was "
                                                      + "found. The manual is:") + "\n"
                                                 + File.toNativeSeparators(path))
            }

            // Where a save or an open starts: the open project's folder, else the Documents folder.
            function projectFolder() {
                const path = ProjectManager.activeProjectPath
                return File.pathToUrl(path !== "" && File.dirExists(File.fileDirectory(path))
                                      ? File.fileDirectory(path) : File.documentsPath())
            }

            // Asks for a new file (the platform's save dialog, or ours where it has none), then
            // hands its path to `save`.
            function chooseSaveFile(title, save) {
                ZelDialogs.showOpenFileDialog(menu, {
                    title: title,
                    fileMode: ZelDialogs.saveFileMode,
                    nameFilters: ["ZEL Projects (*.zelp)"],
                    currentFolder: projectFolder()
                }, dialog => save(File.urlToPath(dialog.selectedFile)))
            }

            // Asks for an existing file (the platform's dialog, or ours, which takes a typed path
            // at once), then hands its path to `open`.
            function chooseOpenFile(properties, open) {
                ZelDialogs.showOpenFileDialog(menu, Object.assign(
                                                  { fileMode: ZelDialogs.openFileMode }, properties),
                                              dialog => open(File.urlToPath(dialog.selectedFile)))
            }

            function chooseProject() {
                chooseOpenFile({
                    title: qsTr("Open an existing project"),
                    nameFilters: ["ZEL Projects (*.zelp)"],
                    currentFolder: projectFolder()
                }, path => d.loadProject(path))
            }

            function chooseCsv() {
                chooseOpenFile({
                    title: qsTr("Load data"),
                    nameFilters: ["Comma Separated Values (*.csv)"]
                }, path => HistoryManager.importCsv(path, UserConfiguration.deviceTree))
            }
        },
        Connections {
            target: ProjectManager

            function onActiveProjectPathChanged() {
                d.recordProject()
            }

            // A recent project that no longer opens (deleted, damaged) leaves the list.
            function onLoadFailed(path, reason) {
                const recent = menu.recentProjects
                for (let i = recent.count - 1; i >= 0; --i) {
                    if (recent.get(i).projectPath === path)
                        recent.remove(i)
                }
            }
        }
    ]

    // The commands, in the order of their entries: their keys work whether or not the
    // drop-down was ever made.
    readonly property list<Action> commands: [
        Action {
            id: preferencesAction
            objectName: "preferencesAction"
            text: qsTr("Preferences...")
            enabled: AccountManager.activeRole.editPrograms
                     || AccountManager.activeRole.grantPrivileges
            onTriggered: ZelDialogs.customDialogHelper(menu, "app.projectsettings",
                                                         "ProjectSettingsDialog", {})
        },
        Action {
            id: fullScreenAction
            objectName: "fullScreenAction"
            text: qsTr("Full screen")
            shortcut: "F11"
            enabled: AccountManager.activeRole.editDashboard && !menu.keysTaken
            checkable: true
            checked: Project.fullScreen
            onToggled: Project.fullScreen = checked
        },
        Action {
            id: userProfileAction
            objectName: "userProfileAction"
            text: qsTr("User Profile...")
            enabled: AccountManager.activeRole.editUserProfile
            onTriggered: ZelDialogs.customDialogHelper(menu, "app.projectsettings",
                                                         "UserProfileDialog", {})
        },
        Action {
            id: logoutAction
            objectName: "logoutAction"
            text: qsTr("Logout...")
            shortcut: "Ctrl+L"
            enabled: !menu.keysTaken
            onTriggered: AccountManager.logout()
        },
        Action {
            id: newProjectAction
            objectName: "newProjectAction"
            text: qsTr("New Project...")
            enabled: AccountManager.activeRole.editPrograms
            onTriggered: d.newProject()
        },
        Action {
            id: openProjectAction
            objectName: "openProjectAction"
            text: qsTr("Open Project...")
            shortcut: StandardKey.Open
            enabled: AccountManager.activeRole.editPrograms && !menu.keysTaken
            onTriggered: d.openProject(() => d.chooseProject())
        },
        Action {
            id: saveProjectAction
            objectName: "saveProjectAction"
            text: qsTr("Save Project")
            shortcut: StandardKey.Save
            enabled: AccountManager.activeRole.editPrograms
                     && ProjectManager.activeProjectPath !== "" && !menu.keysTaken
            onTriggered: d.save(() => ProjectManager.saveProjectToZip(
                                    ProjectManager.activeProjectPath))
        },
        Action {
            id: saveProjectAsAction
            objectName: "saveProjectAsAction"
            text: qsTr("Save Project As...")
            shortcut: StandardKey.SaveAs
            enabled: AccountManager.activeRole.editPrograms && !menu.keysTaken
            onTriggered: d.save(() => d.chooseSaveFile(qsTr("Save project"),
                                                       path => d.saveProjectAs(path)))
        },
        Action {
            id: saveCopyAction
            objectName: "saveCopyAction"
            text: qsTr("Save Copy As...")
            enabled: AccountManager.activeRole.editPrograms
            onTriggered: d.save(() => d.chooseSaveFile(
                                    qsTr("Save a copy of the project"),
                                    path => ProjectManager.saveProjectToZip(path)))
        },
        Action {
            id: loadHistoricDataAction
            objectName: "loadHistoricDataAction"
            text: qsTr("Load historic data...")
            enabled: AccountManager.activeRole.manualControl
            onTriggered: d.chooseCsv()
        },
        Action {
            id: clearHistoricDataAction
            objectName: "clearHistoricDataAction"
            text: qsTr("Clear historic data...")
            enabled: AccountManager.activeRole.manualControl
            onTriggered: ZelDialogs.showYesNoDialog(
                             menu, qsTr("Clear all data"),
                             qsTr("Are you sure you want to clear all historic data?\nNote that "
                                  + "this does not affect data that has already been logged to "
                                  + "disk."),
                             () => HistoryManager.clearAllData())
        },
        Action {
            id: helpAction
            objectName: "helpAction"
            text: qsTr("Help...")
            onTriggered: d.openManual()
        },
        Action {
            id: aboutAction
            objectName: "aboutAction"
            text: qsTr("About...")
            onTriggered: ZelDialogs.showAboutPage(menu)
        },
        Action {
            id: exitAction
            objectName: "exitAction"
            text: qsTr("Exit")
            onTriggered: Qt.quit()
        }
    ]
}
