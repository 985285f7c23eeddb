import QtQuick
import QtQuick.Controls
import QtTest
import app.automation
import app.core
import app.dialogs
import zel.automation

TestCase {
    id: testCase
    name: "ProgramProperties"
    visible: true
    when: windowShown
    width: 900
    height: 800

    // The owner of "programs.json", so that the change check sees the programs.
    Component {
        id: pageComponent
        AutomationTab {
            anchors.fill: parent

            // The programs' project entry, which the window keeps beside the page.
            ProgramsEntry {
                dialogParent: testCase
            }
        }
    }

    property var selected: []

    function init() {
        verify(seams.loginAs("admin"))
        Programs.clear()
        Programs.triggers.clear()
        testCase.selected = []
        ProjectManager.setShouldSave(false)
    }

    function cleanup() {
        seams.resetClock()
        for (const dialog of seams.openDialogs(testCase))
            dialog.close()
        Programs.clear()
        Programs.triggers.clear()
        ProjectManager.setShouldSave(false)
    }

    function open(program, withSelect) {
        const select = withSelect === false ? undefined : p => testCase.selected.push(p)
        const dialog = ZelDialogs.customDialogHelper(testCase, "app.automation",
                                                     "ProgramPropertiesDialog",
                                                     { program: program,
                                                       selectProgramFunc: select })
        verify(dialog)
        tryVerify(() => dialog.opened)
        const parts = { dialog: dialog }
        for (const name of ["nameField", "sectionField", "descriptionArea", "concurrentBox",
                            "idleOnStopBox", "hardwareRoleEditor", "timeoutEditor"]) {
            parts[name] = findChild(dialog.contentItem, name)
            verify(parts[name], name)
        }
        parts.timeoutField = findChild(parts.timeoutEditor, "propertyEditTextField")
        parts.hardwareSwitch = findChild(parts.hardwareRoleEditor, "propertyEditBoolSwitch")
        return parts
    }

    // Types `text` over the field's content as a user would (the field's binding stays) and
    // finishes the edit with Return.
    function enter(field, text) {
        field.forceActiveFocus()
        field.remove(0, field.length)
        field.insert(0, text)
        keyClick(Qt.Key_Return)
    }

    function test_settingsAndFields() {
        const program = Programs.newProgram()
        program.name = "Pump"
        program.section = "Water"
        program.description = "Fills the tank"
        const parts = open(program)
        compare(parts.dialog.title, "Program Properties")
        verify(parts.dialog.modal)
        verify(parts.dialog.resizable)
        compare(parts.dialog.standardButtons, Dialog.Close)
        tryVerify(() => parts.nameField.activeFocus)
        compare(parts.nameField.text, "Pump")
        compare(parts.sectionField.text, "Water")
        compare(parts.descriptionArea.text, "Fills the tank")
        compare(parts.descriptionArea.placeholderText, "Description")
        compare(parts.concurrentBox.text,
                "Allow running this program concurrently with other programs.")
        verify(!parts.concurrentBox.checked)
        compare(parts.idleOnStopBox.text,
                "Put system into idle state when the program is stopped.")
        verify(parts.idleOnStopBox.checked)
        compare(parts.idleOnStopBox.ToolTip.text,
                "If this is enabled, if the program is stopped, the system will run the STOP "
                + "procedure.\nPrograms that are called as subroutines should likely uncheck "
                + "this.")
        compare(parts.hardwareRoleEditor.description,
                "Editing requires hardware configuration privileges")
        compare(parts.timeoutEditor.description, "Timeout [ms]")
        compare(parts.timeoutField.text, "500")

        // Every field shows later changes of the program.
        program.description = "Drains it"
        program.concurrent = true
        compare(parts.descriptionArea.text, "Drains it")
        verify(parts.concurrentBox.checked)
    }

    // The fields without a property editor write straight to the program and leave the project
    // unmarked; the editor rows mark it.
    function test_writes_data() {
        return [
            { tag: "section", field: "sectionField", text: "Mixing", property: "section",
              value: "Mixing", marks: false, selects: true },
            { tag: "section, letter case only", field: "sectionField", text: "water",
              property: "section", value: "water", marks: false, selects: true },
            { tag: "section unchanged", field: "sectionField", text: "Water",
              property: "section", value: "Water", marks: false, selects: false },
            { tag: "description", field: "descriptionArea", text: "New text",
              property: "description", value: "New text", marks: false, selects: false },
            { tag: "concurrent", box: "concurrentBox", property: "concurrent", value: true,
              marks: false, selects: false },
            { tag: "idle on stop", box: "idleOnStopBox", property: "idleOnStop", value: false,
              marks: false, selects: false },
            { tag: "timeout", field: "timeoutField", text: "2500", property: "timeout",
              value: 2500, marks: true, selects: false },
        ]
    }

    function test_writes(data) {
        const program = Programs.newProgram()
        program.section = "Water"
        const parts = open(program)
        if (data.box) {
            mouseClick(parts[data.box])
        } else if (data.field === "descriptionArea") {
            const area = parts.descriptionArea
            area.forceActiveFocus()
            area.remove(0, area.length)
            area.insert(0, data.text)
            // A text area finishes its edit when it loses the focus.
            parts.nameField.forceActiveFocus()
        } else {
            enter(parts[data.field], data.text)
        }
        compare(program[data.property], data.value)
        compare(ProjectManager.shouldSave, data.marks)
        compare(testCase.selected.length, data.selects ? 1 : 0)
        if (data.selects)
            compare(testCase.selected[0], program)
    }

    function test_hardwareRoleRow_data() {
        return [
            { tag: "admin", role: "admin", enabled: true },
            { tag: "without hardware configuration", role: "programmer", enabled: false },
        ]
    }

    function test_hardwareRoleRow(data) {
        verify(seams.loginAs(data.role))
        const program = Programs.newProgram()
        const parts = open(program)
        compare(parts.hardwareRoleEditor.enabled, data.enabled)
        compare(parts.hardwareSwitch.text, "Editing requires hardware configuration privileges")
        mouseClick(parts.hardwareSwitch)
        compare(program.hardwareRoleRequired, data.enabled)
        compare(ProjectManager.shouldSave, data.enabled)
    }

    function test_concurrentDisabledWhileRunning() {
        const program = seams.waitingProgram("Busy", false)
        const parts = open(program)
        verify(parts.concurrentBox.enabled)
        program.start(0, {}, [])
        tryVerify(() => program.running)
        verify(!parts.concurrentBox.enabled)
        verify(parts.idleOnStopBox.enabled)
        verify(parts.nameField.enabled)
        verify(parts.timeoutField.enabled)
        program.stop("end")
        verify(parts.concurrentBox.enabled)
    }

    function test_timeoutRefusals_data() {
        return [
            { tag: "letters", text: "abc" },
            { tag: "beyond a double", text: "1e400" },
            { tag: "empty", text: "" },
            { tag: "blank", text: "   " },
        ]
    }

    function test_timeoutRefusals(data) {
        const program = Programs.newProgram()
        const parts = open(program)
        seams.recordLines()
        enter(parts.timeoutField, data.text)
        compare(program.timeout, 500)
        compare(parts.timeoutField.text, "500")
        verify(!ProjectManager.shouldSave)
        const warnings = seams.lines().filter(line => line.startsWith("warning: "))
        compare(warnings.length, 1)
        verify(warnings[0].includes("Input is not a number:"), warnings[0])
    }

    // Three CALLs of A in two programs and one in a trigger's action program follow the rename;
    // calls of other names, and of A in another letter case, stay.
    // A statement pasted as the editors paste it: its creation is part of the history, so
    // later changes of its parameters are undoable.
    function paste(program, command, parameters) {
        StatementTreeSelection.paste(program.sequence, program.sequence.size,
                                     { "@type": "zel::Statement", command: command,
                                       parameters: parameters })
    }

    function test_renameRepointsCalls() {
        // The statements are made well before the rename, so that the rename is a cluster of
        // its own in each history.
        seams.setClock(1800000000)
        const a = Programs.newProgram()
        a.name = "A"
        const b = Programs.newProgram()
        b.name = "B"
        paste(a, "CALL", { program: "A" })
        paste(b, "CALL", { program: "A" })
        paste(b, "CALL", { program: "C" })
        paste(b, "CALL", { program: "A" })
        paste(b, "CALL", { program: "a" })
        const trigger = seams.addTrigger("OnAlarm")
        paste(trigger.action, "CALL", { program: "A" })
        const parts = open(a)
        seams.recordLines()
        seams.setClock(1800000010)
        enter(parts.nameField, "Alpha")
        compare(a.name, "Alpha")
        compare(seams.callTargets(a), ["Alpha"])
        compare(seams.callTargets(b), ["Alpha", "C", "Alpha", "a"])
        compare(seams.callTargets(trigger.action), ["Alpha"])
        const logged = seams.lines().filter(line => line.includes("Ref(s) to"))
        compare(logged, ["debug: [automation] 4 Ref(s) to Alpha were found and updated"])
        compare(testCase.selected, [a])
        verify(!ProjectManager.shouldSave)

        // Each replaced call is one undoable change of its program.
        b.sequence.objectHistory.rewindCluster()
        compare(seams.callTargets(b), ["A", "C", "A", "a"])
        compare(seams.callTargets(a), ["Alpha"])
        seams.resetClock()
    }

    function test_renameWithoutCallsOrSelectFunction() {
        const p = Programs.newProgram()
        p.name = "Lonely"
        let parts = open(p)
        seams.recordLines()
        enter(parts.nameField, "Solo")
        compare(p.name, "Solo")
        compare(seams.lines().filter(line => line.includes("Ref(s) to")), [])
        compare(testCase.selected, [p])

        // Unchanged: nothing is called.
        enter(parts.nameField, "Solo")
        compare(testCase.selected, [p])
        parts.dialog.close()

        parts = open(p, false)
        seams.recordLines()
        enter(parts.nameField, "Alone")
        compare(p.name, "Alone")
        compare(seams.lines().filter(line => line.startsWith("warning:")), [])
    }

    function test_renameRefusals_data() {
        return [
            { tag: "empty", text: "", reason: "the name is empty" },
            { tag: "blank", text: "   ", reason: "the name is empty" },
            { tag: "another program's name", text: "Other",
              reason: "another program is named \"Other\"" },
        ]
    }

    function test_renameRefusals(data) {
        const p = Programs.newProgram()
        p.name = "Mine"
        const other = Programs.newProgram()
        other.name = "Other"
        seams.addStatement(other, "CALL", { program: "Mine" })
        const parts = open(p)
        seams.recordLines()
        enter(parts.nameField, data.text)
        compare(p.name, "Mine")
        compare(parts.nameField.text, "Mine")
        compare(seams.callTargets(other), ["Mine"])
        compare(testCase.selected, [])
        compare(seams.lines().filter(line => line.includes("Rename refused")),
                ["debug: [automation] Rename refused: " + data.reason])
        // The next valid name goes through.
        enter(parts.nameField, "Ours")
        compare(p.name, "Ours")
        compare(seams.callTargets(other), ["Ours"])
    }

    // Deleted while its dialog is open: the dialog closes and goes, without an error.
    function test_closesWhenProgramGoes() {
        const p = Programs.newProgram()
        const parts = open(p)
        const destroyedSpy = createTemporaryObject(spyComponent, testCase,
                                                   { target: parts.dialog,
                                                     signalName: "closed" })
        seams.recordLines()
        Programs.removeProgram(p)
        tryCompare(destroyedSpy, "count", 1)
        tryCompare(seams.openDialogs(testCase), "length", 0)
        compare(seams.lines().filter(line => line.startsWith("warning:")
                                     || line.startsWith("critical:")), [])
    }

    function test_closeButtonDestroysTheDialog() {
        const p = Programs.newProgram()
        const parts = open(p)
        let gone = false
        parts.dialog.Component.destruction.connect(() => gone = true)
        parts.dialog.standardButton(Dialog.Close).clicked()
        tryVerify(() => gone)
        compare(Programs.programs.length, 1)
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    // The fields that do not mark the project are still changes of "programs.json": the change
    // check finds each of them.
    function test_changeCheckFindsDialogEdits_data() {
        return [
            { tag: "nothing edited", edit: parts => {}, changed: false },
            { tag: "rename", edit: parts => enter(parts.nameField, "Renamed"), changed: true },
            { tag: "section", edit: parts => enter(parts.sectionField, "Other"), changed: true },
            { tag: "concurrent", edit: parts => mouseClick(parts.concurrentBox), changed: true },
            { tag: "idle on stop", edit: parts => mouseClick(parts.idleOnStopBox),
              changed: true },
        ]
    }

    function test_changeCheckFindsDialogEdits(data) {
        const page = createTemporaryObject(pageComponent, testCase)
        verify(page)
        const p = Programs.newProgram()
        p.name = "Checked"
        const file = seams.path("checked.zelp")
        verify(ProjectManager.saveProjectToZip(file))
        verify(!ProjectManager.isModifiedSinceSave())
        const checked = Programs.programs.get(0)
        const parts = open(checked)
        data.edit(parts)
        parts.dialog.close()
        verify(!ProjectManager.shouldSave)
        compare(ProjectManager.isModifiedSinceSave(), data.changed)
    }
}
