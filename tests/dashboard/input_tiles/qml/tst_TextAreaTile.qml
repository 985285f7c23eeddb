import QtQuick
import QtQuick.Controls
import QtTest
import zel.core
import app.core
import app.dashboard

// The text area tile's view: what it shows, the write when editing finishes (unchanged text or
// through the GUI data's conversions), the keys of single-line mode, the frame, and the text
// that counts as edited only after the operator changed it.
InputTileCase {
    id: testCase
    name: "TextAreaTile"

    // The GUI data connects its display text to the poll on the next pass of the event loop
    // after its first listener came: one pass, and the text follows the parameter.
    function areaOn(parameter, properties, x) {
        const view = viewOf(makeTile("TileTextArea", parameter, properties || {}, x))
        wait(0)
        return view
    }

    // Replaces the whole text as a paste over a selection does, after taking the focus.
    function edit(view, text) {
        view.textArea.forceActiveFocus()
        verify(view.textArea.activeFocus)
        view.textArea.selectAll()
        view.textArea.remove(0, view.textArea.length)
        view.textArea.insert(0, text)
    }

    function test_stringDetected_data() {
        return [
            { tag: "generic text", type: DataType.Generic, value: "abc", detected: true },
            { tag: "generic empty text", type: DataType.Generic, value: "", detected: true },
            { tag: "generic number", type: DataType.Generic, value: 5, detected: false },
            { tag: "generic boolean", type: DataType.Generic, value: true, detected: false },
            { tag: "string type", type: DataType.String, value: "abc", detected: false },
            { tag: "number type", type: DataType.Number, value: 2.5, detected: false },
            { tag: "timestamp", type: DataType.Timestamp, value: 1.8e9, detected: false },
            { tag: "no value", type: DataType.Generic, value: undefined, detected: false }
        ]
    }

    function test_stringDetected(data) {
        const parameter = valued("T1", data.value, data.type)
        const view = areaOn(parameter)
        compare(view.stringDetected, data.detected)
        compare(view.textArea.text, data.detected ? data.value : view.guiData.display)
        compare(view.textArea.textFormat, TextEdit.PlainText)
    }

    // Each row types `typed` into a parameter holding `value` and finishes with Return.
    function test_finish_data() {
        return [
            { tag: "text unchanged", value: "abc", typed: "hello", written: "hello" },
            { tag: "markup stays text", value: "abc", typed: "<b>x</b>&amp;",
              written: "<b>x</b>&amp;" },
            { tag: "generic number", value: 5, typed: "7", written: 7 },
            { tag: "number expression", type: DataType.Number, value: 1, typed: "2*3",
              written: 6 },
            { tag: "number non-finite refused", type: DataType.Number, value: 1, typed: "1/0",
              written: 1, refused: true },
            { tag: "comma sequence refused", type: DataType.Number, value: 1, typed: "1,5",
              written: 1, refused: true },
            { tag: "emptied refused", type: DataType.Number, value: 1, typed: "", written: 1,
              refused: true },
            { tag: "clamped above", type: DataType.Number, value: 1, typed: "50", written: 10,
              clamp: [0, 10] },
            { tag: "clamped below", type: DataType.Number, value: 1, typed: "-5", written: 2,
              clamp: [2, 10] },
            { tag: "display unit", type: DataType.Number, value: 1500, typed: "2",
              written: 2000, unit: "mbar", map: "mbar : bar" },
            { tag: "decimals", type: DataType.Number, value: 1, typed: "3.14159",
              written: 3.14159, decimals: 2, shown: "3.14" }
        ]
    }

    function test_finish(data) {
        if (data.map)
            Units.displayUnitMap = data.map
        const parameter = valued("T2", data.value, data.type)
        const gui = parameter.createComponent(Parameter.CID_Gui)
        if (data.unit)
            gui.unit = data.unit
        if (data.decimals !== undefined)
            gui.displayDecimals = data.decimals
        if (data.clamp) {
            gui.clampInputMin = data.clamp[0]
            gui.clampInputMax = data.clamp[1]
            gui.clampInput = true
        }
        const view = areaOn(parameter)
        if (data.map)
            compare(findChild(view.frame, "unitLabel").text, "bar")
        inputs.advance(0.25)
        edit(view, data.typed)
        verify(view.modified)
        keyClick(Qt.Key_Return)
        verify(!view.textArea.activeFocus)
        verify(!view.modified)
        compare(parameter.value, data.written)
        // A refused text says why below the tile until the area is entered again.
        const note = findChild(view, "refusalNote")
        compare(note.visible, data.refused ?? false)
        compare(view.refusal !== "", data.refused ?? false)
        if (data.refused) {
            view.textArea.forceActiveFocus()
            verify(!note.visible)
            view.textArea.focus = false
        }
        // Re-read at once: the value as the parameter holds and formats it.
        compare(view.textArea.text, view.stringDetected ? parameter.poll : gui.display)
        if (data.shown)
            compare(view.textArea.text, data.shown)
    }

    // Focus in and out without typing writes nothing: a write would go out with the default
    // flags and take the parameter back from whatever drives it.
    function test_clickInAndOutWritesNothing() {
        const parameter = valued("T3", 1.23456, DataType.Number)
        parameter.createComponent(Parameter.CID_Gui).displayDecimals = 1
        const view = areaOn(parameter)
        const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: "
                                             + "\"valueUpdateTimeChanged\" }", testCase)
        spy.target = parameter
        inputs.advance(0.25)
        mouseClick(view.textArea)
        verify(view.textArea.activeFocus)
        verify(!view.modified)
        keyClick(Qt.Key_Return)
        verify(!view.textArea.activeFocus)
        compare(spy.count, 0)
        compare(parameter.value, 1.23456)
    }

    // Unedited, the text follows the parameter even with the focus; edited, it waits for the
    // operator, and is written when the focus leaves.
    function test_updatesWhileEditing() {
        const parameter = valued("T4", "one")
        const view = areaOn(parameter)
        view.textArea.forceActiveFocus()
        setShown(parameter, "two")
        compare(view.textArea.text, "two")
        verify(!view.modified)
        view.textArea.cursorPosition = view.textArea.length
        keyClick(Qt.Key_X)
        verify(view.modified)
        compare(view.textArea.text, "twox")
        setShown(parameter, "three")
        compare(view.textArea.text, "twox")
        inputs.advance(0.25)
        view.textArea.focus = false
        compare(parameter.value, "twox")
        compare(view.textArea.text, "twox")
        setShown(parameter, "four")
        compare(view.textArea.text, "four")
    }

    function test_keys_data() {
        return [
            { tag: "single, Return", singleLine: true, key: Qt.Key_Return, effect: "finish" },
            { tag: "single, Enter", singleLine: true, key: Qt.Key_Enter, effect: "finish" },
            { tag: "single, Tab", singleLine: true, key: Qt.Key_Tab, effect: "next",
              reason: Qt.TabFocusReason },
            { tag: "single, Backtab", singleLine: true, key: Qt.Key_Backtab, effect: "previous",
              reason: Qt.BacktabFocusReason },
            { tag: "multi, Return", singleLine: false, key: Qt.Key_Return, effect: "newline" },
            { tag: "multi, Enter", singleLine: false, key: Qt.Key_Enter, effect: "newline" }
        ]
    }

    function test_keys(data) {
        const before = areaOn(valued("K0", "zero"), {}, 0)
        const parameter = valued("K1", "one")
        const view = areaOn(parameter, { singleLine: data.singleLine }, 250)
        const after = areaOn(valued("K2", "two"), {}, 500)
        const area = view.textArea
        area.forceActiveFocus()
        const next = area.nextItemInFocusChain(true)
        const previous = area.nextItemInFocusChain(false)
        area.cursorPosition = area.length
        inputs.advance(0.25)
        keyClick(Qt.Key_A)
        keyClick(data.key)
        switch (data.effect) {
        case "finish":
            verify(!area.activeFocus)
            compare(parameter.value, "onea")
            compare(area.text, "onea")
            break
        case "next":
        case "previous": {
            const target = data.effect === "next" ? next : previous
            verify(target !== area)
            verify(target.activeFocus)
            compare(target.focusReason, data.reason)
            verify(!area.activeFocus)
            compare(parameter.value, "onea")
            break
        }
        case "newline":
            verify(area.activeFocus)
            compare(area.text, "onea\n")
            compare(parameter.value, "one")
            area.focus = false
            compare(parameter.value, "onea\n")
            break
        }
        verify(before && after)
    }

    function test_border() {
        const parameter = valued("B1", 3, DataType.Number)
        parameter.createComponent(Parameter.CID_Gui).unit = "kg"
        const view = areaOn(parameter, { borderColor: "Titlebar" })
        const frame = view.frame
        const label = findChild(frame, "unitLabel")
        verify(frame.visible)
        compare(frame.border.width, 1)
        verify(Qt.colorEqual(frame.border.color, "#38b6ab"))
        verify(Qt.colorEqual(frame.color, view.palette.base))
        compare(label.text, "kg")
        verify(label.visible)
        // The frame is outside the scroll view, so its clipping cannot cut the border.
        compare(frame.parent, view)
        compare(findChild(view, "textAreaScroll").parent, view)
        view.tile.border = false
        verify(!frame.visible)
        verify(!label.visible)
        view.tile.borderColor = "#ff0000"
        view.tile.border = true
        verify(Qt.colorEqual(frame.border.color, "#ff0000"))
    }

    // The tile's own `enabled` off: the value shows, nothing can be typed.
    function test_tileDisabled() {
        const view = areaOn(valued("D1", "shown"), { enabled: false })
        compare(view.textArea.text, "shown")
        verify(!view.textArea.enabled)
        view.tile.enabled = true
        verify(view.textArea.enabled)
    }

    // A megabyte pasted into a text parameter is written unchanged.
    function test_largePaste() {
        const parameter = valued("L1", "small")
        const view = areaOn(parameter, { singleLine: false })
        const line = "0123456789abcdefghijklmnopqrstuvwxyz<b>&lt;</b>ABCDEFGHIJKLMNOPQRSTUVW\n"
        const big = line.repeat(Math.ceil(1048576 / line.length))
        inputs.advance(0.25)
        edit(view, big)
        view.textArea.focus = false
        compare(parameter.value.length, big.length)
        verify(parameter.value === big)
        verify(view.textArea.text === big)
    }

    // The parameter goes while the operator types: the edit ends with the warning and writes
    // nothing anywhere.
    function test_parameterDestroyedDuringEdit() {
        const parameter = valued("G1", "old")
        const view = areaOn(parameter)
        edit(view, "typed")
        fixture.recordMessages()
        fixture.deleteObject(parameter)
        verify(!view.textArea.activeFocus)
        verify(fixture.recordedMessages().includes(
                   "warning: [dashboard] No parameter bound to Text Area"))
        compare(view.textArea.text, "")
        verify(!view.textArea.enabled)
    }

    function test_pollEnlists() {
        const device = inputs.countingDevice("Osc")
        compare(device.reads(device.sine), 0)
        areaOn(device.sine)
        tryVerify(() => device.reads(device.sine) > 0)
        compare(device.sine.raw, Math.sin(inputs.now()))
    }
}
