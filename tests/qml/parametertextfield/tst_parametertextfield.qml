import QtQuick
import QtTest
import QtQuick.Controls.Fusion
import FusionTweaks
import app.components
import app.core
import app.systemstate
import zel.core

TestCase {
    id: testCase

    name: "ParameterTextField"
    width: 400
    height: 300
    visible: true
    when: windowShown

    Component {
        id: fieldComponent

        ParameterTextField {
            font.pixelSize: 12
        }
    }

    // Takes the focus away from the field.
    TextField {
        id: elsewhere

        y: 100
    }

    SignalSpy {
        id: warnings
    }

    function initTestCase() {
        Units.displayUnitMap = "K : °C"
    }

    function init() {
        AccountManager.activeRole.manualControl = true
    }

    function cleanup() {
        fixture.clear()
    }

    // A field that shows its parameter's text (the GUI data hands it over on the next turn of
    // the event loop).
    function field(param, properties) {
        const control = createTemporaryObject(fieldComponent, testCase,
                                              Object.assign({ param: param }, properties ?? {}))
        if (param && param.value !== undefined)
            tryVerify(() => control.text !== "")
        return control
    }

    function typeIn(control, text) {
        control.forceActiveFocus()
        control.selectAll()
        for (const character of text)
            keyClick(character)
    }

    function test_followsTheFormattedText() {
        const p = fixture.parameter("P", 12.341)
        const control = field(p)
        compare(control.text, "12.34")
        control.cursorPosition = 2
        const changes = signalSpy(control, "textChanged")
        p.value = 12.344
        tryCompare(p, "poll", 12.344)
        compare(changes.count, 0)
        compare(control.cursorPosition, 2)
        p.value = 12.35
        tryCompare(control, "text", "12.35")
        compare(changes.count, 1)
    }

    function signalSpy(target, signalName) {
        const spy = createTemporaryQmlObject("import QtTest; SignalSpy {}", testCase)
        spy.target = target
        spy.signalName = signalName
        return spy
    }

    function test_typingIsDetachedAndEscapeRestores() {
        const p = fixture.parameter("P", 1)
        const control = field(p)
        typeIn(control, "5")
        compare(control.text, "5")
        p.value = 2
        tryCompare(p, "poll", 2)
        compare(control.text, "5")
        keyClick(Qt.Key_Escape)
        verify(!control.activeFocus)
        compare(control.text, "2.00")
        compare(p.value, 2)
        // Linked again: the next value shows.
        p.value = 3
        tryCompare(control, "text", "3.00")
    }

    function test_enterAppliesOnce() {
        // The GUI data's notices of one Enter are the same with and without the focus-loss
        // apply: the focus that Enter releases applies nothing more.
        const notices = []
        for (const acceptOnFocusLoss of [false, true]) {
            const p = fixture.parameter("P", 1)
            const control = field(p, { acceptOnFocusLoss: acceptOnFocusLoss })
            const displayed = signalSpy(control.guiData, "displayChanged")
            typeIn(control, "5")
            keyClick(Qt.Key_Return)
            compare(p.value, 5)
            verify(!control.activeFocus)
            tryCompare(control, "text", "5.00")
            notices.push(displayed.count)
            fixture.clear()
        }
        compare(notices[1], notices[0])
    }

    function test_focusLossApplies_data() {
        return [
            { tag: "typed, applied", accept: true, typed: "7", value: 7, text: "7.00" },
            { tag: "typed, dropped", accept: false, typed: "7", value: 1.234, text: "1.23" },
            { tag: "untouched, display text written back", accept: true, typed: "",
              value: 1.23, text: "1.23" },
        ]
    }

    function test_focusLossApplies(data) {
        const p = fixture.parameter("P", 1.234)
        const control = field(p, { acceptOnFocusLoss: data.accept })
        control.forceActiveFocus()
        if (data.typed !== "")
            typeIn(control, data.typed)
        elsewhere.forceActiveFocus()
        compare(p.value, data.value)
        tryCompare(control, "text", data.text)
    }

    function test_escapeWithFocusLossApplyWritesTheDisplayText() {
        const p = fixture.parameter("P", 1.234)
        const control = field(p, { acceptOnFocusLoss: true })
        typeIn(control, "9")
        keyClick(Qt.Key_Escape)
        compare(p.value, 1.23)
        compare(control.text, "1.23")
    }

    function test_controlledParameter() {
        const input = fixture.parameter("In", 0)
        const p1 = fixture.parameter("P1", 3)
        const sp = fixture.parameter("Sp", 0)
        const controller = fixture.controller(input, p1, sp)
        controller.state = Controller.Setpoint
        verify(p1.valueSource !== null)
        const control = field(p1, { acceptOnFocusLoss: true })
        const glyph = findChild(control, "sourceGlyph")
        verify(glyph.visible)
        compare(glyph.text, MaterialSymbols.sync)

        typeIn(control, "8")
        ignoreWarning("Value is not applied to P1 because it is actively controlled.")
        elsewhere.forceActiveFocus()
        compare(p1.value, 3)
        compare(control.text, "3.00")
        verify(p1.valueSource !== null)

        // Enter takes the parameter out of the controller's hands.
        typeIn(control, "8")
        keyClick(Qt.Key_Return)
        compare(p1.value, 8)
        compare(p1.valueSource, null)
        compare(controller.state, Controller.Idle)
        verify(!glyph.visible)
    }

    function test_settingASetpointStartsItsController() {
        const sp = fixture.parameter("Sp", 0)
        const controller = fixture.controller(fixture.parameter("In", 0),
                                              fixture.parameter("Out", 0), sp)
        compare(controller.state, Controller.Idle)
        const control = field(sp)
        typeIn(control, "40")
        keyClick(Qt.Key_Return)
        compare(sp.value, 40)
        compare(controller.state, Controller.Setpoint)
    }

    function test_setpointTint() {
        const input = fixture.parameter("In", 0)
        const plain = field(fixture.parameter("Plain", 0))
        const control = field(input)
        verify(Qt.colorEqual(control.background.color, control.palette.base))
        // A controller made after the field still reaches it.
        const controller = fixture.controller(input, fixture.parameter("Out", 0),
                                              fixture.parameter("Sp", 0))
        verify(control.controllerList !== null)
        verify(!control.setpointControl)
        controller.state = Controller.Setpoint
        verify(control.setpointControl)
        verify(PaletteScheme.dark === false)
        verify(Qt.colorEqual(control.background.color, "#e0f5f4"))
        verify(Qt.colorEqual(plain.background.color, plain.palette.base))
        // Read-only keeps the tint and takes the faint border.
        input.writable = false
        verify(control.readOnly)
        verify(Qt.colorEqual(control.background.color, "#e0f5f4"))
        verify(Qt.colorEqual(control.background.border.color, control.palette.alternateBase))
    }

    function test_borderAndFocusRing() {
        const control = field(fixture.parameter("P", 0))
        const ring = findChild(control, "focusRing")
        verify(!ring.visible)
        verify(!control.readOnly)
        const idle = String(control.background.border.color)
        control.forceActiveFocus()
        verify(ring.visible)
        verify(String(control.background.border.color) !== idle)
        compare(Math.round(ring.border.color.a * 255), 40)
        fuzzyCompare(ring.border.color.r, control.background.border.color.r, 0.01)
        fuzzyCompare(ring.border.color.b, control.background.border.color.b, 0.01)
        verify(String(control.background.border.color) !== String(control.palette.alternateBase))
    }

    function test_readOnlyRule_data() {
        return [
            { tag: "writable", expected: false },
            { tag: "GUI data read-only", guiReadOnly: true, expected: true },
            { tag: "not writable", notWritable: true, expected: true },
            { tag: "no manual control", noManualControl: true, expected: true },
            { tag: "automatic, read-only in auto mode", automatic: true, inAutoMode: true,
              expected: true },
            { tag: "automatic only", automatic: true, expected: false },
            { tag: "read-only in auto mode only", inAutoMode: true, expected: false },
        ]
    }

    function test_readOnlyRule(data) {
        const p = fixture.parameter("P", 1)
        const control = field(p)
        compare(control.readOnly, false)
        const gui = control.guiData
        gui.readOnly = data.guiReadOnly ?? false
        gui.readOnlyInAutoMode = data.inAutoMode ?? false
        p.writable = !(data.notWritable ?? false)
        AccountManager.activeRole.manualControl = !(data.noManualControl ?? false)
        const program = data.automatic ? fixture.startProgram() : null
        if (program)
            tryVerify(() => SystemStateProvider.automatic)
        compare(control.readOnly, data.expected)

        // A read-only field writes nothing, neither on Enter nor on focus loss.
        control.acceptOnFocusLoss = true
        typeIn(control, "6")
        keyClick(Qt.Key_Return)
        compare(p.value, data.expected ? 1 : 6)
        tryCompare(control, "text", data.expected ? "1.00" : "6.00")
        if (program) {
            program.stop("end")
            tryVerify(() => !SystemStateProvider.automatic)
            compare(control.readOnly, data.guiReadOnly || data.notWritable
                                      || data.noManualControl || false)
        }
    }

    function test_unitLabel_data() {
        return [
            { tag: "converted unit", unit: "K", text: "°C", italic: true, visible: true },
            { tag: "unit without mapping", unit: "bar", text: "bar", italic: false,
              visible: true },
            { tag: "no unit", unit: "", text: "", italic: false, visible: false },
            { tag: "unit hidden", unit: "bar", showUnit: false, text: "bar", italic: false,
              visible: false },
        ]
    }

    function test_unitLabel(data) {
        const control = field(fixture.parameter("P", 1, data.unit),
                              { showUnit: data.showUnit ?? true })
        const label = findChild(control, "unitLabel")
        compare(label.text, data.text)
        compare(label.font.italic, data.italic)
        compare(label.visible, data.visible)
        compare(label.font.pixelSize, 12)
        compare(String(label.color), String(control.palette.dark))
        compare(label.x + label.width, control.width - 4)
    }

    function test_implicitWidth_data() {
        return [
            { tag: "10 px", pixelSize: 10, width: 80 },
            { tag: "12 px", pixelSize: 12, width: 96 },
            { tag: "14 px", pixelSize: 14, width: 112 },
            { tag: "15 px", pixelSize: 15, width: 120 },
        ]
    }

    function test_implicitWidth(data) {
        const control = field(fixture.parameter("P", 1))
        control.font.pixelSize = data.pixelSize
        compare(control.implicitWidth, data.width)
        control.param.value = 123456789012345
        tryVerify(() => control.text.length > 15)
        compare(control.implicitWidth,
                control.contentWidth + control.leftPadding + control.rightPadding)
        verify(control.implicitWidth > data.width)
    }

    function test_withoutParameter() {
        const control = field(null, { acceptOnFocusLoss: true })
        compare(control.guiData, null)
        compare(control.text, "")
        verify(!control.readOnly)
        verify(!findChild(control, "unitLabel").visible)
        verify(!findChild(control, "sourceGlyph").visible)
        typeIn(control, "4")
        keyClick(Qt.Key_Return)
        compare(control.text, "")
        control.forceActiveFocus()
        elsewhere.forceActiveFocus()
        compare(control.text, "")
    }

    function test_attachesGuiDataButNoControllerList() {
        const p = fixture.parameter("P", 1)
        compare(p.getComponent(Parameter.CID_Gui), null)
        const control = field(p)
        verify(p.getComponent(Parameter.CID_Gui) !== null)
        compare(control.guiData, p.getComponent(Parameter.CID_Gui))
        compare(control.controllerList, null)
        compare(p.getComponent(Parameter.CID_ControllerList), null)
    }

    function test_textTheGuiDataCannotUse() {
        const p = fixture.parameter("P", 1)
        const control = field(p)
        typeIn(control, "no(such")
        keyClick(Qt.Key_Return)
        compare(control.text, control.guiData.display)
        verify(control.text !== "no(such")
        compare(p.value, 1)
        verify(findChild(control, "refusalNote").visible)
    }

    // What a person types and Enter applies, in the locale of the session: a number in the C
    // locale or the session's locale is written; a comma that is no decimal separator, or an
    // emptied field, writes nothing (never 5 for "1,5", never 0), the field shows the value
    // again and the note below it says why.
    function test_typedNumberPerLocale_data() {
        const rows = [
            // text, then what C, de_DE and fr_FR write (null: refused)
            ["1,5", null, 1.5, 1.5],
            ["0,5", null, 0.5, 0.5],
            ["1.234,5", null, 1234.5, null],
            ["1,234.5", null, null, null],
            ["1 234,5", null, null, 1234.5],
            ["1\u202F234,5", null, null, 1234.5],
            ["1,5e3", null, 1500, 1500],
            [",5", null, 0.5, 0.5],
            ["2,", null, 2, 2],
            ["", null, null, null],
            ["1.234", 1.234, 1.234, 1.234],
            ["2*0.75", 1.5, 1.5, 1.5],
        ]
        const locales = ["C", "de_DE", "fr_FR"]
        const data = []
        for (const row of rows) {
            for (let i = 0; i < locales.length; ++i)
                data.push({ tag: locales[i] + " \"" + row[0] + "\"", locale: locales[i],
                            text: row[0], written: row[i + 1] })
        }
        return data
    }

    function test_typedNumberPerLocale(data) {
        seams.setLocale(data.locale)
        try {
            const p = fixture.parameter("FlowSetpoint", 7)
            const control = field(p)
            const note = findChild(control, "refusalNote")
            control.forceActiveFocus()
            control.selectAll()
            keyClick(Qt.Key_Delete)
            for (const character of data.text) {
                if (character.charCodeAt(0) < 128)
                    keyClick(character)
                else
                    seams.typeCharacter(control, character)
            }
            compare(control.text, data.text)
            keyClick(Qt.Key_Return)
            if (data.written === null) {
                compare(p.value, 7)
                tryCompare(control, "text", "7.00")
                verify(control.refusal !== "")
                verify(note.visible)
                const shown = findChild(control, "refusalText").text
                verify(shown.startsWith("Not written: "), shown)
                verify(shown.includes(data.text === "" ? "No value" : "\"" + data.text + "\""),
                       shown)
                verify(Qt.colorEqual(control.background.border.color, control._refusalColor))
                // Entering the field again for the next try takes the note away.
                control.forceActiveFocus()
                verify(!note.visible)
                typeIn(control, "3")
                keyClick(Qt.Key_Return)
                compare(p.value, 3)
                verify(!note.visible)
            } else {
                compare(p.value, data.written)
                compare(control.refusal, "")
                verify(!note.visible)
            }
        } finally {
            seams.setLocale("en_US")
        }
    }
}
