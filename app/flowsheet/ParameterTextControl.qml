import QtQuick
import FusionTweaks
import zel.core
import app.flowsheet

// The text row of control mode: a double tap opens a field over the row; what the field holds
// when editing finishes is written as display text at once under direct control, else kept
// (italic, orange frame) until the flowsheet's Apply. Each opening writes or stages once.
ParameterTextView {
    id: control

    // Direct control is read at the moment of the input, so switching it affects only the
    // inputs that follow.
    function input(text: string) {
        if (FlowSheet.directControl) {
            if (control.guiData)
                control.guiData.display = text
            control.edited = false
        } else {
            control.edited = true
            control.editedText = text
        }
    }

    color: control.palette.base
    border.width: 1
    border.color: control.edited ? "orange" : control.palette.highlight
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
                control.guiData.display = control.editedText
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
}
