import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import app.components
import app.core
import app.icons
import app.propertyeditor
import zel.core
import zel.serialize
import zel.utils
import doc.help

// The register mapping row over a real Modbus bridge on a loopback Modbus TCP server, read by a
// libmodbus master at the address edited in the row, and over a real generic Modbus device
// whose mapping name makes its parameter: the fields of each kind, the rebuilt size, bad
// addresses and removal under the right.
TestCase {
    id: testCase
    name: "ModbusMappingRow"
    visible: true
    when: windowShown
    width: 1400
    height: 600

    ViewState.state: ViewStateStorage {}

    Component {
        id: listComponent
        ListEditor {
            width: 1350
            hints: ({})
        }
    }
    Component {
        id: rowComponent
        ListDelegateEditModbusBridgeParameter {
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

    // The rows of a list editor over `model`, once they are all loaded.
    function rowsOf(model) {
        const editor = createTemporaryObject(listComponent, testCase, { model: model })
        verify(editor)
        let slots = []
        tryVerify(() => {
            slots = findAll(editor, item => item.objectName === "listEditorSlot")
            return slots.length === model.length && slots.every(slot => slot.item !== null)
        })
        return slots.map(slot => slot.item)
    }

    function field(row, name) {
        const editor = named(row, name)
        verify(editor, name)
        return editor
    }

    function typeInto(row, name, text) {
        const textField = named(field(row, name), "propertyEditTextField")
        textField.text = text
        textField.editingFinished()
    }

    // A bridge serving on a free loopback port, with one mapping per entry.
    function bridge(entries) {
        const server = make({ "@type": "zel::ModbusTcpServer" })
        const port = seams.freePort()
        server.server.port = port
        tryCompare(server.server, "port", port)
        const made = make({ "@type": "zel::ModbusBridge" })
        made.modbusNode.modbusServer = server
        for (const entry of entries) {
            const mapping = make({ "@type": "zel::ModbusBridgeParameter" }, made)
            if (entry.parameter)
                mapping.parameter = entry.parameter
            mapping.address = entry.address ?? 0
            made.parameters.append(mapping)
        }
        return { bridge: made, port: port }
    }

    function valued(name, value) {
        const p = make({ "@type": "zel::Parameter", "name": name })
        p.value = value
        return p
    }

    // A new bridge mapping: the four fields with their labels and widths, the parameter
    // reference, the rebuilt size on the next turn; a device's fields are not there.
    function test_bridgeRow() {
        const served = bridge([{}])
        const row = rowsOf(served.bridge.parameters)[0]
        verify(row.mapping === served.bridge.parameters.get(0))
        verify(named(row, "mappingGrip").visible)
        compare(named(row, "mappingIcon").text, MaterialSymbols.trending_up)
        compare(named(field(row, "mappingMemory"), "propertyEditLabel").text, "Memory")
        compare(named(field(row, "mappingEncoding"), "propertyEditLabel").text, "Encoding")
        compare(named(field(row, "mappingAddress"), "propertyEditLabel").text, "Address")
        compare(named(field(row, "mappingWords"), "propertyEditLabel").text, "Words")
        compare(field(row, "mappingAddress").preferredContentWidth, 60)
        compare(field(row, "mappingWords").preferredContentWidth, 60)
        compare(named(field(row, "mappingAddress"), "propertyEditTextField").text, "0")
        verify(!named(row, "mappingDeviceFields").active)
        verify(named(row, "mappingBridgeFields").active)
        const reference = named(row, "mappingParameter")
        // No description in the catalogue: the property's name made readable.
        compare(named(reference, "propertyEditLabel").text,
                ClassDescriptions.propertyHintsFor(row.mapping, "parameter", "").desc)
        compare(named(reference, "propertyEditObjectRefButton").text, "None")
        row.mapping.parameter = valued("BridgeLevel", 1.5)
        tryCompare(named(field(row, "mappingWords"), "propertyEditTextField"), "text", "2")
        compare(named(reference, "propertyEditObjectRefButton").text, "BridgeLevel")
    }

    // The address typed in the row is where a Modbus master finds the value; bad addresses are
    // left out with the bridge's warning and a non-number is refused.
    function test_bridgeRoundTrip() {
        const level = valued("BridgeFeed", 1.5)
        const served = bridge([{ parameter: level, address: 0 }])
        const row = rowsOf(served.bridge.parameters)[0]
        tryCompare(named(field(row, "mappingWords"), "propertyEditTextField"), "text", "2")
        // 1.5 as a big-endian float: 0x3FC0 0x0000.
        compare(seams.readModbus(served.port, 4, 0, 2), [0x3FC0, 0])
        typeInto(row, "mappingAddress", "10")
        compare(row.mapping.address, 10)
        verify(ProjectManager.shouldSave)
        tryVerify(() => String(seams.readModbus(served.port, 4, 10, 2)) === "16320,0")

        ignoreWarning(new RegExp("^Input is not a number:"))
        typeInto(row, "mappingAddress", "ten")
        compare(row.mapping.address, 10)
    }

    function test_badAddress_data() {
        return [
            { tag: "negative", address: -1 },
            { tag: "past the end", address: 65535 },
        ]
    }

    // A range outside the register space is written as typed and left out by the bridge.
    function test_badAddress(data) {
        const served = bridge([{ parameter: valued("BridgeOut", 2), address: 0 }])
        const row = rowsOf(served.bridge.parameters)[0]
        tryCompare(row.mapping, "words", 2)
        typeInto(row, "mappingAddress", String(data.address))
        compare(row.mapping.address, data.address)
        tryVerify(() => seams.readModbus(served.port, 4, 0, 2).length === 0
                        || String(seams.readModbus(served.port, 4, 0, 2)) === "0,0")
    }

    // Two mappings of one memory space listed with descending addresses: the bridge reports
    // the second and leaves it out.
    function test_overlap() {
        const served = bridge([{ parameter: valued("BridgeHigh", 1.5), address: 4 },
                               { parameter: valued("BridgeLow", 1.5), address: 0 }])
        ignoreWarning(new RegExp("Address conflict detected for:"))
        const rows = rowsOf(served.bridge.parameters)
        tryCompare(rows[1].mapping, "words", 2)
        tryVerify(() => String(seams.readModbus(served.port, 4, 4, 2)) === "16320,0")
        compare(rows[1].mapping.address, 0)
    }

    // A device mapping: name, "Config" and "polled"; the name makes the device's parameter.
    function test_deviceRow() {
        const device = make({ "@type": "zel::ModbusDevice" })
        const mapping = make({ "@type": "zel::ModbusDeviceParameter" }, device)
        device.mapping.append(mapping)
        const row = rowsOf(device.mapping)[0]
        verify(named(row, "mappingDeviceFields").active)
        verify(!named(row, "mappingBridgeFields").active)
        compare(named(field(row, "mappingName"), "propertyEditLabel").text, "Name")
        compare(field(row, "mappingName").preferredContentWidth, 100)
        compare(named(field(row, "mappingConfiguration"), "propertyEditBoolSwitch").text, "Config")
        compare(named(field(row, "mappingPolled"), "propertyEditBoolSwitch").text,
                ClassDescriptions.propertyHintsFor(mapping, "polled", "").desc)
        typeInto(row, "mappingName", "Pressure")
        compare(mapping.objectName, "Pressure")
        verify(ProjectManager.shouldSave)
        tryVerify(() => device.parmKeys.includes("Pressure"))
        verify(device.parm("Pressure", false) !== null || device.parm("Pressure") !== null)
    }

    function test_addedRowContinuesTheMap_data() {
        const input = 2
        const holding = 3
        return [
            { tag: "first row", rows: [], memory: input, address: 0 },
            { tag: "after a float", rows: [{ memory: input, address: 0, encoding: 0 }],
              memory: input, address: 2 },
            { tag: "after the highest register of the area",
              rows: [{ memory: input, address: 10, encoding: 6 },
                     { memory: input, address: 0, encoding: 0 }],
              memory: input, address: 11 },
            { tag: "after text of five registers",
              rows: [{ memory: input, address: 0, encoding: 0 },
                     { memory: input, address: 20, encoding: 15, words: 5 }],
              memory: input, address: 25 },
            { tag: "in the area of the row before",
              rows: [{ memory: input, address: 40, encoding: 0 },
                     { memory: holding, address: 100, encoding: 0 }],
              memory: holding, address: 102 },
            { tag: "after a coil", rows: [{ memory: 1, address: 4, encoding: 10 }],
              memory: 1, address: 5, encoding: 10 },
            { tag: "below a row at the end of the area",
              rows: [{ memory: input, address: 0, encoding: 0 },
                     { memory: input, address: 65534, encoding: 0 }],
              memory: input, address: 2 },
        ]
    }

    // "Add Mapping" on a device's register map: the new row starts after the registers the
    // map holds, in the area of its last row, never on a mapping that is there already.
    function test_addedRowContinuesTheMap(data) {
        const device = make({ "@type": "zel::ModbusDevice" })
        for (const row of data.rows)
            device.mapping.append(make(Object.assign({ "@type": "zel::ModbusDeviceParameter" },
                                                     row), device))
        const editor = createTemporaryObject(listComponent, testCase, {
            model: device.mapping,
            hints: ClassDescriptions.propertyHintsForType("zel::ModbusDevice", "mapping", "")
        })
        verify(editor)
        const addButton = named(editor, "listEditorAddButton")
        compare(addButton.text, "Add Mapping")
        mouseClick(addButton)
        const menu = named(editor, "listEditorAddMenuLoader").item
        verify(menu)
        tryVerify(() => menu.opened)
        let entry = null
        for (let i = 0; i < menu.count; ++i) {
            if (menu.itemAt(i)?.text === "Modbus Device Parameter")
                entry = menu.itemAt(i)
        }
        verify(entry)
        // The class entries join the menu as it opens: placed only once laid out.
        menu.contentItem.forceLayout()
        mouseClick(entry)
        compare(device.mapping.length, data.rows.length + 1)
        const added = device.mapping.get(data.rows.length)
        compare(added.memory, data.memory)
        compare(added.address, data.address)
        // A bit takes a bit's encoding; registers keep the default, a float.
        compare(added.encoding, data.encoding ?? 0)
        verify(ProjectManager.shouldSave)
        let row = null
        tryVerify(() => {
            const slots = findAll(editor, item => item.objectName === "listEditorSlot")
            row = slots.length === device.mapping.length ? slots[data.rows.length].item : null
            return row !== null
        })
        compare(named(field(row, "mappingAddress"), "propertyEditTextField").text,
                String(data.address))
        // The rows there before keep their registers.
        data.rows.forEach((before, i) => compare(device.mapping.get(i).address, before.address))
    }

    function test_rights_data() {
        return [
            { tag: "with the right", right: true },
            { tag: "without the right", right: false },
        ]
    }

    // Delete and menu follow the right, the fields stay editable; OK removes the mapping.
    function test_rights(data) {
        const served = bridge([{}])
        const row = rowsOf(served.bridge.parameters)[0]
        AccountManager.activeRole.hardwareConfiguration = data.right
        compare(named(row, "mappingRemove").enabled, data.right)
        compare(named(row, "mappingMenuButton").enabled, data.right)
        verify(field(row, "mappingAddress").enabled)
        if (!data.right)
            return
        const question = row.askRemoval()
        compare(question.title, "Delete")
        compare(question.text, "Are you sure you want to remove this mapping?")
        question.accept()
        compare(served.bridge.parameters.length, 0)
        verify(ProjectManager.shouldSave)
    }
}
