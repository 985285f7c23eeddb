import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import app.components
import app.core
import app.propertyeditor
import propertyeditortest

// The one-line field, the text area, the expression field and the quantity display over a
// real object: what a finished edit writes, whether the project is marked, what the field shows
// afterwards, and the layout facts of each.
TestCase {
    id: testCase
    name: "TextEditors"
    visible: true
    when: windowShown
    width: 900
    height: 700

    Component {
        id: valuesComponent
        Values {}
    }
    Component {
        id: textComponent
        PropertyEditText {}
    }
    Component {
        id: areaComponent
        PropertyEditTextArea {}
    }
    Component {
        id: expressionComponent
        PropertyEditExpression {}
    }
    Component {
        id: quantityComponent
        PropertyEditQuantity {}
    }

    function findAll(root, test, found) {
        found = found ?? []
        const children = root?.children ?? []
        for (let i = 0; i < children.length; ++i) {
            if (test(children[i]))
                found.push(children[i])
            findAll(children[i], test, found)
        }
        return found
    }

    function named(root, name) {
        return findAll(root, item => item.objectName === name)[0] ?? null
    }

    function init() {
        ProjectManager.shouldSave = false
    }

    // Replaces the field's text as the user does, key by key, and finishes with Return.
    function retype(field, text) {
        field.forceActiveFocus()
        field.selectAll()
        keyClick(Qt.Key_Delete)
        for (const c of text)
            keyClick(c)
        keyClick(Qt.Key_Return)
    }

    function test_edit_data() {
        const digits = "1" + "0".repeat(399)
        return [
            { tag: "int: blanks around", property: "count", text: " 7 ", value: 7, written: true },
            { tag: "int: empty is 0", property: "count", text: "", value: 0, written: true },
            { tag: "int: blanks only", property: "count", text: "   ", value: 0, written: true },
            { tag: "int: hexadecimal", property: "count", text: "0x10", value: 16, written: true },
            { tag: "int: unchanged", property: "count", text: "3", value: 3, written: false },
            { tag: "double: exponent", property: "level", text: "1e3", value: 1000,
              written: true },
            { tag: "double: comma refused", property: "level", text: "1,5", value: 1.5,
              written: false, refused: true, why: "comma" },
            { tag: "double: comma refused in C", locale: "C", property: "level", text: "1,5",
              value: 1.5, written: false, refused: true, why: "comma" },
            { tag: "double: decimal comma in de_DE", locale: "de_DE", property: "level",
              text: "1,25", value: 1.25, written: true },
            { tag: "double: decimal point in de_DE", locale: "de_DE", property: "level",
              text: "1.234", value: 1.234, written: true },
            { tag: "double: grouped in de_DE", locale: "de_DE", property: "level",
              text: "1.234,5", value: 1234.5, written: true },
            { tag: "double: grouped in fr_FR", locale: "fr_FR", property: "level",
              text: "1 234,5", value: 1234.5, written: true },
            { tag: "double: point grouping in de_DE", locale: "de_DE", property: "level",
              text: "1,234.5", value: 1.5, written: false, refused: true, why: "comma" },
            { tag: "double: Infinity refused", property: "level", text: "Infinity",
              value: 1.5, written: false, refused: true },
            { tag: "double: NaN refused", property: "level", text: "NaN", value: 1.5,
              written: false, refused: true },
            { tag: "double: minus zero", property: "level", text: "-0", value: 0, written: true },
            { tag: "double: 400 digits overflow", property: "level", text: digits,
              value: 1.5, written: false, refused: true },
            { tag: "float is numeric", property: "ratio", text: "0.25", value: 0.25,
              written: true },
            { tag: "float: text refused", property: "ratio", text: "half", value: 0.5,
              written: false, refused: true },
            { tag: "string as typed", property: "label", text: " 0x10 ", value: " 0x10 ",
              written: true },
            { tag: "string unchanged", property: "label", text: "Tank", value: "Tank",
              written: false },
            { tag: "variant: typed text", property: "anything", text: "abc", value: "abc",
              written: true },
            { tag: "variant: text unchanged keeps the number", property: "anything", text: "7",
              value: 7, written: false },
        ]
    }

    // edit → written? → marked?, and the field shows what the property holds afterwards.
    function test_edit(data) {
        const values = createTemporaryObject(valuesComponent, testCase)
        const editor = createTemporaryObject(textComponent, testCase,
                                             { target: values, property: data.property })
        const field = named(editor, "propertyEditTextField")
        const before = editor.readCounter
        if (data.refused)
            ignoreWarning("Input is not a number: " + data.text)
        seams.setLocale(data.locale ?? "")
        try {
            retype(field, data.text)
        } finally {
            seams.setLocale("")
        }
        // A refusal says why beside the field, not only in the log.
        const refusal = named(editor, "propertyEditRefusal")
        compare(refusal.visible, data.refused ?? false)
        if (data.refused)
            verify(refusal.text.includes(data.why ?? "is not a number"), refusal.text)
        compare(values[data.property], data.value)
        compare(typeof values[data.property], typeof data.value)
        compare(ProjectManager.shouldSave, data.written)
        compare(field.text, String(data.value))
        compare(editor.readCounter, before + 1)
        // Leaving the field finishes the edit again: nothing more is written.
        ProjectManager.shouldSave = false
        named(editor, "propertyEditLabel").forceActiveFocus()
        testCase.forceActiveFocus()
        compare(values[data.property], data.value)
        compare(ProjectManager.shouldSave, false)
    }

    // The label or the placeholder carries the description; the password hint masks; the
    // field grows while focused; a read-only property gives a read-only field; no target shows
    // nothing and writes nothing.
    function test_layout() {
        const values = createTemporaryObject(valuesComponent, testCase)
        const editor = createTemporaryObject(textComponent, testCase,
                                             { target: values, property: "label" })
        const field = named(editor, "propertyEditTextField")
        const label = named(editor, "propertyEditLabel")
        verify(label.visible)
        compare(label.text, "Label")
        compare(field.placeholderText, "Label")
        compare(field.echoMode, TextInput.Normal)
        compare(field.width, 200)
        editor.inlineDescription = true
        verify(!label.visible)
        compare(field.placeholderText, "Label")
        editor.isPassword = true
        compare(field.echoMode, TextInput.Password)
        field.forceActiveFocus()
        field.text = "x".repeat(80)
        tryVerify(() => field.width > 200)
        compare(field.width, Math.max(field.contentWidth + 20, 200))

        const reading = createTemporaryObject(textComponent, testCase,
                                              { target: values, property: "reading" })
        verify(named(reading, "propertyEditTextField").readOnly)

        const empty = createTemporaryObject(textComponent, testCase, { property: "label" })
        const emptyField = named(empty, "propertyEditTextField")
        compare(emptyField.text, "")
        emptyField.forceActiveFocus()
        ProjectManager.shouldSave = false
        retype(emptyField, "x")
        compare(ProjectManager.shouldSave, false)
    }

    // An adjusted write (an int property given a fraction) shows the kept value at once.
    function test_refusedWriteShowsKept() {
        const values = createTemporaryObject(valuesComponent, testCase)
        const editor = createTemporaryObject(textComponent, testCase,
                                             { target: values, property: "count" })
        const field = named(editor, "propertyEditTextField")
        retype(field, "2.7")
        verify(values.count !== 3)
        compare(field.text, String(values.count))
    }

    // The text area keeps lines, writes on focus loss, and draws as the settings pages expect.
    function test_textArea() {
        const values = createTemporaryObject(valuesComponent, testCase)
        const editor = createTemporaryObject(areaComponent, testCase,
                                             { target: values, property: "notes", width: 700,
                                               height: 300 })
        const area = named(editor, "propertyEditTextArea")
        const view = named(editor, "propertyEditTextAreaView")
        compare(area.wrapMode, TextEdit.NoWrap)
        compare(area.padding, 0)
        compare(area.textMargin, 5)
        compare(area.background.border.width, 1)
        verify(Qt.colorEqual(area.background.border.color, Qt.darker(area.palette.window, 1.4)))
        compare(view.Layout.preferredWidth, 600)
        compare(view.Layout.preferredHeight, 100)
        compare(view.ScrollBar.horizontal.policy, ScrollBar.AlwaysOff)
        compare(view.ScrollBar.vertical.policy, ScrollBar.AlwaysOff)
        area.forceActiveFocus()
        keyClick(Qt.Key_A)
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_B)
        compare(values.notes, "")
        testCase.forceActiveFocus()
        compare(values.notes, "a\nb")
        verify(ProjectManager.shouldSave)
        values.notes = "x".repeat(500) + "\n".repeat(40)
        tryCompare(view.ScrollBar.horizontal, "policy", ScrollBar.AlwaysOn)
        tryCompare(view.ScrollBar.vertical, "policy", ScrollBar.AlwaysOn)
    }

    // Every key stroke is written; the field takes the focus when made and is at least
    // preferredContentWidth wide.
    function test_expression() {
        const values = createTemporaryObject(valuesComponent, testCase)
        const editor = createTemporaryObject(expressionComponent, testCase,
                                             { target: values, property: "label", width: 800 })
        const field = named(editor, "propertyEditExpression")
        tryVerify(() => field.activeFocus)
        verify(field.width >= 400)
        compare(named(editor, "propertyEditLabel").text, "Label")
        field.selectAll()
        keyClick("x")
        compare(values.label, "x")
        keyClick("+")
        compare(values.label, "x+")
        keyClick("1")
        compare(values.label, "x+1")
        verify(ProjectManager.shouldSave)
    }

    function test_quantity_data() {
        return [
            { tag: "kilo", value: 1536, hints: { unit: "B/s" }, text: "1.54 kB/s" },
            { tag: "milli", value: 0.5, hints: { unit: "Hz" }, text: "500.00 mHz" },
            { tag: "micro", value: 2.5e-6, hints: { unit: "s" }, text: "2.50 µs" },
            { tag: "nano stays the last step", value: 3e-12, hints: { unit: "s" },
              text: "0.00 ns" },
            { tag: "zero", value: 0, hints: { unit: "Hz" }, text: "0.00 Hz" },
            { tag: "rounding after scaling", value: 999.999, hints: { unit: "B" },
              text: "1000.00 B" },
            { tag: "no step beyond T", value: 2.5e15, hints: { unit: "B/s" },
              text: "2500.00 TB/s" },
            { tag: "unit scale", value: 0.0123, hints: { unit: "ms", unitScale: 1000 },
              text: "12.30 ms" },
            { tag: "unit scale without unit", value: 3, hints: { unitScale: 1 }, text: "3.00 " },
            { tag: "mega", value: 2.5e6, hints: { unit: "B" }, text: "2.50 MB" },
            { tag: "giga", value: 2.5e9, hints: { unit: "B" }, text: "2.50 GB" },
        ]
    }

    function test_quantity(data) {
        const values = createTemporaryObject(valuesComponent, testCase, { rate: data.value })
        const editor = createTemporaryObject(quantityComponent, testCase,
                                             { target: values, property: "rate",
                                               hints: Object.assign({ desc: "Rate" },
                                                                    data.hints) })
        compare(named(editor, "propertyEditQuantity").text, data.text)
        compare(named(editor, "propertyEditLabel").text, "Rate")
        // Recomputed when the statistic changes; never written.
        values.rate = 1536
        compare(named(editor, "propertyEditQuantity").text,
                data.hints.unitScale === undefined ? "1.54 k" + data.hints.unit
                                                   : (1536 * data.hints.unitScale).toFixed(2)
                                                     + " " + (data.hints.unit ?? ""))
        compare(ProjectManager.shouldSave, false)
    }
}
