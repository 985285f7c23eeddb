import QtQuick
import QtTest
import QtQuick.Controls.Fusion
import app.bottompanel
import app.core
import zel.core
import zel.utils

TestCase {
    id: testCase

    name: "ParameterControlMenu"
    width: 600
    height: 500
    visible: true
    when: windowShown

    property Parameter param: null

    // The creator's side of the contract: the menu lives in a loader of this name.
    Loader {
        id: valueSourceLoader

        active: false
        sourceComponent: ParameterControlMenu {
            param: testCase.param
        }
    }

    // Renders image markup as a view that does not escape would: proves the listener sees a
    // fetch when one happens.
    Text {
        id: fetchProbe

        textFormat: Text.StyledText
    }

    function init() {
        AccountManager.activeRole.manualControl = true
    }

    function cleanup() {
        valueSourceLoader.active = false
        testCase.param = null
        fixture.clear()
    }

    function openMenu(p) {
        testCase.param = p
        valueSourceLoader.active = true
        const menu = valueSourceLoader.item
        verify(menu)
        menu.popup(testCase, 10, 10)
        tryCompare(menu, "opened", true)
        return menu
    }

    // The visible entries as [text, checked], headings as [text].
    function entries(menu) {
        const list = []
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (!item.visible)
                continue
            list.push(item.enabled === false && !item.checkable ? [item.text]
                                                                : [item.text, item.checked])
        }
        return list
    }

    function findItem(menu, text) {
        for (let i = 0; i < menu.count; ++i) {
            if (menu.itemAt(i).text === text && menu.itemAt(i).checkable)
                return menu.itemAt(i)
        }
        return null
    }

    function clickItem(menu, text) {
        const item = findItem(menu, text)
        verify(item, text)
        mouseClick(item)
        // Triggering closes the menu and the menu gives its loader up.
        tryCompare(valueSourceLoader, "active", false)
    }

    function test_sectionsInOrder() {
        const p = fixture.parameter("P", 1)
        const a = fixture.parameter("A", 0)
        const s = fixture.parameter("S", 0)
        a.createComponent(Parameter.CID_Gui).color = "#ff0000"
        // Value sources in the order they register: a controller, a binding, the timer.
        const driving = fixture.controller(a, p, s)
        p.createComponent(Parameter.CID_Binding).expression = "A + 1"
        p.createComponent(Parameter.CID_Timer)
        // The binding took over as it was made.
        verify(p.valueSource !== null)
        compare(ZelQml.objectClassName(p.valueSource), "zel::Binding")
        fixture.controller(fixture.parameter("B", 0), fixture.parameter("O2", 0), p)
        fixture.controller(p, fixture.parameter("O3", 0), fixture.parameter("S3", 0))
        // Neither a disabled controller nor one without an output is listed.
        fixture.controller(p, fixture.parameter("O4", 0), fixture.parameter("S4", 0))
                .enabled = false
        fixture.controller(p, null, fixture.parameter("S5", 0))

        const menu = openMenu(p)
        compare(menu.width, 400)
        const red = "<b><font color=\"#ff0000\">A</font></b>"
        compare(entries(menu), [
            ["Output of..."],
            [red + "@S\u2192P", false],
            ["A + 1", true],
            ["Timer", false],
            ["Setpoint for..."],
            ["B@P\u2192O2", false],
            ["Input for..."],
            ["P@S3\u2192O3", false],
        ])
        compare(menu.inputs.length, 1)
        compare(menu.setpoints.length, 1)
        // Showing names attaches nothing: S had no GUI data and still has none.
        compare(s.getComponent(Parameter.CID_Gui), null)
    }

    function test_emptyMenuShowsNothing() {
        const acc = fixture.parameter("Acc", 0)
        const c = fixture.controller(fixture.parameter("In", 0), fixture.parameter("Out", 0),
                                     fixture.parameter("Sp", 0))
        c.accumulator = acc
        const menu = openMenu(acc)
        compare(menu.count, 3)
        for (let i = 0; i < menu.count; ++i) {
            verify(!menu.itemAt(i).visible)
            compare(menu.itemAt(i).height, 0)
        }
    }

    function test_controllerInBothSections() {
        const p = fixture.parameter("P", 0)
        fixture.controller(p, fixture.parameter("Out", 0), p)
        fixture.controller(fixture.parameter("In", 0), p, p)
        const menu = openMenu(p)
        compare(entries(menu), [
            ["Output of..."], ["In@P\u2192P", false],
            ["Setpoint for..."], ["P@P\u2192Out", false], ["In@P\u2192P", false],
            ["Input for..."], ["P@P\u2192Out", false],
        ])
    }

    function test_valueSourceItems() {
        const p = fixture.parameter("P", 0)
        const binding = p.createComponent(Parameter.CID_Binding)
        binding.expression = "2 * 3"
        const timer = p.createComponent(Parameter.CID_Timer)
        compare(p.valueSource, binding)

        // Ticking another source hands the parameter to it.
        let menu = openMenu(p)
        compare(findItem(menu, "2 * 3").checked, true)
        clickItem(menu, "Timer")
        compare(p.valueSource, timer)
        verify(!binding.active)

        // Unticking the ticked one leaves the parameter without a source.
        menu = openMenu(p)
        compare(findItem(menu, "Timer").checked, true)
        compare(findItem(menu, "2 * 3").checked, false)
        clickItem(menu, "Timer")
        compare(p.valueSource, null)

        // A new menu each time, following the model while it is open.
        menu = openMenu(p)
        const first = menu
        compare(entries(menu).filter(e => e.length === 2 && e[1]).length, 0)
        p.valueSource = binding
        compare(findItem(menu, "2 * 3").checked, true)
        const extra = fixture.controller(fixture.parameter("In", 0), p, fixture.parameter("Sp", 0))
        tryCompare(menu, "count", 6)
        compare(entries(menu), [["Output of..."], ["2 * 3", true], ["Timer", false],
                                ["In@Sp\u2192P", false]])
        compare(menu.itemAt(3).text, "In@Sp\u2192P")
        compare(menu.itemAt(4).text, "Setpoint for...")
        extra.output = null
        tryCompare(menu, "count", 5)
        compare(entries(menu), [["Output of..."], ["2 * 3", true], ["Timer", false]])
        menu.close()
        tryCompare(valueSourceLoader, "active", false)
        menu = openMenu(p)
        verify(menu !== first)
    }

    function test_controllerItems_data() {
        return [
            { tag: "idle starts at its setpoint", state: Controller.Idle,
              expected: Controller.Setpoint, checked: false },
            { tag: "active goes idle", state: Controller.Setpoint, expected: Controller.Idle,
              checked: true },
            { tag: "safe goes idle", state: Controller.Safe, expected: Controller.Idle,
              checked: true },
        ]
    }

    function test_controllerItems(data) {
        for (const role of ["setpoint", "input"]) {
            const p = fixture.parameter("P", 0)
            const other = fixture.parameter("X", 0)
            const c = role === "setpoint"
                    ? fixture.controller(other, fixture.parameter("Out", 0), p)
                    : fixture.controller(p, fixture.parameter("Out", 0), other)
            c.state = data.state
            const menu = openMenu(p)
            const text = role === "setpoint" ? "X@P\u2192Out" : "P@X\u2192Out"
            compare(findItem(menu, text).checked, data.checked, role)
            clickItem(menu, text)
            compare(c.state, data.expected, role)
            fixture.clear()
        }
    }

    function test_otherClassesAndUnsetRoles() {
        const p = fixture.parameter("P", 0)
        const modular = fixture.modularController(fixture.parameter("In", 0), p,
                                                  fixture.parameter("Sp", 0))
        // The built-in kind of controller of a switch: a source without input and setpoint.
        fixture.controller(null, p, null)
        const pid = fixture.softPid(fixture.parameter("Pv", 0), p, "PidSp")
        const menu = openMenu(p)
        compare(menu.valueSources.length, 3)
        compare(ZelQml.objectClassName(menu.valueSources[0]), "zel::ModularController")
        compare(menu.itemAt(1).text, "")
        compare(menu.itemAt(2).text, "")
        compare(menu.itemAt(3).text, "Pv@PidSp\u2192P")
        compare(menu.htmlControlName(null), "")
        compare(menu.htmlParamName(null), "")

        // The modular controller still becomes the driving source when ticked.
        mouseClick(menu.itemAt(1))
        tryCompare(valueSourceLoader, "active", false)
        compare(p.valueSource, modular)
        compare(modular.state, Controller.Setpoint)
        compare(pid.controller.state, Controller.Idle)
    }

    function test_htmlParamName_data() {
        return [
            { tag: "no GUI data", expected: "P" },
            { tag: "GUI data without a colour", color: "", expected: "P" },
            { tag: "opaque colour", color: "#00ff80",
              expected: "<b><font color=\"#00ff80\">P</font></b>" },
            { tag: "translucent colour", color: "#8000ff80",
              expected: "<b><font color=\"#8000ff80\">P</font></b>" },
        ]
    }

    function test_htmlParamName(data) {
        const p = fixture.parameter("P", 0)
        if (data.color !== undefined) {
            const gui = p.createComponent(Parameter.CID_Gui)
            verify(!gui.color.valid)
            if (data.color !== "")
                gui.color = data.color
        }
        const menu = openMenu(fixture.parameter("Other", 0))
        compare(menu.htmlParamName(p), data.expected)
        if (data.color === undefined)
            compare(p.getComponent(Parameter.CID_Gui), null)
    }

    function test_markupIsEscaped() {
        const url = "http://127.0.0.1:" + http.port
        fetchProbe.text = "<img src=\"" + url + "/probe.png\">"
        const p = fixture.parameter("P", 0)
        const expression = "1 < 2 && \"<b>x</b>\" + '<img src=\"" + url + "/x.png\">'"
        p.createComponent(Parameter.CID_Binding).expression = expression
        const menu = openMenu(p)
        const item = findItem(menu, menu.escaped(expression))
        verify(item)
        verify(item.text.indexOf("<") < 0, item.text)
        compare(item.contentItem.textFormat, Text.StyledText)
        verify(item.contentItem.text.indexOf("&lt;img") >= 0)
        // What the menu shows fetched nothing, by the time the probe's fetch came in.
        tryVerify(() => http.requests("/probe.png") > 0)
        waitForRendering(menu.contentItem)
        compare(http.requests("/x.png"), 0)
    }

    function test_closesWhenTheRightGoes() {
        const p = fixture.parameter("P", 0)
        p.createComponent(Parameter.CID_Binding).expression = "1"
        const menu = openMenu(p)
        verify(findItem(menu, "1").enabled)
        AccountManager.activeRole.manualControl = false
        tryCompare(valueSourceLoader, "active", false)
    }

    function test_parameterDestroyedWhileOpen() {
        const p = fixture.parameter("P", 0)
        p.createComponent(Parameter.CID_Binding).expression = "1"
        fixture.controller(p, fixture.parameter("Out", 0), fixture.parameter("Sp", 0))
        const menu = openMenu(p)
        fixture.clear()
        compare(menu.param, null)
        compare(menu.valueSources.length, 0)
        verify(!menu.itemAt(0).visible)
        menu.close()
        tryCompare(valueSourceLoader, "active", false)
    }
}
