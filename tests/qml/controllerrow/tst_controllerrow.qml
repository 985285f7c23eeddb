import QtQuick
import QtTest
import QtQuick.Controls
import app.bottompanel
import app.core
import zel.core

TestCase {
    id: testCase

    name: "ControllerRow"
    width: 1400
    height: 300
    visible: true
    when: windowShown

    Component {
        id: rowComponent

        ControllerDelegate {
            index: 0
            color: "white"
        }
    }

    function init() {
        AccountManager.activeRole.manualControl = true
    }

    function cleanup() {
        fixture.clear()
    }

    function row(controller) {
        return createTemporaryObject(rowComponent, testCase, { modelData: controller })
    }

    function plain() {
        return fixture.controller(fixture.parameter("In", 1), fixture.parameter("Out", 2),
                                  fixture.parameter("Sp", 3))
    }

    function batch() {
        return fixture.batchController(fixture.parameter("In", 1), fixture.parameter("Out", 2),
                                       fixture.parameter("Sp", 3), fixture.parameter("Acc", 4),
                                       fixture.parameter("Lim", 5))
    }

    function entries(box) {
        const texts = []
        for (let i = 0; i < box.count; ++i)
            texts.push(box.textAt(i))
        return texts
    }

    // Title over column: the same margin and widths as the tab's header.
    function test_columns() {
        const r = row(batch())
        const box = findChild(r, "stateBox")
        compare(box.x, 10)
        compare(box.width, 80)
        const names = ["inputRow", "setpointRow", "outputRow"]
        let left = box.x + box.width
        for (const name of names) {
            const item = findChild(r, name)
            verify(item.x > left, name)
            compare(item.width, 180, name)
            left = item.x + item.width
        }
        compare(findChild(r, "modeBox").width, 120)
        tryVerify(() => findChild(r, "limitRow") !== null)
        compare(findChild(r, "accumulatorRow").width, 180)
        compare(findChild(r, "limitRow").width, 180)
        const lamp = findChild(r, "limitLamp")
        compare(lamp.width, 12)
        compare(lamp.height, 12)
        compare(lamp.radius, 6)
        compare(r.implicitWidth, findChild(r, "batchLoader").x + findChild(r, "batchLoader").width)
        verify(r.implicitHeight > 0)
    }

    function test_entries() {
        const r = row(plain())
        compare(entries(findChild(r, "stateBox")), ["Idle", "Setpoint", "Safe"])
        compare(entries(findChild(r, "modeBox")), ["Off", "Continuous", "Up to limit"])
    }

    function test_parameters() {
        const c = batch()
        const r = row(c)
        compare(findChild(r, "inputRow").param, c.input)
        compare(findChild(r, "setpointRow").param, c.setpoint)
        compare(findChild(r, "outputRow").param, c.output)
        tryVerify(() => findChild(r, "accumulatorRow") !== null)
        compare(findChild(r, "accumulatorRow").param, c.accumulator)
        compare(findChild(r, "limitRow").param, c.accumulatorLimit)
        // A controller lacking one of its parameters: only that row is empty.
        c.setpoint = null
        compare(findChild(r, "setpointRow").param, null)
        compare(findChild(r, "inputRow").param, c.input)
    }

    function test_enabled_data() {
        return [
            { tag: "operator", manual: true, enabled: true, batch: true,
              row: true, state: true, mode: true },
            { tag: "no manual control", manual: false, enabled: true, batch: true,
              row: true, state: false, mode: false },
            { tag: "controller disabled", manual: true, enabled: false, batch: true,
              row: false, state: false, mode: false },
            { tag: "no batch control", manual: true, enabled: true, batch: false,
              row: true, state: true, mode: false },
        ]
    }

    function test_enabled(data) {
        AccountManager.activeRole.manualControl = data.manual
        const c = batch()
        c.enabled = data.enabled
        c.batchControlEnabled = data.batch
        const r = row(c)
        compare(r.enabled, data.row)
        compare(findChild(r, "stateBox").enabled, data.state)
        compare(findChild(r, "modeBox").enabled, data.mode)
        // The mode is shown whether or not it can be chosen.
        compare(findChild(r, "modeBox").currentIndex, Controller.Continuous)
    }

    // The selectors follow changes made elsewhere and write what is chosen.
    function test_selectors() {
        const c = batch()
        const r = row(c)
        const stateBox = findChild(r, "stateBox")
        compare(stateBox.currentIndex, Controller.Idle)
        c.state = Controller.Safe
        compare(stateBox.currentIndex, 2)
        stateBox.activated(1)
        compare(c.state, Controller.Setpoint)
        const modeBox = findChild(r, "modeBox")
        modeBox.activated(0)
        compare(c.accumulatorMode, Controller.Off)
        compare(findChild(r, "batchLoader").active, false)
        modeBox.activated(2)
        compare(c.accumulatorMode, Controller.UpToLimit)
        compare(findChild(r, "batchLoader").active, true)
    }

    function test_batchSection_data() {
        return [
            { tag: "off", batch: true, mode: Controller.Off, active: false, selected: 0 },
            { tag: "continuous", batch: true, mode: Controller.Continuous, active: true,
              selected: 1 },
            { tag: "up to limit", batch: true, mode: Controller.UpToLimit, active: true,
              selected: 2 },
            { tag: "no batch control", batch: false, mode: Controller.UpToLimit, active: false,
              selected: 2 },
            { tag: "script writes 7", batch: true, mode: 7, active: true, selected: -1 },
            { tag: "script writes -1", batch: true, mode: -1, active: true, selected: -1 },
        ]
    }

    function test_batchSection(data) {
        const c = batch()
        const r = row(c)
        const narrow = row(plain()).implicitWidth
        c.batchControlEnabled = data.batch
        c.accumulatorMode = data.mode
        const loader = findChild(r, "batchLoader")
        compare(loader.active, data.active)
        compare(loader.visible, data.active)
        compare(findChild(r, "modeBox").currentIndex, data.selected)
        tryCompare(r, "implicitWidth", data.active ? r.implicitWidth : narrow)
        if (data.active)
            verify(r.implicitWidth > narrow + 360)
    }

    function test_resetAndLamp() {
        const c = batch()
        const r = row(c)
        const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: "
                                             + "\"resetAccumulator\" }", testCase)
        spy.target = c
        tryVerify(() => findChild(r, "resetButton") !== null)
        const button = findChild(r, "resetButton")
        compare(button.text, "Reset Accumulator")
        mouseClick(button)
        compare(spy.count, 1)
        // The row changes no value itself.
        compare(c.accumulator.value, 4)
        const lamp = findChild(r, "limitLamp")
        compare(lamp.active, false)
        verify(Qt.colorEqual(lamp.color, "black"))
        fixture.setBatchLimitReached(c, true)
        compare(lamp.active, true)
        verify(Qt.colorEqual(lamp.color, "green"))
        mouseMove(lamp, 6, 6)
        tryCompare(lamp, "hovered", true)
        compare(lamp.ToolTip.text, "Batch Limit Reached")
        tryCompare(lamp.ToolTip, "visible", true)
    }

    function test_noController() {
        const r = row(null)
        compare(r.enabled, false)
        compare(findChild(r, "inputRow").param, null)
        compare(findChild(r, "outputRow").param, null)
        compare(findChild(r, "stateBox").currentIndex, -1)
        compare(findChild(r, "batchLoader").active, false)
    }

    function test_softwareDevice() {
        const pid = fixture.softPid(fixture.parameter("T", 20), fixture.parameter("Heat", 0),
                                    "TSp")
        const r = row(pid.controller)
        compare(findChild(r, "setpointRow").param.name, "TSp")
        compare(findChild(r, "inputRow").param.name, "T")
        compare(findChild(r, "outputRow").param.name, "Heat")
        findChild(r, "stateBox").activated(1)
        compare(pid.controller.state, Controller.Setpoint)
    }

    // The controller goes while its row, and the control menu of one of its parameter rows,
    // are shown: the row empties and disables itself.
    function test_destroyedWhileShown() {
        const c = batch()
        const r = row(c)
        const output = findChild(r, "outputRow")
        output.showControlStatus = true
        const button = findChild(output, "controlStatusButton")
        tryCompare(button, "visible", true)
        mouseClick(button)
        const loader = findChild(output, "valueSourceLoader")
        tryVerify(() => loader.item !== null && loader.item.opened)
        fixture.destroyObject(c)
        compare(r.enabled, false)
        compare(findChild(r, "setpointRow").param, null)
        compare(findChild(r, "batchLoader").active, false)
        compare(findChild(r, "stateBox").currentIndex, -1)
        keyClick(Qt.Key_Escape)
        tryCompare(loader, "active", false)
    }
}
