import QtQuick
import FusionTweaks
import QtQuick.Layouts
import app.core
import app.components
import app.icons
import zel.automation
import zel.utils

// One trigger in one row: its name, on or off, the condition as it is typed with the live
// state of it, how the condition fires, the program it runs, and removal and menu under the
// hardware-configuration right. The action's button belongs to the automation module, which
// comes after this one: it is made by module and type name. Every edit marks the project.
ListDelegateEditBase {
    id: delegate

    property QtObject trigger: delegate.modelObject instanceof Trigger ? delegate.modelObject
                                                                        : null
    readonly property alias actionButton: actionHolder.control

    dragActive: grip.dragActive

    function askRemoval() {
        return delegate.askToRemove(qsTr("Are you sure you want to remove this Trigger?"),
                                    () => delegate.trigger)
    }

    RowLayout {
        spacing: 4
        Layout.fillWidth: true

        ListDelegateGrip {
            id: grip

            objectName: "triggerGrip"
            row: delegate
        }

        Label {
            text: MaterialSymbols.edit_notifications
            font.family: MaterialSymbols.fontFamily
            font.pixelSize: 20
        }

        Label {
            objectName: "triggerObjectName"
            text: delegate.trigger?.objectName ?? ""
            textFormat: Text.PlainText
        }

        TextField {
            objectName: "triggerName"
            placeholderText: qsTr("Name")
            text: delegate.trigger?.name ?? ""
            onEditingFinished: {
                if (!delegate.trigger)
                    return
                delegate.trigger.name = text
                ProjectManager.setShouldSave()
            }
        }

        Switch {
            id: enabledSwitch

            objectName: "triggerEnabled"
            Layout.leftMargin: 10
            checked: !!delegate.trigger && delegate.trigger.enabled
            // Two fixed words, the same in every language.
            text: checked ? "ON" : "OFF"
            hoverEnabled: true
            ToolTip.visible: hovered
            ToolTip.text: qsTr("Enable or disable the trigger.") + "\n"
                          + qsTr("A disabled trigger will never activate.")
            onClicked: {
                if (!delegate.trigger)
                    return
                delegate.trigger.enabled = checked
                ProjectManager.setShouldSave()
            }
        }

        ExpressionEditor {
            id: condition

            objectName: "triggerCondition"
            expression: delegate.trigger?.expression ?? ""
            placeholderText: qsTr("Condition")
            Layout.fillWidth: true
            ToolTip.visible: hovered
            ToolTip.text: qsTr("The expression or parameter that should be watched.") + "\n"
                          + qsTr("Any non-zero result is interpreted as TRUE.")
            // The trigger takes the condition as it is typed.
            onExpressionEdited: {
                if (!delegate.trigger)
                    return
                delegate.trigger.expression = condition.text
                ProjectManager.setShouldSave()
            }
        }

        StatusIndicator {
            id: state

            objectName: "triggerState"
            active: !!delegate.trigger && !!delegate.trigger.value
            ToolTip.visible: state.hovered
            ToolTip.text: qsTr("The value (result) of the condition: TRUE (green) or FALSE (black)")
        }

        PropertyEditEnum {
            id: typeEditor

            objectName: "triggerType"
            target: delegate.trigger
            property: "type"
            type: "zel::Trigger::Type"
            installToolTip: false
            HoverHandler {
                id: typeHover
            }
            ToolTip.visible: typeHover.hovered
            ToolTip.text: qsTr("How changes in the condition should affect the trigger")
        }

        // A new trigger hands its program to the same button.
        LoadedControlHolder {
            id: actionHolder

            objectName: "triggerAction"
            module: "app.automation"
            typeName: "ProgramEditorButton"
            valueProperty: "program"
            value: delegate.trigger?.action ?? null
            HoverHandler {
                id: actionHover
            }
            ToolTip.visible: actionHover.hovered
            ToolTip.text: qsTr("Actions to be taken when the trigger is activated")
        }

        // Outside a list there is nothing to remove the trigger from.
        IconFlatButton {
            objectName: "triggerRemove"
            text: MaterialSymbols.close_small
            visible: delegate.model !== null && delegate.model !== undefined
            enabled: AccountManager.activeRole.hardwareConfiguration
            onClicked: delegate.askRemoval()
        }

        ListDelegateMenuButton {
            objectName: "triggerMenuButton"
            loaderName: "triggerMenuLoader"
            menuTarget: delegate.trigger
        }
    }
}
