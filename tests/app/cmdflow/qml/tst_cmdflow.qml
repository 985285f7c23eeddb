import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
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
    name: "CmdFlow"
    visible: true
    when: windowShown
    width: 900
    height: 960

    Component {
        id: viewComponent

        Flickable {
            width: 800
            height: 560
            clip: true
            contentWidth: 800
            contentHeight: 4000
        }
    }
    Component {
        id: rowComponent

        StatementDelegate {
            availableWidth: 700
        }
    }
    Component {
        id: pageComponent

        AutomationTab {
            width: 10
            height: 10

            // The programs' project entry, which the window keeps beside the page.
            ProgramsEntry {
                dialogParent: testCase
            }
        }
    }

    property var program: null
    property real clock: 1.0e9

    // Edits further apart than the history's clustering time are undo steps of their own.
    function nextStep() {
        testCase.clock += 100
        seams.setClock(testCase.clock)
    }

    function init() {
        nextStep()
        Programs.clear()
        StatementTreeSelection.clear()
        testCase.program = Programs.newProgram()
        testCase.program.name = "Flow"
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        StatementTreeSelection.clear()
        Programs.clear()
        testCase.program = null
        ProjectManager.shouldSave = false
        seams.resetClock()
    }

    // A program named `name` with arguments [name, description, default value].
    function calledProgram(name, args) {
        const p = Programs.newProgram()
        p.name = name
        for (const a of args) {
            const argument = JsonContext.newContext().constructFromJson(
                        "zel::ProgramArgument",
                        { name: a[0], description: a[1], defaultValue: a[2] }, null)
            verify(argument)
            p.arguments.append(argument)
        }
        return p
    }

    // A catalogue statement of `command` with `parameters` over its own, pasted into the
    // program as the editor inserts it (its edits are undo records); with `stored`, the
    // statement as a file holds it, with `parameters` alone.
    function pasted(command, parameters, stored) {
        const sequence = testCase.program.sequence
        const at = sequence.size
        const json = JsonContext.newContext().toJson(CommandFactory.create(command,
                                                                           testCase.program))
        if (stored)
            json.parameters = parameters
        else
            for (const key in parameters)
                json.parameters[key] = parameters[key]
        StatementTreeSelection.paste(sequence, at, [json])
        compare(sequence.size, at + 1)
        return sequence.get(at)
    }

    // The row of `statement` in a scrolling view, with its editor loaded.
    function shown(statement) {
        const view = createTemporaryObject(viewComponent, testCase)
        verify(view)
        const row = createTemporaryObject(rowComponent, view.contentItem,
                                          { modelData: statement,
                                            index: testCase.program.sequence.indexOf(statement),
                                            program: testCase.program,
                                            sequence: testCase.program.sequence, x: 10, y: 10 })
        verify(row)
        const loader = findChild(row, "contentsLoader")
        tryVerify(() => loader.item !== null)
        return { view: view, row: row, editor: loader.item }
    }

    // Types `text` into `item` after giving it the focus, one key per character.
    function typeInto(item, text) {
        item.forceActiveFocus()
        tryVerify(() => item.activeFocus)
        for (const c of text)
            keyClick(c)
    }

    // The items named `name` under `item`, in tree order.
    function allNamed(item, name) {
        const found = []
        const walk = it => {
            if (it.objectName === name)
                found.push(it)
            for (let i = 0; i < it.children.length; ++i)
                walk(it.children[i])
        }
        walk(item)
        return found
    }

    function texts(item) {
        const found = []
        const walk = it => {
            if (it instanceof Label && it.visible)
                found.push(it.text)
            for (let i = 0; i < it.children.length; ++i)
                walk(it.children[i])
        }
        walk(item)
        return found
    }


    // The one-row editors: icon, labels left to right, and the fields with their keys.
    function test_oneRow_data() {
        return [
            { tag: "WAIT", glyph: "schedule", colour: PePalette.wait,
              labels: ["WAIT", "SECONDS"],
              fields: [["exprField", "expr", "Seconds", ""]] },
            { tag: "WAIT_UNTIL", glyph: "schedule", colour: PePalette.wait,
              labels: ["WAIT UNTIL", "TIMEOUT AFTER"],
              fields: [["exprField", "expr", "Condition", "true"],
                       ["timeoutField", "timeout", "", "60"]] },
            { tag: "TIMER START", glyph: "timer", colour: null, labels: ["TIMER START"],
              fields: [["paramField", "param", "", ""]] },
            { tag: "TIMER STOP", glyph: "timer_off", colour: null, labels: ["TIMER STOP"],
              fields: [["paramField", "param", "", ""]] },
            { tag: "VAR", glyph: "functions", colour: null, labels: ["VARIABLE", "WITH VALUE"],
              fields: [["exprField", "expr", "Expression", ""]] },
            { tag: "SET", glyph: "arrow_back", colour: null, labels: ["SET", "TO"],
              fields: [["paramField", "param", "Parameter", ""],
                       ["exprField", "expr", "Expression", ""]] },
        ]
    }

    function test_oneRow(data) {
        const statement = pasted(data.tag, {})
        const parts = shown(statement)
        const icon = findChild(parts.editor, "icon")
        compare(icon.text, MaterialSymbols[data.glyph])
        if (data.colour !== null)
            compare(icon.color, data.colour)
        else
            compare(icon.color, icon.palette.text)
        compare(texts(parts.editor), data.labels)
        for (const [name, key, placeholder, shownText] of data.fields) {
            const field = findChild(parts.editor, name)
            verify(field, name)
            compare(field.placeholderText, placeholder)
            compare(field.text, shownText)
            compare(field.program, testCase.program)
            field.cursorPosition = field.length
            nextStep()
            ProjectManager.shouldSave = false
            typeInto(field, "7")
            compare(statement.parameters[key], shownText + "7")
            verify(ProjectManager.shouldSave)
            trees.undo(testCase.program)
            compare(field.text, shownText)
        }
        compare(parts.editor.description, data.tag === "SET"
                ? "Set a parameter or variable to the result of an expression. The expression "
                  + "is evaluated once. To continuously update a parameter, use a BIND "
                  + "statement.\n" : "")
    }

    // A new WAIT stores the number 0, shown as an empty field; the timeout of WAIT UNTIL has
    // its unit inside the field, at the right end.
    function test_waitValues() {
        const wait = pasted("WAIT", {})
        compare(wait.parameters.expr, 0)
        compare(typeof wait.parameters.expr, "number")
        const until = shown(pasted("WAIT_UNTIL", {}))
        const timeout = findChild(until.editor, "timeoutField")
        const unit = findChild(timeout, "unit")
        compare(unit.text, "s")
        compare(unit.parent, timeout)
        verify(unit.x + unit.width <= timeout.width && unit.x > timeout.width / 2)
    }

    // The VAR name is written when editing finishes; each keystroke marks the project.
    function test_variableName() {
        const statement = pasted("VAR", { param: "n" })
        const parts = shown(statement)
        const field = findChild(parts.editor, "nameField")
        compare(field.placeholderText, "Name")
        compare(field.text, "n")
        field.cursorPosition = field.length
        typeInto(field, "ew")
        verify(ProjectManager.shouldSave)
        compare(statement.parameters.param, "n")
        const history = trees.historyLength(testCase.program)
        keyClick(Qt.Key_Return)
        compare(statement.parameters.param, "new")
        compare(trees.historyLength(testCase.program), history + 1)
        // Finishing again without a change writes nothing.
        keyClick(Qt.Key_Return)
        compare(trees.historyLength(testCase.program), history + 1)
        trees.undo(testCase.program)
        compare(field.text, "n")
    }

    // The SET parameter field shows its tool tip while hovered.
    function test_setToolTip() {
        const parts = shown(pasted("SET", {}))
        const field = findChild(parts.editor, "paramField")
        compare(field.ToolTip.text,
                "Enter a parameter or variable name to set to the result of the command.")
        verify(!field.ToolTip.visible)
        mouseMove(field, field.width / 2, field.height / 2)
        tryVerify(() => field.ToolTip.visible)
        // The frame's description gives way meanwhile, and comes back.
        compare(parts.editor.toolTip, "")
        mouseMove(parts.view, 790, 500)
        tryVerify(() => !field.ToolTip.visible)
        verify(parts.editor.toolTip.startsWith("Set a parameter or variable"))
    }

    function test_trigger_data() {
        return [
            { tag: "enable, catalogue", command: "TRIGGER ENABLE", stored: undefined,
              index: 0, timed: false },
            { tag: "enable, timeout", command: "TRIGGER ENABLE", stored: "Timeout", index: 1,
              timed: true },
            { tag: "enable, indefinite", command: "TRIGGER ENABLE", stored: "Indefinite",
              index: 2, timed: false },
            { tag: "enable, outside the list", command: "TRIGGER ENABLE", stored: "Forever",
              index: -1, timed: false },
            { tag: "disable", command: "TRIGGER DISABLE", stored: undefined, index: -1,
              timed: false },
            // Only an enable has a scope to show.
            { tag: "disable with a scope", command: "TRIGGER DISABLE", stored: "Timeout",
              index: -1, timed: false },
        ]
    }

    function test_trigger(data) {
        // A name of its own per row: triggers stay with the process manager.
        const triggerName = "Heater" + testCase.clock
        const heater = seams.addTrigger(triggerName)
        const statement = pasted(data.command, data.stored === undefined
                                 ? { trigger: triggerName }
                                 : { trigger: triggerName, scope: data.stored })
        const parts = shown(statement)
        const enable = data.command === "TRIGGER ENABLE"
        compare(findChild(parts.editor, "icon").text, enable
                ? MaterialSymbols.notifications_active : MaterialSymbols.notifications_off)
        compare(findChild(parts.editor, "commandLabel").text, data.command)
        const name = findChild(parts.editor, "triggerField")
        compare(name.placeholderText, "Trigger name")
        compare(name.type, "zel::Trigger")
        compare(name.value, heater)
        const scope = findChild(parts.editor, "scopeField")
        compare(scope.visible, enable)
        compare(scope.Layout.preferredWidth, 140)
        compare(scope.count, 3)
        if (enable)
            compare(scope.currentIndex, data.index)
        const timeout = findChild(parts.editor, "timeoutField")
        compare(timeout.visible, data.timed)
        compare(texts(parts.editor), [data.command])
    }

    // Choosing "Until Timeout" shows the empty timeout field; its text is written when editing
    // finishes; going back hides it and keeps the timeout.
    function test_triggerTimeout() {
        const statement = pasted("TRIGGER ENABLE", {})
        const parts = shown(statement)
        const scope = findChild(parts.editor, "scopeField")
        const timeout = findChild(parts.editor, "timeoutField")
        verify(!timeout.visible)
        nextStep()
        scope.forceActiveFocus()
        tryVerify(() => scope.activeFocus)
        keyClick(Qt.Key_Down)
        compare(statement.parameters.scope, "Timeout")
        verify(timeout.visible)
        compare(timeout.text, "")
        compare(timeout.placeholderText, "Timeout")
        compare(findChild(timeout, "unit").text, "s")
        ProjectManager.shouldSave = false
        nextStep()
        typeInto(timeout, "90")
        verify(ProjectManager.shouldSave)
        compare(statement.parameters.timeout, undefined)
        keyClick(Qt.Key_Tab)
        compare(statement.parameters.timeout, "90")
        nextStep()
        scope.forceActiveFocus()
        tryVerify(() => scope.activeFocus)
        keyClick(Qt.Key_Up)
        compare(statement.parameters.scope, "ProgramEnd")
        verify(!timeout.visible)
        compare(statement.parameters.timeout, "90")
        statement.parameters.scope = "Timeout"
        verify(timeout.visible)
        compare(timeout.text, "90")
    }

    function nestedWhile(depth) {
        const statement = pasted("WHILE", { expr: "level0" })
        let body = statement.parameters.body
        for (let i = 1; i < depth; ++i) {
            const inner = CommandFactory.create("WHILE", body)
            inner.parameters.expr = "level" + i
            body.append(inner)
            body = inner.parameters.body
        }
        body.append(CommandFactory.create("SET", body))
        return statement
    }

    // The editors of every level down to the innermost row.
    function levels(editor, depth) {
        const found = editor ? [editor] : []
        let current = editor
        for (let i = 0; current && i < depth; ++i) {
            const body = findChild(current, "body")
            const list = body ? findChild(body, "targetList") : null
            if (!list)
                return found
            let next = null
            for (let j = 0; j < list.children.length; ++j) {
                const loader = findChild(list.children[j], "contentsLoader")
                if (loader && loader.item)
                    next = loader.item
            }
            if (!next)
                return found
            found.push(next)
            current = next
        }
        return found
    }

    // Twenty levels deep: 36 more to the right per level at any zoom, and every level's drop
    // zones end at the same right edge.
    function test_nestedLoops_data() {
        return [ { tag: "scale 1", scale: 1 }, { tag: "scale 0.75", scale: 0.75 } ]
    }

    function test_nestedLoops(data) {
        const statement = nestedWhile(20)
        const view = createTemporaryObject(viewComponent, testCase)
        view.contentWidth = 3000
        view.height = 940
        view.HierarchyProperties.scale = data.scale
        const row = createTemporaryObject(rowComponent, view.contentItem,
                                          { modelData: statement, index: 0,
                                            program: testCase.program, availableWidth: 1600,
                                            sequence: testCase.program.sequence })
        tryVerify(() => levels(findChild(row, "contentsLoader").item, 20).length === 21)
        const editors = levels(findChild(row, "contentsLoader").item, 20)
        const icon = findChild(editors[0], "icon")
        compare(icon.text, MaterialSymbols.replay)
        compare(icon.color, PePalette.flowControl)
        compare(findChild(editors[0], "conditionField").placeholderText, "Condition")
        compare(texts(findChild(editors[0], "inner")), ["WHILE", "DO"])
        const right = row.mapToItem(view.contentItem, row.availableWidth, 0).x
        for (let i = 0; i < 20; ++i) {
            const body = findChild(editors[i], "body")
            compare(body.x, 36)
            compare(body.availableWidth, Math.trunc(editors[i].statementDelegate.availableWidth
                                                    - 36))
            const step = editors[i + 1].mapToItem(view.contentItem, 0, 0).x
                    - editors[i].mapToItem(view.contentItem, 0, 0).x
            compare(step, 36)
            const edge = body.mapToItem(view.contentItem, body.availableWidth, 0).x
            verify(Math.abs(edge - right) <= 1, "level " + i + " ends at " + edge)
            if (i < 19)
                compare(findChild(editors[i + 1], "conditionField").text, "level" + (i + 1))
        }
        compare(editors[20].statement.command, "SET")
    }

    // A selected loop shows its body as selected; an empty body takes drops.
    function test_loopSelection() {
        const statement = nestedWhile(2)
        const parts = shown(statement)
        tryVerify(() => levels(parts.editor, 2).length === 3)
        const editors = levels(parts.editor, 2)
        verify(!editors[2].statementDelegate.selected)
        StatementTreeSelection.select(statement, 0)
        tryVerify(() => parts.row.selected)
        verify(editors[1].statementDelegate.selected)
        verify(editors[2].statementDelegate.selected)
        compare(parts.row.subSequenceDelegates.length, 1)
        compare(parts.row.subSequenceDelegates[0], findChild(parts.editor, "body"))
        StatementTreeSelection.clear()
        const empty = shown(pasted("WHILE", {}))
        const body = findChild(empty.editor, "body")
        compare(body.sequence.size, 0)
        verify(findChild(body, "topDrop").enabled)
    }

    // Drawn: the loop's icon in the flow colour, the wait's in the wait colour, with the body
    // indented below the header.
    function test_screenshot() {
        const loop = nestedWhile(1)
        const parts = shown(loop)
        const wait = shown(pasted("WAIT_UNTIL", {}))
        wait.view.y = 300
        waitForRendering(parts.view)
        verify(trees.inkOf(findChild(parts.editor, "icon"), PePalette.flowControl) > 10)
        verify(trees.inkOf(findChild(wait.editor, "icon"), PePalette.wait) > 10)
        const header = findChild(parts.editor, "inner")
        const body = findChild(parts.editor, "body")
        verify(body.mapToItem(parts.editor, 0, 0).y >= header.height - 1)
        // The grey margin line of the body, at its indent.
        const grey = trees.colourDistance(body, -5, body.height / 2, "grey")
        verify(grey >= 0 && grey < 12, "margin line is " + grey + " from grey")
    }

    // Each editor drawn in the window: its icon in its colour and, for those with options,
    // the options drawn below the header once expanded.
    function test_drawn_data() {
        return [
            { tag: "WHILE", options: "" },
            { tag: "WAIT", options: "" },
            { tag: "WAIT_UNTIL", options: "" },
            { tag: "TIMER START", options: "" },
            { tag: "TIMER STOP", options: "" },
            { tag: "TRIGGER ENABLE", options: "" },
            { tag: "TRIGGER DISABLE", options: "" },
            { tag: "VAR", options: "" },
            { tag: "SET", options: "" },
        ]
    }

    function test_drawn(data) {
        const statement = pasted(data.tag, {})
        const parts = shown(statement)
        waitForRendering(parts.view)
        const icon = findChild(parts.editor, "icon")
        verify(trees.inkOf(icon, icon.color) > 10, "icon ink in " + icon.color)
        if (!data.options)
            return
        const collapsed = parts.editor.height
        const background = parts.editor.backgroundColor
        mouseClick(findChild(parts.editor, "expando"))
        const loader = findChild(parts.editor, data.options)
        tryVerify(() => loader.item !== null && parts.editor.height > collapsed + 10)
        waitForRendering(parts.view)
        verify(trees.inkOf(icon, icon.color) > 10)
        verify(trees.inkOver(loader, background) > 100, "options drawn")
        mouseClick(findChild(parts.editor, "expando"))
        tryVerify(() => loader.item === null)
        waitForRendering(parts.view)
        tryCompare(parts.editor, "height", collapsed)
    }

    // The statement menu's rows: a blueprint of the catalogue, outside any sequence and
    // program, shown fixed; its editor loads and edits nothing.
    function test_blueprint_data() {
        return test_drawn_data()
    }

    function test_blueprint(data) {
        failOnWarning(/Cmd[A-Za-z]*\.qml/)
        const blueprint = CommandFactory.create(data.tag, testCase)
        const before = JSON.stringify(JsonContext.newContext().toJson(blueprint))
        const view = createTemporaryObject(viewComponent, testCase)
        const row = createTemporaryObject(rowComponent, view.contentItem,
                                          { modelData: blueprint, index: 0, fixed: true })
        verify(row)
        const loader = findChild(row, "contentsLoader")
        tryVerify(() => loader.item !== null)
        verify(findChild(loader.item, "icon").text !== "")
        verify(!row.selected)
        waitForRendering(view)
        compare(JSON.stringify(JsonContext.newContext().toJson(blueprint)), before)
        verify(!ProjectManager.shouldSave)
    }
}
