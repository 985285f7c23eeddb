import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.icons

// An input field of the enclosing popup: the target, its default and description, and among
// the options the unit, read-only and the clamping of the typed value. Hidden rows keep what
// they store. The options exist only while expanded.
StatementBase {
    id: input

    readonly property var parms: input.statement ? input.statement.parameters : null
    readonly property bool readOnly: !!(input.parms && input.parms["readonly"])
    readonly property bool clampInput: !!(input.parms && input.parms["clampInput"])
    readonly property bool showClampProperties: input.clampInput && !input.readOnly

    StatementRectangle {
        objectName: "frame"
        statementBase: input

        ColumnLayout {
            spacing: 0

            RowLayout {
                objectName: "header"

                TextIcon {
                    objectName: "icon"
                    text: MaterialSymbols.input
                    color: Statements.palette.popup
                }
                Label {
                    text: qsTr("INPUT")
                }
                StatementExpressionEditor {
                    objectName: "paramField"
                    target: input.parms
                    property: "param"
                    placeholderText: qsTr("Parameter")
                }
                Label {
                    text: qsTr("DEFAULT")
                }
                StatementExpressionEditor {
                    objectName: "exprField"
                    target: input.parms
                    property: "expr"
                    placeholderText: qsTr("Expression")
                }
                Label {
                    text: qsTr("DESCRIPTION")
                }
                StatementExpressionEditor {
                    objectName: "descField"
                    target: input.parms
                    property: "desc"
                    placeholderText: qsTr("Description")
                }
                ExpandoButton {
                    id: expando

                    objectName: "expando"
                    target: input.parms
                    property: "expanded"
                }
            }

            Loader {
                objectName: "options"
                active: expando.checked
                visible: expando.checked
                Layout.leftMargin: 20
                Layout.bottomMargin: 2

                // The switches are not marked here: the change check finds the edited program
                // on closing.
                sourceComponent: GridLayout {
                    columns: 2

                    Label {
                        text: qsTr("Unit")
                        Layout.preferredWidth: 120
                    }
                    StatementTextField {
                        objectName: "unitField"
                        target: input.parms
                        property: "unit"
                        placeholderText: qsTr("Unit")
                    }
                    Switch {
                        id: readOnlySwitch

                        objectName: "readOnlySwitch"
                        text: qsTr("Read only")
                        checked: input.readOnly
                        Layout.columnSpan: 2
                        onToggled: input.parms["readonly"] = readOnlySwitch.checked
                    }
                    Switch {
                        id: clampSwitch

                        objectName: "clampSwitch"
                        text: qsTr("Clamp (limit) input")
                        checked: input.clampInput
                        visible: !input.readOnly
                        Layout.columnSpan: 2
                        onToggled: input.parms["clampInput"] = clampSwitch.checked
                    }
                    Label {
                        text: qsTr("Minimum value")
                        visible: input.showClampProperties
                    }
                    StatementExpressionEditor {
                        objectName: "minField"
                        visible: input.showClampProperties
                        target: input.parms
                        property: "clampInputMin"
                    }
                    Label {
                        text: qsTr("Maximum value")
                        visible: input.showClampProperties
                    }
                    StatementExpressionEditor {
                        objectName: "maxField"
                        visible: input.showClampProperties
                        target: input.parms
                        property: "clampInputMax"
                    }
                    Switch {
                        id: zeroSwitch

                        objectName: "clampToZeroSwitch"
                        text: qsTr("Clamp to zero")
                        checked: !!(input.parms && input.parms["clampToZero"])
                        visible: input.showClampProperties
                        Layout.columnSpan: 2
                        onToggled: input.parms["clampToZero"] = zeroSwitch.checked
                    }
                }
            }
        }
    }
}
