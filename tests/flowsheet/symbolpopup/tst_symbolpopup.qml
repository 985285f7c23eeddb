import QtQuick
import QtQuick.Controls
import QtTest
import app.core
import app.flowsheet
import zel.core
import "../panelsupport"

PanelTestCase {
    id: testCase

    name: "SymbolPopup"

    Component {
        id: popupComponent

        SymbolPopup {
            width: 200
            height: 780
        }
    }

    function init() {
        freshPage()
        ProjectManager.shouldSave = false
        failOnWarning(/.*/)
    }

    function cleanup() {
        closeDialogs()
        fixture.clear()
    }

    function open(s) {
        const popup = createTemporaryObject(popupComponent, testCase, { goalItem: s })
        waitForRendering(popup)
        return popup
    }

    // Whether the item and every item above it up to the panel are visible.
    function shown(popup, name) {
        const item = findChild(popup, name)
        if (!item)
            return false
        for (let above = item; above && above !== popup; above = above.parent) {
            if (!above.visible)
                return false
        }
        return true
    }

    // Opens the combo box and clicks the entry showing `text`.
    function choose(combo, text) {
        mouseClick(combo)
        tryVerify(() => combo.popup.opened)
        let entry = null
        tryVerify(() => (entry = findAll(combo.popup.contentItem,
                                         item => item.text === text && item.clicked !== undefined
                                                 && item !== combo)[0] ?? null) !== null,
                  5000, "entry " + text)
        mouseClick(entry)
        tryVerify(() => !combo.popup.visible)
    }

    function test_composition_data() {
        return [
            { tag: "CustomComponent", custom: true, variant: false, nested: false,
              sheet: false },
            { tag: "Sensor", custom: false, variant: true, nested: false, sheet: false },
            { tag: "Valve", custom: false, variant: true, nested: false, sheet: false },
            { tag: "ThreeWayValve", custom: false, variant: true, nested: false, sheet: false },
            { tag: "Sink", custom: false, variant: false, nested: true, sheet: false },
            { tag: "Source", custom: false, variant: false, nested: true, sheet: false },
            { tag: "Sheet", custom: false, variant: false, nested: false, sheet: true },
            { tag: "Pump", custom: false, variant: false, nested: false, sheet: false },
            { tag: "VesselJacketed", custom: false, variant: false, nested: false,
              sheet: false },
        ]
    }

    function test_composition(data) {
        const s = symbol(data.tag)
        const popup = open(s)
        compare(popup.padding, 10)
        verify(popup.background instanceof ToolboxBackground)
        compare(shown(popup, "customEditors"), data.custom)
        compare(shown(popup, "variantGroup"), data.variant)
        // A new sensor is a flow sensor: no type of its own.
        verify(!shown(popup, "sensorTypeGroup"))
        compare(shown(popup, "nestedSheetGroup"), data.nested)
        compare(shown(popup, "sheetCombo"), data.sheet)
        compare(shown(popup, "additionalParametersTitle"), !data.sheet)
        compare(named(popup, "nameField").readOnly, data.sheet)
        compare(named(popup, "nameField").text, s.componentName)
        for (const name of ["labelVisibleCheck", "labelLocationRow", "scaleSpinBox",
                            "orientationCombo", "moveToFrontButton", "deleteButton"])
            verify(shown(popup, name), name)
        const del = named(popup, "deleteButton")
        compare(del.palette.button, Qt.color("red"))
        compare(del.text, "Delete")
        // Right-aligned, and nothing widens the column beyond the panel.
        compare(Math.round(del.x + del.width), Math.round(del.parent.width))
        compare(Math.round(del.parent.width), popup.availableWidth)
        if (data.variant) {
            const combo = named(popup, "variantCombo")
            compare(combo.currentText, s.currentVariant)
            compare(combo.count, s.variants.length)
        }
        if (data.custom) {
            // Above the name.
            const editors = named(popup, "customEditors")
            verify(editors.mapToItem(popup, 0, 0).y
                   < named(popup, "nameField").mapToItem(popup, 0, 0).y)
        }
    }

    // What each control writes, how many records the page takes and whether the project is
    // marked; the recorded writes mark through the page's tracked history.
    function test_writes_data() {
        return [
            { tag: "name", kind: "Valve", act: p => typeInto(named(p, "nameField"), "Inlet"),
              read: s => s.componentName, value: "Inlet", records: 1 },
            { tag: "name unchanged", kind: "Valve",
              act: p => typeInto(named(p, "nameField"), "Valve"),
              read: s => s.componentName, value: "Valve", records: 0 },
            { tag: "visible", kind: "Valve", act: p => mouseClick(named(p, "labelVisibleCheck")),
              read: s => s.label.visible, toggles: true, records: 1 },
            { tag: "parameters", kind: "Valve",
              act: p => mouseClick(named(p, "labelParametersCheck")),
              read: s => s.label.paramVisible, toggles: true, records: 1 },
            { tag: "show labels", kind: "Valve",
              act: p => mouseClick(named(p, "labelShowLabelsCheck")),
              read: s => s.label.showLabels, toggles: true, records: 1 },
            { tag: "show descriptions", kind: "Valve",
              act: p => mouseClick(named(p, "labelShowDescriptionsCheck")),
              read: s => s.label.showDescriptions, toggles: true, records: 1 },
            { tag: "location custom", kind: "Valve",
              act: p => choose(named(p, "labelLocationCombo"), "Custom"),
              read: s => s.label.position, value: 4, records: 1 },
            { tag: "location left", kind: "Valve",
              act: p => choose(named(p, "labelLocationCombo"), "Left"),
              read: s => s.label.position, value: 3, records: 1 },
            { tag: "variant", kind: "Valve",
              act: p => choose(named(p, "variantCombo"), "Needle Valve"),
              read: s => s.currentVariant, value: "Needle Valve", records: 1 },
            { tag: "scale", kind: "Valve",
              act: p => mouseClick(named(p, "scaleSpinBox").up.indicator),
              read: s => s.clearScale, value: 1.05, records: 1 },
            { tag: "orientation", kind: "Valve",
              act: p => choose(named(p, "orientationCombo"), "270 degrees"),
              read: s => s.rotation, value: Angles.Angle_270, records: 1 },
            { tag: "nested sheet", kind: "Sink",
              act: p => mouseClick(named(p, "includeInNestedSheetCheck")),
              read: s => s.includeInNestedSheet, toggles: true, records: 1 },
        ]
    }

    function test_writes(data) {
        const s = symbol(data.kind)
        const popup = open(s)
        const spy = records()
        const before = data.read(s)
        data.act(popup)
        compare(data.read(s), data.toggles ? !before : data.value)
        compare(spy.count, data.records)
        verify(ProjectManager.shouldSave)
        if (data.records === 0)
            return
        // Undo takes it back and the panel follows.
        testCase.page.history.rewindCluster()
        compare(data.read(s), before)
    }

    // Scale in per cent: 100 steps to 105 and writes 1.05; a stored 0.333 shows at the range's
    // end and stays stored; an unknown turn shows no entry.
    function test_scaleAndTurn() {
        const s = symbol("Valve")
        let popup = open(s)
        const spin = named(popup, "scaleSpinBox")
        compare(spin.value, 100)
        compare([spin.from, spin.to, spin.stepSize], [50, 1000, 5])
        choose(named(popup, "orientationCombo"), "90 degrees")
        compare(s.rotation, Angles.Angle_90)
        popup.destroy()

        const odd = symbol("Pump", Qt.point(400, 400))
        odd.clearScale = 0.333
        odd.rotation = Angles.Unknown
        const spy = records()
        popup = open(odd)
        compare(named(popup, "scaleSpinBox").value, 50)
        compare(named(popup, "orientationCombo").currentIndex, -1)
        compare(named(popup, "orientationCombo").displayText, "")
        compare(odd.clearScale, 0.333)
        compare(spy.count, 0)
        mouseClick(named(popup, "scaleSpinBox").up.indicator)
        compare(odd.clearScale, 0.55)
    }

    // Shown for the variant "Other" only, at once; the typed type stays when hidden.
    function test_sensorType() {
        const s = symbol("Sensor")
        const popup = open(s)
        verify(!shown(popup, "sensorTypeGroup"))
        choose(named(popup, "variantCombo"), "Other")
        verify(shown(popup, "sensorTypeGroup"))
        const field = named(popup, "sensorTypeField")
        compare(field.text, "")
        let spy = records()
        typeInto(field, "Turbidity")
        compare(s.component.sensorType, "Turbidity")
        compare(spy.count, 1)
        ProjectManager.shouldSave = false
        spy = records()
        typeInto(field, "Turbidity")
        compare(spy.count, 0)
        verify(ProjectManager.shouldSave)
        choose(named(popup, "variantCombo"), "Pressure Sensor")
        verify(!shown(popup, "sensorTypeGroup"))
        compare(s.component.sensorType, "Turbidity")
    }

    // Width and height of a custom symbol: numbers only.
    function test_customSize() {
        const s = symbol("CustomComponent")
        const popup = open(s)
        const width = named(named(popup, "customWidthEditor"), "propertyEditTextField")
        const before = s.component.width
        ProjectManager.shouldSave = false
        ignoreWarning(/^Input is not a number:/)
        typeInto(width, "abc")
        compare(s.component.width, before)
        verify(!ProjectManager.shouldSave)
        typeInto(width, "80")
        compare(s.component.width, 80)
        verify(ProjectManager.shouldSave)
    }

    // A page chosen for a nested sheet names the symbol; the name follows the page's renames
    // while the panel lives, and no longer afterwards.
    function test_sheetSelection() {
        const own = testCase.page
        const s = symbol("Sheet")
        FlowSheet.createNewSheet("<i>Alpha</i>")
        const alpha = FlowSheet.activeSheetSpace
        FlowSheet.createNewSheet("Beta " + testCase.cases)
        const beta = FlowSheet.activeSheetSpace
        // In a pop-out window: another page is active.
        FlowSheet.activeSheetSpace = beta
        const popup = open(s)
        const combo = named(popup, "sheetCombo")
        compare(combo.height, 30)
        compare(combo.displayText, "Select sheet...")
        mouseClick(combo)
        tryVerify(() => combo.popup.opened)
        const entries = findAll(combo.popup.contentItem, item => item.objectName === "sheetEntry")
        const byPage = page => entries.find(e => e.object === page)
        verify(!byPage(own).enabled)
        verify(!byPage(beta).enabled)
        verify(byPage(alpha).enabled)
        compare(byPage(alpha).contentItem.text, "<i>Alpha</i>")
        compare(byPage(alpha).contentItem.textFormat, Text.PlainText)
        // A disabled entry cannot be chosen.
        mouseClick(byPage(own))
        compare(s.component.sheetSpace, null)
        combo.popup.close()
        tryVerify(() => !combo.popup.visible)

        const spy = records()
        choose(combo, "<i>Alpha</i>")
        compare(s.component.sheetSpace, alpha)
        compare(s.componentName, "<i>Alpha</i>")
        compare(combo.displayText, "<i>Alpha</i>")
        compare(combo.contentItem.textFormat, Text.PlainText)
        // The name is recorded, the link is not.
        compare(spy.count, 1)
        verify(ProjectManager.shouldSave)
        alpha.name = "Alpha renamed " + testCase.cases
        compare(s.componentName, alpha.name)
        compare(named(popup, "nameField").text, alpha.name)
        popup.destroy()
        wait(0)
        const kept = s.componentName
        alpha.name = "Alpha again " + testCase.cases
        compare(s.componentName, kept)

        // A new panel starts on the linked page; once the page is gone it asks for one.
        let again = open(s)
        compare(named(again, "sheetCombo").displayText, alpha.name)
        again.destroy()
        wait(0)
        FlowSheet.removeSheet(FlowSheet.allSheetSpaces.indexOf(alpha))
        compare(s.component.sheetSpace, null)
        again = open(s)
        compare(named(again, "sheetCombo").displayText, "Select sheet...")
    }

    // With a single page there is nothing to choose.
    function test_singlePage() {
        FlowSheet.clearAllSheets()
        freshPage()
        const s = symbol("Sheet")
        const popup = open(s)
        const combo = named(popup, "sheetCombo")
        compare(combo.count, 1)
        mouseClick(combo)
        tryVerify(() => combo.popup.opened)
        const entries = findAll(combo.popup.contentItem, item => item.objectName === "sheetEntry")
        compare(entries.length, 1)
        verify(!entries[0].enabled)
        mouseClick(entries[0])
        compare(s.component.sheetSpace, null)
        combo.popup.close()
    }

    // "Delete" takes the symbol off its own page, whichever page is active.
    function test_delete_data() {
        return [
            { tag: "own page active", active: "own" },
            { tag: "another page active", active: "other" },
            { tag: "no page active", active: "none" },
        ]
    }

    function test_delete(data) {
        const own = testCase.page
        const s = symbol("Valve")
        const popup = open(s)
        FlowSheet.createNewSheet("Other " + testCase.cases)
        FlowSheet.activeSheetSpace = data.active === "own" ? own : data.active === "other"
                                     ? FlowSheet.activeSheetSpace : null
        const spy = records()
        mouseClick(named(popup, "deleteButton"))
        compare(own.allSymbols.size, 0)
        verify(spy.count > 0)
        own.history.rewindCluster()
        compare(own.allSymbols.size, 1)
    }
}
