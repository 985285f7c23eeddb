import QtQuick
import QtQuick.Controls
import QtTest
import app.core
import app.propertyeditor
import zel.core
import zel.serialize
import doc.help
import propertyeditortest

// The automation beside a property's control over real binding lists (a device's and a
// filter's): shown only for list-keeping targets and a role that may configure hardware, the
// entry's kind drawn from the list, the inline expression written into the binding on every
// key stroke, and the dialogs it opens.
TestCase {
    id: testCase
    name: "BindingEditor"
    visible: true
    when: windowShown
    width: 900
    height: 700

    Component {
        id: bindingComponent
        PropertyBindingEditor {}
    }
    Component {
        id: textComponent
        PropertyEditText {}
    }
    Component {
        id: sampleComponent
        Sample {}
    }

    property var dialog: null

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

    function make(className) {
        const template = ClassDescriptions.objectHintsForName(className)._create
        const object = JsonContext.newContext().constructFromJson("", template, testCase)
        verify(object, className)
        return object
    }

    function init() {
        ProjectManager.shouldSave = false
        AccountManager.activeRole.hardwareConfiguration = true
        Config.fieldbusCouplerHost = "127.0.0.1"
    }

    function cleanup() {
        if (dialog)
            dialog.close()
        dialog = null
    }

    function test_shownFor_data() {
        return [
            { tag: "filter", kind: "zel::FilterScale", property: "scale", shown: true },
            { tag: "device", kind: "zel::SoftPIDController", property: "safeOutput",
              shown: true },
            { tag: "object without a list", kind: "", property: "level", shown: false },
        ]
    }

    // Only list-keeping targets offer automation; the role's right is followed live.
    function test_shownFor(data) {
        const target = data.kind !== "" ? make(data.kind)
                                        : createTemporaryObject(sampleComponent, testCase)
        const editor = createTemporaryObject(bindingComponent, testCase,
                                             { target: target, property: data.property })
        compare(editor.bindingList !== null, data.shown)
        compare(editor.visible, data.shown)
        compare(named(editor, "propertyBindingButton") !== null, data.shown)
        AccountManager.activeRole.hardwareConfiguration = false
        verify(!editor.visible)
        compare(named(editor, "propertyBindingButton"), null)
        compare(editor.item, null)
        AccountManager.activeRole.hardwareConfiguration = true
        compare(editor.visible, data.shown)
        editor.target = null
        verify(!editor.visible)
    }

    // Each kind of entry in the list, also made while the editor is shown, and the empty name.
    function test_entryKinds() {
        const filter = make("zel::FilterScale")
        const list = PropertyBindingHelper.list(filter)
        const editor = createTemporaryObject(bindingComponent, testCase,
                                             { target: filter, property: "scale" })
        const button = named(editor, "propertyBindingButton")
        verify(!button.highlighted)
        verify(!named(editor, "propertyBindingArrow").visible)

        const binding = list.createBinding("scale")
        binding.expression = "1+1"
        verify(button.highlighted)
        compare(named(editor, "propertyBindingArrow").text, "←")
        const field = named(editor, "propertyBindingExpression")
        verify(field.visible)
        compare(field.text, "1+1")

        const parameter = list.createParameter("scale")
        compare(named(editor, "propertyBindingArrow").text, "↔")
        verify(!named(editor, "propertyBindingExpression").visible)
        const label = named(editor, "propertyBindingParameter")
        verify(label.visible)
        compare(label.text, parameter.name !== "" ? parameter.name : "(param)")
        parameter.name = ""
        compare(label.text, "(param)")
        parameter.name = "Gain"
        compare(label.text, "Gain")

        list.remove("scale")
        verify(!button.highlighted)
        verify(!named(editor, "propertyBindingArrow").visible)
    }

    // Typing into the inline field writes the binding's expression at every key stroke, a
    // half-typed expression is compiled (and told) on the way, emptying keeps the binding;
    // a second editor of the property follows; the list is saved only when not empty.
    function test_inlineExpression() {
        const filter = make("zel::FilterScale")
        const list = PropertyBindingHelper.list(filter)
        compare(JsonContext.toJson(filter).propertyBindingList, undefined)
        const binding = list.createBinding("scale")
        const editor = createTemporaryObject(bindingComponent, testCase,
                                             { target: filter, property: "scale" })
        const other = createTemporaryObject(bindingComponent, testCase,
                                            { target: filter, property: "scale", y: 100 })
        const field = named(editor, "propertyBindingExpression")
        field.forceActiveFocus()
        keyClick(Qt.Key_2)
        compare(binding.expression, "2")
        verify(ProjectManager.shouldSave)
        ignoreWarning(/^Binding:/)
        keyClick(Qt.Key_Asterisk)
        compare(binding.expression, "2*")
        keyClick(Qt.Key_3)
        compare(binding.expression, "2*3")
        compare(named(other, "propertyBindingExpression").text, "2*3")
        verify(JsonContext.toJson(filter).propertyBindingList !== undefined)
        field.selectAll()
        keyClick(Qt.Key_Delete)
        compare(binding.expression, "")
        compare(list.get("scale"), binding)
        verify(named(editor, "propertyBindingExpression").visible)
        list.remove("scale")
        compare(JsonContext.toJson(filter).propertyBindingList, undefined)
    }

    // The one dialog open on the test's window.
    function openedDialog() {
        let found = null
        tryVerify(() => {
            const open = seams.openPopups(testCase.Window.window)
            found = open.length === 1 ? open[0] : null
            return found !== null
        })
        return found
    }

    // The automation button opens the automation dialog on the target and property; the
    // parameter's name opens its properties.
    function test_dialogs() {
        const filter = make("zel::FilterScale")
        const editor = createTemporaryObject(bindingComponent, testCase,
                                             { target: filter, property: "scale" })
        mouseClick(named(editor, "propertyBindingButton"))
        dialog = openedDialog()
        compare(dialog.title, "Automation for \"scale\"")
        compare(dialog.target, filter)
        findChild(dialog.contentItem, "automationCombo").activated(2)
        const parameter = PropertyBindingHelper.list(filter).get("scale")
        verify(parameter instanceof Parameter)
        dialog.close()
        dialog = null
        tryVerify(() => seams.openPopups(testCase.Window.window).length === 0)

        const label = named(editor, "propertyBindingParameter")
        tryVerify(() => label.visible && label.width > 0)
        mouseClick(label)
        dialog = openedDialog()
        compare(dialog.parameter, parameter)
    }

    // A binding chosen in the automation dialog shows its update mode by name, and a mode
    // picked there reaches the binding.
    function test_updateModeByName() {
        const filter = make("zel::FilterScale")
        const editor = createTemporaryObject(bindingComponent, testCase,
                                             { target: filter, property: "scale" })
        mouseClick(named(editor, "propertyBindingButton"))
        dialog = openedDialog()
        findChild(dialog.contentItem, "automationCombo").activated(1)
        const binding = PropertyBindingHelper.list(filter).get("scale")
        verify(binding)
        let row = null
        tryVerify(() => (row = findAll(dialog.contentItem, item => item.property === "updateMode"
                                       && item.target === binding)[0] ?? null) !== null)
        const box = named(row, "propertyEditEnumBox")
        verify(box, "an enumeration editor")
        tryVerify(() => box.currentText.startsWith("Adaptive"), 5000, box.currentText)
        let change = -1
        for (let i = 0; i < box.count; ++i) {
            if (box.textAt(i).startsWith("Change"))
                change = i
        }
        verify(change >= 0)
        box.currentIndex = change
        box.activated(change)
        compare(binding.updateMode, 1)
    }

    // A text editor's field stays editable next to an entry; a value typed there reaches the
    // mirrored parameter.
    function test_fieldBesideEntry() {
        const filter = make("zel::FilterScale")
        const parameter = PropertyBindingHelper.list(filter).createParameter("scale")
        const editor = createTemporaryObject(textComponent, testCase,
                                             { target: filter, property: "scale" })
        verify(named(editor, "propertyBindingParameter").visible)
        const field = named(editor, "propertyEditTextField")
        verify(!field.readOnly)
        field.forceActiveFocus()
        field.selectAll()
        keyClick(Qt.Key_4)
        keyClick(Qt.Key_Return)
        compare(filter.scale, 4)
        tryCompare(parameter, "value", 4)
    }
}
