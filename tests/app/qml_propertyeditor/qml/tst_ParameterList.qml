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

// The parameters of a device over a real balance (fixed keys, kept parameters) and a real
// Bronkhorst controller (parameters built on demand from its table and deleted on removal):
// rows in key order, the add menu, unique names, the deferred refill and removal.
TestCase {
    id: testCase
    name: "ParameterList"
    visible: true
    when: windowShown
    width: 1400
    height: 900

    ViewState.state: ViewStateStorage {}

    Component {
        id: listComponent
        ParameterList {
            width: 1350
        }
    }
    Component {
        id: editorComponent
        PropertyEditor {
            width: 1350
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

    property int made: 0

    // Object names differ from test to test: the parameters of earlier tests keep their names.
    function make(type, objectName) {
        const object = JsonContext.newContext().constructFromJson("", { "@type": type }, testCase)
        verify(object, type)
        object.objectName = (objectName ?? "Dev") + String(++made)
        return object
    }

    function rows(list) {
        return findAll(list, item => item instanceof ListDelegateEditParameter)
    }

    function list(device) {
        const made = createTemporaryObject(listComponent, testCase, { device: device })
        verify(made)
        return made
    }

    function init() {
        ProjectManager.shouldSave = false
        AccountManager.activeRole.hardwareConfiguration = true
    }

    // Named parameters are listed in the device's key order, the rest offered under the button;
    // the rows have the list as their owner, the key as caption and no grip.
    function test_rows() {
        const device = make("zel::MettlerToledoMx", "Balance")
        const keys = device.parmKeys
        verify(keys.length >= 2)
        device.parm(keys[keys.length - 1]).name = "Last"
        device.parm(keys[0]).name = "First"
        const l = list(device)
        compare(l.visibleParms.map(p => p.name), ["First", "Last"])
        compare(l.invisibleParmKeys, keys.slice(1, keys.length - 1))
        const shown = rows(l)
        compare(shown.length, 2)
        compare(shown[0].objectName, keys[0])
        verify(shown[0].parentDelegate === l)
        verify(!shown[0].model)
        compare(shown[0].modelIndex, -1)
        verify(!named(shown[0], "parameterGrip").visible)
        // Every key is listed: nothing to offer.
        compare(keys.length, 2)
        verify(!named(l, "parameterListAdd").visible)
    }

    // A new parameter is listed after the deferred refill at its key's place, under a unique
    // name; adding does not mark the project.
    function test_addParameter() {
        const device = make("zel::MettlerToledoMx", "Balance")
        const keys = device.parmKeys
        const l = list(device)
        compare(l.visibleParms.length, 0)
        const taken = make("zel::MettlerToledoMx", "Other")
        taken.parm(taken.parmKeys[1]).name = Context.makeUniqueParamName(device.objectName + "_"
                                                                         + keys[1])
        l.addParameter(keys[1])
        compare(l.visibleParms.length, 0)
        tryVerify(() => l.visibleParms.length === 1)
        l.addParameter(keys[0])
        tryVerify(() => l.visibleParms.length === 2)
        verify(l.visibleParms[0] === device.parm(keys[0], false))
        compare(device.parm(keys[0], false).name,
                (device.objectName + "_" + keys[0]).replace(/[^A-Za-z0-9]/g, "_"))
        compare(device.parm(keys[1], false).name,
                taken.parm(taken.parmKeys[1]).name + "_1")
        verify(!ProjectManager.shouldSave)
    }

    // "Add all" names every offered key and costs one refill; the button then goes.
    function test_addAll() {
        const device = make("zel::MettlerToledoMx", "Balance")
        const l = list(device)
        const spy = createTemporaryObject(spyComponent, testCase,
                                          { target: l, signalName: "visibleParmsChanged" })
        l.addAllParameters()
        tryVerify(() => l.visibleParms.length === device.parmKeys.length)
        compare(spy.count, 1)
        compare(l.invisibleParmKeys.length, 0)
        verify(!named(l, "parameterListAdd").visible)
        verify(!ProjectManager.shouldSave)
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    function test_menu_data() {
        return [
            { tag: "balance", type: "zel::MettlerToledoMx", defaults: false },
            { tag: "Bronkhorst", type: "zel::BronkhorstDevice", defaults: true },
        ]
    }

    // The menu: defaults (only with defaults), all, then one entry per offered key under the
    // catalogue's description; a choice adds that key.
    function test_menu(data) {
        const device = make(data.type, "Dev")
        const l = list(device)
        const menu = l.openAddMenu()
        tryVerify(() => menu.opened)
        const offered = l.invisibleParmKeys
        compare(menu.count, offered.length + 2)
        compare(menu.itemAt(0).text, "Add default parameters")
        compare(menu.itemAt(0).enabled, data.defaults)
        compare(menu.itemAt(1).text, "Add all parameters")
        for (let i = 0; i < Math.min(offered.length, 5); ++i)
            compare(menu.itemAt(i + 2).text,
                    String(ClassDescriptions.propertyHintsFor(device, offered[i], "").desc))
        menu.itemAt(2).triggered()
        menu.close()
        tryVerify(() => l.visibleParms.length === 1)
        compare(l.visibleParms[0].objectName, offered[0])
    }

    // Defaults name only the default keys not listed yet and leave listed names alone.
    function test_defaults() {
        const device = make("zel::BronkhorstDevice", "MFC")
        const defaults = device.defaultParameters
        verify(defaults.length > 1)
        device.parm(defaults[0]).name = "Kept"
        const l = list(device)
        l.addDefaultParameters()
        tryVerify(() => l.visibleParms.length === defaults.length)
        compare(device.parm(defaults[0], false).name, "Kept")
        for (let i = 1; i < defaults.length; ++i)
            compare(device.parm(defaults[i], false).name,
                    (device.objectName + "_" + defaults[i]).replace(/[^A-Za-z0-9]/g, "_"))
    }

    function test_remove_data() {
        return [
            { tag: "kept by the device", type: "zel::MettlerToledoMx", deleted: false },
            { tag: "deleted by the device", type: "zel::BronkhorstDevice", deleted: true },
        ]
    }

    // Removal from a row gives the parameter back; its key is offered again and the project is
    // marked.
    function test_remove(data) {
        const device = make(data.type, "Dev")
        const key = device.parmKeys[0]
        device.parm(key).name = "Gone"
        const l = list(device)
        const row = rows(l)[0]
        verify(row)
        row.askRemoval().accept()
        tryVerify(() => l.visibleParms.length === 0)
        compare(l.invisibleParmKeys[0], key)
        if (data.deleted)
            verify(device.parm(key, false) === null)
        else
            compare(device.parm(key, false).name, "")
        verify(ProjectManager.shouldSave)
    }

    // The editor's own slot, not one of an inline editor of an owned object.
    function ownSlot(editor) {
        for (let i = 0; i < editor.children.length; ++i) {
            if (editor.children[i].objectName === "propertyEditorParameterList")
                return editor.children[i]
        }
        return null
    }

    // A device target shows its list in the property editor; a group none.
    function test_inPropertyEditor() {
        const device = make("zel::MettlerToledoMx", "Balance")
        const editor = createTemporaryObject(editorComponent, testCase, { target: device })
        const slot = ownSlot(editor)
        verify(slot.active)
        tryVerify(() => slot.item !== null)
        verify(slot.item.device === device)
        const group = make("zel::ContextGroup", "Line")
        const other = createTemporaryObject(editorComponent, testCase, { target: group })
        verify(!ownSlot(other).active)
    }

    // A generic Modbus device's keys follow its mappings: an open menu keeps the keys of its
    // opening, a key gone meanwhile adds nothing, and a new key shows at the next opening.
    function test_keysChangeWhileMenuOpen() {
        const device = make("zel::ModbusDevice", "Plc")
        const first = JsonContext.newContext().constructFromJson(
                "", { "@type": "zel::ModbusDeviceParameter", "objectName": "Level" }, device)
        device.mapping.append(first)
        tryVerify(() => device.parmKeys.includes("Level"))
        const l = list(device)
        tryVerify(() => l.invisibleParmKeys.includes("Level"))
        const menu = l.openAddMenu()
        tryVerify(() => menu.opened)
        compare(menu.count, 3)
        const second = JsonContext.newContext().constructFromJson(
                "", { "@type": "zel::ModbusDeviceParameter", "objectName": "Flow" }, device)
        device.mapping.append(second)
        tryVerify(() => l.invisibleParmKeys.includes("Flow"))
        compare(menu.count, 3)
        device.mapping.remove(0)
        tryVerify(() => !device.parmKeys.includes("Level"))
        menu.itemAt(2).triggered()
        menu.close()
        tryVerify(() => !l.invisibleParmKeys.includes("Level"))
        compare(l.visibleParms.length, 0)
        const again = l.openAddMenu()
        tryVerify(() => again.opened)
        compare(again.itemAt(2).text,
                String(ClassDescriptions.propertyHintsFor(device, "Flow", "").desc))
        again.close()
    }

    // A device whose object name begins with a digit: the parameter cleans the name it is
    // given and says so.
    function test_nameCleaned() {
        const device = make("zel::MettlerToledoMx", "1st ")
        const l = list(device)
        const key = device.parmKeys[0]
        ignoreWarning(new RegExp("^Name changed to a valid identifier:"))
        l.addParameter(key)
        tryVerify(() => l.visibleParms.length === 1)
        verify(/^_st_[0-9]+_/.test(device.parm(key, false).name), device.parm(key, false).name)
    }
}
