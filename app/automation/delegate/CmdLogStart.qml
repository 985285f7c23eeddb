import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.core
import app.icons
import zel.automation
import zel.history

// Starts a history log: its file-name prefix, interval, timestamp and default parameters among
// the options (made only while shown), and the optional body whose LOG PARAMETER statements add
// parameters. The body stays in view while the options are closed.
StatementBase {
    id: logStart

    property var parms: logStart.statement ? logStart.statement.parameters : null
    readonly property var body: logStart.parms ? logStart.parms.body : undefined
    readonly property bool hasBody: logStart.body !== undefined && logStart.body !== null

    StatementRectangle {
        id: inner

        objectName: "inner"
        statementBase: logStart

        ColumnLayout {
            spacing: 0

            RowLayout {
                objectName: "header"

                TextIcon {
                    objectName: "icon"
                    text: MaterialSymbols.note
                }
                Label {
                    text: "LOG START"
                }
                Item {
                    Layout.fillWidth: true
                }
                ExpandoButton {
                    id: expandButton

                    objectName: "expandButton"
                    target: logStart.parms
                    property: "expanded"
                }
            }

            Loader {
                objectName: "options"
                active: expandButton.checked
                visible: active
                Layout.leftMargin: 20

                sourceComponent: ColumnLayout {
                    RowLayout {
                        Label {
                            text: "Log filename prefix (can include a path)"
                        }
                        StatementExpressionEditor {
                            objectName: "prefixField"
                            target: logStart.parms
                            property: "expr"
                            placeholderText: "Filename expression"
                        }
                    }
                    RowLayout {
                        Label {
                            text: "Log interval [s]"
                        }
                        StatementExpressionEditor {
                            objectName: "intervalField"
                            target: logStart.parms
                            property: "logInterval"
                            placeholderText: String(HistoryManager.defaultLogInterval)
                        }
                    }
                    Switch {
                        id: timestampSwitch

                        objectName: "timestampSwitch"
                        text: "Append a timestamp to the filename"
                        checked: !!(logStart.parms && logStart.parms.appendTimestamp)

                        onToggled: {
                            logStart.parms.appendTimestamp = timestampSwitch.checked
                            ProjectManager.setShouldSave()
                            // The toggle replaced the binding: the switch follows the key again.
                            timestampSwitch.checked = Qt.binding(
                                        () => !!(logStart.parms && logStart.parms.appendTimestamp))
                        }
                    }
                    Switch {
                        id: defaultsSwitch

                        objectName: "defaultsSwitch"
                        text: "Log default (pre-selected) parameters"
                        checked: !!(logStart.parms && logStart.parms.includeDefaults)

                        onToggled: {
                            logStart.parms.includeDefaults = defaultsSwitch.checked
                            ProjectManager.setShouldSave()
                            defaultsSwitch.checked = Qt.binding(
                                        () => !!(logStart.parms && logStart.parms.includeDefaults))
                        }
                    }
                    Switch {
                        id: bodySwitch

                        objectName: "bodySwitch"
                        text: "Log additional parameters (Specified below)"
                        checked: logStart.hasBody

                        onToggled: {
                            logStart.parms.body = bodySwitch.checked
                                    ? Programs.newSequence(logStart.statement) : undefined
                            ProjectManager.setShouldSave()
                            bodySwitch.checked = Qt.binding(() => logStart.hasBody)
                        }
                    }
                }
            }
        }
    }

    Loader {
        id: bodyLoader

        objectName: "bodyLoader"
        active: logStart.hasBody
        visible: active
        anchors.top: inner.bottom
        x: 36

        sourceComponent: SequenceDelegate {
            objectName: "bodyView"
            sequence: logStart.body instanceof Sequence ? logStart.body : null
            availableWidth: (logStart.statementDelegate ? logStart.statementDelegate.availableWidth
                                                        : logStart.availableWidth) - bodyLoader.x
            parentIsSelected: logStart.statementDelegate ? logStart.statementDelegate.selected
                                                         : false
            program: logStart.statementDelegate ? logStart.statementDelegate.program
                                                : logStart.program
            siblings: logStart.statementDelegate ? logStart.statementDelegate.subSequenceDelegates
                                                 : undefined
        }
    }
}
