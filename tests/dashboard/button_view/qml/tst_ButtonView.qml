import QtQuick
import QtQuick.Controls
import QtTest
import zel.automation
import zel.color
import app.core
import app.dashboard
import app.icons

// The button tile's view as the dashboard shows it, with real programs run by the real engine.
TestCase {
    id: testCase
    name: "ButtonView"
    visible: true
    when: windowShown
    width: 800
    height: 600

    property var editor: null
    property var dashboard: null
    property var others: []

    Component {
        id: editorComponent
        DashboardEditor {
            width: testCase.width
            height: testCase.height
        }
    }

    function grant(rights) {
        const role = AccountManager.newRoleProxy()
        for (const right in rights)
            role[right] = rights[right]
        AccountManager.activeRole.assign(role)
        role.destroy()
    }

    function init() {
        grant({ manualControl: true })
        DashboardManager.clear()
        DashboardManager.editMode = false
        DashboardManager.newDashboard()
        dashboard = DashboardManager.dashboards.get(0)
        editor = createTemporaryObject(editorComponent, testCase, { dashboard: dashboard })
    }

    function cleanup() {
        for (const program of others) {
            if (program.running)
                program.stop("end")
            Programs.removeProgram(program)
        }
        others = []
        editor = null
        dashboard = null
        DashboardManager.clear()
        fixture.clear()
        ProjectManager.shouldSave = false
    }

    function containerOf(tile) {
        const repeater = findChild(editor, "tileRepeater")
        return repeater.itemAt(dashboard.tiles.indexOf(tile))
    }

    // A button tile at (x, 0) whose action yields until stopped.
    function buttonTile(properties, x) {
        const json = { "@type": "TileButton", "x": x || 0, "y": 0, "width": 200, "height": 100,
                       "title": "Go" }
        for (const key in properties)
            json[key] = properties[key]
        const tile = dashboard.createTile(json)
        programs.addEval(tile.action, "while (true) Automation.yield()")
        return tile
    }

    function viewOf(tile) {
        const view = containerOf(tile).tileView
        verify(view)
        return view
    }

    function stopAction(tile) {
        if (tile.action.running)
            tile.action.stop("end")
        verify(!tile.action.running)
    }

    function test_defaults() {
        const tile = buttonTile({})
        const view = viewOf(tile)
        const button = view.button
        compare(button.width, 200)
        compare(button.height, 100)
        compare(button.materialIcon, MaterialSymbols.lookupCodepoint("help"))
        verify(button.materialIcon !== "")
        compare(button.text, "Go")
        verify(button.isBold)
        verify(button.hoverEnabled)
        compare(button.leftToRight, false)
        compare(button.iconSize, 40)
        compare(button.textSize, 14)
        verify(button.enabled)
        verify(!button.checked)
        compare(button.background.radius, 0)
        tile.radius = 6
        tile.leftToRight = true
        tile.title = "Stop"
        compare(button.background.radius, 6)
        verify(button.leftToRight)
        compare(button.text, "Stop")
    }

    function test_iconName_data() {
        return [
            { tag: "empty", icon: "", glyph: false },
            { tag: "unknown", icon: "nonexistent", glyph: false },
            { tag: "wrong case", icon: "Help", glyph: false },
            { tag: "known", icon: "stop", glyph: true }
        ]
    }

    function test_iconName(data) {
        const tile = buttonTile({ icon: data.icon })
        const button = viewOf(tile).button
        compare(button.materialIcon !== "", data.glyph)
        compare(findChild(button, "glyph").visible, data.glyph)
        compare(findChild(button, "textLabel").text, "Go")
    }

    // The first state that applies colours the background.
    function test_colourStates_data() {
        return [
            { tag: "base", state: "base", checked: false },
            { tag: "hovered", state: "hovered", checked: false },
            { tag: "pressed", state: "pressed", checked: false },
            { tag: "disabled", state: "disabled", checked: false },
            { tag: "checked base", state: "base", checked: true },
            { tag: "checked hovered", state: "hovered", checked: true },
            { tag: "checked pressed", state: "pressed", checked: true },
            { tag: "checked disabled", state: "disabled", checked: true }
        ]
    }

    function test_colourStates(data) {
        const tile = buttonTile({ color: "#2060a0", checkedColor: "#a04020",
                                  checked: data.checked })
        const button = viewOf(tile).button
        const base = data.checked ? "#a04020" : "#2060a0"
        let expected = base
        if (data.state === "disabled") {
            tile.enabled = false
            expected = Colors.desaturate(base)
        } else if (data.state === "hovered") {
            mouseMove(button, 50, 50)
            tryVerify(() => button.hovered)
            expected = Qt.lighter(base, 1.25)
        } else if (data.state === "pressed") {
            mouseMove(button, 50, 50)
            mousePress(button, 50, 50)
            verify(button.pressed)
            expected = Qt.darker(base, 1.25)
        } else {
            mouseMove(testCase, 700, 500)
            tryVerify(() => !button.hovered)
        }
        verify(Qt.colorEqual(button.background.color, expected),
               button.background.color + " != " + expected)
        if (data.state === "pressed") {
            mouseRelease(button, 50, 50)
            stopAction(tile)
        }
        mouseMove(testCase, 700, 500)
    }

    // A plain checkable button toggles and starts its program; while the program runs the
    // button is disabled in the same pass, so that a second click starts nothing.
    function test_toggleAndRun() {
        const tile = buttonTile({ checkable: true })
        const button = viewOf(tile).button
        let runs = 0
        const counter = () => { if (tile.action.running) ++runs }
        tile.action.runningChanged.connect(counter)
        mouseClick(button)
        verify(tile.checked)
        verify(tile.action.running)
        verify(!button.enabled)
        mouseClick(button)
        mouseDoubleClickSequence(button)
        compare(runs, 1)
        verify(tile.checked)
        stopAction(tile)
        verify(button.enabled)
        mouseClick(button)
        verify(!tile.checked)
        compare(runs, 2)
        stopAction(tile)
        tile.action.runningChanged.disconnect(counter)
        // A button that is not checkable only starts.
        tile.checkable = false
        mouseClick(button)
        verify(!tile.checked)
        verify(tile.action.running)
        stopAction(tile)
    }

    // Two choices on one parameter: a click writes the choice, an outside write checks the
    // matching tile, a click on the checked one writes nothing and still starts.
    function test_optionGroup() {
        const device = fixture.dummyDevice()
        const option = device.dummy1
        const on = buttonTile({ checkable: true, optionValue: 1, title: "On" }, 0)
        const off = buttonTile({ checkable: true, optionValue: 2, title: "Off" }, 300)
        on.option = option
        off.option = option
        fixture.setValue(option, 2)
        verify(off.checked)
        verify(!on.checked)
        mouseClick(viewOf(on).button)
        verify(on.checked)
        tryCompare(option, "value", 1)
        verify(!off.checked)
        verify(on.action.running)
        stopAction(on)
        // An outside write.
        fixture.setValue(option, 2)
        verify(off.checked)
        verify(!on.checked)
        verify(viewOf(off).button.checked)
        // The checked one again: no write, yet a start.
        mouseClick(viewOf(off).button)
        verify(off.checked)
        compare(option.value, 2)
        verify(off.action.running)
        stopAction(off)
        // A choice that is not checkable shows its state and never writes.
        on.checkable = false
        fixture.setValue(option, 1)
        verify(viewOf(on).button.checked)
        fixture.setValue(option, 2)
        mouseClick(viewOf(on).button)
        compare(option.value, 2)
        verify(!on.checked)
        verify(on.action.running)
        stopAction(on)
        // The parameter goes while shown: the buttons stay and start.
        fixture.deleteObject(device)
        compare(on.option, null)
        mouseClick(viewOf(off).button)
        verify(off.action.running)
        stopAction(off)
    }

    // A run that waits for the plant: it holds the button disabled until a device parameter
    // releases it, then ends by itself, and the button is enabled again as the run ends.
    function test_runReleasedByTheDevice() {
        const device = fixture.dummyDevice()
        const release = device.dummy1
        // Named, as the project names a device's parameters, so the program can read it.
        release.name = "released"
        fixture.setValue(release, 0)
        const tile = dashboard.createTile({ "@type": "TileButton", "x": 0, "y": 0,
                                            "width": 200, "height": 100, "title": "Go" })
        programs.addEval(tile.action, "Automation.waitUntil(() => Number(released == 1), 3600)")
        const button = viewOf(tile).button
        let starts = 0
        const enabledAtEnd = []
        const started = () => ++starts
        const ended = () => enabledAtEnd.push(button.enabled)
        tile.action.started.connect(started)
        tile.action.stopped.connect(ended)
        mouseClick(button)
        compare(starts, 1)
        verify(tile.action.running)
        verify(!button.enabled)
        mouseDoubleClickSequence(button)
        button.forceActiveFocus()
        keyClick(Qt.Key_Space)
        compare(starts, 1)
        verify(tile.action.running)
        fixture.setValue(release, 1)
        tryVerify(() => !tile.action.running)
        compare(enabledAtEnd, [true])
        verify(button.enabled)
        mouseClick(button)
        compare(starts, 2)
        tryCompare(enabledAtEnd, "length", 2)
        compare(enabledAtEnd, [true, true])
        tile.action.started.disconnect(started)
        tile.action.stopped.disconnect(ended)
    }

    // An action that ends in an error ends its run like any other: the button is enabled
    // again as the run ends (not a pass later), keeps the state the click gave it, and starts
    // the program anew.
    function test_actionEndsInError() {
        const tile = dashboard.createTile({ "@type": "TileButton", "x": 0, "y": 0,
                                            "width": 200, "height": 100, "title": "Go",
                                            "checkable": true })
        programs.addEval(tile.action, "throw new Error(\"valve stuck\")")
        const button = viewOf(tile).button
        const endings = []
        const enabledAtEnd = []
        const record = result => {
            endings.push(result.exception)
            enabledAtEnd.push(button.enabled)
        }
        tile.action.stopped.connect(record)
        mouseClick(button)
        verify(tile.checked)
        tryVerify(() => endings.length === 1)
        verify(endings[0].indexOf("valve stuck") >= 0, endings[0])
        compare(enabledAtEnd, [true])
        verify(!tile.action.running)
        mouseClick(button)
        tryVerify(() => endings.length === 2)
        compare(enabledAtEnd, [true, true])
        verify(!tile.checked)
        verify(button.enabled)
        tile.action.stopped.disconnect(record)
    }

    // An exclusive program running elsewhere disables exclusive actions, not concurrent ones.
    function test_exclusivePrograms() {
        const tile = buttonTile({})
        tile.action.concurrent = false
        const button = viewOf(tile).button
        const other = Programs.newProgram()
        others = [other]
        other.name = "Other"
        programs.addEval(other, "while (true) Automation.yield()")
        other.start()
        verify(other.running)
        compare(Programs.exclusivePrograms, 1)
        verify(!button.enabled)
        mouseClick(button)
        verify(!tile.action.running)
        tile.action.concurrent = true
        verify(button.enabled)
        mouseClick(button)
        verify(tile.action.running)
        stopAction(tile)
        tile.action.concurrent = false
        verify(!button.enabled)
        other.stop("end")
        verify(button.enabled)
    }

    // Without the right to operate by hand (or without anyone logged in), neither a click nor
    // a key starts the program or writes the option; granting the right enables at once.
    function test_manualControl_data() {
        return [ { tag: "role without the right", logout: false },
                 { tag: "nobody logged in", logout: true } ]
    }

    function test_manualControl(data) {
        const device = fixture.dummyDevice()
        const option = device.dummy1
        const tile = buttonTile({ checkable: true, optionValue: 1 })
        tile.option = option
        fixture.setValue(option, 2)
        const button = viewOf(tile).button
        grant({ manualControl: false, editDashboard: true })
        if (data.logout)
            AccountManager.logout()
        verify(!button.enabled)
        mouseClick(button)
        button.forceActiveFocus()
        keyClick(Qt.Key_Space)
        verify(!tile.action.running)
        compare(option.value, 2)
        verify(!tile.checked)
        grant({ manualControl: true })
        verify(button.enabled)
        mouseClick(button)
        verify(tile.action.running)
        compare(option.value, 1)
        stopAction(tile)
    }

    // The program gets the handle of the view that shows the button, for its SHOW_DASHBOARD.
    function test_viewHandle() {
        const tile = buttonTile({})
        const view = viewOf(tile)
        const handle = view.container.dashboardView.handle
        verify(handle !== 0)
        mouseClick(view.button)
        verify(tile.action.running)
        compare(programs.environmentValue(tile.action, "dashboardViewHandle"), handle)
        stopAction(tile)
    }

    // All edits of the settings dialog are one undo step.
    function test_settingsOneUndo() {
        const tile = buttonTile({})
        const view = viewOf(tile)
        containerOf(tile).openSettings()
        const dialog = view.openedDialog
        verify(dialog)
        tryVerify(() => dialog.opened)
        tile.color = "#ff0000"
        tile.iconSize = 24
        tile.icon = "stop"
        dialog.close()
        tryVerify(() => view.openedDialog === null)
        tile.objectHistory.rewindCluster()
        compare(tile.color, "Button")
        compare(tile.iconSize, 40)
        compare(tile.icon, "help")
    }
}
