import QtQuick
import QtQuick.Controls
import QtTest
import FusionTweaks
import app.automation
import app.automation.delegate
import app.core
import zel.automation
import zel.serialize
import zel.utils

TestCase {
    id: testCase
    name: "ProgramEditor"
    visible: true
    when: windowShown
    width: 900
    height: 600

    // The editor inside an item that counts the keys the editor leaves alone.
    Component {
        id: editorComponent

        FocusScope {
            id: host

            property alias editor: editor
            property var passedKeys: []
            property alias program: editor.program
            x: 0
            width: 440
            height: 500
            // Modifier keys alone reach it too, as the test sends them before the key.
            Keys.onPressed: event => {
                if ([Qt.Key_Control, Qt.Key_Shift, Qt.Key_Alt, Qt.Key_Meta].indexOf(event.key)
                        === -1)
                    host.passedKeys.push(event.key)
            }

            ProgramEditor {
                id: editor

                anchors.fill: parent
                focus: true
                program: null
            }
        }
    }

    property var savedEditors: ({})

    function init() {
        // The pointer away from every drop zone: a zone it hovers moves the shared cursor.
        mouseMove(testCase, testCase.width - 2, testCase.height - 2)
        verify(seams.loginAs("admin"))
        // Every command shows the fallback editor: the tests are about the editor around the
        // tree, not about the statements' own editors.
        for (const c of ["PRINT", "SET", "WAIT", "EVAL", "CALL"]) {
            testCase.savedEditors[c] = Statements.map[c]
            Statements.map[c] = "Basic"
        }
        Programs.clear()
        StatementTreeSelection.clear()
        StatementTreeSelection.cursorSequence = null
        Config.debug = false
    }

    function cleanup() {
        for (const dialog of seams.openDialogs(testCase))
            dialog.close()
        for (const c in testCase.savedEditors)
            Statements.map[c] = testCase.savedEditors[c]
        StatementTreeSelection.clear()
        StatementTreeSelection.cursorSequence = null
        Programs.clear()
        Config.debug = false
    }

    // A program of one PRINT per text (`expr` tells them apart), pasted as the editor gets
    // its statements: their making is recorded, so that undo brings removed ones back.
    function makeProgram(name, texts) {
        const p = Programs.newProgram()
        p.name = name
        texts.forEach((t, i) => StatementTreeSelection.paste(p.sequence, i, printJson(t)))
        return p
    }

    function texts(p) {
        const out = []
        for (let i = 0; i < p.sequence.size; ++i) {
            const s = p.sequence.get(i)
            out.push(s.command === "PRINT" ? s.parameters.expr : s.command)
        }
        return out
    }

    function makeEditor(p, properties) {
        const host = createTemporaryObject(editorComponent, testCase, properties ?? {})
        verify(host)
        host.program = p
        host.editor.forceActiveFocus()
        waitForRendering(host)
        tryVerify(() => host.editor.activeFocus)
        return host
    }

    function part(host, name) {
        const item = findChild(host.editor, name)
        verify(item, name)
        return item
    }

    function printJson(text) {
        return { "@type": "zel::Statement", "command": "PRINT", "parameters": { "expr": text } }
    }

    // The PRINT texts on the clipboard's statement entry; null when it is empty.
    function clipboardTexts() {
        const text = editors.clipboardText(MimeType.statementSequence)
        if (text === "")
            return null
        return JSON.parse(text).map(s => s.parameters.expr)
    }

    // Each standard key acts through every binding the platform has for it.
    function test_standardKeys_data() {
        return [
            { tag: "Delete", key: StandardKey.Delete, select: [1, 1], after: ["a", "c"] },
            { tag: "SelectAll", key: StandardKey.SelectAll, selected: [0, 2],
              after: ["a", "b", "c"] },
            { tag: "Cut", key: StandardKey.Cut, select: [0, 1], after: ["c"],
              clipboard: ["a", "b"] },
            { tag: "Copy", key: StandardKey.Copy, select: [0, 1], after: ["a", "b", "c"],
              clipboard: ["a", "b"] },
            { tag: "Paste", key: StandardKey.Paste, paste: ["x", "y"], cursor: 1,
              after: ["a", "x", "y", "b", "c"] },
            { tag: "Undo", key: StandardKey.Undo, removeFirst: true, after: ["a", "b", "c"] },
            { tag: "Redo", key: StandardKey.Redo, removeFirst: true, undoFirst: true,
              after: ["b", "c"] },
        ]
    }

    function test_standardKeys(data) {
        const bindings = editors.keyBindings(data.key)
        verify(bindings.length > 0)
        const host = makeEditor(null)
        for (const binding of bindings) {
            StatementTreeSelection.clear()
            host.program = null
            Programs.clear()
            const p = makeProgram("Keys", ["a", "b", "c"])
            host.program = p
            if (data.select) {
                StatementTreeSelection.selectOne(p.sequence.get(data.select[0]), data.select[0])
                StatementTreeSelection.extendSelection(p.sequence.get(data.select[1]),
                                                       data.select[1])
            }
            if (data.paste) {
                Clipboard.setJson(MimeType.statementSequence, data.paste.map(printJson))
                StatementTreeSelection.cursorSequence = p.sequence
                StatementTreeSelection.cursorIndex = data.cursor
            }
            if (data.removeFirst) {
                StatementTreeSelection.selectOne(p.sequence.get(0), 0)
                StatementTreeSelection.remove()
                if (data.undoFirst)
                    p.objectHistory.rewindCluster()
            }
            host.passedKeys = []
            host.editor.forceActiveFocus()
            keyClick(binding.key, binding.modifiers)
            compare(texts(p), data.after, binding.text)
            compare(host.passedKeys, [], binding.text)
            if (data.clipboard)
                compare(clipboardTexts(), data.clipboard, binding.text)
            if (data.selected) {
                verify(StatementTreeSelection.sequence === p.sequence, binding.text)
                compare([StatementTreeSelection.firstIndex, StatementTreeSelection.lastIndex],
                        data.selected, binding.text)
            }
        }
    }

    // Only the exact modifier sets of the editor's own keys count.
    function test_ownKeys_data() {
        return [
            { tag: "Ctrl+/", key: Qt.Key_Slash, modifiers: Qt.ControlModifier, toggles: true },
            { tag: "Ctrl+Shift+/", key: Qt.Key_Slash,
              modifiers: Qt.ControlModifier | Qt.ShiftModifier, toggles: false },
            { tag: "Ctrl+/ on the keypad", key: Qt.Key_Slash,
              modifiers: Qt.ControlModifier | Qt.KeypadModifier, toggles: false },
            { tag: "Ctrl+Shift+H", key: Qt.Key_H,
              modifiers: Qt.ControlModifier | Qt.ShiftModifier, dumps: true },
            { tag: "Ctrl+Shift+Alt+H", key: Qt.Key_H,
              modifiers: Qt.ControlModifier | Qt.ShiftModifier | Qt.AltModifier, dumps: false },
        ]
    }

    function test_ownKeys(data) {
        const p = makeProgram("Own", ["a", "b"])
        const host = makeEditor(p)
        StatementTreeSelection.selectAll(p.sequence)
        seams.recordLines()
        keyClick(data.key, data.modifiers)
        const dumped = seams.lines().some(l => l.indexOf("History:") !== -1)
        if (data.toggles !== undefined) {
            compare(p.sequence.get(0).inactive, data.toggles)
            compare(p.sequence.get(1).inactive, data.toggles)
            // Consumed when it toggles, passed on when it does not.
            compare(host.passedKeys.length, data.toggles ? 0 : 1)
            verify(!dumped)
        } else {
            compare(dumped, data.dumps)
            compare(p.sequence.get(0).inactive, false)
        }
    }

    // While the program may not be edited, the keys that change it do nothing and go on to
    // the parents; Select All and Copy still work.
    function test_readOnlyKeys_data() {
        return [
            { tag: "Delete", key: StandardKey.Delete, passes: true },
            { tag: "Cut", key: StandardKey.Cut, passes: true },
            { tag: "Paste", key: StandardKey.Paste, passes: true },
            { tag: "Undo", key: StandardKey.Undo, passes: true },
            { tag: "Redo", key: StandardKey.Redo, passes: true },
            { tag: "Ctrl+/", key: Qt.Key_Slash, modifiers: Qt.ControlModifier, passes: true },
            { tag: "SelectAll", key: StandardKey.SelectAll, passes: false },
            { tag: "Copy", key: StandardKey.Copy, passes: false },
        ]
    }

    function test_readOnlyKeys(data) {
        const p = makeProgram("Locked", ["a", "b", "c"])
        // An undone and a redoable step, so that Undo and Redo would each change something.
        StatementTreeSelection.selectOne(p.sequence.get(2), 2)
        StatementTreeSelection.remove()
        p.objectHistory.rewindCluster()
        compare(texts(p), ["a", "b", "c"])
        Clipboard.setJson(MimeType.statementSequence, [printJson("x")])
        StatementTreeSelection.cursorSequence = p.sequence
        StatementTreeSelection.cursorIndex = 0
        const host = makeEditor(p, {})
        host.editor.canEditProgram = false
        verify(!part(host, "contents").enabled)
        StatementTreeSelection.selectOne(p.sequence.get(0), 0)
        host.editor.forceActiveFocus()
        const key = typeof data.key === "number" && data.modifiers === undefined
                ? editors.keyBindings(data.key)[0] : { key: data.key, modifiers: data.modifiers }
        keyClick(key.key, key.modifiers)
        compare(texts(p), ["a", "b", "c"])
        compare(p.sequence.get(0).inactive, false)
        compare(host.passedKeys.length, data.passes ? 1 : 0)
        if (data.tag === "Copy")
            compare(clipboardTexts(), ["a"])
        if (data.tag === "SelectAll")
            compare(StatementTreeSelection.lastIndex, 2)
    }

    // Ctrl+A, Delete, one Undo: all three statements go in one step and come back in one.
    function test_selectAllDeleteUndo() {
        const p = makeProgram("Three", ["a", "b", "c"])
        const host = makeEditor(p)
        keyClick(Qt.Key_A, Qt.ControlModifier)
        keyClick(Qt.Key_Delete)
        compare(p.sequence.size, 0)
        verify(!StatementTreeSelection.valid)
        keyClick(Qt.Key_Z, Qt.ControlModifier)
        compare(texts(p), ["a", "b", "c"])
        for (let i = 0; i < 3; ++i)
            verify(p.sequence.get(i) !== null)
        const rows = () => Array.from(findChild(part(host, "rootSequence"), "targetList")
                                      .children).filter(c => c instanceof StatementDelegate)
        tryVerify(() => rows().length === 3)
    }

    // Copy with nothing selected leaves an empty entry of the statement type in place of what
    // the clipboard held; a paste of it inserts nothing.
    function test_copyWithoutSelection() {
        const p = makeProgram("Empty copy", ["a"])
        const host = makeEditor(p)
        editors.setClipboardText("earlier")
        keyClick(Qt.Key_C, Qt.ControlModifier)
        verify(editors.clipboardFormats().indexOf(MimeType.statementSequence) !== -1)
        compare(editors.clipboardText(MimeType.statementSequence), "")
        compare(editors.clipboardText("text/plain"), "")
        StatementTreeSelection.cursorSequence = p.sequence
        StatementTreeSelection.cursorIndex = 1
        const length = trees.historyLength(p)
        keyClick(Qt.Key_V, Qt.ControlModifier)
        compare(texts(p), ["a"])
        compare(trees.historyLength(p), length)
    }

    // The cursor is shared: hovering a drop area of another editor's program moves it there,
    // and a paste typed in the first editor lands in the other program.
    function test_pasteIntoOtherEditorsProgram() {
        const first = makeProgram("First", ["a", "b"])
        const second = makeProgram("Second", ["x", "y"])
        const one = makeEditor(first)
        const two = makeEditor(second, { x: 450 })
        const rows = Array.from(findChild(part(two, "rootSequence"), "targetList").children)
                .filter(c => c instanceof StatementDelegate)
        compare(rows.length, 2)
        const zone = findChild(rows[0], "botDrop")
        mouseMove(zone, zone.width / 2, zone.height / 2)
        tryVerify(() => StatementTreeSelection.cursorSequence === second.sequence)
        compare(StatementTreeSelection.cursorIndex, 1)
        // Away from every drop zone, so that no hover moves the cursor again.
        mouseMove(testCase, testCase.width - 2, testCase.height - 2)
        StatementTreeSelection.selectAll(first.sequence)
        one.editor.forceActiveFocus()
        keyClick(Qt.Key_C, Qt.ControlModifier)
        keyClick(Qt.Key_V, Qt.ControlModifier)
        compare(texts(second), ["x", "a", "b", "y"])
        compare(texts(first), ["a", "b"])
        // New objects, not the copied ones.
        verify(second.sequence.get(1) !== first.sequence.get(0))
        // The cursor stays where it was.
        compare(StatementTreeSelection.cursorIndex, 1)
    }

    // Clipboard content that is not a list of statements: only statements are made.
    function test_hostileClipboard_data() {
        const mixed = [printJson("ok"), { "@type": "zel::Program", "name": "made" },
                       printJson("fine"), { "@type": "zel::Parameter", "name": "made" }]
        return [
            { tag: "empty", text: "", after: ["a"] },
            { tag: "not JSON", text: "[{\"command\": ", after: ["a"] },
            { tag: "a program", text: JSON.stringify({ "@type": "zel::Program", "name": "made" }),
              after: ["a"] },
            { tag: "mixed", text: JSON.stringify(mixed), after: ["ok", "fine", "a"] },
            // Statements as a program file holds them, without "@type": plain statements.
            { tag: "statements without a type",
              text: JSON.stringify([{ "command": "PRINT", "parameters": { "expr": "plain" } }]),
              after: ["plain", "a"] },
        ]
    }

    function test_hostileClipboard(data) {
        const p = makeProgram("Hostile", ["a"])
        const host = makeEditor(p)
        Clipboard.setData(MimeType.statementSequence, ZelQml.stringToByteArray(data.text))
        StatementTreeSelection.cursorSequence = p.sequence
        StatementTreeSelection.cursorIndex = 0
        keyClick(Qt.Key_V, Qt.ControlModifier)
        compare(texts(p), data.after)
        compare(Programs.programs.length, 1)
        compare(Programs.programs.get(0), p)
    }

    // Ctrl and the wheel zoom by an eighth a notch, never below an eighth; without Ctrl the
    // view scrolls and the zoom stays.
    function test_zoom() {
        const texts = []
        for (let i = 0; i < 60; ++i)
            texts.push("s" + i)
        const p = makeProgram("Zoom", texts)
        const host = makeEditor(p)
        const pane = part(host, "rootPane")
        const control = part(host, "rootControl")
        const flick = part(host, "flickable")
        compare(control.HierarchyProperties.scale, 1)
        for (let i = 0; i < 3; ++i)
            mouseWheel(pane, 100, 100, 0, -120, Qt.NoButton, Qt.ControlModifier)
        compare(control.HierarchyProperties.scale, 0.625)
        for (let i = 0; i < 10; ++i)
            mouseWheel(pane, 100, 100, 0, -120, Qt.NoButton, Qt.ControlModifier)
        compare(control.HierarchyProperties.scale, 0.125)
        mouseWheel(pane, 100, 100, 0, 240, Qt.NoButton, Qt.ControlModifier)
        compare(control.HierarchyProperties.scale, 0.375)
        // The rows follow the zoom.
        const row = findChild(part(host, "rootSequence"), "targetList").children[0]
        tryVerify(() => row.zoom === 0.375)
        control.HierarchyProperties.scale = 1
        compare(flick.contentY, 0)
        mouseWheel(pane, 100, 100, 0, -120)
        tryVerify(() => flick.contentY > 0)
        compare(control.HierarchyProperties.scale, 1)
    }

    // The pane fills the view at least, and leaves 100 below a long tree.
    function test_paneHeight_data() {
        return [ { tag: "short", count: 2 }, { tag: "long", count: 60 } ]
    }

    function test_paneHeight(data) {
        const texts = []
        for (let i = 0; i < data.count; ++i)
            texts.push("s" + i)
        const host = makeEditor(makeProgram("Pane", texts))
        const pane = part(host, "rootPane")
        const flick = part(host, "flickable")
        const tree = part(host, "rootSequence")
        tryVerify(() => pane.height === Math.max(tree.implicitHeight + 100, flick.height))
        if (data.count > 10)
            verify(pane.height > flick.height)
        else
            compare(pane.height, flick.height)
        compare(flick.contentHeight, pane.height)
    }

    // A rubber band selects the rows it covers; a plain click on the surface clears.
    function test_rubberBand() {
        const p = makeProgram("Band", ["a", "b", "c", "d"])
        const host = makeEditor(p)
        const pane = part(host, "rootPane")
        const rows = Array.from(findChild(part(host, "rootSequence"), "targetList").children)
                .filter(c => c instanceof StatementDelegate)
        const top = rows[1].mapToItem(pane, 0, 0)
        const bottom = rows[2].mapToItem(pane, rows[2].width, rows[2].height)
        mousePress(pane, 2, top.y - 2)
        mouseMove(pane, bottom.x + 2, bottom.y + 2)
        verify(part(host, "selectionRect").visible)
        mouseRelease(pane, bottom.x + 2, bottom.y + 2)
        verify(StatementTreeSelection.sequence === p.sequence)
        compare([StatementTreeSelection.firstIndex, StatementTreeSelection.lastIndex], [1, 2])
        verify(!part(host, "selectionRect").visible)
        mouseClick(pane, pane.width / 2, pane.height - 10)
        verify(!StatementTreeSelection.valid)
    }

    // Export writes the program as it was at the click, indented; import takes the file's
    // sequence alone, asking first when the program holds statements.
    function test_export() {
        const p = makeProgram("Export me", ["a", "b"])
        const host = makeEditor(p)
        const path = seams.path("export-" + Math.round(Math.random() * 1e9) + ".zels")
        mouseClick(part(host, "exportButton"))
        const snapshot = host.editor.jsonProgram
        compare(JSON.parse(snapshot).name, "Export me")
        verify(snapshot.indexOf("\n") === -1)
        const dialog = part(host, "saveProgramDialog")
        tryVerify(() => dialog.visible)
        // Changed while the dialog is open: not in the file.
        seams.addStatement(p, "PRINT", { expr: "later" })
        // As the dialog reports a chosen file.
        dialog.selectedFile = File.pathToUrl(path)
        dialog.accepted()
        dialog.close()
        const written = seams.readText(path)
        verify(written.indexOf("\n    ") !== -1, written)
        const json = JSON.parse(written)
        compare(json["@type"], "zel::Program")
        compare(JSON.stringify(json), snapshot)
        compare(json.sequence.map(s => s.parameters.expr), ["a", "b"])
    }

    function test_import_data() {
        const source = JSON.stringify({ "@type": "zel::Program", "name": "Other",
                                        "sequence": [printJson("i1"), printJson("i2")] })
        return [
            { tag: "into an empty program", start: [], file: source, asks: false,
              after: ["i1", "i2"] },
            { tag: "replacing, accepted", start: ["a"], file: source, asks: true, accept: true,
              after: ["i1", "i2"] },
            { tag: "replacing, cancelled", start: ["a"], file: source, asks: true,
              accept: false, after: ["a"] },
            { tag: "sequence not an array", start: [], file: "{\"sequence\": 5}", asks: false,
              after: [] },
            { tag: "an array", start: [], file: "[1, 2]", asks: false, after: [] },
            { tag: "not JSON", start: ["a"], file: "{\"sequence\": [", asks: true,
              accept: true, after: ["a"] },
        ]
    }

    function test_import(data) {
        const p = makeProgram("Kept name", data.start)
        const host = makeEditor(p)
        const path = seams.path("import-" + Math.round(Math.random() * 1e9) + ".zels")
        verify(seams.writeFile(path, ZelQml.stringToByteArray(data.file)))
        const files = part(host, "openProgramDialog")
        const questions = () => seams.openDialogs(testCase)
                .filter(d => d !== files && d.title === "Replace program?")
        mouseClick(part(host, "importButton"))
        if (data.asks) {
            const asked = questions()
            compare(asked.length, 1)
            compare(asked[0].text, "Importing a program will remove the old actions.")
            verify(!files.visible)
            if (data.accept)
                asked[0].accept()
            else
                asked[0].reject()
            tryCompare(questions(), "length", 0)
        } else {
            compare(questions().length, 0)
        }
        if (data.asks && !data.accept) {
            verify(!files.visible)
            compare(texts(p), data.after)
            return
        }
        tryVerify(() => files.visible)
        files.selectedFile = File.pathToUrl(path)
        files.accepted()
        files.close()
        compare(texts(p), data.after)
        compare(p.name, "Kept name")
    }

    // The settings button names the program and its arguments as a CALL reads.
    function test_settingsLabel() {
        const p = makeProgram("P", [])
        const host = makeEditor(p)
        const label = part(host, "settingsLabel")
        compare(label.text, "P")
        for (const name of ["a", "b"]) {
            const argument = JsonContext.newContext().constructFromJson(
                        "zel::ProgramArgument", { name: name }, null)
            verify(argument, name)
            p.arguments.append(argument)
        }
        tryCompare(label, "text", "P(a,b)")
        p.arguments.get(1).name = "c"
        tryCompare(label, "text", "P(a,c)")
        host.program = null
        compare(label.text, "")
    }

    // Which parts of the tool bar show, and the surface's colour.
    function test_flags_data() {
        return [
            { tag: "defaults", props: {}, saveLoad: true, split: false, verify: false,
              colour: "base" },
            { tag: "automation tab", props: { allowSaveLoad: false }, saveLoad: false,
              split: false, verify: false, colour: "base" },
            { tag: "split", props: { canSplitAndClose: true, activeEditor: false },
              saveLoad: true, split: true, verify: false, colour: "alternateBase" },
            { tag: "debug", props: {}, debug: true, saveLoad: true, split: false,
              verify: true, colour: "base" },
        ]
    }

    function test_flags(data) {
        Config.debug = !!data.debug
        // Wide enough for every tool on the bar; a narrow one is below.
        const host = makeEditor(makeProgram("Flags", ["a"]), { width: 860 })
        for (const key in data.props)
            host.editor[key] = data.props[key]
        for (const name of ["saveLoadSeparator", "importButton", "exportButton"])
            compare(part(host, name).visible, data.saveLoad, name)
        compare(part(host, "splitButton").visible, data.split)
        compare(part(host, "closeButton").visible, data.split)
        compare(part(host, "verifyButton").visible, data.verify)
        compare(part(host, "surface").color, host.editor.palette[data.colour])
        compare(part(host, "toggleInactiveButton").ToolTip.text,
                "Toggle active state of the currently selected commands. Inactive commands "
                + "are skipped during execution. Shortcut: Ctrl+/")
    }

    // An editor beside another on a small screen: the tools that do not fit go into the
    // overflow menu, and those left on the bar lie on it whole, close among them.
    function test_narrowToolBar_data() {
        return [
            { tag: "wide", width: 860, overflows: false },
            { tag: "beside another", width: 360, overflows: true },
            { tag: "debug", width: 360, overflows: true, debug: true },
        ]
    }

    function test_narrowToolBar(data) {
        Config.debug = !!data.debug
        const p = makeProgram("A program with a long name", ["a", "b"])
        const host = makeEditor(p, { width: data.width })
        host.editor.canSplitAndClose = true
        let split = 0
        host.editor.splitEditor.connect(() => ++split)
        const bar = part(host, "toolBar")
        const overflow = part(host, "overflowButton")
        tryCompare(overflow, "visible", data.overflows)
        waitForRendering(host)
        for (const name of ["saveLoadSeparator", "importButton", "exportButton",
                            "toggleInactiveButton", "splitButton"])
            compare(part(host, name).visible, !data.overflows, name)
        compare(part(host, "verifyButton").visible, !!data.debug && !data.overflows)
        for (const name of ["runnerControls", "settingsButton", "overflowButton", "closeButton",
                            "importButton", "exportButton", "toggleInactiveButton",
                            "splitButton", "verifyButton"]) {
            const tool = part(host, name)
            if (!tool.visible)
                continue
            const at = tool.mapToItem(bar, 0, 0)
            verify(at.x >= 0 && at.x + tool.width <= bar.width + 0.5,
                   `${name} at ${at.x}, ${tool.width} wide on a bar of ${bar.width}`)
            // The settings button at least its gear.
            const least = name === "settingsButton" ? part(host, "settingsGear").implicitWidth
                                                    : tool.implicitWidth
            verify(tool.width >= least - 0.5, `${name} ${tool.width} wide, needs ${least}`)
        }
        if (!data.overflows)
            return
        // The menu does what the buttons it holds did.
        mouseClick(overflow)
        const menu = part(host, "overflowMenu")
        tryCompare(menu, "opened", true)
        compare(findChild(menu.contentItem, "verifyItem").visible, !!data.debug)
        const splitItem = findChild(menu.contentItem, "splitItem")
        // Clicked once the menu shows its entries.
        tryVerify(() => splitItem.mapToItem(menu.contentItem, 0, 0).y + splitItem.height
                  <= menu.contentItem.height)
        mouseClick(splitItem)
        compare(split, 1)
        tryCompare(menu, "visible", false)
        StatementTreeSelection.selectOne(p.sequence.get(1), 1)
        mouseClick(overflow)
        tryCompare(menu, "opened", true)
        const toggleItem = findChild(menu.contentItem, "toggleInactiveItem")
        tryVerify(() => toggleItem.mapToItem(menu.contentItem, 0, 0).y + toggleItem.height
                  <= menu.contentItem.height)
        mouseClick(toggleItem)
        compare([p.sequence.get(0).inactive, p.sequence.get(1).inactive], [false, true])
    }

    // Split and close are signals; toggle inactive works while a selection exists.
    function test_buttons() {
        const p = makeProgram("Buttons", ["a", "b"])
        const host = makeEditor(p, { width: 860 })
        host.editor.canSplitAndClose = true
        let split = 0
        let closed = 0
        host.editor.splitEditor.connect(() => ++split)
        host.editor.close.connect(() => ++closed)
        // Laid out with the two buttons shown.
        tryVerify(() => part(host, "closeButton").x > part(host, "splitButton").x
                  && part(host, "splitButton").width > 0)
        mouseClick(part(host, "splitButton"))
        mouseClick(part(host, "closeButton"))
        compare([split, closed], [1, 1])
        const toggle = part(host, "toggleInactiveButton")
        verify(!toggle.enabled)
        StatementTreeSelection.selectOne(p.sequence.get(1), 1)
        verify(toggle.enabled)
        mouseClick(toggle)
        compare([p.sequence.get(0).inactive, p.sequence.get(1).inactive], [false, true])
        mouseClick(part(host, "settingsButton"))
        const dialogs = seams.openDialogs(testCase)
        compare(dialogs.length, 1)
        compare(dialogs[0].title, "Program Properties")
        verify(dialogs[0].program === p)
    }

    // Rows scrolled into the view get their editors, rows scrolled out let them go.
    function test_scrolledRowsGetEditors() {
        const many = []
        for (let i = 0; i < 100; ++i)
            many.push("s" + i)
        const host = makeEditor(makeProgram("Scrolled", many))
        const flick = part(host, "flickable")
        const rows = Array.from(findChild(part(host, "rootSequence"), "targetList").children)
                .filter(c => c instanceof StatementDelegate)
        const loaded = i => findChild(rows[i], "contentsLoader").active
        tryVerify(() => loaded(2))
        verify(!loaded(90))
        flick.contentY = flick.contentHeight - flick.height
        tryVerify(() => loaded(90))
        tryVerify(() => !loaded(2))
    }

    // The scroll position lives in the program: switching away and back restores it.
    function test_scrollPositionKept() {
        const many = []
        for (let i = 0; i < 80; ++i)
            many.push("s" + i)
        const first = makeProgram("Long", many)
        const second = makeProgram("Other long", many)
        const host = makeEditor(first)
        const flick = part(host, "flickable")
        tryVerify(() => flick.contentHeight > flick.height + 300)
        flick.contentY = 300
        flick.movementEnded()
        compare(first.viewPositionY, 300)
        host.program = second
        tryCompare(flick, "contentY", 0)
        host.program = first
        tryCompare(flick, "contentY", 300)
        // A new editor of the program starts there too.
        const other = makeEditor(first, { x: 450 })
        tryCompare(part(other, "flickable"), "contentY", 300)
    }
}
