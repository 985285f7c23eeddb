import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import QtQuick.Templates as T
import FusionTweaks
import app.core
import app.dialogs
import app.propertyeditor
import zel.utils

// The configuration program's one window: the system configuration in the property editor, and
// a File menu to reload, save, export, import and quit.
ApplicationWindow {
    id: window

    // Set once the user has answered the question about unsaved changes (or there were none).
    property bool closeConfirmed: false
    // What ends the program once nothing is left to ask.
    property var exitProgram: () => Qt.quit()
    // Why "config.json" could not be read at start (empty when it could, or there is none): the
    // window then shows defaults, and a Save would put them over everything the file holds.
    property string unreadableProblem: ""

    width: 640
    height: 480
    // Narrower, the rows of fixed width (label and field) would no longer fit.
    minimumWidth: 640
    visible: true
    color: palette.base
    title: qsTr("ZEL Configuration %1").arg(ProjectManager.shouldSave ? "(changed)" : "")

    // Tells why a file could not replace the configuration in use; the window keeps it.
    function reportProblem(title, problem) {
        console.warn("[zelconfig]", problem)
        ZelDialogs.showMessageDialog(window, title, problem)
    }

    function reload() {
        // load() would install the defaults for a missing file: check first.
        const problem = Config.fileProblem("")
        if (problem !== "") {
            reportProblem(qsTr("Reload failed"), problem)
            return false
        }
        if (!Config.load())
            return false
        unreadableProblem = ""
        ProjectManager.setShouldSave(false)
        return true
    }

    // Asks before a Save replaces the unreadable "config.json", and keeps a copy of it first;
    // returns the question.
    function askToReplaceUnreadable() {
        return ZelDialogs.showBasicDialog(window, {
            title: qsTr("Replace unreadable configuration?"),
            text: qsTr("%1\n\nSaving replaces this file with the configuration shown here. A copy "
                       + "of the file is kept beside it first.").arg(unreadableProblem),
            standardButtons: T.Dialog.Save | T.Dialog.Cancel
        }, () => {
            if (Config.keepUnreadable() === "") {
                reportProblem(qsTr("Save failed"),
                              qsTr("Could not keep a copy of %1; it is not replaced")
                              .arg(Config.configPath))
                return
            }
            unreadableProblem = ""
            save()
        })
    }

    // What the focused field holds is saved with the rest; a value its editor refuses is not,
    // and the user is told so.
    function save() {
        const refused = ZelQml.finishActiveEdit(window)
        if (refused !== "")
            reportProblem(qsTr("Value not taken"),
                          qsTr("\"%1\" was not taken by its field; the configuration holds the "
                               + "value stored before.").arg(refused))
        if (unreadableProblem !== "") {
            askToReplaceUnreadable()
            return false
        }
        if (!Config.save()) {
            reportProblem(qsTr("Save failed"), qsTr("Could not write %1").arg(Config.configPath))
            return false
        }
        ProjectManager.setShouldSave(false)
        return true
    }

    function exportTo(path) {
        if (Config.saveToFile(path))
            return true
        const reason = Config.exportProblem()
        reportProblem(qsTr("Export failed"),
                      reason !== "" ? reason : qsTr("Could not write %1").arg(path))
        return false
    }

    function importFrom(path) {
        const problem = Config.fileProblem(path)
        if (problem !== "") {
            reportProblem(qsTr("Import failed"), problem)
            return false
        }
        if (!Config.loadFromFile(path))
            return false
        // Imported values reach "config.json" only through a Save.
        ProjectManager.setShouldSave(true)
        return true
    }

    function openExportDialog() {
        return ZelDialogs.showOpenFileDialog(window, {
            title: qsTr("Export Configuration"),
            fileMode: FileDialog.SaveFile,
            nameFilters: [qsTr("ZEL System Configuration (*.json)")]
        }, d => exportTo(File.urlToPath(d.selectedFile)))
    }

    function openImportDialog() {
        return ZelDialogs.showOpenFileDialog(window, {
            title: qsTr("Import Configuration"),
            fileMode: FileDialog.OpenFile,
            nameFilters: [qsTr("ZEL System Configuration (*.json)")]
        }, d => importFrom(File.urlToPath(d.selectedFile)))
    }

    // Ends the program, first asking about unsaved changes; returns the question's dialog.
    function quit() {
        if (closeConfirmed || !ProjectManager.shouldSave) {
            closeConfirmed = true
            exitProgram()
            return null
        }
        const dialog = ZelDialogs.showBasicDialog(window, {
            title: qsTr("Save changes?"),
            text: qsTr("The configuration has changes that are not saved."),
            standardButtons: T.Dialog.Save | T.Dialog.Discard | T.Dialog.Cancel
        }, () => {
            if (save()) {
                closeConfirmed = true
                exitProgram()
            }
        })
        if (dialog) {
            dialog.discarded.connect(() => {
                closeConfirmed = true
                dialog.close()
                exitProgram()
            })
        }
        return dialog
    }

    onClosing: close => {
        if (closeConfirmed || !ProjectManager.shouldSave)
            return
        close.accepted = false
        quit()
    }

    menuBar: MenuBar {
        Menu {
            title: qsTr("&File")

            Action {
                text: qsTr("&Reload")
                onTriggered: window.reload()
            }
            Action {
                text: qsTr("&Save")
                shortcut: "Ctrl+S"
                onTriggered: window.save()
            }
            Action {
                text: qsTr("Export...")
                onTriggered: window.openExportDialog()
            }
            Action {
                text: qsTr("Import...")
                onTriggered: window.openImportDialog()
            }
            MenuSeparator {}
            Action {
                text: qsTr("&Quit")
                onTriggered: window.quit()
            }
        }
    }

    ScrollView {
        id: scrollView
        objectName: "configScrollView"

        anchors.fill: parent
        contentWidth: column.width + 20
        contentHeight: column.height + 20
        ScrollBar.vertical.policy: ScrollBar.AlwaysOn

        ColumnLayout {
            id: column

            x: 10
            y: 10
            width: scrollView.contentItem.width - 20

            PropertyEditor {
                objectName: "configEditor"
                Layout.fillWidth: true
                target: Config
            }
        }
    }

    Component.onCompleted: {
        const problem = Config.fileProblem("")
        if (problem !== "" && File.exists(Config.configPath)) {
            unreadableProblem = problem
            reportProblem(qsTr("Configuration not readable"),
                          qsTr("%1\n\nThe window shows the defaults. Save asks before it "
                               + "replaces the file.").arg(problem))
        }
        Config.load()
    }
}
