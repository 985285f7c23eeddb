import QtQuick
import QtQuick.Layouts
import FusionTweaks
import zel.core
import app.flowsheet

// The switch row of control mode for a parameter with a boolean value: a toggle is written at
// once under direct control, else kept until the flowsheet's Apply.
Item {
    id: control

    required property Parameter param
    required property SymbolLabel symbolLabel
    property bool edited: false
    property bool editedState: false

    // Direct control is read at the moment of the input.
    function input(state: bool) {
        if (FlowSheet.directControl) {
            control.param.value = state
            control.param.pollChanged()
            control.edited = false
        } else {
            control.editedState = state
            control.edited = true
        }
    }

    implicitWidth: contents.implicitWidth + 2
    implicitHeight: contents.implicitHeight

    RowLayout {
        id: contents

        anchors.fill: parent
        anchors.leftMargin: 2
        anchors.rightMargin: 2
        spacing: 2

        ParameterLabel {
            objectName: "caption"
            param: control.param
            symbolLabel: control.symbolLabel
        }

        Switch {
            id: toggle

            objectName: "switch"
            Layout.leftMargin: -5
            Layout.alignment: Qt.AlignRight | Qt.AlignVCenter
            padding: 0
            checked: control.edited ? control.editedState
                                    : control.param !== null && control.param.poll === true
            onToggled: control.input(toggle.checked)

            Connections {
                target: FlowSheet
                enabled: control.edited

                function onControlModeApply() {
                    if (control.param) {
                        control.param.value = control.editedState
                        control.param.pollChanged()
                    }
                    control.edited = false
                }
            }
        }
    }
}
