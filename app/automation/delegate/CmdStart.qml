import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.icons
import zel.automation

// A call of another program by name: one field per argument of the called program, where the
// result and the stop reason go, and whether the caller waits. The details exist only while
// the statement is expanded, so a collapsed call costs its header alone.
StatementBase {
    id: start

    readonly property var parms: start.statement ? start.statement.parameters : null
    readonly property bool async: !!(start.parms && start.parms["async"])
    // The program whose name is the stored one exactly, or none.
    readonly property Program selectedProgram: {
        const name = start.parms ? start.parms["program"] : undefined
        return Programs.getProgram(name === undefined || name === null ? "" : "" + name)
    }
    readonly property real zoom: start.HierarchyProperties.scale

    StatementRectangle {
        id: frame

        objectName: "frame"
        statementBase: start

        ColumnLayout {
            id: column

            spacing: 0
            width: Math.max(column.implicitWidth,
                            start.availableWidth / Math.max(start.zoom, 0.01) - 4)

            RowLayout {
                objectName: "header"
                Layout.fillWidth: true

                TextIcon {
                    objectName: "icon"
                    text: MaterialSymbols.play_arrow
                    color: Statements.palette.start
                }
                Label {
                    text: qsTr("START")
                }
                ProgramSelector {
                    objectName: "programField"
                    target: start.parms
                    property: "program"
                }
                Label {
                    objectName: "asyncLabel"
                    text: qsTr("ASYNCHRONOUSLY")
                    visible: start.async
                }
                Item {
                    Layout.fillWidth: true
                }
                ExpandoButton {
                    id: expando

                    objectName: "expando"
                    target: start.parms
                    property: "expanded"
                }
            }

            Loader {
                objectName: "details"
                active: expando.checked
                visible: expando.checked
                Layout.leftMargin: 20
                Layout.fillWidth: true

                sourceComponent: ColumnLayout {
                    objectName: "detailsColumn"

                    Repeater {
                        objectName: "arguments"
                        model: start.selectedProgram ? start.selectedProgram.arguments : null

                        StatementArgument {
                            required property QtObject object

                            objectName: "argument"
                            name: object ? object.name : ""
                            description: object ? object.description : ""
                            placeholderText: object ? object.defaultValue : ""
                            target: start.parms
                            property: "arg_" + name
                            Layout.fillWidth: true
                        }
                    }

                    DialogSeparator {
                        objectName: "resultSeparator"
                        visible: !start.async
                        Layout.fillWidth: true
                        Layout.rightMargin: 4
                    }
                    RowLayout {
                        objectName: "resultRow"
                        visible: !start.async
                        Layout.rightMargin: 4

                        Label {
                            text: qsTr("SET")
                        }
                        StatementExpressionEditor {
                            objectName: "resultField"
                            target: start.parms
                            property: "return_result"
                        }
                        Label {
                            text: qsTr("TO RETURN VALUE")
                        }
                    }
                    RowLayout {
                        objectName: "exceptionRow"
                        visible: !start.async
                        Layout.rightMargin: 4

                        Label {
                            text: qsTr("SET")
                        }
                        StatementExpressionEditor {
                            objectName: "exceptionField"
                            target: start.parms
                            property: "return_exception"
                        }
                        Label {
                            text: qsTr("TO STOP REASON")
                        }
                    }
                    DialogSeparator {
                        Layout.fillWidth: true
                    }
                    // Not marked here: the change check finds the edited program on closing.
                    Switch {
                        id: asyncSwitch

                        objectName: "asyncSwitch"
                        text: qsTr("Asynchronous")
                        checked: start.async
                        ToolTip.text: qsTr("Don't wait for the program to finish. The started "
                                           + "program runs concurrently with the current "
                                           + "program.") + " "
                                      + qsTr("It is recommended to look at other ways to "
                                             + "achieve concurrency first, such as bindings or "
                                             + "triggers, before enabling this option.")
                        ToolTip.visible: asyncSwitch.hovered

                        onToggled: {
                            if (start.parms)
                                start.parms["async"] = asyncSwitch.checked
                        }
                    }
                }
            }
        }
    }
}
