import QtQuick
import QtQuick.Layouts
import QtQuick.Controls.Fusion
import zel.core
import zel.net
import app.components
import app.core
import app.propertyeditor

// One controller of the Controllers tab: its state, its three parameters, its accumulator mode
// and, while batch control accumulates, the accumulator, its limit, the reset and the limit
// lamp. Everything is bound to the controller, so changes made elsewhere show at once; a
// controller that goes away leaves its row empty and disabled until the list drops the row.
// The margin and widths are those of the tab's column titles; both change together.
Rectangle {
    id: root

    required property Controller modelData
    required property int index

    enabled: root.modelData !== null && root.modelData.enabled
    implicitWidth: contents.implicitWidth
    implicitHeight: contents.implicitHeight

    RowLayout {
        id: contents

        EditEnumComboBox {
            id: stateBox

            objectName: "stateBox"
            Layout.leftMargin: 10
            Layout.preferredWidth: 80
            target: root.modelData
            property: "state"
            enumType: "zel::Controller::State"
            // A client that lost its server cannot set the server's controller.
            enabled: AccountManager.activeRole.manualControl && Net.plantState !== Net.PlantClosed
            ToolTip.visible: hovered && Net.plantState === Net.PlantClosed
            ToolTip.text: qsTr("The connection to %1 is lost: the plant cannot be commanded "
                               + "from here.").arg(Net.mirroredServer)
        }

        ParameterDelegateStatic {
            objectName: "inputRow"
            Layout.preferredWidth: 180
            param: root.modelData ? root.modelData.input : null
        }

        ParameterDelegateStatic {
            objectName: "setpointRow"
            Layout.preferredWidth: 180
            param: root.modelData ? root.modelData.setpoint : null
        }

        ParameterDelegateStatic {
            objectName: "outputRow"
            Layout.preferredWidth: 180
            param: root.modelData ? root.modelData.output : null
        }

        EditEnumComboBox {
            objectName: "modeBox"
            Layout.preferredWidth: 120
            target: root.modelData
            property: "accumulatorMode"
            enumType: "zel::Controller::AccumulatorMode"
            enabled: root.modelData !== null && root.modelData.batchControlEnabled
                     && AccountManager.activeRole.manualControl
        }

        Loader {
            id: batchLoader

            objectName: "batchLoader"
            active: root.modelData !== null && root.modelData.batchControlEnabled
                    && root.modelData.accumulatorMode !== Controller.Off
            visible: batchLoader.active

            sourceComponent: RowLayout {
                ParameterDelegateStatic {
                    objectName: "accumulatorRow"
                    Layout.preferredWidth: 180
                    param: root.modelData ? root.modelData.accumulator : null
                }

                ParameterDelegateStatic {
                    objectName: "limitRow"
                    Layout.preferredWidth: 180
                    param: root.modelData ? root.modelData.accumulatorLimit : null
                }

                Button {
                    objectName: "resetButton"
                    text: qsTr("Reset Accumulator")
                    onClicked: {
                        if (root.modelData)
                            root.modelData.resetAccumulator()
                    }
                }

                StatusIndicator {
                    id: limitLamp

                    objectName: "limitLamp"
                    Layout.preferredWidth: 12
                    Layout.preferredHeight: 12
                    active: root.modelData !== null && root.modelData.batchLimitReached
                    ToolTip.visible: limitLamp.hovered
                    ToolTip.text: qsTr("Batch Limit Reached")
                }
            }
        }
    }
}
