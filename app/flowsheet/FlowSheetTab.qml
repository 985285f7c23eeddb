import QtQuick
import zel.serialize
import zel.utils
import app.core
import app.flowsheet

// The flowsheet page of the main window; its view is still to come.
// It owns the project entry "flowsheetV2.json": the pages are emptied when the project is
// cleared, a new project starts with "Sheet 1", and the entry is read on load and written on
// save, indented by 2 spaces as the script's stringify writes it. An entry that is no JSON
// leaves the flowsheet empty and is written back unchanged by the next save while no page has
// been made, so that a save does not lose the stored pages.
Item {
    id: tab

    // "flowsheetV2.json" as it was read when it was no JSON; see onSaveToZip.
    property var unreadEntry: null

    // A user change ends any edit or control session: the next user starts in Normal mode.
    Connections {
        target: AccountManager

        function onActiveUserChanged() {
            FlowSheet.currentMode = FlowSheet.Normal
        }
    }

    Connections {
        target: ProjectManager

        function onClear() {
            tab.unreadEntry = null
            FlowSheet.clearAllSheets()
        }

        function onNewProject() {
            FlowSheet.createNewSheet("Sheet 1")
        }

        function onLoadFromZip(storage) {
            const data = storage.read("flowsheetV2.json")
            // Projects of the oldest format hold only "flowsheet.json": it is left unread, so
            // the save keeps it as it was.
            if (ZelQml.byteArrayLength(data) === 0)
                return
            console.debug("[flowsheet] load project")
            // C++ reads the entry when it parses as JSON.parse would parse it; the script reads
            // the rest, and names what is wrong with an entry that is no JSON.
            if (JsonContext.fromJsonText(FlowSheet, data))
                return
            let json
            try {
                json = JSON.parse(ZelQml.byteArrayToString(data))
            } catch (error) {
                tab.unreadEntry = data
                console.warn("[flowsheet] could not read flowsheetV2.json: " + error.message)
                return
            }
            JsonContext.fromJson(FlowSheet, json)
        }

        function onSaveToZip(storage) {
            console.debug("[flowsheet] save project")
            if (FlowSheet.allSheetSpaces.length === 0) {
                if (tab.unreadEntry !== null)
                    storage.write("flowsheetV2.json", tab.unreadEntry)
                return
            }
            storage.write("flowsheetV2.json", JsonContext.toScriptJsonText(FlowSheet, 2))
        }
    }
}
