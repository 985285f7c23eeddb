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
    name: "StatementFields"
    visible: true
    when: windowShown
    width: 800
    height: 500

    Component {
        id: expressionComponent
        StatementExpressionEditor {}
    }
    Component {
        id: multilineComponent
        StatementMultilineExpressionEditor {}
    }
    Component {
        id: argumentComponent
        StatementArgument {}
    }
    Component {
        id: textFieldComponent
        StatementTextField {}
    }
    // The comment statement's way: the text bound to a parameter, written back on each change.
    Component {
        id: textAreaComponent

        StatementTextArea {
            id: area

            property var parms: null
            property int finished: 0

            text: area.parms && area.parms.desc ? area.parms.desc : ""
            onEditingFinished: {
                ++area.finished
                if (area.parms)
                    area.parms.desc = area.text
            }
        }
    }
    Component {
        id: enumComponent
        EnumField {}
    }
    Component {
        id: expandoComponent
        ExpandoButton {}
    }
    ListModel {
        id: modesModel
        ListElement { label: "Setpoint"; value: 0 }
        ListElement { label: "Ramp"; value: 1 }
        ListElement { label: "Hold"; value: 2 }
    }

    Component {
        id: viewComponent

        Flickable {
            width: 600
            height: 300
            clip: true
            contentWidth: 600
            contentHeight: 6000
        }
    }
    Component {
        id: sequenceComponent

        SequenceDelegate {
            availableWidth: 500
            parentIsSelected: false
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
        testCase.program = Programs.newProgram()
        testCase.program.name = "Fields"
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        Programs.clear()
        testCase.program = null
        ProjectManager.shouldSave = false
        seams.resetClock()
    }

    // A statement pasted into the program, as the editor inserts them, so that its edits are
    // undo records; it has `parameters` only.
    function statementWith(parameters) {
        const sequence = testCase.program.sequence
        const at = sequence.size
        const json = JsonContext.newContext().toJson(
                         CommandFactory.create("LOG STOP", testCase.program))
        json.parameters = parameters
        StatementTreeSelection.paste(sequence, at, [json])
        compare(sequence.size, at + 1)
        return sequence.get(at)
    }

    function make(component, properties) {
        const item = createTemporaryObject(component, testCase, properties)
        verify(item)
        return item
    }

    // Types `text` into `item` after giving it the focus.
    function typeInto(item, text) {
        item.forceActiveFocus()
        tryVerify(() => item.activeFocus)
        keySequence(text)
    }

    // The one-line field shows nothing for what converts to false; the multi-line one shows
    // any stored value as text.
    function test_shownValue_data() {
        return [
            { tag: "missing", parameters: {}, line: "", multi: "" },
            { tag: "null", parameters: { expr: null }, line: "", multi: "" },
            { tag: "0", parameters: { expr: 0 }, line: "", multi: "0" },
            { tag: "false", parameters: { expr: false }, line: "", multi: "false" },
            { tag: "empty", parameters: { expr: "" }, line: "", multi: "" },
            { tag: "number", parameters: { expr: 12.5 }, line: "12.5", multi: "12.5" },
            { tag: "text", parameters: { expr: "Flow * 2" }, line: "Flow * 2", multi: "Flow * 2" },
        ]
    }

    function test_shownValue(data) {
        const statement = statementWith(data.parameters)
        const line = make(expressionComponent, { target: statement.parameters, property: "expr" })
        compare(line.text, data.line)
        const multi = make(multilineComponent, { target: statement.parameters, property: "expr" })
        compare(multi.text, data.multi)
        verify(!ProjectManager.shouldSave)
    }

    function test_expressionEditing_data() {
        return [ { tag: "one line", component: expressionComponent },
                 { tag: "multi-line", component: multilineComponent } ]
    }

    // Typing the digit 1 stores the text "1", records one undo step and marks the project; an
    // undo shows the old value again.
    function test_expressionEditing(data) {
        const statement = statementWith({ expr: 0 })
        const field = make(data.component, { target: statement.parameters, property: "expr" })
        compare(field.program, testCase.program)
        const before = trees.historyLength(testCase.program)
        nextStep()
        typeInto(field, "1")
        const stored = statement.parameters.expr
        compare(typeof stored, "string")
        verify(stored.indexOf("1") !== -1)
        verify(ProjectManager.shouldSave)
        compare(trees.historyLength(testCase.program), before + 1)
        trees.undo(testCase.program)
        compare(statement.parameters.expr, 0)
        compare(field.text, data.component === multilineComponent ? "0" : "")
    }

    function test_multilineSettings() {
        const statement = statementWith({ script: "a = 1" })
        const field = make(multilineComponent, { target: statement.parameters, property: "script" })
        verify(!field.singleLine)
        compare(field.preferredContentWidth, 300)
        compare(field.tabStopDistance, 16)
        const line = make(expressionComponent, { target: statement.parameters, property: "script" })
        verify(line.singleLine)
    }

    function test_argument() {
        const statement = statementWith({ expr: "Flow" })
        const argument = make(argumentComponent, { name: "Value", description: "what is set",
                                                   placeholderText: "expression",
                                                   target: statement.parameters,
                                                   property: "expr" })
        const name = findChild(argument, "nameLabel")
        const description = findChild(argument, "descriptionLabel")
        compare(name.text, "Value")
        compare(description.text, "what is set")
        verify(description.font.italic)
        compare(description.elide, Text.ElideRight)
        verify(!name.font.italic)
        const editor = findChild(argument, "editor")
        compare(editor.text, "Flow")
        compare(editor.placeholderText, "expression")
        compare(editor.program, testCase.program)
        verify(description.y === name.y && editor.y > name.y)
    }

    // Each keystroke of the user writes (with a target) and marks the project, with or without
    // a target; a change of the stored value shows without marking.
    function test_textField_data() {
        return [ { tag: "with target", target: true }, { tag: "without target", target: false } ]
    }

    function test_textField(data) {
        const statement = statementWith({ title: "Run" })
        const field = make(textFieldComponent, data.target
                           ? { target: statement.parameters, property: "title" } : {})
        compare(field.text, data.target ? "Run" : "")
        let marks = 0
        const onMark = () => { if (ProjectManager.shouldSave) ++marks }
        ProjectManager.shouldSaveChanged.connect(onMark)
        typeInto(field, "x")
        verify(ProjectManager.shouldSave)
        compare(statement.parameters.title, data.target ? "Runx" : "Run")
        ProjectManager.shouldSave = false
        typeInto(field, "y")
        verify(ProjectManager.shouldSave)
        compare(statement.parameters.title, data.target ? "Runxy" : "Run")
        ProjectManager.shouldSaveChanged.disconnect(onMark)

        ProjectManager.shouldSave = false
        statement.parameters.title = "Other"
        compare(field.text, data.target ? "Other" : "xy")
        verify(!ProjectManager.shouldSave)
    }

    function test_textFieldWidth() {
        const statement = statementWith({ title: "A" })
        const field = make(textFieldComponent, { target: statement.parameters, property: "title" })
        compare(field.Layout.preferredWidth, 100)
        statement.parameters.title = "A long title for the popup window that the operator reads"
        verify(field.Layout.preferredWidth > 100)
        compare(field.Layout.preferredWidth,
                field.contentWidth + field.leftPadding + field.rightPadding)
    }

    // Nothing counts while the area is made; from then on every change ends an edit and marks.
    function test_textArea() {
        const statement = seams.addStatement(testCase.program, "COMMENT",
                                             { desc: "Fill the tank" })
        const area = make(textAreaComponent, { parms: statement.parameters })
        verify(area.loaded)
        compare(area.text, "Fill the tank")
        compare(area.finished, 0)
        verify(!ProjectManager.shouldSave)
        compare(area.Layout.minimumWidth, 300)
        compare(area.tabStopDistance, 16)
        area.cursorPosition = area.length
        typeInto(area, "!")
        compare(statement.parameters.desc, "Fill the tank!")
        compare(area.finished, 1)
        verify(ProjectManager.shouldSave)
        typeInto(area, "?")
        compare(statement.parameters.desc, "Fill the tank!?")
        compare(area.finished, 2)
        // A change from elsewhere counts too.
        ProjectManager.shouldSave = false
        statement.parameters.desc = "Drain"
        compare(area.text, "Drain")
        verify(ProjectManager.shouldSave)
    }

    function test_enumShows_data() {
        return [
            { tag: "texts", texts: true, stored: "Ramp", index: 1 },
            { tag: "texts, value outside", texts: true, stored: "Spin", index: -1 },
            { tag: "texts, missing", texts: true, stored: undefined, index: -1 },
            { tag: "values", texts: false, stored: 2, index: 2 },
            // The box's own lookup compares loosely.
            { tag: "values, text of a value", texts: false, stored: "2", index: 2 },
            { tag: "values, outside", texts: false, stored: 7, index: -1 },
        ]
    }

    function enumField(texts, statement) {
        return make(enumComponent, texts
                    ? { model: ["Setpoint", "Ramp", "Hold"], target: statement.parameters,
                        property: "mode" }
                    : { model: modesModel, textRole: "label", valueRole: "value",
                        target: statement.parameters, property: "mode" })
    }

    function test_enumShows(data) {
        const statement = statementWith(data.stored === undefined ? {} : { mode: data.stored })
        const box = enumField(data.texts, statement)
        compare(box.currentIndex, data.index)
        // The shown entry follows the stored value.
        statement.parameters.mode = data.texts ? "Hold" : 0
        compare(box.currentIndex, data.texts ? 2 : 0)
        verify(!ProjectManager.shouldSave)
    }

    // Picking the stored entry writes nothing; picking another writes its value and marks.
    function test_enumPick_data() {
        return [ { tag: "texts", texts: true, stored: "Ramp", next: "Hold" },
                 { tag: "values", texts: false, stored: 1, next: 2 } ]
    }

    function test_enumPick(data) {
        const statement = statementWith({ mode: data.stored })
        const box = enumField(data.texts, statement)
        const before = trees.historyLength(testCase.program)
        mouseClick(box)
        tryVerify(() => box.popup.opened)
        const list = box.popup.contentItem
        tryVerify(() => list.itemAtIndex(1) !== null)
        const entry = list.itemAtIndex(1)
        mouseClick(entry)
        tryVerify(() => !box.popup.opened)
        compare(box.currentIndex, 1)
        compare(statement.parameters.mode, data.stored)
        verify(!ProjectManager.shouldSave)
        compare(trees.historyLength(testCase.program), before)

        nextStep()
        box.forceActiveFocus()
        tryVerify(() => box.activeFocus)
        keyClick(Qt.Key_Down)
        compare(statement.parameters.mode, data.next)
        compare(typeof statement.parameters.mode, typeof data.next)
        verify(ProjectManager.shouldSave)
        compare(box.currentIndex, 2)
        // Undone, the box follows.
        trees.undo(testCase.program)
        compare(statement.parameters.mode, data.stored)
        compare(box.currentIndex, 1)
    }

    // A toggle stores true or false under its key, never marks, and follows an undo.
    function test_expando() {
        const statement = statementWith({})
        const button = make(expandoComponent, { target: statement.parameters,
                                                property: "expanded" })
        verify(button.checkable)
        verify(!button.checked)
        compare(button.text, MaterialSymbols.arrow_drop_down)
        compare(button.ToolTip.text, "Show more options")
        compare(button.pixelSize, 24)
        compare(button.padding, 0)
        compare(button.Layout.preferredWidth, button.implicitHeight)
        nextStep()
        mouseClick(button)
        verify(button.checked)
        compare(statement.parameters.expanded, true)
        compare(button.text, MaterialSymbols.arrow_drop_up)
        compare(button.ToolTip.text, "Hide options")
        nextStep()
        mouseClick(button)
        compare(statement.parameters.expanded, false)
        verify(!ProjectManager.shouldSave)
        trees.undo(testCase.program)
        compare(statement.parameters.expanded, true)
        verify(button.checked)
        compare(button.text, MaterialSymbols.arrow_drop_up)
    }

    // A stored program whose rows and fields all open and close, over keys it does not have,
    // saves the same JSON and keeps its undo history as it was.
    function test_storedProgramUnchanged() {
        // The stored form: catalogue statements as a program file holds them.
        const source = Programs.newProgram()
        const context = JsonContext.newContext()
        const stored = []
        for (const command of ["PRINT", "COMMENT", "WHILE", "TRIGGER ENABLE", "LOG STOP"]) {
            const statement = CommandFactory.create(command, source.sequence)
            if (command === "WHILE") {
                const body = statement.parameters.body
                body.append(CommandFactory.create("SET", body))
                body.append(CommandFactory.create("LOG STOP", body))
            }
            source.sequence.append(statement)
            stored.push(context.toJson(statement))
        }
        stored.push({ command: "NO SUCH COMMAND", parameters: { a: 1 } })
        const loaded = Programs.newProgram()
        loaded.name = "Stored"
        loaded.sequenceFromJson(stored)
        compare(loaded.sequence.size, 6)
        const json = JSON.stringify(JsonContext.newContext().toJson(loaded))
        const history = trees.historyLength(loaded)
        const position = trees.historyPosition(loaded)

        const flick = createTemporaryObject(viewComponent, testCase)
        const view = createTemporaryObject(sequenceComponent, flick.contentItem,
                                           { sequence: loaded.sequence, program: loaded })
        verify(view)
        const list = findChild(view, "targetList")
        tryVerify(() => {
            let loaders = 0
            for (let i = 0; i < list.children.length; ++i) {
                const loader = findChild(list.children[i], "contentsLoader")
                if (loader && loader.active)
                    ++loaders
            }
            return loaders === 6
        })
        // Every field on every statement, over a key that no statement has.
        const keys = ["expr", "absent", "expanded", "desc", "mode"]
        for (let i = 0; i < loaded.sequence.size; ++i) {
            const parameters = loaded.sequence.get(i).parameters
            for (const key of keys) {
                for (const component of [expressionComponent, multilineComponent,
                                         textFieldComponent, enumComponent, expandoComponent]) {
                    const field = component.createObject(testCase, { target: parameters,
                                                                      property: key })
                    verify(field)
                    field.destroy()
                }
                const argument = argumentComponent.createObject(testCase, {
                    name: key, description: "", placeholderText: "", target: parameters,
                    property: key })
                verify(argument)
                argument.destroy()
                const area = textAreaComponent.createObject(testCase, { parms: parameters })
                verify(area)
                area.destroy()
            }
        }
        wait(0)
        // Scrolled out of view: every editor goes.
        view.y = 5000
        tryVerify(() => {
            for (let i = 0; i < list.children.length; ++i) {
                const loader = findChild(list.children[i], "contentsLoader")
                if (loader && loader.active)
                    return false
            }
            return true
        })
        compare(JSON.stringify(JsonContext.newContext().toJson(loaded)), json)
        compare(trees.historyLength(loaded), history)
        compare(trees.historyPosition(loaded), position)
        verify(!ProjectManager.shouldSave)
    }
}
