import QtQuick
import QtTest
import app.bottompanel
import app.core
import app.systemstate
import zel.core

// The panel's row and the delegate in each of its layouts side by side: one rule decides
// whether the value may be written, and the two differ only where they are meant to (the name
// without a parameter, the enabled state).
TestCase {
    id: testCase

    name: "ParameterRows"
    width: 600
    height: 400
    visible: true
    when: windowShown

    Component {
        id: rowComponent

        ParameterDelegateStatic {
            width: 400
        }
    }

    Component {
        id: delegateComponent

        ParameterDelegate {
            width: 400
        }
    }

    // Every kind of row that shows a parameter, as [tag, component, properties].
    readonly property var kinds: [
        ["row", rowComponent, {}],
        ["edit delegate", delegateComponent, { layout: 1 }],
        ["stacked delegate", delegateComponent, { layout: 2 }],
        ["horizontal delegate", delegateComponent, { layout: 3 }],
    ]

    function init() {
        AccountManager.activeRole.manualControl = true
        fixture.setClock(1000)
    }

    function cleanup() {
        fixture.clear()
    }

    function make(component, param, properties) {
        return createTemporaryObject(component, testCase,
                                     Object.assign({ param: param }, properties ?? {}))
    }

    // Warnings of the QML engine (a binding that read a parameter no longer there).
    function qmlWarnings() {
        return fixture.recordedMessages().filter(line => line.startsWith("warning: "))
    }

    function test_nameWithoutAParameter_data() {
        const cases = []
        for (const how of ["made without", "set to null", "destroyed"]) {
            cases.push({ tag: "row, " + how, component: rowComponent, properties: {},
                         how: how, name: "n/a", enabled: false })
            cases.push({ tag: "stacked delegate, " + how, component: delegateComponent,
                         properties: { layout: 2 }, how: how, name: "", enabled: true })
        }
        return cases
    }

    function test_nameWithoutAParameter(data) {
        const p = fixture.parameter("Feed", 1)
        const r = make(data.component, data.how === "made without" ? null : p, data.properties)
        if (data.how === "set to null")
            r.param = null
        else if (data.how === "destroyed")
            fixture.destroyObject(p)
        compare(r.param, null)
        const label = findChild(r, "nameLabel")
        compare(label.text, data.name)
        verify(Qt.colorEqual(label.color, r.palette.buttonText))
        compare(r.enabled, data.enabled)
        compare(findChild(r, "controlLoader").item, null)
        // A parameter set again brings its name back.
        const q = fixture.parameter("Drain", 2)
        r.param = q
        compare(findChild(r, "nameLabel").text, "Drain")
        verify(r.enabled)
    }

    function test_writable_data() {
        const conditions = [
            { tag: "no parameter", noParameter: true, expected: false },
            { tag: "writable", expected: true },
            { tag: "GUI data read-only", guiReadOnly: true, expected: false },
            { tag: "parameter not writable", notWritable: true, expected: false },
            { tag: "editing not allowed", noEditing: true, expected: false },
            { tag: "no manual control", noManualControl: true, expected: false },
            { tag: "automatic, read-only in auto mode", automatic: true, inAutoMode: true,
              expected: false },
            { tag: "automatic only", automatic: true, expected: true },
        ]
        const cases = []
        for (const [kind, component, properties] of kinds) {
            for (const c of conditions)
                cases.push(Object.assign({}, c, { tag: kind + ", " + c.tag, component: component,
                                                  properties: properties }))
        }
        return cases
    }

    function test_writable(data) {
        const p = fixture.parameter("P", 1)
        const gui = p.createComponent(Parameter.CID_Gui)
        gui.readOnly = data.guiReadOnly ?? false
        gui.readOnlyInAutoMode = data.inAutoMode ?? false
        p.writable = !(data.notWritable ?? false)
        AccountManager.activeRole.manualControl = !(data.noManualControl ?? false)
        const program = data.automatic ? fixture.startProgram() : null
        if (program)
            tryVerify(() => SystemStateProvider.automatic)
        const r = make(data.component, data.noParameter ? null : p,
                       Object.assign({}, data.properties,
                                     data.noEditing ? { allowEditing: false } : {}))
        compare(r.writable, data.expected)
        const field = findChild(r, "textField")
        compare(field !== null, !data.noParameter)
        if (field)
            compare(field.readOnly, !data.expected)
        if (program) {
            program.stop("end")
            tryVerify(() => !SystemStateProvider.automatic)
        }
    }

    // Handing a row another parameter, or none, never reads the GUI data of the one it had.
    function test_writableFollowsTheParameterHandedOver_data() {
        return kinds.map(([kind, component, properties]) => ({ tag: kind, component: component,
                                                               properties: properties }))
    }

    function test_writableFollowsTheParameterHandedOver(data) {
        const open = fixture.parameter("Open", 1)
        const locked = fixture.parameter("Locked", 2)
        locked.createComponent(Parameter.CID_Gui).readOnly = true
        const r = make(data.component, open, data.properties)
        fixture.recordMessages()
        verify(r.writable)
        r.param = locked
        verify(!r.writable)
        r.param = open
        verify(r.writable)
        r.param = null
        verify(!r.writable)
        r.param = open
        verify(r.writable)
        fixture.destroyObject(open)
        verify(!r.writable)
        compare(qmlWarnings(), [])
    }
}
