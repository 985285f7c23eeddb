import QtQuick
import app.core
import app.dashboard

// The project entry "dashboard.json": the dashboards are emptied when the project is cleared, a
// new project starts with one blank dashboard, and a missing entry, or one that is no JSON
// object, leaves one blank dashboard in its place. It holds the dashboard a project opens with,
// which the dashboard page shows when it is made and whenever a project opens; it lives beside
// the window, not in that page, so that the dashboards load and save whether or not the page
// was ever made.
ProjectEntry {
    id: dashboardEntry

    // The dashboard the project opened with; null until a project is made or read.
    property Dashboard openedWith: null

    // A project was made or read: the page turns to openedWith.
    signal opened()

    function openFirst() {
        const list = DashboardManager.dashboards
        dashboardEntry.openedWith = list.length > 0 ? list.get(0) : null
        dashboardEntry.opened()
    }

    // After an entry that could not be read: one blank dashboard stands in for it.
    function startBlank() {
        DashboardManager.clear()
        DashboardManager.newDashboard()
        dashboardEntry.openFirst()
    }

    name: "dashboard.json"
    part: DashboardManager
    logTag: "dashboard"
    objectOnly: true
    unreadText: "the project starts with a blank dashboard"

    onCleared: DashboardManager.clear()
    onMissing: dashboardEntry.startBlank()
    onUnreadable: dashboardEntry.startBlank()
    onLoaded: dashboardEntry.openFirst()

    readonly property Connections projectCourse: Connections {
        target: ProjectManager

        function onNewProject() {
            DashboardManager.newDashboard()
            dashboardEntry.openFirst()
        }
    }

    // A user change ends any edit of the dashboards.
    readonly property Connections userChange: Connections {
        target: AccountManager

        function onActiveUserChanged() {
            DashboardManager.editMode = false
        }
    }
}
