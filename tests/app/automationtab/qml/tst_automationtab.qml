import QtQuick
import QtQuick.Controls
import QtTest
import app.automation
import app.core
import zel.automation
import zel.serialize
import zel.utils

TestCase {
    id: testCase
    name: "AutomationTab"
    visible: true
    when: windowShown
    width: 1400
    height: 700

    Component {
        id: tabComponent
        AutomationTab {
            anchors.fill: parent

            // The programs' project entry, which the window keeps beside the page.
            ProgramsEntry {
                dialogParent: testCase
            }
        }
    }

    property AutomationTab tab: null

    function init() {
        verify(seams.loginAs("admin"))
        Programs.clear()
        StatementTreeSelection.cursorSequence = null
        testCase.tab = createTemporaryObject(tabComponent, testCase)
        verify(testCase.tab)
        ProjectManager.setShouldSave(false)
    }

    function cleanup() {
        for (const dialog of seams.openDialogs(testCase))
            dialog.close()
        Programs.clear()
        ProjectManager.setShouldSave(false)
    }

    function programNames() {
        const names = []
        for (let i = 0; i < Programs.programs.length; ++i)
            names.push(Programs.programs.get(i).name)
        return names
    }

    // The editors in the split view, left to right, between the program list and the menu.
    function shownEditors() {
        const view = testCase.tab.splitView
        compare(view.itemAt(0), testCase.tab.programList)
        compare(view.itemAt(view.count - 1), testCase.tab.statementMenu)
        const shown = []
        for (let i = 1; i < view.count - 1; ++i)
            shown.push(view.itemAt(i))
        return shown
    }

    function editorPrograms() {
        const programs = []
        for (let i = 0; i < testCase.tab.editors.length; ++i)
            programs.push(testCase.tab.editors.get(i))
        return programs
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

    function test_newProjectMakesFivePrograms() {
        verify(ProjectManager.createNewProject())
        compare(programNames(), ["Program1", "System Startup", "System Idle", "System Abort",
                                 "System Initialize"])
        const expected = [
            ["startupProgram", "System Startup", "This program is run when the system is connected.",
             "This program is run when the system is ready."],
            ["idleProgram", "System Idle", "This program is run when the system is stopped.",
             "This program is run if the STOP button is pressed or another program is stopped.\n"
             + "The idle program automatially executes STOP UNRELATED PROGRAMS before running."],
            ["abortProgram", "System Abort", "This program is run when the process is aborted.",
             "This program is run if the ABORT button is pressed.\n"
             + "The abort program automatially executes STOP UNRELATED PROGRAMS before running."],
            ["initProgram", "System Initialize",
             "This program is run when the project is loaded, before triggers are run.",
             "This program is run when the project is loaded,\n"
             + "before the connections are established and before any triggers are run."]
        ]
        for (const [property, name, description, comment] of expected) {
            const p = Programs[property]
            verify(p, property)
            compare(p.name, name)
            compare(p.section, "System")
            compare(p.description, description)
            compare(p.hardwareRoleRequired, true)
            compare(p.concurrent, false)
            compare(p.idleOnStop, false)
            compare(p.sequence.size, 1)
            compare(p.sequence.get(0).command, "COMMENT")
            compare(p.sequence.get(0).parameters.desc, comment)
        }
        compare(Programs.programs.get(0).section, "")
        compare(Programs.programs.get(0).sequence.size, 0)
        compare(editorPrograms(), [Programs.programs.get(0)])
        compare(shownEditors().length, 1)
        compare(testCase.tab.activeEditor, shownEditors()[0])
        compare(testCase.tab.activeEditor.program, Programs.programs.get(0))
    }

    function test_saveAndLoadGiveTheSameProgramsBack() {
        verify(ProjectManager.createNewProject())
        const extra = Programs.newProgram()
        extra.name = "Heat up"
        extra.section = "Reactor"
        seams.addStatement(extra, "WAIT", { expr: 5 })
        const trigger = seams.addTrigger("Watch")
        const before = JsonContext.toJson(Programs)
        const path = seams.path("Round.zelp")
        verify(ProjectManager.saveProjectToZip(path))

        verify(ProjectManager.createNewProject())
        compare(ProjectManager.loadProjectFromZip(path), ProjectManager.LoadOk)
        compare(JsonContext.toJson(Programs), before)
        compare(Programs.startupProgram.name, "System Startup")
        compare(Programs.initProgram.name, "System Initialize")
        // The first program of the list, sorted by section, is open in the only editor.
        const listed = findChild(testCase.tab.programList, "filteredProgramsModel")
        compare(editorPrograms(), [listed.get(0)])
        compare(shownEditors().length, 1)
        compare(testCase.tab.activeEditor.program, listed.get(0))
    }

    function test_selectionReplacesTheActiveEditorsProgram() {
        const a = Programs.newProgram()
        const b = Programs.newProgram()
        testCase.tab.programList.programSelected(a)
        compare(editorPrograms(), [a])
        const first = testCase.tab.activeEditor
        testCase.tab.programList.programSelected(b)
        compare(editorPrograms(), [b])
        compare(testCase.tab.activeEditor, first)
        compare(first.program, b)
        testCase.tab.programList.programSelected(b)
        compare(editorPrograms(), [b])
        compare(shownEditors(), [first])
    }

    function test_splitTwiceShowsOneProgramThreeTimes() {
        const p = Programs.newProgram()
        testCase.tab.programList.programSelected(p)
        testCase.tab.activeEditor.splitEditor()
        testCase.tab.activeEditor.splitEditor()
        compare(editorPrograms(), [p, p, p])
        const editors = shownEditors()
        compare(editors.length, 3)
        compare(testCase.tab.activeEditor, editors[2])
        verify(editors[2].activeFocus)
        for (const editor of editors)
            compare(editor.program, p)
        // One edit, three views of it.
        testCase.tab.insertStatement(blueprint("WAIT"))
        for (const editor of editors) {
            const rootSequence = findChild(editor, "rootSequence")
            tryCompare(rootSequence, "sequence", p.sequence)
            compare(rootSequence.sequence.size, 1)
        }
    }

    // Three editors of one program, one of them active; closing one of them.
    function test_closePicksTheActiveEditor_data() {
        return [
            { tag: "active first", active: 0, close: 0, expected: 1, left: [1, 2] },
            { tag: "active last", active: 2, close: 2, expected: 1, left: [0, 1] },
            { tag: "active middle", active: 1, close: 1, expected: 0, left: [0, 2] },
            { tag: "other than the active", active: 2, close: 0, expected: 2, left: [1, 2] },
        ]
    }

    function test_closePicksTheActiveEditor(data) {
        const p = Programs.newProgram()
        testCase.tab.programList.programSelected(p)
        testCase.tab.activeEditor.splitEditor()
        testCase.tab.activeEditor.splitEditor()
        const editors = shownEditors()
        editors[data.active].forceActiveFocus()
        compare(testCase.tab.activeEditor, editors[data.active])
        editors[data.close].close()
        const expected = editors[data.expected]
        compare(testCase.tab.activeEditor, expected)
        compare(shownEditors(), data.left.map(i => editors[i]))
        compare(testCase.tab.editors.length, 2)
    }

    function test_closingTheOnlyEditorLeavesNoneActive() {
        const a = Programs.newProgram()
        const b = Programs.newProgram()
        testCase.tab.programList.programSelected(a)
        testCase.tab.activeEditor.close()
        compare(testCase.tab.activeEditor, null)
        compare(testCase.tab.editors.length, 0)
        compare(shownEditors().length, 0)
        testCase.tab.programList.programSelected(b)
        compare(editorPrograms(), [b])
        verify(testCase.tab.activeEditor)
        compare(testCase.tab.activeEditor.program, b)
    }

    function test_deletingAProgramClosesItsEditors() {
        const a = Programs.newProgram()
        const b = Programs.newProgram()
        testCase.tab.programList.programSelected(a)
        testCase.tab.activeEditor.splitEditor()
        // The active (right) editor now shows b, split once more: a, b, b.
        testCase.tab.programList.programSelected(b)
        testCase.tab.activeEditor.splitEditor()
        compare(editorPrograms(), [a, b, b])
        const left = shownEditors()[0]
        Programs.removeProgram(b)
        tryCompare(testCase.tab.editors, "length", 1)
        compare(editorPrograms(), [a])
        compare(shownEditors(), [left])
        compare(testCase.tab.activeEditor, left)
        Programs.removeProgram(a)
        tryCompare(testCase.tab.editors, "length", 0)
        compare(shownEditors().length, 0)
        compare(testCase.tab.activeEditor, null)
    }

    function test_insertionFollowsTheCursor() {
        const target = Programs.newProgram()
        const other = Programs.newProgram()
        seams.addStatement(other, "WAIT", { expr: 1 })
        seams.addStatement(target, "COMMENT", { desc: "first" })

        // No editor: nothing.
        testCase.tab.insertStatement(blueprint("WAIT"))
        compare(target.sequence.size, 1)

        testCase.tab.programList.programSelected(target)
        // The cursor in another program: appended, then each after the previous one.
        StatementTreeSelection.cursorSequence = other.sequence
        StatementTreeSelection.cursorIndex = 0
        testCase.tab.insertStatement(blueprint("WAIT"))
        testCase.tab.statementMenu.doubleClicked(blueprint("PRINT"))
        testCase.tab.insertStatement(blueprint("IF"))
        compare(commands(target.sequence), ["COMMENT", "WAIT", "PRINT", "IF"])
        compare(commands(other.sequence), ["WAIT"])
        compare(StatementTreeSelection.cursorSequence, target.sequence)
        compare(StatementTreeSelection.cursorIndex, 4)

        // The cursor at the start of the IF body: the body's first statement.
        const body = target.sequence.get(3).parameters.then
        verify(body)
        seams.addStatement(target, "COMMENT", { desc: "last" })
        StatementTreeSelection.cursorSequence = body
        StatementTreeSelection.cursorIndex = 0
        testCase.tab.insertStatement(blueprint("WAIT"))
        testCase.tab.insertStatement(blueprint("PRINT"))
        compare(commands(body), ["WAIT", "PRINT"])
        compare(commands(target.sequence), ["COMMENT", "WAIT", "PRINT", "IF", "COMMENT"])

        // The cursor at the root's start.
        StatementTreeSelection.cursorSequence = target.sequence
        StatementTreeSelection.cursorIndex = 0
        testCase.tab.insertStatement(blueprint("PRINT"))
        compare(commands(target.sequence), ["PRINT", "COMMENT", "WAIT", "PRINT", "IF", "COMMENT"])

        // One insertion is one undo step.
        target.objectHistory.rewindCluster()
        compare(commands(target.sequence), ["COMMENT", "WAIT", "PRINT", "IF", "COMMENT"])
    }

    function test_noInsertionWithoutTheRight() {
        const p = Programs.newProgram()
        testCase.tab.programList.programSelected(p)
        verify(seams.loginAs("guest"))
        tryCompare(testCase.tab.activeEditor, "canEditProgram", false)
        testCase.tab.insertStatement(blueprint("WAIT"))
        compare(p.sequence.size, 0)
        verify(seams.loginAs("programmer"))
        tryCompare(testCase.tab.activeEditor, "canEditProgram", true)
        testCase.tab.insertStatement(blueprint("WAIT"))
        compare(p.sequence.size, 1)
    }


    // However many editors stand side by side, the statement menu stays whole inside the page:
    // the editors share what the program list and the menu leave, down to their minimum.
    function test_menuStaysInsideThePage_data() {
        return [
            { tag: "1024, one editor", width: 1024, editors: 1 },
            { tag: "1024, three editors", width: 1024, editors: 3 },
            { tag: "1280, three editors", width: 1280, editors: 3 },
            { tag: "1280, four editors", width: 1280, editors: 4 },
        ]
    }

    function test_menuStaysInsideThePage(data) {
        testCase.width = data.width
        try {
            const p = Programs.newProgram()
            testCase.tab.programList.programSelected(p)
            for (let i = 1; i < data.editors; ++i)
                testCase.tab.activeEditor.splitEditor()
            compare(shownEditors().length, data.editors)
            waitForRendering(testCase.tab)
            const view = testCase.tab.splitView
            for (let i = 0; i < view.count; ++i) {
                const item = view.itemAt(i)
                const left = item.mapToItem(testCase.tab, 0, 0).x
                verify(left >= 0 && left + item.width <= testCase.tab.width,
                       "item " + i + " spans " + left + " to " + (left + item.width) + " of "
                       + testCase.tab.width)
            }
            const menu = testCase.tab.statementMenu
            compare(menu.width, 300)
        } finally {
            testCase.width = 1400
        }
    }
}
