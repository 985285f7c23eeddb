import QtQuick
import FusionTweaks
import app.components
import app.icons

// Drives a parameter from one value to another in steps, over a total duration in seconds.
// Every value is an expression.
StatementSimple {
    id: ramp

    readonly property var parms: ramp.statement ? ramp.statement.parameters : null

    TextIcon {
        objectName: "icon"
        text: MaterialSymbols.repeat
        color: Statements.palette.wait
    }
    Label {
        text: qsTr("RAMP")
    }
    StatementExpressionEditor {
        objectName: "paramField"
        target: ramp.parms
        property: "param"
        placeholderText: qsTr("PV/Input Parameter")
    }
    Label {
        text: qsTr("FROM")
    }
    StatementExpressionEditor {
        objectName: "fromField"
        target: ramp.parms
        property: "from"
        placeholderText: qsTr("From")
    }
    Label {
        text: qsTr("TO")
    }
    StatementExpressionEditor {
        objectName: "toField"
        target: ramp.parms
        property: "to"
        placeholderText: qsTr("To")
    }
    Label {
        text: qsTr("STEP SIZE")
    }
    StatementExpressionEditor {
        id: stepField

        objectName: "stepField"
        target: ramp.parms
        property: "step"
        placeholderText: qsTr("Step Size (Increment)")
        // One text for the translators, both lines in it.
        ToolTip.text: qsTr("Increase the value of the setpoint by this amount, each step.\n"
                           + "To use a fixed number of steps, divide the ramp range by that "
                           + "number.")
        ToolTip.visible: stepField.hovered
    }
    Label {
        text: qsTr("DURATION")
    }
    StatementExpressionEditor {
        id: durationField

        objectName: "durationField"
        target: ramp.parms
        property: "duration"
        placeholderText: qsTr("Total Duration [s]")
        ToolTip.text: qsTr("Total duration of the whole ramp process, in seconds.")
        ToolTip.visible: durationField.hovered
    }
}
