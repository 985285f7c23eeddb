import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import app.core
import app.propertyeditor
import zel.crypto
import zel.utils
import propertyeditorfilestest

// The file, folder and password editors over real folders of a temporary folder: what a
// finished edit or an accepted chooser stores, whether the project is marked, when "Explore..."
// may be used and what it hands to the file manager or the desktop, and the scrambled form of
// the password.
TestCase {
    id: testCase
    name: "FilePathPassword"
    visible: true
    when: windowShown
    width: 900
    height: 700

    Component {
        id: pathsComponent
        Paths {}
    }
    Component {
        id: fileComponent
        PropertyEditFileName {}
    }
    Component {
        id: folderComponent
        PropertyEditPath {}
    }
    Component {
        id: passwordComponent
        PropertyEditPassword {}
    }

    function findAll(root, test, found) {
        found = found ?? []
        const children = root?.children ?? []
        for (let i = 0; i < children.length; ++i) {
            if (test(children[i]))
                found.push(children[i])
            findAll(children[i], test, found)
        }
        return found
    }

    function named(root, name) {
        return findAll(root, item => item.objectName === name)[0] ?? null
    }

    function retype(field, text) {
        field.forceActiveFocus()
        field.selectAll()
        keyClick(Qt.Key_Delete)
        // Keys for what a keyboard types; the rest arrives as the input method hands it over.
        for (const c of text) {
            if (c.charCodeAt(0) < 128)
                keyClick(c)
            else
                field.insert(field.cursorPosition, c)
        }
        keyClick(Qt.Key_Return)
    }

    function initTestCase() {
        verify(seams.startFileManager())
    }

    function init() {
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        tryVerify(() => seams.openPopups(testCase.Window.window).length === 0)
    }

    function test_typed_data() {
        return [
            { tag: "backslashes", text: "D:\\Run\\x.csv", stored: "D:\\Run\\x.csv",
              written: true },
            { tag: "relative stays relative", text: "data/run 1.csv",
              stored: "data/run 1.csv", written: true },
            { tag: "trailing slash kept", text: "/plant/logs/", stored: "/plant/logs/",
              written: true },
            { tag: "non-ASCII name", text: "/plant/Messwerte-Größe.csv",
              stored: "/plant/Messwerte-Größe.csv", written: true },
            { tag: "unchanged", text: "/start/here.csv", stored: "/start/here.csv",
              written: false },
        ]
    }

    // typed → stored? → marked?, in both path editors; the field shows the stored path again.
    // On this platform the native separator is "/", so a backslash is part of a name.
    function test_typed(data) {
        for (const component of [fileComponent, folderComponent]) {
            ProjectManager.shouldSave = false
            const paths = createTemporaryObject(pathsComponent, testCase,
                                                { file: "/start/here.csv",
                                                  folder: "/start/here.csv" })
            const property = component === fileComponent ? "file" : "folder"
            const editor = createTemporaryObject(component, testCase,
                                                 { target: paths, property: property })
            const field = named(editor, component === fileComponent ? "propertyEditFileField"
                                                                    : "propertyEditPathField")
            retype(field, data.text)
            compare(paths[property], data.stored)
            compare(ProjectManager.shouldSave, data.written)
            compare(field.text, File.toNativeSeparators(data.stored))
        }
    }

    // The label or the placeholder; the width rule; the folder editor fills the row; the file
    // editor of a read-only property shows no "Select..." and writes nothing.
    function test_layout() {
        const paths = createTemporaryObject(pathsComponent, testCase)
        const file = createTemporaryObject(fileComponent, testCase,
                                           { target: paths, property: "file" })
        const field = named(file, "propertyEditFileField")
        compare(field.placeholderText, "")
        verify(named(file, "propertyEditLabel").visible)
        compare(field.width, 300)
        file.inlineDescription = true
        verify(!named(file, "propertyEditLabel").visible)
        compare(field.placeholderText, "File")

        const folder = createTemporaryObject(folderComponent, testCase,
                                             { target: paths, property: "folder", width: 800 })
        const folderField = named(folder, "propertyEditPathField")
        verify(folderField.width > 300)
        verify(folder.Layout.fillWidth)

        const fixed = createTemporaryObject(fileComponent, testCase,
                                            { target: paths, property: "fixedFile" })
        verify(!named(fixed, "propertyEditFileSelect").visible)
        verify(named(fixed, "propertyEditFileExplore").visible)
        const fixedField = named(fixed, "propertyEditFileField")
        verify(fixedField.readOnly)
        compare(fixedField.text, "/etc/hostname")
    }

    function test_explore_data() {
        return [
            { tag: "file in an existing folder", kind: "file", name: "run/x.csv",
              folder: "run", enabled: true },
            { tag: "file in a missing folder", kind: "file", name: "gone/x.csv", folder: "",
              enabled: false },
            { tag: "non-ASCII folder", kind: "file", name: "Größe/ä.csv", folder: "Größe",
              enabled: true },
            { tag: "existing folder", kind: "folder", name: "logs", folder: "logs",
              enabled: true },
            { tag: "folder with a trailing slash", kind: "folder", name: "logs2/",
              folder: "logs2", enabled: true },
            { tag: "missing folder", kind: "folder", name: "nothing", folder: "",
              enabled: false },
            { tag: "empty path", kind: "folder", name: "", folder: "", enabled: false },
        ]
    }

    // "Explore..." is enabled while the folder exists and looks again when clicked: a folder
    // removed meanwhile opens nothing. The file editor asks the file manager to show the file,
    // the folder editor hands the folder to the desktop.
    function test_explore(data) {
        if (data.folder !== "")
            verify(seams.makeFolder(seams.path(data.folder)))
        const path = data.name === "" ? "" : seams.path(data.name)
        const paths = createTemporaryObject(pathsComponent, testCase,
                                            { file: path, folder: path })
        const editor = createTemporaryObject(data.kind === "file" ? fileComponent
                                                                  : folderComponent,
                                             testCase, { target: paths, property: data.kind })
        const explore = named(editor, data.kind === "file" ? "propertyEditFileExplore"
                                                           : "propertyEditPathExplore")
        compare(explore.enabled, data.enabled)
        if (!data.enabled)
            return
        const calls = seams.fileManagerCalls().length
        const urls = seams.openedUrls().length
        mouseClick(explore)
        if (data.kind === "file") {
            tryVerify(() => seams.fileManagerCalls().length === calls + 1)
            compare(seams.fileManagerCalls()[calls], "ShowItems file://" + encodeURI(path) + " |")
        } else {
            tryVerify(() => seams.openedUrls().length === urls + 1)
            compare(seams.openedUrls()[urls], File.pathToUrl(path).toString())
        }

        // Gone behind our back: the click finds out and opens nothing.
        verify(seams.removeFolder(seams.path(data.folder)))
        verify(explore.enabled)
        mouseClick(explore)
        verify(!explore.enabled)
        compare(seams.openedUrls().length, data.kind === "file" ? urls : urls + 1)
        compare(seams.fileManagerCalls().length, data.kind === "file" ? calls + 1 : calls)
    }

    // "Select..." opens the chooser on the current path; what is accepted is stored as a local
    // path, what is cancelled changes nothing.
    function test_select_data() {
        return [
            { tag: "file accepted", kind: "file", accept: true },
            { tag: "file cancelled", kind: "file", accept: false },
            { tag: "folder accepted", kind: "folder", accept: true },
            { tag: "folder cancelled", kind: "folder", accept: false },
        ]
    }

    function test_select(data) {
        verify(seams.makeFolder(seams.path("pick/inner")))
        verify(seams.makeFile(seams.path("pick/chosen.csv")))
        verify(seams.makeFile(seams.path("pick/start.csv")))
        const start = data.kind === "file" ? seams.path("pick/start.csv") : seams.path("pick")
        const paths = createTemporaryObject(pathsComponent, testCase,
                                            { file: start, folder: start })
        const editor = createTemporaryObject(data.kind === "file" ? fileComponent
                                                                  : folderComponent,
                                             testCase, { target: paths, property: data.kind })
        mouseClick(named(editor, data.kind === "file" ? "propertyEditFileSelect"
                                                      : "propertyEditPathSelect"))
        const chosen = data.kind === "file" ? seams.path("pick/chosen.csv")
                                            : seams.path("pick/inner")
        const window = testCase.Window.window
        const fileDialog = () => seams.openPopups(window)
                           .find(popup => popup.objectName === "openFileDialog") ?? null
        let dialog = null
        if (data.kind === "file") {
            // The file dialog of ours, on the editor's window, opened on the current file.
            tryVerify(() => (dialog = fileDialog()) !== null)
            compare(File.urlToPath(dialog.selectedFile), start)
            tryCompare(findChild(dialog, "fileNameField"), "text", "start.csv")
            if (data.accept) {
                findChild(dialog, "fileNameField").text = chosen
                mouseClick(findChild(dialog, "saveButton"))
            } else {
                dialog.reject()
            }
            tryVerify(() => fileDialog() === null)
        } else {
            tryVerify(() => (dialog = seams.dialogsOf(editor)[0] ?? null) !== null)
            compare(File.urlToPath(dialog.currentFolder), start)
            dialog.selectedFolder = File.pathToUrl(chosen)
            if (data.accept)
                dialog.accept()
            else
                dialog.reject()
            tryVerify(() => seams.dialogsOf(editor).length === 0)
        }
        compare(paths[data.kind], data.accept ? chosen : start)
        compare(ProjectManager.shouldSave, data.accept)
    }

    function test_password_data() {
        return [
            { tag: "typed", start: "", text: "secret", edited: true, shown: "secret" },
            { tag: "cleared", start: "old", text: "", edited: true, shown: "" },
            { tag: "focus in and out", start: "old", text: null, edited: false, shown: "old" },
        ]
    }

    // edit → written? → marked?; the stored form is scrambled and unscrambles to what was typed,
    // and a cleared field stores no password at all (an empty text, which a connection takes as
    // none, where a scrambled empty one reads as a foreign password); passing through the field
    // writes nothing.
    function test_password(data) {
        const stored = data.start === "" ? "" : Scrambler.scramble(data.start)
        const paths = createTemporaryObject(pathsComponent, testCase, { password: stored })
        const editor = createTemporaryObject(passwordComponent, testCase,
                                             { target: paths, property: "password" })
        const field = named(editor, "propertyEditPasswordField")
        compare(field.echoMode, TextInput.Password)
        compare(field.width, 200)
        compare(field.text, data.start)
        if (data.text === null) {
            field.forceActiveFocus()
            keyClick(Qt.Key_Return)
            testCase.forceActiveFocus()
        } else {
            retype(field, data.text)
        }
        compare(paths.password === stored, !data.edited)
        compare(ProjectManager.shouldSave, data.edited)
        if (data.edited && data.text === "") {
            compare(paths.password, "")
        } else if (data.edited) {
            verify(!paths.password.includes(data.text))
            verify(/^([0-9a-f]{32})+#[0-9a-f]{32}$/.test(paths.password))
            compare(Scrambler.unscramble(paths.password), data.text)
        }
        compare(field.text, data.shown)
    }

    function test_badStoredPassword_data() {
        const good = Scrambler.scramble("secret")
        // Under a wrong key the padding check fails, but by chance one time in 256 it passes
        // and gives garbage: the row takes a text that fails as nearly all do.
        let other = seams.scrambleWithOtherKey("secret")
        for (let i = 0; i < 8 && Scrambler.unscramble(other) !== ""; ++i)
            other = seams.scrambleWithOtherKey("secret")
        return [
            { tag: "no #", stored: "plain text", warning: false },
            { tag: "bad hex", stored: "zz" + good.slice(2), warning: true },
            { tag: "15-byte IV", stored: good.slice(0, -2), warning: true },
            { tag: "wrong key", stored: other, warning: true },
        ]
    }

    // A stored value that cannot be unscrambled shows as an empty field and is kept until the
    // user types a new password.
    function test_badStoredPassword(data) {
        const paths = createTemporaryObject(pathsComponent, testCase,
                                            { password: data.stored })
        verify(data.stored !== "")
        if (data.warning)
            ignoreWarning(/^\[crypto\]/)
        const editor = createTemporaryObject(passwordComponent, testCase,
                                             { target: paths, property: "password" })
        const field = named(editor, "propertyEditPasswordField")
        compare(field.text, "")
        compare(paths.password, data.stored)
        retype(field, "new")
        compare(Scrambler.unscramble(paths.password), "new")
        verify(ProjectManager.shouldSave)
    }
}
