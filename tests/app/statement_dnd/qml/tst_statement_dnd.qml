import QtQuick
import QtTest
import FusionTweaks
import app.automation
import app.automation.delegate
import app.components
import app.core
import zel.automation
import zel.core
import zel.utils

TestCase {
    id: testCase
    name: "StatementDnd"
    visible: true
    when: windowShown
    width: 800
    height: 600

    Component {
        id: treeComponent

        Flickable {
            id: flick

            property alias tree: tree
            x: 20
            y: 20
            width: 560
            height: 400
            clip: true
            contentWidth: 560
            contentHeight: tree.implicitHeight + 40

            SequenceDelegate {
                id: tree

                y: 20
                availableWidth: 500
                parentIsSelected: false
                sequence: testCase.program.sequence
                program: testCase.program
            }
        }
    }

    // A drag from elsewhere in the application carrying parameter names.
    Component {
        id: parameterSourceComponent

        MimeDragArea {
            property var names: []
            x: 620
            y: 20
            width: 150
            height: 30
            supportedActions: Qt.CopyAction
            function startDrag() {
                const data = {}
                data[MimeType.parameters] = ZelQml.stringToByteArray(JSON.stringify(names))
                return data
            }
        }
    }

    Component {
        id: programRowComponent

        ProgramListDelegate {
            x: 620
            y: 80
            width: 150
        }
    }

    Component {
        id: spyComponent

        SignalSpy {
            signalName: "dragFinished"
        }
    }

    property var program: null
    property int drags: 0
    // The editors of the commands used here, for the time of a test: the fallback editor, whose
    // frame carries the drag area like every other.
    readonly property var editedCommands: ["PRINT", "EVAL", "SET", "WAIT", "CALL", "WHILE"]
    property var savedEditors: ({})

    function init() {
        for (const c of testCase.editedCommands) {
            testCase.savedEditors[c] = Statements.map[c]
            Statements.map[c] = "Basic"
        }
        Programs.clear()
        StatementTreeSelection.clear()
        testCase.program = Programs.newProgram()
        testCase.program.name = "Dnd"
    }

    function cleanup() {
        for (const c of testCase.editedCommands)
            Statements.map[c] = testCase.savedEditors[c]
        StatementTreeSelection.clear()
        Programs.clear()
        drops.removeParameters()
        testCase.program = null
    }

    // A tree of the program's root sequence holding one PRINT per text (`expr` tells them
    // apart), pasted as the editor gets its statements: their making is recorded, so that
    // undo can bring back a statement that a move removed.
    function makeTree(texts) {
        texts.forEach((t, i) => StatementTreeSelection.paste(testCase.program.sequence, i, {
            "@type": "zel::Statement", "command": "PRINT", "parameters": { "expr": t } }))
        const flick = createTemporaryObject(treeComponent, testCase)
        verify(flick)
        waitForRendering(flick)
        tryVerify(() => rowsOf(flick.tree).length === texts.length)
        return flick
    }

    function rowsOf(view) {
        return Array.from(findChild(view, "targetList").children)
                .filter(c => c instanceof StatementDelegate)
    }

    function texts(sequence) {
        const out = []
        const s = sequence ?? testCase.program.sequence
        for (let i = 0; i < s.size; ++i) {
            const statement = s.get(i)
            out.push(statement.command === "PRINT" ? statement.parameters.expr
                                                   : statement.command)
        }
        return out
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

    // Presses `source`, queues the drop over the middle of `target` and moves past the
    // threshold; the platform drag runs from there. Returns the action the source saw.
    // `startY` (default: the middle) is where `source` is pressed; the pointer leaves it
    // downwards, or upwards with `up`.
    function dragOnto(source, target, modifiers, startY, up) {
        const spy = createTemporaryObject(spyComponent, testCase, { target: source })
        // Never onto the very point of the drag before: the X11 drag sends no move to the
        // point where the last one was dropped, so the target would never see this one come.
        testCase.drags += 1
        drops.dropLater(source, target, target.width / 2 + 3 * (testCase.drags % 5),
                        target.height / 2, modifiers ?? 0)
        startY = startY ?? source.height / 2
        const step = (Qt.styleHints.startDragDistance + 2) * (up ? -1 : 1)
        mousePress(source, 1, startY)
        mouseMove(source, 1, startY + step)
        tryCompare(spy, "count", 1)
        return spy.signalArguments[0][0]
    }

    // A move onto the boundary above or below itself is refused at the drop: nothing is
    // inserted and nothing removed.
    function test_refusedMove_data() {
        return [
            { tag: "onto its own top", row: 1, zone: "bot", at: 0 },
            { tag: "onto its own bottom", row: 1, zone: "bot", at: 1 },
        ]
    }

    function test_refusedMove(data) {
        const flick = makeTree(["a", "b"])
        StatementTreeSelection.paste(testCase.program.sequence, 2, {
            "@type": "zel::Statement", "command": "WHILE",
            "parameters": { "expr": "true", "body@sequence": [] } })
        const loop = testCase.program.sequence.get(2)
        tryVerify(() => rowsOf(flick.tree).length === 3)
        const rows = rowsOf(flick.tree)
        waitForRendering(flick)
        const target = findChild(rows[data.at], "botDrop")
        verify(target && target.enabled)
        const before = trees.historyLength(testCase.program)
        compare(dragOnto(dragAreaOf(rows[data.row]), target), Qt.IgnoreAction)
        compare(texts(), ["a", "b", "WHILE"])
        compare(loop.parameters.body ? loop.parameters.body.size : 0, 0)
        compare(trees.historyLength(testCase.program), before)
    }

    // The statements of `sequence` (default: the root) as objects; none of them null.
    function statementsOf(sequence) {
        const s = sequence ?? testCase.program.sequence
        const out = []
        for (let i = 0; i < s.size; ++i) {
            verify(s.get(i) !== null, "entry " + i + " is null")
            out.push(s.get(i))
        }
        return out
    }

    // A move up: the dragged statement stands once at its new place and nowhere else, and one
    // undo gives back the order and the very statements of before.
    function test_moveUp() {
        const flick = makeTree(["a", "b", "c"])
        const rows = rowsOf(flick.tree)
        const before = statementsOf()
        compare(dragOnto(dragAreaOf(rows[2]), findChild(flick.tree, "topDrop")), Qt.MoveAction)
        compare(texts(), ["c", "a", "b"])
        const after = statementsOf()
        compare(new Set(after).size, 3)
        verify(after[1] === before[0] && after[2] === before[1])
        tryVerify(() => !trees.clusterOpen(testCase.program))
        trees.undo(testCase.program)
        compare(texts(), ["a", "b", "c"])
        const undone = statementsOf()
        verify(undone[0] === before[0] && undone[1] === before[1])
        tryVerify(() => rowsOf(flick.tree).length === 3)
    }

    // The first item named `name` under `item`, through the items' own children (an editor is
    // the child item of its row's loader, not a child object).
    function itemNamed(item, name) {
        const pending = [item]
        while (pending.length) {
            const next = pending.shift()
            if (next.objectName === name)
                return next
            for (let i = 0; i < next.children.length; ++i)
                pending.push(next.children[i])
        }
        return null
    }

    // A block statement dragged into its own body, at its top or after the statement in it, is
    // refused at the drop: nothing inserted, nothing removed, nothing recorded.
    function test_refusedMoveIntoBody_data() {
        return [
            { tag: "top of the body", zone: "topDrop" },
            { tag: "after the statement inside", zone: "botDrop" },
        ]
    }

    function test_refusedMoveIntoBody(data) {
        // The map holds names; a full URL names a file outside the module.
        Statements.map["WHILE"] = Qt.resolvedUrl("BodyEditor").toString()
        const flick = makeTree(["a"])
        StatementTreeSelection.paste(testCase.program.sequence, 1, {
            "@type": "zel::Statement", "command": "WHILE",
            "parameters": { "expr": "true", "body@sequence": [
                { "@type": "zel::Statement", "command": "PRINT",
                  "parameters": { "expr": "inner" } }] } })
        const body = testCase.program.sequence.get(1).parameters.body
        compare(body.size, 1)
        tryVerify(() => rowsOf(flick.tree).length === 2)
        const loopRow = rowsOf(flick.tree)[1]
        let bodyView = null
        tryVerify(() => (bodyView = itemNamed(loopRow, "body")) !== null)
        tryVerify(() => rowsOf(bodyView).length === 1)
        waitForRendering(flick)
        const target = data.zone === "topDrop" ? findChild(bodyView, "topDrop")
                                               : findChild(rowsOf(bodyView)[0], "botDrop")
        verify(target && target.enabled)
        const before = trees.historyLength(testCase.program)
        // The drop reaches the body's zone, not one of the tree around it.
        let dropped = 0
        target.dropped.connect(() => ++dropped)
        compare(dragOnto(dragAreaOf(loopRow), target), Qt.IgnoreAction)
        compare(dropped, 1)
        compare(texts(), ["a", "WHILE"])
        compare(texts(body), ["inner"])
        compare(trees.historyLength(testCase.program), before)
    }

    // The drop lands above the dragged row and pushes it out of the window while the drag
    // still runs: a move still removes it at the end (each statement once), and a row that
    // stays (a copy) lets its editor go once the drag is over.
    function test_sourceScrolledOut_data() {
        return [
            { tag: "move", modifiers: 0, action: Qt.MoveAction, copies: 1 },
            { tag: "copy", modifiers: Qt.ControlModifier, action: Qt.CopyAction, copies: 2 },
        ]
    }

    function test_sourceScrolledOut(data) {
        const names = []
        for (let i = 0; i < 80; ++i)
            names.push("r" + i)
        const flick = makeTree(names)
        flick.y = 0
        flick.height = testCase.height
        flick.contentHeight = Qt.binding(() => flick.tree.implicitHeight + testCase.height)
        const rows = rowsOf(flick.tree)
        const k = 45
        // Row k's top a few pixels above the window's bottom edge, the rows after it outside.
        // Rows change height as their editors load, so the view is set until it stays put.
        const edge = testCase.height - 5
        let source = null
        tryVerify(() => {
            const y = rows[k].mapToItem(flick, 0, 0).y
            if (Math.abs(y - edge) > 0.5) {
                flick.contentY += y - edge
                return false
            }
            source = dragAreaOf(rows[k])
            return source !== null && !findChild(rows[k + 1], "contentsLoader").active
        })
        const target = findChild(rows[k - 10], "botDrop")
        compare(dragOnto(source, target, data.modifiers, 2, true), data.action)
        const expected = names.slice()
        if (data.action === Qt.MoveAction)
            expected.splice(k, 1)
        expected.splice(k - 9, 0, "r" + k)
        compare(texts(), expected)
        compare(texts().filter(t => t === "r" + k).length, data.copies)
        compare(new Set(statementsOf()).size, expected.length)
        // A row that stays and now lies outside lets its editor go once the drag is over, on
        // its next visibility pass, which a loaded sanitizer build can hold back for seconds.
        if (data.action === Qt.CopyAction)
            tryVerify(() => !findChild(rows[k], "contentsLoader").active, 20000)
    }

    // A copy (Control at the release) inserts and leaves the dragged statement in place.
    function test_copy() {
        const flick = makeTree(["a", "b", "c"])
        const rows = rowsOf(flick.tree)
        const first = testCase.program.sequence.get(0)
        compare(dragOnto(dragAreaOf(rows[0]), findChild(rows[2], "botDrop"), Qt.ControlModifier),
                Qt.CopyAction)
        compare(texts(), ["a", "b", "c", "a"])
        verify(testCase.program.sequence.get(0) === first)
        verify(testCase.program.sequence.get(3) !== first)
    }

    // Three parameter names dragged from elsewhere: three SETs in the dragged order.
    function test_parameters() {
        for (const name of ["flow", "Temperatur_Ö", "level"])
            drops.addParameter(Context, name)
        const flick = makeTree(["a"])
        const source = createTemporaryObject(parameterSourceComponent, testCase,
                                             { names: ["flow", "Temperatur_Ö", "level"] })
        compare(dragOnto(source, findChild(rowsOf(flick.tree)[0], "botDrop")), Qt.CopyAction)
        compare(texts(), ["a", "SET", "SET", "SET"])
        compare([1, 2, 3].map(i => testCase.program.sequence.get(i).parameters.param),
                ["flow", "Temperatur_Ö", "level"])
    }

    // A row of the program list gives a CALL naming its program.
    function test_programReference_data() {
        return [
            { tag: "ascii", name: "Heat up" },
            { tag: "non-ascii", name: "Spülung Größe 2 – 50 °C" },
        ]
    }

    function test_programReference(data) {
        const other = Programs.newProgram()
        other.name = data.name
        const flick = makeTree(["a"])
        const source = createTemporaryObject(programRowComponent, testCase, { program: other })
        verify(source)
        compare(dragOnto(source, findChild(flick.tree, "topDrop")), Qt.LinkAction)
        compare(texts(), ["CALL", "a"])
        compare(seams.callTargets(testCase.program), [data.name])
    }
}
