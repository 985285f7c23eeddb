import QtQuick
import QtTest
import QtQuick.Controls.Fusion
import QtQuick.Controls as Controls
import app.bottompanel
import app.core
import app.dialogs
import app.systemstate
import zel.core

TestCase {
    id: testCase

    name: "ParameterRow"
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

    // Renders image markup as a view that does not escape would.
    Text {
        id: fetchProbe

        y: 300
        textFormat: Text.StyledText
    }

    readonly property string dialogKey: "app.dialogs.ParameterPropertiesDialog"

    function init() {
        AccountManager.activeRole.manualControl = true
        fixture.setClock(1000)
    }

    function cleanup() {
        fixture.clear()
        net.stop()
    }

    function row(param, properties) {
        return createTemporaryObject(rowComponent, testCase,
                                     Object.assign({ param: param }, properties ?? {}))
    }

    function control(r) {
        return findChild(r, "controlLoader").item
    }

    function signalSpy(target, signalName) {
        const spy = createTemporaryQmlObject("import QtTest; SignalSpy {}", testCase)
        spy.target = target
        spy.signalName = signalName
        return spy
    }

    function test_sizes_data() {
        return [
            { tag: "12 px", px: 12, small: 10, width: 96 },
            { tag: "9 px", px: 9, small: 7, width: 72 },
            { tag: "13 px", px: 13, small: 10, width: 104 },
            { tag: "1 px", px: 1, small: 0, width: 8 },
            { tag: "200 px", px: 200, small: 166, width: 1600 },
        ]
    }

    function test_sizes(data) {
        const p = fixture.parameter("P", 123456789012345678)
        p.createComponent(Parameter.CID_Gui).description = "Flow"
        const r = row(p, { fontPixelSize: data.px, width: 4000 })
        compare(r.fontPixelSizeSmall, data.small)
        compare(r.controlWidth, data.width)
        const field = control(r)
        compare(field.font.pixelSize, data.px)
        compare(findChild(r, "nameLabel").font.pixelSize, data.px)
        // A size below one pixel is drawn at one.
        compare(findChild(r, "descLabel").font.pixelSize, Math.max(1, data.small))
        // The long value's field never takes more than twice the control width.
        const loader = findChild(r, "controlLoader")
        tryVerify(() => field.text.length > 15)
        verify(loader.width <= 2 * data.width, loader.width)
        verify(loader.width > 0)
    }

    function test_derivedProperties() {
        const p = fixture.parameter("P", 1)
        compare(p.getComponent(Parameter.CID_Gui), null)
        const r = row(p)
        verify(r.enabled)
        compare(r.guiData, p.getComponent(Parameter.CID_Gui))
        verify(r.guiData !== null)
        compare(r.enumComponent, null)
        verify(!r.hasDescription)
        r.guiData.description = "Feed"
        verify(r.hasDescription)
        // An enumeration made later is taken up and replaces the text field.
        verify(control(r).objectName === "textField")
        const e = fixture.enumeration(p, ["Value", "Description"], [[1, "On"]], "Value",
                                      "Description")
        compare(r.enumComponent, e)
        compare(control(r).objectName, "enumField")
    }

    function test_writable_data() {
        return [
            { tag: "writable", expected: true },
            { tag: "GUI data read-only", guiReadOnly: true, expected: false },
            { tag: "parameter not writable", notWritable: true, expected: false },
            { tag: "editing not allowed", noEditing: true, expected: false },
            { tag: "no manual control", noManualControl: true, expected: false },
            { tag: "automatic, read-only in auto mode", automatic: true, inAutoMode: true,
              expected: false },
            { tag: "automatic only", automatic: true, expected: true },
            { tag: "read-only in auto mode only", inAutoMode: true, expected: true },
        ]
    }

    function test_writable(data) {
        const number = fixture.parameter("N", 1)
        const flag = fixture.parameter("B", false)
        const listed = fixture.parameter("E", 1)
        fixture.enumeration(listed, ["Value", "Description"], [[1, "On"], [2, "Off"]],
                            "Value", "Description")
        AccountManager.activeRole.manualControl = !(data.noManualControl ?? false)
        const program = data.automatic ? fixture.startProgram() : null
        if (program)
            tryVerify(() => SystemStateProvider.automatic)
        const rows = [number, flag, listed].map(p => {
            const gui = p.createComponent(Parameter.CID_Gui)
            gui.readOnly = data.guiReadOnly ?? false
            gui.readOnlyInAutoMode = data.inAutoMode ?? false
            p.writable = !(data.notWritable ?? false)
            return row(p, data.noEditing ? { allowEditing: false } : {})
        })
        for (const r of rows)
            compare(r.writable, data.expected, r.param.name)
        compare(control(rows[0]).readOnly, !data.expected)
        compare(control(rows[1]).objectName, "switch")
        compare(control(rows[1]).enabled, data.expected)
        tryCompare(control(rows[2]), "objectName", "enumField")
        compare(findChild(rows[2], "enumCombo").enabled, data.expected)
        // The name still opens the properties and the value still shows.
        verify(rows[0].enabled)
        if (program) {
            program.stop("end")
            tryVerify(() => !SystemStateProvider.automatic)
        }
    }

    function test_readOnlyReturnWritesNothing() {
        const p = fixture.parameter("P", 1)
        p.createComponent(Parameter.CID_Gui).readOnly = true
        const r = row(p)
        const accepted = signalSpy(r, "accepted")
        const field = control(r)
        tryCompare(field, "text", "1.00")
        verify(field.readOnly)
        field.forceActiveFocus()
        field.selectAll()
        keyClick("7")
        keyClick(Qt.Key_Return)
        compare(p.value, 1)
        compare(accepted.count, 0)
        tryCompare(field, "text", "1.00")
    }

    function test_controlFollowsTheKindOfValue() {
        const p = fixture.parameter("P")
        const r = row(p)
        // No value yet: the text field.
        compare(p.poll, undefined)
        const first = control(r)
        compare(first.objectName, "textField")
        p.value = 2
        tryCompare(p, "poll", 2)
        // The same kind keeps the control.
        compare(control(r), first)
        fixture.advanceClock(1)
        p.value = true
        tryCompare(p, "poll", true)
        compare(control(r).objectName, "switch")
        verify(control(r).checked)
        // A boolean wins over an enumeration.
        fixture.enumeration(p, ["Value", "Description"], [[1, "On"]], "Value", "Description")
        verify(r.enumComponent !== null)
        compare(control(r).objectName, "switch")
        fixture.advanceClock(1)
        p.value = 2
        tryCompare(p, "poll", 2)
        compare(control(r).objectName, "enumField")
        fixture.advanceClock(1)
        p.value = undefined
        tryCompare(p, "poll", undefined)
        compare(control(r).objectName, "enumField")
    }

    function test_enumeration_data() {
        return [
            { tag: "key and value", keyField: "Code", valueField: "Text", role: "keyValue",
              shown: "2 - Auto" },
            { tag: "same field", keyField: "Text", valueField: "Text", role: "value",
              shown: "Auto" },
        ]
    }

    function test_enumeration(data) {
        const p = fixture.parameter("Mode", 1)
        const keyOf = data.keyField === "Code" ? (code, text) => code : (code, text) => text
        p.value = keyOf(1, "Manual")
        fixture.enumeration(p, ["Code", "Text"], [[1, "Manual"], [2, "Auto"], [3, "Off"]],
                            data.keyField, data.valueField)
        const r = row(p)
        const accepted = signalSpy(r, "accepted")
        tryCompare(control(r), "objectName", "enumField")
        const combo = findChild(r, "enumCombo")
        compare(combo.textRole, data.role)
        compare(combo.valueRole, "key")
        tryCompare(combo, "count", 3)
        compare(combo.currentIndex, 0)
        compare(combo.textAt(1), data.shown)
        // Choosing an entry writes its key, and nothing else.
        combo.forceActiveFocus()
        keyClick(Qt.Key_Down)
        compare(p.value, keyOf(2, "Auto"))
        tryCompare(combo, "currentIndex", 1)
        compare(combo.displayText, data.shown)
        compare(accepted.count, 0)
        // A value without an entry: no entry is current.
        p.value = keyOf(9, "Nine")
        tryCompare(combo, "currentIndex", -1)
    }

    function test_switchOnADevice() {
        // A device parameter: writes go through the device's poller; `poll` publishes at most
        // every quarter second of the time base.
        const device = fixture.dummyDevice()
        const p = device.dummy1
        p.value = true
        const r = row(p)
        tryCompare(p, "poll", true)
        const toggle = control(r)
        compare(toggle.objectName, "switch")
        verify(toggle.checked)
        const accepted = signalSpy(r, "accepted")
        const polls = signalSpy(p, "pollChanged")
        mouseClick(toggle)
        compare(p.value, false)
        compare(accepted.count, 1)
        // The write's own notice came at once; the new value waits for its quarter second.
        compare(polls.count, 1)
        compare(p.poll, true)
        verify(toggle.checked)
        tryCompare(p, "poll", false)
        verify(!toggle.checked)
        tryCompare(p, "raw", false)
        // A quarter second on, the next change publishes at once.
        fixture.advanceClock(0.25)
        mouseClick(toggle)
        compare(p.value, true)
        compare(p.poll, true)
        verify(toggle.checked)
    }

    function test_refusedChoiceSaysWhy_data() {
        return [ { tag: "switch" }, { tag: "list" } ]
    }

    // A device that is not connected takes no write: the control shows the instrument's value
    // again and says why at once, and when hovered until a write goes.
    function test_refusedChoiceSaysWhy(data) {
        const device = devices.absentable(fixture)
        device.objectName = "Bath"
        const p = device.dummy1
        p.name = "BathMode"
        const isSwitch = data.tag === "switch"
        p.value = isSwitch ? true : 1
        if (!isSwitch)
            fixture.enumeration(p, ["Code", "Text"], [[1, "Manual"], [2, "Auto"]], "Code", "Text")
        const r = row(p)
        // The row may build its control again as the value and the enumeration come.
        const shown = () => isSwitch ? control(r) : findChild(r, "enumCombo")
        tryVerify(() => shown() !== null && (isSwitch ? shown().checked
                                                      : shown().currentIndex === 0))
        device.connected = false
        ignoreWarning(/not written: Bath not connected/)
        let c = shown()
        if (isSwitch) {
            mouseClick(c)
            compare(p.value, true)
            verify(c.checked)
        } else {
            tryCompare(c, "count", 2)
            c.forceActiveFocus()
            keyClick(Qt.Key_Down)
            compare(p.value, 1)
            compare(c.currentIndex, 0)
        }
        compare(p.writeError, "not written: Bath not connected")
        // The value is stale as well while the link is away, and the tip says so below.
        let tip = c.ToolTip.toolTip
        tryVerify(() => tip.visible)
        verify(tip.text.startsWith("Not written: Bath not connected\nBath not connected"),
               tip.text)
        compare(tip.parent, c)

        // Back again, nothing has been written yet: hovering still tells of the refusal.
        device.connected = true
        c = shown()
        mouseMove(r, 0, 0)
        mouseMove(c)
        tip = c.ToolTip.toolTip
        tryVerify(() => tip.visible && tip.parent === c)
        compare(tip.text, "Not written: Bath not connected")
        // The same choice goes out now, and the hover names the parameter again.
        if (isSwitch) {
            mouseClick(c)
            compare(p.value, false)
        } else {
            tryCompare(c, "count", 2)
            c.forceActiveFocus()
            keyClick(Qt.Key_Down)
            compare(p.value, 2)
        }
        compare(p.writeError, "")
        c = shown()
        mouseMove(r, 0, 0)
        mouseMove(c)
        tryVerify(() => c.ToolTip.toolTip.visible && c.ToolTip.toolTip.parent === c)
        compare(c.ToolTip.toolTip.text, "BathMode")
    }

    function test_staleValueIsGreyed_data() {
        return [ { tag: "text" }, { tag: "switch" }, { tag: "list" } ]
    }

    // While the device is away every value control of the row is greyed, and hovering it
    // tells why instead of the name.
    function test_staleValueIsGreyed(data) {
        const device = devices.absentable(fixture)
        device.objectName = "Bath"
        const p = device.dummy1
        p.name = "BathMode"
        p.value = data.tag === "switch" ? true : 1
        if (data.tag === "list")
            fixture.enumeration(p, ["Code", "Text"], [[1, "Manual"], [2, "Auto"]], "Code", "Text")
        const r = row(p)
        const shown = () => data.tag === "list" ? findChild(r, "enumCombo") : control(r)
        tryVerify(() => shown() !== null && shown().objectName !== ""
                        && (data.tag !== "switch" || shown().checked))
        compare(r.staleNote, "")
        device.connected = false
        tryVerify(() => r.staleNote !== "")
        compare(r.staleNote, r.guiData.staleReason)
        verify(r.staleNote.startsWith("Bath not connected"), r.staleNote)
        let c = shown()
        if (data.tag === "text")
            verify(Qt.colorEqual(c.color, c.palette.placeholderText))
        else
            compare(c.opacity, 0.5)
        mouseMove(c)
        tryVerify(() => c.ToolTip.toolTip.visible && c.ToolTip.toolTip.parent === c)
        compare(c.ToolTip.toolTip.text, r.staleNote)

        device.connected = true
        tryCompare(r, "staleNote", "")
        c = shown()
        if (data.tag === "text")
            verify(!Qt.colorEqual(c.color, c.palette.placeholderText))
        else
            compare(c.opacity, 1)
        mouseMove(r, 0, 0)
        mouseMove(c)
        tryVerify(() => c.ToolTip.toolTip.visible && c.ToolTip.toolTip.parent === c)
        compare(c.ToolTip.toolTip.text, "BathMode")
    }

    function test_controlStatus() {
        const p = fixture.parameter("P", 0)
        const binding = p.createComponent(Parameter.CID_Binding)
        binding.expression = "1"
        p.createComponent(Parameter.CID_Timer)
        const c = fixture.controller(fixture.parameter("In", 0), p, fixture.parameter("Sp", 0))
        compare(p.valueSource, binding)
        const r = row(p, { showControlStatus: true })
        compare(r.controlStatusText, "<b>f(x)</b>,time,out")
        const button = findChild(r, "controlStatusButton")
        verify(button.visible)
        compare(button.contentItem.textFormat, Text.StyledText)
        c.state = Controller.Setpoint
        compare(p.valueSource, c)
        compare(r.controlStatusText, "f(x),time,<b>out</b>")
        // A source of another class adds nothing of its own; its role comes from the list.
        fixture.modularController(fixture.parameter("In2", 0), p, fixture.parameter("Sp2", 0))
        const entries = r.controlStatusText.split(",")
        compare(entries.length, 4)
        compare(entries.slice(0, 2), ["f(x)", "time"])
        compare(entries.slice(2).sort(), ["<b>out</b>", "out"])
    }

    function test_controlStatusButton_data() {
        return [
            { tag: "off", show: false, sources: true, loaded: false, visible: false },
            { tag: "on, nothing to name", show: true, sources: false, loaded: true,
              visible: false },
            { tag: "on, a binding", show: true, sources: true, loaded: true, visible: true },
        ]
    }

    function test_controlStatusButton(data) {
        const p = fixture.parameter("P", 0)
        if (data.sources)
            p.createComponent(Parameter.CID_Binding).expression = "1"
        const r = row(p, { showControlStatus: data.show })
        const loader = findChild(r, "pidLoader")
        compare(loader.active, data.loaded)
        compare(loader.item !== null, data.loaded)
        if (data.loaded)
            compare(loader.item.visible, data.visible)
    }

    function test_statusButtonOpensANewMenuEachTime() {
        const p = fixture.parameter("P", 0)
        p.createComponent(Parameter.CID_Binding).expression = "1"
        const r = row(p, { showControlStatus: true })
        const button = findChild(r, "controlStatusButton")
        const loader = findChild(button, "valueSourceLoader")
        verify(!loader.active)
        mouseClick(button)
        verify(loader.active)
        const menu = loader.item
        tryCompare(menu, "opened", true)
        compare(menu.parent, button)
        compare(menu.param, p)
        menu.close()
        tryCompare(loader, "active", false)
        mouseClick(button)
        tryCompare(loader.item, "opened", true)
        verify(loader.item !== menu)
        loader.item.close()
        tryCompare(loader, "active", false)
    }

    function test_description_data() {
        return [
            { tag: "shown", show: true, text: "Feed pump", loaded: true },
            { tag: "switched off", show: false, text: "Feed pump", loaded: false },
            { tag: "empty", show: true, text: "", loaded: false },
        ]
    }

    function test_description(data) {
        const p = fixture.parameter("P", 0)
        p.createComponent(Parameter.CID_Gui).description = data.text
        const r = row(p, { showDescription: data.show })
        const loader = findChild(r, "descLoader")
        compare(loader.active, data.loaded)
        compare(loader.visible, data.loaded)
        if (data.loaded) {
            compare(loader.item.text, data.text)
            verify(loader.item.font.italic)
            verify(Qt.colorEqual(loader.item.color, r.textColor))
        }
    }

    function test_nameLabel() {
        const p = fixture.parameter("P", 0)
        const r = row(p)
        const label = findChild(r, "nameLabel")
        compare(label.text, "P")
        verify(Qt.colorEqual(label.color, r.palette.buttonText))
        r.guiData.color = "#123456"
        verify(Qt.colorEqual(label.color, "#123456"))
        compare(label.padding, 1)
        compare(label.background.radius, 4)
        verify(Qt.colorEqual(label.background.color, r.palette.base))
    }

    function test_withoutParameter() {
        const p = fixture.parameter("P", 1)
        const r = row(p)
        verify(control(r) !== null)
        r.param = null
        verify(!r.enabled)
        compare(findChild(r, "nameLabel").text, "n/a")
        verify(Qt.colorEqual(findChild(r, "nameLabel").color, r.palette.buttonText))
        compare(control(r), null)
        compare(r.guiData, null)
        verify(!r.writable)
        compare(r.controlStatusText, "")
        compare(findChild(r, "descLoader").active, false)
    }

    function test_parameterDestroyedWhileShown() {
        const p = fixture.parameter("P", true)
        p.createComponent(Parameter.CID_Gui).description = "Pump"
        const r = row(p, { showControlStatus: true })
        compare(control(r).objectName, "switch")
        fixture.clear()
        compare(r.param, null)
        compare(control(r), null)
        compare(findChild(r, "nameLabel").text, "n/a")
        compare(findChild(r, "descLoader").active, false)
        r.writeValue(1)
    }

    function test_nameClickGoesToTheDialogService() {
        const p = fixture.parameter("P", 0)
        const r = row(p)
        const area = findChild(r, "nameMouseArea")
        verify(area.hoverEnabled)
        // The click opens the parameter's properties dialog on the row's window.
        fixture.recordMessages()
        mouseClick(area)
        verify(ZelDialogs.componentCache[dialogKey].status === Component.Ready)
        verify(!fixture.recordedMessages().some(line => line.startsWith("critical: ")))
        const page = findChild(Controls.Overlay.overlay, "parameterPropertiesMainPage")
        verify(page)
        compare(page.parameter, p)
        keyClick(Qt.Key_Escape)
        tryVerify(() => findChild(Controls.Overlay.overlay, "parameterPropertiesMainPage")
                        === null)

        // Without a parameter no call is made.
        delete ZelDialogs.componentCache[dialogKey]
        r.param = null
        r.enabled = true
        mouseClick(area)
        verify(!ZelDialogs.componentCache.hasOwnProperty(dialogKey))
    }

    function test_markupStaysText() {
        const url = "http://127.0.0.1:" + http.port
        fetchProbe.text = "<img src=\"" + url + "/probe.png\">"
        const p = fixture.parameter("P", 0)
        const text = "1 < 2 & <b>bold</b><img src=\"" + url + "/x.png\">"
        p.createComponent(Parameter.CID_Gui).description = text
        const r = row(p)
        const desc = findChild(r, "descLabel")
        compare(desc.text, text)
        compare(desc.textFormat, Text.PlainText)
        compare(findChild(r, "nameLabel").textFormat, Text.PlainText)
        tryVerify(() => http.requests("/probe.png") > 0)
        waitForRendering(r)
        compare(http.requests("/x.png"), 0)
    }

    function test_clientSwitchFollowsTheServer() {
        net.startServer()
        tryVerify(() => net.serverSaid("listening"), 10000)
        net.connectClient()
        tryVerify(() => net.loaded(), 10000)
        verify(net.isClient())
        const pump = net.clientParameter("Pump")
        verify(pump)
        tryCompare(pump, "poll", false)
        const r = row(pump)
        const toggle = control(r)
        compare(toggle.objectName, "switch")
        verify(r.writable)
        // The write goes to the server: the switch flips back at once ...
        mouseClick(toggle)
        verify(!toggle.checked)
        compare(pump.value, false)
        // ... and takes the new state when the server's update arrives.
        tryVerify(() => net.serverSaid("value Pump true"), 10000)
        tryCompare(toggle, "checked", true, 10000)
        compare(pump.value, true)
        // A change made on the server reaches the switch too.
        net.serverCommand("set Pump false")
        tryCompare(toggle, "checked", false, 10000)
    }
}
