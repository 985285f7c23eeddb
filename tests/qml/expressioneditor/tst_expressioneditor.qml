import QtQuick
import QtTest
import QtQuick.Controls.Fusion
import FusionTweaks
import QtQuick.Layouts
import app.components
import app.core
import zel.core

TestCase {
    id: testCase

    name: "ExpressionEditor"
    width: 400
    height: 300
    visible: true
    when: windowShown

    QtObject {
        id: model

        property string expression: "a + b"
    }

    Component {
        id: editorComponent

        Column {
            property alias editor: editor
            property alias before: before
            property alias after: after

            TextField { id: before }

            ExpressionEditor {
                id: editor

                width: 300
                expression: model.expression
                onExpressionEdited: model.expression = editor.expression
            }

            TextField { id: after }
        }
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
        model.expression = "a + b"
        ProjectManager.shouldSave = false
        fixture.parameter("Temp1", 1)
        fixture.parameter("Pressure", 2)
    }

    function cleanup() {
        fixture.clear()
    }

    function make(properties) {
        const column = createTemporaryObject(editorComponent, testCase)
        Object.assign(column.editor, properties ?? {})
        edited.target = column.editor
        finished.target = column.editor
        edited.clear()
        finished.clear()
        column.editor.forceActiveFocus()
        column.editor.cursorPosition = column.editor.length
        return column
    }

    function type(text) {
        for (const character of text)
            keyClick(character)
    }

    function test_looks() {
        const editor = make().editor
        compare(editor.font.family, "DejaVu Sans Mono")
        compare(editor.font.pointSize, 8)
        verify(Qt.fontFamilies().indexOf("DejaVu Sans Mono") >= 0)
        verify(Qt.colorEqual(editor.background.border.color, "orange"))
        compare(editor.background.border.width, 2)
        compare(editor.background.radius, 3)
        verify(Qt.colorEqual(editor.background.color, editor.palette.base))
        compare(editor.rightPadding, 32)
        compare(editor.topPadding, 6)
        compare(editor.bottomPadding, 3)
        verify(editor.hoverEnabled)
        compare(editor.Layout.preferredWidth, 100)
        editor.preferredContentWidth = 20
        compare(editor.Layout.preferredWidth,
                editor.contentWidth + editor.leftPadding + editor.rightPadding)
        let highlighter = null
        for (let i = 0; i < editor.data.length; ++i) {
            if (editor.data[i].identifierColor !== undefined)
                highlighter = editor.data[i]
        }
        verify(highlighter)
        compare(highlighter.textDocument, editor.textDocument)
        verify(Qt.colorEqual(highlighter.identifierColor, editor.palette.text))
        const button = findChild(editor, "completionButton")
        compare(button.text, MaterialSymbols.trending_up)
        compare(button.width, 24)
        compare(button.focusPolicy, Qt.NoFocus)
        compare(button.x + button.width, editor.width)
    }

    function test_textFromTheModelReportsNothing() {
        const editor = make().editor
        compare(editor.text, "a + b")
        model.expression = "c * 2"
        compare(editor.text, "c * 2")
        compare(edited.count, 0)
        verify(!ProjectManager.shouldSave)
    }

    function test_typingReportsEveryEdit() {
        const editor = make().editor
        type("*(")
        compare(editor.text, "a + b*(")
        // Kept as typed, though no engine could parse it.
        compare(editor.expression, "a + b*(")
        compare(model.expression, "a + b*(")
        compare(edited.count, 2)
        verify(ProjectManager.shouldSave)
        // The binding on `expression` is still in place.
        model.expression = "z"
        compare(editor.expression, "z")
        compare(editor.text, "z")
        compare(edited.count, 2)
    }

    function test_singleLineKeys() {
        const column = make()
        const editor = column.editor
        keyClick(Qt.Key_Return)
        compare(finished.count, 1)
        compare(editor.text, "a + b")
        keyClick(Qt.Key_Tab)
        verify(column.after.activeFocus)
        compare(editor.text, "a + b")
        editor.forceActiveFocus()
        keyClick(Qt.Key_Backtab, Qt.ShiftModifier)
        verify(column.before.activeFocus)
        compare(editor.text, "a + b")
        compare(edited.count, 0)
    }

    function test_multiLineKeys() {
        const editor = make({ singleLine: false }).editor
        editor.cursorPosition = editor.length
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Tab)
        compare(editor.text, "a + b\n\t")
        verify(editor.activeFocus)
        compare(finished.count, 0)
        compare(edited.count, 2)
    }

    function test_ctrlSpaceToggles() {
        const editor = make().editor
        type(" + ")
        keyClick(Qt.Key_Space, Qt.ControlModifier)
        const popup = editor.autoCompletePopup
        verify(popup)
        tryVerify(() => popup.opened)
        compare(popup.contentList.count, 2)
        // Opening again while one is open does nothing.
        editor.openAutoComplete("Temp")
        compare(editor.autoCompletePopup, popup)
        compare(popup.contentList.count, 2)
        keyClick(Qt.Key_Space, Qt.ControlModifier)
        compare(editor.autoCompletePopup, null)
        compare(editor.text, "a + b + ")
        // Ctrl with another modifier is no toggle.
        keyClick(Qt.Key_Space, Qt.ControlModifier | Qt.ShiftModifier)
        compare(editor.autoCompletePopup, null)
    }

    function test_buttonOpensTheWholeList() {
        model.expression = "Tem"
        const column = make()
        const editor = column.editor
        column.after.forceActiveFocus()
        mouseClick(findChild(editor, "completionButton"))
        verify(editor.activeFocus)
        const popup = editor.autoCompletePopup
        verify(popup)
        compare(popup.contentList.count, 2)
        // The first edit or cursor move reseeds from the real text.
        editor.cursorPosition = 2
        compare(popup.contentList.count, 1)
        editor.cursorPosition = 3
        popup.contentList.currentIndex = 0
        popup.acceptSelection("Pressure")
        compare(editor.text, "Pressure")
        popup.close()
        compare(editor.autoCompletePopup, null)
        // The model still reaches the editor after a completion.
        model.expression = "later"
        compare(editor.text, "later")
    }
}
