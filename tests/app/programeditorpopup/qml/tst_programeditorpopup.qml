import QtQuick
import QtQuick.Controls
import QtTest
import app.automation
import app.core
import zel.automation
import zel.serialize

TestCase {
    id: testCase
    name: "ProgramEditorPopup"
    visible: true
    when: windowShown
    width: 1300
    height: 800

    Component {
        id: buttonComponent
        ProgramEditorButton {}
    }

    function init() {
        verify(seams.loginAs("admin"))
        Programs.clear()
        Programs.triggers.clear()
        StatementTreeSelection.cursorSequence = null
        ProjectManager.setShouldSave(false)
    }

    function cleanup() {
        for (const dialog of seams.openDialogs(testCase))
            dialog.close()
        Programs.clear()
        Programs.triggers.clear()
        ProjectManager.setShouldSave(false)
    }

    function blueprint(command) {
        const list = CommandFactory.commandList
        for (let i = 0; i < list.length; ++i) {
            if (list.get(i).command === command)
                return list.get(i).blueprint
        }
        return null
    }

    function commands(sequence) {
        const result = []
        for (let i = 0; i < sequence.size; ++i)
            result.push(sequence.get(i).command)
        return result
    }

    function openPopup(button) {
        mouseClick(button)
        tryVerify(() => button.popup && button.popup.opened)
        return button.popup
    }

    function test_buttonText_data() {
        return [
            { tag: "empty", commands: [], text: "No Action..." },
            { tag: "one", commands: ["WAIT"], text: "WAIT..." },
            { tag: "three, one nesting more", commands: ["WAIT", "IF", "PRINT"],
              text: "3 Commands..." },
        ]
    }

    function test_buttonText(data) {
        const t = seams.addTrigger("Watch")
        for (const command of data.commands) {
            const statement = CommandFactory.create(command, t.action.sequence)
            t.action.sequence.append(statement)
            if (command === "IF") {
                const body = statement.parameters.then
                body.append(CommandFactory.create("PRINT", body))
                body.append(CommandFactory.create("PRINT", body))
            }
        }
        const button = createTemporaryObject(buttonComponent, testCase, { program: t.action })
        compare(button.text, data.text)
        // Following the sequence, also through an insertion in the popup.
        const popup = openPopup(button)
        popup.statementMenu.doubleClicked(blueprint("COMMENT"))
        compare(button.text, data.commands.length === 0 ? "COMMENT..."
                                                         : (data.commands.length + 1)
                                                           + " Commands...")
        popup.close()
        tryVerify(() => button.popup === null)
    }

    function test_noProgramNoText() {
        const button = createTemporaryObject(buttonComponent, testCase, { program: null })
        compare(button.text, "")
        mouseClick(button)
        compare(button.popup, null)
    }

    function test_eachPressANewPopup() {
        const t = seams.addTrigger("Watch")
        const button = createTemporaryObject(buttonComponent, testCase, { program: t.action })
        const first = openPopup(button)
        compare(first.title, "Action(s)")
        verify(first.modal)
        verify(!first.resizable)
        compare(first.standardButtons, Dialog.Close)
        compare(first.contentItem.implicitWidth, 1000)
        compare(first.contentItem.implicitHeight, 600)
        compare(first.editor.program, t.action)
        verify(first.editor.activeEditor)
        verify(first.editor.allowSaveLoad)
        verify(!first.editor.canSplitAndClose)
        first.close()
        tryVerify(() => button.popup === null)
        const second = openPopup(button)
        verify(second !== first)
        second.close()
    }

    function test_insertion() {
        const t = seams.addTrigger("Watch")
        const other = Programs.newProgram()
        seams.addStatement(other, "WAIT", { expr: 1 })
        const button = createTemporaryObject(buttonComponent, testCase, { program: t.action })
        const popup = openPopup(button)
        const menu = popup.statementMenu

        // No cursor, then the cursor in another program: appended, each after the last.
        menu.doubleClicked(blueprint("IF"))
        StatementTreeSelection.cursorSequence = other.sequence
        StatementTreeSelection.cursorIndex = 0
        menu.doubleClicked(blueprint("WAIT"))
        compare(commands(t.action.sequence), ["IF", "WAIT"])
        compare(commands(other.sequence), ["WAIT"])
        verify(t.action.sequence.get(0) !== blueprint("IF"))

        // The cursor inside the IF body: two insertions there, in order.
        const body = t.action.sequence.get(0).parameters.then
        StatementTreeSelection.cursorSequence = body
        StatementTreeSelection.cursorIndex = 0
        menu.doubleClicked(blueprint("PRINT"))
        menu.doubleClicked(blueprint("COMMENT"))
        compare(commands(body), ["PRINT", "COMMENT"])
        compare(StatementTreeSelection.cursorSequence, body)
        compare(StatementTreeSelection.cursorIndex, 2)
        compare(commands(t.action.sequence), ["IF", "WAIT"])

        // A role without the right inserts nothing.
        verify(seams.loginAs("guest"))
        tryCompare(popup.editor, "canEditProgram", false)
        menu.doubleClicked(blueprint("PRINT"))
        compare(commands(body), ["PRINT", "COMMENT"])
        compare(commands(t.action.sequence), ["IF", "WAIT"])
        popup.close()
    }

    // Action programs are in no list the page's change check watches: the popup registers its
    // program, so an insertion made there asks before the project is closed.
    function test_insertionMarksTheProject() {
        const t = seams.addTrigger("Watch")
        const button = createTemporaryObject(buttonComponent, testCase, { program: t.action })
        ProjectManager.setShouldSave(false)
        const popup = openPopup(button)
        popup.statementMenu.doubleClicked(blueprint("WAIT"))
        popup.close()
        verify(ProjectManager.shouldSave)
    }
}
