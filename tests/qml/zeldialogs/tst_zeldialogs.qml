import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtTest
import app.dialogs
import zel.core
import zel.utils

TestCase {
    id: testCase
    name: "ZelDialogs"
    visible: true
    when: windowShown
    width: 800
    height: 600

    property var calls: []
    // A dialog that a failed case may leave open, closed before the next case.
    property var leftOpen: null

    function init() {
        calls = []
    }

    function cleanup() {
        if (leftOpen && leftOpen.opened)
            leftOpen.close()
        leftOpen = null
    }

    // The first item below `root` (depth first) for which `test` holds.
    function findItem(root, test) {
        for (let i = 0; i < root.children.length; ++i) {
            const child = root.children[i]
            if (test(child))
                return child
            const found = findItem(child, test)
            if (found)
                return found
        }
        return null
    }

    function button(text) {
        return findItem(Overlay.overlay, item => item.text === text && item.visible
                        && item.clicked !== undefined)
    }

    // The button once its box has laid it out.
    function placedButton(text) {
        tryVerify(() => button(text) !== null && button(text).width > 0)
        waitForRendering(testCase)
        return button(text)
    }

    function popupCount() {
        let count = 0
        for (let i = 0; i < Overlay.overlay.children.length; ++i)
            count += String(Overlay.overlay.children[i]).startsWith("QQuickPopupItem") ? 1 : 0
        return count
    }

    Component {
        id: looseItem
        Item {}
    }

    function failureLines() {
        return fixture.recordedMessages().filter(line => line.startsWith("critical: ")
                                                 || line.startsWith("info: "))
    }

    function test_createObject() {
        const dialog = ZelDialogs.createObject("app.components", "DialogBase", testCase,
                                               { title: "Made", width: 200, height: 100 })
        verify(dialog)
        compare(dialog.title, "Made")
        // Moved into the overlay of the window it was made on, and centred there.
        compare(dialog.parent, Overlay.overlay)
        dialog.open()
        tryCompare(dialog, "opened", true)
        compare([dialog.x, dialog.y], [300, 250])
        dialog.destroy()

        // Properties left out, undefined or null: the type's own values.
        for (const properties of [undefined, null]) {
            const plain = ZelDialogs.createObject("app.components", "DialogBase", testCase,
                                                  properties)
            verify(plain)
            compare(plain.title, "")
            plain.destroy()
        }
    }

    // Two requests, one compilation: the cache holds ZelQml's component under "module.Type".
    function test_componentCache() {
        const component = ZelDialogs.getComponent("app.dialogs", "OkCancelDialog")
        verify(component)
        compare(component.status, Component.Ready)
        compare(ZelDialogs.componentCache["app.dialogs.OkCancelDialog"], component)
        compare(ZelDialogs.getComponent("app.dialogs", "OkCancelDialog"), component)
        const first = ZelDialogs.createObject("app.dialogs", "OkCancelDialog", testCase,
                                              { text: "one" })
        const second = ZelDialogs.createObject("app.dialogs", "OkCancelDialog", testCase,
                                               { text: "two" })
        verify(first && second && first !== second)
        compare([first.text, second.text], ["one", "two"])
        first.destroy()
        second.destroy()
    }

    // A type that cannot be made is told at its first request (critical, then its errors as an
    // info line) and never again; no object either time.
    function test_createObjectFails_data() {
        return [
            { tag: "unknown type", module: "app.components", type: "NoSuchDialog",
              key: "app.components.NoSuchDialog", errors: true },
            { tag: "unknown module", module: "no.such.module", type: "DialogBase",
              key: "no.such.module.DialogBase", errors: true },
            // Refused before it becomes QML text: nothing is compiled, nothing to explain.
            { tag: "name with a space", module: "app.dialogs", type: "Ok Dialog",
              key: "app.dialogs.Ok Dialog", errors: false },
            { tag: "name with braces", module: "app.dialogs", type: "Item{}",
              key: "app.dialogs.Item{}", errors: false },
            { tag: "name with a newline", module: "app.dialogs\nimport QtQml", type: "Item",
              key: "app.dialogs\nimport QtQml.Item", errors: false },
        ]
    }

    function test_createObjectFails(data) {
        fixture.recordMessages()
        compare(ZelDialogs.createObject(data.module, data.type, testCase, {}), null)
        const lines = failureLines()
        compare(lines[0], "critical: Failed to create component: " + data.key)
        compare(lines.length, data.errors ? 2 : 1)
        if (data.errors)
            verify(lines[1].startsWith("info: ") && lines[1].length > 10, lines[1])

        fixture.recordMessages()
        compare(ZelDialogs.createObject(data.module, data.type, testCase, {}), null)
        compare(ZelDialogs.customDialogHelper(testCase, data.module, data.type, {},
                                              d => calls.push("accept"),
                                              d => calls.push("cancel")), null)
        compare(failureLines(), [])
        compare(popupCount(), 0)
        compare(calls, [])
    }

    // The help front end opens a window of its own on the window of the asking view, with the
    // link given and the first page's title in place of the one asked for.
    function test_helpFrontEnd() {
        const help = ZelDialogs.showHelpDialog(testCase, "Help", "class:zel%3A%3AParameter")
        verify(help)
        compare(help.text, "class:zel%3A%3AParameter")
        compare(help.title, "zel::Parameter - Help")
        verify(help.visible)
        compare(popupCount(), 0)
        help.close()
        compare(calls, [])
        // The help window took the activation; the dialogs after this one need it back.
        testCase.Window.window.requestActivate()
        tryVerify(() => testCase.Window.window.active)
    }

    // The parameter dialog's front end hands the parameter and the kind on, -1 without one.
    function test_parameterPropertiesFrontEnd() {
        const p = fixture.parameter("Feed", 1)
        const properties = ZelDialogs.showParameterPropertiesDialog(testCase, p)
        verify(properties)
        compare(properties.parameter, p)
        compare(properties.initialComponentId, -1)
        properties.close()
        const filters = ZelDialogs.showParameterPropertiesDialog(testCase, p,
                                                                 Parameter.CID_FilterChain)
        compare(filters.initialComponentId, Parameter.CID_FilterChain)
        filters.close()
    }

    // The property editor's front end: target, title, callbacks and the optional right.
    function test_propertyEditorFrontEnd() {
        const p = fixture.parameter("Feed", 1)
        const editor = ZelDialogs.showPropertyEditorDialog(testCase, p, "Props",
                                                           d => calls.push("accept"),
                                                           d => calls.push("cancel"))
        compare(editor.target, p)
        compare(editor.title, "Props")
        compare(editor.requiredRight, "")
        editor.reject()
        compare(calls, ["cancel"])
        const gated = ZelDialogs.showPropertyEditorDialog(testCase, p, "Props", null, null,
                                                          "editDashboard")
        compare(gated.requiredRight, "editDashboard")
        gated.close()
    }

    // A required property left out: no dialog, and the service says nothing of its own.
    function test_requiredPropertyMissing() {
        fixture.recordMessages()
        compare(ZelDialogs.createObject("app.dialogs", "InputDialog", testCase, { title: "T" }),
                null)
        compare(ZelDialogs.customDialogHelper(testCase, "app.dialogs", "InputDialog", {},
                                              d => calls.push("accept")), null)
        compare(failureLines().filter(line => line.includes("Failed to create component")), [])
        compare(popupCount(), 0)
    }

    function test_lazyComponentMaker() {
        const make = ZelDialogs.lazyComponentMaker("app.dialogs", "MessageDialog")
        const component = make()
        compare(component.status, Component.Ready)
        compare(make(), component)

        const broken = ZelDialogs.lazyComponentMaker("app.dialogs", "NoSuchLazyDialog")
        fixture.recordMessages()
        const failed = broken()
        compare(failed.status, Component.Error)
        compare(broken(), failed)
        // Told on every call while in error.
        const lines = failureLines().filter(line => line.startsWith("critical: "))
        compare(lines.length, 2)
        verify(lines[0].startsWith("critical: Error loading component "), lines[0])
        verify(lines[0].includes("NoSuchLazyDialog"), lines[0])
    }

    // An object in no window: the dialog goes on the window with the focus.
    function test_callerInNoWindow() {
        const loose = looseItem.createObject(null)
        tryVerify(() => PlatformDialogs.focusWindow() !== null)
        const dialog = ZelDialogs.showOkCancelDialog(loose, "Loose", "Where?",
                                                     d => calls.push("accept"))
        verify(dialog)
        compare(dialog.parent, Overlay.overlay)
        mouseClick(placedButton("OK"))
        compare(calls, ["accept"])
        tryVerify(() => popupCount() === 0)
        loose.destroy()
    }

    function test_buttons_data() {
        return [
            { tag: "ok-cancel accepted", show: "showOkCancelDialog", press: "OK",
              calls: ["accept"] },
            { tag: "ok-cancel cancelled", show: "showOkCancelDialog", press: "Cancel",
              calls: ["cancel"] },
            { tag: "yes-no yes", show: "showYesNoDialog", press: "Yes", calls: ["accept"] },
            { tag: "yes-no no", show: "showYesNoDialog", press: "No", calls: ["cancel"] },
            { tag: "ok", show: "showOkDialog", press: "OK", calls: ["accept"] },
            { tag: "ok-cancel without callbacks", show: "showOkCancelDialog", press: "OK",
              calls: [], noCallbacks: true },
        ]
    }

    function test_buttons(data) {
        const dialog = data.noCallbacks
                ? ZelDialogs[data.show](testCase, "Question", "Go on?")
                : ZelDialogs[data.show](testCase, "Question", "Go on?",
                                        dialog => calls.push("accept"),
                                        dialog => calls.push("cancel"))
        verify(dialog)
        compare(dialog.title, "Question")
        compare(popupCount(), 1)
        const pressed = placedButton(data.press)
        verify(findItem(Overlay.overlay, item => item.text === "Go on?"))
        mouseClick(pressed)
        compare(calls, data.calls)
        // Closed and gone.
        tryVerify(() => popupCount() === 0)
    }

    // One callback for both ends, run once however the message ends.
    function test_messageDialog_data() {
        return [ { tag: "ok", key: null }, { tag: "escape", key: Qt.Key_Escape } ]
    }

    function test_messageDialog(data) {
        const dialog = ZelDialogs.showMessageDialog(testCase, "Note", "<b>plain</b>",
                                                    dialog => calls.push(dialog.title))
        verify(dialog)
        compare(dialog.modal, false)
        const ok = placedButton("OK")
        const label = findItem(Overlay.overlay, item => item.text === "<b>plain</b>")
        compare(label.textFormat, Text.PlainText)
        if (data.key === null) {
            mouseClick(ok)
        } else {
            dialog.forceActiveFocus()
            keyClick(data.key)
        }
        compare(calls, ["Note"])
        tryVerify(() => popupCount() === 0)
        compare(calls, ["Note"])
    }

    // `text` is what the field shows; Enter accepts as OK does, once.
    function test_inputDialog_data() {
        return [
            { tag: "typed, Return", initial: "first", typed: Qt.Key_X, end: "return",
              calls: ["accept:x"] },
            { tag: "empty, OK", initial: "", typed: null, end: "OK", calls: ["accept:"] },
            { tag: "typed, Cancel", initial: "first", typed: Qt.Key_X, end: "Cancel",
              calls: ["reject:x"] },
        ]
    }

    function test_inputDialog(data) {
        const dialog = ZelDialogs.showInputDialog(testCase, "Name", data.initial,
                                                  dialog => calls.push("accept:" + dialog.text),
                                                  dialog => calls.push("reject:" + dialog.text))
        verify(dialog)
        placedButton("OK")
        const field = findChild(dialog, "inputField")
        verify(field)
        compare(field.text, data.initial)
        tryVerify(() => field.activeFocus)
        if (data.typed !== null) {
            field.selectAll()
            keyClick(data.typed)
            compare(dialog.text, "x")
        }
        if (data.end === "return")
            keyClick(Qt.Key_Return)
        else
            mouseClick(placedButton(data.end))
        compare(calls, data.calls)
        tryVerify(() => popupCount() === 0)
        compare(calls, data.calls)
    }

    // The platform's colour chooser, Qt's own here: titled, on the colour asked for.
    function test_colorDialog() {
        const dialog = ZelDialogs.showColorDialog(testCase, { selectedColor: "#ff0000" },
                                                  d => calls.push("accept"),
                                                  d => calls.push("cancel"))
        verify(dialog)
        compare(dialog.title, "Select a color")
        compare(dialog.selectedColor, "#ff0000")
        compare(dialog.parentWindow, testCase.Window.window)
        tryVerify(() => popupCount() === 1)
        keyClick(Qt.Key_Escape)
        tryCompare(testCase, "calls", ["cancel"])
        tryVerify(() => popupCount() === 0)
    }

    // The pickers of the module, opened on the opener's choice; Escape cancels them.
    function test_pickers_data() {
        return [
            { tag: "colour", title: "Select a color",
              open: () => ZelDialogs.showColorPickerDialog(testCase, "#ff0000",
                                                           d => calls.push("accept"),
                                                           d => calls.push("cancel")),
              check: d => Qt.colorEqual(d.selectedColor, "#ff0000") },
            { tag: "font", title: "Select a font",
              open: () => ZelDialogs.showFontPickerDialog(testCase, "DejaVu Sans",
                                                          d => calls.push("accept"),
                                                          d => calls.push("cancel")),
              check: d => d.selectedFont === "DejaVu Sans" },
        ]
    }

    function test_pickers(data) {
        const dialog = data.open()
        verify(dialog)
        compare(dialog.title, data.title)
        verify(data.check(dialog))
        compare(dialog.parent, Overlay.overlay)
        tryCompare(dialog, "opened", true)
        dialog.forceActiveFocus()
        keyClick(Qt.Key_Escape)
        compare(calls, ["cancel"])
        tryVerify(() => popupCount() === 0)
    }

    // The opener's object itself reaches the dialog, with the window added; an empty one counts.
    function test_nativeDialogTakesTheCallersObject() {
        const properties = {}
        const dialog = ZelDialogs.showFolderDialog(testCase, properties, null,
                                                   d => calls.push("cancel"))
        verify(dialog)
        compare(properties.parentWindow, testCase.Window.window)
        compare(Object.keys(properties), ["parentWindow"])
        tryVerify(() => popupCount() === 1)
        keyClick(Qt.Key_Escape)
        tryCompare(testCase, "calls", ["cancel"])
        tryVerify(() => popupCount() === 0)
    }

    function test_folderDialog() {
        ZelDialogs.showFolderDialog(testCase, { currentFolder: "file:///tmp" },
                                    dialog => calls.push("accept"),
                                    dialog => calls.push(String(dialog.currentFolder)))
        // Qt's own chooser shows inside the window here, as a popup.
        tryVerify(() => popupCount() === 1)
        keyClick(Qt.Key_Escape)
        tryCompare(testCase, "calls", ["file:///tmp"])
    }

    function test_folderDialogStartsInDocuments() {
        let folder = ""
        ZelDialogs.showFolderDialog(testCase, undefined, null,
                                    dialog => folder = dialog.currentFolder)
        tryVerify(() => popupCount() === 1)
        keyClick(Qt.Key_Escape)
        tryVerify(() => String(folder).startsWith("file:///"))
        tryVerify(() => popupCount() === 0)
    }

    // Saving, opening one file and opening several, on a platform without a file dialog of its
    // own (as here), go to the file dialog of ours, which takes a typed name or path and hands
    // back its file URL; opening takes only a file that is there.
    function test_openFileDialog_data() {
        return [
            { tag: "no properties", properties: undefined, mode: FileDialog.OpenFile,
              name: "openFileDialog", typed: null },
            { tag: "open", properties: { fileMode: FileDialog.OpenFile, title: "Pick",
                                         nameFilters: ["Text (*.txt)"],
                                         currentFolder: "file:///tmp" },
              mode: FileDialog.OpenFile, name: "openFileDialog", typed: "existing" },
            { tag: "open by path", properties: { fileMode: FileDialog.OpenFile, title: "Pick" },
              mode: FileDialog.OpenFile, name: "openFileDialog", typed: "path" },
            { tag: "open missing", properties: { fileMode: FileDialog.OpenFile, title: "Pick",
                                                 currentFolder: "file:///tmp" },
              mode: FileDialog.OpenFile, name: "openFileDialog", typed: "missing" },
            { tag: "save", properties: { fileMode: FileDialog.SaveFile, title: "Keep",
                                         nameFilters: ["Text (*.txt)"],
                                         currentFolder: "file:///tmp" },
              mode: FileDialog.SaveFile, name: "saveFileDialog", typed: "new" },
            { tag: "several", properties: { fileMode: FileDialog.OpenFiles, title: "Pick" },
              mode: FileDialog.OpenFiles, name: "openFileDialog", typed: null },
        ]
    }

    // The modes the service names by value are FileDialog's.
    function test_fileModesByValue() {
        compare(ZelDialogs.openFileMode, FileDialog.OpenFile)
        compare(ZelDialogs.saveFileMode, FileDialog.SaveFile)
    }

    function test_openFileDialog(data) {
        let accepted = null
        const dialog = ZelDialogs.showOpenFileDialog(testCase, data.properties,
                                                     d => accepted = String(d.selectedFile),
                                                     d => calls.push("cancel"))
        verify(dialog)
        compare(dialog.fileMode, data.mode)
        tryVerify(() => popupCount() === 1)
        if (data.name === "") {
            verify(dialog.objectName !== "saveFileDialog" && dialog.objectName !== "openFileDialog")
            keyClick(Qt.Key_Escape)
            tryCompare(testCase, "calls", ["cancel"])
            tryVerify(() => popupCount() === 0)
            return
        }
        compare(dialog.objectName, data.name)
        if (data.properties)
            compare(dialog.title, data.properties.title)
        const field = findChild(dialog, "fileNameField")
        tryVerify(() => field.activeFocus)
        if (data.typed === null) {
            keyClick(Qt.Key_Escape)
            tryCompare(testCase, "calls", ["cancel"])
            tryVerify(() => popupCount() === 0)
            return
        }
        const name = "zeldialogs-" + Date.now()
        if (data.typed === "existing" || data.typed === "path")
            verify(File.save("/tmp/" + name + ".txt", "x"))
        // A typed path needs no key to reach its field: the name field takes it as it is.
        field.text = data.typed === "path" ? "/tmp/" + name + ".txt"
                   : data.typed === "new" ? name : name + ".txt"
        keyClick(Qt.Key_Return)
        if (data.typed === "missing") {
            tryCompare(findChild(dialog, "saveFileProblem"), "visible", true)
            compare(findChild(dialog, "saveFileProblem").text,
                    "There is no file /tmp/" + name + ".txt.")
            compare(accepted, null)
            keyClick(Qt.Key_Escape)
            tryCompare(testCase, "calls", ["cancel"])
            tryVerify(() => popupCount() === 0)
            return
        }
        tryCompare(testCase, "calls", [])
        tryVerify(() => accepted !== null)
        compare(accepted, "file:///tmp/" + name + ".txt")
        tryVerify(() => popupCount() === 0)
    }

    // Opening several files: names in double quotes (or one name without), each an existing
    // file, else nothing is opened; the list's clicks put a name in and take it out again.
    function test_openSeveralFiles_data() {
        return [
            { tag: "two in quotes", typed: "\"%1-a.txt\" \"%1-b.txt\"", opened: ["a", "b"] },
            { tag: "one without quotes", typed: "%1-b.txt", opened: ["b"] },
            { tag: "one in quotes", typed: " \"%1-a.txt\" ", opened: ["a"] },
            { tag: "picked, one taken out again", picks: ["a", "b", "a"], shown: "%1-b.txt",
              opened: ["b"] },
            { tag: "picked", picks: ["b", "a"], shown: "\"%1-b.txt\" \"%1-a.txt\"",
              opened: ["b", "a"] },
            { tag: "one missing", typed: "\"%1-a.txt\" \"%1-none.txt\"",
              problem: "There is no file /tmp/%1-none.txt." },
        ]
    }

    function test_openSeveralFiles(data) {
        const stem = "zeldialogs-several-" + Date.now()
        for (const name of ["a", "b"])
            verify(File.save("/tmp/" + stem + "-" + name + ".txt", name))
        let accepted = null
        const dialog = ZelDialogs.showOpenFileDialog(testCase, { fileMode: FileDialog.OpenFiles,
                                                                 title: "Pick",
                                                                 currentFolder: "file:///tmp" },
                                                     d => accepted = {
                                                         files: Array.from(d.selectedFiles,
                                                                           String),
                                                         file: String(d.selectedFile) },
                                                     d => calls.push("cancel"))
        verify(dialog)
        leftOpen = dialog
        compare(dialog.objectName, "openFileDialog")
        compare(findChild(dialog, "saveButton").text, "Open")
        const field = findChild(dialog, "fileNameField")
        tryVerify(() => field.activeFocus)
        if (data.picks) {
            for (const pick of data.picks)
                dialog.pickName(stem + "-" + pick + ".txt")
            compare(field.text, data.shown.arg(stem))
        } else {
            field.text = data.typed.arg(stem)
        }
        keyClick(Qt.Key_Return)
        if (data.problem) {
            tryCompare(findChild(dialog, "saveFileProblem"), "visible", true)
            compare(findChild(dialog, "saveFileProblem").text, data.problem.arg(stem))
            compare(accepted, null)
            keyClick(Qt.Key_Escape)
            tryCompare(testCase, "calls", ["cancel"])
            tryVerify(() => popupCount() === 0)
            return
        }
        tryVerify(() => accepted !== null)
        const urls = data.opened.map(name => "file:///tmp/" + stem + "-" + name + ".txt")
        compare(accepted.files, urls)
        compare(accepted.file, urls[0])
        tryVerify(() => popupCount() === 0)
    }

    // Both modes lay out one dialog: the folder field, the list, the name and, with filters, the
    // type, each label beside its own field and none over another.
    function test_fileDialogLayout_data() {
        return [
            { tag: "save", mode: FileDialog.SaveFile, filters: ["Text (*.txt)"], button: "Save" },
            { tag: "open", mode: FileDialog.OpenFile, filters: ["Text (*.txt)"], button: "Open" },
            { tag: "save without filters", mode: FileDialog.SaveFile, filters: [],
              button: "Save" },
        ]
    }

    function test_fileDialogLayout(data) {
        const dialog = ZelDialogs.showOpenFileDialog(testCase, { fileMode: data.mode,
                                                                 title: "Layout",
                                                                 nameFilters: data.filters,
                                                                 currentFolder: "file:///tmp" })
        verify(dialog)
        leftOpen = dialog
        tryVerify(() => dialog.opened)
        waitForRendering(testCase)
        // Labels by their text: what the user reads.
        const rect = name => {
            const item = name === "fileNameLabel" || name === "typeLabel"
                       ? findItem(dialog.contentItem,
                                  i => i.text === (name === "typeLabel" ? "Type" : "File name"))
                       : findChild(dialog, name)
            verify(item, name)
            const p = item.mapToItem(null, 0, 0)
            return { item: item, x: p.x, y: p.y, w: item.width, h: item.height }
        }
        const overlaps = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w
                         && a.y < b.y + b.h && b.y < a.y + a.h
        const nameLabel = rect("fileNameLabel")
        const nameField = rect("fileNameField")
        const typeLabel = rect("typeLabel")
        const typeBox = rect("typeBox")
        verify(findChild(dialog, "folderField").visible)
        compare(findChild(dialog, "saveButton").text, data.button)
        compare(typeLabel.item.visible, data.filters.length > 0)
        compare(typeBox.item.visible, data.filters.length > 0)
        verify(nameLabel.item.visible)
        for (const r of [nameLabel, nameField, typeLabel, typeBox])
            verify(!r.item.visible || r.item.implicitWidth <= r.w + 0.5,
                   r.item.objectName + " " + r.item.implicitWidth + " > " + r.w)
        if (data.filters.length > 0) {
            verify(!overlaps(nameLabel, typeLabel),
                   "labels " + JSON.stringify([nameLabel.y, nameLabel.h, typeLabel.y, typeLabel.h]))
            verify(!overlaps(typeLabel, nameField))
            verify(!overlaps(nameLabel, typeBox))
            // Each label on its field's row.
            verify(Math.abs((typeLabel.y + typeLabel.h / 2) - (typeBox.y + typeBox.h / 2)) < 4)
        }
        verify(Math.abs((nameLabel.y + nameLabel.h / 2) - (nameField.y + nameField.h / 2)) < 4)
        dialog.close()
        tryVerify(() => popupCount() === 0)
    }
}
