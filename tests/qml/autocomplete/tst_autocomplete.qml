import QtQuick
import QtTest
import QtQuick.Controls.Fusion
import FusionTweaks
import app.components
import app.core
import zel.core

TestCase {
    id: testCase

    name: "AutoComplete"
    width: 500
    height: 400
    visible: true
    when: windowShown

    Component {
        id: editorComponent

        ExpressionEditor {
            width: 300
        }
    }

    QtObject {
        id: watcher

        property QtObject watched
    }

    SignalSpy {
        id: edited

        signalName: "expressionEdited"
    }

    SignalSpy {
        id: finished

        signalName: "editingFinished"
    }

    function init() {
        for (const name of ["Temp1", "Temp2", "Temp10", "Pressure"])
            fixture.parameter(name, 0)
    }

    function cleanup() {
        fixture.clear()
    }

    // An editor holding `text` with the cursor at `cursor` (the end when not given).
    function editorWith(text, cursor) {
        const editor = createTemporaryObject(editorComponent, testCase, { expression: text })
        editor.forceActiveFocus()
        editor.cursorPosition = cursor ?? text.length
        edited.target = editor
        finished.target = editor
        edited.clear()
        finished.clear()
        return editor
    }

    function listed(editor) {
        const list = editor.autoCompletePopup.contentList
        const result = []
        for (let row = 0; row < list.count; ++row)
            result.push(list.model.get(row).name)
        return result
    }

    function openList(editor) {
        keyClick(Qt.Key_Space, Qt.ControlModifier)
    }

    function test_wordBeforeTheCursor() {
        const editor = editorWith("x + tem")
        openList(editor)
        const popup = editor.autoCompletePopup
        verify(popup)
        tryVerify(() => popup.opened)
        compare(listed(editor), ["Temp1", "Temp2", "Temp10"])
        compare(popup.contentList.currentIndex, 0)
        // Placed at the bottom-right corner of the cursor, 150 wide, as tall as its entries.
        compare(popup.x, editor.cursorRectangle.right)
        compare(popup.y, editor.cursorRectangle.bottom)
        compare(popup.contentList.width, 150)
        compare(popup.contentHeight, popup.contentList.contentHeight)
        verify(popup.contentList.contentHeight > 0)
        // The popup leaves the keyboard with the editor.
        verify(editor.activeFocus)

        keyClick(Qt.Key_Down)
        keyClick(Qt.Key_Down)
        compare(popup.contentList.currentIndex, 2)
        keyClick(Qt.Key_Return)
        compare(editor.text, "x + Temp10")
        compare(editor.expression, "x + Temp10")
        compare(editor.cursorPosition, 10)
        compare(edited.count, 1)
        compare(finished.count, 1)
        compare(editor.autoCompletePopup, null)
    }

    function test_noMatchListsEverything_data() {
        return [
            { tag: "unknown word", text: "xyz", inserted: "Pressure" },
            { tag: "space", text: "a ", inserted: "a Pressure" },
            { tag: "dot", text: "a.", inserted: "a.Pressure" },
            { tag: "bracket", text: "f(", inserted: "f(Pressure" },
            { tag: "micro sign", text: "1 µ", inserted: "1 µPressure" },
        ]
    }

    function test_noMatchListsEverything(data) {
        const editor = editorWith(data.text)
        openList(editor)
        compare(listed(editor), ["Pressure", "Temp1", "Temp2", "Temp10"])
        keyClick(Qt.Key_Return)
        compare(editor.text, data.inserted)
        compare(editor.cursorPosition, editor.length)
    }

    function test_uniqueWordCompletesAtOnce() {
        const editor = editorWith("y = 2 * ress")
        openList(editor)
        compare(editor.text, "y = 2 * Pressure")
        compare(editor.autoCompletePopup, null)
        compare(edited.count, 1)
        compare(finished.count, 1)
    }

    function test_typingDownToOneEntryDoesNotInsert() {
        const editor = editorWith("x + T")
        openList(editor)
        compare(listed(editor), ["Temp1", "Temp2", "Temp10"])
        for (const character of "emp2")
            keyClick(character)
        compare(editor.text, "x + Temp2")
        verify(editor.autoCompletePopup)
        compare(listed(editor), ["Temp2"])
        // A cursor move reseeds too.
        editor.cursorPosition = 5
        compare(listed(editor), ["Temp1", "Temp2", "Temp10"])
    }

    function test_typingGoesOnWhileTheListIsOpen() {
        const editor = editorWith("a")
        openList(editor)
        verify(editor.autoCompletePopup)
        for (const character of " + Pr")
            keyClick(character)
        compare(editor.text, "a + Pr")
        compare(listed(editor), ["Pressure"])
        keyClick(Qt.Key_Return)
        compare(editor.text, "a + Pressure")
    }

    function test_cursorInsideAWord() {
        const editor = editorWith("Temp", 3)
        openList(editor)
        compare(listed(editor), ["Temp1", "Temp2", "Temp10"])
        keyClick(Qt.Key_Return)
        compare(editor.text, "Temp1p")
        compare(editor.cursorPosition, 5)
    }

    function test_clickAcceptsAnEntry() {
        const editor = editorWith("Tem")
        mouseClick(findChild(editor, "completionButton"))
        const popup = editor.autoCompletePopup
        compare(listed(editor), ["Pressure", "Temp1", "Temp2", "Temp10"])
        tryVerify(() => popup.opened)
        const entry = popup.contentList.itemAtIndex(0)
        compare(entry.text, "Pressure")
        mouseClick(entry)
        compare(editor.text, "Pressure")
        compare(editor.autoCompletePopup, null)
    }

    function test_hiddenParametersAreOffered() {
        Context.paramMap.Temp2.createComponent(Parameter.CID_Gui).visible = false
        const editor = editorWith("Tem")
        openList(editor)
        compare(listed(editor), ["Temp1", "Temp2", "Temp10"])
    }

    function test_withoutParameters() {
        fixture.clear()
        const editor = editorWith("a")
        openList(editor)
        const popup = editor.autoCompletePopup
        verify(popup)
        compare(popup.contentList.count, 0)
        keyClick(Qt.Key_Return)
        compare(finished.count, 1)
        compare(editor.text, "a")
    }

    function test_theListEndsWithItsPopup() {
        const editor = editorWith("T")
        openList(editor)
        const popup = editor.autoCompletePopup
        watcher.watched = popup
        popup.close()
        compare(editor.autoCompletePopup, null)
        tryCompare(watcher, "watched", null)
        // A new list starts afresh at the top.
        openList(editor)
        verify(editor.autoCompletePopup !== popup)
        compare(editor.autoCompletePopup.contentList.currentIndex, 0)
        verify(!editor.autoCompletePopup.uniqueResult)
    }
}
