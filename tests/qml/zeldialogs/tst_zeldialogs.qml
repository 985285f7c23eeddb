import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtTest
import app.dialogs

TestCase {
    id: testCase
    name: "ZelDialogs"
    visible: true
    when: windowShown
    width: 800
    height: 600

    property var calls: []

    function init() {
        calls = []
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

        ignoreWarning(/Failed to create component: app.components NoSuchDialog/)
        compare(ZelDialogs.createObject("app.components", "NoSuchDialog", testCase, {}), null)
        ignoreWarning(/Failed to create component: no.such.module DialogBase/)
        compare(ZelDialogs.createObject("no.such.module", "DialogBase", testCase), null)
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
        ]
    }

    function test_buttons(data) {
        ZelDialogs[data.show](testCase, "Question", "Go on?",
                              dialog => calls.push("accept"), dialog => calls.push("cancel"))
        compare(popupCount(), 1)
        const pressed = placedButton(data.press)
        verify(findItem(Overlay.overlay, item => item.text === "Go on?"))
        mouseClick(pressed)
        compare(calls, data.calls)
        // Closed and gone.
        tryVerify(() => popupCount() === 0)
    }

    function test_messageDialog() {
        ZelDialogs.showMessageDialog(testCase, "Note", "<b>plain</b>",
                                     dialog => calls.push(dialog.title))
        placedButton("OK")
        const label = findItem(Overlay.overlay, item => item.text === "<b>plain</b>")
        compare(label.textFormat, Text.PlainText)
        keyClick(Qt.Key_Escape)
        compare(calls, ["Note"])
        tryVerify(() => popupCount() === 0)
    }

    function test_inputDialog() {
        ZelDialogs.showInputDialog(testCase, "Name", "first",
                                   dialog => calls.push(dialog.text),
                                   dialog => calls.push("rejected"))
        placedButton("OK")
        const field = findItem(Overlay.overlay, item => item.selectAll !== undefined)
        verify(field)
        compare(field.text, "first")
        field.forceActiveFocus()
        field.selectAll()
        keyClick(Qt.Key_X)
        keyClick(Qt.Key_Return)
        compare(calls, ["x"])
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

    // Opening goes to Qt's chooser; saving, on a platform without a file dialog of its own (as
    // here), to the save dialog of ours, which takes a new name and hands back its file URL.
    function test_openFileDialog_data() {
        return [
            { tag: "no properties", properties: undefined, mode: FileDialog.OpenFile },
            { tag: "open", properties: { fileMode: FileDialog.OpenFile, title: "Pick" },
              mode: FileDialog.OpenFile },
            { tag: "save", properties: { fileMode: FileDialog.SaveFile, title: "Keep",
                                         nameFilters: ["Text (*.txt)"],
                                         currentFolder: "file:///tmp" },
              mode: FileDialog.SaveFile },
        ]
    }

    function test_openFileDialog(data) {
        let accepted = null
        const dialog = ZelDialogs.showOpenFileDialog(testCase, data.properties,
                                                     d => accepted = String(d.selectedFile),
                                                     d => calls.push("cancel"))
        verify(dialog)
        compare(dialog.fileMode, data.mode)
        tryVerify(() => popupCount() === 1)
        if (data.mode !== FileDialog.SaveFile) {
            compare(dialog.objectName === "saveFileDialog", false)
            keyClick(Qt.Key_Escape)
            tryCompare(testCase, "calls", ["cancel"])
            tryVerify(() => popupCount() === 0)
            return
        }
        compare(dialog.objectName, "saveFileDialog")
        compare(dialog.title, "Keep")
        tryVerify(() => findChild(dialog, "fileNameField").activeFocus)
        const name = "zeldialogs-" + Date.now()
        findChild(dialog, "fileNameField").text = name
        keyClick(Qt.Key_Return)
        tryCompare(testCase, "calls", [])
        tryVerify(() => accepted !== null)
        compare(accepted, "file:///tmp/" + name + ".txt")
        tryVerify(() => popupCount() === 0)
    }

    function test_customDialogOfMissingType() {
        ignoreWarning(/Failed to create component: app.dialogs Nothing/)
        ZelDialogs.customDialogHelper(testCase, "app.dialogs", "Nothing", {})
        compare(popupCount(), 0)
    }
}
