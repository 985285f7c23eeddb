import QtQuick
import QtQuick.Controls
import QtTest
import app.core
import app.propertyeditor
import zel.serialize
import doc.help
import propertyeditortest

// The enumeration box and the enumeration row over real enumerations, real objects and a plain
// JavaScript object: the entries and their texts, the width, the selection, what a choice
// writes, and the marks of the row.
TestCase {
    id: testCase
    name: "EnumEditors"
    visible: true
    when: windowShown
    width: 900
    height: 600

    Component {
        id: valuesComponent
        Values {}
    }
    Component {
        id: boxComponent
        EditEnumComboBox {}
    }
    Component {
        id: enumComponent
        PropertyEditEnum {}
    }
    Component {
        id: metricsComponent
        TextMetrics {
            renderType: Text.NativeRendering
        }
    }
    Component {
        id: plainBoxComponent
        ComboBox {}
    }
    // A frame whose font the row inherits, as the window's font reaches a property editor.
    Component {
        id: frameComponent
        Pane {
            width: 800
            height: 100
            font.pixelSize: 12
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

    function make(className) {
        const template = ClassDescriptions.objectHintsForName(className)._create
        const object = JsonContext.newContext().constructFromJson("", template, testCase)
        verify(object, className)
        return object
    }

    function texts(box) {
        const found = []
        for (let i = 0; i < box.count; ++i)
            found.push(box.textAt(i))
        return found
    }

    function init() {
        ProjectManager.shouldSave = false
        AccountManager.activeRole.hardwareConfiguration = true
        Config.fieldbusCouplerHost = "127.0.0.1"
    }

    function initTestCase() {
        // The program's enumerations are known by name once an object of their class is used.
        const pid = make("zel::SoftPIDController")
        void pid.controller.accumulatorMode
        pid.destroy()
    }

    function test_entries_data() {
        return [
            { tag: "catalogue texts", showValues: false,
              texts: ["Off", "Continuous", "Up to limit"] },
            { tag: "with values", showValues: true,
              texts: ["0 - Off", "1 - Continuous", "2 - Up to limit"] },
        ]
    }

    // Declaration order, the catalogue's texts, values in front on request, and the width of
    // the widest text plus 32, never below the style's.
    function test_entries(data) {
        const box = createTemporaryObject(boxComponent, testCase, {
            target: { popupMode: 2 }, property: "popupMode",
            enumType: "zel::Controller::AccumulatorMode", showValues: data.showValues })
        compare(texts(box), data.texts)
        compare(box.currentIndex, 2)
        compare(box.currentText, data.texts[2])
        const metrics = createTemporaryObject(metricsComponent, testCase, { font: box.font })
        let widest = 0
        for (const text of data.texts) {
            metrics.text = text
            widest = Math.max(widest, metrics.advanceWidth)
        }
        const style = createTemporaryObject(plainBoxComponent, testCase, { font: box.font })
        compare(box.implicitWidth, Math.max(style.implicitWidth, Math.ceil(widest) + 32))
    }

    // The implicit width `box` should have for `entries` in `font`: the widest text plus 32,
    // never below the style's.
    function expectedWidth(font, entries) {
        const metrics = createTemporaryObject(metricsComponent, testCase, { font: font })
        let widest = 0
        for (const text of entries) {
            metrics.text = text
            widest = Math.max(widest, metrics.advanceWidth)
        }
        const style = createTemporaryObject(plainBoxComponent, testCase, { font: font })
        return Math.max(style.implicitWidth, Math.ceil(widest) + 32)
    }

    // The width stays a binding: the box of a row grows and shrinks with the font it inherits
    // and with the entries it holds, also after its entries were replaced several times.
    function test_widthFollowsFontAndEntries() {
        const frame = createTemporaryObject(frameComponent, testCase)
        const row = createTemporaryObject(enumComponent, frame.contentItem,
                                          { target: make("zel::FilterSlewRate"),
                                            property: "curve", width: 600 })
        const box = named(row, "propertyEditEnumBox")
        const own = texts(box)
        compare(own, ["0 - Linear", "1 - Smoothstep"])
        const small = box.implicitWidth
        compare(small, expectedWidth(box.font, own))

        frame.font.pixelSize = 30
        compare(box.font.pixelSize, 30)
        compare(box.implicitWidth, expectedWidth(box.font, own))
        verify(box.implicitWidth > small)
        tryCompare(box, "width", box.implicitWidth)
        frame.font.pixelSize = 12
        compare(box.implicitWidth, small)
        tryCompare(box, "width", small)

        const lengthy = ["A first entry of a great length", "A second, longer still than that"]
        const brief = ["A", "B"]
        for (const entries of [lengthy, brief, lengthy, brief]) {
            box.model = entries.map((text, value) => ({ text: text, value: value }))
            compare(box.implicitWidth, expectedWidth(box.font, entries))
        }
        const briefWidth = box.implicitWidth
        box.model = lengthy.map((text, value) => ({ text: text, value: value }))
        verify(box.implicitWidth > briefWidth)
        frame.font.pixelSize = 20
        compare(box.implicitWidth, expectedWidth(box.font, lengthy))
        frame.font.pixelSize = 9
        compare(box.implicitWidth, expectedWidth(box.font, lengthy))
    }

    function test_choice_data() {
        return [
            { tag: "other entry", start: 0, choose: 2, value: 2 },
            { tag: "current entry again", start: 1, choose: 1, value: 1 },
        ]
    }

    // A choice assigns the chosen value directly, also on a plain object and also when it is
    // already current; a member the object lacks shows no selection and is set by a choice.
    function test_choice(data) {
        const params = { popupMode: data.start }
        // Assigned after creation: initial properties are handed over as copies.
        const box = createTemporaryObject(boxComponent, testCase, {
            target: null, property: "popupMode",
            enumType: "zel::Controller::AccumulatorMode" })
        box.target = params
        compare(box.currentIndex, data.start)
        box.activated(data.choose)
        compare(params.popupMode, data.value)
        compare(ProjectManager.shouldSave, false)

        const missing = {}
        const other = createTemporaryObject(boxComponent, testCase, {
            target: null, property: "popupMode",
            enumType: "zel::Controller::AccumulatorMode" })
        other.target = missing
        compare(other.currentIndex, -1)
        other.activated(1)
        compare(missing.popupMode, 1)
    }

    // The first of two enumerators with one value is shown; a value without an enumerator
    // shows no selection until a choice; the selection follows the object.
    function test_selection() {
        const values = createTemporaryObject(valuesComponent, testCase)
        ignoreWarning(/Missing class description for "Values::Twin"/)
        const box = createTemporaryObject(boxComponent, testCase, {
            target: values, property: "twin", enumType: "Values::Twin" })
        compare(texts(box), ["Single", "Primary", "Alias", "Last"])
        compare(box.currentIndex, 0)
        values.twin = Values.Alias
        compare(box.currentIndex, 1)
        values.twin = 4
        compare(box.currentIndex, -1)
        box.activated(3)
        compare(values.twin, Values.Last)
        compare(box.currentIndex, 3)
    }

    // An enumeration the type system does not know: an empty list, nothing to write.
    function test_unknownType() {
        const params = { popupMode: 1 }
        ignoreWarning(/Unknown type: "Nowhere::Nothing"/)
        ignoreWarning(/Missing class description for "Nowhere::Nothing"/)
        const box = createTemporaryObject(boxComponent, testCase, {
            target: null, property: "popupMode", enumType: "Nowhere::Nothing" })
        box.target = params
        compare(box.count, 0)
        compare(box.currentIndex, -1)
        box.activated(0)
        compare(params.popupMode, 1)
    }

    function test_row_data() {
        return [
            { tag: "object without automation", kind: "", property: "twin", showValues: false,
              first: "Single", choose: 0, value: 1 },
            { tag: "filter", kind: "zel::FilterSlewRate", property: "curve", showValues: true,
              first: "0 - Linear", choose: 1, value: 1 },
            { tag: "filter, current again", kind: "zel::FilterSlewRate", property: "curve",
              showValues: true, first: "0 - Linear", choose: 0, value: 0 },
            { tag: "no project change", kind: "zel::FilterSlewRate", property: "curve",
              showValues: true, first: "0 - Linear", choose: 1, value: 1,
              modifiesProject: false },
        ]
    }

    // choose → written → marked, also when the value did not change; values are shown where
    // the target can be automated; the row's label and its automation on the right.
    function test_row(data) {
        if (data.kind === "")
            ignoreWarning(/Missing class description for "Values::Twin"/)
        const target = data.kind !== "" ? make(data.kind)
                                        : createTemporaryObject(valuesComponent, testCase)
        const row = createTemporaryObject(enumComponent, testCase,
                                          { target: target, property: data.property,
                                            width: 600,
                                            modifiesProject: data.modifiesProject ?? true })
        const box = named(row, "propertyEditEnumBox")
        compare(box.enumType, row.type)
        compare(box.showValues, data.showValues)
        compare(box.textAt(0), data.first)
        const label = named(row, "propertyEditLabel")
        compare(label.wrapMode, Text.Wrap)
        compare(label.text, row.description)
        box.activated(data.choose)
        compare(Number(target[data.property]), data.value)
        compare(ProjectManager.shouldSave, data.modifiesProject ?? true)
        const automation = named(row, "propertyBindingButton")
        compare(automation !== null, data.kind !== "")
        if (automation)
            verify(automation.mapToItem(row, 0, 0).x > box.mapToItem(row, 0, 0).x + box.width)
    }
}
