import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import zel.serialize
import zel.utils
import app.components
import app.core
import app.flowsheet
import app.icons

// The flowsheet page of the main window: the active page in a container, with the edit, pan and
// pop-out buttons at its top right and the page tabs below; key presses go to the container.
// It owns the project entry "flowsheetV2.json": the pages are emptied when the project is
// cleared, a new project starts with "Sheet 1", and the entry is read on load and written on
// save, indented by 2 spaces as the script's stringify writes it. A project without text in it
// is read from the oldest entry, "flowsheet.json", through the legacy importer; the next save
// writes "flowsheetV2.json" in its place. An entry that is no JSON, or one that gives no page,
// is written back unchanged by every save while the flowsheet is as that left it, so that a
// save does not lose the stored pages.
FocusScope {
    id: tab

    clip: true

    readonly property alias container: container
    readonly property alias selectBar: selectBar
    readonly property alias editButton: editButton
    readonly property alias panButton: panButton
    readonly property alias popoutButton: popoutButton

    Keys.forwardTo: [container]

    // A window of its own for the page the container shows; it keeps that page when the tab
    // shows another, and closes when the page is deleted.
    function openPopout() {
        const page = container.sheetSpace
        if (!page)
            return null
        return popoutComponent.createObject(tab.Window.window, { sheetSpace: page })
    }

    Component {
        id: popoutComponent

        PopoutWindow {
            id: popout

            required property SheetSpace sheetSpace

            color: tab.palette.base
            palette: tab.palette
            title: popout.sheetSpace ? popout.sheetSpace.name : ""
            onSheetSpaceChanged: {
                if (!popout.sheetSpace)
                    popout.close()
            }

            SheetSpaceContainer {
                objectName: "popoutContainer"
                anchors.fill: parent
                focus: true
                sheetSpace: popout.sheetSpace
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        SheetSpaceContainer {
            id: container

            objectName: "container"
            Layout.fillWidth: true
            Layout.fillHeight: true
            focus: true
            sheetSpace: FlowSheet.activeSheetSpace

            // A column in the corner, or a row where the page is too low for the column (the
            // window at its minimum height).
            Grid {
                objectName: "roundButtons"
                columns: container.height - 20 >= [editButton, panButton, popoutButton].reduce(
                             (sum, button) => sum + (button.visible ? button.height : 0), 0)
                         ? 1 : 3
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 10
                // The side panel takes the right edge while it shows: the buttons stand beside
                // it rather than over its fields.
                anchors.rightMargin: container.sidePanel.visible
                                     ? container.width - container.sidePanel.x + 10 : 10
                z: 10

                IconRoundButton {
                    id: editButton

                    objectName: "editButton"
                    text: MaterialSymbols.edit
                    visible: AccountManager.activeRole.hardwareConfiguration
                    checkable: true
                    checked: FlowSheet.currentMode === FlowSheet.Edit
                    onToggled: FlowSheet.currentMode = editButton.checked ? FlowSheet.Edit
                                                                          : FlowSheet.Normal
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Edit flowsheet (E)")
                }

                IconRoundButton {
                    id: panButton

                    objectName: "panButton"
                    text: MaterialSymbols.pan_tool
                    checkable: true
                    checked: !FlowSheet.lockPanZoom
                    onToggled: FlowSheet.lockPanZoom = !panButton.checked
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Pan and zoom using the right mouse button and scroll "
                                       + "wheel. Shortcut: P")
                }

                IconRoundButton {
                    id: popoutButton

                    objectName: "popoutButton"
                    text: MaterialSymbols.open_in_new
                    visible: AccountManager.activeRole.editDashboard
                    onClicked: tab.openPopout()
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Open flowsheet in external window.")
                }
            }
        }

        SheetSelectBar {
            id: selectBar

            objectName: "selectBar"
            Layout.fillWidth: true
        }
    }

    // A user change ends any edit or control session: the next user starts in Normal mode.
    Connections {
        target: AccountManager

        function onActiveUserChanged() {
            FlowSheet.currentMode = FlowSheet.Normal
        }
    }

    ProjectEntry {
        id: flowsheetEntry

        name: "flowsheetV2.json"
        part: FlowSheet
        logTag: "flowsheet"
        unreadText: "the flowsheet stays empty"

        onCleared: FlowSheet.clearAllSheets()
        // An entry that gives no page may hold what a later or foreign version wrote: kept as
        // stored until the user makes a page.
        onLoaded: {
            if (FlowSheet.allSheetSpaces.length === 0)
                flowsheetEntry.keepAsRead()
        }
        // Projects saved before the flowsheet existed hold neither entry: no page, and no parse
        // of an empty text to fail.
        onMissing: (storage) => {
            console.info("[flowsheet] Upgrading legacy flowsheet")
            flowsheetEntry.readOther(storage, "flowsheet.json", LegacyFlowsheetImporter)
        }
    }

    Connections {
        target: ProjectManager

        function onNewProject() {
            FlowSheet.createNewSheet("Sheet 1")
        }
    }
}
