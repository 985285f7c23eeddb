import QtQuick
import QtQuick.Controls
import QtTest
import app.core
import app.propertyeditor
import zel.serialize
import doc.help
import propertyeditortest

// The switch and the list field over real objects (a plain one and a calibration filter):
// what a release or a finished edit writes, whether the project is marked, and what the list
// field refuses.
TestCase {
    id: testCase
    name: "BoolArray"
    visible: true
    when: windowShown
    width: 900
    height: 600

    Component {
        id: valuesComponent
        Values {}
    }
    Component {
        id: boolComponent
        PropertyEditBool {}
    }
    Component {
        id: arrayComponent
        PropertyEditArray {}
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
        AccountManager.activeRole.hardwareConfiguration = true
    }

    function retype(field, text) {
        field.forceActiveFocus()
        field.selectAll()
        keyClick(Qt.Key_Delete)
        // Long texts are set at once: the user pastes them.
        if (text.length > 200)
            field.insert(0, text)
        else
            for (const c of text)
                keyClick(c)
        keyClick(Qt.Key_Return)
    }

    // A click toggles and writes; the keyboard does as well; a release without a toggle writes
    // nothing; a read-only editor's switch is disabled.
    function test_switch() {
        const values = createTemporaryObject(valuesComponent, testCase)
        const editor = createTemporaryObject(boolComponent, testCase,
                                             { target: values, property: "running" })
        const sw = named(editor, "propertyEditBoolSwitch")
        compare(sw.text, "Running")
        verify(!sw.checked)
        mouseClick(sw)
        verify(values.running)
        verify(ProjectManager.shouldSave)
        ProjectManager.shouldSave = false
        sw.forceActiveFocus()
        keyClick(Qt.Key_Space)
        verify(!values.running)
        verify(ProjectManager.shouldSave)
        values.running = true
        verify(sw.checked)

        // A release that did not toggle (the state equals the property's) writes nothing.
        ProjectManager.shouldSave = false
        sw.released()
        verify(values.running)
        compare(ProjectManager.shouldSave, false)

        editor.editable = false
        verify(!sw.enabled)
        mouseClick(sw)
        verify(values.running)
        compare(ProjectManager.shouldSave, false)

        const empty = createTemporaryObject(boolComponent, testCase, { property: "running" })
        verify(!named(empty, "propertyEditBoolSwitch").checked)
    }

    function test_list_data() {
        return [
            { tag: "blanks become compact", property: "series", text: "[1, 2.5]",
              shown: "[1,2.5]", written: true },
            { tag: "empty list", property: "series", text: "[]", shown: "[]", written: true },
            { tag: "unchanged", property: "series", text: "[0,1.5,2]", shown: "[0,1.5,2]",
              written: false },
            { tag: "same list, other spelling", property: "series", text: "[0, 1.50, 2.0]",
              shown: "[0,1.5,2]", written: false },
            { tag: "ints", property: "steps", text: "[3,4]", shown: "[3,4]", written: true },
            { tag: "strings", property: "names", text: "[\"x\",\"y z\"]",
              shown: "[\"x\",\"y z\"]", written: true },
            { tag: "not JSON", property: "series", text: "[1,", shown: "[1,",
              written: false, warning: /^Input is not a JSON list: / },
            { tag: "no brackets", property: "series", text: "1,2", shown: "1,2",
              written: false, warning: /^Input is not a JSON list: / },
            { tag: "an object", property: "series", text: "{\"a\":1}", shown: "{\"a\":1}",
              written: false, warning: /^Input is not a JSON list: / },
            { tag: "a number", property: "series", text: "5", shown: "5",
              written: false, warning: /^Input is not a JSON list: / },
            { tag: "a string among numbers", property: "series", text: "[1,\"a\"]",
              shown: "[1,\"a\"]", written: false, warning: /^Input is not a list of numbers: / },
            { tag: "nested lists", property: "series", text: "[[1],[2]]", shown: "[[1],[2]]",
              written: false, warning: /^Input is not a list of numbers: / },
            { tag: "null among numbers", property: "series", text: "[1,null]",
              shown: "[1,null]", written: false, warning: /^Input is not a list of numbers: / },
            { tag: "a number among strings", property: "names", text: "[\"a\",1]",
              shown: "[\"a\",1]", written: false, warning: /^Input is not a list of strings: / },
            { tag: "1 MB of text", property: "series", text: "[" + "1,".repeat(500000),
              shown: "[" + "1,".repeat(500000), written: false,
              warning: /^Input is not a JSON list: / },
        ]
    }

    // edit → written? → marked?; a refused text stays in the field for correction, and the
    // property keeps its list.
    function test_list(data) {
        const values = createTemporaryObject(valuesComponent, testCase)
        const editor = createTemporaryObject(arrayComponent, testCase,
                                             { target: values, property: data.property })
        const field = named(editor, "propertyEditArrayField")
        const before = JSON.stringify(Array.from(values[data.property]))
        if (data.warning)
            ignoreWarning(data.warning)
        retype(field, data.text)
        if (data.written)
            verify(JSON.stringify(Array.from(values[data.property])) !== before)
        else
            compare(JSON.stringify(Array.from(values[data.property])), before)
        compare(ProjectManager.shouldSave, data.written)
        // The field holds at most its maximum length: a pasted megabyte arrives cut short.
        compare(field.text, data.shown.slice(0, field.maximumLength))
    }

    // The compact display, non-finite numbers as null, the label or the placeholder, and a
    // real filter's data written through the field.
    function test_listDisplay() {
        const values = createTemporaryObject(valuesComponent, testCase)
        const editor = createTemporaryObject(arrayComponent, testCase,
                                             { target: values, property: "series" })
        const field = named(editor, "propertyEditArrayField")
        compare(field.text, "[0,1.5,2]")
        values.series = [1, NaN, Infinity]
        compare(field.text, "[1,null,null]")
        compare(named(editor, "propertyEditLabel").text, "Series")
        compare(field.placeholderText, "")
        editor.inlineDescription = true
        verify(!named(editor, "propertyEditLabel").visible)
        compare(field.placeholderText, "Series")
        compare(field.width, 300)

        const template = ClassDescriptions.objectHintsForName("zel::FilterCalibration")._create
        const calibration = JsonContext.newContext().constructFromJson("", template, testCase)
        const xdata = createTemporaryObject(arrayComponent, testCase,
                                            { target: calibration, property: "xdata" })
        compare(xdata.type, "QList<double>")
        verify(named(xdata, "propertyBindingButton"))
        retype(named(xdata, "propertyEditArrayField"), "[0,10]")
        compare(Array.from(calibration.xdata), [0, 10])
        verify(ProjectManager.shouldSave)
        calibration.destroy()
    }
}
