import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import FusionTweaks
import app.automation.delegate
import app.core
import app.icons
import zel.automation
import zel.core
import zel.serialize

TestCase {
    id: testCase
    name: "CmdDeviceAction"
    visible: true
    when: windowShown
    width: 900
    height: 700

    Component {
        id: viewComponent

        Flickable {
            width: 880
            height: 680
            clip: true
            contentWidth: 880
            contentHeight: 6000
        }
    }
    Component {
        id: sequenceComponent

        SequenceDelegate {
            availableWidth: 800
            parentIsSelected: false
        }
    }

    property var program: null

    function init() {
        Programs.clear()
        StatementTreeSelection.clear()
        seams.setClock(1000)
        testCase.program = Programs.newProgram()
        testCase.program.name = "Actions"
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        StatementTreeSelection.clear()
        Programs.clear()
        devices.clear()
        testCase.program = null
        ProjectManager.shouldSave = false
    }

    // The catalogue's `command` with `extra` over its parameters, read into the program as a
    // stored program holds it, and shown in a sequence view.
    function shown(command, extra) {
        const blueprint = CommandFactory.create(command, testCase)
        const json = JsonContext.newContext().toJson(blueprint)
        for (const key in extra)
            json.parameters[key] = extra[key]
        testCase.program.sequenceFromJson([json])
        const flick = createTemporaryObject(viewComponent, testCase)
        const view = createTemporaryObject(sequenceComponent, flick.contentItem,
                                           { sequence: testCase.program.sequence,
                                             program: testCase.program })
        verify(view)
        const list = findChild(view, "targetList")
        let row = null
        tryVerify(() => {
            for (let i = 0; i < list.children.length; ++i) {
                if (list.children[i] instanceof StatementDelegate)
                    row = list.children[i]
            }
            return row !== null && findChild(row, "contentsLoader").item !== null
        })
        return { row: row, editor: findChild(row, "contentsLoader").item,
                 statement: testCase.program.sequence.get(0) }
    }

    function itemCount(item) {
        let count = 1
        for (let i = 0; i < item.children.length; ++i)
            count += itemCount(item.children[i])
        return count
    }

    function labelTexts(item) {
        const texts = []
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child instanceof Label && child.visible)
                texts.push(child.text)
        }
        return texts
    }


    readonly property var names: ["start", "count", "level", "move", "calibrate"]

    function argumentArea(editor) {
        const loader = findChild(editor, "arguments")
        return loader.item
    }

    function argumentNames(editor) {
        const area = argumentArea(editor)
        const rows = findChild(area, "argumentRows")
        const out = []
        for (let i = 0; i < rows.count; ++i)
            out.push(findChild(rows.itemAt(i), "argumentName").text)
        return out
    }

    function pick(editor, action) {
        const box = findChild(editor, "actionBox")
        const at = box.find(action)
        verify(at !== -1, action)
        box.currentIndex = at
        box.activated(at)
    }

    // A new DEVICE ACTION: the empty device field, an empty box and no arguments area.
    function test_newDeviceAction() {
        const s = shown("DEVICE_ACTION", {})
        compare(findChild(s.editor, "icon").text, MaterialSymbols.repeat)
        compare(labelTexts(findChild(s.editor, "header")), ["DEVICE", "ACTION"])
        const field = findChild(s.editor, "deviceField")
        compare(field.type, "zel::DeviceBase")
        compare(field.placeholderText, "Device")
        compare(field.text, "")
        compare(findChild(s.editor, "actionBox").count, 0)
        compare(s.editor.selectedDevice, null)
        compare(s.editor.methodList, [])
        compare(s.editor.selectedMethod, undefined)
        verify(!findChild(s.editor, "arguments").active)
    }

    // The wrapper's methods, most derived class first; a name met again in a base class and a
    // second overload are left out, and so are slots and signals.
    function test_methodList() {
        const pump = devices.addDevice(NameRegistry, Context, "Pump", true)
        const s = shown("DEVICE_ACTION", { device: "Pump" })
        compare(s.editor.selectedDevice, pump)
        compare(s.editor.methodList.map(m => m.name), testCase.names)
        const box = findChild(s.editor, "actionBox")
        compare(box.count, 5)
        for (let i = 0; i < 5; ++i)
            compare(box.textAt(i), testCase.names[i])
        compare(box.currentIndex, -1)
        verify(!findChild(s.editor, "arguments").active)
        compare(s.editor.methodList[2].parameterNames, ["channel"])
        compare(s.editor.methodList[4].parameterNames, ["span"])
        verify(!ProjectManager.shouldSave)
    }

    function test_methodAreas_data() {
        return [
            { tag: "two parameters, void", action: "move", rows: ["position", "speed"],
              result: false },
            { tag: "one parameter, a value", action: "count", rows: ["value"], result: true },
            { tag: "the derived of two", action: "level", rows: ["channel"], result: true },
            { tag: "the first overload", action: "calibrate", rows: ["span"], result: false },
            { tag: "nothing to show", action: "start", rows: null, result: false },
        ]
    }

    // A pick writes the action without marking the project, and the area shows the method's
    // parameters and its result row.
    function test_methodAreas(data) {
        devices.addDevice(NameRegistry, Context, "Pump", true)
        const s = shown("DEVICE_ACTION", { device: "Pump" })
        pick(s.editor, data.action)
        compare(s.statement.parameters.action, data.action)
        verify(!ProjectManager.shouldSave)
        compare(s.editor.selectedMethod.name, data.action)
        compare(s.editor.hasReturnValue, data.result)
        compare(s.editor.hasArguments, data.rows !== null)
        const loader = findChild(s.editor, "arguments")
        compare(loader.active, data.rows !== null || data.result)
        if (!loader.active)
            return
        compare(loader.Layout.leftMargin, 20)
        compare(loader.Layout.topMargin, 4)
        compare(loader.Layout.bottomMargin, 4)
        const area = argumentArea(s.editor)
        compare(findChild(area, "argumentsLabel").visible, data.rows !== null)
        compare(argumentNames(s.editor), data.rows ?? [])
        const rows = findChild(area, "argumentRows")
        for (let i = 0; i < rows.count; ++i) {
            const row = rows.itemAt(i)
            compare(row.Layout.leftMargin, 20)
            compare(findChild(row, "argumentName").Layout.preferredWidth, 120)
            const field = findChild(row, "argumentField")
            compare(field.property, "arg_" + data.rows[i])
            compare(field.placeholderText, "")
        }
        const result = findChild(area, "resultRow")
        compare(result.visible, data.result)
        if (data.result) {
            compare(labelTexts(result), ["SET", "TO RESULT"])
            compare(findChild(result, "resultField").property, "result")
        }
    }

    // An argument is stored under its parameter's name and stays when another method is chosen;
    // choosing the first again shows it.
    function test_argumentsStay() {
        devices.addDevice(NameRegistry, Context, "Pump", true)
        const s = shown("DEVICE_ACTION", { device: "Pump" })
        pick(s.editor, "count")
        let field = findChild(argumentArea(s.editor), "argumentField")
        field.expression = "\"abc\""
        field.expressionEdited()
        compare(s.statement.parameters.arg_value, "\"abc\"")
        pick(s.editor, "move")
        compare(argumentNames(s.editor), ["position", "speed"])
        compare(s.statement.parameters.arg_value, "\"abc\"")
        seams.setClock(2000)
        pick(s.editor, "count")
        field = findChild(argumentArea(s.editor), "argumentField")
        compare(field.expression, "\"abc\"")
        // The box follows an undo of the choice.
        trees.undo(testCase.program)
        compare(s.statement.parameters.action, "move")
        compare(findChild(s.editor, "actionBox").currentText, "move")
    }

    // Clearing the device empties the box and hides the area, the action stays stored; the name
    // back shows the area again. Devices come and go with the tree.
    function test_deviceChanges() {
        const pump = devices.addDevice(NameRegistry, Context, "Pump", true)
        const s = shown("DEVICE_ACTION", { device: "Pump", action: "move" })
        verify(findChild(s.editor, "arguments").active)
        compare(findChild(s.editor, "actionBox").currentText, "move")
        s.statement.parameters.device = ""
        compare(findChild(s.editor, "actionBox").count, 0)
        verify(!findChild(s.editor, "arguments").active)
        compare(s.statement.parameters.action, "move")
        s.statement.parameters.device = "Pump"
        verify(findChild(s.editor, "arguments").active)
        compare(argumentNames(s.editor), ["position", "speed"])

        pump.objectName = "Pump 2"
        tryVerify(() => s.editor.selectedDevice === null)
        verify(!findChild(s.editor, "arguments").active)
        pump.objectName = "Pump"
        tryVerify(() => s.editor.selectedDevice === pump)
        devices.removeDevice(pump)
        tryVerify(() => s.editor.selectedDevice === null)
        compare(findChild(s.editor, "actionBox").count, 0)
    }

    // A device without a script wrapper, a stored action it does not offer and a name of a
    // thousand characters: an empty box or none shown, no area, nothing written.
    function test_nothingToOffer_data() {
        const longName = "P".repeat(1000)
        return [
            { tag: "no wrapper", device: "Plain", wrapped: false, action: "move", entries: 0 },
            { tag: "action not offered", device: "Pump", wrapped: true, action: "explode",
              entries: 5 },
            { tag: "long name of nothing", device: longName, wrapped: null, action: "move",
              entries: 0 },
            { tag: "long name of a device", device: longName, wrapped: true, action: "start",
              entries: 5 },
        ]
    }

    function test_nothingToOffer(data) {
        failOnWarning(/.*/)
        if (data.wrapped !== null)
            devices.addDevice(NameRegistry, Context, data.device, data.wrapped)
        const s = shown("DEVICE_ACTION", { device: data.device, action: data.action })
        const before = JSON.stringify(JsonContext.newContext().toJson(s.statement))
        compare(s.editor.selectedDevice !== null, data.wrapped !== null)
        const box = findChild(s.editor, "actionBox")
        compare(box.count, data.entries)
        compare(box.currentIndex, data.action === "start" ? 0 : -1)
        verify(!findChild(s.editor, "arguments").active)
        compare(JSON.stringify(JsonContext.newContext().toJson(s.statement)), before)
    }

    // Without arguments or a result the row makes no area at all.
    function test_noAreaMade() {
        devices.addDevice(NameRegistry, Context, "Pump", true)
        const plain = shown("DEVICE_ACTION", { device: "Pump", action: "start" })
        const without = itemCount(plain.editor)
        pick(plain.editor, "move")
        verify(itemCount(plain.editor) > without + 8, itemCount(plain.editor))
        pick(plain.editor, "start")
        tryVerify(() => itemCount(plain.editor) === without)
    }
}
