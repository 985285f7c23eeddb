import QtQuick
import QtQuick.Layouts
import QtTest
import FusionTweaks
import app.automation.delegate
import app.core
import app.icons
import zel.automation
import zel.core
import zel.serialize

TestCase {
    id: testCase
    name: "StatementSelectors"
    visible: true
    when: windowShown
    width: 800
    height: 600

    Component {
        id: objectComponent
        ObjectNameSelector {}
    }
    Component {
        id: programComponent
        ProgramSelector {}
    }
    Component {
        id: expressionComponent
        StatementExpressionEditor {}
    }

    property var program: null

    function init() {
        Programs.clear()
        testCase.program = Programs.newProgram()
        testCase.program.name = "Caller"
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        for (const dialog of seams.openDialogs(testCase))
            dialog.close()
        trees.removeTables()
        Programs.clear()
        Programs.triggers.clear()
        testCase.program = null
        ProjectManager.shouldSave = false
    }

    function statementWith(parameters) {
        return seams.addStatement(testCase.program, "TABLE_CLEAR", parameters)
    }

    function make(component, properties) {
        const item = createTemporaryObject(component, testCase, properties)
        verify(item)
        return item
    }

    // The one object selector dialog opened by `field`'s button.
    function openChooser(field) {
        const button = field.chooserButton
        mouseClick(button)
        tryVerify(() => seams.openDialogs(testCase).length === 1)
        return seams.openDialogs(testCase)[0]
    }

    function accept(dialog, choice) {
        dialog.selectedObject = choice
        dialog.accept()
        tryVerify(() => seams.openDialogs(testCase).length === 0)
    }

    function test_looks() {
        const statement = statementWith({ table: "Samples" })
        const field = make(objectComponent, { target: statement.parameters, property: "table",
                                              type: "zel::Table" })
        const button = field.chooserButton
        compare(field.icon, MaterialSymbols.data_object)
        compare(button.text, MaterialSymbols.data_object)
        compare(button.font.family, MaterialSymbols.fontFamily)
        verify(button.flat)
        compare(button.focusPolicy, Qt.NoFocus)
        compare(button.width, 24)
        compare(button.x + button.width, field.width)
        compare(field.rightPadding, 34)
        field.icon = MaterialSymbols.dashboard
        compare(button.text, MaterialSymbols.dashboard)
        // Long names widen the field, the 34 of padding included.
        statement.parameters.table = "A table with a long name from an older project file"
        compare(field.Layout.preferredWidth,
                field.contentWidth + field.leftPadding + field.rightPadding)
        verify(field.Layout.preferredWidth > 100)

        const programs = make(programComponent, { target: statement.parameters,
                                                  property: "program" })
        compare(programs.chooserButton.text, MaterialSymbols.code)
        compare(programs.rightPadding, 34)
        verify(programs.chooserButton.flat)
        compare(programs.chooserButton.focusPolicy, Qt.NoFocus)
    }

    // `value` is the object the text names now; a name that names nothing is kept as typed.
    function test_value_data() {
        return [
            { tag: "table", type: "zel::Table", name: "Samples", found: true },
            { tag: "table, pointer type", type: "zel::Table*", name: "Samples", found: true },
            { tag: "trigger", type: "zel::Trigger", name: "High level", found: true },
            { tag: "letter case counts", type: "zel::Table", name: "samples", found: false },
            { tag: "wrong type", type: "zel::Trigger", name: "Samples", found: false },
            { tag: "no such category", type: "zel::NoSuchType", name: "Samples", found: false },
        ]
    }

    function test_value(data) {
        const table = trees.addTable(Context, "Samples")
        const trigger = seams.addTrigger("High level")
        const statement = statementWith({ table: data.name })
        const field = make(objectComponent, { target: statement.parameters, property: "table",
                                              type: data.type })
        compare(field.value, data.found ? (data.type.startsWith("zel::Trigger") ? trigger : table)
                                        : null)
    }

    // Typing writes each keystroke and marks; a name registered later needs a new edit.
    function test_typing() {
        const statement = statementWith({ table: "" })
        const field = make(objectComponent, { target: statement.parameters, property: "table",
                                              type: "zel::Table" })
        field.forceActiveFocus()
        for (const c of "Late")
            keyClick(c)
        compare(statement.parameters.table, "Late")
        compare(field.value, null)
        verify(ProjectManager.shouldSave)
        const late = trees.addTable(Context, "Late")
        compare(field.value, null)
        keyClick(Qt.Key_Backspace)
        keySequence("e")
        compare(field.value, late)
    }

    function test_chooser_data() {
        return [
            { tag: "another object", stored: "Samples", choice: "Results", written: "Results",
              marked: true },
            { tag: "the same object", stored: "Samples", choice: "Samples", written: "Samples",
              marked: false },
            { tag: "cleared", stored: "Samples", choice: "", written: "", marked: true },
            { tag: "cleared, name of nothing", stored: "Gone", choice: "", written: "Gone",
              marked: false },
            { tag: "from nothing", stored: "Gone", choice: "Results", written: "Results",
              marked: true },
        ]
    }

    // The chooser opens on the stored object, over the tables; a different choice is written
    // and marks the project once.
    function test_chooser(data) {
        const samples = trees.addTable(Context, "Samples")
        const results = trees.addTable(Context, "Results")
        seams.addTrigger("Samples trigger")
        const statement = statementWith({ table: data.stored })
        const field = make(objectComponent, { target: statement.parameters, property: "table",
                                              type: "zel::Table" })
        // The field takes the focus before the dialog opens.
        let focusedFirst = false
        field.activeFocusChanged.connect(() => { if (field.activeFocus) focusedFirst = true })
        const dialog = openChooser(field)
        verify(focusedFirst)
        compare(dialog.title, "Select Object")
        compare(dialog.selectedObject, data.stored === "Samples" ? samples : null)
        compare(dialog.objectModel, NameRegistry.model("zel::Table"))
        compare(dialog.objectModel.length, 2)
        let marks = 0
        const onMark = () => { if (ProjectManager.shouldSave) ++marks }
        ProjectManager.shouldSaveChanged.connect(onMark)
        accept(dialog, data.choice === "Samples" ? samples
                                                 : data.choice === "Results" ? results : null)
        ProjectManager.shouldSaveChanged.disconnect(onMark)
        compare(statement.parameters.table, data.written)
        compare(field.text, data.written)
        compare(marks, data.marked ? 1 : 0)
        compare(ProjectManager.shouldSave, data.marked)
    }

    function test_chooserCancelled() {
        trees.addTable(Context, "Samples")
        const results = trees.addTable(Context, "Results")
        const statement = statementWith({ table: "Samples" })
        const field = make(objectComponent, { target: statement.parameters, property: "table",
                                              type: "zel::Table" })
        const dialog = openChooser(field)
        dialog.selectedObject = results
        dialog.reject()
        tryVerify(() => seams.openDialogs(testCase).length === 0)
        compare(statement.parameters.table, "Samples")
        verify(!ProjectManager.shouldSave)
    }

    // A type without a category: an empty list, no selection, the registry's message.
    function test_chooserWithoutCategory() {
        const statement = statementWith({ table: "Samples" })
        const field = make(objectComponent, { target: statement.parameters, property: "table",
                                              type: "zel::NoSuchType" })
        seams.recordLines()
        const dialog = openChooser(field)
        compare(dialog.objectModel, null)
        compare(dialog.selectedObject, null)
        verify(seams.lines().some(l => l.indexOf("Couldn't find category for") !== -1),
               seams.lines().join("\n"))
        accept(dialog, null)
        compare(statement.parameters.table, "Samples")
        verify(!ProjectManager.shouldSave)
    }

    function test_programChooser_data() {
        return [
            { tag: "another program", stored: "Fill", choice: "Drain", written: "Drain",
              marked: true },
            { tag: "the same program", stored: "Fill", choice: "Fill", written: "Fill",
              marked: false },
            { tag: "letter case counts", stored: "fill", choice: "Fill", written: "Fill",
              marked: true },
            { tag: "cleared", stored: "Fill", choice: "", written: "", marked: true },
        ]
    }

    function test_programChooser(data) {
        const fill = Programs.newProgram()
        fill.name = "Fill"
        const drain = Programs.newProgram()
        drain.name = "Drain"
        const statement = seams.addStatement(testCase.program, "CALL", { program: data.stored })
        const field = make(programComponent, { target: statement.parameters,
                                               property: "program" })
        compare(field.text, data.stored)
        const dialog = openChooser(field)
        compare(dialog.title, "Select Program")
        compare(dialog.objectModel, Programs.programs)
        compare(dialog.objectModel.length, 3)
        compare(dialog.selectedObject, data.stored === "Fill" ? fill : null)
        accept(dialog, data.choice === "Fill" ? fill : data.choice === "Drain" ? drain : null)
        compare(statement.parameters.program, data.written)
        compare(ProjectManager.shouldSave, data.marked)
    }

    // An expression field's program is the one that owns the edited statement, also inside a
    // nested body.
    function test_expressionProgram() {
        const outer = CommandFactory.create("WHILE", testCase.program.sequence)
        testCase.program.sequence.append(outer)
        const body = outer.parameters.body
        const inner = CommandFactory.create("SET", body)
        body.append(inner)
        const field = make(expressionComponent, { target: inner.parameters, property: "expr" })
        compare(field.program, testCase.program)
        const other = Programs.newProgram()
        const loose = seams.addStatement(other, "PRINT", {})
        const second = make(expressionComponent, { target: loose.parameters, property: "expr" })
        compare(second.program, other)
    }
}
