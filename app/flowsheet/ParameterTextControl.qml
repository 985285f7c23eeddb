import QtQuick
import FusionTweaks
import zel.core
import app.components
import app.flowsheet

// The text row of control mode: a double tap opens a field over the row; what the field holds
// when editing finishes is written as display text at once under direct control, else kept
// (italic, orange frame) until the flowsheet's Apply. Each opening writes or stages once.
// Text that gives no value writes nothing; the row is framed red with the reason in a note
// below it until the next input.
ParameterTextView {
    id: control

    // Why the last text written was not; empty after a write.
    property string refusal: ""

    function write(text: string) {
        control.refusal = control.guiData ? control.guiData.writeDisplay(text) : ""
    }

    // Direct control is read at the moment of the input, so switching it affects only the
    // inputs that follow.
    function input(text: string) {
        control.refusal = ""
        if (FlowSheet.directControl) {
            control.write(text)
            control.edited = false
        } else {
            control.edited = true
            control.editedText = text
        }
    }

    color: control.palette.base
    border.width: 1
    border.color: control.refusal !== "" ? refusalNote.frameColor
                                         : control.edited ? "orange" : control.palette.highlight
    radius: 4

    TapHandler {
        gesturePolicy: TapHandler.ReleaseWithinBounds
        onDoubleTapped: textInputControl.active = true
    }

    Connections {
        target: FlowSheet
        enabled: control.edited

        function onControlModeApply() {
            if (control.guiData) {
                control.write(control.editedText)
                control.guiData.displayChanged()
            }
            control.edited = false
        }
    }

    Loader {
        id: textInputControl

        objectName: "textInputControl"
        anchors.centerIn: parent
        active: false

        sourceComponent: TextField {
            id: field

            // Removing the field takes its focus, which reports the end of editing once more.
            property bool _finished: false

            renderType: Text.QtRendering
            Component.onCompleted: {
                field.text = control.edited ? control.editedText
                                            : control.guiData ? control.guiData.display : ""
                field.selectAll()
                field.forceActiveFocus()
            }
            onEditingFinished: {
                if (field._finished)
                    return
                field._finished = true
                control.input(field.text)
                textInputControl.active = false
            }
        }
    }

    RefusalNote {
        id: refusalNote

        objectName: "refusalNote"
        reason: control.refusal
    }
}
