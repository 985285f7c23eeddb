import QtQuick
import QtQuick.Controls
import app.components
import app.core
import app.dialogs
import zel.automation
import zel.serialize
import zel.utils

// The program builder page of the main window: the program list, the program editors side by
// side and the statement menu in one split view. It owns the project entry "programs.json": the
// process manager with its programs and triggers, written indented by 2 spaces, and the four
// special programs of a new project. It answers the requests of running programs that ask for a
// signature with the credentials dialog, and their popups with a popup dialog.
FocusScope {
    id: page

    // One entry per open editor, left to right; the same program may stand in several entries
    // (a split editor). The list owns no program and drops the entries of a deleted one.
    property ObjectListModel editors: ObjectListModel {}
    // Where statement insertion and program selection act; null exactly while no editor is open.
    property Item activeEditor: null

    readonly property alias programList: programList
    readonly property alias splitView: splitView
    readonly property alias statementMenu: statementMenu
    // The width of a split handle, which the editors' shares leave out.
    readonly property real handleWidth: 2

    Keys.forwardTo: [splitView, statementMenu]

    function loadTemplateProgram(json) {
        const program = JsonContext.newContext().constructFromJson("zel::Program", json, null)
        Programs.programs.append(program)
        return program
    }

    function specialTemplate(name, description, comment) {
        return {
            name: name,
            section: "System",
            description: description,
            hardwareRoleRequired: true,
            concurrent: false,
            idleOnStop: false,
            sequence: [{ command: "COMMENT", parameters: { desc: comment } }]
        }
    }

    function createSpecialPrograms() {
        Programs.startupProgram = loadTemplateProgram(specialTemplate(
            "System Startup", "This program is run when the system is connected.",
            "This program is run when the system is ready."))
        Programs.idleProgram = loadTemplateProgram(specialTemplate(
            "System Idle", "This program is run when the system is stopped.",
            "This program is run if the STOP button is pressed or another program is stopped.\n"
            + "The idle program automatially executes STOP UNRELATED PROGRAMS before running."))
        Programs.abortProgram = loadTemplateProgram(specialTemplate(
            "System Abort", "This program is run when the process is aborted.",
            "This program is run if the ABORT button is pressed.\n"
            + "The abort program automatially executes STOP UNRELATED PROGRAMS before running."))
        Programs.initProgram = loadTemplateProgram(specialTemplate(
            "System Initialize",
            "This program is run when the project is loaded, before triggers are run.",
            "This program is run when the project is loaded,\n"
            + "before the connections are established and before any triggers are run."))
    }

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

    // A program's question to the operator; it destroys itself when closed.
    Component {
        id: popupComponent

        BasicPopup {}
    }

    Connections {
        target: Programs

        function onRunAsyncProcedureCall(call) {
            const kind = call.arguments ? call.arguments["@type"] : undefined
            if (kind === "RequestUserCredentials") {
                ZelDialogs.customDialogHelper(page, "app", "RequestUserCredentialsDialog",
                                              { apc: call })
            } else if (kind === "popup") {
                const popup = popupComponent.createObject(ZelQml.windowOf(page), { apc: call })
                if (popup)
                    popup.open()
            }
        }
    }

    // Every edit recorded in a program's history marks the project, for the programs read from
    // the project as for those added later.
    function trackProgram(program) {
        if (program && program.sequence)
            ProjectManager.trackHistory(program.sequence.objectHistory)
    }

    Connections {
        target: Programs.programs

        function onObjectAdded(program) {
            page.trackProgram(program)
        }
    }

    Component.onCompleted: {
        for (let i = 0; i < Programs.programs.length; ++i)
            trackProgram(Programs.programs.get(i))
    }

    // "programs.json": one that is no JSON is written back unchanged while the programs are as
    // that left them, so that a save does not lose the programs of a damaged file. Once the user
    // changes the programs, a save replaces it, as the dialog at the load says.
    ProjectEntry {
        name: "programs.json"
        part: Programs
        logTag: "automation"
        // The user is told in a dialog as well.
        unreadText: ""

        onCleared: Programs.clear()
        onUnreadable: (problem) => {
            console.error("[automation] programs.json could not be read: " + problem)
            ZelDialogs.showOkCancelDialog(
                page, qsTr("Programs not loaded"),
                qsTr("The automation programs of this project could not be read. Saving "
                     + "the project will replace them."))
        }
    }

    Connections {
        target: ProjectManager

        function onNewProject() {
            programList.createNewProgram()
            page.createSpecialPrograms()
            Programs.init()
        }

        function onProjectLoaded() {
            Programs.init()
            programList.selectFirst()
        }
    }
}
