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

// The object list editor over real lists of groups, filters and triggers: the row each kind
// gets, the Add menu's search, paste and class tree, the paste's refusals, the section and the
// embedded list, and the rows that exist only while in view.
TestCase {
    id: testCase
    name: "ListEditor"
    visible: true
    when: windowShown
    width: 900
    height: 900

    ViewState.state: ViewStateStorage {}

    readonly property var treeHints: ClassDescriptions.propertyHintsForType("zel::DeviceTree",
                                                                            "deviceTree", "")

    Component {
        id: listComponent
        ListEditor {
            width: 800
        }
    }
    Component {
        id: sectionComponent
        PropertyEditObjectListModel {
            width: 800
            property: "deviceTree"
        }
    }
    Component {
        id: embeddedComponent
        PropertyEditObjectListModelEmbedded {
            width: 800
            property: "deviceTree"
        }
    }
    Component {
        id: viewComponent
        Flickable {
            id: view
            property alias editor: editor
            required property var list
            width: 800
            height: 600
            clip: true
            contentHeight: editor.implicitHeight
            ListEditor {
                id: editor
                width: 780
                model: view.list
                hints: ({ subclasses: ["zel::ContextGroup"] })
            }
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
        return findAll(root, item => item.objectName === name)[0] ?? null
    }

    function make(json, parent) {
        const object = JsonContext.newContext().constructFromJson("", json, parent ?? testCase)
        verify(object, JSON.stringify(json))
        return object
    }

    function holder(name) {
        return make({ "@type": "zel::ContextGroup", "name": name ?? "Holder" })
    }

    function openAddMenu(editor) {
        mouseClick(named(editor, "listEditorAddButton"))
        const menu = named(editor, "listEditorAddMenuLoader").item
        verify(menu)
        tryVerify(() => menu.opened)
        return menu
    }

    function entries(menu) {
        const texts = []
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            const sub = menu.menuAt(i)
            texts.push(sub ? sub.title + ">" : (item.text ?? "-"))
        }
        return texts
    }

    function init() {
        ProjectManager.shouldSave = false
    }

    function test_rowKinds_data() {
        return [
            { tag: "group", json: { "@type": "zel::ContextGroup", "name": "G" },
              file: "ListDelegateEditDevice.qml" },
            { tag: "filter", json: { "@type": "zel::FilterClamp" },
              file: "ListDelegateEditFilter.qml" },
            { tag: "trigger", json: { "@type": "zel::Trigger", "name": "T" },
              file: "ListDelegateEditTrigger.qml" },
            { tag: "parameter", json: { "@type": "zel::Parameter", "name": "P" },
              file: "ListDelegateEditParameter.qml" },
        ]
    }

    // Each kind of item gets its row, bound to the item, its index and the list.
    function test_rowKinds(data) {
        const owner = holder()
        owner.deviceTree.append(make({ "@type": "zel::ContextGroup", "name": "First" }, owner))
        const item = make(data.json, owner)
        owner.deviceTree.append(item)
        const editor = createTemporaryObject(listComponent, testCase,
                                             { model: owner.deviceTree, hints: {} })
        const slot = findAll(editor, i => i.objectName === "listEditorSlot")[1]
        tryVerify(() => slot.item !== null)
        verify(String(slot.source).endsWith("/" + data.file), String(slot.source))
        compare(slot.item.modelObject, item)
        compare(slot.item.modelIndex, 1)
        compare(slot.item.model, owner.deviceTree)
        owner.deviceTree.move(1, 0)
        compare(slot.item.modelIndex, 0)
    }

    // "Search...", "Paste from clipboard", a separator, then the class tree: the "ZEL" group
    // first and set apart, submenus 250 px wide, a node's own classes after a separator.
    function test_addMenuTree() {
        const editor = createTemporaryObject(listComponent, testCase,
                                             { model: holder().deviceTree, hints: treeHints })
        const menu = openAddMenu(editor)
        compare(menu.width, 250)
        const top = entries(menu)
        compare(top.slice(0, 3), ["Search...", "Paste from clipboard", "-"])
        const tree = ClassDescriptions.makeClassTree(treeHints.subclasses)
        compare(top[3], "ZEL>")
        compare(top[4], "-")
        const expected = ["Search...", "Paste from clipboard", "-"]
        tree.children.forEach((child, i) => {
            if (i > 0 && tree.children[i - 1].name === "ZEL")
                expected.push("-")
            expected.push(child.name + ">")
        })
        const own = Object.keys(tree.types)
        if (own.length > 0)
            expected.push("-")
        compare(top, expected.concat(own))
        const zel = menu.menuAt(3)
        compare(zel.width, 250)
        verify(entries(zel).includes("Group"))
        menu.close()
    }

    // Classes all in one group fold into the menu itself; a class entry adds from its
    // template and marks the project.
    function test_addFromTheTree() {
        const owner = holder()
        const editor = createTemporaryObject(listComponent, testCase, {
            model: owner.deviceTree, hints: { subclasses: ["zel::Parameter", "zel::ContextGroup"] }
        })
        const menu = openAddMenu(editor)
        compare(entries(menu), ["Search...", "Paste from clipboard", "-", "Group", "Parameter"])
        menu.itemAt(3).triggered()
        compare(owner.deviceTree.length, 1)
        compare(JsonContext.jsonType(owner.deviceTree.get(0)), "zel::ContextGroup")
        verify(ProjectManager.shouldSave)
        menu.close()
    }

    // A class the catalogue lists without a factory appends nothing.
    function test_classWithoutFactory() {
        const owner = holder()
        const editor = createTemporaryObject(listComponent, testCase, {
            model: owner.deviceTree, hints: { subclasses: ["zel::NoSuchDevice"] }
        })
        const menu = openAddMenu(editor)
        compare(entries(menu).slice(3), ["zel::NoSuchDevice"])
        menu.itemAt(3).triggered()
        compare(owner.deviceTree.length, 0)
        verify(!ProjectManager.shouldSave)
        menu.close()
    }

    function test_search_data() {
        return [
            { tag: "ok", accept: true, added: 1 },
            { tag: "ok without choice", accept: true, none: true, added: 0 },
            { tag: "cancel", accept: false, added: 0 },
        ]
    }

    // The Add menu's "Search..." opens the selector over the list's classes, titled "Object
    // Type", its rows the classes; OK with a class clicked adds it.
    function test_search(data) {
        const owner = holder()
        const editor = createTemporaryObject(listComponent, testCase, {
            model: owner.deviceTree, hints: { subclasses: ["zel::Parameter", "zel::ContextGroup"] }
        })
        const menu = openAddMenu(editor)
        mouseClick(menu.itemAt(0))
        let list = null
        tryVerify(() => (list = named(Overlay.overlay, "objectList")) !== null && list.visible)
        verify(findAll(Overlay.overlay, item => item.text === "Object Type"
                                                && item.visible).length > 0)
        tryCompare(list, "count", 2)
        list.forceLayout()
        const rows = findAll(list.contentItem, item => item.visible && "highlighted" in item)
        const texts = rows.map(row => row.text)
        verify(texts.includes("Group"), JSON.stringify(texts))
        verify(texts.includes("Parameter"), JSON.stringify(texts))
        if (!data.none)
            mouseClick(rows[texts.indexOf("Group")])
        list.forceActiveFocus()
        keyClick(data.accept ? Qt.Key_Return : Qt.Key_Escape)
        tryVerify(() => !list.visible || list.count === 0 || !list.Window.window
                  || findAll(Overlay.overlay, item => item.objectName === "objectList"
                                                      && item.visible).length === 0)
        compare(owner.deviceTree.length, data.added)
        if (data.added)
            compare(JsonContext.jsonType(owner.deviceTree.get(0)), "zel::ContextGroup")
        compare(ProjectManager.shouldSave, data.added > 0)
    }

    function test_pasteRefused_data() {
        return [
            { tag: "not JSON", text: '{"@type": ', warning: /no object description/ },
            { tag: "an array", text: '[{"@type": "zel::ContextGroup"}]',
              warning: /no object description/ },
            { tag: "no type", text: '{"name": "G"}', warning: /Cannot paste "" here/ },
            { tag: "type not offered", text: '{"@type": "zel::SartoriusCubis"}',
              warning: /Cannot paste "zel::SartoriusCubis" here/ },
            { tag: "over the bound", text: null, warning: /longer than/ },
        ]
    }

    // Each refusal adds nothing, says why and leaves the project unmarked.
    function test_pasteRefused(data) {
        const owner = holder()
        const editor = createTemporaryObject(listComponent, testCase, {
            model: owner.deviceTree, hints: { subclasses: ["zel::ContextGroup"] }
        })
        const text = data.text ?? JSON.stringify({ "@type": "zel::ContextGroup",
                                                   "pad": "x".repeat(editor.pasteLimit) })
        ignoreWarning(data.warning)
        compare(editor.pasteJson(text), null)
        compare(owner.deviceTree.length, 0)
        verify(!ProjectManager.shouldSave)
    }

    // A copied group pastes twice as two independent groups; its unknown member is left out,
    // and a reference to a name nobody has stays unresolved.
    function test_pasteCopies() {
        const source = holder("Source")
        const copied = make({ "@type": "zel::ContextGroup", "name": "Copied" }, source)
        source.deviceTree.append(copied)
        const menu = createTemporaryQmlObject(
                       "import app.propertyeditor; ObjectManipulationMenu { target: null }",
                       testCase)
        menu.target = copied
        menu.copy()
        const owner = holder()
        const editor = createTemporaryObject(listComponent, testCase, {
            model: owner.deviceTree, hints: { subclasses: ["zel::ContextGroup"] }
        })
        const pasteMenu = openAddMenu(editor)
        tryVerify(() => pasteMenu.itemAt(1).enabled)
        pasteMenu.itemAt(1).triggered()
        pasteMenu.close()
        const first = owner.deviceTree.get(0)
        verify(first)
        verify(ProjectManager.shouldSave)
        const second = editor.pasteJson(JSON.stringify(JsonContext.newContext(NameRegistry)
                                                       .toJson(copied)))
        verify(second)
        verify(second !== first)
        compare(owner.deviceTree.length, 2)
        second.objectName = "Changed"
        compare(first.objectName, "Copied")

        const nested = editor.pasteJson(JSON.stringify({
            "@type": "zel::ContextGroup", "name": "Nested",
            "deviceTree": [{ "@type": "zel::NoSuchDevice" }]
        }))
        verify(nested)
        compare(nested.deviceTree.length, 0)
    }

    // A reference by a name that nobody has leaves the reference empty and the rest pasted.
    function test_pasteWithAMissingName() {
        const owner = holder()
        const editor = createTemporaryObject(listComponent, testCase, {
            model: owner.deviceTree, hints: { subclasses: ["zel::HysteresisSwitch"] }
        })
        const pasted = editor.pasteJson(JSON.stringify({
            "@type": "zel::HysteresisSwitch", "objectName": "Switch",
            "outputs": [{ "@type": "zel::HysteresisSwitchOutput", "objectName": "LO",
                          "output": "NobodyHasThisName@zel::Parameter" }]
        }))
        verify(pasted)
        compare(owner.deviceTree.length, 1)
        compare(pasted.outputs.length, 1)
        compare(pasted.outputs.get(0).output, null)
    }

    // A device copied by the menu does not go into a list of parameters.
    function test_pasteDeviceIntoParameters() {
        const device = make({ "@type": "zel::SartoriusCubis" })
        const text = JSON.stringify(JsonContext.newContext(NameRegistry).toJson(device))
        const owner = holder()
        const editor = createTemporaryObject(listComponent, testCase, {
            model: owner.deviceTree, hints: { subclasses: ["zel::Parameter"] }
        })
        ignoreWarning(/Cannot paste "zel::SartoriusCubis" here/)
        compare(editor.pasteJson(text), null)
        compare(owner.deviceTree.length, 0)
    }

    // The section bar opens the list at (10, 8) beside its guide line; its state lives on the
    // list object; closing takes down every row.
    function test_section() {
        const owner = holder()
        owner.deviceTree.append(make({ "@type": "zel::ContextGroup", "name": "Inner" }, owner))
        const hints = { desc: "Members", subclasses: ["zel::ContextGroup"], inline: true }
        let section = createTemporaryObject(sectionComponent, testCase,
                                            { target: owner, hints: hints })
        const bar = named(section, "listSectionBar")
        compare(bar.text, "Members")
        compare(bar.height, 20)
        verify(bar.font.bold)
        verify(bar.checked)
        const block = named(section, "listSectionBlock")
        tryVerify(() => block.item !== null)
        const list = findAll(block.item, item => item.addKind !== undefined)[0]
        compare(list.x, 10)
        compare(list.y, 8)
        compare(list.model, owner.deviceTree)
        const guide = named(block.item, "listSectionGuide")
        compare(guide.x, 2)
        compare(guide.opacity, 0.5)
        compare(guide.height, block.item.height)
        compare(findAll(block.item, item => item.objectName === "listEditorSlot").length, 1)

        mouseClick(bar)
        verify(!bar.checked)
        compare(block.item, null)
        compare(section.ViewState.get(owner.deviceTree, "_expanded"), false)
        section.destroy()
        section = createTemporaryObject(sectionComponent, testCase,
                                        { target: owner, hints: hints })
        verify(!named(section, "listSectionBar").checked)
    }

    // The embedded list is the bare list editor; without a target it shows no rows.
    function test_embedded() {
        const owner = holder()
        owner.deviceTree.append(make({ "@type": "zel::ContextGroup", "name": "Inner" }, owner))
        const embedded = createTemporaryObject(embeddedComponent, testCase, {
            target: owner, hints: { subclasses: ["zel::ContextGroup"] }
        })
        verify(!named(embedded, "listSectionBar"))
        const list = named(embedded, "embeddedListEditor")
        compare(list.model, owner.deviceTree)
        compare(findAll(list, item => item.objectName === "listEditorSlot").length, 1)
        embedded.target = null
        compare(list.model, null)
        compare(findAll(list, item => item.objectName === "listEditorSlot").length, 0)
        compare(list.addFromTemplate("zel::ContextGroup"), null)
    }

    // Of many rows in a 600 px view only those near the view have their delegates.
    function test_rowsOnlyInView() {
        const owner = holder()
        for (let i = 0; i < 300; ++i)
            owner.deviceTree.append(make({ "@type": "zel::ContextGroup", "name": `G${i}` },
                                         owner))
        const view = createTemporaryObject(viewComponent, testCase, { list: owner.deviceTree })
        const slots = findAll(view.editor, item => item.objectName === "listEditorSlot")
        compare(slots.length, 300)
        tryVerify(() => slots[0].item !== null && slots[0].heightCalculated)
        const rowHeight = slots[0].height
        const visible = Math.ceil(600 / (rowHeight + view.editor.spacing))
        // Rows not built yet are lower: at most as many as fit at 24 px are ever in view.
        const most = Math.ceil(600 / (24 + view.editor.spacing)) + 2
        const built = () => slots.filter(slot => slot.item !== null).length
        tryVerify(() => built() >= visible - 1, 5000, `${built()} rows built for ${visible} visible of ${rowHeight} px`)
        // Rows built while their neighbours were still placeholders leave once the heights
        // settle (a loaded machine builds a few more before that).
        verify(built() <= most, `${built()} rows built, at most ${most} fit`)
        tryVerify(() => built() <= visible + 2, 5000, `${built()} rows built for ${visible} visible`)
        view.contentY = slots[150].y
        tryVerify(() => slots[150].item !== null)
        tryVerify(() => slots[0].item === null)
        verify(built() <= most, `${built()} rows built, at most ${most} fit`)
    }
}
