import QtQuick
import QtQuick.Controls
import QtTest
import app.core
import app.flowsheet
import zel.core

TestCase {
    id: testCase

    name: "FlowSheetButtons"
    width: 400
    height: 300
    visible: true
    when: windowShown

    Component {
        id: panelComponent

        FlowSheetButtons {}
    }

    SignalSpy {
        id: applySpy

        target: FlowSheet
        signalName: "controlModeApply"
    }

    property var panel: null

    function grant(rights) {
        const role = AccountManager.newRoleProxy()
        for (const right of rights)
            role[right] = true
        AccountManager.activeRole.assign(role)
        role.destroy()
    }

    function init() {
        FlowSheet.currentMode = FlowSheet.Normal
        FlowSheet.directControl = true
        FlowSheet.previewMode = false
        grant(["manualControl"])
        applySpy.clear()
        failOnWarning(/.*/)
        // Away from where the panel comes: a tool tip shown over it would take the clicks.
        mouseMove(testCase, testCase.width - 1, testCase.height - 1)
        testCase.panel = createTemporaryObject(panelComponent, testCase)
        tryVerify(() => !isPolishScheduled(testCase.panel.contentItem))
    }

    function cleanupTestCase() {
        FlowSheet.currentMode = FlowSheet.Normal
        FlowSheet.directControl = true
        grant([])
    }

    // Sets the mode and lets the panel lay out its rows again before anything is clicked.
    function setMode(mode) {
        FlowSheet.currentMode = mode
        const column = testCase.panel.contentItem
        tryVerify(() => !isPolishScheduled(column))
    }

    function item(name) {
        const found = findChild(testCase.panel, name)
        verify(found !== null, name)
        return found
    }

    function test_faces() {
        compare(testCase.panel.padding, 5)
        verify(testCase.panel.background instanceof ToolboxBackground)
        compare(item("viewButton").text, "View")
        compare(item("controlButton").text, "Control")
        compare(item("previewSwitch").text, "Preview flow")
        compare(item("directCheck").text, "Direct")
        compare(item("applyButton").text, "Apply")
        for (const [name, tip] of [["viewButton", "Shortcut: V"], ["controlButton", "Shortcut: C"],
                                   ["applyButton", "Shortcut: Enter"]]) {
            compare(item(name).ToolTip.text, tip)
            verify(!item(name).ToolTip.visible)
        }
        setMode(FlowSheet.Control)
        FlowSheet.directControl = false
        mouseMove(item("applyButton"))
        tryVerify(() => item("applyButton").ToolTip.visible)
        mouseMove(item("viewButton"))
        tryVerify(() => item("viewButton").ToolTip.visible)
        verify(!item("applyButton").ToolTip.visible)
    }

    // What each mode shows: neither button checked while editing.
    function test_modes_data() {
        return [
            { tag: "normal", mode: FlowSheet.Normal, view: true, control: false, preview: false,
              row: false },
            { tag: "edit", mode: FlowSheet.Edit, view: false, control: false, preview: true,
              row: false },
            { tag: "control", mode: FlowSheet.Control, view: false, control: true,
              preview: false, row: true },
        ]
    }

    function test_modes(data) {
        setMode(data.mode)
        compare(item("viewButton").checked, data.view)
        compare(item("controlButton").checked, data.control)
        compare(item("previewSwitch").visible, data.preview)
        compare(item("controlRow").visible, data.row)
    }

    // Clicks from each mode on each button, and the mode that follows.
    function test_clicks_data() {
        return [
            { tag: "view leaves edit", from: FlowSheet.Edit, click: "viewButton",
              to: FlowSheet.Normal },
            { tag: "view leaves control", from: FlowSheet.Control, click: "viewButton",
              to: FlowSheet.Normal },
            { tag: "view again", from: FlowSheet.Normal, click: "viewButton",
              to: FlowSheet.Normal },
            { tag: "control from view", from: FlowSheet.Normal, click: "controlButton",
              to: FlowSheet.Control },
            { tag: "control from edit", from: FlowSheet.Edit, click: "controlButton",
              to: FlowSheet.Control },
            { tag: "control again leaves it", from: FlowSheet.Control, click: "controlButton",
              to: FlowSheet.Normal },
        ]
    }

    function test_clicks(data) {
        setMode(data.from)
        mouseClick(item(data.click))
        compare(FlowSheet.currentMode, data.to)
        // The buttons show the mode, whatever the click did to them.
        compare(item("viewButton").checked, data.to === FlowSheet.Normal)
        compare(item("controlButton").checked, data.to === FlowSheet.Control)
    }

    // Without the right "Control" is disabled; "View" still leaves control mode.
    function test_withoutManualControl() {
        grant(["hardwareConfiguration"])
        verify(!item("controlButton").enabled)
        mouseClick(item("controlButton"))
        compare(FlowSheet.currentMode, FlowSheet.Normal)
        setMode(FlowSheet.Control)
        mouseClick(item("viewButton"))
        compare(FlowSheet.currentMode, FlowSheet.Normal)
        grant(["manualControl"])
        verify(item("controlButton").enabled)
    }

    // The switch sets the preview while editing and keeps its value when hidden.
    function test_preview() {
        setMode(FlowSheet.Edit)
        const preview = item("previewSwitch")
        verify(!preview.checked)
        mouseClick(preview)
        verify(FlowSheet.previewMode)
        verify(FlowSheet.preview)
        setMode(FlowSheet.Normal)
        verify(!preview.visible)
        verify(FlowSheet.previewMode)
        verify(!FlowSheet.preview)
        setMode(FlowSheet.Edit)
        verify(preview.checked)
        mouseClick(preview)
        verify(!FlowSheet.previewMode)
    }

    // Direct writes disable Apply; staged writes wait for it.
    function test_directAndApply() {
        setMode(FlowSheet.Control)
        const direct = item("directCheck")
        const apply = item("applyButton")
        verify(direct.checked)
        verify(!apply.enabled)
        mouseClick(apply)
        compare(applySpy.count, 0)
        mouseClick(direct)
        verify(!FlowSheet.directControl)
        verify(apply.enabled)
        mouseClick(apply)
        compare(applySpy.count, 1)
        FlowSheet.directControl = true
        verify(direct.checked)
        verify(!apply.enabled)
    }
}
