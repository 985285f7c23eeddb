import QtQuick
import QtQuick.Controls
import FusionTweaks
import zel.core
import zel.serialize
import zel.automation
import zel.utils
import app.core
import app.dialogs
import app.dashboard

// The row of dashboard tabs under the dashboard page, in list order, then "+". Roles that may
// edit dashboards get a menu on each tab (rename, copy, order, hiding, properties, delete) and
// "+" with its Paste menu; the bar does not look at edit mode. Names are shown as plain text.
Row {
    id: root

    property Dashboard activeDashboard: null

    readonly property bool mayEdit: AccountManager.activeRole
                                    ? AccountManager.activeRole.editDashboard === true : false

    // Open rename fields; they go when the right to edit dashboards goes.
    signal closeRenameFields()

    onMayEditChanged: {
        if (!root.mayEdit)
            root.closeRenameFields()
    }

    function copyDashboard(dashboard) {
        const page = JsonContext.newContext(NameRegistry).toJson(dashboard)
        Clipboard.setJson(MimeType.dashboardPage, page)
    }

    // A copied page as a new last dashboard; only a page that is a dashboard is built. The new
    // dashboard, or null.
    function pasteDashboard() {
        const page = Clipboard.getJson(MimeType.dashboardPage)
        if (page === null || page === undefined)
            return null
        const type = typeof page === "object" && !Array.isArray(page) ? page["@type"] : undefined
        if (type !== "Dashboard") {
            console.warn(`A dashboard page of type "${String(type)}" cannot be pasted`)
            return null
        }
        const dashboard = JsonContext.newContext(NameRegistry).constructFromJson(
                              "", page, DashboardManager.dashboards)
        if (!(dashboard instanceof Dashboard)) {
            if (dashboard)
                dashboard.destroy()
            return null
        }
        DashboardManager.dashboards.append(dashboard)
        return dashboard
    }

    // Gives `dashboard` its new name and carries the name into the programs that named it.
    function renameDashboard(dashboard, newName) {
        if (!dashboard || !root.mayEdit)
            return
        const oldName = dashboard.objectName
        if (oldName === newName)
            return
        dashboard.objectName = newName
        const count = Programs.searchAndReplace([], ["dashboard"], oldName, newName)
        if (count > 0)
            console.debug(`${count} Ref(s) updated`)
    }

    // Deletes `dashboard` if it is still in the list and not the last one, passing the selection
    // to its neighbour when it was the shown one.
    function deleteDashboard(dashboard) {
        if (!root.mayEdit || !dashboard)
            return
        const list = DashboardManager.dashboards
        if (list.length <= 1)
            return
        let index = -1
        for (let i = 0; i < list.length; ++i) {
            if (list.get(i) === dashboard) {
                index = i
                break
            }
        }
        if (index < 0)
            return
        if (root.activeDashboard === dashboard)
            root.activeDashboard = list.get(index > 0 ? index - 1 : index + 1)
        list.removeOne(dashboard)
        ProjectManager.setShouldSave()
    }

    Component {
        id: renameDashboardComponent

        TextField {
            id: field

            required property Dashboard dashboard

            width: parent ? parent.width : implicitWidth
            text: ""
            Component.onCompleted: field.forceActiveFocus()
            onAccepted: {
                root.renameDashboard(field.dashboard, field.text)
                field.destroy()
            }
            Connections {
                target: root
                function onCloseRenameFields() {
                    field.destroy()
                }
            }
        }
    }

    Repeater {
        model: DashboardManager.dashboards

        Button {
            id: control

            required property Dashboard modelData
            required property int index

            checkable: true
            autoExclusive: true
            text: control.modelData ? control.modelData.objectName : ""
            visible: (control.modelData && control.modelData.visible)
                     || DashboardManager.showHiddenDashboards
            checked: root.activeDashboard !== null && root.activeDashboard === control.modelData
            contentItem: Label {
                text: control.text
                textFormat: Text.PlainText
                font: control.font
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }

            onToggled: {
                if (control.checked)
                    root.activeDashboard = control.modelData
            }
            // The user's click breaks the binding; the selection goes on following the bar.
            Connections {
                target: root
                function onActiveDashboardChanged() {
                    control.checked = root.activeDashboard !== null
                            && root.activeDashboard === control.modelData
                }
            }

            function openRenameField() {
                renameDashboardComponent.createObject(control, { dashboard: control.modelData })
            }

            MouseArea {
                anchors.fill: parent
                acceptedButtons: Qt.RightButton
                enabled: root.mayEdit
                onClicked: mouse => {
                    menuLoader.active = true
                    menuLoader.item.popup(control, mouse.x, mouse.y)
                }
            }

            Loader {
                id: menuLoader

                active: false
                sourceComponent: Menu {
                    id: menu

                    // After the entry's handler; the tab may be gone by then (Delete, Move).
                    onClosed: {
                        const loader = menuLoader
                        Qt.callLater(() => {
                            if (loader && loader.active !== undefined)
                                loader.active = false
                        })
                    }

                    MenuItem {
                        text: "Rename"
                        onTriggered: control.openRenameField()
                    }
                    MenuItem {
                        text: qsTr("Copy")
                        onTriggered: root.copyDashboard(control.modelData)
                    }
                    MenuItem {
                        text: "Move Right"
                        enabled: control.index < DashboardManager.dashboards.length - 1
                        onTriggered: {
                            DashboardManager.dashboards.move(control.index, control.index + 1)
                            ProjectManager.setShouldSave()
                        }
                    }
                    MenuItem {
                        text: "Move Left"
                        enabled: control.index > 0
                        onTriggered: {
                            DashboardManager.dashboards.move(control.index, control.index - 1)
                            ProjectManager.setShouldSave()
                        }
                    }
                    MenuItem {
                        text: "Hidden"
                        checkable: true
                        checked: control.modelData ? !control.modelData.visible : false
                        onToggled: {
                            control.modelData.visible = !checked
                            ProjectManager.setShouldSave()
                        }
                    }
                    MenuItem {
                        text: "Show hidden dashboards"
                        checkable: true
                        checked: DashboardManager.showHiddenDashboards
                        onToggled: {
                            DashboardManager.showHiddenDashboards = checked
                            ProjectManager.setShouldSave()
                        }
                    }
                    MenuItem {
                        text: "Properties..."
                        onTriggered: ZelDialogs.showPropertyEditorDialog(root, control.modelData,
                                                                         "Dashboard Properties")
                    }
                    MenuSeparator {}
                    MenuItem {
                        text: "Delete"
                        enabled: DashboardManager.dashboards.length > 1
                        onTriggered: {
                            // The dialog outlives the menu; the dashboard is found again at OK.
                            const bar = root
                            const dashboard = control.modelData
                            ZelDialogs.showOkCancelDialog(
                                bar, "Delete Dashboard",
                                "Are you sure you want to delete this dashboard?",
                                () => bar.deleteDashboard(dashboard))
                        }
                    }
                }
            }
        }
    }

    RoundButton {
        id: addButton
        objectName: "addDashboardButton"

        width: 24
        height: 24
        text: "+"
        visible: root.mayEdit

        onClicked: {
            if (!root.mayEdit)
                return
            DashboardManager.newDashboard()
            if (DashboardManager.dashboards.length === 1)
                root.activeDashboard = DashboardManager.dashboards.get(0)
        }

        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.RightButton
            onClicked: mouse => {
                addMenuLoader.active = true
                addMenuLoader.item.popup(addButton, mouse.x, mouse.y)
            }
        }

        // Made at the first right click and kept.
        Loader {
            id: addMenuLoader

            active: false
            sourceComponent: Menu {
                MenuItem {
                    text: qsTr("Paste")
                    onTriggered: root.pasteDashboard()
                }
            }
        }
    }
}
