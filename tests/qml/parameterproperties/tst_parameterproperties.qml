import QtQuick
import QtTest
import FusionTweaks
import app.core
import app.components
import app.dialogs
import zel.core
import doc.help

TestCase {
    id: testCase

    name: "ParameterProperties"
    width: 800
    height: 700
    visible: true
    when: windowShown

    Component {
        id: pageComponent

        Item {
            property alias page: page

            width: 500
            height: 900
            AlignmentGroup.mode: AlignmentGroup.Grouped

            ParameterPropertiesMainPage {
                id: page

                width: 500
                parameter: null
            }
        }
    }

    function setRights(hw, dash, prog, manual) {
        const role = AccountManager.activeRole
        role.hardwareConfiguration = hw
        role.editDashboard = dash
        role.editPrograms = prog
        role.manualControl = manual
    }

    function init() {
        setRights(true, true, true, true)
        Config.debug = false
    }

    function cleanup() {
        fixture.clear()
        fixture.objectName = ""
        Config.debug = false
    }

    function page(parameter) {
        const holder = createTemporaryObject(pageComponent, testCase)
        holder.page.parameter = parameter
        return holder.page
    }

    function row(page, name) {
        const r = findChild(page, name)
        verify(r, name)
        return r
    }

    // Every editor row labelled by the class description of its property.
    function test_labels_data() {
        return [
            { tag: "name", row: "nameRow", label: "Name" },
            { tag: "description", row: "descriptionRow", label: "Description" },
            { tag: "locked", row: "lockedRow" },
            { tag: "readOnly", row: "readOnlyRow" },
            { tag: "readOnlyInAutoMode", row: "readOnlyInAutoModeRow" },
            { tag: "visible", row: "visibleRow", label: "Visible" },
            { tag: "debug", row: "debugRow", label: "Debug" },
            { tag: "type", row: "typeRow" },
            { tag: "unit", row: "unitRow", label: "Unit" },
            { tag: "clampInput", row: "clampInputRow" },
            { tag: "clampInputMin", row: "clampInputMinRow", label: "Input minimum" },
            { tag: "clampInputMax", row: "clampInputMaxRow", label: "Input maximum" },
            { tag: "clampToZero", row: "clampToZeroRow", label: "Clamp to zero" },
            { tag: "notation", row: "notationRow" },
            { tag: "displayDecimals", row: "displayDecimalsRow", label: "Decimals" },
            { tag: "log", row: "logRow" },
            { tag: "persisted", row: "persistedRow", label: "Store value on system" },
        ]
    }

    function test_labels(data) {
        const p = page(fixture.parameter("P", 1))
        const r = row(p, data.row)
        verify(r.item, data.row)
        const hints = ClassDescriptions.propertyHintsFor(r.target, r.property, "")
        compare(r.item.description, hints.desc)
        if (data.label !== undefined)
            compare(r.item.description, data.label)
    }

    // The page makes the GUI data itself, so its rows edit from the start.
    function test_createsGuiData() {
        const parameter = fixture.parameter("P", 1)
        compare(parameter.getComponent(Parameter.CID_Gui), null)
        const p = page(parameter)
        verify(parameter.getComponent(Parameter.CID_Gui) !== null)
        compare(p.guiData, parameter.getComponent(Parameter.CID_Gui))
        verify(p.canEdit)
        const empty = page(null)
        compare(empty.guiData, null)
        verify(!empty.canEdit)
    }

    // Which rows each combination of rights and the lock enables.
    function test_rights_data() {
        const canEditRows = ["nameRow", "descriptionRow", "readOnlyRow", "readOnlyInAutoModeRow",
                             "typeRow", "unitRow", "clampInputRow", "clampInputMinRow",
                             "clampInputMaxRow", "clampToZeroRow", "notationRow",
                             "displayDecimalsRow", "persistedRow"]
        return [
            { tag: "all rights", hw: true, locked: false, prog: true, canEdit: true,
              rows: canEditRows },
            { tag: "without hardware right", hw: false, locked: false, prog: true,
              canEdit: false, rows: canEditRows },
            { tag: "locked", hw: true, locked: true, prog: false, canEdit: false,
              rows: canEditRows },
        ]
    }

    function test_rights(data) {
        setRights(data.hw, false, data.prog, true)
        Config.debug = true
        const parameter = fixture.parameter("P", 1)
        const p = page(parameter)
        p.guiData.clampInput = true
        p.guiData.locked = data.locked
        compare(p.canEdit, data.canEdit)
        for (const name of data.rows)
            compare(row(p, name).item.enabled, data.canEdit, name)
        // The lock, visibility and debug switches need only the hardware right.
        for (const name of ["lockedRow", "visibleRow", "debugRow"])
            compare(row(p, name).item.enabled, data.hw, name)
        compare(row(p, "logRow").item.enabled, data.prog)
        if (data.locked) {
            p.guiData.locked = false
            verify(p.canEdit)
            verify(row(p, "nameRow").item.enabled)
        }
        // A role change while shown applies at once.
        AccountManager.activeRole.hardwareConfiguration = !data.hw
        compare(row(p, "lockedRow").item.enabled, !data.hw)
    }

    function test_visibility() {
        const p = page(fixture.parameter("P", 1))
        for (const name of ["clampInputMinRow", "clampInputMaxRow", "clampToZeroRow"])
            verify(!row(p, name).visible, name)
        verify(!row(p, "debugRow").visible)
        p.guiData.clampInput = true
        for (const name of ["clampInputMinRow", "clampInputMaxRow", "clampToZeroRow"])
            verify(row(p, name).visible, name)
        compare(p.guiData.clampInputMin, 0)
        compare(p.guiData.clampInputMax, 100)
        compare(p.guiData.clampToZero, false)
        Config.debug = true
        verify(row(p, "debugRow").visible)
    }

    function test_address() {
        fixture.objectName = "Bath"
        const parameter = fixture.parameter("Temperature", 1)
        parameter.objectName = "T1"
        const p = page(parameter)
        compare(findChild(p, "addressLabel").text, "Bath/T1 (" + parameter.handle + ")")
    }

    function test_valueText_data() {
        return [
            { tag: "pi", value: 3.14159265358979, text: "3.1415927" },
            { tag: "large", value: 1234567.891, text: "1234567.9" },
            { tag: "small", value: 0.000012345, text: "1.2345E-05" },
            { tag: "true", value: true, text: "ON" },
            { tag: "false", value: false, text: "OFF" },
            { tag: "string", value: "abc", text: "\"abc\"" },
            { tag: "none", value: undefined, text: "" },
        ]
    }

    function test_valueText(data) {
        const p = page(fixture.parameter("P", data.value))
        compare(findChild(p, "valueField").text, data.text)
    }

    // Puts `text` into the field as typing does: the field's binding to the value stays.
    function type(field, text) {
        field.forceActiveFocus()
        field.remove(0, field.length)
        field.insert(0, text)
        verify(field.activeFocus)
        compare(field.text, text)
    }

    // Return evaluates the text; what gives no value writes nothing.
    function test_valueAccept_data() {
        return [
            { tag: "sum", text: "1+1", result: 2, shown: "2" },
            { tag: "ON", text: "ON", result: true, shown: "ON" },
            { tag: "quoted string", text: "\"a 'b'\"", result: "a 'b'", shown: "\"a 'b'\"" },
            { tag: "other parameter", text: "Other * 2", result: 14, shown: "14" },
            { tag: "syntax error", text: "1+", result: 5, shown: "5" },
            { tag: "missing parameter", text: "Nowhere + 1", result: 5, shown: "5" },
            { tag: "empty", text: "", result: 5, shown: "5" },
            { tag: "huge", text: Array(2001).fill("1").join("+"), result: 2001, shown: "2001" },
        ]
    }

    function test_valueAccept(data) {
        fixture.parameter("Other", 7)
        const parameter = fixture.parameter("P", 5)
        const p = page(parameter)
        const field = findChild(p, "valueField")
        tryVerify(() => !field.readOnly)
        type(field, data.text)
        keyClick(Qt.Key_Return)
        tryCompare(parameter, "value", data.result)
        verify(!field.activeFocus)
        // The field shows the value as the parameter next publishes it.
        tryCompare(field, "text", data.shown)
    }

    // An unedited text is not written back (it would round the value to what is shown), and
    // read-only parameters take nothing through the field.
    function test_valueNotWritten() {
        const parameter = fixture.parameter("P", 3.14159265358979)
        const p = page(parameter)
        const field = findChild(p, "valueField")
        tryVerify(() => !field.readOnly)
        compare(field.text, "3.1415927")
        field.forceActiveFocus()
        keyClick(Qt.Key_Return)
        compare(parameter.value, 3.14159265358979)

        p.guiData.readOnly = true
        verify(field.readOnly)
        field.text = "9"
        field.forceActiveFocus()
        keyClick(Qt.Key_Return)
        compare(parameter.value, 3.14159265358979)
        p.guiData.readOnly = false
        verify(!field.readOnly)
        AccountManager.activeRole.manualControl = false
        verify(field.readOnly)
        AccountManager.activeRole.manualControl = true
        parameter.writable = false
        verify(field.readOnly)
    }

    function test_displayRow() {
        const parameter = fixture.parameter("P", 5)
        const p = page(parameter)
        const delegate = findChild(p, "displayLoader").item
        verify(delegate)
        compare(delegate.layout, 1)
        compare(delegate.param, parameter)
        compare(delegate.width, 200)
    }

    // Bad input in the editor rows is refused or corrected by the landed editors.
    function test_badInput() {
        const parameter = fixture.parameter("P", 5)
        const p = page(parameter)
        fixture.recordMessages()
        const nameField = findChild(row(p, "nameRow").item, "propertyEditTextField")
        nameField.text = "1st feed"
        nameField.editingFinished()
        verify(/^[A-Za-z_]/.test(parameter.name) && !parameter.name.includes(" "))
        verify(fixture.recordedMessages().some(
                   line => line.includes("Name changed to a valid identifier:")))
        p.guiData.clampInput = true
        for (const name of ["clampInputMinRow", "displayDecimalsRow"]) {
            const field = findChild(row(p, name).item, "propertyEditTextField")
            const before = row(p, name).target[row(p, name).property]
            field.text = "ten"
            field.editingFinished()
            compare(row(p, name).target[row(p, name).property], before, name)
        }
        verify(fixture.recordedMessages().some(line => line.includes("Input is not a number:")))
    }

    function test_unitMarked_data() {
        return [
            { tag: "unknown name", text: "degC", problem: "Unknown unit: degC" },
            { tag: "unknown in a product", text: "kg/deg", problem: "Unknown unit: deg" },
            { tag: "known", text: "bar", problem: "" },
            { tag: "derived", text: "m/s2", problem: "" },
            { tag: "none", text: "", problem: "" },
        ]
    }

    // A unit the unit system cannot read is marked as it is typed, before the edit ends, and
    // stays marked once written; it is still taken, as the project may define it later.
    function test_unitMarked(data) {
        const parameter = fixture.parameter("P", 5)
        const p = page(parameter)
        const editor = row(p, "unitRow").item
        const field = findChild(editor, "propertyEditTextField")
        const mark = findChild(editor, "propertyEditUnitProblem")
        type(field, data.text)
        compare(editor.unitProblem, data.problem)
        compare(mark.visible, data.problem !== "")
        compare(mark.text, data.problem)
        compare(Qt.colorEqual(field.color, field.palette.text), data.problem === "")
        keyClick(Qt.Key_Return)
        compare(p.guiData.unit, data.text)
        compare(mark.visible, data.problem !== "")

        // Putting it right clears the mark.
        type(field, "K")
        compare(mark.visible, false)
    }

    // The label column of the custom rows lines up with the editors' labels.
    function test_alignment() {
        const p = page(fixture.parameter("P", 5))
        const nameLabel = findChild(row(p, "nameRow").item, "propertyEditLabel")
        const address = findChild(p, "addressRow").children[0]
        // The group settles on a later pass.
        tryVerify(() => nameLabel.width === address.width && address.width > 0)
        for (const name of ["valueRow", "displayRow"])
            compare(findChild(p, name).children[0].width, address.width, name)
    }
}
