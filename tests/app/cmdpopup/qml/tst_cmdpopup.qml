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
    name: "CmdPopup"
    visible: true
    when: windowShown
    width: 900
    height: 600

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
        testCase.program.name = "Popups"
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


    function expand(editor) {
        mouseClick(findChild(editor, "expando"))
        tryVerify(() => findChild(editor, "options").item !== null)
        return findChild(editor, "options").item
    }

    // A new POPUP: empty title, "Ok, Cancel", collapsed, an empty body outside the frame.
    function test_newPopup() {
        const statement = pasted("POPUP", {})
        compare(statement.parameters.popupMode, 1)
        const parts = shown(statement)
        const icon = findChild(parts.editor, "icon")
        compare(icon.text, MaterialSymbols.input)
        compare(icon.color, PePalette.popup)
        compare(texts(findChild(parts.editor, "header")), ["POPUP", "BUTTONS"])
        const title = findChild(parts.editor, "titleField")
        compare(title.text, "")
        compare(title.placeholderText, "Title")
        compare(title.Layout.preferredWidth, 140)
        const buttons = findChild(parts.editor, "buttonsBox")
        compare(buttons.count, 3)
        compare(buttons.currentText, "Ok, Cancel")
        compare([0, 1, 2].map(i => buttons.textAt(i)), ["Ok", "Ok, Cancel", "Yes, No"])
        compare(findChild(parts.editor, "options").item, null)
        compare(parts.editor.description, "")
        const frame = findChild(parts.editor, "frame")
        const body = findChild(parts.editor, "body")
        compare(body.sequence, statement.parameters.body)
        compare(body.sequence.size, 0)
        compare(body.x, 36)
        verify(body.y >= frame.height)
        compare(body.availableWidth, parts.row.availableWidth - 36)
        compare(parts.row.subSequenceDelegates.length, 1)
        // The expand button at the right end.
        const expando = findChild(parts.editor, "expando")
        verify(expando.mapToItem(parts.editor, 0, 0).x + expando.width > 600)
    }

    // Collapsed POPUP and INPUT rows make no options.
    function test_collapsedMakesNoOptions_data() {
        return [ { tag: "POPUP" }, { tag: "INPUT" } ]
    }

    function test_collapsedMakesNoOptions(data) {
        const statement = pasted(data.tag, {})
        const parts = shown(statement)
        const options = findChild(parts.editor, "options")
        compare(options.item, null)
        compare(allNamed(parts.editor, data.tag === "POPUP" ? "severityField" : "unitField")
                .length, 0)
        expand(parts.editor)
        compare(allNamed(parts.editor, data.tag === "POPUP" ? "severityField" : "unitField")
                .length, 1)
        tryCompare(options, "x", 20)
        mouseClick(findChild(parts.editor, "expando"))
        tryVerify(() => options.item === null)
    }

    // The title marks at every keystroke and is written once editing finishes.
    function test_title() {
        const statement = pasted("POPUP", { title: "Fill" })
        const parts = shown(statement)
        const title = findChild(parts.editor, "titleField")
        compare(title.text, "Fill")
        title.cursorPosition = title.length
        nextStep()
        typeInto(title, " tank")
        verify(ProjectManager.shouldSave)
        compare(statement.parameters.title, "Fill")
        keyClick(Qt.Key_Return)
        compare(statement.parameters.title, "Fill tank")
        trees.undo(testCase.program)
        compare(title.text, "Fill")
    }

    // Severity shows no entry while absent or outside the list; "Default" stores "".
    function test_severity_data() {
        return [
            { tag: "absent", stored: undefined, index: -1 },
            { tag: "info", stored: "info", index: 1 },
            { tag: "question", stored: "question", index: 4 },
            { tag: "outside the list", stored: "fatal", index: -1 },
        ]
    }

    function test_severity(data) {
        const statement = pasted("POPUP", data.stored === undefined
                                 ? { expanded: true } : { expanded: true, severity: data.stored })
        const parts = shown(statement)
        tryVerify(() => findChild(parts.editor, "options").item !== null)
        const options = findChild(parts.editor, "options").item
        compare(texts(options), ["Severity", "SET", "TO RESULT"])
        const box = findChild(options, "severityField")
        compare(box.count, 5)
        compare([0, 1, 2, 3, 4].map(i => box.textAt(i)),
                ["Default", "Information", "Alert", "Error", "Question"])
        compare(box.currentIndex, data.index)
        compare(findChild(options, "resultField").placeholderText, "Parameter or variable")
        nextStep()
        box.currentIndex = 0
        box.activated(0)
        compare(statement.parameters.severity, "")
        verify(ProjectManager.shouldSave)
        // Collapsing and expanding keeps the severity and the result target.
        typeInto(findChild(options, "resultField"), "answer")
        mouseClick(findChild(parts.editor, "expando"))
        tryVerify(() => findChild(parts.editor, "options").item === null)
        const again = expand(parts.editor)
        compare(findChild(again, "severityField").currentIndex, 0)
        compare(findChild(again, "resultField").text, "answer")
        compare(statement.parameters.result, "answer")
    }

    // The buttons box, the input switches: stored, undoable, unmarked, and found by the change
    // check.
    function test_unmarkedControls_data() {
        return [
            { tag: "buttons", command: "POPUP", key: "popupMode", before: 1, after: 2 },
            { tag: "read only", command: "INPUT", key: "readonly", before: undefined,
              after: true },
            { tag: "clamp", command: "INPUT", key: "clampInput", before: undefined,
              after: true },
            { tag: "clamp to zero", command: "INPUT", key: "clampToZero", before: undefined,
              after: true },
        ]
    }

    function test_unmarkedControls(data) {
        const page = createTemporaryObject(pageComponent, testCase)
        verify(page)
        const statement = pasted(data.command, data.key === "clampToZero"
                                 ? { expanded: true, clampInput: true } : { expanded: true })
        const parts = shown(statement)
        tryVerify(() => findChild(parts.editor, "options").item !== null)
        verify(ProjectManager.saveProjectToZip(seams.path("popup.zelp")))
        verify(!ProjectManager.isModifiedSinceSave())
        ProjectManager.shouldSave = false
        nextStep()
        if (data.key === "popupMode") {
            const box = findChild(parts.editor, "buttonsBox")
            mouseClick(box)
            tryVerify(() => box.popup.opened)
            const list = box.popup.contentItem
            tryVerify(() => list.itemAtIndex(2) !== null)
            mouseClick(list.itemAtIndex(2))
            tryVerify(() => !box.popup.opened)
            compare(box.currentText, "Yes, No")
        } else {
            const name = { readonly: "readOnlySwitch", clampInput: "clampSwitch",
                           clampToZero: "clampToZeroSwitch" }[data.key]
            mouseClick(findChild(parts.editor, name))
        }
        compare(statement.parameters[data.key], data.after)
        verify(ProjectManager.isModifiedSinceSave())
        trees.undo(testCase.program)
        compare(statement.parameters[data.key], data.before)
    }

    // The input's options grid: clamping rows by the two switches; hidden rows keep their
    // values.
    function test_inputOptions_data() {
        return [
            { tag: "plain", readonly: false, clamp: false, clampShown: true, limits: false },
            { tag: "clamp", readonly: false, clamp: true, clampShown: true, limits: true },
            { tag: "read only", readonly: true, clamp: false, clampShown: false,
              limits: false },
            { tag: "read only, clamp", readonly: true, clamp: true, clampShown: false,
              limits: false },
        ]
    }

    function test_inputOptions(data) {
        const statement = pasted("INPUT", { expanded: true, readonly: data.readonly,
                                            clampInput: data.clamp, clampInputMin: "0",
                                            clampInputMax: "10" })
        const parts = shown(statement)
        compare(texts(findChild(parts.editor, "header")), ["INPUT", "DEFAULT", "DESCRIPTION"])
        compare(findChild(parts.editor, "paramField").placeholderText, "Parameter")
        compare(findChild(parts.editor, "exprField").placeholderText, "Expression")
        compare(findChild(parts.editor, "descField").placeholderText, "Description")
        compare(findChild(parts.editor, "icon").color, PePalette.popup)
        tryVerify(() => findChild(parts.editor, "options").item !== null)
        const grid = findChild(parts.editor, "options").item
        compare(findChild(grid, "unitField").placeholderText, "Unit")
        verify(findChild(grid, "readOnlySwitch").visible)
        compare(findChild(grid, "readOnlySwitch").checked, data.readonly)
        compare(findChild(grid, "clampSwitch").visible, data.clampShown)
        compare(findChild(grid, "minField").visible, data.limits)
        compare(findChild(grid, "maxField").visible, data.limits)
        compare(findChild(grid, "clampToZeroSwitch").visible, data.limits)
        compare(parts.editor.showClampProperties, data.limits)
        if (data.readonly) {
            // Read only off: the clamp rows come back with what they store.
            mouseClick(findChild(grid, "readOnlySwitch"))
            compare(statement.parameters.readonly, false)
            verify(findChild(grid, "clampSwitch").visible)
            compare(findChild(grid, "minField").visible, data.clamp)
            compare(findChild(grid, "minField").text, "0")
            compare(findChild(grid, "maxField").text, "10")
        }
        if (data.limits) {
            const min = findChild(grid, "minField")
            min.cursorPosition = min.length
            typeInto(min, "5")
            compare(statement.parameters.clampInputMin, "05")
            compare(findChild(grid, "maxField").placeholderText, "")
        }
    }

    function test_textAndRule() {
        const text = shown(pasted("POPUP_TEXT", {}))
        compare(findChild(text.editor, "icon").text, MaterialSymbols.notes)
        compare(texts(text.editor), ["TEXT"])
        const field = findChild(text.editor, "exprField")
        verify(!field.singleLine)
        compare(field.preferredContentWidth, 400)
        verify(field.Layout.preferredWidth >= 400)
        compare(field.placeholderText, "String expression")
        const rule = pasted("POPUP_SEPARATOR", {})
        compare(Object.keys(JsonContext.newContext().toJson(rule).parameters ?? {}).length, 0)
        const ruleParts = shown(rule)
        compare(findChild(ruleParts.editor, "icon").text, MaterialSymbols.horizontal_rule)
        compare(findChild(ruleParts.editor, "icon").color, PePalette.popup)
        compare(texts(ruleParts.editor), ["HORIZONTAL RULE"])
    }

    // Drawn collapsed and expanded: the icons in the popup colour, the options below.
    function test_screenshot() {
        const popup = pasted("POPUP", {})
        popup.parameters.body.append(CommandFactory.create("POPUP_TEXT", popup.parameters.body))
        const parts = shown(popup)
        const input = shown(pasted("INPUT", {}))
        input.view.y = 400
        waitForRendering(parts.view)
        verify(trees.inkOf(findChild(parts.editor, "icon"), PePalette.popup) > 10)
        verify(trees.inkOf(findChild(input.editor, "icon"), PePalette.popup) > 10)
        const collapsed = [parts.editor.height, input.editor.height]
        expand(parts.editor)
        expand(input.editor)
        waitForRendering(parts.view)
        verify(parts.editor.height > collapsed[0] + 30)
        verify(input.editor.height > collapsed[1] + 60)
        const body = findChild(parts.editor, "body")
        verify(body.mapToItem(parts.editor, 0, 0).y >= findChild(parts.editor, "frame").height)
        const grey = trees.colourDistance(body, -5, body.height / 2, "grey")
        verify(grey >= 0 && grey < 12, "margin line is " + grey + " from grey")
    }

    // Each editor drawn in the window: its icon in its colour and, for those with options,
    // the options drawn below the header once expanded.
    function test_drawn_data() {
        return [
            { tag: "POPUP", options: "options" },
            { tag: "INPUT", options: "options" },
            { tag: "POPUP_TEXT", options: "" },
            { tag: "POPUP_SEPARATOR", options: "" },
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
