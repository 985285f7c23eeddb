import QtQuick
import QtQuick.Controls
import QtTest
import app.automation
import app.automation.delegate
import app.core
import zel.automation
import zel.utils

TestCase {
    id: testCase
    name: "MenuDrop"
    visible: true
    when: windowShown
    width: 1300
    height: 600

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

    Component {
        id: finishedSpy
        SignalSpy {
            signalName: "dragFinished"
        }
    }

    property AutomationTab tab: null
    property var savedEditor

    function init() {
        verify(seams.loginAs("admin"))
        // The fallback editor: the rows are about moving, not about PRINT's own fields.
        testCase.savedEditor = Statements.map["PRINT"]
        Statements.map["PRINT"] = "Basic"
        Programs.clear()
        StatementTreeSelection.clear()
        StatementTreeSelection.cursorSequence = null
        testCase.tab = createTemporaryObject(tabComponent, testCase)
        verify(testCase.tab)
        ProjectManager.setShouldSave(false)
    }

    function cleanup() {
        Statements.map["PRINT"] = testCase.savedEditor
        StatementTreeSelection.clear()
        Programs.clear()
        ProjectManager.setShouldSave(false)
    }

    function texts(p) {
        const out = []
        for (let i = 0; i < p.sequence.size; ++i)
            out.push(p.sequence.get(i).parameters.expr)
        return out
    }

    function rowsOf(editor) {
        return Array.from(findChild(findChild(editor, "rootSequence"), "targetList").children)
                .filter(c => c instanceof StatementDelegate)
    }

    // The drag area of `row` itself, not one of a row nested in it.
    function dragAreaOf(row) {
        const pending = [row]
        while (pending.length) {
            const item = pending.shift()
            if (item.objectName === "dragArea" && item.statementDelegate === row)
                return item
            for (let i = 0; i < item.children.length; ++i)
                pending.push(item.children[i])
        }
        return null
    }

    // A program of one PRINT per text, pasted as the editor gets statements: recorded, so that
    // undo brings back what a move took away; shown in the tab's one editor.
    function openProgram(list) {
        const p = Programs.newProgram()
        p.name = "Moved"
        list.forEach((t, i) => StatementTreeSelection.paste(p.sequence, i, {
            "@type": "zel::Statement", "command": "PRINT", "parameters": { "expr": t } }))
        testCase.tab.programList.programSelected(p)
        const editor = testCase.tab.activeEditor
        verify(editor)
        tryVerify(() => rowsOf(editor).length === list.length)
        waitForRendering(testCase.tab)
        return p
    }

    // The menu takes the statement as a move, so the editor's row gives it up; the program's
    // history holds the removal as one step, and the project is marked.
    function test_statementMovedOntoTheMenuLeavesItsProgram() {
        const p = openProgram(["a", "b", "c"])
        const rows = rowsOf(testCase.tab.activeEditor)
        const source = dragAreaOf(rows[1])
        verify(source)
        const spy = createTemporaryObject(finishedSpy, testCase, { target: source })
        drops.dropLater(source, testCase.tab.statementMenu)
        const y = source.height / 2
        mousePress(source, 1, y)
        mouseMove(source, 1, y + Qt.styleHints.startDragDistance + 2)
        tryCompare(spy, "count", 1)
        compare(spy.signalArguments[0][0], Qt.MoveAction)
        tryCompare(p.sequence, "size", 2)
        compare(texts(p), ["a", "c"])
        verify(ProjectManager.shouldSave)
        tryVerify(() => !trees.clusterOpen(p))
        trees.undo(p)
        compare(texts(p), ["a", "b", "c"])
    }

    // Two editors side by side: the split handle between them is a line of the view's `mid`
    // colour exactly 2 pixels wide, and the active editor's surface shows `base` beside the
    // other's `alternateBase`.
    function test_twoEditorsScreenshot() {
        openProgram(["a"])
        testCase.tab.activeEditor.splitEditor()
        const view = testCase.tab.splitView
        compare(view.count, 4)
        const left = view.itemAt(1)
        const right = view.itemAt(2)
        compare(testCase.tab.activeEditor, right)
        waitForRendering(testCase.tab)
        const leftSurface = findChild(left, "surface")
        const rightSurface = findChild(right, "surface")
        const base = right.palette.base
        const alternate = right.palette.alternateBase
        verify(!Qt.colorEqual(base, alternate))
        // Below the tree, on the empty surface of each editor.
        const y = leftSurface.height - 20
        tryVerify(() => trees.colourDistance(rightSurface, rightSurface.width / 2, y, base) < 8)
        verify(trees.colourDistance(leftSurface, leftSurface.width / 2, y, alternate) < 8)
        verify(trees.colourDistance(leftSurface, leftSurface.width / 2, y, base)
               > trees.colourDistance(leftSurface, leftSurface.width / 2, y, alternate))

        // The handle: 2 pixels between the editors.
        const gap = right.mapToItem(testCase, 0, 0).x
                  - left.mapToItem(testCase, left.width, 0).x
        compare(gap, 2)
        const mid = view.palette.mid
        const lineX = left.width
        const lineY = left.height / 2
        // Across the gap, pixel by pixel: two of the line's colour side by side, the left
        // editor's surface before them and the right one's after.
        const across = []
        for (let dx = -4; dx <= 5; ++dx)
            across.push(lineX + dx + 0.5)
        const onLine = across.filter(x => trees.colourDistance(left, x, lineY, mid) < 8)
        compare(onLine.length, 2)
        compare(onLine[1] - onLine[0], 1)
        verify(trees.colourDistance(left, onLine[0] - 1, lineY, alternate) < 8)
        verify(trees.colourDistance(left, onLine[1] + 1, lineY, base) < 8)
    }
}
