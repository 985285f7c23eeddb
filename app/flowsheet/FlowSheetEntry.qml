import QtQuick
import app.core
import app.flowsheet

// The project entry "flowsheetV2.json": the pages are emptied when the project is cleared, a
// new project starts with "Sheet 1", and the entry is read on load and written on save, indented
// by 2 spaces as the script's stringify writes it. A project without text in it is read from the
// oldest entry, "flowsheet.json", through the legacy importer; the next save writes
// "flowsheetV2.json" in its place. An entry that is no JSON, or one that gives no page, is
// written back unchanged by every save while the flowsheet is as that left it, so that a save
// does not lose the stored pages. It lives beside the window, not in the flowsheet page, so that
// the pages load and save whether or not that page was ever made.
ProjectEntry {
    id: flowsheetEntry

    name: "flowsheetV2.json"
    part: FlowSheet
    logTag: "flowsheet"
    unreadText: "the flowsheet stays empty"

    onCleared: FlowSheet.clearAllSheets()
    // An entry that gives no page may hold what a later or foreign version wrote: kept as
    // stored until the user makes a page.
    onLoaded: {
        if (FlowSheet.allSheetSpaces.length === 0)
            flowsheetEntry.keepAsRead()
    }
    // Projects saved before the flowsheet existed hold neither entry: no page, and no parse
    // of an empty text to fail.
    onMissing: (storage) => {
        console.info("[flowsheet] Upgrading legacy flowsheet")
        flowsheetEntry.readOther(storage, "flowsheet.json", LegacyFlowsheetImporter)
    }

    readonly property Connections projectCourse: Connections {
        target: ProjectManager

        function onNewProject() {
            FlowSheet.createNewSheet("Sheet 1")
        }
    }

    // A user change ends any edit or control session: the next user starts in Normal mode.
    readonly property Connections userChange: Connections {
        target: AccountManager

        function onActiveUserChanged() {
            FlowSheet.currentMode = FlowSheet.Normal
        }
    }
}
