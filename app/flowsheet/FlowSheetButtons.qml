import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.core
import app.flowsheet

// The floating panel that switches the flowsheet between viewing and manual control, previews
// flow while editing, and chooses direct or staged control. It keeps no state: every control
// shows and sets the FlowSheet's own, so that every view of the mode stays in step.
Control {
    id: buttons

    padding: 5
    background: ToolboxBackground {}

    contentItem: ColumnLayout {
        RowLayout {
            RadioButton {
                id: viewButton

                objectName: "viewButton"
                text: qsTr("View")
                // In Edit mode neither is checked.
                autoExclusive: false
                checked: FlowSheet.currentMode === FlowSheet.Normal
                hoverEnabled: true
                ToolTip.visible: viewButton.hovered
                ToolTip.text: qsTr("Shortcut: V")
                onToggled: FlowSheet.currentMode = FlowSheet.Normal
                // A click on the checked button leaves it checked.
                onClicked: viewButton.checked = Qt.binding(
                               () => FlowSheet.currentMode === FlowSheet.Normal)
            }

            RadioButton {
                id: controlButton

                objectName: "controlButton"
                text: qsTr("Control")
                autoExclusive: false
                enabled: AccountManager.activeRole.manualControl
                checked: FlowSheet.currentMode === FlowSheet.Control
                hoverEnabled: true
                ToolTip.visible: controlButton.hovered
                ToolTip.text: qsTr("Shortcut: C")
                onToggled: FlowSheet.currentMode = controlButton.checked ? FlowSheet.Control
                                                                         : FlowSheet.Normal
                onClicked: controlButton.checked = Qt.binding(
                               () => FlowSheet.currentMode === FlowSheet.Control)
            }
        }

        Switch {
            objectName: "previewSwitch"
            visible: FlowSheet.currentMode === FlowSheet.Edit
            text: qsTr("Preview flow")
            checked: FlowSheet.previewMode
            onToggled: FlowSheet.previewMode = checked
        }

        RowLayout {
            objectName: "controlRow"
            visible: FlowSheet.currentMode === FlowSheet.Control

            CheckBox {
                objectName: "directCheck"
                text: qsTr("Direct")
                checked: FlowSheet.directControl
                onToggled: FlowSheet.directControl = checked
            }

            Button {
                id: applyButton

                objectName: "applyButton"
                text: qsTr("Apply")
                enabled: !FlowSheet.directControl
                hoverEnabled: true
                ToolTip.visible: applyButton.hovered
                ToolTip.text: qsTr("Shortcut: Enter")
                onClicked: FlowSheet.controlModeApply()
            }
        }
    }
}
