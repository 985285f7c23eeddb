import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import FusionTweaks
import app.automation.delegate
import app.core
import app.icons
import zel.automation
import zel.history
import zel.serialize

TestCase {
    id: testCase
    name: "CmdLogging"
    visible: true
    when: windowShown
    width: 900
    height: 700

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
    property real interval: 1

    function initTestCase() {
        testCase.interval = HistoryManager.defaultLogInterval
    }

    function init() {
        Programs.clear()
        StatementTreeSelection.clear()
        seams.setClock(1000)
        testCase.program = Programs.newProgram()
        testCase.program.name = "Logs"
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        StatementTreeSelection.clear()
        Programs.clear()
        HistoryManager.defaultLogInterval = testCase.interval
        testCase.program = null
        ProjectManager.shouldSave = false
    }

    // The catalogue's `command` with `extra` over its parameters, read into the program as a
    // stored program holds it, and shown in a sequence view.
    function shown(command, extra) {
        const blueprint = CommandFactory.create(command, testCase)
        const json = JsonContext.newContext().toJson(blueprint)
        for (const key in extra) {
            if (extra[key] === undefined)
                delete json.parameters[key]
            else
                json.parameters[key] = extra[key]
        }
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
        return { row: row, editor: findChild(row, "contentsLoader").item,
                 statement: testCase.program.sequence.get(0) }
    }

    function itemCount(item) {
        let count = 1
        for (let i = 0; i < item.children.length; ++i)
            count += itemCount(item.children[i])
        return count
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


    function options(editor) {
        const loader = findChild(editor, "options")
        return loader.item
    }

    function prints(texts) {
        const context = JsonContext.newContext()
        return texts.map(text => {
            const statement = CommandFactory.create("LOG PARAMETER", testCase)
            statement.parameters.param = text
            const json = context.toJson(statement)
            return json
        })
    }

    // A LOG START from the catalogue: its header alone; opened, the catalogue's options.
    function test_newLogStart() {
        HistoryManager.defaultLogInterval = 1
        const s = shown("LOG START", {})
        compare(findChild(s.editor, "icon").text, MaterialSymbols.note)
        compare(labelTexts(findChild(s.editor, "header")), ["LOG START"])
        const button = findChild(s.editor, "expandButton")
        verify(!button.checked)
        compare(options(s.editor), null)
        verify(!findChild(s.editor, "bodyLoader").active)
        const closed = itemCount(s.editor)

        mouseClick(button)
        compare(s.statement.parameters.expanded, true)
        tryVerify(() => options(s.editor) !== null)
        verify(itemCount(s.editor) > closed + 20, itemCount(s.editor))
        const loader = findChild(s.editor, "options")
        compare(loader.Layout.leftMargin, 20)
        const column = options(s.editor)
        const prefix = findChild(column, "prefixField")
        compare(prefix.expression, "\"log_\"")
        compare(prefix.placeholderText, "Filename expression")
        compare(labelTexts(prefix.parent), ["Log filename prefix (can include a path)"])
        const interval = findChild(column, "intervalField")
        compare(interval.expression, "")
        compare(interval.placeholderText, "1")
        compare(labelTexts(interval.parent), ["Log interval [s]"])
        const switches = [["timestampSwitch", "Append a timestamp to the filename", true],
                          ["defaultsSwitch", "Log default (pre-selected) parameters", true],
                          ["bodySwitch", "Log additional parameters (Specified below)", false]]
        for (const [name, text, checked] of switches) {
            const control = findChild(column, name)
            verify(control instanceof Switch)
            compare(control.text, text)
            compare(control.checked, checked, name)
        }
        verify(!findChild(s.editor, "bodyLoader").active)
    }

    function test_intervalPlaceholder_data() {
        return [
            { tag: "one", interval: 1, text: "1" },
            { tag: "half", interval: 0.5, text: "0.5" },
            { tag: "fraction", interval: 2.25, text: "2.25" },
            { tag: "ten", interval: 10, text: "10" },
        ]
    }

    // The placeholder follows the default log interval of the history manager.
    function test_intervalPlaceholder(data) {
        const s = shown("LOG START", { expanded: true })
        tryVerify(() => options(s.editor) !== null)
        HistoryManager.defaultLogInterval = data.interval
        compare(findChild(options(s.editor), "intervalField").placeholderText, data.text)
    }

    function test_flagSwitch_data() {
        return [
            { tag: "timestamp", control: "timestampSwitch", key: "appendTimestamp" },
            { tag: "defaults", control: "defaultsSwitch", key: "includeDefaults" },
        ]
    }

    // A toggle writes its key and marks the project; an undo shows in the switch.
    function test_flagSwitch(data) {
        const s = shown("LOG START", { expanded: true })
        tryVerify(() => options(s.editor) !== null)
        const control = findChild(options(s.editor), data.control)
        verify(control.checked)
        seams.setClock(4000)
        mouseClick(control)
        compare(s.statement.parameters[data.key], false)
        verify(!control.checked)
        verify(ProjectManager.shouldSave)
        trees.undo(testCase.program)
        compare(s.statement.parameters[data.key], true)
        verify(control.checked)
    }

    // A stored LOG START without the defaults flag, or with the timestamp flag off, shows the
    // switch off. (A program without the timestamp flag at all is read as an older one, with the
    // timestamp on.)
    function test_storedWithoutFlags() {
        const s = shown("LOG START", { expanded: true, appendTimestamp: false,
                                       includeDefaults: undefined })
        tryVerify(() => options(s.editor) !== null)
        verify(!findChild(options(s.editor), "timestampSwitch").checked)
        verify(!findChild(options(s.editor), "defaultsSwitch").checked)
    }

    // The body switch makes an empty indented sequence below the frame, in view also while
    // the options are closed; off, it discards the body and its statements, one undo brings
    // them back.
    function test_body() {
        const s = shown("LOG START", { expanded: true })
        tryVerify(() => options(s.editor) !== null)
        const control = findChild(options(s.editor), "bodySwitch")
        mouseClick(control)
        verify(ProjectManager.shouldSave)
        verify(control.checked)
        compare(s.statement.parameters.body.size, 0)
        const loader = findChild(s.editor, "bodyLoader")
        tryVerify(() => loader.item !== null)
        const view = loader.item
        compare(view.sequence, s.statement.parameters.body)
        compare(loader.x, 36)
        const inner = findChild(s.editor, "inner")
        compare(loader.y, inner.y + inner.height)
        compare(view.availableWidth, s.row.availableWidth - 36)
        compare(view.program, testCase.program)
        verify(s.row.subSequenceDelegates.indexOf(view) !== -1)
        StatementTreeSelection.select(s.statement, 0)
        verify(view.parentIsSelected)
        StatementTreeSelection.clear()

        mouseClick(findChild(s.editor, "expandButton"))
        tryVerify(() => options(s.editor) === null)
        verify(loader.item !== null && loader.visible)
        compare(loader.y, inner.y + inner.height)
    }

    function test_bodyOffAndUndo() {
        const s = shown("LOG START", { expanded: true, "body@sequence": prints(["a", "b"]) })
        tryVerify(() => options(s.editor) !== null)
        const loader = findChild(s.editor, "bodyLoader")
        tryVerify(() => loader.item !== null)
        compare(loader.item.sequence.size, 2)
        const control = findChild(options(s.editor), "bodySwitch")
        verify(control.checked)
        seams.setClock(6000)
        mouseClick(control)
        compare(s.statement.parameters.body, undefined)
        verify(!control.checked)
        tryVerify(() => loader.item === null)
        compare(s.row.subSequenceDelegates.length, 0)
        const json = JsonContext.newContext().toJson(s.statement)
        verify(Object.keys(json.parameters).every(key => !key.startsWith("body")))
        trees.undo(testCase.program)
        verify(control.checked)
        tryVerify(() => loader.item !== null)
        compare(loader.item.sequence.size, 2)
        compare(loader.item.sequence.get(1).parameters.param, "b")
    }

    // A new LOG PARAMETER: its icon, the words and an empty field; LOG STOP keeps the generic
    // editor.
    function test_logParameter() {
        const s = shown("LOG PARAMETER", {})
        compare(findChild(s.editor, "icon").text, MaterialSymbols.note_add)
        compare(labelTexts(findChild(s.editor, "content")), ["LOG PARAMETER"])
        const field = findChild(s.editor, "paramField")
        compare(field.placeholderText, "Parameter")
        compare(field.expression, "")
        compare(field.property, "param")
        compare(Statements.getComponent("LOG STOP"), "Basic")
        compare(Statements.getComponent("LOG START"), "CmdLogStart")
        compare(Statements.getComponent("LOG PARAMETER"), "CmdLogParameter")
    }
}
