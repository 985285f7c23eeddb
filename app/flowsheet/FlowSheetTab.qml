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
// The pages themselves are loaded and saved by the flowsheet entry beside the window
// (FlowSheetEntry), so this page may be made late or never.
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
}
