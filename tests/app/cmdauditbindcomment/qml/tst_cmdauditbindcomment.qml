import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import FusionTweaks
import app.automation.delegate
import app.core
import app.icons
import zel.automation
import zel.serialize

TestCase {
    id: testCase
    name: "CmdAuditBindComment"
    visible: true
    when: windowShown
    width: 900
    height: 700

    // A known colour under the rows, for the pixels of the half transparent comment.
    Rectangle {
        anchors.fill: parent
        color: "white"
        z: -1
    }

    Component {
        id: viewComponent

        Flickable {
            width: 880
            height: 680
            clip: true
            contentWidth: 880
            contentHeight: 6000
        }
    }
    Component {
        id: sequenceComponent

        SequenceDelegate {
            availableWidth: 800
            parentIsSelected: false
        }
    }

    property var program: null

    function init() {
        Programs.clear()
        StatementTreeSelection.clear()
        seams.setClock(1000)
        testCase.program = Programs.newProgram()
        testCase.program.name = "Notes"
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        StatementTreeSelection.clear()
        Programs.clear()
        testCase.program = null
        ProjectManager.shouldSave = false
    }

    // The catalogue's `command` with `extra` over its parameters, read into the program as a
    // stored program holds it, and shown in a sequence view.
    function shown(command, extra) {
        const blueprint = CommandFactory.create(command, testCase)
        const json = JsonContext.newContext().toJson(blueprint)
        for (const key in extra)
            json.parameters[key] = extra[key]
        return shownJson(json)
    }

    function shownJson(json) {
        testCase.program.sequenceFromJson([json])
        const flick = createTemporaryObject(viewComponent, testCase)
        const view = createTemporaryObject(sequenceComponent, flick.contentItem,
                                           { sequence: testCase.program.sequence,
                                             program: testCase.program })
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
        return { view: flick, row: row, editor: findChild(row, "contentsLoader").item,
                 statement: testCase.program.sequence.get(0) }
    }

    function labelTexts(item) {
        const texts = []
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child instanceof Label && child.visible)
                texts.push(child.text)
        }
        return texts
    }

    function typeInto(item, text) {
        item.forceActiveFocus()
        tryVerify(() => item.activeFocus)
        keySequence(text)
    }

    function stored(statement) {
        return JsonContext.newContext().toJson(statement)
    }

    // Each editor from the catalogue: its icon, its words in order and its fields with their
    // placeholders and shown texts.
    function test_newStatement_data() {
        return [
            { tag: "AUDIT_EVENT", icon: MaterialSymbols.notes, words: ["AUDIT EVENT"],
              fields: [["exprField", "expr", "Description", ""]] },
            { tag: "BIND", icon: MaterialSymbols.repeat, words: ["BIND", "TO", "FREQUENCY"],
              fields: [["paramField", "param", "Parameter", ""],
                       ["exprField", "expr", "Expression", ""],
                       ["frequencyField", "frequency", "Frequency (Hz)", "1"]] },
        ]
    }

    function test_newStatement(data) {
        const s = shown(data.tag, {})
        compare(findChild(s.editor, "icon").text, data.icon)
        const row = findChild(s.editor, "exprField").parent
        compare(labelTexts(row), data.words)
        let lastX = -1
        for (const [name, key, placeholder, text] of data.fields) {
            const field = findChild(s.editor, name)
            compare(field.property, key, name)
            compare(field.placeholderText, placeholder, name)
            compare(field.expression, text, name)
            compare(field.program, testCase.program)
            verify(field.x > lastX, name + " in order")
            lastX = field.x
        }
        verify(!ProjectManager.shouldSave)
    }

    // Typing into the frequency field replaces the catalogue's number by the typed text, in
    // one undo step, and marks the project; an undo brings the number back.
    function test_frequencyEdit() {
        const s = shown("BIND", {})
        compare(s.statement.parameters.frequency, 1)
        const field = findChild(s.editor, "frequencyField")
        const length = trees.historyLength(testCase.program)
        seams.setClock(3000)
        // A number-like text goes back to a number in the parameter map; an expression stays text.
        field.forceActiveFocus()
        tryVerify(() => field.activeFocus)
        field.selectAll()
        keySequence("f")
        compare(s.statement.parameters.frequency, "f")
        verify(ProjectManager.shouldSave)
        compare(trees.historyLength(testCase.program), length + 1)
        trees.undo(testCase.program)
        compare(s.statement.parameters.frequency, 1)
        compare(field.expression, "1")
    }

    // The frame of AUDIT EVENT and BIND takes the statement's state; the comment's stays green
    // whatever the state but the highlight of a selected row.
    function test_frameColours_data() {
        return [
            { tag: "AUDIT_EVENT", green: false },
            { tag: "BIND", green: false },
            { tag: "COMMENT", green: true },
        ]
    }

    function test_frameColours(data) {
        const s = shown(data.tag, {})
        const frame = findChild(s.editor, "inner")
        const own = (fallback) => data.green ? "#4000FF00" : fallback
        verify(Qt.colorEqual(frame.color, own(s.editor.palette.window)), "plain " + frame.color)
        s.statement.inactive = true
        verify(Qt.colorEqual(frame.color, own(s.editor.palette.dark)), "inactive " + frame.color)
        s.statement.error = "Unknown name Flow"
        verify(Qt.colorEqual(frame.color, own("#ea4a35")), "error " + frame.color)
        compare(frame.ToolTip.text, "Unknown name Flow")
        StatementTreeSelection.select(s.statement, 0)
        verify(Qt.colorEqual(frame.color, s.editor.palette.highlight))
    }

    // The comment's area: the stored text, the placeholder, the widths and tab stops of the
    // building block; each keystroke writes the whole text and marks the project.
    function test_commentTyping() {
        const s = shown("COMMENT", { desc: "Fill the tank" })
        compare(findChild(s.editor, "icon").text, MaterialSymbols.notes)
        const area = findChild(s.editor, "descArea")
        compare(labelTexts(area.parent), ["COMMENT"])
        compare(area.text, "Fill the tank")
        compare(area.placeholderText, "Any text describing your program")
        compare(area.Layout.minimumWidth, 300)
        compare(area.tabStopDistance, 16)
        verify(!ProjectManager.shouldSave)
        area.cursorPosition = area.length
        typeInto(area, "!")
        compare(s.statement.parameters.desc, "Fill the tank!")
        verify(ProjectManager.shouldSave)
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Tab)
        keySequence("x")
        compare(s.statement.parameters.desc, "Fill the tank!\n\tx")
        const height = area.height
        keyClick(Qt.Key_Return)
        tryVerify(() => area.height > height)
        // Ctrl+Tab types nothing: it moves the focus on (tst_smallscreen follows it there).
        keyClick(Qt.Key_Tab, Qt.ControlModifier)
        compare(s.statement.parameters.desc, "Fill the tank!\n\tx\n")
    }

    function test_commentVerbatim_data() {
        let longText = ""
        for (let i = 0; longText.length < 100000; ++i)
            longText += "Step " + i + "\tvalve\r\n"
        longText = longText.substring(0, 100000)
        return [
            { tag: "lines and tabs", desc: "one\n\ttwo\n\n\tthree" },
            { tag: "CR LF", desc: "first\r\nsecond\r\n" },
            { tag: "100000 characters", desc: longText },
        ]
    }

    // A stored comment survives being shown, losing the focus and being saved and read again,
    // character for character, line ends included.
    function test_commentVerbatim(data) {
        const s = shown("COMMENT", { desc: data.desc })
        const area = findChild(s.editor, "descArea")
        verify(area.length > 0)
        area.forceActiveFocus()
        tryVerify(() => area.activeFocus)
        findChild(s.editor, "icon").forceActiveFocus()
        tryVerify(() => !area.activeFocus)
        verify(s.statement.parameters.desc === data.desc, "kept after focus loss")
        const json = stored(s.statement)
        verify(json.parameters.desc === data.desc)
        const again = shownJson(json)
        verify(again.statement.parameters.desc === data.desc, "kept after reading again")
        verify(stored(again.statement).parameters.desc === data.desc)
    }

    // Drawn on a white window: the comment's frame is green at a quarter's alpha over it, the
    // inactive one too; a selected one shows the highlight.
    function test_commentDrawn() {
        const s = shown("COMMENT", { desc: "Drawn" })
        const frame = findChild(s.editor, "inner")
        waitForRendering(s.view)
        verify(trees.colourDistance(s.view, 870, 600, "white") < 10)
        const green = Qt.tint("white", "#4000FF00")
        verify(trees.colourDistance(frame, frame.width - 3, frame.height / 2, green) < 30,
               trees.colourDistance(frame, frame.width - 3, frame.height / 2, green))
        s.statement.inactive = true
        waitForRendering(s.view)
        verify(trees.colourDistance(frame, frame.width - 3, frame.height / 2, green) < 30)
        StatementTreeSelection.select(s.statement, 0)
        waitForRendering(s.view)
        verify(trees.colourDistance(frame, frame.width - 3, frame.height / 2, s.editor.palette.highlight) < 30)
    }

    // A catalogue statement shown as it is writes nothing and leaves the project unmarked.
    function test_blueprint_data() {
        return [ { tag: "AUDIT_EVENT" }, { tag: "BIND" }, { tag: "COMMENT" } ]
    }

    function test_blueprint(data) {
        failOnWarning(/Cmd[A-Za-z]*\.qml/)
        const blueprint = CommandFactory.create(data.tag, testCase)
        const before = JSON.stringify(stored(blueprint))
        const s = shownJson(stored(blueprint))
        waitForRendering(s.view)
        compare(JSON.stringify(stored(blueprint)), before)
        compare(JSON.stringify(stored(s.statement)), before)
        verify(!ProjectManager.shouldSave)
    }
}
