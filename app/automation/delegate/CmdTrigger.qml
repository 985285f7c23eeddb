import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.core
import app.components
import app.icons

// Enables or disables a trigger by name; an enable also says for how long. The command tells
// the two apart and never changes for a statement.
StatementSimple {
    id: trigger

    readonly property var parms: trigger.statement ? trigger.statement.parameters : null
    readonly property bool enable: !!trigger.statement
                                   && trigger.statement.command === "TRIGGER ENABLE"
    readonly property bool timed: trigger.enable && !!trigger.parms
                                  && trigger.parms["scope"] === "Timeout"

    TextIcon {
        objectName: "icon"
        text: trigger.enable ? MaterialSymbols.notifications_active
                             : MaterialSymbols.notifications_off
    }
    Label {
        objectName: "commandLabel"
        text: trigger.statement ? trigger.statement.command : ""
    }
    ObjectNameSelector {
        objectName: "triggerField"
        type: "zel::Trigger"
        target: trigger.parms
        property: "trigger"
        placeholderText: qsTr("Trigger name")
    }
    EnumField {
        objectName: "scopeField"
        visible: trigger.enable
        target: trigger.enable ? trigger.parms : null
        property: "scope"
        textRole: "text"
        valueRole: "value"
        Layout.preferredWidth: 140
        model: ListModel {
            ListElement { text: qsTr("Until Program End"); value: "ProgramEnd" }
            ListElement { text: qsTr("Until Timeout"); value: "Timeout" }
            ListElement { text: qsTr("Indefinite"); value: "Indefinite" }
        }
    }
    // Written when editing finishes; every keystroke marks the project.
    StatementTextField {
        id: timeoutField

        objectName: "timeoutField"
        visible: trigger.timed
        placeholderText: qsTr("Timeout")
        rightPadding: unit.width + 10
        text: {
            const value = trigger.parms ? trigger.parms["timeout"] : undefined
            return value === undefined || value === null ? "" : "" + value
        }

        onEditingFinished: {
            if (!trigger.parms)
                return
            const stored = trigger.parms["timeout"]
            const shown = stored === undefined || stored === null ? "" : "" + stored
            if (timeoutField.text !== shown)
                trigger.parms["timeout"] = timeoutField.text
        }

        EmbeddedText {
            id: unit

            objectName: "unit"
            text: "s"
        }
    }
}
