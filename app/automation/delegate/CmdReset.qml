import QtQuick
import FusionTweaks
import app.components
import app.icons

// Resets everything of a parameter, or only its filter, binding or value. The box follows the
// stored mode, an undo included, and shows no entry for a mode outside its list; a choice is
// not marked here, the change check finds it.
StatementSimple {
    id: reset

    readonly property var parms: reset.statement ? reset.statement.parameters : null
    readonly property string mode: reset.parms && reset.parms["mode"] !== undefined
                                   && reset.parms["mode"] !== null ? "" + reset.parms["mode"] : ""

    TextIcon {
        objectName: "icon"
        text: MaterialSymbols.repeat
    }
    Label {
        text: qsTr("RESET")
    }
    ComboBox {
        id: modeBox

        objectName: "modeBox"
        model: ["ALL", "FILTER", "BINDING", "VALUE"]
        currentIndex: modeBox.model.indexOf(reset.mode)

        onActivated: index => {
            const chosen = modeBox.model[index]
            if (reset.parms && chosen !== undefined && chosen !== reset.mode)
                reset.parms["mode"] = chosen
            // The choice stands only while stored: a box outside the list shows no entry again.
            modeBox.currentIndex = Qt.binding(() => modeBox.model.indexOf(reset.mode))
        }
    }
    StatementExpressionEditor {
        objectName: "paramField"
        target: reset.parms
        property: "param"
        placeholderText: qsTr("Parameter")
    }
}
