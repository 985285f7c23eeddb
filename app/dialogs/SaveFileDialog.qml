import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import Qt.labs.folderlistmodel
import FusionTweaks
import zel.utils
import app.components
import app.dialogs

// Saving or opening a file under a name the user types, where the platform has no file dialog of
// its own: the folder (typed, or chosen in the list of its folders and matching files), the file
// name, the type from the name filters, one layout for both. A name with "/" is a path from the
// folder shown (or from "/" or "~"). Saving adds the filter's suffix when the name lacks it and
// replaces an existing file only once the user agrees; opening takes an existing file only.
// Opening several files takes names in double quotes ("a.zels" "b.zels"), as the list's clicks
// put them in and take them out again. Takes what a Qt Quick FileDialog takes from its opener
// (`title`, `fileMode` (FileDialog.SaveFile, FileDialog.OpenFile or FileDialog.OpenFiles),
// `nameFilters`, `selectedFile`, `currentFolder`, `defaultSuffix`; `parentWindow` is accepted and
// not needed) and gives the choice as `selectedFile`, a local file URL, and `selectedFiles`, the
// list of them (the first is `selectedFile`), when it emits accepted.
DialogBase {
    id: dialog

    property var nameFilters: []
    property url selectedFile
    property var selectedFiles: []
    property url currentFolder
    // Without a suffix of its own the name takes this one; empty: the current filter's.
    property string defaultSuffix
    property int fileMode: FileDialog.SaveFile
    property var parentWindow
    readonly property bool several: dialog.fileMode === FileDialog.OpenFiles
    readonly property bool opening: dialog.fileMode === FileDialog.OpenFile || dialog.several
    readonly property int currentFilter: typeBox.currentIndex

    // The folder as the user sees it, and a problem with the name typed.
    readonly property string folderPath: File.urlToPath(currentFolder)
    property string problem

    // "~" and "~/…" as the shell reads them.
    function expandHome(path) {
        return path === "~" || path.startsWith("~/") ? PlatformDialogs.homePath() + path.slice(1)
                                                      : path
    }

    // "ZEL Projects (*.zelp *.ZELP)" gives ["*.zelp", "*.ZELP"]; a filter without patterns, all.
    function patternsOf(filter) {
        const match = /\(([^)]*)\)\s*$/.exec(filter ?? "")
        const patterns = match ? match[1].split(/\s+/).filter(p => p !== "") : []
        return patterns.length > 0 ? patterns : ["*"]
    }

    function suffix() {
        if (dialog.defaultSuffix !== "")
            return dialog.defaultSuffix.startsWith(".") ? dialog.defaultSuffix
                                                         : "." + dialog.defaultSuffix
        const first = patternsOf(dialog.nameFilters[dialog.currentFilter])[0]
        return /^\*\.[^*?\[\]\/]+$/.test(first) ? first.slice(1) : ""
    }

    // The names typed: with several files, each one in double quotes, where the text has any.
    function typedNames() {
        const text = nameField.text.trim()
        if (!dialog.several || !text.includes("\""))
            return text === "" ? [] : [text]
        const names = []
        const quoted = /"([^"]*)"/g
        for (let m = quoted.exec(text); m !== null; m = quoted.exec(text)) {
            if (m[1].trim() !== "")
                names.push(m[1].trim())
        }
        return names
    }

    // The list's click on a file: the one name, or with several files the name in or out.
    function pickName(fileName) {
        if (!dialog.several) {
            nameField.text = fileName
            return
        }
        const names = typedNames()
        const at = names.indexOf(fileName)
        if (at === -1)
            names.push(fileName)
        else
            names.splice(at, 1)
        nameField.text = names.length === 1 ? names[0] : names.map(n => "\"" + n + "\"").join(" ")
    }

    // A typed name as a path: from the root, from the home folder, or from the folder shown.
    function typedPath(typed) {
        const name = (typed ?? nameField.text).trim()
        if (name === "")
            return ""
        if (name.startsWith("/") || name === "~" || name.startsWith("~/"))
            return expandHome(name)
        return (dialog.folderPath.endsWith("/") ? dialog.folderPath : dialog.folderPath + "/")
                + name
    }

    function showFolder(path) {
        dialog.currentFolder = File.pathToUrl(PlatformDialogs.cleanPath(path))
        dialog.problem = ""
    }

    function save() {
        const names = typedNames()
        if (names.length > 1) {
            openAll(names)
            return
        }
        let path = typedPath(names.length === 1 ? names[0] : "")
        if (path === "")
            return
        // A folder typed as the name is entered, as in any file dialog.
        if (path.endsWith("/") || File.dirExists(path)) {
            if (File.dirExists(path)) {
                showFolder(path)
                nameField.text = ""
            } else {
                dialog.problem = qsTr("There is no folder %1.").arg(File.toNativeSeparators(path))
            }
            return
        }
        if (dialog.opening) {
            path = PlatformDialogs.cleanPath(path)
            if (File.exists(path))
                finish(path)
            else
                dialog.problem = qsTr("There is no file %1.").arg(File.toNativeSeparators(path))
            return
        }
        const wanted = suffix()
        // In whatever case the user typed it, the suffix is there.
        if (wanted !== "" && !path.toLowerCase().endsWith(wanted.toLowerCase()))
            path += wanted
        path = PlatformDialogs.cleanPath(path)
        const folder = File.fileDirectory(path)
        if (!File.dirExists(folder)) {
            dialog.problem = qsTr("There is no folder %1.").arg(File.toNativeSeparators(folder))
            return
        }
        if (File.dirExists(path)) {
            dialog.problem = qsTr("%1 is a folder.").arg(File.toNativeSeparators(path))
            return
        }
        if (!File.exists(path)) {
            finish(path)
            return
        }
        ZelDialogs.showYesNoDialog(dialog, qsTr("Overwrite?"),
                                   qsTr("%1 already exists.\nDo you want to replace it?")
                                   .arg(File.toNativeSeparators(path)),
                                   () => dialog.finish(path),
                                   () => nameField.forceActiveFocus())
    }

    // Several names: every one an existing file, or nothing is opened.
    function openAll(names) {
        const paths = names.map(name => PlatformDialogs.cleanPath(typedPath(name)))
        const missing = paths.find(path => !File.exists(path) || File.dirExists(path))
        if (missing !== undefined) {
            dialog.problem = qsTr("There is no file %1.").arg(File.toNativeSeparators(missing))
            return
        }
        finish(paths)
    }

    function finish(chosen) {
        const paths = Array.isArray(chosen) ? chosen : [chosen]
        dialog.problem = ""
        dialog.selectedFiles = paths.map(path => File.pathToUrl(path))
        dialog.selectedFile = dialog.selectedFiles[0]
        dialog.accept()
    }

    objectName: dialog.opening ? "openFileDialog" : "saveFileDialog"
    modal: true
    focus: true
    resizable: true
    closePolicy: Popup.CloseOnEscape
    width: Math.min(640, parent ? parent.width - 20 : 640)
    height: Math.min(480, parent ? parent.height - 20 : 480)
    minimumWidth: 320
    minimumHeight: 240

    Component.onCompleted: {
        // The opener's file names the folder and the name to start from.
        const chosen = File.urlToPath(dialog.selectedFile)
        if (chosen !== "") {
            if (File.dirExists(chosen)) {
                dialog.currentFolder = dialog.selectedFile
            } else {
                if (dialog.currentFolder.toString() === "")
                    dialog.currentFolder = File.pathToUrl(File.fileDirectory(chosen))
                nameField.text = File.fileName(chosen)
            }
        }
        if (dialog.currentFolder.toString() === ""
                || !File.dirExists(File.urlToPath(dialog.currentFolder)))
            dialog.currentFolder = File.pathToUrl(File.documentsPath())
    }
    onOpened: nameField.forceActiveFocus()

    ColumnLayout {
        anchors.fill: parent
        spacing: 6

        RowLayout {
            Layout.fillWidth: true

            Label {
                text: qsTr("Folder")
            }
            TextField {
                id: folderField
                objectName: "folderField"
                Layout.fillWidth: true
                text: File.toNativeSeparators(dialog.folderPath)
                selectByMouse: true
                onAccepted: {
                    const path = dialog.expandHome(
                            File.fromNativeSeparators(folderField.text.trim()))
                    if (File.dirExists(path)) {
                        dialog.showFolder(path)
                        nameField.forceActiveFocus()
                    } else {
                        dialog.problem = qsTr("There is no folder %1.")
                                .arg(File.toNativeSeparators(path))
                    }
                }
            }
            Button {
                objectName: "upButton"
                text: qsTr("Up")
                enabled: dialog.folderPath !== "/" && dialog.folderPath !== ""
                onClicked: dialog.showFolder(File.fileDirectory(dialog.folderPath.replace(/\/+$/, "")))
            }
        }

        Frame {
            Layout.fillWidth: true
            Layout.fillHeight: true
            padding: 1

            ListView {
                id: folderList
                objectName: "folderList"
                anchors.fill: parent
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                model: FolderListModel {
                    id: folderModel
                    folder: dialog.currentFolder
                    nameFilters: dialog.patternsOf(dialog.nameFilters[dialog.currentFilter])
                    showDirsFirst: true
                    showDotAndDotDot: false
                    caseSensitive: false
                    sortCaseSensitive: false
                }

                delegate: ItemDelegate {
                    required property string fileName
                    required property string filePath
                    required property bool fileIsDir

                    id: entry

                    width: ListView.view.width
                    text: fileIsDir ? fileName + "/" : fileName
                    highlighted: !fileIsDir && dialog.typedNames().includes(fileName)
                    // File names are shown as they are, never as markup.
                    contentItem: Label {
                        text: entry.text
                        textFormat: Text.PlainText
                        elide: Text.ElideMiddle
                        color: entry.highlighted ? entry.palette.highlightedText
                                                 : entry.palette.text
                    }
                    // Folders open with one click; a file gives its name, twice saves over it
                    // or opens it.
                    onClicked: {
                        if (fileIsDir) {
                            dialog.showFolder(filePath)
                        } else {
                            dialog.pickName(fileName)
                            nameField.forceActiveFocus()
                        }
                    }
                    onDoubleClicked: {
                        if (!fileIsDir)
                            dialog.save()
                    }
                }
            }
        }

        GridLayout {
            Layout.fillWidth: true
            columns: 2

            Label {
                objectName: "fileNameLabel"
                text: qsTr("File name")
            }
            TextField {
                id: nameField
                objectName: "fileNameField"
                Layout.fillWidth: true
                selectByMouse: true
                onTextChanged: dialog.problem = ""
                onAccepted: dialog.save()
            }

            // Bound to the filters, not to the box: inside a popup that is still closed the box's
            // visibility is false, and the grid would lay the row out without this label.
            Label {
                objectName: "typeLabel"
                text: qsTr("Type")
                visible: dialog.nameFilters.length > 0
            }
            ComboBox {
                id: typeBox
                objectName: "typeBox"
                Layout.fillWidth: true
                visible: dialog.nameFilters.length > 0
                model: dialog.nameFilters
            }
        }

        Label {
            objectName: "saveFileProblem"
            Layout.fillWidth: true
            visible: dialog.problem !== ""
            text: dialog.problem
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: "red"
        }
    }

    footer: DialogButtonBox {
        Button {
            objectName: "saveButton"
            text: dialog.opening ? qsTr("Open") : qsTr("Save")
            enabled: nameField.text.trim() !== ""
            DialogButtonBox.buttonRole: DialogButtonBox.ActionRole
            onClicked: dialog.save()
        }
        Button {
            objectName: "cancelButton"
            text: qsTr("Cancel")
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
    }
}
