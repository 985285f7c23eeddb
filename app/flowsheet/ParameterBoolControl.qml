import QtQuick
import QtQuick.Layouts
import FusionTweaks
import zel.core
import app.flowsheet

// The switch row of control mode for a parameter with a boolean value: a toggle is written at
// once under direct control, else kept until the flowsheet's Apply. A stale value is faded, and
// hovering the switch tells why, as it tells why a write did not reach the device.
Item {
    id: control

    required property Parameter param
    required property SymbolLabel symbolLabel
    property bool edited: false
    property bool editedState: false

    readonly property ParamGuiData guiData: control.param
                                            ? control.param.createComponent(Parameter.CID_Gui)
                                            : null
    // Why the last write did not reach the device, and why the value may no longer be the
    // instrument's; empty while neither holds.
    readonly property string note: {
        const error = control.param ? control.param.writeError : ""
        const notes = [error === "" ? "" : error.charAt(0).toUpperCase() + error.slice(1),
                       control.guiData && control.guiData.stale ? control.guiData.staleReason
                                                                : ""]
        return notes.filter(note => note !== "").join("\n")
    }

    // Direct control is read at the moment of the input.
    function input(state: bool) {
        if (FlowSheet.directControl) {
            control.write(state)
            control.edited = false
        } else {
            control.editedState = state
            control.edited = true
        }
    }

    // A refused write leaves the switch on the instrument's state; it says why at once.
    function write(state: bool) {
        control.param.value = state
        control.param.pollChanged()
        if (control.param.writeError !== "")
            toggle.ToolTip.show(control.note, 5000)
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
            opacity: control.guiData && control.guiData.stale ? 0.5 : 1
            hoverEnabled: true
            ToolTip.visible: toggle.hovered && control.note !== ""
            ToolTip.text: control.note
            checked: control.edited ? control.editedState
                                    : control.param !== null && control.param.poll === true
            onToggled: control.input(toggle.checked)

            Connections {
                target: FlowSheet
                enabled: control.edited

                function onControlModeApply() {
                    if (control.param)
                        control.write(control.editedState)
                    control.edited = false
                }
            }
        }
    }
}
