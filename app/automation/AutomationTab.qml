import QtQuick
import QtQuick.Controls
import app.components
import app.core
import zel.automation
import zel.serialize
import zel.utils

// The program builder page of the main window: the program list, the program editors side by
// side and the statement menu in one split view. The programs themselves are loaded, saved and
// answered by the programs entry beside the window (ProgramsEntry), so the page may be made
// late or never.
FocusScope {
    id: page

    // One entry per open editor, left to right; the same program may stand in several entries
    // (a split editor). The list owns no program and drops the entries of a deleted one.
    property ObjectListModel editors: ObjectListModel {}
    // Where statement insertion and program selection act; null exactly while no editor is open.
    property Item activeEditor: null
    // Until the page opens a program of its own project (see openFirstProgramOnce).
    property bool firstProgramPending: true

    readonly property alias programList: programList
    readonly property alias splitView: splitView
    readonly property alias statementMenu: statementMenu
    // The width of a split handle, which the editors' shares leave out.
    readonly property real handleWidth: 2

    Keys.forwardTo: [splitView, statementMenu]

    function openProgram(program) {
        if (page.activeEditor) {
            page.editors.set(page.activeEditor.index, program)
            return
        }
        if (!page.editors.contains(program))
            page.editors.append(program)
    }

    // A blueprint statement of the menu goes in at the shared cursor when it lies inside the
    // active program, else at the end of its root sequence; the cursor then follows it.
    function insertStatement(statement) {
        if (!page.activeEditor || !statement)
            return
        const program = page.activeEditor.program
        if (!program || !Permissions.canEditProgram(program))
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

    SplitView {
        id: splitView

        anchors.fill: parent
        orientation: Qt.Horizontal
        handle: ZelSplitHandle {}

        ProgramList {
            id: programList

            SplitView.preferredWidth: 250
            onProgramSelected: program => page.openProgram(program)
        }

        StatementMenu {
            id: statementMenu

            SplitView.preferredWidth: 300
            onDoubleClicked: s => page.insertStatement(s)
        }
    }

    Instantiator {
        id: editorInstantiator

        model: page.editors
        delegate: ProgramEditor {
            id: programEditor

            required property QtObject modelData
            required property int index

            program: modelData
            clip: true
            activeEditor: page.activeEditor === programEditor
            selectProgramFunc: programList.selectProgram
            allowSaveLoad: false
            canSplitAndClose: true
            canEditProgram: {
                AccountManager.activeRole
                return Permissions.canEditProgram(programEditor.program)
            }
            SplitView.fillWidth: true
            // Only the first editor fills; the others would keep their width and push the
            // statement menu out of the page. Each takes its share of what the program list
            // and the menu leave, 300 at most, until a handle is dragged.
            SplitView.preferredWidth: {
                const others = programList.SplitView.preferredWidth
                        + statementMenu.SplitView.preferredWidth
                        + (splitView.count - 1) * page.handleWidth
                const share = (splitView.width - others) / Math.max(1, page.editors.length)
                return Math.max(SplitView.minimumWidth, Math.min(300, Math.floor(share)))
            }
            SplitView.minimumWidth: 100

            onActiveFocusChanged: {
                if (!activeFocus)
                    return
                page.activeEditor = programEditor
                programList.selectProgram(programEditor.program)
            }
            onSplitEditor: page.editors.insert(programEditor.index + 1, programEditor.program)
            onClose: page.editors.remove(programEditor.index)
        }

        onObjectAdded: (index, editor) => {
            splitView.insertItem(index + 1, editor)
            // Tab follows the item tree: the editor goes in after its left neighbour there too,
            // so that the keyboard meets the panes in the order they are shown.
            ZelQml.stackAfter(editor, splitView.itemAt(index))
            page.activeEditor = editor
            editor.forceActiveFocus()
        }
        onObjectRemoved: (index, editor) => {
            if (page.activeEditor === editor) {
                if (index > 0)
                    page.activeEditor = editorInstantiator.objectAt(index - 1)
                else if (page.editors.length > index)
                    page.activeEditor = editorInstantiator.objectAt(index)
                else
                    page.activeEditor = null
            }
            // The instantiator owns the editor and destroys it; the view only lets go of it.
            for (let i = 0; i < splitView.count; ++i) {
                if (splitView.itemAt(i) === editor) {
                    splitView.takeItem(i)
                    break
                }
            }
        }
    }

    Connections {
        target: ProjectManager

        // A new project's programs entry has made its one empty program first.
        function onNewProject() {
            page.firstProgramPending = false
            const program = Programs.programs.length > 0 ? Programs.programs.get(0) : null
            if (!program)
                return
            programList.selectProgram(program)
            page.openProgram(program)
        }

        function onProjectLoaded() {
            page.firstProgramPending = false
            programList.selectFirst()
        }
    }

    // Made after a project has loaded, the page opens its first program as a load does, once it
    // shows: an editor takes the focus, which a page made ahead must leave where it is.
    function openFirstProgramOnce() {
        if (!firstProgramPending || !visible)
            return
        firstProgramPending = false
        programList.selectFirst()
    }

    onVisibleChanged: openFirstProgramOnce()
    Component.onCompleted: openFirstProgramOnce()
}
