import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtTest
import app.automation
import app.core
import zel.automation
import zel.serialize
import zel.utils

TestCase {
    id: testCase
    name: "ProgramList"
    visible: true
    when: windowShown
    width: 400
    height: 600

    Component {
        id: listComponent
        ProgramList {
            width: 300
            height: 500
        }
    }
    Component {
        id: spyComponent
        SignalSpy {
            signalName: "programSelected"
        }
    }

    function init() {
        verify(seams.loginAs("admin"))
        Programs.clear()
        ProjectManager.setShouldSave(false)
    }

    function cleanup() {
        for (const dialog of seams.openDialogs(testCase))
            dialog.close()
        Programs.clear()
        ProjectManager.setShouldSave(false)
    }

    // The pane with its parts, `spy` counting programSelected.
    function makeList() {
        const list = createTemporaryObject(listComponent, testCase)
        verify(list)
        const spy = createTemporaryObject(spyComponent, testCase, { target: list })
        const parts = { list: list, spy: spy }
        for (const name of ["programListView", "filteredProgramsModel", "filterField",
                            "menuButton", "addButton", "copyButton", "deleteButton",
                            "importButton", "exportButton", "menuLoader"]) {
            parts[name] = findChild(list, name)
            verify(parts[name], name)
        }
        // Laid out before the first click.
        tryVerify(() => parts.menuButton.width > 0 && parts.programListView.height > 0)
        parts.programListView.forceLayout()
        return parts
    }

    function program(name, section) {
        const p = Programs.newProgram()
        p.name = name
        p.section = section ?? ""
        return p
    }

    function listedNames(model) {
        const names = []
        for (let i = 0; i < model.rowCount(); ++i)
            names.push(model.get(i).name)
        return names
    }

    function delegateOf(parts, p) {
        const row = parts.filteredProgramsModel.indexOf(p)
        parts.programListView.positionViewAtIndex(row, ListView.Contain)
        return parts.programListView.itemAtIndex(row)
    }

    function test_filterAndSort_data() {
        return [
            { tag: "empty filter: empty section first, then sections, numbers by value",
              programs: [["Program10", ""], ["B", "Beta"], ["Program2", ""], ["A", "Alpha"],
                         ["Z", ""]],
              filter: "", listed: ["Program2", "Program10", "Z", "A", "B"] },
            { tag: "name only, any case",
              programs: [["Pump", ""], ["PUMP-2", ""], ["Valve", "pumps"], ["Dump", "x"]],
              filter: "ump", listed: ["Pump", "PUMP-2", "Dump"] },
            { tag: "literal text, no pattern",
              programs: [["a.c", ""], ["abc", ""], ["a*c", ""], ["[a]", ""]],
              filter: "a.c", listed: ["a.c"] },
            { tag: "pattern characters match themselves",
              programs: [["a.c", ""], ["abc", ""], ["a*c", ""], ["[a]", ""]],
              filter: "[a", listed: ["[a]"] },
            { tag: "numbers inside sections",
              programs: [["Step10", "S1"], ["Step9", "S1"], ["Step1", "S10"], ["Step2", "S2"]],
              filter: "step", listed: ["Step9", "Step10", "Step2", "Step1"] },
            { tag: "nothing matches",
              programs: [["Pump", ""]], filter: "valve", listed: [] },
        ]
    }

    function test_filterAndSort(data) {
        for (const [name, section] of data.programs)
            program(name, section)
        const parts = makeList()
        parts.filterField.text = data.filter
        compare(listedNames(parts.filteredProgramsModel), data.listed)
        // Esc empties the filter and every program is listed again.
        parts.filterField.forceActiveFocus()
        keyClick(Qt.Key_Escape)
        compare(parts.filterField.text, "")
        compare(parts.filteredProgramsModel.rowCount(), data.programs.length)
    }

    // Renames, section changes, additions and removals re-sort and re-filter the list, and
    // selectProgram makes the current row follow the program or clears it.
    function test_listFollowsChanges() {
        const pump = program("Pump", "")
        const valve = program("Valve", "")
        const parts = makeList()
        parts.filterField.text = "p"
        compare(listedNames(parts.filteredProgramsModel), ["Pump"])
        valve.name = "Pipe"
        compare(listedNames(parts.filteredProgramsModel), ["Pipe", "Pump"])
        pump.section = "A"
        compare(listedNames(parts.filteredProgramsModel), ["Pipe", "Pump"])
        valve.section = "B"
        compare(listedNames(parts.filteredProgramsModel), ["Pump", "Pipe"])

        parts.list.selectProgram(valve)
        compare(parts.list.selectedProgram, valve)
        compare(parts.programListView.currentIndex, 1)
        valve.name = "Valve"
        compare(listedNames(parts.filteredProgramsModel), ["Pump"])
        parts.list.selectProgram(valve)
        compare(parts.programListView.currentIndex, -1)
        compare(parts.list.selectedProgram, null)
        compare(parts.spy.count, 0)
    }

    function test_selectFirstAndCreate() {
        const parts = makeList()
        compare(parts.programListView.currentIndex, -1)
        parts.list.selectFirst()
        compare(parts.spy.count, 0)

        program("Zeta", "")
        const alpha = program("Alpha", "")
        compare(parts.programListView.currentIndex, -1)
        parts.list.selectFirst()
        compare(parts.spy.count, 1)
        compare(parts.spy.signalArguments[0][0], alpha)
        compare(parts.list.selectedProgram, alpha)

        // createNewProgram leaves the project as it is; the add button marks it.
        parts.list.createNewProgram()
        compare(parts.spy.count, 2)
        const created = parts.spy.signalArguments[1][0]
        compare(created.name, "Program3")
        compare(parts.list.selectedProgram, created)
        verify(!ProjectManager.shouldSave)

        // A fourth program is "Program4" although one bears that name already.
        created.name = "Program4"
        mouseClick(parts.addButton)
        verify(ProjectManager.shouldSave)
        compare(parts.spy.count, 3)
        compare(Programs.programs.length, 4)
        compare(parts.spy.signalArguments[2][0].name, "Program4")
        compare(parts.spy.signalArguments[2][0], Programs.programs.get(3))
    }

    // Added while the filter hides it: announced, but no row is current and the buttons that
    // need a selection are off.
    function test_addWhileFiltered() {
        program("Pump", "")
        const parts = makeList()
        parts.list.selectFirst()
        verify(parts.copyButton.enabled && parts.deleteButton.enabled && parts.exportButton.enabled)
        parts.filterField.text = "pump"
        mouseClick(parts.addButton)
        compare(parts.spy.count, 2)
        compare(parts.spy.signalArguments[1][0].name, "Program2")
        compare(parts.programListView.currentIndex, -1)
        compare(parts.list.selectedProgram, null)
        verify(!parts.copyButton.enabled)
        verify(!parts.deleteButton.enabled)
        verify(!parts.exportButton.enabled)
        verify(parts.addButton.enabled && parts.importButton.enabled && parts.menuButton.enabled)
    }

    function test_copy() {
        const pump = program("Pump", "Water")
        pump.description = "Fills the tank"
        const parts = makeList()
        // Without a selection the copy does nothing.
        parts.list.copySelected()
        compare(Programs.programs.length, 1)
        verify(!ProjectManager.shouldSave)

        parts.list.selectProgram(pump)
        mouseClick(parts.copyButton)
        compare(Programs.programs.length, 2)
        const copy = Programs.programs.get(1)
        compare(copy.name, "Copy of Pump")
        compare(copy.section, "Water")
        compare(copy.description, "Fills the tank")
        verify(copy !== pump)
        verify(ProjectManager.shouldSave)
        compare(parts.list.selectedProgram, copy)
        compare(parts.spy.count, 1)
        compare(parts.spy.signalArguments[0][0], copy)

        // Copying a copy stacks the prefix; names are not made unique.
        mouseClick(parts.copyButton)
        compare(Programs.programs.get(2).name, "Copy of Copy of Pump")
        parts.list.selectProgram(pump)
        mouseClick(parts.copyButton)
        compare(Programs.programs.get(3).name, "Copy of Pump")
    }

    function test_delete_data() {
        return [
            { tag: "cancel keeps", accept: false, running: false },
            { tag: "ok removes", accept: true, running: false },
            { tag: "ok removes a running program", accept: true, running: true },
        ]
    }

    function test_delete(data) {
        const keep = program("Keep", "")
        const doomed = seams.waitingProgram("Doomed", false)
        if (data.running) {
            doomed.start(0, {}, [])
            tryVerify(() => doomed.running)
        }
        const parts = makeList()
        parts.list.selectProgram(doomed)
        mouseClick(parts.deleteButton)
        const dialogs = seams.openDialogs(testCase)
        compare(dialogs.length, 1)
        const dialog = dialogs[0]
        compare(dialog.title, "Delete program")
        compare(dialog.text, "The program \"Doomed\" is permanently removed.")
        verify(!ProjectManager.shouldSave)
        if (data.accept)
            dialog.accept()
        else
            dialog.reject()
        tryCompare(seams.openDialogs(testCase), "length", 0)
        compare(Programs.programs.length, data.accept ? 1 : 2)
        compare(Programs.programs.get(0), keep)
        compare(ProjectManager.shouldSave, data.accept)
        if (!data.accept)
            doomed.stop("end")
        compare(Programs.exclusivePrograms, 0)
    }

    // A program file as the export writes it, for `name`.
    function programFile(fileName, name, description) {
        const p = program(name, "Imported")
        p.description = description ?? ""
        const path = seams.path(fileName)
        verify(File.saveJson(path, JsonContext.newContext().toJson(p)))
        Programs.removeProgram(p)
        return path
    }

    function test_importOne() {
        const file = programFile("pump.zels", "Pump", "first")
        const parts = makeList()
        program("Other", "")
        // Hidden by the filter, the first import still takes the name.
        parts.filterField.text = "other"
        parts.list.importProgram(file)
        verify(ProjectManager.shouldSave)
        compare(Programs.programs.length, 2)
        const first = Programs.programs.get(1)
        compare(first.name, "Pump")
        compare(first.section, "Imported")
        compare(first.description, "first")
        compare(parts.spy.count, 1)
        compare(parts.spy.signalArguments[0][0], first)
        compare(parts.list.selectedProgram, null)

        parts.filterField.text = ""
        parts.list.importProgram(file)
        parts.list.importProgram(file)
        compare(Programs.programs.length, 4)
        compare(Programs.programs.get(2).name, "Pump (1)")
        compare(Programs.programs.get(3).name, "Pump (2)")
        compare(parts.list.selectedProgram, Programs.programs.get(3))
        compare(parts.spy.count, 3)
        compare(Programs.programs.get(1), first)
        compare(first.name, "Pump")
    }

    function test_importOneRefusesFilesWithoutProgram_data() {
        const folder = seams.dataDir + "/malformed/programfile/"
        return [
            { tag: "missing", path: seams.path("no-such-file.zels") },
            { tag: "empty", path: folder + "empty.zels" },
            { tag: "truncated", path: folder + "truncated.zels" },
            { tag: "garbage bytes", path: folder + "garbage-bytes.zels" },
            { tag: "an array", path: folder + "array.zels" },
            { tag: "unknown type", path: folder + "unknown-type.zels" },
            { tag: "a trigger", path: folder + "trigger.zels" },
        ]
    }

    function test_importOneRefusesFilesWithoutProgram(data) {
        const kept = program("Kept", "")
        const parts = makeList()
        parts.list.selectProgram(kept)
        parts.list.importProgram(data.path)
        compare(Programs.programs.length, 1)
        compare(Programs.programs.get(0), kept)
        compare(parts.list.selectedProgram, kept)
        compare(parts.spy.count, 0)
        verify(!ProjectManager.shouldSave)
    }

    function test_importMultiple() {
        const pumpA = programFile("pumpA.zels", "Pump", "A")
        const valve = programFile("valve.zels", "Valve", "new valve")
        const pumpB = programFile("pumpB.zels", "Pump", "B")
        const broken = seams.dataDir + "/malformed/programfile/truncated.zels"
        const first = program("First", "")
        const oldValve = program("Valve", "")
        const last = program("Last", "")
        const parts = makeList()
        parts.list.selectProgram(last)
        seams.recordLines()
        parts.list.importPrograms([pumpA, broken, valve, pumpB])
        verify(ProjectManager.shouldSave)

        compare(Programs.programs.length, 4)
        compare(Programs.programs.get(0), first)
        const newValve = Programs.programs.get(1)
        verify(newValve !== oldValve)
        compare(newValve.name, "Valve")
        compare(newValve.description, "new valve")
        compare(Programs.programs.get(2), last)
        // The second file of one name replaces the first.
        compare(Programs.programs.get(3).name, "Pump")
        compare(Programs.programs.get(3).description, "B")
        const infos = seams.lines().filter(line => line.startsWith("info: [automation]"))
        compare(infos, ["info: [automation] Adding Pump", "info: [automation] Replacing Valve",
                        "info: [automation] Replacing Pump"])
        compare(parts.list.selectedProgram, last)
        compare(parts.spy.count, 0)
    }

    // Two programs of one name: the first in list order is replaced. A file without a program
    // still marks the project: it is marked before each file is read.
    function test_importMultipleReplacesTheFirstOfTwo() {
        const file = programFile("twin.zels", "Twin", "imported")
        const one = program("Twin", "")
        const two = program("Twin", "")
        const parts = makeList()
        parts.list.importPrograms([seams.path("missing.zels")])
        compare(Programs.programs.length, 2)
        verify(ProjectManager.shouldSave)
        parts.list.importPrograms([file])
        compare(Programs.programs.length, 2)
        compare(Programs.programs.get(0).description, "imported")
        compare(Programs.programs.get(1), two)
        verify(one !== Programs.programs.get(0))
    }

    function test_exportOne() {
        const pump = program("Pump", "Water")
        pump.timeout = 1234
        const parts = makeList()
        const path = seams.path("export-one.zels")
        parts.list.exportProgram(path)
        verify(!seams.exists(path))
        parts.list.selectProgram(pump)
        seams.recordLines()
        parts.list.exportProgram(path)
        verify(!ProjectManager.shouldSave)
        compare(seams.lines().filter(line => line.includes("[automation]")),
                ["info: [automation] Program exported to " + path])
        const json = File.loadJson(path)
        compare(json["@type"], "zel::Program")
        compare(json.name, "Pump")
        compare(json.section, "Water")
        compare(json.timeout, 1234)
        // Indented text, as the program file format asks.
        verify(seams.readText(path).includes("\n    \""))

        // What is written reads back as the same program.
        Programs.clear()
        parts.list.importProgram(path)
        compare(Programs.programs.length, 1)
        compare(Programs.programs.get(0).name, "Pump")
        compare(Programs.programs.get(0).timeout, 1234)
    }

    function test_exportAll() {
        const parts = makeList()
        const empty = seams.newFolder("export-none")
        seams.recordLines()
        parts.list.exportAllPrograms(empty)
        compare(seams.lines().filter(line => line.includes("[automation]")),
                ["info: [automation] Export all programs to " + empty])
        compare(seams.files(empty), [])

        program("Pump", "")
        const hidden = program("Valve", "")
        hidden.description = "first"
        const twin = program("Valve", "")
        twin.description = "second"
        parts.filterField.text = "pump"
        const folder = seams.newFolder("export-all")
        seams.recordLines()
        parts.list.exportAllPrograms(folder)
        verify(!ProjectManager.shouldSave)
        compare(seams.lines().filter(line => line.includes("[automation]")),
                ["info: [automation] Export all programs to " + folder,
                 "info: [automation] Exporting " + folder + "/Pump.zels",
                 "info: [automation] Exporting " + folder + "/Valve.zels",
                 "info: [automation] Exporting " + folder + "/Valve (2).zels",
                 // The one line that offers the folder in the messages.
                 "info: [automation] 3 program(s) exported to " + folder])
        compare(seams.files(folder), ["Pump.zels", "Valve (2).zels", "Valve.zels"])
        // Two programs of one name each keep their own file.
        compare(File.loadJson(folder + "/Valve.zels").description, "first")
        compare(File.loadJson(folder + "/Valve (2).zels").description, "second")
        compare(File.loadJson(folder + "/Pump.zels")["@type"], "zel::Program")
    }

    // Names that make one file name, or a hidden one, or none; the files sorted by name.
    function test_exportAllFromTheMenu_data() {
        const longName = "x".repeat(300)
        return [
            { tag: "separator and underscore", names: ["a/b", "a_b"],
              files: ["a_b (2).zels", "a_b.zels"] },
            { tag: "leading dots", names: ["../evil", ".hidden"],
              files: ["___evil.zels", "_hidden.zels"] },
            { tag: "empty", names: ["", ""], files: ["_ (2).zels", "_.zels"] },
            { tag: "case only", names: ["Pump", "pump"], files: ["Pump.zels", "pump (2).zels"] },
            { tag: "300 characters", names: [longName, longName.slice(0, 200)],
              files: [longName.slice(0, 200) + " (2).zels", longName.slice(0, 200) + ".zels"] },
        ]
    }

    // The menu's "Export All Programs...", its folder chosen: every program has a visible file
    // of its own that reads back as that program, and the message lists the files.
    function test_exportAllFromTheMenu(data) {
        const parts = makeList()
        for (let i = 0; i < data.names.length; ++i)
            program(data.names[i], "").description = "number " + i
        const folder = seams.newFolder("export-menu")
        mouseClick(parts.menuButton)
        const menu = parts.menuLoader.item
        tryVerify(() => menu.opened)
        const entry = findChild(menu, "exportAllItem")
        mouseClick(entry)
        let dialog = null
        tryVerify(() => (dialog = findChild(parts.list, "exportAllDialog")) !== null)
        dialog.currentFolder = "file://" + folder
        dialog.selectedFolder = "file://" + folder
        dialog.accept()
        tryVerify(() => seams.files(folder).length === data.files.length)
        compare(seams.files(folder), data.files)
        // Read back in the order written: each file its own program.
        const written = []
        for (const file of data.files)
            written.push(File.loadJson(folder + "/" + file).description)
        compare(written.sort(), data.names.map((name, i) => "number " + i).sort())
        let message = null
        tryVerify(() => (message = seams.openDialogs(parts.list)
                         .find(d => d.title === "Programs exported")) !== undefined)
        for (const file of data.files)
            verify(message.text.includes(file), file)
    }

    function test_fileDialogs_data() {
        return [
            { tag: "import", property: "importDialogProperties", title: "Import Program",
              filters: ["ZEL Program File (*.zels)"], mode: FileDialog.OpenFile },
            { tag: "export", property: "exportDialogProperties", title: "Export Program",
              filters: ["ZEL program file (*.zels)"], mode: FileDialog.SaveFile },
            { tag: "import multiple", property: "importMultipleDialogProperties",
              title: "Import Multiple Programs", filters: ["ZEL Program File (*.zels)"],
              mode: FileDialog.OpenFiles },
            { tag: "export all", property: "exportAllDialogProperties", title: undefined,
              filters: undefined, mode: undefined },
        ]
    }

    function test_fileDialogs(data) {
        const parts = makeList()
        const properties = parts.list[data.property]
        compare(properties.title, data.title)
        compare(properties.nameFilters, data.filters)
        compare(properties.fileMode, data.mode)
    }

    function test_menu_data() {
        return [
            { tag: "admin", role: "admin", settings: true },
            { tag: "without hardware configuration", role: "programmer", settings: false },
        ]
    }

    function test_menu(data) {
        verify(seams.loginAs(data.role))
        const parts = makeList()
        verify(!parts.menuLoader.active)
        verify(!parts.menuButton.checked)
        mouseClick(parts.menuButton)
        verify(parts.menuLoader.active)
        const menu = parts.menuLoader.item
        tryVerify(() => menu.opened)
        verify(parts.menuButton.checked)
        compare(menu.count, 3)
        compare(menu.itemAt(0).text, "&Export All Programs...")
        compare(menu.itemAt(1).text, "&Import Multiple Programs...")
        compare(menu.itemAt(2).text, "&Automation Settings...")
        compare(menu.itemAt(2).enabled, data.settings)
        // Just below the button.
        const origin = menu.parent.mapToItem(parts.menuButton, 0, 0)
        compare(origin.y, parts.menuButton.height)
        menu.close()
        tryVerify(() => !menu.visible)
        verify(!parts.menuButton.checked)
        // The same menu opens again.
        mouseClick(parts.menuButton)
        compare(parts.menuLoader.item, menu)
        tryVerify(() => menu.opened)
        menu.close()
    }

    function test_rowClickDoubleClickAndKeys_data() {
        return [
            { tag: "admin", role: "admin", hardware: false, opens: true },
            { tag: "programmer", role: "programmer", hardware: false, opens: true },
            { tag: "programmer, hardware program", role: "programmer", hardware: true,
              opens: false },
            { tag: "guest", role: "guest", hardware: false, opens: false },
        ]
    }

    function test_rowClickDoubleClickAndKeys(data) {
        verify(seams.loginAs(data.role))
        const first = program("A", "")
        const second = program("B", "")
        second.hardwareRoleRequired = data.hardware
        const parts = makeList()
        const row = delegateOf(parts, second)
        verify(row)
        mouseClick(row, 20, row.height / 2)
        compare(parts.programListView.currentIndex, 1)
        compare(parts.list.selectedProgram, second)
        compare(parts.spy.count, 1)
        compare(parts.spy.signalArguments[0][0], second)

        // Return and Enter on the focused row announce it; the current row stays.
        parts.list.selectProgram(first)
        row.forceActiveFocus()
        keyClick(Qt.Key_Return)
        keyClick(Qt.Key_Enter)
        compare(parts.spy.count, 3)
        compare(parts.spy.signalArguments[2][0], second)
        compare(parts.programListView.currentIndex, 0)

        mouseDoubleClickSequence(row, 20, row.height / 2)
        const dialogs = seams.openDialogs(testCase)
        compare(dialogs.length, data.opens ? 1 : 0)
        if (data.opens) {
            compare(dialogs[0].title, "Program Properties")
            compare(dialogs[0].program, second)
            dialogs[0].selectProgramFunc(second)
            compare(parts.list.selectedProgram, second)
        }
    }

    // A filter that keeps rows keeps their delegates: filtering is no reset of the view.
    function test_filterKeepsDelegatesOfKeptRows() {
        for (let i = 0; i < 1000; ++i)
            Programs.newProgram().name = "P" + i
        const parts = makeList()
        compare(parts.filteredProgramsModel.rowCount(), 1000)
        const view = parts.programListView
        view.forceLayout()
        tryVerify(() => view.itemAtIndex(10) !== null)
        const p0 = view.itemAtIndex(0)
        const p10 = view.itemAtIndex(10)
        verify(p0 && p10)
        compare(p0.program.name, "P0")
        compare(p10.program.name, "P10")
        p0.objectName = "keptP0"
        p10.objectName = "keptP10"

        parts.filterField.text = "0"
        // The view applies the model's changes when it lays itself out.
        view.forceLayout()
        // 1000 names less the 819 numbers without a 0.
        compare(parts.filteredProgramsModel.rowCount(), 181)
        compare(listedNames(parts.filteredProgramsModel).slice(0, 3), ["P0", "P10", "P20"])
        compare(view.itemAtIndex(0), p0)
        compare(view.itemAtIndex(0).objectName, "keptP0")
        compare(view.itemAtIndex(1), p10)
        compare(view.itemAtIndex(1).objectName, "keptP10")

        parts.filterField.text = ""
        view.forceLayout()
        compare(parts.filteredProgramsModel.rowCount(), 1000)
        compare(view.itemAtIndex(0), p0)
        compare(view.itemAtIndex(10), p10)
    }
}
