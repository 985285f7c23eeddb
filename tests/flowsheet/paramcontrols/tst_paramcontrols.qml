import QtQuick
import QtQuick.Controls
import QtTest
import app.flowsheet
import zel.core

TestCase {
    id: testCase

    name: "ParameterControls"
    width: 600
    height: 400
    visible: true
    when: windowShown

    Component {
        id: textComponent

        ParameterTextControl {
            width: 200
            height: 18
        }
    }

    Component {
        id: enumComponent

        ParameterEnumControl {
            width: 200
            height: 18
        }
    }

    Component {
        id: boolComponent

        ParameterBoolControl {
            width: 200
            height: 18
        }
    }

    Component {
        id: symbolSpaceComponent

        Item {}
    }

    Component {
        id: boxComponent

        SheetControl {}
    }

    Component {
        id: spyComponent

        SignalSpy {}
    }

    property SheetSpace page: null
    property Symbol symbol: null
    property var symbols: []

    function initTestCase() {
        FlowSheet.createNewSheet("Controls")
        testCase.page = FlowSheet.activeSheetSpace
    }

    // The boxes of a case go after its cleanup: symbols and parameters go as the next case
    // begins.
    function dropModel() {
        for (const s of testCase.symbols)
            testCase.page.removeElement(s)
        testCase.symbols = []
        seams.clear()
        fixture.clear()
    }

    function cleanupTestCase() {
        dropModel()
    }

    function init() {
        dropModel()
        fixture.setClock(1000)
        FlowSheet.directControl = true
        FlowSheet.currentMode = FlowSheet.Control
        testCase.symbol = makeSymbol(200)
    }

    function cleanup() {
        FlowSheet.currentMode = FlowSheet.Normal
        FlowSheet.directControl = true
    }

    function makeSymbol(x) {
        const s = testCase.page.createNewSymbol("Valve", Qt.point(x, 200))
        testCase.symbols.push(s)
        return s
    }

    function spy(target, signalName) {
        return createTemporaryObject(spyComponent, testCase,
                                     { target: target, signalName: signalName })
    }

    function make(component, param) {
        return createTemporaryObject(component, testCase,
                                     { param: param, symbolLabel: testCase.symbol.label, y: 50 })
    }

    function enumParameter(value) {
        const p = fixture.parameter("Mode", value)
        fixture.enumeration(p, ["key", "text"], [[1, "one"], [2, "two"], [3, "<b>three</b>"]],
                            "key", "text")
        return p
    }

    // Opens the text field with a double tap, types `text` over the selected text and presses
    // Return.
    function typeInto(control, text) {
        // The display text of a new listener arrives from the event loop.
        tryVerify(() => control.text !== "")
        seams.doubleTap(control)
        const loader = findChild(control, "textInputControl")
        tryVerify(() => loader.item !== null)
        const field = loader.item
        tryVerify(() => field.activeFocus)
        const opened = field.text
        compare(field.selectedText, opened)
        for (const c of text)
            keyClick(c)
        keyClick(Qt.Key_Return)
        compare(loader.item, null)
        return opened
    }

    function comboOf(control) {
        return findChild(control, "comboBox")
    }

    // The entry after the current one, chosen by key as an operator would.
    function chooseNext(control) {
        const box = comboOf(control)
        box.forceActiveFocus()
        keyClick(Qt.Key_Down)
    }

    function test_textControl_data() {
        return [
            { tag: "direct", direct: true },
            { tag: "staged", direct: false },
        ]
    }

    function test_textControl(data) {
        const p = fixture.parameter("Setpoint", 5, "bar")
        const control = make(textComponent, p)
        const gui = control.guiData
        const value = findChild(control, "value")
        compare(control.border.color, control.palette.highlight)
        compare(control.radius, 4)
        FlowSheet.directControl = data.direct
        const displays = spy(gui, "displayChanged")
        compare(typeInto(control, "12"), gui.display)
        if (data.direct) {
            compare(p.value, 12)
            verify(!control.edited)
            compare(control.border.color, control.palette.highlight)
            return
        }
        compare(p.value, 5)
        verify(control.edited)
        compare(control.editedText, "12")
        compare(control.text, "12")
        compare(value.text, "12")
        verify(value.font.italic)
        compare(control.border.color, Qt.color("orange"))
        // Opening again starts from the staged text; Return stages it again.
        compare(typeInto(control, ""), "12")
        compare(p.value, 5)
        verify(control.edited)
        const before = displays.count
        FlowSheet.controlModeApply()
        compare(p.value, 12)
        verify(!control.edited)
        verify(displays.count > before)
        verify(!value.font.italic)
        compare(control.text, gui.display)
    }

    // A single tap opens nothing; Return and then the field's going write once.
    function test_textFieldWritesOnce() {
        const p = fixture.parameter("Counter", 0)
        const control = make(textComponent, p)
        mouseClick(control)
        compare(findChild(control, "textInputControl").item, null)
        typeInto(control, "Math.labelWrites = (Math.labelWrites || 0) + 1")
        compare(p.value, 1)
        FlowSheet.directControl = false
        typeInto(control, "Math.labelWrites = (Math.labelWrites || 0) + 1")
        FlowSheet.controlModeApply()
        compare(p.value, 2)
    }

    // Unchanged Return writes the shown text back; text the GUI data cannot convert writes
    // nothing, the row shows the model's value again and the note below it says why, under
    // direct control at once and staged at the Apply.
    function test_textFieldEdgeInputs_data() {
        return [
            { tag: "direct", direct: true },
            { tag: "staged", direct: false },
        ]
    }

    function test_textFieldEdgeInputs(data) {
        const p = fixture.parameter("Level", 3)
        const gui = p.createComponent(Parameter.CID_Gui)
        gui.type = 3
        const control = make(textComponent, p)
        const note = findChild(control, "refusalNote")
        typeInto(control, "")
        compare(p.value, 3)
        verify(!note.visible)
        FlowSheet.directControl = data.direct
        for (const text of ["no such thing", "1,5"]) {
            typeInto(control, text)
            if (!data.direct)
                FlowSheet.controlModeApply()
            compare(p.value, 3)
            compare(control.text, gui.display)
            verify(note.visible)
            verify(control.refusal.includes("\"" + text + "\""), control.refusal)
            verify(Qt.colorEqual(control.border.color, note.frameColor))
        }
        typeInto(control, "4")
        if (!data.direct)
            FlowSheet.controlModeApply()
        compare(p.value, 4)
        verify(!note.visible)
    }

    // An endless expression is cut off by the context's time limit: nothing is written, the
    // cut is logged with the parameter's name, and the control is ready for the next input.
    function test_endlessExpressionWritesNothing() {
        const p = fixture.parameter("Heater", 7)
        const control = make(textComponent, p)
        fixture.recordMessages()
        typeInto(control, "(() => { while (true) {} })()")
        compare(p.value, 7)
        verify(fixture.recordedMessages().some(
                   m => m.startsWith("warning: [param] Heater:") && m.includes("interrupted")))
        typeInto(control, "8")
        compare(p.value, 8)
    }

    function test_enumControl_data() {
        return [
            { tag: "direct", direct: true },
            { tag: "staged", direct: false },
        ]
    }

    function test_enumControl(data) {
        const p = enumParameter(1)
        tryCompare(p, "poll", 1)
        const control = make(enumComponent, p)
        const box = comboOf(control)
        const value = findChild(control, "value")
        tryCompare(box, "count", 3)
        compare(box.currentIndex, 0)
        compare(value.text, "one")
        verify(box.flat)
        compare(box.textRole, "value")
        compare(box.valueRole, "key")
        FlowSheet.directControl = data.direct
        chooseNext(control)
        if (data.direct) {
            compare(p.value, 2)
            verify(!control.edited)
            compare(box.currentIndex, 1)
            // The box follows the polled key.
            fixture.advanceClock(1)
            p.value = 3
            tryCompare(box, "currentIndex", 2)
            compare(value.text, "<b>three</b>")
            compare(value.textFormat, Text.PlainText)
            return
        }
        compare(p.value, 1)
        verify(control.edited)
        compare(control.editedValue, 2)
        compare(value.text, "two")
        verify(value.font.italic)
        compare(control.border.color, Qt.color("orange"))
        fixture.advanceClock(1)
        FlowSheet.controlModeApply()
        compare(p.value, 2)
        verify(!control.edited)
        tryCompare(p, "poll", 2)
        compare(box.currentIndex, 1)
        compare(control.border.color, control.palette.highlight)
    }

    function test_enumKeyWithoutEntry() {
        const p = enumParameter(9)
        tryCompare(p, "poll", 9)
        const control = make(enumComponent, p)
        tryCompare(comboOf(control), "count", 3)
        compare(comboOf(control).currentIndex, -1)
        compare(findChild(control, "value").text, "")
        // The list's entries are plain text as well.
        const box = comboOf(control)
        box.popup.open()
        tryVerify(() => box.popup.opened)
        tryVerify(() => box.popup.contentItem.itemAtIndex(2) !== null)
        const entry = box.popup.contentItem.itemAtIndex(2)
        compare(entry.contentItem.textFormat, Text.PlainText)
        compare(entry.contentItem.text, "<b>three</b>")
        box.popup.close()
    }

    function test_enumComponentFollowsComponents() {
        const p = fixture.parameter("Later", 2)
        const control = make(enumComponent, p)
        compare(control.enumComp, null)
        fixture.enumeration(p, ["key", "text"], [[2, "two"]], "key", "text")
        verify(control.enumComp !== null)
        tryCompare(comboOf(control), "currentIndex", 0)
    }

    function test_boolControl_data() {
        return [
            { tag: "direct", direct: true },
            { tag: "staged", direct: false },
        ]
    }

    function test_boolControl(data) {
        const p = fixture.parameter("Pump", false)
        tryCompare(p, "poll", false)
        const control = make(boolComponent, p)
        const toggle = findChild(control, "switch")
        verify(!toggle.checked)
        FlowSheet.directControl = data.direct
        const polls = spy(p, "pollChanged")
        fixture.advanceClock(1)
        mouseClick(toggle)
        if (data.direct) {
            compare(p.value, true)
            verify(!control.edited)
            verify(polls.count >= 1)
            tryCompare(toggle, "checked", true)
            return
        }
        compare(p.value, false)
        verify(control.edited)
        verify(control.editedState)
        verify(toggle.checked)
        // Twice: staged as the state it started from, and still written on Apply.
        mouseClick(toggle)
        verify(control.edited)
        verify(!control.editedState)
        verify(!toggle.checked)
        const values = spy(p, "valueChanged")
        const before = polls.count
        FlowSheet.controlModeApply()
        verify(!control.edited)
        compare(p.value, false)
        verify(polls.count > before)
    }

    // Apply writes every staged edit, each to its own parameter, in several boxes; controls
    // without a staged edit write nothing.
    function test_applyForSeveralBoxes() {
        const a = fixture.parameter("A", false)
        const b = enumParameter(1)
        const c = fixture.parameter("C", 4)
        tryCompare(a, "poll", false)
        tryCompare(b, "poll", 1)
        const s1 = makeSymbol(400)
        const s2 = makeSymbol(600)
        s1.controlParameter = a
        s2.controlParameter = b
        s2.additionalParameters.append(c)
        const box1 = createTemporaryObject(boxComponent,
                                           createTemporaryObject(symbolSpaceComponent, testCase,
                                                                 { x: 50, y: 100 }),
                                           { symbolData: s1 })
        const box2 = createTemporaryObject(boxComponent,
                                           createTemporaryObject(symbolSpaceComponent, testCase,
                                                                 { x: 300, y: 100 }),
                                           { symbolData: s2 })
        const rows1 = findChild(box1, "controlRow")
        const rows2 = findChild(box2, "controlRow")
        tryCompare(rows1, "status", Loader.Ready)
        tryCompare(rows2, "status", Loader.Ready)
        tryCompare(comboOf(rows2.item), "count", 3)
        FlowSheet.directControl = false
        const cValues = spy(c, "valueChanged")
        mouseClick(findChild(rows1.item, "switch"))
        chooseNext(rows2.item)
        verify(rows1.item.edited)
        verify(rows2.item.edited)
        compare(a.value, false)
        compare(b.value, 1)
        FlowSheet.controlModeApply()
        compare(a.value, true)
        compare(b.value, 2)
        verify(!rows1.item.edited)
        verify(!rows2.item.edited)
        compare(cValues.count, 0)
        compare(c.value, 4)
        // Nothing staged: Apply writes nothing.
        const aValues = spy(a, "valueChanged")
        FlowSheet.controlModeApply()
        compare(aValues.count, 0)
    }

    // Leaving control mode drops staged edits unwritten; coming back shows the model's values.
    // The same goes for a parameter that stops being writable or becomes read-only.
    function test_leavingControlModeDrops_data() {
        return [
            { tag: "mode", drop: p => FlowSheet.currentMode = FlowSheet.Normal,
              back: p => FlowSheet.currentMode = FlowSheet.Control },
            { tag: "not writable", drop: p => p.writable = false, back: p => p.writable = true },
            { tag: "read-only", drop: p => p.createComponent(Parameter.CID_Gui).readOnly = true,
              back: p => p.createComponent(Parameter.CID_Gui).readOnly = false },
        ]
    }

    function test_leavingControlModeDrops(data) {
        const p = fixture.parameter("Temp", 20)
        testCase.symbol.controlParameter = p
        const space = createTemporaryObject(symbolSpaceComponent, testCase)
        const box = createTemporaryObject(boxComponent, space, { symbolData: testCase.symbol })
        const row = findChild(box, "controlRow")
        tryCompare(row, "status", Loader.Ready)
        FlowSheet.directControl = false
        typeInto(row.item, "30")
        verify(row.item.edited)
        data.drop(p)
        tryCompare(row, "status", Loader.Ready)
        verify(!row.item.edited)
        data.back(p)
        tryCompare(row, "status", Loader.Ready)
        verify(!row.item.edited)
        compare(row.item.text, p.createComponent(Parameter.CID_Gui).display)
        FlowSheet.controlModeApply()
        compare(p.value, 20)
    }

    // Switching direct control on keeps staged edits marked; a direct input on one of them
    // writes it and clears its mark, the others stay staged.
    function test_directOnKeepsMarks() {
        const a = fixture.parameter("A", false)
        const b = fixture.parameter("B", false)
        tryCompare(a, "poll", false)
        tryCompare(b, "poll", false)
        const first = make(boolComponent, a)
        const second = make(boolComponent, b)
        second.y = 100
        FlowSheet.directControl = false
        mouseClick(findChild(first, "switch"))
        mouseClick(findChild(second, "switch"))
        verify(first.edited)
        verify(second.edited)
        FlowSheet.directControl = true
        verify(first.edited)
        verify(second.edited)
        compare(a.value, false)
        // The staged state shows (checked); a click now writes its new state at once.
        mouseClick(findChild(first, "switch"))
        verify(!first.edited)
        compare(a.value, false)
        verify(second.edited)
        compare(b.value, false)
        fixture.advanceClock(1)
        FlowSheet.controlModeApply()
        compare(b.value, true)
        verify(!second.edited)
    }

    function test_staleAndRefused_data() {
        return [ { tag: "switch" }, { tag: "list" } ]
    }

    // A device whose link is gone greys the control's value and takes no write: the control
    // stays on the instrument's value and says why, at once and when hovered.
    function test_staleAndRefused(data) {
        const isSwitch = data.tag === "switch"
        const device = seams.countingDevice()
        device.objectName = "Bath"
        const p = device.dummy1
        p.name = "BathMode"
        p.value = isSwitch ? true : 1
        if (!isSwitch)
            fixture.enumeration(p, ["key", "text"], [[1, "Manual"], [2, "Auto"]], "key", "text")
        const control = make(isSwitch ? boolComponent : enumComponent, p)
        const shown = isSwitch ? findChild(control, "switch") : comboOf(control)
        if (isSwitch)
            tryVerify(() => shown.checked)
        else
            tryCompare(shown, "currentIndex", 0)
        compare(shown.opacity, 1)
        device.connected = false
        verify(control.guiData.stale)
        if (isSwitch)
            compare(shown.opacity, 0.5)
        else
            compare(findChild(control, "value").color, control.palette.placeholderText)

        ignoreWarning(/not written: Bath not connected/)
        if (isSwitch) {
            mouseClick(shown)
            compare(p.value, true)
            verify(shown.checked)
        } else {
            chooseNext(control)
            compare(p.value, 1)
            compare(shown.currentIndex, 0)
        }
        compare(p.writeError, "not written: Bath not connected")
        const tip = shown.ToolTip.toolTip
        tryVerify(() => tip.visible && tip.parent === shown)
        verify(tip.text.startsWith("Not written: Bath not connected\nBath not connected"), tip.text)

        // Back on: the value has its colour again; hovering still tells of the refusal until a
        // write goes.
        device.connected = true
        verify(!control.guiData.stale)
        compare(shown.opacity, 1)
        tip.close()
        mouseMove(testCase, 0, 0)
        mouseMove(shown)
        tryVerify(() => shown.ToolTip.toolTip.visible && shown.ToolTip.toolTip.parent === shown)
        compare(shown.ToolTip.toolTip.text, "Not written: Bath not connected")
        fixture.advanceClock(1)
        if (isSwitch) {
            mouseClick(shown)
            compare(p.value, false)
        } else {
            chooseNext(control)
            compare(p.value, 2)
        }
        compare(p.writeError, "")
        compare(control.note, "")
    }
}
