import QtQuick
import QtQuick.Dialogs
import QtQuick.Layouts
import FusionTweaks
import app.components
import app.core
import app.dialogs
import app.icons
import zel.automation
import zel.core
import zel.serialize
import zel.utils

// The project's programs, grouped by section and narrowed by a filter on their names: where
// programs are added, copied, deleted, imported from and exported to program files (".zels"),
// and where the automation settings open. The pane keeps no program data: everything lives in
// the process manager's list. Picking a row announces the program through programSelected.
DropArea {
    id: pane

    signal programSelected(Program program)

    readonly property Program selectedProgram: listView.currentItem
                                               ? listView.currentItem.program : null

    // What the four file dialogs are opened with.
    readonly property var importDialogProperties: ({
        title: qsTr("Import Program"),
        nameFilters: ["ZEL Program File (*.zels)"],
        fileMode: FileDialog.OpenFile
    })
    readonly property var exportDialogProperties: ({
        title: qsTr("Export Program"),
        nameFilters: ["ZEL program file (*.zels)"],
        fileMode: FileDialog.SaveFile
    })
    readonly property var importMultipleDialogProperties: ({
        title: qsTr("Import Multiple Programs"),
        nameFilters: ["ZEL Program File (*.zels)"],
        fileMode: FileDialog.OpenFiles
    })
    readonly property var exportAllDialogProperties: ({ objectName: "exportAllDialog" })

    function createNewProgram() {
        const program = Programs.newProgram()
        pane.selectProgram(program)
        pane.programSelected(program)
    }

    // Never announces: the properties dialog and the editors call it to follow a program.
    function selectProgram(p) {
        const row = filteredProgramsModel.indexOf(p)
        listView.currentIndex = row
    }

    function selectFirst() {
        if (filteredProgramsModel.rowCount() === 0)
            return
        const program = filteredProgramsModel.get(0)
        pane.selectProgram(program)
        pane.programSelected(program)
    }

    function copySelected() {
        const program = pane.selectedProgram
        if (!program)
            return
        ProjectManager.setShouldSave()
        const copy = Programs.duplicateProgram(program)
        copy.name = qsTr("Copy of %1").arg(copy.name)
        pane.selectProgram(copy)
        pane.programSelected(copy)
    }

    function deleteSelected(asker) {
        const program = pane.selectedProgram
        if (!program)
            return
        ZelDialogs.showOkCancelDialog(asker, qsTr("Delete program"),
                                      qsTr("The program \"%1\" is permanently removed.")
                                      .arg(program.name), () => {
            // Gone meanwhile (another project loaded): nothing left to remove.
            if (!program)
                return
            ProjectManager.setShouldSave()
            Programs.removeProgram(program)
        })
    }

    // The program a file holds, read by a fresh context; null, with the user told, for a file
    // that holds none.
    function readProgramFile(path) {
        return ProgramFiles.readProgram(path, pane)
    }

    // `name`, or the first of "name (1)", "name (2)", ... that no program of the project bears.
    function freeName(name) {
        let candidate = name
        for (let n = 1; Programs.programs.indexOfName(candidate) !== -1; ++n)
            candidate = `${name} (${n})`
        return candidate
    }

    function importProgram(path) {
        const program = pane.readProgramFile(path)
        if (!program)
            return
        ProjectManager.setShouldSave()
        program.name = pane.freeName(program.name)
        Programs.programs.append(program)
        pane.selectProgram(program)
        pane.programSelected(program)
    }

    // A program of an existing name takes that program's place; the selection stays.
    function importPrograms(paths) {
        for (let i = 0; i < paths.length; ++i) {
            ProjectManager.setShouldSave()
            const program = pane.readProgramFile(paths[i])
            if (!program)
                continue
            const index = Programs.programs.indexOfName(program.name)
            if (index !== -1) {
                console.info("[automation] Replacing " + program.name)
                // The list lets go of the old program without stopping or deleting it.
                const old = Programs.programs.get(index)
                old.stop("Program replaced")
                Programs.programs.set(index, program)
                ZelQml.objectDeleteLater(old)
            } else {
                console.info("[automation] Adding " + program.name)
                Programs.programs.append(program)
            }
        }
    }

    function exportProgram(path) {
        const program = pane.selectedProgram
        if (!program)
            return
        ProgramFiles.write(path, JsonContext.newContext().toJson(program), pane)
    }

    // Every program of the project, whatever the filter shows, in a file of its own in
    // `folder` (programs whose names make one file name are told apart by a number); one
    // message then lists what was written and what could not be.
    function exportAllPrograms(folder) {
        console.info("[automation] Export all programs to " + folder)
        const context = JsonContext.newContext()
        const names = []
        for (let i = 0; i < Programs.programs.length; ++i)
            names.push(Programs.programs.get(i).name)
        const files = ProgramFiles.uniqueFileNames(names)
        const written = []
        const failed = []
        for (let i = 0; i < files.length; ++i) {
            const file = folder + "/" + files[i]
            console.info("[automation] Exporting " + file)
            if (ProgramFiles.write(file, context.toJson(Programs.programs.get(i)), null))
                written.push(files[i])
            else
                failed.push(files[i])
        }
        if (files.length === 0)
            return
        if (written.length > 0)
            Zel.debugLog.logSaved("[automation] %1 program(s) exported to %2"
                                  .arg(written.length).arg(File.toNativeSeparators(folder)),
                                  folder + "/" + written[0])
        let text = qsTr("%n program(s) written to %1", "", written.length)
                   .arg(File.toNativeSeparators(folder))
        if (written.length > 0)
            text += ":\n" + written.join("\n")
        if (failed.length > 0)
            text += "\n\n" + qsTr("These programs could not be written:") + "\n"
                    + failed.join("\n")
        ZelDialogs.showMessageDialog(pane, failed.length > 0 ? qsTr("Export failed")
                                                             : qsTr("Programs exported"), text)
    }

    function openImportDialog() {
        ZelDialogs.showOpenFileDialog(pane, Object.assign({}, pane.importDialogProperties),
                                      dialog => pane.importProgram(
                                          File.urlToPath(dialog.selectedFile)))
    }

    function openExportDialog() {
        ZelDialogs.showOpenFileDialog(pane, Object.assign({}, pane.exportDialogProperties),
                                      dialog => pane.exportProgram(
                                          File.urlToPath(dialog.selectedFile)))
    }

    function openImportMultipleDialog() {
        ZelDialogs.showOpenFileDialog(pane,
                                      Object.assign({}, pane.importMultipleDialogProperties),
                                      dialog => {
            const paths = []
            for (let i = 0; i < dialog.selectedFiles.length; ++i)
                paths.push(File.urlToPath(dialog.selectedFiles[i]))
            pane.importPrograms(paths)
        })
    }

    function openExportAllDialog() {
        ZelDialogs.showFolderDialog(pane, Object.assign({}, pane.exportAllDialogProperties),
                                    dialog => pane.exportAllPrograms(
                                        File.urlToPath(dialog.selectedFolder)))
    }

    // Drops that no row takes end here, so that nothing dragged falls through the pane.
    onDropped: drop => drop.acceptProposedAction()

    NamedObjectListProxyModel {
        id: namedProgramsModel
        sourceModel: Programs.programs
    }

    SearchableParameterModel {
        id: filteredProgramsModel
        objectName: "filteredProgramsModel"
        sourceModel: namedProgramsModel
        sortBySection: true
        filterString: filterField.text
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ToolBar {
            Layout.fillWidth: true

            RowLayout {
                anchors.fill: parent
                spacing: 0

                IconToolButton {
                    id: menuButton
                    objectName: "menuButton"
                    text: MaterialSymbols.menu
                    checked: menuLoader.active && !!menuLoader.item && menuLoader.item.visible

                    onClicked: {
                        menuLoader.active = true
                        menuLoader.item.open()
                    }

                    // Made at the first click and kept; it opens just below the button.
                    Loader {
                        id: menuLoader
                        objectName: "menuLoader"
                        active: false
                        y: menuButton.height

                        sourceComponent: Menu {
                            objectName: "programListMenu"
                            parent: menuLoader

                            MenuItem {
                                objectName: "exportAllItem"
                                text: "&Export All Programs..."
                                onTriggered: pane.openExportAllDialog()
                            }
                            MenuItem {
                                objectName: "importMultipleItem"
                                text: "&Import Multiple Programs..."
                                onTriggered: pane.openImportMultipleDialog()
                            }
                            MenuItem {
                                objectName: "automationSettingsItem"
                                text: "&Automation Settings..."
                                enabled: AccountManager.activeRole.hardwareConfiguration
                                onTriggered: ZelDialogs.showPropertyEditorDialog(
                                                 pane, Programs, "Automation Settings")
                            }
                        }
                    }
                }

                IconToolButton {
                    objectName: "addButton"
                    text: MaterialSymbols.add
                    ToolTip.visible: hovered && enabled
                    ToolTip.text: qsTr("Add a new program")
                    onClicked: {
                        ProjectManager.setShouldSave()
                        pane.createNewProgram()
                    }
                }

                IconToolButton {
                    objectName: "copyButton"
                    text: MaterialSymbols.copy_all
                    enabled: pane.selectedProgram !== null
                    ToolTip.visible: hovered && enabled
                    ToolTip.text: qsTr("Create a copy of the selected program")
                    onClicked: pane.copySelected()
                }

                IconToolButton {
                    id: deleteButton
                    objectName: "deleteButton"
                    text: MaterialSymbols.x_delete
                    enabled: pane.selectedProgram !== null
                    ToolTip.visible: hovered && enabled
                    ToolTip.text: qsTr("Permanently remove selected program from project")
                    onClicked: pane.deleteSelected(deleteButton)
                }

                IconToolButton {
                    objectName: "importButton"
                    text: MaterialSymbols.file_open
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Import a program from file")
                    onClicked: pane.openImportDialog()
                }

                IconToolButton {
                    objectName: "exportButton"
                    text: MaterialSymbols.save
                    enabled: pane.selectedProgram !== null
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Export a program to file")
                    onClicked: pane.openExportDialog()
                }

                Item {
                    Layout.fillWidth: true
                }
            }
        }

        TextField {
            id: filterField
            objectName: "filterField"
            Layout.fillWidth: true
            placeholderText: "Filter"
            ToolTip.visible: hovered
            ToolTip.text: "Filter the list of programs. Press Esc to clear the filter."
            Keys.onEscapePressed: filterField.clear()
        }

        ListView {
            id: listView
            objectName: "programListView"

            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.preferredHeight: 150
            clip: true
            focus: true
            activeFocusOnTab: true
            boundsBehavior: Flickable.StopAtBounds
            model: filteredProgramsModel
            currentIndex: -1
            highlightMoveDuration: 0
            highlightResizeDuration: 0
            ScrollBar.vertical: ScrollBar {
                policy: ScrollBar.AlwaysOn
            }

            section.property: "section"
            section.delegate: Label {
                required property string section

                text: section
                textFormat: Text.PlainText
                font.bold: true
                color: palette.highlight
                verticalAlignment: Text.AlignVCenter
                padding: 4
            }

            highlight: Rectangle {
                color: listView.palette.highlight

                // The keyboard's place: a frame in the text colour of the highlighted row.
                Rectangle {
                    objectName: "focusFrame"
                    anchors.fill: parent
                    anchors.margins: 2
                    visible: listView.activeFocus
                    color: "transparent"
                    border.width: 2
                    border.color: listView.palette.highlightedText
                    radius: 2
                }
            }

            delegate: ProgramListDelegate {
                id: delegate

                required property QtObject modelData
                required property int index

                width: listView.width
                program: delegate.modelData as Program
                selected: ListView.isCurrentItem

                onClicked: {
                    listView.currentIndex = delegate.index
                    pane.programSelected(delegate.program)
                }
                onDoubleClicked: {
                    if (!Permissions.canEditProgram(delegate.program))
                        return
                    ZelDialogs.customDialogHelper(listView, "app.automation",
                                                  "ProgramPropertiesDialog",
                                                  { program: delegate.program,
                                                    selectProgramFunc: pane.selectProgram })
                }
                Keys.onReturnPressed: pane.programSelected(delegate.program)
                Keys.onEnterPressed: pane.programSelected(delegate.program)
            }
        }
    }
}
