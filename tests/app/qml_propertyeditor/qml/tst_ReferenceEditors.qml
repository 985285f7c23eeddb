import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import app.components
import app.core
import app.dialogs
import app.propertyeditor
import zel.core
import zel.serialize
import zel.utils
import doc.help

// The editors of properties that point at objects, over a real bridge mapping (a writable
// parameter reference), a real software PID (a parameter it holds for good) and the device tree: the
// button's text, the candidates (registry, category hint, device-tree fallback), what a choice
// writes and marks, and the held parameter's row.
TestCase {
    id: testCase
    name: "ReferenceEditors"
    visible: true
    when: windowShown
    width: 1400
    height: 800

    ViewState.state: ViewStateStorage {}

    property var dialog: null
    property var added: []

    Component {
        id: refComponent
        PropertyEditObjectRef {}
    }
    // No class of the program holds a trigger by itself: the views hand one over like this.
    QtObject {
        id: triggerHolder

        property QtObject held: null
    }

    Component {
        id: refListComponent
        PropertyEditObjectRefList {}
    }
    Component {
        id: triggerComponent
        PropertyEditTrigger {
            width: 1350
        }
    }
    Component {
        id: actionComponent
        PropertyEditAction {}
    }
    Component {
        id: parameterComponent
        PropertyEditParameter {
            width: 1350
        }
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

    function make(json) {
        const object = JsonContext.newContext().constructFromJson("", json, testCase)
        verify(object, JSON.stringify(json))
        return object
    }

    function init() {
        ProjectManager.shouldSave = false
        AccountManager.activeRole.hardwareConfiguration = true
    }

    function cleanup() {
        if (dialog)
            dialog.reject()
        dialog = null
        for (const device of added) {
            const index = DeviceTree.deviceTree.indexOf(device)
            if (index >= 0)
                DeviceTree.deviceTree.remove(index)
        }
        added = []
    }

    function test_buttonText_data() {
        return [
            { tag: "none", name: null, objectName: "", text: "None" },
            { tag: "name", name: "Feed", objectName: "feedKey", text: "Feed" },
            { tag: "object name", name: "", objectName: "feedKey", text: "feedKey" },
        ]
    }

    // The button names the referenced object: its name, else its object name, else "None".
    function test_buttonText(data) {
        const controller = make({ "@type": "zel::ModbusBridgeParameter" })
        if (data.name !== null) {
            const p = make({ "@type": "zel::Parameter" })
            if (data.name !== "")
                p.name = data.name
            p.objectName = data.objectName
            controller.parameter = p
        }
        const editor = createTemporaryObject(refComponent, testCase,
                                             { target: controller, property: "parameter" })
        compare(named(editor, "propertyEditObjectRefButton").text, data.text)
        verify(named(editor, "propertyEditLabel").visible)
        compare(named(editor, "propertyEditLabel").text, editor.description)
    }

    // A parameter reference offers the registered parameters; a different choice writes and
    // marks, the same one or a cancel does neither, and "Clear" writes null.
    function test_choice() {
        const controller = make({ "@type": "zel::ModbusBridgeParameter" })
        const first = make({ "@type": "zel::Parameter", "name": "RefFirst" })
        const second = make({ "@type": "zel::Parameter", "name": "RefSecond" })
        controller.parameter = first
        const editor = createTemporaryObject(refComponent, testCase,
                                             { target: controller, property: "parameter" })
        dialog = editor.choose()
        verify(dialog)
        compare(dialog.title, editor.description)
        verify(dialog.selectedObject === first)
        verify(dialog.objectModel === NameRegistry.model("zel::Parameter*"))
        dialog.accept()
        dialog = null
        verify(!ProjectManager.shouldSave)

        dialog = editor.choose()
        dialog.selectedObject = second
        dialog.reject()
        dialog = null
        verify(controller.parameter === first)

        dialog = editor.choose()
        dialog.selectedObject = second
        dialog.accept()
        dialog = null
        verify(controller.parameter === second)
        compare(named(editor, "propertyEditObjectRefButton").text, "RefSecond")
        verify(ProjectManager.shouldSave)

        ProjectManager.shouldSave = false
        dialog = editor.choose()
        dialog.selectedObject = null
        dialog.accept()
        dialog = null
        verify(controller.parameter === null)
        compare(named(editor, "propertyEditObjectRefButton").text, "None")
        verify(ProjectManager.shouldSave)
    }

    // A type without a category of its own falls back to the top-level devices of that type;
    // the list goes with its dialog.
    function test_deviceTreeFallback() {
        const balance = make({ "@type": "zel::SartoriusCubis" })
        const clamp = make({ "@type": "zel::FilterClamp" })
        DeviceTree.deviceTree.append(balance)
        DeviceTree.deviceTree.append(clamp)
        added = [balance, clamp]
        const controller = make({ "@type": "zel::ModbusBridgeParameter" })
        const editor = createTemporaryObject(refComponent, testCase, {
            target: controller, property: "parameter", type: "zel::SartoriusCubis*" })
        verify(NameRegistry.model("zel::SartoriusCubis*") === null)
        dialog = editor.choose()
        const candidates = dialog.objectModel
        verify(candidates instanceof FilterListModel)
        compare(candidates.rowCount(), 1)
        verify(candidates.get(0) === balance)
        dialog.reject()
        dialog = null
    }

    // A category hint wins over the type: a reference typed as a balance with the category of
    // parameters offers the registered parameters.
    function test_categoryHint() {
        const controller = make({ "@type": "zel::ModbusBridgeParameter" })
        const editor = createTemporaryObject(refComponent, testCase, {
            target: controller, property: "parameter", type: "zel::SartoriusCubis*",
            hints: { desc: "Source", category: "zel::Parameter" } })
        dialog = editor.choose()
        verify(dialog.objectModel === NameRegistry.model("zel::Parameter"))
        compare(dialog.title, "Source")
        dialog.reject()
        dialog = null
    }

    // Without a target the button reads "None" and a choice writes nothing.
    function test_withoutTarget() {
        const editor = createTemporaryObject(refComponent, testCase, { property: "parameter" })
        compare(named(editor, "propertyEditObjectRefButton").text, "None")
        dialog = editor.choose()
        if (dialog) {
            dialog.selectedObject = make({ "@type": "zel::Parameter", "name": "RefNobody" })
            dialog.accept()
            dialog = null
        }
        verify(!ProjectManager.shouldSave)
    }

    // A held parameter shows its row captioned with the description, outside any list.
    function test_heldParameter() {
        const pid = make(ClassDescriptions.objectHintsForName("zel::SoftPIDController")._create)
        const editor = createTemporaryObject(parameterComponent, testCase,
                                             { target: pid, property: "setpoint" })
        const row = findAll(editor, item => item instanceof ListDelegateEditParameter)[0]
        verify(row)
        verify(row.parameter === pid.setpoint)
        compare(row.objectName, editor.description)
        compare(named(row, "parameterCaption").text, editor.description)
        verify(!row.model)
        verify(!named(row, "parameterGrip").visible)
        verify(!editor.installToolTip)
    }

    function entries(editor) {
        return findAll(editor, item => item.objectName === "propertyEditObjectRefListEntry")
    }

    // One button per entry ("None" for an empty one); "Add..." appends an empty entry and asks
    // for it among all named parameters; a choice sets the entry, no choice removes it, and
    // cancel keeps the empty entry.
    function test_referenceList() {
        const output = make({ "@type": "zel::HysteresisSwitchOutput" })
        const first = make({ "@type": "zel::Parameter", "name": "ListFirst" })
        const list = output.activeParameters
        list.append(first)
        list.append(null)
        const editor = createTemporaryObject(refListComponent, testCase,
                                             { target: output, property: "activeParameters" })
        compare(entries(editor).map(button => button.text), ["ListFirst", "None"])
        verify(!editor.installToolTip)

        dialog = editor.addEntry()
        compare(list.length, 3)
        compare(dialog.title, "Parameter")
        verify(dialog.objectModel === Context.namedParameters)
        verify(dialog.selectedObject === null)
        dialog.reject()
        dialog = null
        compare(list.length, 3)
        verify(!ProjectManager.shouldSave)
        compare(entries(editor).map(button => button.text), ["ListFirst", "None", "None"])

        const second = make({ "@type": "zel::Parameter", "name": "ListSecond" })
        dialog = editor.choose(1)
        dialog.selectedObject = second
        dialog.accept()
        dialog = null
        verify(list.get(1) === second)
        verify(ProjectManager.shouldSave)
        compare(entries(editor).map(button => button.text), ["ListFirst", "ListSecond", "None"])

        ProjectManager.shouldSave = false
        dialog = editor.choose(0)
        dialog.selectedObject = null
        dialog.accept()
        dialog = null
        compare(list.length, 2)
        verify(list.get(0) === second)
        verify(ProjectManager.shouldSave)
    }

    // The entry a dialog started from is checked before the write: a list changed meanwhile
    // is left alone.
    function test_referenceListChangedMeanwhile() {
        const output = make({ "@type": "zel::HysteresisSwitchOutput" })
        const first = make({ "@type": "zel::Parameter", "name": "ListKept" })
        output.activeParameters.append(first)
        const editor = createTemporaryObject(refListComponent, testCase,
                                             { target: output, property: "activeParameters" })
        dialog = editor.choose(0)
        output.activeParameters.remove(0)
        dialog.selectedObject = first
        dialog.accept()
        dialog = null
        compare(output.activeParameters.length, 0)
        verify(!ProjectManager.shouldSave)
    }

    // A held trigger: a label and the trigger's row outside a list; an action: the program
    // button alone.
    function test_triggerAndAction() {
        const trigger = make({ "@type": "zel::Trigger", "name": "Alarm" })
        triggerHolder.held = trigger
        const triggerEditor = createTemporaryObject(triggerComponent, testCase, {
            target: triggerHolder, property: "held", type: "zel::Trigger*",
            hints: { desc: "On alarm" } })
        verify(named(triggerEditor, "propertyEditLabel").visible)
        compare(named(triggerEditor, "propertyEditLabel").text, "On alarm")
        const row = named(triggerEditor, "propertyEditTriggerRow")
        verify(row.trigger === trigger)
        verify(!row.model)

        const actionEditor = createTemporaryObject(actionComponent, testCase,
                                                   { target: trigger, property: "action" })
        verify(!named(actionEditor, "propertyEditLabel").visible)
        const button = named(actionEditor, "programEditorButton")
        verify(button)
        verify(button.program === trigger.action)
        compare(button.text, "No Action...")
    }
}
