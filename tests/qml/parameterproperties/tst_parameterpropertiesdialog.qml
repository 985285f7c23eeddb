import QtQuick
import QtTest
import FusionTweaks
import app.core
import app.dialogs
import zel.core

TestCase {
    id: testCase

    name: "ParameterPropertiesDialog"
    width: 800
    height: 700
    visible: true
    when: windowShown

    property var dialog: null

    function init() {
        const role = AccountManager.activeRole
        role.hardwareConfiguration = true
        role.manualControl = true
    }

    function cleanup() {
        if (dialog)
            dialog.close()
        dialog = null
        fixture.clear()
    }

    function open(parameter, componentId) {
        dialog = ZelDialogs.showParameterPropertiesDialog(testCase, parameter, componentId)
        verify(dialog)
        tryCompare(dialog, "opened", true)
        return dialog
    }

    function componentPage(cId) {
        const p = findChild(dialog.contentItem, "componentPage" + cId)
        verify(p, "page " + cId)
        return p
    }

    function test_frame() {
        const d = open(fixture.parameter("Feed", 1))
        compare(d.width, 600)
        compare(d.height, 600)
        compare(d.title, "Feed Properties")
        compare(d.tabModel, ["Parameter", "Binding", "Filters", "Timer", "History",
                             "Enumeration"])
        compare(d.parameter.name, "Feed")
        d.parameter.name = "Return"
        compare(d.title, "Return Properties")
    }

    // The tab shown first and what opening creates, by the asked kind and the right.
    function test_initialComponent_data() {
        return [
            { tag: "none", id: undefined, index: 0, created: -1 },
            { tag: "filters", id: Parameter.CID_FilterChain, index: 2,
              created: Parameter.CID_FilterChain },
            { tag: "binding", id: Parameter.CID_Binding, index: 1,
              created: Parameter.CID_Binding },
            { tag: "timer", id: Parameter.CID_Timer, index: 0, created: -1 },
            { tag: "history", id: Parameter.CID_History, index: 0, created: -1 },
            { tag: "enumeration", id: Parameter.CID_Enum, index: 0, created: -1 },
            { tag: "filters without right", id: Parameter.CID_FilterChain, index: 2, created: -1,
              hw: false },
        ]
    }

    function test_initialComponent(data) {
        AccountManager.activeRole.hardwareConfiguration = data.hw ?? true
        // No GUI data yet: the main page makes it, and the dialog's rule sees it at once.
        const parameter = fixture.parameter("P", 1)
        const d = open(parameter, data.id)
        compare(d.currentIndex, data.index)
        for (const cId of [Parameter.CID_Binding, Parameter.CID_FilterChain, Parameter.CID_Timer,
                           Parameter.CID_History, Parameter.CID_Enum]) {
            compare(parameter.getComponent(cId) !== null, cId === data.created, "kind " + cId)
            compare(findChild(componentPage(cId), "componentSwitch").checked,
                    cId === data.created)
        }
    }

    // An existing binding stays as it was.
    function test_existingBindingKept() {
        const parameter = fixture.parameter("P", 1)
        parameter.createComponent(Parameter.CID_Gui)
        const binding = parameter.createComponent(Parameter.CID_Binding)
        binding.expression = "2*3"
        open(parameter, Parameter.CID_Binding)
        compare(parameter.getComponent(Parameter.CID_Binding), binding)
        compare(binding.expression, "2*3")
        const editor = findChild(componentPage(Parameter.CID_Binding), "componentEditor")
        verify(editor.item)
        compare(editor.item.target, binding)
    }

    // The switch attaches and removes; a component attached elsewhere shows too; switching off
    // and on gives default settings.
    function test_switches() {
        const parameter = fixture.parameter("P", 1)
        parameter.createComponent(Parameter.CID_Gui)
        const d = open(parameter)
        d.currentIndex = 3
        const page = componentPage(Parameter.CID_Timer)
        const sw = findChild(page, "componentSwitch")
        const editor = findChild(page, "componentEditor")
        verify(sw.enabled)
        tryCompare(sw, "visible", true)
        mouseClick(sw)
        const timer = parameter.getComponent(Parameter.CID_Timer)
        verify(timer)
        verify(sw.checked)
        compare(editor.item.target, timer)
        // A second click at once would be a double click: toggled as the user's release does.
        sw.toggle()
        sw.toggled()
        compare(parameter.getComponent(Parameter.CID_Timer), null)
        verify(!sw.checked)
        verify(!editor.active)

        const history = parameter.createComponent(Parameter.CID_History)
        const historyPage = componentPage(Parameter.CID_History)
        verify(findChild(historyPage, "componentSwitch").checked)
        compare(findChild(historyPage, "componentEditor").item.target, history)
        parameter.destroyComponent(Parameter.CID_History)
        verify(!findChild(historyPage, "componentSwitch").checked)
    }

    // Without the right, or locked, the switches and editors are disabled, and follow changes.
    function test_rights() {
        const parameter = fixture.parameter("P", 1)
        const gui = parameter.createComponent(Parameter.CID_Gui)
        parameter.createComponent(Parameter.CID_Binding)
        open(parameter)
        const page = componentPage(Parameter.CID_Binding)
        const sw = findChild(page, "componentSwitch")
        const editor = findChild(page, "componentEditor")
        verify(sw.enabled && editor.item.enabled)
        gui.locked = true
        verify(!sw.enabled && !editor.item.enabled)
        gui.locked = false
        AccountManager.activeRole.hardwareConfiguration = false
        verify(!sw.enabled && !editor.item.enabled)
        AccountManager.activeRole.hardwareConfiguration = true
        verify(sw.enabled)
    }

    // Its parameter deleted, the dialog closes and goes.
    function test_parameterDeleted() {
        const parameter = fixture.parameter("P", 1)
        const d = open(parameter)
        const spy = createTemporaryObject(spyComponent, testCase, { target: d })
        fixture.clear()
        tryVerify(() => spy.count > 0)
        dialog = null
    }

    Component {
        id: spyComponent

        SignalSpy {
            signalName: "closed"
        }
    }
}
