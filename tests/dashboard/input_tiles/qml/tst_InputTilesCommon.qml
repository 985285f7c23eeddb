import QtQuick
import QtQuick.Controls
import QtTest
import zel.core
import app.core
import doc.help
import app.dashboard

// What the three input tiles share: when they let the operator write, that every way of
// writing is refused without the right to operate by hand, and their settings dialogs.
InputTileCase {
    id: testCase
    name: "InputTilesCommon"

    // Per kind: the parameter with its first value, the control, how the operator writes and
    // what that writes.
    readonly property var kinds: [
        { type: "TileSwitch", first: false, written: true },
        { type: "TileDropDownList", first: 0, written: 1 },
        { type: "TileTextArea", first: "a", written: "b" }
    ]

    function prepare(kind, name) {
        const parameter = valued(name, kind.first)
        if (kind.type === "TileDropDownList")
            inputs.enumerate(parameter, [[0, "Closed"], [1, "Open"]])
        const view = viewOf(makeTile(kind.type, parameter, {}))
        const control = kind.type === "TileTextArea" ? view.textArea : view.control
        if (kind.type === "TileDropDownList")
            tryCompare(control, "count", 2)
        return { parameter: parameter, view: view, control: control }
    }

    // The operator's own way: a click, a key on the closed box, typing and Return.
    function operate(kind, shown) {
        if (kind.type === "TileSwitch") {
            mouseClick(shown.control)
        } else if (kind.type === "TileDropDownList") {
            shown.control.forceActiveFocus()
            keyClick(Qt.Key_Down)
        } else {
            shown.control.forceActiveFocus()
            shown.control.selectAll()
            keyClick(Qt.Key_B)
            keyClick(Qt.Key_Return)
        }
    }

    // The view's own entry points, called as if a control had let the input through.
    function callDirectly(kind, shown) {
        if (kind.type === "TileSwitch") {
            shown.view.toggle(true)
        } else if (kind.type === "TileDropDownList") {
            shown.view.activate(1)
        } else {
            shown.view.modified = true
            shown.control.text = "b"
            shown.view.finish()
        }
    }

    function test_enabled_data() {
        const conditions = [
            { tag: "all", writable: true, readOnly: false, manual: true, enabled: true },
            { tag: "not writable", writable: false, readOnly: false, manual: true },
            { tag: "read-only", writable: true, readOnly: true, manual: true },
            { tag: "no manual control", writable: true, readOnly: false, manual: false }
        ]
        const rows = []
        for (const kind of kinds) {
            for (const condition of conditions) {
                rows.push(Object.assign({}, condition, { tag: kind.type + ", " + condition.tag,
                                                         kind: kind,
                                                         enabled: !!condition.enabled }))
            }
        }
        return rows
    }

    function test_enabled(data) {
        grant({ manualControl: data.manual })
        const shown = prepare(data.kind, "E1")
        shown.parameter.writable = data.writable
        shown.parameter.createComponent(Parameter.CID_Gui).readOnly = data.readOnly
        compare(shown.control.enabled, data.enabled)
        inputs.advance(0.25)
        operate(data.kind, shown)
        compare(shown.parameter.value, data.enabled ? data.kind.written : data.kind.first)
        // The right given or taken while shown counts at once.
        grant({ manualControl: !data.manual })
        compare(shown.control.enabled, data.writable && !data.readOnly && !data.manual)
    }

    // With the right taken away, neither the control nor a call of the view's own entry point
    // writes; a control that had the focus when the right went writes nothing either.
    function test_refusedWithoutManualControl_data() {
        return kinds.map(kind => ({ tag: kind.type, kind: kind }))
    }

    function test_refusedWithoutManualControl(data) {
        const shown = prepare(data.kind, "R1")
        const spy = createTemporaryQmlObject("import QtTest; SignalSpy { signalName: "
                                             + "\"valueUpdateTimeChanged\" }", testCase)
        spy.target = shown.parameter
        if (data.kind.type === "TileTextArea") {
            shown.control.forceActiveFocus()
            shown.control.selectAll()
            keyClick(Qt.Key_B)
            verify(shown.view.modified)
        }
        grant({ manualControl: false })
        verify(!shown.control.enabled)
        verify(!shown.control.activeFocus)
        inputs.advance(0.25)
        operate(data.kind, shown)
        callDirectly(data.kind, shown)
        compare(shown.parameter.value, data.kind.first)
        compare(spy.count, 0)
    }

    // The generic property editor under each kind's title, laid out by the class
    // descriptions: no title anywhere, no title bar switch where there is no title bar.
    // A value that no longer comes from its device is greyed in every input tile, and hovering
    // the tile tells why and since when; the tile looks as before once the device is back.
    function test_staleMark_data() {
        return kinds.map(kind => ({ tag: kind.type, kind: kind }))
    }

    function test_staleMark(data) {
        const device = inputs.countingDevice("Bath")
        device.objectName = "Bath"
        const parameter = device.dummy1
        setShown(parameter, data.kind.first)
        if (data.kind.type === "TileDropDownList")
            inputs.enumerate(parameter, [[0, "Closed"], [1, "Open"]])
        const view = viewOf(makeTile(data.kind.type, parameter, {}))
        const control = data.kind.type === "TileTextArea" ? view.textArea : view.control
        // The item that draws the value's text.
        const text = data.kind.type === "TileSwitch" ? findChild(control, "switchLabel")
                   : data.kind.type === "TileDropDownList" ? findChild(control, "closedText")
                   : control
        // A device enlists its parameters with its poller when it becomes ready; this one was
        // ready from the start, and the list tile reads no poll: enlisted as a view would.
        void parameter.poll
        tryVerify(() => device.reads(parameter) > 0)
        const ink = text.color
        verify(!Qt.colorEqual(ink, control.palette.placeholderText))
        verify(!view.stale)

        device.connected = false
        tryVerify(() => view.stale)
        verify(Qt.colorEqual(text.color, control.palette.placeholderText))
        if (data.kind.type === "TileSwitch")
            compare(control.indicator.opacity, 0.5)
        const note = view.guiData.staleReason
        verify(note.startsWith("Bath not connected; last value read "), note)
        mouseMove(control)
        const tip = control.ToolTip.toolTip
        tryVerify(() => tip.visible && tip.parent === control)
        compare(tip.text, note)

        device.connected = true
        tryVerify(() => !view.stale)
        verify(Qt.colorEqual(text.color, ink))
        if (data.kind.type === "TileSwitch")
            compare(control.indicator.opacity, 1)
        tryVerify(() => !control.ToolTip.visible)
    }

    function test_settings_data() {
        return [
            { tag: "switch", type: "TileSwitch", title: "Switch",
              hints: { title: { visible: false }, titlebarVisible: { visible: false },
                       showName: { desc: "Show Name" },
                       showDescription: { desc: "Show Description" } } },
            { tag: "drop-down list", type: "TileDropDownList", title: "Drop Down List",
              hints: { title: { visible: false },
                       color: { desc: "Color", editType: "projectcolor" },
                       textColor: { desc: "Text color", editType: "projectcolor" } } },
            { tag: "text area", type: "TileTextArea", title: "Text Area",
              hints: { title: { visible: false }, titlebarVisible: { visible: false },
                       borderColor: { desc: "Border color", editType: "projectcolor" } } }
        ]
    }

    function test_settings(data) {
        const tile = makeTile(data.type, null, {})
        const view = viewOf(tile)
        const repeater = findChild(editor, "tileRepeater")
        repeater.itemAt(dashboard.tiles.indexOf(tile)).openSettings()
        const window = testCase.Window.window
        const dialogs = fixture.dialogs(window, "PropertyEditorDialog")
        compare(dialogs.length, 1)
        compare(dialogs[0].title, data.title)
        compare(dialogs[0].target, tile)
        tryCompare(dialogs[0], "opened", true)
        dialogs[0].close()
        tryVerify(() => fixture.dialogs(window, "PropertyEditorDialog").length === 0)
        for (const property in data.hints) {
            const hints = ClassDescriptions.propertyHintsFor(tile, property, "")
            for (const key in data.hints[property])
                compare(hints[key], data.hints[property][key], property + "." + key)
        }
    }
}
