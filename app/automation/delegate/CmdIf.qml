import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.icons
import zel.automation

// An IF statement: its condition, the THEN branch, any number of ELSE IF clauses and an optional
// ELSE branch, each branch an indented sequence. Every header row is a frame of this statement,
// so each selects, drags and colours the whole IF. The menu's two operations leave the project
// mark to the change check of the program's history.
StatementBase {
    id: cmdIf

    property var parms: cmdIf.statement ? cmdIf.statement.parameters : null
    readonly property bool hasElse: !!(cmdIf.parms && cmdIf.parms["else"])
    // Whole clauses only: a stored count that is negative, fractional, not a number or not
    // finite shows what it can of it, never an error.
    readonly property int clauseCount: {
        const n = Math.floor(Number(cmdIf.parms ? cmdIf.parms.elseif_count : 0))
        return isFinite(n) ? Math.max(0, n) : 0
    }

    // A sequence stored under `key`, or null for an absent key or anything else found there.
    function sequenceAt(key) {
        const value = cmdIf.parms ? cmdIf.parms[key] : null
        return value instanceof Sequence ? value : null
    }

    function toggleElse() {
        if (!cmdIf.parms)
            return
        if (cmdIf.hasElse)
            cmdIf.parms["else"] = undefined
        else
            cmdIf.parms["else"] = Programs.newSequence(cmdIf.statement)
    }

    // The new clause gets no condition key: its field shows the placeholder.
    function addElseIf() {
        if (!cmdIf.parms)
            return
        const n = cmdIf.clauseCount
        cmdIf.parms["elseif_" + n + "_seq"] = Programs.newSequence(cmdIf.statement)
        cmdIf.parms.elseif_count = n + 1
    }

    ColumnLayout {
        id: column

        objectName: "column"
        spacing: 0

        StatementRectangleSimple {
            objectName: "ifHeader"
            statementBase: cmdIf
            Layout.fillWidth: true

            TextIcon {
                objectName: "icon"
                text: MaterialSymbols.alt_route
                color: Statements.palette.flowControl
            }
            Label {
                text: "IF"
            }
            StatementExpressionEditor {
                objectName: "condition"
                target: cmdIf.parms
                property: "expr"
                placeholderText: "Condition"
            }
            Label {
                text: "THEN"
            }
            IconToolButton {
                id: menuButton

                objectName: "menuButton"
                text: MaterialSymbols.more_vert
                padding: 0

                onClicked: {
                    menuLoader.active = true
                    menuLoader.item.popup()
                }

                // Made at the first click and kept for as long as the row exists.
                Loader {
                    id: menuLoader

                    objectName: "menuLoader"
                    active: false

                    sourceComponent: Menu {
                        objectName: "ifMenu"
                        parent: menuLoader

                        MenuItem {
                            objectName: "elseItem"
                            text: cmdIf.hasElse ? "Remove ELSE clause" : "Add ELSE clause"
                            onTriggered: cmdIf.toggleElse()
                        }
                        MenuItem {
                            objectName: "addElseIfItem"
                            text: "Add ELSE IF clause"
                            onTriggered: cmdIf.addElseIf()
                        }
                    }
                }
            }
        }

        SequenceDelegate {
            id: thenView

            objectName: "thenView"
            Layout.leftMargin: 36
            sequence: cmdIf.sequenceAt("then")
            availableWidth: (cmdIf.statementDelegate ? cmdIf.statementDelegate.availableWidth
                                                      : cmdIf.availableWidth) - thenView.x
            parentIsSelected: cmdIf.statementDelegate ? cmdIf.statementDelegate.selected : false
            program: cmdIf.statementDelegate ? cmdIf.statementDelegate.program : cmdIf.program
            siblings: cmdIf.statementDelegate ? cmdIf.statementDelegate.subSequenceDelegates
                                              : undefined
        }

        Repeater {
            objectName: "clauses"
            model: cmdIf.clauseCount

            CmdIfElseIfDelegate {
                statementBase: cmdIf
                Layout.fillWidth: true
            }
        }

        Loader {
            objectName: "elseLoader"
            active: cmdIf.hasElse
            visible: cmdIf.hasElse
            Layout.fillWidth: true

            sourceComponent: ColumnLayout {
                spacing: 0

                StatementRectangleSimple {
                    objectName: "elseHeader"
                    statementBase: cmdIf
                    Layout.fillWidth: true

                    Label {
                        text: "ELSE"
                    }
                }

                SequenceDelegate {
                    id: elseView

                    objectName: "elseView"
                    Layout.leftMargin: 36
                    sequence: cmdIf.sequenceAt("else")
                    availableWidth: (cmdIf.statementDelegate
                                     ? cmdIf.statementDelegate.availableWidth
                                     : cmdIf.availableWidth) - elseView.x
                    parentIsSelected: cmdIf.statementDelegate ? cmdIf.statementDelegate.selected
                                                              : false
                    program: cmdIf.statementDelegate ? cmdIf.statementDelegate.program
                                                     : cmdIf.program
                    siblings: cmdIf.statementDelegate
                              ? cmdIf.statementDelegate.subSequenceDelegates : undefined
                }
            }
        }
    }
}
