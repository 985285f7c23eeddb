import QtQuick
import QtQuick.Controls
import QtTest
import FusionTweaks
import app.automation
import app.automation.delegate
import app.core
import app.icons
import zel.automation
import zel.serialize

TestCase {
    id: testCase
    name: "CmdIf"
    visible: true
    when: windowShown
    width: 800
    height: 600

    Component {
        id: viewComponent

        Flickable {
            width: 760
            height: 560
            clip: true
            contentWidth: 760
            contentHeight: 6000
        }
    }
    Component {
        id: sequenceComponent

        SequenceDelegate {
            availableWidth: 600
            parentIsSelected: false
        }
    }
    Component {
        id: rowComponent

        StatementDelegate {
            availableWidth: 600
            fixed: true
        }
    }

    property var program: null

    function init() {
        Programs.clear()
        StatementTreeSelection.clear()
        seams.setClock(1000)
        testCase.program = Programs.newProgram()
        testCase.program.name = "Branches"
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        StatementTreeSelection.clear()
        Programs.clear()
        testCase.program = null
        ProjectManager.shouldSave = false
    }

    // Statements as a program file holds them: catalogue LOG STOPs (drawn by the generic editor)
    // told apart by a text of their own.
    function prints(texts) {
        const context = JsonContext.newContext()
        return texts.map(text => {
            const statement = CommandFactory.create("LOG STOP", testCase)
            statement.parameters.param = text
            const json = context.toJson(statement)
            return json
        })
    }

    // The catalogue's IF with `extra` over its parameters, as a stored program holds it.
    function ifJson(extra) {
        const blueprint = CommandFactory.create("IF", testCase)
        const json = JsonContext.newContext().toJson(blueprint)
        for (const key in extra)
            json.parameters[key] = extra[key]
        return json
    }

    // Clauses A, B and C, each with its condition and one statement of its own letter.
    function threeClauses() {
        return {
            "elseif_count": 3,
            "elseif_0_cond": "A", "elseif_0_seq@sequence": prints(["a"]),
            "elseif_1_cond": "B", "elseif_1_seq@sequence": prints(["b"]),
            "elseif_2_cond": "C", "elseif_2_seq@sequence": prints(["c"]),
        }
    }

    // The IF read from `extra` into the program (so in its history), shown in a sequence view.
    function shown(extra, program) {
        const into = program ?? testCase.program
        into.sequenceFromJson([ifJson(extra)])
        const flick = createTemporaryObject(viewComponent, testCase)
        const view = createTemporaryObject(sequenceComponent, flick.contentItem,
                                           { sequence: into.sequence, program: into })
        verify(view)
        const list = findChild(view, "targetList")
        let row = null
        tryVerify(() => {
            for (let i = 0; i < list.children.length; ++i) {
                if (list.children[i] instanceof StatementDelegate)
                    row = list.children[i]
            }
            return row !== null && findChild(row, "contentsLoader").item !== null
        })
        const editor = findChild(row, "contentsLoader").item
        verify(editor instanceof CmdIf)
        return { view: view, row: row, editor: editor, statement: into.sequence.get(0) }
    }

    function clauseRow(editor, i) {
        return findChild(editor, "clauses").itemAt(i)
    }

    // Each clause as [condition, texts of its statements], read from the statement.
    function clauses(statement) {
        const p = statement.parameters
        const n = Number(p.elseif_count ?? 0)
        const out = []
        for (let i = 0; i < n; ++i) {
            const seq = p["elseif_" + i + "_seq"]
            const texts = []
            for (let j = 0; seq && j < seq.size; ++j)
                texts.push(seq.get(j).parameters.param)
            out.push([p["elseif_" + i + "_cond"], texts])
        }
        return out
    }

    // The parameter keys the statement stores, without their type suffixes.
    function storedKeys(statement) {
        return Object.keys(JsonContext.newContext().toJson(statement).parameters)
                .map(key => key.split("@")[0]).sort()
    }

    // The stored form with the keys of every object sorted (the parameter map has no order),
    // without the catalogue section of nested statements, which the history does not record
    // when it brings a discarded statement back.
    function stored(statement) {
        const sorted = (value, nested) => {
            if (Array.isArray(value))
                return value.map(v => sorted(v, true))
            if (value === null || typeof value !== "object")
                return value
            const out = {}
            for (const key of Object.keys(value).sort()) {
                if (!(nested && key === "section"))
                    out[key] = sorted(value[key], nested)
            }
            return out
        }
        return JSON.stringify(sorted(JsonContext.newContext().toJson(statement), false))
    }

    // Opens the menu of `button`'s Loader and returns it: by a real click the first time; then
    // by the button's signal, as a second click on the same spot would count as a double click.
    function openMenu(button) {
        const loader = findChild(button, "menuLoader")
        if (loader.active) {
            button.clicked()
        } else {
            // A row just made stands where its layout puts it only once polished.
            waitForRendering(button)
            mouseClick(button)
        }
        tryVerify(() => loader.item !== null && loader.item.opened,
                  1000, "menu of a button at " + JSON.stringify(button.mapToItem(testCase, 0, 0))
                  + " " + button.width + "x" + button.height)
        return loader.item
    }

    function menuTexts(menu) {
        const texts = []
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item instanceof MenuItem)
                texts.push(item.text)
        }
        return texts
    }

    function trigger(menu, name) {
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item && item.objectName === name) {
                item.triggered()
                menu.close()
                tryVerify(() => !menu.visible)
                return
            }
        }
        fail("no menu entry " + name)
    }

    // A new IF: its header, an empty THEN view indented by 36 with what the row hands down, no
    // clause, no ELSE; the menu made only at the first click, at the mouse.
    function test_newIf() {
        const s = shown({})
        const icon = findChild(s.editor, "icon")
        compare(icon.text, MaterialSymbols.alt_route)
        verify(Qt.colorEqual(icon.color, PePalette.flowControl))
        const condition = findChild(findChild(s.editor, "ifHeader"), "condition")
        compare(condition.placeholderText, "Condition")
        compare(condition.expression, "")
        const content = findChild(findChild(s.editor, "ifHeader"), "content")
        const texts = []
        for (let i = 0; i < content.children.length; ++i) {
            const child = content.children[i]
            if (child instanceof Label)
                texts.push(child.text)
        }
        compare(texts, ["IF", "THEN"])

        const thenView = findChild(s.editor, "thenView")
        compare(thenView.sequence, s.statement.parameters.then)
        compare(thenView.x, 36)
        compare(thenView.availableWidth, s.row.availableWidth - 36)
        compare(thenView.program, testCase.program)
        verify(!thenView.parentIsSelected)
        verify(s.row.subSequenceDelegates.indexOf(thenView) !== -1)
        compare(findChild(s.editor, "clauses").count, 0)
        verify(!findChild(s.editor, "elseLoader").active)

        s.row.availableWidth = 500
        compare(thenView.availableWidth, 464)
        StatementTreeSelection.select(s.statement, 0)
        verify(thenView.parentIsSelected)
        StatementTreeSelection.clear()

        const button = findChild(findChild(s.editor, "ifHeader"), "menuButton")
        compare(button.padding, 0)
        compare(button.text, MaterialSymbols.more_vert)
        const loader = findChild(button, "menuLoader")
        verify(!loader.active)
        const menu = openMenu(button)
        compare(menuTexts(menu), ["Add ELSE clause", "Add ELSE IF clause"])
        menu.close()
        tryVerify(() => !menu.visible)
        // Kept: the second click opens the same menu.
        compare(openMenu(button), menu)
        menu.close()
    }

    // Every header is a frame of the IF: its colours, tooltip and selection.
    function test_headersAreFramesOfTheIf() {
        const s = shown(Object.assign(threeClauses(), { "else@sequence": prints(["e"]) }))
        const headers = [findChild(s.editor, "ifHeader"),
                         findChild(clauseRow(s.editor, 0), "clauseHeader"),
                         findChild(clauseRow(s.editor, 2), "clauseHeader"),
                         findChild(s.editor, "elseHeader")]
        for (const header of headers) {
            verify(header instanceof StatementRectangleSimple)
            compare(header.statementBase, s.editor)
            verify(Qt.colorEqual(header.color, s.editor.palette.window))
        }
        s.statement.error = "Unknown parameter x"
        for (const header of headers) {
            verify(Qt.colorEqual(header.color, "#ea4a35"))
            compare(header.ToolTip.text, "Unknown parameter x")
        }
        StatementTreeSelection.select(s.statement, 0)
        for (const header of headers)
            verify(Qt.colorEqual(header.color, s.editor.palette.highlight))
        verify(findChild(clauseRow(s.editor, 1), "branchView").parentIsSelected)
        verify(findChild(s.editor, "elseView").parentIsSelected)
    }

    // The ELSE clause comes and goes through the menu; removing it discards its statements,
    // one undo brings them back.
    function test_elseClause() {
        const s = shown({ "else@sequence": prints(["e1", "e2"]) })
        verify(s.editor.hasElse)
        const elseView = findChild(s.editor, "elseView")
        compare(elseView.sequence.size, 2)
        compare(elseView.x, 36)
        compare(elseView.availableWidth, s.row.availableWidth - 36)
        verify(s.row.subSequenceDelegates.indexOf(elseView) !== -1)
        const button = findChild(findChild(s.editor, "ifHeader"), "menuButton")
        let menu = openMenu(button)
        compare(menuTexts(menu)[0], "Remove ELSE clause")
        seams.setClock(2000)
        trigger(menu, "elseItem")
        verify(!s.editor.hasElse)
        verify(storedKeys(s.statement).indexOf("else") === -1)
        tryVerify(() => !findChild(s.editor, "elseLoader").item)
        compare(s.row.subSequenceDelegates.length, 1)
        compare(menuTexts(menu)[0], "Add ELSE clause")

        trees.undo(testCase.program)
        verify(s.editor.hasElse)
        tryVerify(() => findChild(s.editor, "elseView") !== null)
        const restored = findChild(s.editor, "elseView").sequence
        compare(restored.size, 2)
        compare(restored.get(1).parameters.param, "e2")

        // Added: an empty ELSE sequence of the statement.
        const plain = shown({}, Programs.newProgram())
        seams.setClock(3000)
        menu = openMenu(findChild(findChild(plain.editor, "ifHeader"), "menuButton"))
        trigger(menu, "elseItem")
        verify(plain.editor.hasElse)
        compare(plain.statement.parameters["else"].size, 0)
        tryVerify(() => findChild(plain.editor, "elseView") !== null)
    }

    // "Add ELSE IF clause" appends a clause with an empty sequence and no condition key.
    function test_addElseIf() {
        const s = shown({ "elseif_count": 1, "elseif_0_cond": "A",
                          "elseif_0_seq@sequence": prints(["a"]) })
        const menu = openMenu(findChild(findChild(s.editor, "ifHeader"), "menuButton"))
        trigger(menu, "addElseIfItem")
        compare(s.statement.parameters.elseif_count, 2)
        compare(clauses(s.statement), [["A", ["a"]], [undefined, []]])
        verify(storedKeys(s.statement).indexOf("elseif_1_cond") === -1)
        verify(storedKeys(s.statement).indexOf("elseif_1_seq") !== -1)
        tryVerify(() => findChild(s.editor, "clauses").count === 2)
        const condition = findChild(clauseRow(s.editor, 1), "condition")
        compare(condition.expression, "")
        compare(condition.placeholderText, "Condition")
        compare(findChild(clauseRow(s.editor, 1), "branchView").sequence.size, 0)
        verify(!ProjectManager.shouldSave)
    }

    function test_clauseOperation_data() {
        const A = ["A", ["a"]], B = ["B", ["b"]], C = ["C", ["c"]], fresh = ["", []]
        return [
            { tag: "remove the middle", op: "removeItem", at: 1, after: [A, C] },
            { tag: "remove the first", op: "removeItem", at: 0, after: [B, C] },
            { tag: "remove the last", op: "removeItem", at: 2, after: [A, B] },
            { tag: "insert below the first", op: "insertBelowItem", at: 0,
              after: [A, fresh, B, C] },
            { tag: "insert below the last", op: "insertBelowItem", at: 2,
              after: [A, B, C, fresh] },
            { tag: "move the first down", op: "moveDownItem", at: 0, after: [B, A, C] },
            { tag: "move the last up", op: "moveUpItem", at: 2, after: [A, C, B] },
            { tag: "move the middle up", op: "moveUpItem", at: 1, after: [B, A, C] },
        ]
    }

    // Each operation of the clause menu: the clauses it leaves (conditions and statements), no
    // key at or above the count, the rows showing them, every write inside one open cluster,
    // and one undo restoring the statement as stored before.
    function test_clauseOperation(data) {
        const s = shown(threeClauses())
        const before = stored(s.statement)
        const menu = openMenu(findChild(clauseRow(s.editor, data.at), "menuButton"))
        compare(menuTexts(menu), ["Move Up", "Move Down", "Insert ELSE IF Below", "Remove"])
        const history = s.statement.objectHistory
        verify(history)
        const openAtEachRecord = []
        const onChanged = () => openAtEachRecord.push(trees.clusterOpen(testCase.program))
        history.changed.connect(onChanged)
        seams.setClock(2000)
        trigger(menu, data.op)
        history.changed.disconnect(onChanged)
        verify(openAtEachRecord.length > 0)
        verify(openAtEachRecord.every(open => open), JSON.stringify(openAtEachRecord))

        compare(clauses(s.statement), data.after)
        const keys = storedKeys(s.statement)
        for (let i = data.after.length; i <= 3; ++i) {
            verify(keys.indexOf("elseif_" + i + "_seq") === -1, keys)
            verify(keys.indexOf("elseif_" + i + "_cond") === -1, keys)
        }
        tryVerify(() => findChild(s.editor, "clauses").count === data.after.length)
        for (let i = 0; i < data.after.length; ++i) {
            const row = clauseRow(s.editor, i)
            compare(findChild(row, "condition").expression, data.after[i][0])
            compare(findChild(row, "branchView").sequence.size, data.after[i][1].length)
        }
        tryVerify(() => !trees.clusterOpen(testCase.program))

        trees.undo(testCase.program)
        compare(stored(s.statement), before)
        tryVerify(() => findChild(s.editor, "clauses").count === 3)
        compare(findChild(clauseRow(s.editor, 2), "branchView").sequence.get(0).parameters.param,
                "c")
    }

    // Moves past either end change nothing and open no cluster.
    function test_moveOutOfRange_data() {
        return [
            { tag: "up from the first", at: 0, op: "moveUpItem" },
            { tag: "down from the last", at: 2, op: "moveDownItem" },
        ]
    }

    function test_moveOutOfRange(data) {
        const s = shown(threeClauses())
        const before = stored(s.statement)
        const length = trees.historyLength(testCase.program)
        const menu = openMenu(findChild(clauseRow(s.editor, data.at), "menuButton"))
        let opened = false
        const onOpen = () => { if (trees.clusterOpen(testCase.program)) opened = true }
        s.statement.objectHistory.changed.connect(onOpen)
        trigger(menu, data.op)
        s.statement.objectHistory.changed.disconnect(onOpen)
        verify(!opened)
        verify(!trees.clusterOpen(testCase.program))
        compare(trees.historyLength(testCase.program), length)
        compare(stored(s.statement), before)
    }

    // "Remove" on the only clause stores the count 0 and no clause key; a following "Add ELSE
    // IF clause" makes clause 0 again.
    function test_removeTheOnlyClause() {
        const s = shown({ "elseif_count": 1, "elseif_0_cond": "A",
                          "elseif_0_seq@sequence": prints(["a"]) })
        const menu = openMenu(findChild(clauseRow(s.editor, 0), "menuButton"))
        trigger(menu, "removeItem")
        compare(s.statement.parameters.elseif_count, 0)
        const keys = storedKeys(s.statement)
        compare(keys.filter(key => key.startsWith("elseif_")), ["elseif_count"])
        tryVerify(() => findChild(s.editor, "clauses").count === 0)
        trigger(openMenu(findChild(findChild(s.editor, "ifHeader"), "menuButton")),
                "addElseIfItem")
        compare(s.statement.parameters.elseif_count, 1)
        compare(clauses(s.statement), [[undefined, []]])
    }

    // A clause never given a condition has none after it moved, and one given a condition
    // keeps it.
    function test_moveWithoutCondition() {
        const s = shown({})
        const ifButton = findChild(findChild(s.editor, "ifHeader"), "menuButton")
        trigger(openMenu(ifButton), "addElseIfItem")
        trigger(openMenu(ifButton), "addElseIfItem")
        tryVerify(() => findChild(s.editor, "clauses").count === 2)
        s.statement.parameters.elseif_1_cond = "x > 1"
        trigger(openMenu(findChild(clauseRow(s.editor, 0), "menuButton")), "moveDownItem")
        compare(s.statement.parameters.elseif_0_cond, "x > 1")
        const keys = storedKeys(s.statement)
        verify(keys.indexOf("elseif_1_cond") === -1, keys)
        verify(keys.indexOf("elseif_1_seq") !== -1, keys)
        compare(findChild(clauseRow(s.editor, 1), "condition").expression, "")
    }

    // Stored counts that are no whole number of clauses, or more than there are: whole rows
    // only, empty views where a clause has no sequence, never an error.
    function test_brokenCount_data() {
        return [
            { tag: "negative", count: -1, rows: 0 },
            { tag: "fraction", count: 2.5, rows: 2 },
            { tag: "text", count: "abc", rows: 0 },
            { tag: "numeric text", count: "2", rows: 2 },
            { tag: "more than stored", count: 4, rows: 4 },
            { tag: "infinite", count: "Infinity", rows: 0 },
        ]
    }

    function test_brokenCount(data) {
        failOnWarning(/.*/)
        const s = shown({ "elseif_count": data.count,
                          "elseif_0_cond": "A", "elseif_0_seq@sequence": prints(["a"]),
                          "elseif_1_cond": "B", "elseif_1_seq@sequence": prints(["b"]) })
        compare(s.editor.clauseCount, data.rows)
        compare(findChild(s.editor, "clauses").count, data.rows)
        for (let i = 0; i < data.rows; ++i) {
            const view = findChild(clauseRow(s.editor, i), "branchView")
            compare(view.sequence === null, i >= 2)
            verify(view.height > 0)
        }
    }

    // A blueprint of the statement menu belongs to no history: every operation still writes
    // its keys, and none opens a cluster.
    function test_blueprintWithoutHistory() {
        failOnWarning(/.*/)
        const blueprint = CommandFactory.create("IF", testCase)
        verify(!blueprint.objectHistory)
        const row = createTemporaryObject(rowComponent, testCase,
                                          { modelData: blueprint, index: 0 })
        tryVerify(() => findChild(row, "contentsLoader").item !== null)
        const editor = findChild(row, "contentsLoader").item
        editor.addElseIf()
        editor.addElseIf()
        editor.toggleElse()
        verify(editor.hasElse)
        blueprint.parameters.elseif_0_cond = "A"
        blueprint.parameters.elseif_1_cond = "B"
        tryVerify(() => findChild(editor, "clauses").count === 2)
        clauseRow(editor, 0).insertIndex(1)
        compare(clauses(blueprint).map(c => c[0]), ["A", "", "B"])
        tryVerify(() => findChild(editor, "clauses").count === 3)
        clauseRow(editor, 0).moveIndex(0, 1)
        compare(clauses(blueprint).map(c => c[0]), ["", "A", "B"])
        clauseRow(editor, 2).removeIndex(0)
        compare(clauses(blueprint).map(c => c[0]), ["A", "B"])
        tryVerify(() => findChild(editor, "clauses").count === 2)
        const keys = storedKeys(blueprint)
        verify(keys.indexOf("elseif_2_seq") === -1 && keys.indexOf("elseif_2_cond") === -1, keys)
    }
}
