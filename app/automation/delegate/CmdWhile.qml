import QtQuick
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.icons
import zel.automation

// A loop: the framed header holds the condition; the body, a nested sequence, stands under it
// outside the frame, so that selection, tool tip and dragging belong to the header alone.
StatementBase {
    id: loop

    readonly property var parms: loop.statement ? loop.statement.parameters : null

    ColumnLayout {
        spacing: 0

        StatementRectangleSimple {
            objectName: "inner"
            statementBase: loop

            TextIcon {
                objectName: "icon"
                text: MaterialSymbols.replay
                color: Statements.palette.flowControl
            }
            Label {
                text: qsTr("WHILE")
            }
            StatementExpressionEditor {
                objectName: "conditionField"
                target: loop.parms
                property: "expr"
                placeholderText: qsTr("Condition")
            }
            Label {
                text: qsTr("DO")
            }
        }

        // The indent is not zoomed: nested levels step by the same amount at any scale.
        SequenceDelegate {
            id: body

            objectName: "body"
            Layout.leftMargin: 36
            sequence: loop.parms ? loop.parms["body"] : null
            availableWidth: Math.trunc(loop.statementDelegate
                                       ? loop.statementDelegate.availableWidth - body.x : 0)
            parentIsSelected: loop.statementDelegate ? !!loop.statementDelegate.selected : false
            program: loop.statementDelegate ? loop.statementDelegate.program : null
            siblings: loop.statementDelegate ? loop.statementDelegate.subSequenceDelegates : null
        }
    }
}
