import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import zel.automation
import app.core
import app.dialogs
import app.dashboard

// The popup a waiting program gets: its size, title and buttons by mode, the result each way
// out gives the program, and the popup closing when its program is stopped.
TestCase {
    id: testCase
    name: "DashboardPopup"
    visible: true
    when: windowShown
    width: 1400
    height: 900

    property var tab: null

    Component {
        id: stackComponent
        StackLayout {
            id: stackLayout
            anchors.fill: parent
            property alias tab: dashboardTab
            DashboardTab {
                id: dashboardTab
                mainStackLayout: stackLayout
                entry: dashboardEntry
            }
            // The window holds the entry beside its pages.
            DashboardEntry {
                id: dashboardEntry
            }
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function init() {
        tab = createTemporaryObject(stackComponent, testCase).tab
        verify(ProjectManager.createNewProject())
        DashboardManager.dashboards.get(0).objectName = "Dash"
    }

    function cleanup() {
        seams.clearPrograms()
        tab = null
        DashboardManager.clear()
    }

    function popups() {
        return seams.openDialogs(testCase).filter(d => d instanceof DashboardPopup)
    }

    function waitForPopup() {
        tryVerify(() => popups().length === 1)
        return popups()[0]
    }

    function test_modes_data() {
        return [
            { tag: "OK, accepted", mode: 0, buttons: [Dialog.Ok], press: Dialog.Ok,
              result: "true" },
            { tag: "OK, Escape", mode: 0, buttons: [Dialog.Ok], press: "escape",
              result: "exception: Dashboard Popup Rejected" },
            { tag: "OK Cancel, cancelled", mode: 1, buttons: [Dialog.Ok, Dialog.Cancel],
              press: Dialog.Cancel, result: "exception: Dashboard Popup Rejected" },
            { tag: "Yes No, yes", mode: 2, buttons: [Dialog.Yes, Dialog.No], press: Dialog.Yes,
              result: "true" },
            { tag: "Yes No, no", mode: 2, buttons: [Dialog.Yes, Dialog.No], press: Dialog.No,
              result: "exception: Dashboard Popup Rejected" },
        ]
    }

    function test_modes(data) {
        seams.startProgram("Popup", `return String(Automation.popupDashboard('Dash', ${data.mode}).result)`, {})
        const popup = waitForPopup()
        compare(popup.width, 1280)
        compare(popup.height, 720)
        compare(popup.title, "Dash")
        verify(popup.modal)
        compare(findChild(popup.contentItem, "popupEditor").dashboard,
                DashboardManager.dashboards.get(0))
        for (const button of [Dialog.Ok, Dialog.Cancel, Dialog.Yes, Dialog.No, Dialog.Close])
            compare(popup.standardButton(button) !== null, data.buttons.indexOf(button) >= 0)
        // A press outside does not close it.
        mouseClick(testCase, 5, 5)
        verify(popup.opened)
        waitForRendering(popup.contentItem)
        // The button box places its buttons in a later pass; until then they lie on top of each
        // other and a click meant for "No" lands on "Yes".
        const shown = data.buttons.map(button => popup.standardButton(button))
        tryVerify(() => new Set(shown.map(button => button.mapToItem(null, 0, 0).x)).size
                        === shown.length)
        if (data.press === "escape")
            keyClick(Qt.Key_Escape)
        else
            mouseClick(popup.standardButton(data.press))
        tryCompare(seams, "programResult", data.result)
        compare(popups().length, 0)
    }

    // Calls a program cannot make: a mode outside the enumeration, a title, a name with markup.
    function test_otherCalls_data() {
        return [
            { tag: "mode 7", args: { name: "Dash", popupMode: 7 }, title: "Dash" },
            { tag: "mode a string", args: { name: "Dash", popupMode: "1" }, title: "Dash" },
            { tag: "mode missing, title", args: { name: "Dash", title: "Confirm batch" },
              title: "Confirm batch" },
            { tag: "empty title", args: { name: "Dash", title: "", popupMode: 0 },
              title: "Dash", buttons: Dialog.Ok },
            { tag: "markup name", rename: "<b>Tank</b>", args: { name: "<b>Tank</b>" },
              title: "<b>Tank</b>" },
        ]
    }

    function test_otherCalls(data) {
        if (data.rename)
            DashboardManager.dashboards.get(0).objectName = data.rename
        const call = Qt.createQmlObject("import zel.automation; AsyncProcedureCall {}", testCase)
        const args = Object.assign({ "@type": "popupDashboard" }, data.args)
        call.arguments = args
        const finished = spyComponent.createObject(testCase, { target: call,
                                                               signalName: "finished" })
        Programs.runAsyncProcedureCall(call)
        const popup = waitForPopup()
        compare(popup.title, data.title)
        compare(popup.header.textFormat, Text.PlainText)
        const only = data.buttons ?? Dialog.Close
        verify(popup.standardButton(only))
        if (only === Dialog.Close) {
            verify(!popup.standardButton(Dialog.Ok))
            mouseClick(popup.standardButton(Dialog.Close))
        } else {
            mouseClick(popup.standardButton(only))
        }
        // The result stands when finished comes, one turn after the popup went.
        finished.wait()
        compare(finished.count, 1)
        compare(call.result, { result: only !== Dialog.Close })
        call.destroy()
    }

    function test_stoppedProgramClosesPopup() {
        const program = seams.startProgram("Popup", "Automation.popupDashboard('Dash', 0); return 'x'", {})
        const popup = waitForPopup()
        const closed = spyComponent.createObject(testCase, { target: popup, signalName: "closed" })
        program.stop("Operator stopped it")
        tryCompare(closed, "count", 1)
        tryVerify(() => popups().length === 0)
        verify(seams.programResult.startsWith("exception: "), seams.programResult)
    }

    // A button on the popup's dashboard whose program shows another dashboard switches the
    // popup's view, not the tab's.
    function test_buttonShowsDashboardInPopup() {
        const role = AccountManager.newRoleProxy()
        role.manualControl = true
        AccountManager.activeRole.assign(role)
        role.destroy()
        DashboardManager.newDashboard()
        const second = DashboardManager.dashboards.get(1)
        second.objectName = "Second"
        const first = DashboardManager.dashboards.get(0)
        const tile = first.createTile({ "@type": "TileButton", "x": 0, "y": 0, "width": 200,
                                        "height": 100, "title": "Show" })
        tile.action.sequenceFromJson([{ "command": "SHOW_DASHBOARD",
                                        "parameters": { "dashboard": "Second" } }])
        seams.startProgram("Popup", "return String(Automation.popupDashboard('Dash', 0).result)",
                           {})
        const popup = waitForPopup()
        const popupEditor = findChild(popup.contentItem, "popupEditor")
        tryVerify(() => popup.opened)
        const container = findChild(popupEditor, "tileRepeater").itemAt(0)
        const button = container.tileView.button
        verify(button.enabled)
        mouseClick(button)
        tryCompare(popupEditor, "dashboard", second)
        compare(tab.activeDashboard, first)
        mouseClick(popup.standardButton(Dialog.Ok))
        tryCompare(seams, "programResult", "true")
    }
}
