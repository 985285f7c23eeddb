import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.icons
import zel.automation

// One ELSE IF clause of an IF statement: its header (a frame of the IF statement) and its
// indented branch, with the clause menu that moves, inserts and removes clauses. Each of those
// operations is one undo step of the program's history; a statement outside any history (a
// menu blueprint) is changed all the same, without one. None of them marks the project itself.
ColumnLayout {
    id: clause

    required property int index
    required property StatementBase statementBase
    readonly property Item statementDelegate: clause.statementBase
                                              ? clause.statementBase.statementDelegate : null
    readonly property string prefix: "elseif_" + clause.index
    readonly property string keySeq: clause.prefix + "_seq"
    readonly property string keyCond: clause.prefix + "_cond"
    readonly property Statement statement: clause.statementDelegate
                                           ? clause.statementDelegate.statement
                                           : (clause.statementBase
                                              ? clause.statementBase.statement : null)
    readonly property var parameters: clause.statement ? clause.statement.parameters : null

    spacing: 0

    function _seqKey(i) {
        return "elseif_" + i + "_seq"
    }
    function _condKey(i) {
        return "elseif_" + i + "_cond"
    }
    function _count() {
        const n = Math.floor(Number(clause.parameters.elseif_count))
        return isFinite(n) ? Math.max(0, n) : 0
    }
    function _openCluster() {
        const history = clause.statement.objectHistory
        return history ? history.createCluster(clause) : null
    }

    // Moves clause `from`'s sequence and condition to clause `to`; a missing one leaves the
    // destination without one too.
    function copy(parms, to, from) {
        const taken = clause.statement.takeObject(clause._seqKey(from))
        parms[clause._seqKey(to)] = taken ? taken : undefined
        parms[clause._condKey(to)] = parms[clause._condKey(from)]
    }

    function removeIndex(clauseIndex) {
        if (!clause.parameters)
            return
        const parms = clause.parameters
        const n = clause._count()
        const lastSeq = clause._seqKey(n - 1)
        const lastCond = clause._condKey(n - 1)
        const cluster = clause._openCluster()
        for (let i = clauseIndex; i <= n - 2; ++i)
            clause.copy(parms, i, i + 1)
        // The new count re-creates every clause row, this one included: nothing below refers
        // to the row.
        parms.elseif_count = n - 1
        parms[lastSeq] = undefined
        parms[lastCond] = undefined
        if (cluster)
            cluster.dispose()
    }

    function insertIndex(clauseIndex) {
        if (!clause.parameters)
            return
        const parms = clause.parameters
        const cluster = clause._openCluster()
        const n = clause._count()
        for (let i = n; i >= clauseIndex + 1; --i)
            clause.copy(parms, i, i - 1)
        parms[clause._seqKey(clauseIndex)] = Programs.newSequence(clause.statement)
        parms[clause._condKey(clauseIndex)] = ""
        parms.elseif_count = n + 1
        if (cluster)
            cluster.dispose()
    }

    function moveIndex(clauseIndexFrom, clauseIndexTo) {
        if (!clause.parameters)
            return
        let a = clauseIndexFrom
        let b = clauseIndexTo
        if (a > b)
            [a, b] = [b, a]
        if (a === b)
            return
        const parms = clause.parameters
        const n = clause._count()
        if (b >= n || a < 0)
            return
        const cluster = clause._openCluster()
        const taken = clause.statement.takeObject(clause._seqKey(a))
        const condition = parms[clause._condKey(a)]
        for (let i = a; i < b; ++i)
            clause.copy(parms, i, i + 1)
        parms[clause._seqKey(b)] = taken ? taken : undefined
        parms[clause._condKey(b)] = condition
        if (cluster)
            cluster.dispose()
    }

    StatementRectangleSimple {
        objectName: "clauseHeader"
        statementBase: clause.statementBase
        Layout.fillWidth: true

        Label {
            text: "ELSE IF"
        }
        StatementExpressionEditor {
            objectName: "condition"
            target: clause.parameters
            property: clause.keyCond
            placeholderText: "Condition"
        }
        Label {
            text: "THEN"
        }
        IconToolButton {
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
                    objectName: "clauseMenu"
                    parent: menuLoader

                    MenuItem {
                        objectName: "moveUpItem"
                        text: "Move Up"
                        onTriggered: clause.moveIndex(clause.index, clause.index - 1)
                    }
                    MenuItem {
                        objectName: "moveDownItem"
                        text: "Move Down"
                        onTriggered: clause.moveIndex(clause.index, clause.index + 1)
                    }
                    MenuSeparator {}
                    MenuItem {
                        objectName: "insertBelowItem"
                        text: "Insert ELSE IF Below"
                        onTriggered: clause.insertIndex(clause.index + 1)
                    }
                    MenuSeparator {}
                    MenuItem {
                        objectName: "removeItem"
                        text: "Remove"
                        onTriggered: clause.removeIndex(clause.index)
                    }
                }
            }
        }
    }

    SequenceDelegate {
        id: branchView

        objectName: "branchView"
        Layout.leftMargin: 36
        sequence: {
            const value = clause.parameters ? clause.parameters[clause.keySeq] : null
            return value instanceof Sequence ? value : null
        }
        availableWidth: (clause.statementDelegate ? clause.statementDelegate.availableWidth
                                                  : clause.statementBase.availableWidth)
                        - branchView.x
        parentIsSelected: clause.statementDelegate ? clause.statementDelegate.selected : false
        program: clause.statementDelegate ? clause.statementDelegate.program
                                          : clause.statementBase.program
        siblings: clause.statementDelegate ? clause.statementDelegate.subSequenceDelegates
                                           : undefined
    }
}
