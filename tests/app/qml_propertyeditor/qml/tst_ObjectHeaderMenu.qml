import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import app.components
import app.core
import app.propertyeditor
import zel.core
import zel.serialize
import zel.utils
import doc.help

// The header of an object row and the object menu over real groups of a real name registry:
// help, removal with its question, the open state kept in view state, the menu's right, the
// moves between groups, a new group, and the copy to the clipboard.
TestCase {
    id: testCase
    name: "ObjectHeaderMenu"
    visible: true
    when: windowShown
    width: 900
    height: 900

    ViewState.state: ViewStateStorage {}

    readonly property var hints: ({ subclasses: ["zel::ContextGroup", "zel::SoftPIDController"] })

    Component {
        id: listComponent
        ListEditor {
            width: 800
            hints: testCase.hints
        }
    }
    Component {
        id: namedComponent
        ListDelegateEditNamedObject {
            width: 600
        }
    }
    Component {
        id: menuComponent
        ObjectManipulationMenu {}
    }

    function findAll(root, test, found) {
        found = found ?? []
        const children = root?.children ?? []
        for (let i = 0; i < children.length; ++i) {
            if (test(children[i]))
                found.push(children[i])
            findAll(children[i], test, found)
        }
        return found
    }

    function named(root, name) {
        return findAll(root, item => item.objectName === name)[0] ?? null
    }

    function make(json, parent) {
        const object = JsonContext.newContext().constructFromJson("", json, parent ?? testCase)
        verify(object, JSON.stringify(json))
        return object
    }

    function group(name, into) {
        const made = make({ "@type": "zel::ContextGroup", "name": name }, into ?? testCase)
        if (into)
            into.deviceTree.append(made)
        return made
    }

    function rowsOf(editor) {
        const slots = findAll(editor, item => item.objectName === "listEditorSlot")
        tryVerify(() => slots.every(slot => slot.item !== null))
        return slots.map(slot => slot.item)
    }

    function namesOf(list) {
        const names = []
        for (let i = 0; i < list.length; ++i)
            names.push(list.get(i).objectName)
        return names
    }

    function menuEntries(menu) {
        const entries = []
        for (let i = 0; i < menu.count; ++i)
            entries.push(menu.itemAt(i).text ?? "-")
        return entries
    }

    function init() {
        ProjectManager.shouldSave = false
        AccountManager.activeRole.hardwareConfiguration = true
    }

    function cleanup() {
        AccountManager.activeRole.hardwareConfiguration = true
    }

    // The help button only for a class with a help page; it opens that class's page.
    function test_help() {
        const holder = group("Holder")
        group("Plain", holder)
        const pid = make(ClassDescriptions.objectHintsForName("zel::SoftPIDController")._create,
                         holder)
        holder.deviceTree.append(pid)
        const rows = rowsOf(createTemporaryObject(listComponent, testCase,
                                                  { model: holder.deviceTree }))
        verify(!named(rows[0], "objectHeaderHelp").visible)
        verify(named(rows[1], "objectHeaderHelp").visible)
        const dialog = named(rows[1], "objectHeader").showHelp()
        verify(dialog)
        compare(dialog.text, "class:" + encodeURIComponent("zel::SoftPIDController"))
        verify(dialog.title.endsWith("Help"), dialog.title)
        dialog.close()
    }

    function test_removal_data() {
        return [
            { tag: "ok", accept: true, left: ["B"], marked: true },
            { tag: "cancel", accept: false, left: ["A", "B"], marked: false },
            { tag: "ok without the right", accept: true, left: ["B"], marked: true,
              noRight: true },
        ]
    }

    // The question names the class; OK removes the row's member and marks the project, Cancel
    // leaves both alone. The removal needs no right, the menu does.
    function test_removal(data) {
        const holder = group("Holder")
        group("A", holder)
        group("B", holder)
        const rows = rowsOf(createTemporaryObject(listComponent, testCase,
                                                  { model: holder.deviceTree }))
        if (data.noRight)
            AccountManager.activeRole.hardwareConfiguration = false
        verify(named(rows[0], "objectHeaderRemove").enabled)
        compare(named(rows[0], "objectHeaderMenuButton").enabled, !data.noRight)
        const dialog = named(rows[0], "objectHeader").askRemoval()
        verify(dialog)
        compare(dialog.title, "Delete")
        compare(dialog.text, "Are you sure you want to remove this Group?")
        if (data.accept)
            dialog.accept()
        else
            dialog.reject()
        compare(namesOf(holder.deviceTree), data.left)
        compare(ProjectManager.shouldSave, data.marked)
    }

    // A member removed elsewhere while its question is open: OK removes nothing else.
    function test_removalOfAMemberGoneMeanwhile() {
        const holder = group("Holder")
        group("A", holder)
        group("B", holder)
        const rows = rowsOf(createTemporaryObject(listComponent, testCase,
                                                  { model: holder.deviceTree }))
        const dialog = named(rows[1], "objectHeader").askRemoval()
        holder.deviceTree.remove(1)
        dialog.accept()
        compare(namesOf(holder.deviceTree), ["A"])
        verify(!ProjectManager.shouldSave)
    }

    // The open state lives on the member: a row made anew opens alike, with a fresh editor.
    function test_openedState() {
        const member = group("Kept")
        let row = createTemporaryObject(namedComponent, testCase, { modelObject: member })
        const header = named(row, "objectHeader")
        compare(named(row, "listDelegateEditor").item, null)
        mouseClick(header, 60, header.height / 2)
        verify(header.checked)
        compare(row.ViewState.get(member, "_opened"), true)
        verify(named(row, "listDelegateEditor").item)
        compare(header.y, 0)
        row.destroy()
        row = createTemporaryObject(namedComponent, testCase, { modelObject: member })
        verify(named(row, "objectHeader").checked)
        verify(named(row, "listDelegateEditor").item)
        compare(named(row, "listDelegateEditor").Layout.leftMargin, 20)
    }

    // The named row's field renames the member and marks the project.
    function test_namedRowRenames() {
        const member = make(ClassDescriptions.objectHintsForName("zel::Parameter")._create)
        member.name = "Old"
        const row = createTemporaryObject(namedComponent, testCase, { modelObject: member })
        const field = named(row, "namedObjectName")
        compare(field.text, "Old")
        field.text = "New"
        field.editingFinished()
        compare(member.name, "New")
        verify(ProjectManager.shouldSave)
    }

    // The move submenu lists the registry's groups as they come and go, then a separator and
    // "Create new group"; a member of no group cannot move.
    function test_moveMenuEntries() {
        const root = group("Root")
        const first = group("First", root)
        const member = group("Member", first)
        const menu = createTemporaryObject(menuComponent, testCase, { target: member })
        const move = menu.menuAt(0)
        compare(move.title, "&Move to group...")
        verify(move.enabled)
        compare(menu.itemAt(1).text, "&Copy")
        const groups = NameRegistry.model("zel::ContextGroup")
        const names = []
        for (let i = 0; i < groups.length; ++i)
            names.push(groups.get(i).objectName)
        compare(menuEntries(move), names.concat(["-", "Create new group"]))
        const later = group("Later", root)
        compare(move.count, names.length + 3)
        verify(menuEntries(move).includes("Later"))
        later.destroy()
        tryVerify(() => !menuEntries(move).includes("Later"))

        const loose = createTemporaryObject(menuComponent, testCase, { target: root })
        verify(!loose.menuAt(0).enabled)
    }

    function test_moves_data() {
        return [
            { tag: "into another group", to: "second", holds: "second", at: 0 },
            { tag: "into its own group", to: "first", holds: "first", at: 1 },
            { tag: "a group into itself", to: "member", holds: "first", at: 0,
              warning: "Cannot move a group inside itself." },
        ]
    }

    // A move takes the member to the end of the chosen group's list and marks the project; a
    // group into itself is refused by the group and stays where it is.
    function test_moves(data) {
        const root = group("Root")
        const groups = { first: group("First", root), second: group("Second", root) }
        const member = group("Member", groups.first)
        group("Other", groups.first)
        groups.member = member
        const menu = createTemporaryObject(menuComponent, testCase, { target: member })
        if (data.warning)
            ignoreWarning(data.warning)
        menu.moveTo(groups[data.to])
        compare(groups[data.holds].deviceTree.indexOf(member), data.at)
        verify(ProjectManager.shouldSave)
    }

    function test_movesByPointer_data() {
        return [
            { tag: "a group", entry: "Second" },
            { tag: "create new group", entry: "Create new group" },
        ]
    }

    // The entries of "Move to group...", clicked as a person does: the member leaves its group
    // for the one chosen, or for a new one.
    function test_movesByPointer(data) {
        const root = group("Root")
        const first = group("First", root)
        const second = group("Second", root)
        const member = group("Member", first)
        const menu = createTemporaryObject(menuComponent, testCase, { target: member })
        menu.open()
        tryVerify(() => menu.opened)
        mouseClick(menu.itemAt(0))
        const move = menu.menuAt(0)
        tryVerify(() => move.opened)
        let entry = null
        for (let i = 0; i < move.count; ++i) {
            if (move.itemAt(i).text === data.entry) {
                entry = move.itemAt(i)
                // The groups of the whole registry make a long menu: scrolled to the entry.
                move.contentItem.positionViewAtIndex(i, ListView.Contain)
            }
        }
        verify(entry, data.entry)
        waitForItemPolished(move.contentItem)
        mouseClick(entry)
        compare(first.deviceTree.indexOf(member), -1)
        const holder = ContextGroupRegistry.groupOf(member)
        compare(holder.objectName, data.entry === "Second" ? "Second" : "New Group")
        verify(ProjectManager.shouldSave)
    }

    // "Create new group" puts "New Group" beside the member's group, one level up from a nested
    // one, with the member alone in it.
    function test_createGroup_data() {
        return [
            { tag: "member of a top-level group", nested: false },
            { tag: "member of a nested group", nested: true },
        ]
    }

    function test_createGroup(data) {
        const root = group("Root")
        const top = group("Top", root)
        const holder = data.nested ? group("Nested", top) : top
        const member = group("Member", holder)
        const menu = createTemporaryObject(menuComponent, testCase, { target: member })
        const made = menu.createGroup()
        verify(made)
        compare(made.objectName, "New Group")
        const receiver = data.nested ? top : root
        compare(receiver.deviceTree.get(receiver.deviceTree.length - 1), made)
        compare(made.deviceTree.length, 1)
        compare(made.deviceTree.get(0), member)
        verify(!holder.deviceTree.contains(member))
        verify(ProjectManager.shouldSave)
    }

    // The copy replaces the clipboard with the member's compact JSON under the tree's type, and
    // leaves the project unmarked.
    function test_copy() {
        Clipboard.setData("text/plain", "earlier")
        const root = group("Root")
        const member = group("Copied", root)
        group("Inner", member)
        const menu = createTemporaryObject(menuComponent, testCase, { target: member })
        menu.copy()
        const watcher = createTemporaryQmlObject(
                          "import zel.utils; ClipboardWatcher {}", testCase)
        watcher.mimeType = MimeType.deviceTreeObject
        tryVerify(() => watcher.hasData)
        const text = watcher.dataAsString()
        verify(!text.includes("\n"))
        const json = JSON.parse(text)
        compare(json["@type"], "zel::ContextGroup")
        compare(json.name, "Copied")
        verify(JSON.stringify(json).includes("Inner"))
        watcher.mimeType = "text/plain"
        verify(!watcher.hasData)
        verify(!ProjectManager.shouldSave)
    }
}
