import QtQuick
import QtQuick.Controls
import QtTest
import app.dialogs

TestCase {
    id: testCase
    name: "BasicDialogs"
    visible: true
    when: windowShown
    width: 900
    height: 700

    property var calls: []
    property int behindClicks: 0

    MouseArea {
        id: behind
        anchors.left: parent.left
        anchors.top: parent.top
        width: 40
        height: 40
        onClicked: testCase.behindClicks++
    }

    function init() {
        calls = []
        behindClicks = 0
    }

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

    function buttonTexts(dialog) {
        const texts = []
        const collect = root => {
            for (let i = 0; i < root.children.length; ++i) {
                const child = root.children[i]
                if (child.clicked !== undefined && child.text !== undefined && child.visible)
                    texts.push(child.text)
                collect(child)
            }
        }
        collect(dialog.footer)
        return texts.sort()
    }

    function button(dialog, text) {
        return findItem(dialog.footer, item => item.text === text && item.visible
                        && item.clicked !== undefined)
    }

    function opened(dialog) {
        verify(dialog)
        tryCompare(dialog, "opened", true)
        waitForRendering(testCase)
        return dialog
    }

    function popupCount() {
        let count = 0
        for (let i = 0; i < Overlay.overlay.children.length; ++i)
            count += String(Overlay.overlay.children[i]).startsWith("QQuickPopupItem") ? 1 : 0
        return count
    }

    // The text wraps within 400 at words and at its own line breaks, and the dialog grows down.
    function test_okCancelWraps() {
        const brief = opened(ZelDialogs.showOkCancelDialog(testCase, "Delete", "Delete it?"))
        const label = findChild(brief, "descriptionLabel")
        compare(label.width, 400)
        compare(label.wrapMode, Text.WordWrap)
        compare(label.textFormat, Text.PlainText)
        const oneLine = label.height
        const briefHeight = brief.height
        mouseClick(button(brief, "Cancel"))
        tryVerify(() => popupCount() === 0)

        const words = "<b>Word</b> ".repeat(60) + "\nlast\nline"
        const lengthy = opened(ZelDialogs.showOkCancelDialog(testCase, "Delete", words))
        const longLabel = findChild(lengthy, "descriptionLabel")
        compare(longLabel.width, 400)
        compare(longLabel.text, words)
        verify(longLabel.lineCount >= 5, longLabel.lineCount)
        verify(longLabel.height > 4 * oneLine)
        verify(lengthy.height > briefHeight)
        mouseClick(button(lengthy, "OK"))
        tryVerify(() => popupCount() === 0)
    }

    // The opener's buttons, and only those; accept and reject by their roles.
    function test_okCancelButtons_data() {
        return [
            { tag: "ok-cancel", show: "showOkCancelDialog", buttons: ["Cancel", "OK"],
              press: "Cancel", calls: ["reject"], modal: true },
            { tag: "yes-no yes", show: "showYesNoDialog", buttons: ["No", "Yes"], press: "Yes",
              calls: ["accept"], modal: true },
            { tag: "yes-no no", show: "showYesNoDialog", buttons: ["No", "Yes"], press: "No",
              calls: ["reject"], modal: true },
            { tag: "ok alone", show: "showOkDialog", buttons: ["OK"], press: "OK",
              calls: ["accept"], modal: true },
        ]
    }

    function test_okCancelButtons(data) {
        const dialog = opened(ZelDialogs[data.show](testCase, "T", "Text",
                                                    () => calls.push("accept"),
                                                    () => calls.push("reject")))
        compare(String(dialog).startsWith("OkCancelDialog"), true, String(dialog))
        compare(dialog.modal, data.modal)
        compare(buttonTexts(dialog), data.buttons)
        mouseClick(button(dialog, data.press))
        compare(calls, data.calls)
        tryVerify(() => popupCount() === 0)
    }

    // As wide as the message plus the padding, even under a wider title; at most 600.
    function test_messageWidth_data() {
        return [
            { tag: "one word", text: "Saved", title: "A title much wider than the word itself",
              wide: false },
            { tag: "lengthy line", text: "a rather lengthy message ".repeat(20), title: "T",
              wide: true },
            { tag: "markup", text: "<h1>" + "x".repeat(10) + "</h1>", title: "T", wide: false },
        ]
    }

    function test_messageWidth(data) {
        const dialog = opened(ZelDialogs.showMessageDialog(testCase, data.title, data.text))
        const label = findChild(dialog, "messageLabel")
        compare(label.textFormat, Text.PlainText)
        compare(label.wrapMode, Text.Wrap)
        compare(label.text, data.text)
        if (data.wide) {
            compare(dialog.width, 600)
            verify(label.lineCount > 1)
        } else {
            compare(dialog.width, label.implicitWidth + 2 * dialog.padding)
            verify(dialog.width < 600)
            compare(label.lineCount, 1)
        }
        mouseClick(button(dialog, "OK"))
        tryVerify(() => popupCount() === 0)
    }

    // The window behind a message stays usable.
    function test_messageIsNotModal() {
        const dialog = opened(ZelDialogs.showMessageDialog(testCase, "Note", "Still usable"))
        compare(dialog.modal, false)
        mouseClick(behind)
        compare(behindClicks, 1)
        // A press outside may close it, as any dialog.
        if (popupCount() > 0)
            dialog.close()
        tryVerify(() => popupCount() === 0)
    }

    // Message and input dialogs end their own lives once closed, also when no service wired them.
    function test_destroyItselfOnClose_data() {
        return [
            { tag: "message", type: "MessageDialog", properties: { text: "bye" } },
            { tag: "input", type: "InputDialog", properties: { text: "bye" } },
        ]
    }

    function test_destroyItselfOnClose(data) {
        const dialog = ZelDialogs.createObject("app.dialogs", data.type, testCase,
                                               data.properties)
        verify(dialog)
        dialog.open()
        opened(dialog)
        const probe = Qt.createQmlObject("import QtQml; QtObject { property QtObject target }",
                                         testCase)
        probe.target = dialog
        dialog.close()
        tryVerify(() => probe.target === null)
        probe.destroy()
    }

    // The field holds the focus, mirrors `text` both ways and accepts on Enter.
    function test_inputMirrorsText() {
        const dialog = opened(ZelDialogs.showInputDialog(testCase, "Name", "ab",
                                                         d => calls.push(d.text)))
        const field = findChild(dialog, "inputField")
        tryVerify(() => field.activeFocus)
        compare(field.text, "ab")
        keyClick(Qt.Key_End)
        keyClick(Qt.Key_C)
        compare(dialog.text, "abc")
        dialog.text = "set"
        compare(field.text, "set")
        keyClick(Qt.Key_D)
        compare(dialog.text, "setd")
        keyClick(Qt.Key_Enter)
        compare(calls, ["setd"])
        tryVerify(() => popupCount() === 0)
        compare(calls, ["setd"])
    }
}
