import QtQuick
import QtQuick.Controls
import FusionTweaks
import zel.automation
import zel.serialize
import zel.utils
import app.core
import app.components
import app.dialogs
import app.icons
import app.dashboard

// The dashboard page of the main window: one dashboard in the editor, the tabs beneath it, and
// for roles that may edit dashboards the edit, full-window, pop-out and properties buttons. It
// carries out the programs' requests to show a dashboard or pop one up. The dashboards are read
// and written by the window's DashboardEntry, whose opening dashboard the page shows. For
// full-window mode the editor moves into the main window's stack, whose last child covers
// everything else.
FocusScope {
    id: tab

    required property Item mainStackLayout
    // The entry of the project's dashboards, held by the window.
    required property DashboardEntry entry
    property alias activeDashboard: editor.dashboard

    readonly property bool mayEdit: AccountManager.activeRole
                                    ? AccountManager.activeRole.editDashboard === true : false

    BackgroundStyle.color: editor.BackgroundStyle.color
    Keys.forwardTo: [editor]

    function openPopoutWindow() {
        if (!editor.dashboard)
            return null
        return popoutComponent.createObject(tab.Window.window, { dashboard: editor.dashboard })
    }

    function runCall(call) {
        const args = call.arguments
        const kind = args && typeof args === "object" ? args["@type"] : undefined
        if (kind !== "showDashboard" && kind !== "popupDashboard")
            return
        const name = typeof args.name === "string" ? args.name : null
        const dashboard = name !== null ? DashboardManager.find(name) : null
        if (!dashboard) {
            console.warn("Dashboard not found " + (name !== null ? name : String(args.name)))
            call.finished()
            return
        }
        if (kind === "showDashboard") {
            const handle = typeof args.dashboardViewHandle === "number"
                    ? args.dashboardViewHandle : 0
            let view = DashboardManager.view(handle)
            if (!view) {
                console.debug("Using default dashboard view")
                view = editor
            }
            view.dashboard = dashboard
            call.finished()
            return
        }
        if (!ZelDialogs.customDialogHelper(tab, "app.dashboard", "DashboardPopup", { apc: call }))
            call.finished()
    }

    // Shows the dashboard each project opens with, from the one open when the page is made.
    Connections {
        target: tab.entry

        function onOpened() {
            tab.activeDashboard = tab.entry.openedWith
        }
    }
    Component.onCompleted: tab.activeDashboard = tab.entry.openedWith

    Connections {
        target: Programs

        function onRunAsyncProcedureCall(call) {
            tab.runCall(call)
        }
    }

    Item {
        id: container
        objectName: "dashboardContainer"

        anchors.fill: parent
    }

    DashboardEditor {
        id: editor
        objectName: "dashboardEditor"

        // None until a project is made or read.
        dashboard: null
        parent: DashboardManager.fullscreen ? tab.mainStackLayout : container
        anchors.fill: DashboardManager.fullscreen ? undefined : parent
        enabled: editor.dashboard !== null
        focus: true

        onDashboardChanged: selectBar.activeDashboard = editor.dashboard

        Column {
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.topMargin: 10
            anchors.rightMargin: 10
            z: 10

            IconRoundButton {
                objectName: "editButton"
                text: MaterialSymbols.edit
                visible: tab.mayEdit
                checkable: true
                checked: DashboardManager.editMode
                onToggled: DashboardManager.editMode = checked
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Edit dashboard (E)")
            }
            IconRoundButton {
                objectName: "fullscreenButton"
                text: MaterialSymbols.fullscreen
                visible: tab.mayEdit
                checkable: true
                checked: DashboardManager.fullscreen
                onToggled: DashboardManager.fullscreen = checked
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Maximize dashboard (F)")
            }
            IconRoundButton {
                objectName: "popoutButton"
                text: MaterialSymbols.open_in_new
                visible: tab.mayEdit
                onClicked: tab.openPopoutWindow()
                ToolTip.visible: hovered
                ToolTip.text: "Open dashboard in new window"
            }
            IconRoundButton {
                objectName: "propertiesButton"
                text: MaterialSymbols.settings
                visible: tab.mayEdit
                onClicked: ZelDialogs.showPropertyEditorDialog(tab, editor.dashboard,
                                                               "Dashboard Properties")
                ToolTip.visible: hovered
                ToolTip.text: "Open dashboard properties"
            }
        }
    }

    DashboardSelectBar {
        id: selectBar
        objectName: "dashboardSelectBar"

        anchors.left: parent.left
        anchors.bottom: parent.bottom
        z: 1

        onActiveDashboardChanged: editor.dashboard = selectBar.activeDashboard
    }

    Component {
        id: popoutComponent

        PopoutWindow {
            id: popout

            required property Dashboard dashboard

            title: popout.dashboard ? popout.dashboard.objectName : ""
            color: popoutEditor.BackgroundStyle.color
            palette: tab.palette

            onDashboardChanged: {
                if (!popout.dashboard)
                    popout.close()
            }

            DashboardEditor {
                id: popoutEditor
                objectName: "popoutEditor"

                anchors.fill: parent
                dashboard: popout.dashboard
            }
        }
    }
}
