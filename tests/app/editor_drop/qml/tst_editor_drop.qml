import QtQuick
import QtTest
import app.automation
import app.automation.delegate
import app.components
import app.core
import zel.automation
import zel.utils

TestCase {
    id: testCase
    name: "EditorDrop"
    visible: true
    when: windowShown
    width: 800
    height: 600

    Component {
        id: editorComponent

        ProgramEditor {
            x: 0
            y: 0
            width: 500
            height: 560
        }
    }

    // A statement dragged from elsewhere in the application (a copy, as from the menu).
    Component {
        id: sourceComponent

        MimeDragArea {
            property string text: ""
            x: 600
            y: 20
            width: 150
            height: 30
            supportedActions: Qt.CopyAction
            function startDrag() {
                const data = {}
                data[MimeType.statement] = ZelQml.stringToByteArray(JSON.stringify({
                    "@type": "zel::Statement", "command": "PRINT",
                    "parameters": { "expr": text } }))
                return data
            }
        }
    }

    // Marks a point of the window for the drop; takes no drops itself.
    Component {
        id: pointComponent

        Item {
            width: 2
            height: 2
        }
    }

    property var savedEditor

    function init() {
        verify(seams.loginAs("admin"))
        testCase.savedEditor = Statements.map["PRINT"]
        Statements.map["PRINT"] = "Basic"
        Programs.clear()
        StatementTreeSelection.clear()
    }

    function cleanup() {
        Statements.map["PRINT"] = testCase.savedEditor
        StatementTreeSelection.clear()
        Programs.clear()
    }

    function texts(p) {
        const out = []
        for (let i = 0; i < p.sequence.size; ++i)
            out.push(p.sequence.get(i).parameters.expr)
        return out
    }

    // A drop on the empty surface below the tree lands at the end of the program, and one
    // undo removes it again.
    function test_dropOnEmptySurfaceAppends() {
        const p = Programs.newProgram()
        p.name = "Target"
        for (const t of ["a", "b"])
            seams.addStatement(p, "PRINT", { expr: t })
        const editor = createTemporaryObject(editorComponent, testCase, { program: p })
        verify(editor)
        waitForRendering(editor)
        const surface = findChild(editor, "surface")
        const tree = findChild(editor, "rootSequence")
        tryVerify(() => tree.implicitHeight > 0)
        const below = tree.mapToItem(testCase, 0, tree.implicitHeight).y + 60
        verify(below < surface.mapToItem(testCase, 0, surface.height).y - 20)
        const point = createTemporaryObject(pointComponent, testCase, { x: 200, y: below })
        const source = createTemporaryObject(sourceComponent, testCase, { text: "new" })
        const history = trees.historyLength(p)
        verify(seams.dragAndDrop(source, point))
        compare(texts(p), ["a", "b", "new"])
        verify(trees.historyLength(p) > history)
        trees.undo(p)
        compare(texts(p), ["a", "b"])
    }
}
