import QtQuick
import QtQuick.Controls
import QtTest
import zel.core
import app.core
import app.dashboard

// The switch tile's view: label, state, enabled rule and the toggle's write and re-read.
InputTileCase {
    id: testCase
    name: "SwitchTile"

    function switchOn(parameter, properties) {
        return viewOf(makeTile("TileSwitch", parameter, properties)).control
    }

    function test_label_data() {
        return [
            { tag: "both", name: true, description: true, text: "Feed pump",
              label: "Feed pump (P1)" },
            { tag: "both, no description", name: true, description: true, text: "",
              label: "P1" },
            { tag: "name only", name: true, description: false, text: "Feed pump", label: "P1" },
            { tag: "description only", name: false, description: true, text: "Feed pump",
              label: "Feed pump" },
            { tag: "description only, empty", name: false, description: true, text: "",
              label: "" },
            { tag: "neither", name: false, description: false, text: "Feed pump", label: "" },
            { tag: "markup", name: true, description: true, text: "<b>Hot</b>",
              label: "<b>Hot</b> (P1)" }
        ]
    }

    function test_label(data) {
        const parameter = fixture.parameter("P1", data.text)
        const control = switchOn(parameter, { showName: data.name,
                                              showDescription: data.description })
        compare(control.text, data.label)
        const label = findChild(control, "switchLabel")
        compare(label.text, data.label)
        compare(label.textFormat, Text.PlainText)
        // The label follows the flags and the description live.
        const tile = control.parent.tile
        tile.showName = true
        tile.showDescription = true
        parameter.createComponent(Parameter.CID_Gui).description = "Pump"
        compare(control.text, "Pump (P1)")
    }

    // Without a parameter the switch is off, disabled and unlabelled; a parameter destroyed
    // while shown leaves it so.
    function test_noParameter() {
        const empty = switchOn(null, {})
        compare(empty.text, "")
        verify(!empty.checked)
        verify(!empty.enabled)
        const parameter = valued("P2", true)
        const control = switchOn(parameter, {})
        verify(control.checked)
        fixture.deleteObject(parameter)
        compare(control.text, "")
        verify(!control.checked)
        verify(!control.enabled)
    }

    function test_truthiness_data() {
        return [
            { tag: "true", value: true, on: true },
            { tag: "false", value: false, on: false },
            { tag: "1", value: 1, on: true },
            { tag: "-0.5", value: -0.5, on: true },
            { tag: "0", value: 0, on: false },
            { tag: "NaN", value: NaN, on: false },
            { tag: "text 0", value: "0", on: true },
            { tag: "text false", value: "false", on: true },
            { tag: "empty text", value: "", on: false },
            { tag: "no value", value: undefined, on: false }
        ]
    }

    function test_truthiness(data) {
        const parameter = fixture.parameter("P3", "", "", data.value)
        compare(switchOn(parameter, {}).checked, data.on)
    }

    // A click writes true or false, and the switch shows the parameter's poll value again at
    // once: while the poll limit holds the new value back, the switch returns until it comes.
    function test_toggleWritesAndRereads() {
        const parameter = inputs.countingDevice("Pump").dummy1
        setShown(parameter, false)
        const control = switchOn(parameter, {})
        verify(!control.checked)
        inputs.advance(0.25)
        mouseClick(control)
        verify(parameter.value == true)
        verify(parameter.poll == true)
        verify(control.checked)
        // Within the poll limit: the write holds, the poll lags, the switch goes back.
        mouseClick(control)
        verify(parameter.value == false)
        verify(parameter.poll == true)
        verify(control.checked)
        // The lagging poll arrives by the parameter's own timer; the switch follows.
        tryVerify(() => parameter.poll == false)
        verify(!control.checked)
        // The binding is back after a toggle: outside changes still show.
        setShown(parameter, true)
        verify(control.checked)
    }

    // Writing the value the parameter already holds changes nothing, and the switch returns.
    function test_writeOfHeldValue() {
        const parameter = valued("P5", false)
        const control = switchOn(parameter, {})
        inputs.advance(0.1)
        fixture.setValue(parameter, true)
        compare(parameter.poll, false)
        verify(!control.checked)
        // As the operator's flip does: the switch moves, the view writes the held value.
        control.checked = true
        control.parent.toggle(true)
        compare(parameter.value, true)
        verify(!control.checked)
    }

    // Showing a device parameter enlists it with the poller, which reads it.
    function test_pollEnlists() {
        const device = inputs.countingDevice("Osc")
        compare(device.reads(device.sine), 0)
        switchOn(device.sine, {})
        tryVerify(() => device.reads(device.sine) > 0)
        compare(device.sine.raw, Math.sin(inputs.now()))
        compare(device.reads(device.actuator), 0)
    }
}
