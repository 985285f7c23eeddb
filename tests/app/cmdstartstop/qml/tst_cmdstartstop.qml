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
    name: "CmdStartStop"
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
        testCase.program.name = "Caller"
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
        const button = findChild(editor, "expando")
        mouseClick(button)
        tryVerify(() => findChild(editor, "detailsColumn") !== null)
    }

    function test_callHeader() {
        calledProgram("Dose", [["volume", "in litres", "5"]])
        const statement = pasted("CALL", {})
        compare(statement.parameters.program, "")
        compare(statement.parameters.async, false)
        const parts = shown(statement)
        const icon = findChild(parts.editor, "icon")
        compare(icon.text, MaterialSymbols.play_arrow)
        compare(icon.color, PePalette.start)
        verify(texts(findChild(parts.editor, "header")).indexOf("START") !== -1)
        verify(!findChild(parts.editor, "asyncLabel").visible)
        compare(parts.editor.description, "")
        compare(parts.editor.selectedProgram, null)
        // The program field names the program: the editor finds it at once.
        typeInto(findChild(parts.editor, "programField"), "Dose")
        compare(statement.parameters.program, "Dose")
        compare(parts.editor.selectedProgram, Programs.getProgram("Dose"))
        verify(ProjectManager.shouldSave)
        // The expand button sits at the right end.
        const expando = findChild(parts.editor, "expando")
        verify(expando.mapToItem(parts.editor, 0, 0).x + expando.width > 500)
    }

    // Collapsed calls make no argument fields, however many arguments the program has.
    function test_collapsedMakesNoDetails() {
        const args = []
        for (let i = 0; i < 30; ++i)
            args.push(["a" + i, "", ""])
        calledProgram("Many", args)
        const statement = pasted("CALL", { program: "Many" })
        const parts = shown(statement)
        compare(findChild(parts.editor, "details").item, null)
        compare(allNamed(parts.editor, "argument").length, 0)
        expand(parts.editor)
        compare(allNamed(parts.editor, "argument").length, 30)
        mouseClick(findChild(parts.editor, "expando"))
        tryVerify(() => findChild(parts.editor, "details").item === null)
        compare(statement.parameters.expanded, false)
    }

    function test_callDetails_data() {
        return [
            { tag: "two arguments", program: "Dose", names: ["volume", "rate"] },
            { tag: "blank program", program: "", names: [] },
            { tag: "missing program", program: "Gone", names: [] },
            // Exact names only.
            { tag: "name differs in case", program: "dose", names: [] },
        ]
    }

    function test_callDetails(data) {
        calledProgram("Dose", [["volume", "in litres", "5"], ["rate", "l/min", "0.5 * 2"]])
        const statement = pasted("CALL", { program: data.program, expanded: true,
                                           arg_volume: "7" })
        const parts = shown(statement)
        tryVerify(() => findChild(parts.editor, "detailsColumn") !== null)
        const blocks = allNamed(parts.editor, "argument")
        compare(blocks.map(b => b.name), data.names)
        if (data.names.length === 2) {
            compare(findChild(blocks[0], "descriptionLabel").text, "in litres")
            verify(findChild(blocks[0], "descriptionLabel").font.italic)
            compare(findChild(blocks[0], "editor").text, "7")
            compare(findChild(blocks[0], "editor").placeholderText, "5")
            compare(findChild(blocks[1], "editor").text, "")
            compare(findChild(blocks[1], "editor").placeholderText, "0.5 * 2")
            verify(blocks[1].y > blocks[0].y)
        }
        // Not asynchronous: the two SET rows and both separators.
        const details = findChild(parts.editor, "detailsColumn")
        const shownTexts = texts(details)
        for (const t of ["SET", "TO RETURN VALUE", "TO STOP REASON"])
            verify(shownTexts.indexOf(t) !== -1, t)
        verify(findChild(details, "resultSeparator").visible)
        tryCompare(findChild(parts.editor, "details"), "x", 20)
        compare(findChild(details, "resultField").placeholderText, "")
        const asyncSwitch = findChild(details, "asyncSwitch")
        compare(asyncSwitch.text, "Asynchronous")
        verify(!asyncSwitch.checked)
        verify(!ProjectManager.shouldSave)
    }

    // Fields follow the called program's list: added, removed and renamed arguments; a value
    // typed for a gone name stays stored.
    function test_argumentsFollowTheProgram() {
        const called = calledProgram("Dose", [["volume", "", "1"]])
        const statement = pasted("CALL", { program: "Dose", expanded: true })
        const parts = shown(statement)
        tryVerify(() => allNamed(parts.editor, "argument").length === 1)
        nextStep()
        typeInto(findChild(allNamed(parts.editor, "argument")[0], "editor"), "42")
        compare(statement.parameters.arg_volume, "42")

        const added = JsonContext.newContext().constructFromJson(
                    "zel::ProgramArgument", { name: "rate", defaultValue: "3" }, null)
        called.arguments.append(added)
        tryVerify(() => allNamed(parts.editor, "argument").length === 2)
        compare(allNamed(parts.editor, "argument")[1].name, "rate")

        called.arguments.get(0).name = "litres"
        tryCompare(allNamed(parts.editor, "argument")[0], "name", "litres")
        const renamed = findChild(allNamed(parts.editor, "argument")[0], "editor")
        compare(renamed.property, "arg_litres")
        compare(renamed.text, "")
        compare(statement.parameters.arg_volume, "42")
        compare(statement.parameters.arg_litres, undefined)

        called.arguments.remove(0)
        tryVerify(() => allNamed(parts.editor, "argument").length === 1)
        compare(allNamed(parts.editor, "argument")[0].name, "rate")
        compare(statement.parameters.arg_volume, "42")

        // Another program named: its arguments.
        calledProgram("Other", [["x", "", ""], ["y", "", ""], ["z", "", ""]])
        statement.parameters.program = "Other"
        tryVerify(() => allNamed(parts.editor, "argument").length === 3)
    }

    // The switch hides the two SET rows and shows the header's mark, keeping what they store;
    // it marks nothing itself, and the change check finds the edit.
    function test_asynchronous() {
        const page = createTemporaryObject(pageComponent, testCase)
        verify(page)
        calledProgram("Dose", [])
        const statement = pasted("CALL", { program: "Dose", expanded: true,
                                           return_result: "r", return_exception: "e" })
        const parts = shown(statement)
        tryVerify(() => findChild(parts.editor, "detailsColumn") !== null)
        verify(ProjectManager.saveProjectToZip(seams.path("async.zelp")))
        verify(!ProjectManager.isModifiedSinceSave())
        ProjectManager.shouldSave = false
        const details = findChild(parts.editor, "detailsColumn")
        const asyncSwitch = findChild(details, "asyncSwitch")
        mouseMove(asyncSwitch, asyncSwitch.width / 2, asyncSwitch.height / 2)
        tryVerify(() => asyncSwitch.hovered)
        compare(asyncSwitch.ToolTip.text,
                "Don't wait for the program to finish. The started program runs concurrently "
                + "with the current program. It is recommended to look at other ways to "
                + "achieve concurrency first, such as bindings or triggers, before enabling "
                + "this option.")
        verify(asyncSwitch.ToolTip.visible)
        nextStep()
        mouseClick(asyncSwitch)
        compare(statement.parameters.async, true)
        verify(parts.editor.async)
        verify(findChild(parts.editor, "asyncLabel").visible)
        verify(!findChild(details, "resultRow").visible)
        verify(!findChild(details, "exceptionRow").visible)
        verify(!findChild(details, "resultSeparator").visible)
        compare(statement.parameters.return_result, "r")
        compare(statement.parameters.return_exception, "e")
        verify(ProjectManager.isModifiedSinceSave())

        // Collapsed, the mark stays; back off, the rows show their stored values again.
        mouseClick(findChild(parts.editor, "expando"))
        tryVerify(() => findChild(parts.editor, "details").item === null)
        verify(findChild(parts.editor, "asyncLabel").visible)
        statement.parameters.async = false
        expand(parts.editor)
        const again = findChild(parts.editor, "detailsColumn")
        verify(findChild(again, "resultRow").visible)
        compare(findChild(again, "resultField").text, "r")
        compare(findChild(again, "exceptionField").text, "e")
    }

    // Any argument name is a key of its own, stored and read back verbatim.
    function test_argumentNames_data() {
        return [
            { tag: "blank", name: "flow rate" },
            { tag: "quotes", name: "say \"hi\" 'there'" },
            { tag: "non-ASCII", name: "Durchfluß_µ_ø" },
        ]
    }

    function test_argumentNames(data) {
        const page = createTemporaryObject(pageComponent, testCase)
        verify(page)
        calledProgram("Dose", [[data.name, "", ""]])
        const statement = pasted("CALL", { program: "Dose", expanded: true })
        const parts = shown(statement)
        tryVerify(() => allNamed(parts.editor, "argument").length === 1)
        typeInto(findChild(allNamed(parts.editor, "argument")[0], "editor"), "12")
        compare(statement.parameters["arg_" + data.name], "12")

        // Saved with the project and loaded again.
        const file = seams.path("names.zelp")
        verify(ProjectManager.saveProjectToZip(file))
        parts.row.destroy()
        testCase.program = null
        Programs.clear()
        compare(ProjectManager.loadProjectFromZip(file), ProjectManager.LoadOk)
        const loaded = Programs.getProgram("Caller")
        verify(loaded)
        compare(loaded.sequence.size, 1)
        compare(loaded.sequence.get(0).parameters["arg_" + data.name], "12")
        compare(Programs.getProgram("Dose").arguments.get(0).name, data.name)
    }

    function test_stop_data() {
        return [
            { tag: "stored, others true", stored: { others: true }, index: 2,
              what: "other_programs" },
            { tag: "stored, others false", stored: { others: false }, index: 0,
              what: "program" },
            { tag: "stored, no flag", stored: {}, index: 0, what: "program" },
            { tag: "callers", stored: { what: "callers" }, index: 1, what: "callers" },
            { tag: "all", stored: { what: "all_programs", others: false }, index: 3,
              what: "all_programs" },
            { tag: "outside the list", stored: { what: "everything" }, index: -1,
              what: "everything" },
        ]
    }

    function test_stop(data) {
        const statement = pasted("STOP", data.stored, true)
        compare(statement.parameters.what, data.what)
        const parts = shown(statement)
        const icon = findChild(parts.editor, "icon")
        compare(icon.text, MaterialSymbols.stop)
        compare(icon.color, PePalette.stop)
        compare(findChild(parts.editor, "commandLabel").text, "STOP")
        const box = findChild(parts.editor, "whatField")
        compare(box.Layout.preferredWidth, 180)
        compare(box.count, 4)
        compare(box.currentIndex, data.index)
        compare(box.currentIndex === -1 ? "" : box.currentText,
                ["THIS PROGRAM", "PROGRAM AND CALLERS", "UNRELATED PROGRAMS",
                 "ALL PROGRAMS"][data.index] ?? "")
        verify(texts(parts.editor).indexOf("REASON") !== -1)
        compare(findChild(parts.editor, "reasonField").placeholderText, "Reason")
        // A choice stores the value of its entry.
        nextStep()
        box.forceActiveFocus()
        box.currentIndex = 3
        box.activated(3)
        compare(statement.parameters.what, "all_programs")
    }

    // Both readings of a stored STOP: pasted and loaded with a program.
    function test_stopLoadedWithProgram() {
        const loaded = Programs.newProgram()
        loaded.sequenceFromJson([{ command: "STOP", parameters: { others: true } },
                                 { command: "STOP", parameters: { others: false } }])
        compare(loaded.sequence.get(0).parameters.what, "other_programs")
        compare(loaded.sequence.get(1).parameters.what, "program")
        // A new one from the catalogue.
        compare(CommandFactory.create("STOP", loaded).parameters.what, "program")
    }

    function test_return() {
        const statement = pasted("RETURN", {})
        compare(statement.parameters.result, "")
        const parts = shown(statement)
        const icon = findChild(parts.editor, "icon")
        compare(icon.text, MaterialSymbols.keyboard_return)
        compare(icon.color, PePalette.stop)
        verify(texts(parts.editor).indexOf("STOP AND RETURN RESULT") !== -1)
        const field = findChild(parts.editor, "resultField")
        compare(field.placeholderText, "Result")
        typeInto(field, "x + 1")
        compare(statement.parameters.result, "x + 1")
    }

    function test_reset_data() {
        return [
            { tag: "catalogue", stored: undefined, index: 0 },
            { tag: "FILTER", stored: "FILTER", index: 1 },
            { tag: "BINDING", stored: "BINDING", index: 2 },
            { tag: "VALUE", stored: "VALUE", index: 3 },
            { tag: "outside the list", stored: "value", index: -1 },
        ]
    }

    // The box follows the stored mode, an undo included; a choice writes without marking, and
    // the change check finds it.
    function test_reset(data) {
        const page = createTemporaryObject(pageComponent, testCase)
        verify(page)
        const statement = pasted("RESET", data.stored === undefined ? {} : { mode: data.stored })
        const parts = shown(statement)
        compare(findChild(parts.editor, "icon").text, MaterialSymbols.repeat)
        const box = findChild(parts.editor, "modeBox")
        compare(box.count, 4)
        compare(box.currentIndex, data.index)
        compare(findChild(parts.editor, "paramField").placeholderText, "Parameter")
        verify(ProjectManager.saveProjectToZip(seams.path("reset.zelp")))
        ProjectManager.shouldSave = false
        const before = statement.parameters.mode

        nextStep()
        mouseClick(box)
        tryVerify(() => box.popup.opened)
        const list = box.popup.contentItem
        tryVerify(() => list.itemAtIndex(2) !== null)
        mouseClick(list.itemAtIndex(data.index === 2 ? 3 : 2))
        tryVerify(() => !box.popup.opened)
        const chosen = data.index === 2 ? "VALUE" : "BINDING"
        compare(statement.parameters.mode, chosen)
        compare(parts.editor.mode, chosen)
        verify(ProjectManager.isModifiedSinceSave())

        trees.undo(testCase.program)
        compare(statement.parameters.mode, before)
        compare(box.currentIndex, data.index)
        // From elsewhere too.
        statement.parameters.mode = "FILTER"
        compare(box.currentIndex, 1)
    }

    // Each editor drawn collapsed and expanded: the icons in their palette colours.
    function test_screenshot() {
        calledProgram("Dose", [["volume", "in litres", "5"]])
        const call = pasted("CALL", { program: "Dose" })
        const stop = pasted("STOP", {})
        const parts = shown(call)
        const stopParts = shown(stop)
        stopParts.view.y = 300
        waitForRendering(parts.view)
        const collapsed = parts.editor.height
        for (const [editor, colour] of [[parts.editor, PePalette.start],
                                        [stopParts.editor, PePalette.stop]]) {
            const icon = findChild(editor, "icon")
            verify(trees.inkOf(icon, colour) > 10, "icon ink in " + colour)
        }
        expand(parts.editor)
        waitForRendering(parts.view)
        verify(parts.editor.height > collapsed + 40)
        const field = findChild(allNamed(parts.editor, "argument")[0], "editor")
        // The orange frame of the argument's expression field is drawn.
        verify(trees.colourDistance(field, 1, field.height / 2, "orange") < 60)
    }

    // Each editor drawn in the window: its icon in its colour and, for those with options,
    // the options drawn below the header once expanded.
    function test_drawn_data() {
        return [
            { tag: "CALL", options: "details" },
            { tag: "STOP", options: "" },
            { tag: "RETURN", options: "" },
            { tag: "RESET", options: "" },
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
