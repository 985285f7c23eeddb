import QtQuick
import QtTest
import FusionTweaks
import app.automation.delegate
import app.core
import zel.automation
import zel.core
import zel.serialize
import zel.utils

TestCase {
    id: testCase
    name: "StatementDrop"
    visible: true
    when: windowShown
    width: 600
    height: 600

    Component {
        id: sequenceComponent

        SequenceDelegate {
            x: 20
            y: 40
            availableWidth: 500
            parentIsSelected: false
        }
    }

    property var program: null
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
        testCase.program.name = "Drops"
    }

    function cleanup() {
        for (const c of testCase.editedCommands)
            Statements.map[c] = testCase.savedEditors[c]
        dragInjector.leave()
        StatementTreeSelection.clear()
        Programs.clear()
        parameterSeams.removeParameters()
        testCase.program = null
    }

    // A view of the program's root sequence holding one statement per command.
    function makeTree(commands) {
        for (const c of commands)
            seams.addStatement(testCase.program, c, { expr: c.toLowerCase() })
        const view = createTemporaryObject(sequenceComponent, testCase,
                                           { sequence: testCase.program.sequence,
                                             program: testCase.program })
        verify(view)
        waitForRendering(view)
        return view
    }

    function rowsOf(view) {
        return Array.from(findChild(view, "targetList").children)
                .filter(c => c instanceof StatementDelegate)
    }

    function commands() {
        const out = []
        const sequence = testCase.program.sequence
        for (let i = 0; i < sequence.size; ++i)
            out.push(sequence.get(i).command)
        return out
    }

    function dropOnTop(view, mime, modifiers) {
        const zone = findChild(view, "topDrop")
        return dragInjector.dropOn(zone, zone.width / 2, zone.height / 2, mime, modifiers ?? 0)
    }

    function statementText(command, parameters) {
        return JSON.stringify({ "@type": "zel::Statement", "command": command,
                                "parameters": parameters ?? {} })
    }

    function mime(format, text) {
        const data = {}
        data[format] = text
        return data
    }

    // What each format inserts at the top of a sequence of [WAIT], and the action the drop is
    // accepted with (copy: no modifier, move: Shift, link: Ctrl+Shift).
    function test_dropped_data() {
        const both = mime(MimeType.statement, statementText("PRINT"))
        both[MimeType.statementSequence] = JSON.stringify([JSON.parse(statementText("SET")),
                                                           JSON.parse(statementText("EVAL"))])
        const sequence = mime(MimeType.statementSequence,
                              JSON.stringify([JSON.parse(statementText("SET")),
                                              JSON.parse(statementText("EVAL"))]))
        return [
            { tag: "statement, copy", mime: mime(MimeType.statement, statementText("PRINT")),
              modifiers: 0, action: Qt.CopyAction, commands: ["PRINT", "WAIT"] },
            { tag: "statement, move from outside",
              mime: mime(MimeType.statement, statementText("PRINT")),
              modifiers: Qt.ShiftModifier, action: Qt.MoveAction, commands: ["PRINT", "WAIT"] },
            { tag: "statement, link", mime: mime(MimeType.statement, statementText("PRINT")),
              modifiers: Qt.ControlModifier | Qt.ShiftModifier, action: Qt.IgnoreAction,
              commands: ["WAIT"] },
            { tag: "statement before selection", mime: both, modifiers: 0,
              action: Qt.CopyAction, commands: ["PRINT", "WAIT"] },
            { tag: "selection", mime: sequence, modifiers: 0, action: Qt.CopyAction,
              commands: ["SET", "EVAL", "WAIT"] },
            { tag: "selection, link", mime: sequence,
              modifiers: Qt.ControlModifier | Qt.ShiftModifier, action: Qt.LinkAction,
              commands: ["SET", "EVAL", "WAIT"] },
            { tag: "program reference, link", mime: mime(MimeType.programReference, "Main"),
              modifiers: Qt.ControlModifier | Qt.ShiftModifier, action: Qt.LinkAction,
              commands: ["CALL", "WAIT"] },
            { tag: "program reference, copy", mime: mime(MimeType.programReference, "Main"),
              modifiers: 0, action: Qt.CopyAction, commands: ["CALL", "WAIT"] },
        ]
    }

    function test_dropped(data) {
        const view = makeTree(["WAIT"])
        compare(dropOnTop(view, data.mime, data.modifiers), data.action)
        compare(commands(), data.commands)
    }

    // Names visited from last to first, each a SET of its own at the same index: the dragged
    // order, unknown names left out, one undo step each.
    function test_parameters() {
        for (const name of ["flow", "temperature", "Druck_Ä"])
            parameterSeams.addParameter(Context, name)
        const view = makeTree(["WAIT"])
        const before = trees.historyLength(testCase.program)
        const names = JSON.stringify(["flow", "gone", "temperature", "Druck_Ä"])
        compare(dropOnTop(view, mime(MimeType.parameters, names)), Qt.CopyAction)
        compare(commands(), ["SET", "SET", "SET", "WAIT"])
        const sequence = testCase.program.sequence
        const params = [0, 1, 2].map(i => sequence.get(i).parameters.param)
        compare(params, ["flow", "temperature", "Druck_Ä"])
        for (let i = 0; i < 3; ++i) {
            compare(sequence.get(i).parameters.expr, "")
            compare(JsonContext.toJson(sequence.get(i)).section, "base")
        }
        verify(trees.historyLength(testCase.program) >= before + 3)
        trees.undo(testCase.program)
        compare(commands(), ["SET", "SET", "WAIT"])
        compare(sequence.get(0).parameters.param, "temperature")
    }

    // The program reference becomes the catalogue's CALL naming it, a non-ASCII name as well.
    function test_programReference() {
        const view = makeTree(["WAIT"])
        const zone = findChild(rowsOf(view)[0], "botDrop")
        compare(dragInjector.dropOn(zone, zone.width / 2, zone.height / 2,
                                    mime(MimeType.programReference, "Spülung Größe 2")),
                Qt.CopyAction)
        compare(commands(), ["WAIT", "CALL"])
        compare(seams.callTargets(testCase.program), ["Spülung Größe 2"])
        // The catalogue's other defaults are the ones a CALL made from the menu has.
        const blueprint = CommandFactory.create("CALL", null)
        const made = testCase.program.sequence.get(1)
        for (const key of blueprint.parameters.keys()) {
            if (key !== "program")
                compare(made.parameters[key], blueprint.parameters[key], key)
        }
    }

    // Hostile payloads: nothing but statements is made, and text that is not JSON inserts
    // nothing and is not accepted.
    function test_hostile_data() {
        const mixed = JSON.stringify([JSON.parse(statementText("SET")),
                                      { "@type": "zel::Program", "name": "made" },
                                      JSON.parse(statementText("EVAL")),
                                      { "@type": "zel::Parameter", "name": "made" }])
        return [
            { tag: "statement not JSON", mime: mime(MimeType.statement, "{\"command\": "),
              action: Qt.IgnoreAction, commands: ["WAIT"] },
            { tag: "selection not JSON", mime: mime(MimeType.statementSequence, "[1, "),
              action: Qt.IgnoreAction, commands: ["WAIT"] },
            { tag: "parameters not JSON", mime: mime(MimeType.parameters, "flow"),
              action: Qt.IgnoreAction, commands: ["WAIT"] },
            { tag: "parameters not an array", mime: mime(MimeType.parameters, "\"flow\""),
              action: Qt.IgnoreAction, commands: ["WAIT"] },
            { tag: "statement of another type",
              mime: mime(MimeType.statement, JSON.stringify({ "@type": "zel::Program",
                                                              "name": "made" })),
              action: Qt.CopyAction, commands: ["WAIT"] },
            { tag: "selection mixing good and bad", mime: mime(MimeType.statementSequence, mixed),
              action: Qt.CopyAction, commands: ["SET", "EVAL", "WAIT"] },
            { tag: "a program inside a statement",
              mime: mime(MimeType.statement, statementText("SET", {
                  "expr": "1", "x@zel::Program": { "name": "made" },
                  "p": { "@type": "zel::Parameter", "name": "made" } })),
              warnings: [/x@zel::Program of type zel::Program is not read/,
                         /p of type zel::Parameter is not read/],
              action: Qt.CopyAction, commands: ["SET", "WAIT"], keys: ["expr"] },
            { tag: "no format of the tree", mime: mime("text/plain", statementText("SET")),
              action: Qt.IgnoreAction, commands: ["WAIT"] },
        ]
    }

    function test_hostile(data) {
        const view = makeTree(["WAIT"])
        for (const w of data.warnings ?? [])
            ignoreWarning(w)
        compare(dropOnTop(view, data.mime), data.action)
        compare(commands(), data.commands)
        verify(!Programs.getProgram("made"))
        verify(!Context.lookupByName("made"))
        if (data.keys)
            compare(testCase.program.sequence.get(0).parameters.keys().sort(), data.keys)
    }

    // Entering and hovering put the selection's cursor on the zone, and every zone at the
    // cursor shows its line; a disabled zone takes no drag and moves no cursor.
    function test_cursor() {
        const view = makeTree(["WAIT", "PRINT"])
        const rows = rowsOf(view)
        const zone = findChild(rows[0], "botDrop")
        verify(dragInjector.enter(zone, 10, zone.height / 2,
                                  mime(MimeType.statement, statementText("SET")))
               !== Qt.IgnoreAction)
        compare(StatementTreeSelection.cursorSequence, testCase.program.sequence)
        compare(StatementTreeSelection.cursorIndex, 1)
        verify(zone.cursorVisible)
        verify(findChild(rows[0], "botCursor").visible)
        verify(!findChild(view, "topDrop").cursorVisible)
        dragInjector.leave()
        // It stays where the drag left it.
        compare(StatementTreeSelection.cursorIndex, 1)

        mouseMove(view, 30, 1)
        tryCompare(StatementTreeSelection, "cursorIndex", 0)
        verify(findChild(view, "topDrop").cursorVisible)

        const top = findChild(view, "topDrop")
        top.enabled = false
        compare(dragInjector.enter(top, top.width / 2, top.height / 2,
                                   mime(MimeType.statement, statementText("SET"))),
                Qt.IgnoreAction)
        compare(dragInjector.drop(), Qt.IgnoreAction)
        compare(commands(), ["WAIT", "PRINT"])
    }

    // The move check at the drop, with the tree's own drag areas as sources: a row moved onto
    // the boundary above or below itself, or a selection into its own body, is refused; a copy
    // or a move from elsewhere is never refused.
    function test_canDrop_data() {
        return [
            { tag: "row onto its own top", row: 1, zone: 1, selection: false, move: true,
              expected: false },
            { tag: "row onto its own bottom", row: 1, zone: 2, selection: false, move: true,
              expected: false },
            { tag: "row two up", row: 2, zone: 0, selection: false, move: true, expected: true },
            { tag: "row, copy onto itself", row: 1, zone: 1, selection: false, move: false,
              expected: true },
            { tag: "selection inside itself", row: 1, zone: 2, selection: true, move: true,
              expected: false },
            { tag: "selection just below itself", row: 1, zone: 3, selection: true, move: true,
              expected: false },
            { tag: "selection two below itself", row: 1, zone: 4, selection: true, move: true,
              expected: true },
        ]
    }

    function test_canDrop(data) {
        const view = makeTree(["WAIT", "PRINT", "EVAL", "SET"])
        const rows = rowsOf(view)
        const sequence = testCase.program.sequence
        if (data.selection) {
            StatementTreeSelection.selectOne(sequence.get(1), 1)
            StatementTreeSelection.extendSelection(sequence.get(2), 2)
        }
        const source = findChild(findChild(rows[data.row], "contentsLoader").item, "dragArea")
        verify(source instanceof StatementDragArea)
        // zone n inserts at n: the top zone, else the zone below row n - 1.
        const zone = data.zone === 0 ? findChild(view, "topDrop")
                                     : findChild(rows[data.zone - 1], "botDrop")
        compare(zone.insertionIndex, data.zone)
        const format = data.selection ? MimeType.statementSequence : MimeType.statement
        compare(zone.canDrop({ proposedAction: data.move ? Qt.MoveAction : Qt.CopyAction,
                               source: source, formats: [format] }), data.expected)
        // No source, or one that is not a statement row: the move is someone else's.
        compare(zone.canDrop({ proposedAction: Qt.MoveAction, source: null,
                               formats: [format] }), true)
        compare(zone.canDrop({ proposedAction: Qt.MoveAction, source: view,
                               formats: [format] }), true)
    }
    function dragAreaOfRow(row) {
        const area = findChild(findChild(row, "contentsLoader").item, "dragArea")
        verify(area instanceof StatementDragArea)
        return area
    }

    // A click selects by its whole modifier set: Shift alone extends, Control alone toggles,
    // any other set (none, both, with Alt) selects the one row.
    function test_clickModifiers_data() {
        return [
            { tag: "plain", modifiers: Qt.NoModifier, selected: [2, 2] },
            { tag: "Shift extends", modifiers: Qt.ShiftModifier, selected: [0, 2] },
            { tag: "Control toggles", modifiers: Qt.ControlModifier, selected: [0, 0] },
            { tag: "Control+Shift selects one",
              modifiers: Qt.ControlModifier | Qt.ShiftModifier, selected: [2, 2] },
            { tag: "Shift+Alt selects one", modifiers: Qt.ShiftModifier | Qt.AltModifier,
              selected: [2, 2] },
        ]
    }

    function test_clickModifiers(data) {
        const view = makeTree(["WAIT", "PRINT", "EVAL"])
        const rows = rowsOf(view)
        const sequence = testCase.program.sequence
        // The first row selected: a toggle of the third, which does not border the run,
        // leaves the run as it is.
        StatementTreeSelection.selectOne(sequence.get(0), 0)
        const area = dragAreaOfRow(rows[2])
        mouseClick(area, 5, area.height / 2, Qt.LeftButton, data.modifiers)
        verify(StatementTreeSelection.sequence === sequence)
        compare([StatementTreeSelection.firstIndex, StatementTreeSelection.lastIndex],
                data.selected)
    }

    // The click that ends a drag selects nothing: ignoreClick holds from the drag's start to
    // the next press. A blueprint row (fixed) is never selected.
    function test_ignoreClick() {
        const view = makeTree(["WAIT", "PRINT"])
        const rows = rowsOf(view)
        const area = dragAreaOfRow(rows[1])
        const y = area.height / 2
        // A drag starts during the press; its release is no click.
        mousePress(area, 5, y)
        area.startDrag()
        verify(area.ignoreClick)
        mouseRelease(area, 5, y)
        area.dragFinished(Qt.IgnoreAction)
        verify(!StatementTreeSelection.valid)
        verify(area.ignoreClick)
        tryVerify(() => !trees.clusterOpen(testCase.program))
        // The next press clears it.
        mouseClick(area, 5, y)
        verify(!area.ignoreClick)
        verify(StatementTreeSelection.valid)
        compare(StatementTreeSelection.firstIndex, 1)
        StatementTreeSelection.clear()
        area.fixed = true
        mouseClick(area, 5, y)
        verify(!StatementTreeSelection.valid)
        compare(area.supportedActions, Qt.CopyAction)
    }

    // What a drag carries: the whole selection when the row is in it (or inside a selected
    // statement), else the row's statement with the row as its picture; an undo step stays
    // open until the drag ends.
    function test_startDrag_data() {
        return [
            { tag: "unselected row", select: null, format: "statement", image: true },
            { tag: "row in the selection", select: [0, 1], format: "statementSequence",
              image: false },
            { tag: "row outside the selection", select: [0, 0], format: "statement",
              image: true },
        ]
    }

    function test_startDrag(data) {
        const view = makeTree(["WAIT", "PRINT", "EVAL"])
        const rows = rowsOf(view)
        const sequence = testCase.program.sequence
        if (data.select) {
            StatementTreeSelection.selectOne(sequence.get(data.select[0]), data.select[0])
            StatementTreeSelection.extendSelection(sequence.get(data.select[1]), data.select[1])
        }
        const area = dragAreaOfRow(rows[1])
        area.imageItem = null
        const sent = area.startDrag()
        const other = data.format === "statement" ? "statementSequence" : "statement"
        verify(sent[MimeType[data.format]] !== undefined)
        verify(sent[MimeType[other]] === undefined)
        const json = JSON.parse(ZelQml.byteArrayToString(sent[MimeType[data.format]]))
        if (data.format === "statement") {
            compare(json.command, "PRINT")
        } else {
            compare(json.map(s => s.command), ["WAIT", "PRINT"])
        }
        compare(area.imageItem === rows[1], data.image)
        verify(area.cluster !== null)
        verify(trees.clusterOpen(testCase.program))
        area.dragFinished(Qt.CopyAction)
        verify(area.cluster === null)
        tryVerify(() => !trees.clusterOpen(testCase.program))
        compare(commands(), ["WAIT", "PRINT", "EVAL"])
    }
}
