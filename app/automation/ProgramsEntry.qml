import QtQuick
import app.core
import app.dialogs
import zel.automation
import zel.serialize
import zel.utils

// The project entry "programs.json": the process manager with its programs and triggers,
// written indented by 2 spaces, and the four special programs of a new project. It lives beside
// the window, not in the program builder page, so that programs load, save, mark the project
// and ask their questions whether or not that page was ever made. One that is no JSON is
// written back unchanged while the programs are as that left it, so that a save does not lose
// the programs of a damaged file; once the user changes the programs, a save replaces it, as
// the dialog at the load says.
ProjectEntry {
    id: entry

    // Where the dialogs of the load and of running programs open.
    property Item dialogParent: null

    name: "programs.json"
    part: Programs
    logTag: "automation"
    // The user is told in a dialog as well.
    unreadText: ""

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

    // Every edit recorded in a program's history marks the project, for the programs read from
    // the project as for those added later.
    function trackProgram(program) {
        if (program && program.sequence)
            ProjectManager.trackHistory(program.sequence.objectHistory)
    }

    onCleared: Programs.clear()
    onUnreadable: (problem) => {
        console.error("[automation] programs.json could not be read: " + problem)
        ZelDialogs.showOkCancelDialog(
            entry.dialogParent, qsTr("Programs not loaded"),
            qsTr("The automation programs of this project could not be read. Saving "
                 + "the project will replace them."))
    }

    // A new project starts with one empty program before the special ones: the program builder
    // opens that one.
    readonly property Connections projectCourse: Connections {
        target: ProjectManager

        function onNewProject() {
            Programs.newProgram()
            entry.createSpecialPrograms()
            Programs.init()
        }

        function onProjectLoaded() {
            Programs.init()
        }
    }

    readonly property Connections programsAdded: Connections {
        target: Programs.programs

        function onObjectAdded(program) {
            entry.trackProgram(program)
        }
    }

    // A program's question to the operator; it destroys itself when closed. Compiled at the first
    // question, so that its documents load with it, not with the window.
    function popupComponent() {
        return ZelQml.component("app.automation", "BasicPopup")
    }

    readonly property Connections programCalls: Connections {
        target: Programs

        function onRunAsyncProcedureCall(call) {
            const kind = call.arguments ? call.arguments["@type"] : undefined
            if (kind === "RequestUserCredentials") {
                ZelDialogs.customDialogHelper(entry.dialogParent, "app",
                                              "RequestUserCredentialsDialog", { apc: call })
            } else if (kind === "popup") {
                const component = entry.popupComponent()
                const popup = component ? component.createObject(
                                              ZelQml.windowOf(entry.dialogParent), { apc: call })
                                        : null
                if (popup)
                    popup.open()
            }
        }
    }

    Component.onCompleted: {
        for (let i = 0; i < Programs.programs.length; ++i)
            trackProgram(Programs.programs.get(i))
    }
}
