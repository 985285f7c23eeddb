import QtQuick
import QtQuick.Controls
import QtTest
import app.core
import zel.utils

TestCase {
    id: testCase
    name: "ConfigWindow"
    when: windowShown

    property var window: null
    property int exits: 0

    readonly property string changedTitle: "ZEL Configuration (changed)"
    readonly property string badProvider:
        '{"systemId": "from-file", "accountManager": {"loginProviders": '
        + '[{"@type": "NoSuchLoginProvider", "objectName": "Ghost"}]}}'

    function init() {
        File.remove(Config.configPath)
        ProjectManager.setShouldSave(false)
        openWindow()
    }

    function openWindow() {
        const component = Qt.createComponent("qrc:/zelconfig/main.qml")
        compare(component.status, Component.Ready, component.errorString())
        window = component.createObject(null)
        verify(window)
        exits = 0
        window.exitProgram = () => { testCase.exits++ }
    }

    function cleanup() {
        for (const popup of seams.openPopups(window))
            popup.close()
        window.closeConfirmed = true
        window.destroy()
        window = null
        ProjectManager.setShouldSave(false)
    }

    function popupText() {
        const popups = seams.openPopups(window)
        return popups.length === 1 ? popups[0].text : ""
    }

    // Writes `text` as a file at `path`; null removes the file.
    function place(path, text) {
        File.remove(path)
        if (text !== null)
            verify(File.save(path, text))
    }

    // The row editor of `property` in the configuration's editor, searched through every
    // nested editor (the accounts, the persistence).
    function rowEditor(property, target) {
        const search = item => {
            if (item.property === property && (!target || item.target === target)
                    && item.editable !== undefined)
                return item
            const children = item.children ?? []
            for (let i = 0; i < children.length; ++i) {
                const found = search(children[i])
                if (found)
                    return found
            }
            return null
        }
        return search(window.contentItem)
    }

    function child(item, name) {
        if (item.objectName === name)
            return item
        const children = item.children ?? []
        for (let i = 0; i < children.length; ++i) {
            const found = child(children[i], name)
            if (found)
                return found
        }
        return null
    }

    // What a person does in a field: new text, then leaving it.
    function edit(field, text) {
        field.text = text
        field.editingFinished()
    }

    function test_byte_counts_are_whole_numbers() {
        const row = rowEditor("maxNetMessageSize")
        verify(row)
        const field = child(row, "propertyEditTextField")
        verify(field, "an editable text field")
        compare(field.text, String(Config.maxNetMessageSize))
        const before = Config.maxNetMessageSize
        for (const wrong of ["9007199254740993", "1.5", "1e6", "-3x"]) {
            ignoreWarning(new RegExp("^Input is not a (whole )?number"))
            edit(field, wrong)
            compare(Config.maxNetMessageSize, before, wrong)
        }
        edit(field, "1048576")
        compare(Config.maxNetMessageSize, 1048576)
        verify(ProjectManager.shouldSave)
        verify(rowEditor("maxNetUnsentBytes"))
        compare(child(rowEditor("maxNetUnsentBytes"), "propertyEditTextField").text,
                String(Config.maxNetUnsentBytes))
    }

    function test_allow_list_takes_addresses_only() {
        const row = rowEditor("allowedNetClients")
        verify(row)
        const field = child(row, "propertyEditArrayField")
        verify(field, "the list editor")
        compare(JSON.parse(field.text), Array.from(Config.allowedNetClients))
        const before = Array.from(Config.allowedNetClients)
        ignoreWarning(/takes addresses and networks only, not plant-pc ; the list is unchanged/)
        edit(field, '["127.0.0.1", "plant-pc"]')
        compare(Array.from(Config.allowedNetClients), before)
        edit(field, '["127.0.0.1", "10.0.0.0/8"]')
        compare(Array.from(Config.allowedNetClients), ["127.0.0.1", "10.0.0.0/8"])
    }

    function test_providers_are_added_removed_and_saved_data() {
        return [
            { tag: "login", list: "loginProviders", kind: "MemoryLoginProvider",
              entry: "Embedded Login Provider" },
            { tag: "audit log", list: "auditLogProviders", kind: "DbAuditLogProvider",
              entry: "DB Audit Log" },
        ]
    }

    function test_providers_are_added_removed_and_saved(data) {
        const model = Config.accounts[data.list]
        const row = rowEditor(data.list, Config.accounts)
        verify(row, "a row for " + data.list)
        const bar = child(row, "listSectionBar")
        verify(bar)
        if (!bar.checked)
            bar.toggle()
        const block = child(row, "listSectionBlock").item.children
        let list = null
        for (let i = 0; i < block.length; ++i) {
            if (block[i].addKind !== undefined)
                list = block[i]
        }
        verify(list, "the list editor with its Add menu")
        const count = model.rowCount()
        // "Add …" offers the kinds the list takes; the entry makes one through the factories.
        const add = child(list, "listEditorAddButton")
        verify(add)
        const menu = list.openAddMenu()
        verify(menu)
        tryVerify(() => menu.opened)
        let entry = null
        for (let i = 0; i < menu.count; ++i) {
            if (menu.itemAt(i)?.text === data.entry)
                entry = menu.itemAt(i)
        }
        verify(entry, "the Add menu offers " + data.entry)
        entry.triggered()
        compare(model.rowCount(), count + 1)
        compare(ZelQml.objectClassName(model.get(count)), data.kind)
        verify(window.save())
        const saved = File.loadJson(Config.configPath).accountManager[data.list]
        compare(saved.length, count + 1)
        compare(saved[count]["@type"], data.kind)
        // Read back from the file.
        verify(window.reload())
        compare(model.rowCount(), count + 1)

        // Removed with its row's button and the question's OK; rows are made while in view.
        const member = model.get(count)
        const flick = child(window.contentItem, "configScrollView").contentItem
        verify(flick)
        const header = () => {
            const found = []
            const search = item => {
                if (item.objectName === "objectHeader" && item.delegate?.modelObject === member)
                    found.push(item)
                const children = item.children ?? []
                for (let i = 0; i < children.length; ++i)
                    search(children[i])
            }
            search(window.contentItem)
            return found[0] ?? null
        }
        tryVerify(() => {
            const h = header()
            if (h && h.mapToItem(window.contentItem, 0, 0).y >= 0
                    && h.mapToItem(window.contentItem, 0, h.height).y <= window.contentItem.height)
                return true
            const target = h ? flick.contentY + h.mapToItem(flick, 0, 0).y - 40
                             : flick.contentY + 100
            flick.contentY = Math.max(0, Math.min(flick.contentHeight - flick.height, target))
            return false
        }, 5000, "the new provider's row comes into view")
        mouseClick(child(header(), "objectHeaderRemove"))
        tryVerify(() => seams.openPopups(window).length === 1)
        seams.openPopups(window)[0].accept()
        compare(model.rowCount(), count)
        verify(window.save())
        compare(File.loadJson(Config.configPath).accountManager[data.list].length, count)
    }

    function test_size_and_colour() {
        compare(window.width, 640)
        compare(window.height, 480)
        compare(window.color, window.palette.base)
    }

    function test_title() {
        // Without changes %1 is empty and the title keeps its space.
        compare(window.title, "ZEL Configuration ")
        ProjectManager.setShouldSave(true)
        compare(window.title, changedTitle)
        ProjectManager.setShouldSave(false)
        compare(window.title, "ZEL Configuration ")
    }

    function test_save_then_reload() {
        Config.systemId = "saved-id"
        ProjectManager.setShouldSave(true)
        verify(window.save())
        verify(!ProjectManager.shouldSave)
        compare(File.loadJson(Config.configPath).systemId, "saved-id")

        Config.systemId = "edited"
        ProjectManager.setShouldSave(true)
        verify(window.reload())
        compare(Config.systemId, "saved-id")
        verify(!ProjectManager.shouldSave)
        compare(window.title, "ZEL Configuration ")
    }

    function test_ctrl_s_saves() {
        window.requestActivate()
        tryVerify(() => window.active)
        Config.systemId = "by-shortcut"
        ProjectManager.setShouldSave(true)
        seams.keyClick(window, Qt.Key_S, Qt.ControlModifier)
        tryVerify(() => !ProjectManager.shouldSave)
        compare(File.loadJson(Config.configPath).systemId, "by-shortcut")
    }

    function test_ctrl_s_takes_the_field_data() {
        return [
            { tag: "text being typed", property: "systemId", typed: "typed-id",
              saved: "typed-id" },
            { tag: "number refused", property: "backupPeriod", typed: "abc", saved: 7,
              refused: true },
        ]
    }

    // Ctrl+S while a field of the editor holds an edit not yet finished: the text is saved;
    // a text its editor refuses is not, the stored value is, and a message says so.
    function test_ctrl_s_takes_the_field(data) {
        window.requestActivate()
        tryVerify(() => window.active)
        Config.backupPeriod = 7
        Config.systemId = "before"
        ProjectManager.setShouldSave(true)
        let row = null
        const rows = item => {
            if (!row && item.property === data.property && item.target === Config
                    && findChild(item, "propertyEditTextField"))
                row = item
            for (let i = 0; i < item.children.length; ++i)
                rows(item.children[i])
        }
        tryVerify(() => { rows(window.contentItem); return row !== null })
        const field = findChild(row, "propertyEditTextField")
        verify(field)
        field.forceActiveFocus()
        tryVerify(() => field.activeFocus)
        field.text = data.typed
        if (data.refused)
            ignoreWarning("Input is not a number: abc")
        seams.keyClick(window, Qt.Key_S, Qt.ControlModifier)
        tryVerify(() => !ProjectManager.shouldSave)
        compare(File.loadJson(Config.configPath)[data.property], data.saved)
        if (data.refused) {
            tryVerify(() => popupText().includes("\"abc\" was not taken"), 5000, popupText())
        } else {
            compare(Config[data.property], data.saved)
            compare(seams.openPopups(window).length, 0)
        }
    }

    function test_failing_reload_data() {
        return [
            { tag: "missing", text: null, error: "No such file" },
            { tag: "empty", text: "", error: "offset" },
            { tag: "not JSON", text: "{\"systemId\": ", error: "offset" },
            { tag: "array", text: "[1, 2]", error: "not a JSON object" },
            { tag: "unknown provider type", text: badProvider, error: "NoSuchLoginProvider" },
        ]
    }

    // The configuration in use stays, the mark stays, and the message names file and error.
    function test_failing_reload(data) {
        Config.systemId = "in-use"
        const logins = Config.accounts.loginProviders.rowCount()
        const persistence = Config.persistence.persistenceProvider
        place(Config.configPath, data.text)
        ProjectManager.setShouldSave(true)
        verify(!window.reload())
        compare(window.title, changedTitle)
        compare(Config.systemId, "in-use")
        compare(Config.accounts.loginProviders.rowCount(), logins)
        compare(Config.persistence.persistenceProvider, persistence)
        tryVerify(() => popupText().indexOf(Config.configPath) >= 0)
        verify(popupText().indexOf(data.error) >= 0, popupText())
    }

    function test_unreadable_config_is_not_replaced_data() {
        return [
            { tag: "stray comma", text: '{"systemId": "kept",\n "projectLocked": true,}',
              error: "at line 2" },
            { tag: "array", text: '[{"systemId": "kept"}]', error: "not a JSON object" },
            { tag: "0 bytes", text: "", error: "at line 1" },
            { tag: "unknown provider type", text: badProvider, error: "NoSuchLoginProvider" },
        ]
    }

    // A config.json that cannot be read is shown at start (file, line, reason); Save asks first,
    // Cancel leaves the file, and Save keeps a copy of it before it writes the new one.
    function test_unreadable_config_is_not_replaced(data) {
        cleanup()
        for (const name of File.listFiles(File.fileDirectory(Config.configPath)))
            File.remove(File.fileDirectory(Config.configPath) + "/" + name)
        place(Config.configPath, data.text)
        ProjectManager.setShouldSave(false)
        openWindow()
        tryVerify(() => popupText().indexOf(Config.configPath) >= 0)
        verify(popupText().indexOf(data.error) >= 0, popupText())
        seams.openPopups(window)[0].close()

        Config.systemId = "edited"
        ProjectManager.setShouldSave(true)
        verify(!window.save())
        tryVerify(() => seams.openPopups(window).length === 1)
        let question = seams.openPopups(window)[0]
        compare(question.title, "Replace unreadable configuration?")
        verify(question.text.indexOf(data.error) >= 0, question.text)
        question.reject()
        compare(File.load(Config.configPath), data.text)
        compare(File.listFiles(File.fileDirectory(Config.configPath)).length, 1)
        verify(ProjectManager.shouldSave)

        verify(!window.save())
        tryVerify(() => seams.openPopups(window).length === 1)
        question = seams.openPopups(window)[0]
        question.accept()
        tryVerify(() => !ProjectManager.shouldSave)
        compare(File.loadJson(Config.configPath).systemId, "edited")
        const copies = File.listFiles(File.fileDirectory(Config.configPath))
                .filter(name => name.startsWith("config.json.unreadable-"))
        compare(copies.length, 1)
        compare(File.load(File.fileDirectory(Config.configPath) + "/" + copies[0]), data.text)
        // Once replaced, a Save no longer asks.
        verify(window.save())
    }

    function test_export_then_import() {
        const path = seams.root() + "/exported.json"
        File.remove(path)
        Config.systemId = "exported-id"
        verify(window.exportTo(path))
        compare(File.loadJson(path).systemId, "exported-id")
        verify(!ProjectManager.shouldSave)

        Config.systemId = "after-export"
        verify(window.importFrom(path))
        compare(Config.systemId, "exported-id")
        // Imported values are a change that only Save writes to "config.json".
        compare(window.title, changedTitle)
        verify(!File.exists(Config.configPath))
    }

    function test_failing_import_data() {
        return test_failing_reload_data()
    }

    function test_failing_import(data) {
        const path = seams.root() + "/import.json"
        Config.systemId = "in-use"
        const logins = Config.accounts.loginProviders.rowCount()
        place(path, data.text)
        verify(!window.importFrom(path))
        verify(!ProjectManager.shouldSave)
        compare(Config.systemId, "in-use")
        compare(Config.accounts.loginProviders.rowCount(), logins)
        tryVerify(() => popupText().indexOf(path) >= 0)
        verify(popupText().indexOf(data.error) >= 0, popupText())
    }

    function test_export_failure() {
        // Not even root writes below /proc.
        verify(!window.exportTo("/proc/zelconfig-export.json"))
        tryVerify(() => popupText().indexOf("/proc/zelconfig-export.json") >= 0)
    }

    function test_file_dialogs_open() {
        const exporter = window.openExportDialog()
        verify(exporter)
        compare(exporter.title, "Export Configuration")
        compare(exporter.nameFilters, ["ZEL System Configuration (*.json)"])
        exporter.reject()
        const importer = window.openImportDialog()
        verify(importer)
        compare(importer.title, "Import Configuration")
        importer.reject()
        // Cancelling changes nothing.
        verify(!ProjectManager.shouldSave)
        verify(!File.exists(Config.configPath))
    }

    function test_quit_without_changes() {
        compare(window.quit(), null)
        compare(exits, 1)
    }

    function test_quit_question_data() {
        return [
            { tag: "cancel", answer: "cancel", exits: 0, saved: false, changed: true },
            { tag: "discard", answer: "discard", exits: 1, saved: false, changed: true },
            { tag: "save", answer: "save", exits: 1, saved: true, changed: false },
        ]
    }

    function test_quit_question(data) {
        Config.systemId = "unsaved"
        ProjectManager.setShouldSave(true)
        const dialog = window.quit()
        verify(dialog)
        compare(dialog.title, "Save changes?")
        compare(exits, 0)
        if (data.answer === "cancel")
            dialog.reject()
        else if (data.answer === "discard")
            dialog.standardButton(Dialog.Discard).clicked()
        else
            dialog.accept()
        tryCompare(testCase, "exits", data.exits)
        compare(File.exists(Config.configPath), data.saved)
        compare(ProjectManager.shouldSave, data.changed)
    }

    function test_closing_asks() {
        ProjectManager.setShouldSave(true)
        window.close()
        verify(window.visible)
        tryVerify(() => seams.openPopups(window).length === 1)
        compare(seams.openPopups(window)[0].title, "Save changes?")
        compare(exits, 0)
    }
}
