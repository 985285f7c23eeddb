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

    Connections {
        target: ProjectManager

        function onClear() {
            Programs.clear()
        }

        function onLoadFromZip(storage) {
            console.debug("[programs] load project")
            const data = storage.read("programs.json")
            if (ZelQml.byteArrayLength(data) === 0)
                return
            JsonContext.fromJson(Programs, JSON.parse(ZelQml.byteArrayToString(data)))
        }

        function onSaveToZip(storage) {
            console.debug("[programs] save")
            storage.write("programs.json",
                          ZelQml.stringToByteArray(JSON.stringify(JsonContext.toJson(Programs),
                                                                  null, 2)))
        }
    }
}
