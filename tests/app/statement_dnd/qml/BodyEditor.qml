import QtQuick
import FusionTweaks
import app.automation.delegate

// A block statement's editor for these tests alone: a frame with the command (it carries the
// drag area) and, below, the view of the statement's "body" with its own drop zones.
StatementBase {
    id: block

    Column {
        spacing: Statements.lineSpacing

        StatementRectangle {
            objectName: "header"
            statementBase: block
            width: block.availableWidth

            Text {
                text: block.statement ? block.statement.command : ""
            }
        }

        SequenceDelegate {
            objectName: "body"
            x: 20
            sequence: block.statement ? block.statement.parameters.body : null
            availableWidth: block.availableWidth - 20
            parentIsSelected: block.statementDelegate ? block.statementDelegate.selected : false
            program: block.program
            siblings: block.statementDelegate ? block.statementDelegate.subSequenceDelegates
                                              : null
        }
    }
}
