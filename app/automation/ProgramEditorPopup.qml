import QtQuick
import QtQuick.Controls
import FusionTweaks
import app.components
import app.core
import zel.automation
import zel.serialize
import zel.utils

// The modal editor of an action program (a trigger's or a button tile's): the program editor
// beside the statement menu. Every edit applies to the program at once; Close only closes. The
// program is not in the process manager's list, so the page's change check does not see it:
// the popup hands its history to the project itself.
DialogBase {
    id: popup

    required property Program program
    readonly property alias editor: editor
    readonly property alias statementMenu: statementMenu

    objectName: "programEditorPopup"
    modal: true
    title: qsTr("Action(s)")
    standardButtons: Dialog.Close

    Component.onCompleted: {
        if (popup.program && popup.program.sequence)
            ProjectManager.trackHistory(popup.program.sequence.objectHistory)
    }

    // A blueprint goes in at the shared cursor when it lies inside this program, else at its end;
    // the cursor then follows it.
    function insertStatement(statement) {
        const program = popup.program
        if (!program || !statement || !Permissions.canEditProgram(program))
            return
        let sequence = StatementTreeSelection.cursorSequence
        let index = StatementTreeSelection.cursorIndex
        if (!sequence || !ZelQml.isAncestorOf(program.sequence, sequence)) {
            sequence = program.sequence
            index = sequence.size
        }
        StatementTreeSelection.paste(sequence, index, JsonContext.newContext().toJson(statement))
        StatementTreeSelection.cursorSequence = sequence
        StatementTreeSelection.cursorIndex = index + 1
    }

    contentItem: SplitView {
        id: splitView

        implicitWidth: 1000
        implicitHeight: 600
        focus: true
        orientation: Qt.Horizontal
        handle: ZelSplitHandle {}
        Keys.forwardTo: [editor]

        ProgramEditor {
            id: editor

            program: popup.program
            activeEditor: true
            canEditProgram: {
                AccountManager.activeRole
                return Permissions.canEditProgram(popup.program)
            }
            SplitView.fillWidth: true
        }

        StatementMenu {
            id: statementMenu

            SplitView.preferredWidth: 300
            onDoubleClicked: s => popup.insertStatement(s)
        }
    }
}
