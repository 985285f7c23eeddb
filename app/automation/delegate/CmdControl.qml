import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.icons

// What is done to the controller of a process-value parameter: a setpoint, idle or its safe
// output. The mode box follows the stored mode, an undo included; a pick writes even the mode
// already stored and leaves the project mark to the change check of the program's history.
StatementSimple {
    id: cmdControl

    readonly property var parms: cmdControl.statement ? cmdControl.statement.parameters : null
    readonly property string mode: {
        const value = cmdControl.parms ? cmdControl.parms.mode : undefined
        return value === undefined || value === null ? "" : "" + value
    }

    TextIcon {
        objectName: "icon"
        text: MaterialSymbols.repeat
    }
    Label {
        text: "CONTROL"
    }
    StatementExpressionEditor {
        objectName: "paramField"
        target: cmdControl.parms
        property: "param"
        placeholderText: "PV/Input Parameter"
    }
    ComboBox {
        id: modeBox

        objectName: "modeBox"
        model: ["SETPOINT", "IDLE", "SAFE"]
        // The count brings the entries in: an index looked up before them would stay -1.
        currentIndex: modeBox.count > 0 ? modeBox.indexOfValue(cmdControl.mode) : -1

        onActivated: {
            if (cmdControl.parms)
                cmdControl.parms.mode = modeBox.currentValue
            // A pick replaced the binding: the box follows the stored mode again.
            modeBox.currentIndex = Qt.binding(() => modeBox.count > 0
                                                    ? modeBox.indexOfValue(cmdControl.mode) : -1)
        }
    }
    StatementExpressionEditor {
        objectName: "setpointField"
        target: cmdControl.parms
        property: "expr"
        placeholderText: "Setpoint Value"
        visible: cmdControl.mode === "SETPOINT"
    }
}
