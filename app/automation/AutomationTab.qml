import QtQuick
import app.core
import app.dialogs
import zel.automation
import zel.serialize
import zel.utils

// The program builder page of the main window. It owns the project entry "programs.json": the
// process manager with its programs and triggers, written indented by 2 spaces. The page itself
// is still empty. It answers the requests of running programs that ask for a signature with the
// credentials dialog.
Item {
    id: page

    Connections {
        target: Programs

        function onRunAsyncProcedureCall(call) {
            const kind = call.arguments ? call.arguments["@type"] : undefined
            if (kind === "RequestUserCredentials")
                ZelDialogs.customDialogHelper(page, "app", "RequestUserCredentialsDialog",
                                              { apc: call })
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

    // "programs.json" as it was read when it was no JSON: written back unchanged while no program
    // has been added, so that a save does not lose the programs of a damaged file.
    property var unreadEntry: null

    Connections {
        target: ProjectManager

        function onClear() {
            page.unreadEntry = null
            Programs.clear()
        }

        function onLoadFromZip(storage) {
            console.debug("[programs] load project")
            const data = storage.read("programs.json")
            if (ZelQml.byteArrayLength(data) === 0)
                return
            // C++ reads the entry when it parses as JSON.parse would parse it; the script reads
            // the rest, and names what is wrong with an entry that is no JSON.
            if (JsonContext.fromJsonText(Programs, data))
                return
            let json
            try {
                json = JSON.parse(ZelQml.byteArrayToString(data))
            } catch (error) {
                page.unreadEntry = data
                console.warn(`[programs] "programs.json" is not valid JSON (${error.message});`
                             + " the programs stay as for a new project")
                return
            }
            JsonContext.fromJson(Programs, json)
        }

        function onSaveToZip(storage) {
            console.debug("[programs] save")
            if (page.unreadEntry !== null && Programs.programs.length === 0) {
                console.warn("[programs] \"programs.json\" is kept as it was: it could not be read")
                storage.write("programs.json", page.unreadEntry)
                return
            }
            storage.write("programs.json", JsonContext.toScriptJsonText(Programs, 2))
        }
    }
}
