import QtQuick
import QtTest
import zel.core
import app.core
import app.dashboard

// What the input tile cases share: a fresh dashboard on a real editor canvas for every case,
// the right to operate by hand granted on the active role, and a frozen test clock.
TestCase {
    id: testCase

    visible: true
    when: windowShown
    width: 800
    height: 600

    property var editor: null
    property var dashboard: null
    readonly property double startTime: 1.8e9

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
        inputs.freezeClock(startTime)
        grant({ manualControl: true })
        DashboardManager.clear()
        DashboardManager.editMode = false
        DashboardManager.newDashboard()
        dashboard = DashboardManager.dashboards.get(0)
        editor = createTemporaryObject(editorComponent, testCase, { dashboard: dashboard })
    }

    function cleanup() {
        editor = null
        dashboard = null
        DashboardManager.clear()
        fixture.clear()
        inputs.clear()
        Units.displayUnitMap = ""
        ProjectManager.shouldSave = false
    }

    // A tile of `type` at (x, 0), 200 by 60, bound to `parameter` (none when null).
    function makeTile(type, parameter, properties, x) {
        const json = { "@type": type, "x": x || 0, "y": 0, "width": 200, "height": 60 }
        for (const key in properties)
            json[key] = properties[key]
        const tile = dashboard.createTile(json)
        if (parameter)
            tile.parameter = parameter
        return tile
    }

    function viewOf(tile) {
        const repeater = findChild(editor, "tileRepeater")
        const view = repeater.itemAt(dashboard.tiles.indexOf(tile)).tileView
        verify(view)
        return view
    }

    // A plain parameter holding `value` with GUI data of `type`, its poll already showing it.
    function valued(name, value, type) {
        const parameter = fixture.parameter(name, "", "", value)
        parameter.createComponent(Parameter.CID_Gui).type = type === undefined ? DataType.Generic
                                                                               : type
        return parameter
    }

    // Moves the clock past the poll limit and sets the value, so the poll shows it at once.
    function setShown(parameter, value) {
        inputs.advance(0.25)
        fixture.setValue(parameter, value)
    }
}
