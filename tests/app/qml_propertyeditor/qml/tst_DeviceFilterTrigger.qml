import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import app.components
import app.core
import app.icons
import app.propertyeditor
import zel.automation
import zel.core
import zel.serialize
import zel.utils
import doc.help

// The device, filter and trigger rows over a real balance, group, clamp filter and trigger:
// readiness, name, class and summary (a refused database or HTTP link says why there); the
// trigger's switch, condition as typed, type, action, removal and the right that guards removal
// and menu.
TestCase {
    id: testCase
    name: "DeviceFilterTrigger"
    visible: true
    when: windowShown
    width: 1200
    height: 900

    ViewState.state: ViewStateStorage {}

    Component {
        id: deviceComponent
        ListDelegateEditDevice {
            width: 800
        }
    }
    Component {
        id: confirmComponent
        PropertyEditConfirmFolder {
            property: "confirmableFolder"
        }
    }
    Component {
        id: textComponent
        PropertyEditText {
            property: "database"
        }
    }
    Component {
        id: filterComponent
        ListDelegateEditFilter {
            width: 800
        }
    }
    Component {
        id: triggerComponent
        ListDelegateEditTrigger {
            width: 1150
        }
    }
    Component {
        id: listComponent
        ListEditor {
            width: 1150
            hints: ({ subclasses: ["zel::Trigger"] })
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

    function init() {
        ProjectManager.shouldSave = false
        AccountManager.activeRole.hardwareConfiguration = true
    }

    function cleanup() {
        AccountManager.activeRole.hardwareConfiguration = true
    }

    function test_readiness_data() {
        return [
            { tag: "required", requirement: Device.Required, shown: true, enabled: true },
            { tag: "optional", requirement: Device.Optional, shown: true, enabled: true },
            { tag: "don't care", requirement: Device.DontCare, shown: false },
            { tag: "disabled", requirement: Device.Disabled, shown: true, enabled: false },
        ]
    }

    // The glyph of the balance's state while its readiness counts, greyed while switched off.
    function test_readiness(data) {
        const device = make({ "@type": "zel::SartoriusCubis" })
        device.readyRequirement = data.requirement
        const row = createTemporaryObject(deviceComponent, testCase, { modelObject: device })
        const ready = named(row, "deviceReady")
        compare(ready.visible, data.shown)
        if (!data.shown)
            return
        compare(ready.enabled, data.enabled)
        compare(ready.text, device.ready ? MaterialSymbols.sensors : MaterialSymbols.sensors_off)
        compare(ready.font.pixelSize, 20)
        verify(Qt.colorEqual(ready.color, data.enabled ? row.palette.highlightedText
                                                       : row.palette.disabled.text))
        compare(named(row, "deviceClass").text, "Sartorius Cubis MSE")
    }

    // A group has no readiness; its field edits its object name, grows with the text and marks
    // the project.
    function test_groupRow() {
        const groupObject = make({ "@type": "zel::ContextGroup", "name": "Line 1" })
        const row = createTemporaryObject(deviceComponent, testCase, { modelObject: groupObject })
        verify(!named(row, "deviceReady").visible)
        verify(!row.showName)
        const field = named(row, "deviceName")
        compare(field.text, "Line 1")
        const narrow = field.width
        field.text = "A much longer name of the first line of the plant"
        tryVerify(() => field.width > narrow)
        field.editingFinished()
        compare(groupObject.objectName, "A much longer name of the first line of the plant")
        verify(ProjectManager.shouldSave)
        compare(named(row, "deviceClass").text, "Group")
        compare(named(row, "deviceClass").font.bold, true)
        verify(!named(row, "deviceSummary").visible)
    }

    // The clamp's summary follows its limits; class and summary are plain text.
    function test_filterSummary() {
        const clamp = make({ "@type": "zel::FilterClamp" })
        clamp.min = 1
        clamp.max = 5
        const row = createTemporaryObject(filterComponent, testCase, { modelObject: clamp })
        verify(row.showObjectName)
        verify(named(row, "deviceName").visible)
        const summary = named(row, "deviceSummary")
        verify(summary.visible)
        compare(summary.text, "[1, 5]")
        clamp.max = 7.5
        compare(summary.text, "[1, 7.5]")
        compare(summary.textFormat, Text.PlainText)
        compare(named(row, "deviceClass").textFormat, Text.PlainText)
        compare(named(row, "deviceClass").text, "Clamp")
    }

    function test_refusalInTheRow_data() {
        return [
            { tag: "database connection naming a library",
              json: { "@type": "zel::DbConnection", "objectName": "Lab", "type": "QODBC",
                      "database": "Driver=./x.so;Server=127.0.0.1" },
              warning: /^\[db\] Connection "Lab" is not opened: DRIVER= names a library file/,
              shown: /^Not opened: DRIVER= names a library file \(\.\/x\.so\); /,
              mended: null },
            { tag: "http client on a file address",
              json: { "@type": "zel::HttpClient", "objectName": "Lims", "host": "file:///etc/" },
              warning: /^HTTP client "Lims" sends no requests: /,
              shown: /^Sends no requests: the host's scheme "file" is not http or https$/,
              mended: { host: "http://127.0.0.1:1/" } },
        ]
    }

    // A link the project may not use says why in its row, as plain text, until it is mended.
    function test_refusalInTheRow(data) {
        ignoreWarning(data.warning)
        const link = make(data.json)
        const row = createTemporaryObject(deviceComponent, testCase, { modelObject: link })
        const summary = named(row, "deviceSummary")
        verify(summary.visible)
        verify(data.shown.test(summary.text), summary.text)
        compare(summary.textFormat, Text.PlainText)
        if (!data.mended)
            return
        for (const key in data.mended)
            link[key] = data.mended[key]
        compare(summary.text, "")
    }

    function test_sqliteFileOutsideTheDocuments_data() {
        return [
            { tag: "the row's button", typed: false },
            { tag: "the file typed into the row", typed: true },
        ]
    }

    // A project's SQLite file outside the documents folder waits for the person: its row says
    // why and offers the folder; the button, or the file typed into the row, takes it for the
    // project, and the file opens.
    function test_sqliteFileOutsideTheDocuments(data) {
        ConfirmedFolders.folders = []
        const home = File.documentsPath().replace(/\/Documents$/, "")
        const file = `${home}/lab-${data.typed ? "typed" : "button"}.db`
        const group = make({ "@type": "zel::ContextGroup" })
        if (!data.typed) {
            ignoreWarning(`[db] Connection "Lab" is not opened: the SQLite file ${file} lies `
                          + `outside your documents folder; it is opened once you confirm its `
                          + `folder ${home} for this project`)
        }
        const link = make({ "@type": "zel::DbConnection", "objectName": "Lab", "type": "QSQLITE",
                            "database": data.typed ? "" : file }, group)
        const row = createTemporaryObject(deviceComponent, testCase, { modelObject: link })
        const summary = named(row, "deviceSummary")
        const confirm = createTemporaryObject(confirmComponent, testCase, { target: link })
        if (data.typed) {
            const editor = createTemporaryObject(textComponent, testCase, { target: link })
            const field = named(editor, "propertyEditTextField")
            field.forceActiveFocus()
            for (const c of file)
                keyClick(c)
            keyClick(Qt.Key_Return)
            compare(link.database, file)
        } else {
            verify(summary.text.startsWith(`Not opened: the SQLite file ${file} lies outside `),
                   summary.text)
            verify(confirm.visible)
            const button = named(confirm, "propertyEditConfirmFolder")
            compare(button.text, `Use ${home} for this project`)
            mouseClick(button)
        }
        compare(ConfirmedFolders.folders, [home])
        compare(link.refusal, "")
        compare(summary.text, "")
        verify(!confirm.visible)
        tryCompare(link, "connected", true)
        // The link goes first: it would be refused again.
        group.destroy()
        wait(0)
        ConfirmedFolders.folders = []
    }

    function trigger(parent) {
        const made = make({ "@type": "zel::Trigger", "name": "Alarm" }, parent)
        return made
    }

    // The row shows the trigger as it stands and writes every edit back, marking the project.
    function test_triggerRow() {
        const t = trigger()
        const row = createTemporaryObject(triggerComponent, testCase, { trigger: t })
        compare(named(row, "triggerName").text, "Alarm")
        compare(named(row, "triggerObjectName").text, t.objectName)
        const onOff = named(row, "triggerEnabled")
        compare(onOff.checked, t.enabled)
        compare(onOff.text, t.enabled ? "ON" : "OFF")
        mouseClick(onOff)
        compare(t.enabled, onOff.checked)
        compare(onOff.text, onOff.checked ? "ON" : "OFF")
        verify(ProjectManager.shouldSave)

        ProjectManager.shouldSave = false
        const name = named(row, "triggerName")
        name.text = "Flood"
        name.editingFinished()
        compare(t.name, "Flood")
        verify(ProjectManager.shouldSave)

        const type = named(row, "triggerType")
        compare(type.type, "zel::Trigger::Type")
        // The catalogue describes no `type` of a trigger: the label is made from the name.
        compare(findAll(type, item => item.objectName === "propertyEditLabel")[0].text,
                ClassDescriptions.propertyHintsFor(t, "type", "").desc)
        compare(named(row, "triggerAction").children.length, 1)
        compare(named(row, "programEditorButton").text, "No Action...")
        // Outside a list: no grip, and no removal.
        verify(!named(row, "triggerGrip").visible)
        verify(!named(row, "triggerRemove").visible)
        // The object menu acts on this trigger.
        mouseClick(named(row, "triggerMenuButton"))
        const menu = named(row, "triggerMenuLoader").item
        tryVerify(() => menu.opened)
        verify(menu.target === t)
        menu.close()
    }

    // Every keystroke in the condition reaches the trigger, and the lamp follows the
    // condition as typed.
    function test_conditionAsTyped() {
        const t = trigger()
        const row = createTemporaryObject(triggerComponent, testCase, { trigger: t })
        const condition = named(row, "triggerCondition")
        condition.forceActiveFocus()
        keyClick("1")
        compare(t.expression, "1")
        verify(ProjectManager.shouldSave)
        keyClick("+")
        compare(t.expression, "1+")
        keyClick("1")
        compare(t.expression, "1+1")
        tryVerify(() => named(row, "triggerState").active)
        keyClick(Qt.Key_Backspace)
        keyClick(Qt.Key_Backspace)
        keyClick(Qt.Key_Backspace)
        keyClick("0")
        compare(t.expression, "0")
        tryVerify(() => !named(row, "triggerState").active)
    }

    function test_actionButton_data() {
        return [
            { tag: "empty", commands: [], text: "No Action..." },
            { tag: "one", commands: ["PRINT"], text: "PRINT..." },
            { tag: "three", commands: ["PRINT", "COMMENT", "PRINT"], text: "3 Commands..." },
        ]
    }

    // The action's button names what the program does; a click opens the action's editor.
    function test_actionButton(data) {
        const t = trigger()
        for (const command of data.commands)
            t.action.sequence.append(CommandFactory.create(command, t.action.sequence))
        const row = createTemporaryObject(triggerComponent, testCase, { trigger: t })
        const button = named(row, "programEditorButton")
        compare(button.text, data.text)
        // The button arrives after the row's first layout: the row makes room for it.
        const menuButton = named(row, "triggerMenuButton")
        tryVerify(() => button.mapToItem(row, 0, 0).x + button.width
                  <= menuButton.mapToItem(row, 0, 0).x)
        mouseClick(button)
        tryVerify(() => button.popup && button.popup.opened)
        compare(button.popup.program, t.action)
        compare(button.popup.editor.program, t.action)
        button.popup.close()
    }

    function test_triggerToolTips_data() {
        return [
            { tag: "switch", item: "triggerEnabled", text: "Enable or disable the trigger.\n"
                                                          + "A disabled trigger will never activate." },
            { tag: "condition", item: "triggerCondition",
              text: "The expression or parameter that should be watched.\n"
                    + "Any non-zero result is interpreted as TRUE." },
            { tag: "state", item: "triggerState",
              text: "The value (result) of the condition: TRUE (green) or FALSE (black)" },
            { tag: "type", item: "triggerType",
              text: "How changes in the condition should affect the trigger" },
            { tag: "action", item: "triggerAction",
              text: "Actions to be taken when the trigger is activated" },
        ]
    }

    // Each control explains itself while the pointer is over it.
    function test_triggerToolTips(data) {
        const row = createTemporaryObject(triggerComponent, testCase, { trigger: trigger() })
        const item = named(row, data.item)
        compare(item.ToolTip.text, data.text)
        verify(!item.ToolTip.visible)
        const menuButton = named(row, "triggerMenuButton")
        tryVerify(() => item.width > 0 && item.mapToItem(row, 0, 0).x + item.width
                  <= menuButton.mapToItem(row, 0, 0).x)
        mouseMove(item, item.width / 2, item.height / 2)
        tryVerify(() => item.ToolTip.visible)
        mouseMove(testCase, 1, testCase.height - 1)
    }

    // Without a trigger the row shows nothing, writes nothing and opens no object menu.
    function test_triggerRowWithoutTrigger() {
        const row = createTemporaryObject(triggerComponent, testCase, { trigger: null })
        compare(named(row, "triggerName").text, "")
        compare(named(row, "triggerEnabled").text, "OFF")
        verify(!named(row, "triggerEnabled").checked)
        compare(named(row, "triggerCondition").text, "")
        verify(!named(row, "triggerState").active)
        compare(named(row, "programEditorButton").text, "")
        mouseClick(named(row, "triggerEnabled"))
        verify(named(row, "triggerMenuButton").enabled)
        mouseClick(named(row, "triggerMenuButton"))
        verify(named(row, "triggerMenuLoader").item === null)
        verify(!ProjectManager.shouldSave)
    }

    function test_triggerRights_data() {
        return [
            { tag: "with the right", right: true },
            { tag: "without the right", right: false },
        ]
    }

    // Removal and menu follow the right; the rest stays editable. In a list the grip shows and
    // the question's OK removes the trigger.
    function test_triggerRights(data) {
        const holder = make({ "@type": "zel::ContextGroup", "name": "Holder" })
        const t = trigger(holder)
        holder.deviceTree.append(t)
        const editor = createTemporaryObject(listComponent, testCase, { model: holder.deviceTree })
        const slot = findAll(editor, item => item.objectName === "listEditorSlot")[0]
        tryVerify(() => slot.item !== null)
        const row = slot.item
        verify(row.trigger === t)
        verify(named(row, "triggerGrip").visible)
        AccountManager.activeRole.hardwareConfiguration = data.right
        compare(named(row, "triggerRemove").enabled, data.right)
        compare(named(row, "triggerMenuButton").enabled, data.right)
        for (const always of ["triggerName", "triggerEnabled", "triggerCondition"])
            verify(named(row, always).enabled, always)
        verify(named(row, "programEditorButton").enabled)
        if (!data.right)
            return
        const dialog = row.askRemoval()
        compare(dialog.text, "Are you sure you want to remove this Trigger?")
        compare(dialog.title, "Delete")
        dialog.accept()
        compare(holder.deviceTree.length, 0)
        verify(ProjectManager.shouldSave)
    }
}
