import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import app.components
import app.core
import app.propertyeditor
import zel.serialize
import zel.utils
import doc.help

// Reordering rows by their grip over real groups' lists: the list changes while the pointer
// moves, the dragged row comes back into its place, nothing crosses to another list, and the
// project is not marked; the guide line of a row with open content.
TestCase {
    id: testCase
    name: "ListDelegateBase"
    visible: true
    when: windowShown
    width: 900
    height: 900

    ViewState.state: ViewStateStorage {}

    readonly property var hints: ({ subclasses: ["zel::ContextGroup"], subclasses_desc: "Group" })

    Component {
        id: twoListsComponent
        RowLayout {
            property alias leftList: leftEditor
            property alias rightList: rightEditor
            required property var leftModel
            required property var rightModel

            ListEditor {
                id: leftEditor
                Layout.preferredWidth: 420
                Layout.alignment: Qt.AlignTop
                model: parent.leftModel
                hints: testCase.hints
            }
            ListEditor {
                id: rightEditor
                Layout.preferredWidth: 420
                Layout.alignment: Qt.AlignTop
                model: parent.rightModel
                hints: testCase.hints
            }
        }
    }
    Component {
        id: loneComponent
        ListDelegateEditDevice {
            width: 400
        }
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
        return findAll(root, item => item.objectName === name)
    }

    function make(json, parent) {
        const object = JsonContext.newContext().constructFromJson("", json, parent ?? testCase)
        verify(object, JSON.stringify(json))
        return object
    }

    // A group holding groups named after `names`: its list.
    function listOf(names) {
        const holder = make({ "@type": "zel::ContextGroup", "name": "Holder" })
        for (const name of names)
            holder.deviceTree.append(make({ "@type": "zel::ContextGroup", "name": name }, holder))
        return holder.deviceTree
    }

    function namesOf(list) {
        const names = []
        for (let i = 0; i < list.length; ++i)
            names.push(list.get(i).objectName)
        return names
    }

    function rowsOf(editor) {
        const slots = findAll(editor, item => item.objectName === "listEditorSlot")
        tryVerify(() => slots.every(slot => slot.item !== null && slot.heightCalculated))
        return slots.map(slot => slot.item)
    }

    function centreIn(item) {
        return item.mapToItem(testCase, item.width / 2, item.height / 2)
    }

    // Presses the grip of `row` and moves the pointer in small steps to the centre of each of
    // `over`, calling `step` after each.
    function drag(row, over, step) {
        const handle = named(row, "objectHeaderDragHandle")[0]
        verify(handle)
        let at = centreIn(handle)
        mousePress(testCase, at.x, at.y)
        for (let i = 0; i < over.length; ++i) {
            const goal = centreIn(over[i])
            const steps = 12
            const from = at
            for (let s = 1; s <= steps; ++s) {
                at = Qt.point(from.x + (goal.x - from.x) * s / steps,
                              from.y + (goal.y - from.y) * s / steps)
                mouseMove(testCase, at.x, at.y)
            }
            if (step)
                step(i)
        }
        return at
    }

    function init() {
        ProjectManager.shouldSave = false
    }

    // Down over its two successors: one place at each, while the pointer moves; the row then
    // returns into its slot, and the project stays unmarked.
    function test_dragReorders() {
        const list = listOf(["A", "B", "C"])
        const view = createTemporaryObject(twoListsComponent, testCase,
                                           { leftModel: list, rightModel: listOf([]) })
        const rows = rowsOf(view.leftList)
        const dragged = rows[0]
        const expected = [["B", "A", "C"], ["B", "C", "A"]]
        const at = drag(dragged, [rows[1], rows[2]], i => {
            tryVerify(() => namesOf(list).join() === expected[i].join(), 1000,
                      `order ${namesOf(list).join()} while over row ${i + 1}`)
        })
        verify(dragged.dragActive)
        verify(dragged.dragTarget.parent !== dragged)
        mouseRelease(testCase, at.x, at.y)
        tryVerify(() => !dragged.dragActive)
        compare(namesOf(list), ["B", "C", "A"])
        compare(dragged.dragTarget.parent, dragged)
        compare(dragged.dragTarget.x, 0)
        compare(dragged.dragTarget.y, 0)
        compare(dragged.modelIndex, 2)
        verify(!ProjectManager.shouldSave)
    }

    // An item of one list dragged over the rows of another list leaves both lists alone.
    function test_dragAcrossLists() {
        const left = listOf(["A", "B"])
        const right = listOf(["X", "Y"])
        const view = createTemporaryObject(twoListsComponent, testCase,
                                           { leftModel: left, rightModel: right })
        const leftRows = rowsOf(view.leftList)
        const rightRows = rowsOf(view.rightList)
        const at = drag(leftRows[0], [rightRows[0], rightRows[1]])
        mouseRelease(testCase, at.x, at.y)
        compare(namesOf(left), ["A", "B"])
        compare(namesOf(right), ["X", "Y"])
    }

    // A row outside a list takes no drop; the guide line stands at x = 10 from the bottom of the
    // header to the bottom of the open editor, and has no length while closed.
    function test_loneRowAndGuide() {
        const group = make({ "@type": "zel::ContextGroup", "name": "Lone" })
        const row = createTemporaryObject(loneComponent, testCase, { modelObject: group })
        compare(row.model, null)
        compare(row.modelIndex, -1)
        compare(row.AlignmentGroup.mode, AlignmentGroup.Disabled)
        const guide = named(row, "listDelegateGuide")[0]
        verify(guide.visible)
        compare(guide.x, 10)
        compare(guide.width, 1)
        compare(guide.opacity, 0.5)
        compare(guide.height, 0)
        const header = named(row, "objectHeader")[0]
        mouseClick(header, header.width / 2, header.height / 2)
        tryVerify(() => named(row, "listDelegateEditor")[0].item !== null)
        tryVerify(() => guide.height > 0)
        compare(guide.y, header.y + header.height)
        compare(guide.y + guide.height, row.dragTarget.height)
        compare(row.implicitHeight, row.dragTarget.implicitHeight)
    }
}
