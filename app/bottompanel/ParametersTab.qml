import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Fusion
import app.components
import app.core
import app.icons
// The module's own native types are reached through its import.
import app.bottompanel

// The first page of the bottom panel: one parameter group per section, left to right and
// wrapped into rows, under a tool bar that shows control status, switches the edit mode in
// which sections are added, renamed and filled by drag and drop, and filters the unnamed
// section's group (except while it holds parameters new to the project) and hidden parameters.
// A group filtered out gets no model and so builds no rows; the others build only the rows in
// the view.
Page {
    id: root

    readonly property bool editMode: editmodeCheckbox.checked
                                     && AccountManager.activeRole.editDashboard
    readonly property bool showControlStatus: showControlStatusCheckBox.checked

    onEditModeChanged: ParamSelectionModel.clear()

    background: Rectangle {
        color: root.palette.base
    }

    header: ToolBar {
        id: toolbar

        RowLayout {
            anchors.fill: parent

            Label {
                text: qsTr("Parameters")
                font.italic: true
            }

            ToolButton {
                id: showControlStatusCheckBox

                objectName: "showControlStatusCheckBox"
                text: "PID"
                font.bold: true
                checkable: true
                enabled: AccountManager.activeRole.manualControl
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Show Control Status")
            }

            IconToolButton {
                id: editmodeCheckbox

                objectName: "editmodeCheckbox"
                text: MaterialSymbols.edit
                pixelSize: 16
                checkable: true
                enabled: AccountManager.activeRole.editDashboard
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Edit sections")
                // After the state has changed, so that a section added and left empty goes at
                // the next toggle either way.
                onToggled: ParameterSectionList.removeEmptySections()
            }

            IconToolButton {
                id: addNewSectionButton

                objectName: "addNewSectionButton"
                text: MaterialSymbols.add
                pixelSize: 16
                visible: root.editMode
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Add new section")
                onClicked: ParameterSectionList.addSection("New Section")
            }

            IconToolButton {
                id: showUnsectionedButton

                objectName: "showUnsectioned"
                checkable: true
                pixelSize: 16
                text: showUnsectionedButton.checked ? MaterialSymbols.filter_list_off
                                              : MaterialSymbols.filter_list
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Show unsectioned parameters")
            }

            IconToolButton {
                id: showHiddenButton

                objectName: "showHidden"
                checkable: true
                pixelSize: 16
                text: showHiddenButton.checked ? MaterialSymbols.visibility
                                         : MaterialSymbols.visibility_off
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Show hidden parameters")
            }

            Item {
                Layout.fillWidth: true
            }
        }
    }

    Connections {
        target: ProjectManager

        function onClear() {
            ParameterSectionList.clear()
        }

        // What a project brings is placed in one go when it has been read.
        function onProjectAboutToLoad() {
            ParameterSectionList.holdPlacement()
        }

        function onProjectLoaded() {
            ParameterSectionList.placeHeld()
        }
    }

    FlickableWithScrollBars {
        id: flickable

        objectName: "parametersFlickable"
        anchors.fill: parent
        clip: true
        followFocus: true
        contentWidth: paramFlow.implicitWidth
        contentHeight: paramFlow.implicitHeight

        FlexFlow {
            id: paramFlow

            objectName: "paramFlow"
            width: root.width
            padding: 2
            spacing: 2
            maxRowHeight: root.width
            flow: FlexFlow.LeftToRight

            Repeater {
                model: ParameterSectionList.sections.model

                ParameterGroupDelegate {
                    required property ParameterSection modelData

                    objectName: "parameterGroup"
                    showControlStatus: root.showControlStatus
                    // The filter itself, not the effective visibility, which also follows the
                    // page's: a page out of sight keeps its rows. A parameter just added
                    // without a section shows the unnamed group whatever the filter says, so
                    // that it appears where its maker looks.
                    readonly property bool shown: (modelData !== null && modelData.name !== "")
                                                  || showUnsectionedButton.checked
                                                  || (modelData !== null && modelData.holdsNew)

                    showHidden: showHiddenButton.checked
                    parentEditMode: root.editMode
                    visible: shown
                    title: modelData ? modelData.name : ""
                    model: shown && modelData ? modelData.parameters.model : null
                    parentWidth: Math.trunc(paramFlow.width)
                }
            }
        }
    }
}
