import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import zel.automation
import zel.serialize
import app.core
import app.components
import app.dashboard

// The dashboard page: its project entry through real archives, full-window mode, the user
// change, the programs' show and popup requests and pop-out windows.
TestCase {
    id: testCase
    name: "DashboardTab"
    visible: true
    when: windowShown
    width: 1400
    height: 900

    property var tab: null
    property var stack: null

    // As in the main window: a stack showing its last child, the tab inside the first one
    // under a tab bar.
    Component {
        id: stackComponent
        StackLayout {
            id: stackLayout
            anchors.fill: parent
            currentIndex: count - 1
            property alias tab: dashboardTab
            property alias tabBar: bar
            ColumnLayout {
                Rectangle {
                    id: bar
                    objectName: "tabBar"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 30
                }
                DashboardTab {
                    id: dashboardTab
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    mainStackLayout: stackLayout
                    entry: dashboardEntry
                }
                // The window holds the entry beside its pages.
                DashboardEntry {
                    id: dashboardEntry
                }
            }
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function grant(rights) {
        const role = AccountManager.newRoleProxy()
        for (const right in rights)
            role[right] = rights[right]
        AccountManager.activeRole.assign(role)
        role.destroy()
    }

    function init() {
        grant({ editDashboard: true })
        DashboardManager.editMode = false
        DashboardManager.fullscreen = false
        stack = createTemporaryObject(stackComponent, testCase)
        tab = stack.tab
        verify(ProjectManager.createNewProject())
    }

    function cleanup() {
        seams.clearPrograms()
        DashboardManager.editMode = false
        DashboardManager.fullscreen = false
        tab = null
        stack = null
        DashboardManager.clear()
    }

    function names() {
        const list = []
        for (let i = 0; i < DashboardManager.dashboards.length; ++i)
            list.push(DashboardManager.dashboards.get(i).objectName)
        return list
    }

    function editor() {
        return findChild(tab, "dashboardEditor") ?? findChild(stack, "dashboardEditor")
    }

    function test_newProject() {
        compare(names(), ["New Dashboard"])
        compare(tab.activeDashboard, DashboardManager.dashboards.get(0))
        verify(editor().enabled)
        compare(findChild(tab, "dashboardSelectBar").activeDashboard, tab.activeDashboard)
        compare(tab.BackgroundStyle.color, editor().BackgroundStyle.color)
    }

    // Every object of the file lists its keys alphabetically, two spaces a level.
    function checkSorted(value) {
        if (value === null || typeof value !== "object")
            return
        if (!Array.isArray(value)) {
            const keys = Object.keys(value)
            compare(keys, keys.slice().sort())
        }
        for (const key in value)
            checkSorted(value[key])
    }

    function test_saveLoadRoundTrip() {
        DashboardManager.newDashboard()
        DashboardManager.dashboards.get(1).objectName = "Reactor <b>2</b>"
        DashboardManager.dashboards.get(1).createTile({ "@type": "TileBar", "x": 10, "y": 20,
                                                         "width": 100, "height": 100 })
        const path = seams.path("roundtrip.zelp")
        verify(ProjectManager.saveProjectToZip(path))
        const text = seams.readEntry(path, "dashboard.json")
        compare(text, JSON.stringify(JSON.parse(text), null, 2))
        // The bytes the script's own stringify gives.
        compare(text, JSON.stringify(JsonContext.toJson(DashboardManager), null, 2))
        verify(text.indexOf("\n  \"") > 0)
        checkSorted(JSON.parse(text))
        tab.activeDashboard = DashboardManager.dashboards.get(1)
        compare(ProjectManager.loadProjectFromZip(path), ProjectManager.LoadOk)
        compare(names(), ["New Dashboard", "Reactor <b>2</b>"])
        compare(DashboardManager.dashboards.get(1).tiles.length, 1)
        compare(tab.activeDashboard, DashboardManager.dashboards.get(0))
        // Saved again unchanged, the entry is the same text.
        verify(ProjectManager.saveProjectToZip(path))
        compare(seams.readEntry(path, "dashboard.json"), text)
    }

    // A missing or empty entry is a new project's dashboards; an unreadable one is kept byte for
    // byte while the blank dashboard put in its place is unchanged.
    function test_unreadableEntry_data() {
        return [
            { tag: "missing", entries: { "project.json": "{}" }, warns: false },
            { tag: "empty", entries: { "dashboard.json": "" }, warns: false },
            { tag: "truncated", entries: { "dashboard.json": "{\"dashboards\": [" }, warns: true },
            { tag: "array", entries: { "dashboard.json": "[1, 2]" }, warns: true },
            { tag: "array of an object", entries: { "dashboard.json": "[{\"dashboards\": []}]" },
              warns: true },
            { tag: "scalar", entries: { "dashboard.json": "42" }, warns: true },
            { tag: "UTF-8 garbage", entries: { "dashboard.json": [0xff, 0xfe, 0x7b, 0xc3, 0x28] },
              warns: true },
        ]
    }

    function test_unreadableEntry(data) {
        const path = seams.path("unreadable-" + data.tag.replace(/\W/g, "") + ".zelp")
        verify(seams.writeProject(path, data.entries))
        const before = seams.readEntryHex(path, "dashboard.json")
        if (data.warns)
            ignoreWarning(new RegExp("\\[dashboard\\] \"dashboard.json\" could not be read"))
        compare(ProjectManager.loadProjectFromZip(path), ProjectManager.LoadOk)
        compare(names(), ["New Dashboard"])
        compare(tab.activeDashboard, DashboardManager.dashboards.get(0))
        if (!data.warns)
            return
        ignoreWarning(/kept as it was/)
        verify(ProjectManager.saveProjectToZip(path))
        compare(seams.readEntryHex(path, "dashboard.json"), before)
        // Once the dashboards change, the entry is this program's again.
        DashboardManager.newDashboard()
        verify(ProjectManager.saveProjectToZip(path))
        compare(JSON.parse(seams.readEntry(path, "dashboard.json")).dashboards.length, 2)
    }

    function test_fullWindowCoversTabBar() {
        const ed = editor()
        DashboardManager.fullscreen = true
        compare(ed.parent, stack)
        compare(stack.children[stack.currentIndex], ed)
        tryCompare(ed, "width", stack.width)
        tryCompare(ed, "height", stack.height)
        const origin = ed.mapToItem(testCase, 0, 0)
        compare(origin.y, 0)
        verify(!stack.tabBar.visible)
        DashboardManager.fullscreen = false
        compare(ed.parent, findChild(tab, "dashboardContainer"))
        tryCompare(ed, "height", tab.height)
        verify(stack.tabBar.visible)
    }

    function test_userChangeLeavesEditMode() {
        DashboardManager.editMode = true
        AccountManager.activeUserChanged()
        compare(DashboardManager.editMode, false)
    }

    function test_buttonsNeedTheRight() {
        const buttons = ["editButton", "fullscreenButton", "popoutButton", "propertiesButton"]
        for (const name of buttons)
            verify(findChild(tab, name).visible, name)
        grant({ editDashboard: false })
        for (const name of buttons)
            verify(!findChild(tab, name).visible, name)
        compare(findChild(tab, "editButton").ToolTip.text, "Edit dashboard (E)")
    }

    // An unmarked rename still counts as a change of the saved project.
    function test_renameCountsAsChange() {
        const path = seams.path("rename.zelp")
        verify(ProjectManager.saveProjectToZip(path))
        verify(!ProjectManager.isModifiedSinceSave())
        DashboardManager.dashboards.get(0).objectName = "Renamed"
        verify(!ProjectManager.shouldSave)
        verify(ProjectManager.isModifiedSinceSave())
    }

    function test_showDashboard_data() {
        return [
            { tag: "no handle", handle: 0, debug: true },
            { tag: "negative", handle: -1, debug: true },
            { tag: "fraction", handle: 1.5, debug: true },
            { tag: "past 32 bits", handle: 4294967296, debug: true },
        ]
    }

    function test_showDashboard(data) {
        DashboardManager.newDashboard()
        DashboardManager.dashboards.get(1).objectName = "Second"
        seams.startProgram("Show", "Automation.showDashboard('Second'); return 'done'",
                           { dashboardViewHandle: data.handle })
        tryCompare(seams, "programResult", "done")
        compare(tab.activeDashboard, DashboardManager.dashboards.get(1))
        compare(findChild(tab, "dashboardSelectBar").activeDashboard, tab.activeDashboard)
    }

    // A program started from a view's button changes that view, not the tab's.
    function test_showDashboardInPopout() {
        DashboardManager.newDashboard()
        DashboardManager.dashboards.get(1).objectName = "Second"
        const window = tab.openPopoutWindow()
        const popoutEditor = findChild(window.contentItem, "popoutEditor")
        seams.startProgram("Show", "Automation.showDashboard('Second'); return 'done'",
                           { dashboardViewHandle: popoutEditor.handle })
        tryCompare(seams, "programResult", "done")
        compare(popoutEditor.dashboard, DashboardManager.dashboards.get(1))
        compare(tab.activeDashboard, DashboardManager.dashboards.get(0))
        window.close()
    }

    function test_missingDashboard_data() {
        return [
            { tag: "show, unknown", script: "Automation.showDashboard('Nope'); return 'done'",
              warning: "Dashboard not found Nope", result: "done" },
            { tag: "show, other case", script: "Automation.showDashboard('new dashboard'); return 'done'",
              warning: "Dashboard not found new dashboard", result: "done" },
            { tag: "popup, unknown", script: "Automation.popupDashboard('Nope', 0); return 'done'",
              warning: "Dashboard not found Nope",
              result: "exception: Dashboard Popup Rejected" },
        ]
    }

    function test_missingDashboard(data) {
        ignoreWarning(data.warning)
        const before = tab.activeDashboard
        seams.startProgram("Missing", data.script, {})
        tryCompare(seams, "programResult", data.result)
        compare(tab.activeDashboard, before)
    }

    // Arguments a program cannot make but a call may carry: no name, or no string.
    function test_badArguments_data() {
        return [
            { tag: "no name", args: { "@type": "showDashboard" },
              warning: "Dashboard not found undefined" },
            { tag: "number name", args: { "@type": "popupDashboard", name: 5, popupMode: 0 },
              warning: "Dashboard not found 5" },
        ]
    }

    function test_badArguments(data) {
        const call = Qt.createQmlObject("import zel.automation; AsyncProcedureCall {}", testCase)
        call.arguments = data.args
        const finished = spyComponent.createObject(testCase, { target: call,
                                                               signalName: "finished" })
        ignoreWarning(data.warning)
        Programs.runAsyncProcedureCall(call)
        finished.wait()
        compare(finished.count, 1)
        call.destroy()
    }

    function test_popoutFollowsItsDashboard() {
        const dashboard = tab.activeDashboard
        const first = tab.openPopoutWindow()
        const second = tab.openPopoutWindow()
        compare(first.width, 640)
        compare(first.height, 400)
        compare(first.title, "New Dashboard")
        compare(first.color, findChild(first.contentItem, "popoutEditor").BackgroundStyle.color)
        // One edit is seen everywhere.
        dashboard.createTile({ "@type": "TileBar", "x": 10, "y": 10, "width": 100,
                               "height": 100 })
        for (const window of [first, second])
            compare(findChild(window.contentItem, "popoutEditor").dashboard.tiles.length, 1)
        dashboard.objectName = "Renamed"
        compare(second.title, "Renamed")
        // Its dashboard deleted, each window goes.
        const gone = spyComponent.createObject(testCase, { target: first, signalName: "closing" })
        DashboardManager.newDashboard()
        DashboardManager.dashboards.removeOne(dashboard)
        tryCompare(gone, "count", 1)
    }
}
