import QtQuick
import QtQuick.Controls
import QtTest
import app
import app.components
import app.core
import app.propertyeditor
import zel.automation
import zel.core
import zel.serialize
import zel.utils
import doc.help
import tabstest

TestCase {
    id: testCase
    name: "Tabs"
    visible: true
    when: windowShown
    width: 900
    height: 700

    // The storage of the place in the window where the pages stand.
    ViewState.state: ViewStateStorage {
        id: windowStorage
    }

    // The trees' project entries, which the window keeps beside the pages.
    TreeProjectEntry {
        part: DeviceTree
        name: "context.json"
        logTag: "context"
        unreadText: "the hardware tree stays empty"
    }
    TreeProjectEntry {
        part: UserConfiguration
        name: "userconfig.json"
        logTag: "userconfig"
        unreadText: "the calculations stay empty"
    }

    Component {
        id: hardwareComponent
        HardwareTab {
            anchors.fill: parent
            visible: false
        }
    }
    Component {
        id: userConfigurationComponent
        UserConfigurationTab {
            anchors.fill: parent
            visible: false
        }
    }
    Component {
        id: triggersComponent
        Triggers {
            anchors.fill: parent
            visible: false
        }
    }
    Component {
        id: editorComponent
        PropertyEditor {}
    }
    // An object with one property of each kind the text field and the switch edit.
    Component {
        id: valuesComponent
        Sample {}
    }

    readonly property var pages: [
        { tag: "hardware", component: hardwareComponent, content: "hardwareContent",
          list: () => DeviceTree.deviceTree, add: "Add Device or Parameter" },
        { tag: "calculations", component: userConfigurationComponent,
          content: "userConfigurationContent", list: () => UserConfiguration.deviceTree,
          add: "Add Parameter" },
        { tag: "triggers", component: triggersComponent, content: "triggersContent",
          list: () => Programs.triggers, add: "Add Trigger" },
    ]

    function init() {
        ProjectManager.setShouldSave(false)
        ProjectManager.createNewProject()
        ProjectManager.setShouldSave(false)
    }

    function cleanup() {
        ProjectManager.setShouldSave(false)
        ProjectManager.createNewProject()
        Programs.triggers.clear()
        ProjectManager.setShouldSave(false)
    }

    function find(root, objectName) {
        if (!root)
            return null
        if (root.objectName === objectName)
            return root
        const children = root.children ?? []
        for (let i = 0; i < children.length; ++i) {
            const found = find(children[i], objectName)
            if (found)
                return found
        }
        return null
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

    // Whether `item` is of the QML type `name` (the style's own types included).
    function isA(item, name) {
        return new RegExp(`^(QQuick)?${name}(_QML(TYPE)?_\\d+)?\\(`).test(String(item))
    }

    function type(text) {
        for (const c of text)
            keyClick(c)
    }

    function listEditorOf(page) {
        return findAll(page, item => item.addKind !== undefined)[0] ?? null
    }

    function showPage(data) {
        const page = createTemporaryObject(data.component, testCase)
        verify(page)
        page.visible = true
        const content = find(page, data.content)
        tryVerify(() => content.status === Loader.Ready)
        return page
    }

    function test_contentBuiltAtFirstShowingAndKept_data() {
        return pages
    }

    // The editor waits for the first showing and is never taken down again, so it keeps its
    // place and scroll position across tab changes.
    function test_contentBuiltAtFirstShowingAndKept(data) {
        const page = createTemporaryObject(data.component, testCase)
        const content = find(page, data.content)
        verify(content)
        verify(!content.active)
        verify(!content.item)
        page.visible = true
        verify(content.active)
        tryVerify(() => content.status === Loader.Ready)
        const flickable = content.item
        compare(flickable.clip, true)
        compare(flickable.flickableDirection, Flickable.AutoFlickIfNeeded)
        verify(flickable.ScrollBar.vertical)
        const editor = listEditorOf(page)
        verify(editor)
        compare(editor.model, data.list())
        const column = editor.parent
        compare(column.x, 10)
        compare(column.y, 10)
        compare(column.width, flickable.width - 20)
        compare(flickable.contentHeight, column.height + 20)
        const button = find(page, "listEditorAddButton")
        compare(button.text, data.add)

        page.visible = false
        page.visible = true
        page.visible = false
        verify(content.active)
        compare(content.item, flickable)
        compare(listEditorOf(page), editor)
    }

    function test_ownViewStateStorage() {
        const hardware = createTemporaryObject(hardwareComponent, testCase)
        const calculations = createTemporaryObject(userConfigurationComponent, testCase)
        const triggers = createTemporaryObject(triggersComponent, testCase)
        verify(hardware.ViewState.state)
        verify(calculations.ViewState.state)
        verify(hardware.ViewState.state !== windowStorage)
        verify(calculations.ViewState.state !== windowStorage)
        verify(hardware.ViewState.state !== calculations.ViewState.state)
        compare(triggers.ViewState.state, windowStorage)

        // The list editor's entries keep their heights in the page's storage.
        verify(listEditorOf(showPage(pages[0])).addKind("zel::Parameter"))
        hardware.visible = true
        tryVerify(() => findAll(hardware, item => item.objectName === "listEditorSlot").length === 1)
        const slot = findAll(hardware, item => item.objectName === "listEditorSlot")[0]
        compare(slot.ViewState.state, hardware.ViewState.state)
    }

    function test_addKinds_data() {
        return [
            { tag: "parameter to the hardware", page: 0, kind: "zel::Parameter", added: true },
            { tag: "group to the hardware", page: 0, kind: "zel::ContextGroup", added: true },
            { tag: "trigger to the calculations", page: 1, kind: "zel::Trigger", added: true },
            { tag: "trigger to the triggers", page: 2, kind: "zel::Trigger", added: true },
            { tag: "system state to the calculations", page: 1, kind: "SystemState",
              added: false, refused: true },
            { tag: "parameter to the triggers", page: 2, kind: "zel::Parameter", added: false,
              refused: true },
            { tag: "unknown class", page: 0, kind: "zel::NoSuchDevice", added: false,
              refused: true },
        ]
    }

    // A kind the list allows is made from its template and appended, and the project is
    // marked changed; any other kind is refused before anything is made.
    function test_addKinds(data) {
        const page = showPage(pages[data.page])
        const list = pages[data.page].list()
        const before = list.length
        if (data.refused)
            ignoreWarning(new RegExp(`Cannot add "${data.kind}" here: this list takes only`))
        const object = listEditorOf(page).addKind(data.kind)
        compare(object !== null, data.added)
        compare(list.length, before + (data.added ? 1 : 0))
        compare(ProjectManager.shouldSave, data.added)
        if (data.added) {
            compare(list.get(before), object)
            compare(JsonContext.jsonType(object), data.kind)
        }
    }

    // The Add menu lists the kinds by their descriptions and adds the one clicked.
    function test_addThroughTheMenu() {
        const page = showPage(pages[2])
        const button = find(page, "listEditorAddButton")
        mouseClick(button)
        const menu = find(page, "listEditorAddMenuLoader").item
        verify(menu)
        tryVerify(() => menu.opened)
        const entries = []
        for (let i = 0; i < menu.count; ++i)
            entries.push(menu.itemAt(i).text ?? "")
        compare(entries, ["Search...", "Paste from clipboard", "", "Trigger"])
        verify(!menu.itemAt(1).enabled)
        const before = Programs.triggers.length
        menu.itemAt(3).triggered()
        compare(Programs.triggers.length, before + 1)
        verify(ProjectManager.shouldSave)
    }

    function test_pasteChecksTheKind_data() {
        return [
            { tag: "trigger", text: '{"@type": "zel::Trigger", "name": "T1"}', added: true },
            { tag: "other kind", text: '{"@type": "zel::Parameter", "name": "P1"}', added: false,
              warning: /Cannot paste "zel::Parameter" here: this list takes only zel::Trigger/ },
            { tag: "not JSON", text: '{"@type": ', added: false,
              warning: /Cannot paste here: the clipboard holds no object description/ },
        ]
    }

    // A refused paste says why.
    function test_pasteChecksTheKind(data) {
        const editor = listEditorOf(showPage(pages[2]))
        if (data.warning)
            ignoreWarning(data.warning)
        const before = Programs.triggers.length
        const object = editor.pasteJson(data.text)
        compare(object !== null, data.added)
        compare(Programs.triggers.length, before + (data.added ? 1 : 0))
    }

    // Entries are built when they scroll into view and keep their height meanwhile.
    function test_rowsBuiltWhenInView() {
        const page = showPage(pages[0])
        const editor = listEditorOf(page)
        for (let i = 0; i < 40; ++i)
            verify(editor.addKind("zel::Parameter"))
        const slots = findAll(page, item => item.objectName === "listEditorSlot")
        compare(slots.length, 40)
        tryVerify(() => slots[0].item !== null)
        tryVerify(() => slots[39].item === null)
        const flickable = find(page, "hardwareContent").item
        // Entries grow as they are built, so the end moves while the view gets there.
        tryVerify(() => {
            flickable.contentY = Math.max(0, flickable.contentHeight - flickable.height)
            return slots[39].item !== null
        })
        tryVerify(() => slots[0].item === null)
        verify(slots[0].height >= 24)
        compare(slots[0].lastKnownHeight > 24, true)
    }

    // Scrolls the page's view until `item` stands in it, for a click the user could make.
    function scrollIntoView(page, item) {
        const flickable = find(page, "hardwareContent").item
        const top = item.mapToItem(flickable.contentItem, 0, 0).y
        if (top < flickable.contentY || top + item.height > flickable.contentY + flickable.height)
            flickable.contentY = Math.max(0, Math.min(top - 10, flickable.contentHeight
                                                                  - flickable.height))
        waitForRendering(flickable)
    }

    // The device's own property editor beneath its row, or null while the row is closed.
    function deviceEditor(slot) {
        const loader = find(slot.item, "listDelegateEditor")
        return loader && loader.status === Loader.Ready ? loader.item : null
    }

    function ownShowMore(editor) {
        return findAll(editor, item => item.objectName === "propertyEditorShowMore"
                       && item.parent === editor)[0]
    }

    function advancedShown(editor) {
        return editor.displayModel.propertyList.some(record => record.name === "interval")
    }

    // "Show more..." on a device's row outlives its editor: closed and opened again, the row
    // shows the advanced settings still. A row asked for them shows them from the start, and
    // once no longer asked, the device's own choice decides again.
    function test_showMoreSurvivesCollapse() {
        const page = showPage(pages[0])
        const list = listEditorOf(page)
        verify(list.addKind("zel::SoftPIDController"))
        verify(list.addKind("zel::SoftPIDController"))
        const slots = findAll(page, item => item.objectName === "listEditorSlot")
        compare(slots.length, 2)
        tryVerify(() => slots[0].item !== null && slots[1].item !== null)
        const header = find(slots[0].item, "objectHeader")
        verify(!deviceEditor(slots[0]))

        mouseClick(header)
        tryVerify(() => deviceEditor(slots[0]) !== null)
        let editor = deviceEditor(slots[0])
        verify(editor.hasAdvancedProperties)
        verify(!advancedShown(editor))
        const button = ownShowMore(editor)
        tryVerify(() => button.visible)
        scrollIntoView(page, button)
        mouseClick(button)
        verify(advancedShown(editor))
        verify(!button.visible)

        for (let round = 0; round < 2; ++round) {
            scrollIntoView(page, header)
            mouseClick(header)
            tryVerify(() => deviceEditor(slots[0]) === null)
            mouseClick(header)
            tryVerify(() => deviceEditor(slots[0]) !== null)
            editor = deviceEditor(slots[0])
            verify(editor !== null)
            verify(editor.displayAdvanced)
            verify(advancedShown(editor))
            verify(!ownShowMore(editor).visible)
        }

        // The other device was never shown more of.
        mouseClick(header)
        tryVerify(() => deviceEditor(slots[0]) === null)
        tryVerify(() => slots[1].item !== null)
        const other = slots[1].item
        scrollIntoView(page, find(other, "objectHeader"))
        mouseClick(find(other, "objectHeader"))
        tryVerify(() => deviceEditor(slots[1]) !== null)
        verify(!advancedShown(deviceEditor(slots[1])))
        other.displayAdvanced = true
        verify(advancedShown(deviceEditor(slots[1])))
        other.displayAdvanced = false
        verify(!advancedShown(deviceEditor(slots[1])))
        verify(ownShowMore(deviceEditor(slots[1])).visible)
    }

    function test_numberFields_data() {
        return [
            { tag: "abc", property: "level", text: "abc", value: 1.5, refused: true },
            { tag: "inf", property: "level", text: "inf", value: 1.5, refused: true },
            { tag: "Infinity", property: "level", text: "Infinity", value: 1.5, refused: true },
            { tag: "1,5", property: "count", text: "1,5", value: 3, refused: true },
            { tag: "hexadecimal", property: "count", text: "0x10", value: 16, refused: false },
            { tag: "empty", property: "level", text: "", value: 0, refused: false },
            { tag: "exponent", property: "level", text: " 2.5e3 ", value: 2500, refused: false },
        ]
    }

    // A text that is no finite number is refused with a warning and nothing is written; the
    // field shows the stored value again.
    function test_numberFields(data) {
        const values = createTemporaryObject(valuesComponent, testCase)
        const editor = createTemporaryObject(editorComponent, testCase, { target: values })
        const rows = findAll(editor, item => item.property === data.property
                                     && item.write !== undefined)
        compare(rows.length, 1)
        const field = findAll(rows[0], item => item.objectName === "propertyEditTextField")[0]
        verify(field)
        field.forceActiveFocus()
        field.selectAll()
        if (data.text === "")
            keyClick(Qt.Key_Delete)
        else
            type(data.text)
        if (data.refused)
            ignoreWarning(`Input is not a number: ${data.text}`)
        keyClick(Qt.Key_Return)
        compare(values[data.property], data.value)
        compare(ProjectManager.shouldSave, !data.refused)
        compare(field.text, String(data.value))
    }

    // Each kind of property gets its editor, labelled with its readable name; edits that are
    // no project change leave the project unmarked.
    function test_editorsByKind() {
        const values = createTemporaryObject(valuesComponent, testCase)
        const editor = createTemporaryObject(editorComponent, testCase,
                                             { target: values, modifiesProject: false })
        const labels = findAll(editor, item => isA(item, "Label") && item.visible)
                .map(label => label.text)
        compare(labels.sort(), ["Count", "Label", "Level", "Mode", "Notes", "Path"])
        const switches = findAll(editor, item => isA(item, "Switch"))
        compare(switches.length, 1)
        compare(switches[0].text, "Running")
        mouseClick(switches[0])
        verify(values.running)
        // The enumeration row's box is the property editor's own combo box.
        const boxes = findAll(editor, item => isA(item, "EditEnumComboBox"))
        compare(boxes.length, 1)
        compare(boxes[0].currentText, "Manual")
        boxes[0].activated(2)
        compare(values.mode, Sample.Cascade)
        compare(boxes[0].currentText, "Cascade")
        verify(!ProjectManager.shouldSave)
    }

    Component {
        id: pathComponent
        PropertyEditPath {}
    }
    Component {
        id: textAreaComponent
        PropertyEditTextArea {}
    }

    // The path field stores "/" paths and offers "Explore..." only for a folder that exists;
    // the text area writes when it loses the focus.
    function test_pathAndTextArea() {
        const values = createTemporaryObject(valuesComponent, testCase)
        const path = createTemporaryObject(pathComponent, testCase,
                                           { target: values, property: "path" })
        const explore = findAll(path, item => isA(item, "Button") && item.text === "Explore...")[0]
        verify(!explore.enabled)
        values.path = seams.path("")
        verify(explore.enabled)
        values.path = seams.path("missing")
        verify(!explore.enabled)
        verify(findAll(path, item => isA(item, "Button") && item.text === "Select...")[0].visible)
        compare(ProjectManager.shouldSave, false)
        const field = findAll(path, item => item.objectName === "propertyEditPathField")[0]
        field.forceActiveFocus()
        field.selectAll()
        type("/plant/data")
        keyClick(Qt.Key_Return)
        compare(values.path, "/plant/data")
        verify(ProjectManager.shouldSave)

        ProjectManager.setShouldSave(false)
        const area = createTemporaryObject(textAreaComponent, testCase,
                                           { target: values, property: "notes", width: 300 })
        const text = findAll(area, item => item.objectName === "propertyEditTextArea")[0]
        text.forceActiveFocus()
        type("Line")
        keyClick(Qt.Key_Return)
        type("Two")
        compare(values.notes, "")
        field.forceActiveFocus()
        compare(values.notes, "Line\nTwo")
        verify(ProjectManager.shouldSave)
    }

    // An unreadable "context.json" is reported, leaves the tree empty and does not stop the
    // other entries; the next save keeps it as it was.
    function test_contextThatIsNotJson() {
        const hardware = showPage(pages[0])
        showPage(pages[1])
        const broken = '{"@type": "zel::DeviceTree", "deviceTree": ['
        const path = seams.path("broken.zelp")
        verify(seams.writeProject(path, {
            "context.json": broken,
            "userconfig.json": JSON.stringify({ "@type": "UserConfiguration", "parameters": [
                { "@type": "zel::Parameter", "name": "Kept" }] })
        }))
        ignoreWarning(/\[context\] "context.json" is not valid JSON \(.+\); the hardware tree stays empty/)
        compare(ProjectManager.loadProjectFromZip(path), ProjectManager.LoadOk)
        compare(DeviceTree.deviceTree.length, 0)
        compare(UserConfiguration.deviceTree.length, 1)
        compare(UserConfiguration.deviceTree.get(0).name, "Kept")

        const saved = seams.path("saved.zelp")
        ignoreWarning('[context] "context.json" is kept as it was: it could not be read')
        verify(ProjectManager.saveProjectToZip(saved))
        compare(seams.readEntry(saved, "context.json"), broken)
        verify(seams.readEntry(saved, "userconfig.json").includes('"Kept"'))

        // Once the operator builds a new tree, it is saved.
        verify(listEditorOf(hardware).addKind("zel::Parameter"))
        verify(ProjectManager.saveProjectToZip(saved))
        const json = JSON.parse(seams.readEntry(saved, "context.json"))
        compare(json.deviceTree.length, 1)

        // A new project forgets the unread entry.
        ProjectManager.createNewProject()
        verify(ProjectManager.saveProjectToZip(saved))
        compare(JSON.parse(seams.readEntry(saved, "context.json")).deviceTree ?? [], [])
    }

    function test_catalogueHints() {
        const hardware = ClassDescriptions.propertyHintsFor(DeviceTree, "deviceTree", "")
        compare(hardware.desc, "Device Tree")
        compare(hardware.subclasses_desc, "Device or Parameter")
        verify(hardware.subclasses.includes("SystemState"))
        const triggers = ClassDescriptions.propertyHintsFor(Programs, "triggers", "")
        compare(triggers.desc, "User defined triggers")
        compare(triggers.subclasses, ["zel::Trigger"])
        compare(ClassDescriptions.propertyHintsFor(Programs, "triggerStartupOnConnect", ""),
                { desc: "Trigger Startup On Connect" })
        // An overlay outranks the class; without it the readable name stands.
        compare(ClassDescriptions.propertyHintsForType("zel::Controller", "batchControlEnabled",
                                                       "zel::Controller@BronkhorstDevice"),
                { desc: "Enable Batch Control", visible: true })
        compare(ClassDescriptions.propertyHintsForType("zel::Controller", "batchControlEnabled", ""),
                { desc: "Batch Control Enabled", visible: false })
        compare(ClassDescriptions.objectHintsForName("SystemState"),
                { desc: "System State", _group: "ZEL",
                  printToStatus: { desc: "PRINT command outputs to status" },
                  _create: { "@type": "SystemState" } })
        ignoreWarning('Missing class description for "TileTable"')
        compare(ClassDescriptions.objectHintsForName("TileTable"), {})
        compare(ClassDescriptions.uncamelCase("readNV"), "Read NV")
        compare(ClassDescriptions.uncamelCase("ffA"), "Ff A")
        compare(ClassDescriptions.uncamelCase(""), "")
    }
}
