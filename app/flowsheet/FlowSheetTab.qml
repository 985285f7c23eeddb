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
// writes "flowsheetV2.json" in its place. An entry that is no JSON leaves the flowsheet empty
// and is written back unchanged by the next save while no page has been made, so that a save
// does not lose the stored pages.
FocusScope {
    id: tab

    clip: true

    // The entry that was read and was no JSON, as { name, data }; see onSaveToZip.
    property var unreadEntry: null

    readonly property alias container: container
    readonly property alias selectBar: selectBar
    readonly property alias editButton: editButton
    readonly property alias panButton: panButton
    readonly property alias popoutButton: popoutButton

    Keys.forwardTo: [container]

    // Reads the entry `name` into `target` (the flowsheet, or the importer of the oldest
    // form). C++ reads the entry when it parses as JSON.parse would parse it; the script reads
    // the rest, and names what is wrong with an entry that is no JSON.
    function readEntry(target, name, data) {
        if (JsonContext.fromJsonText(target, data))
            return
        let json
        try {
            json = JSON.parse(ZelQml.byteArrayToString(data))
        } catch (error) {
            tab.unreadEntry = { name: name, data: data }
            console.warn("[flowsheet] could not read " + name + ": " + error.message)
            return
        }
        JsonContext.fromJson(target, json)
    }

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

    Connections {
        target: ProjectManager

        function onClear() {
            tab.unreadEntry = null
            FlowSheet.clearAllSheets()
        }

        function onNewProject() {
            FlowSheet.createNewSheet("Sheet 1")
        }

        function onLoadFromZip(storage) {
            const data = storage.read("flowsheetV2.json")
            if (ZelQml.byteArrayLength(data) !== 0) {
                console.debug("[flowsheet] load project")
                tab.readEntry(FlowSheet, "flowsheetV2.json", data)
                // An entry that gives no page may hold what a later or foreign version wrote:
                // kept as stored until the user makes a page.
                if (FlowSheet.allSheetSpaces.length === 0)
                    tab.unreadEntry = { name: "flowsheetV2.json", data: data }
                return
            }
            console.info("[flowsheet] Upgrading legacy flowsheet")
            // Projects saved before the flowsheet existed hold neither entry: no page, and no
            // parse of an empty text to fail.
            const legacy = storage.read("flowsheet.json")
            if (ZelQml.byteArrayLength(legacy) === 0)
                return
            tab.readEntry(LegacyFlowsheetImporter, "flowsheet.json", legacy)
        }

        function onSaveToZip(storage) {
            console.debug("[flowsheet] save project")
            if (FlowSheet.allSheetSpaces.length === 0 && tab.unreadEntry !== null) {
                storage.write(tab.unreadEntry.name, tab.unreadEntry.data)
                return
            }
            storage.write("flowsheetV2.json", JsonContext.toScriptJsonText(FlowSheet, 2))
        }
    }
}
