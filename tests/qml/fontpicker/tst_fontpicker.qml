import QtQuick
import QtQuick.Controls
import QtTest
import app.dialogs

TestCase {
    id: testCase
    name: "FontPicker"
    visible: true
    when: windowShown
    width: 800
    height: 800

    property QtObject picker: null
    property var calls: []

    function init() {
        // A script error in a handler shows only as a warning.
        failOnWarning(/.+/)
        calls = []
    }

    function cleanup() {
        if (picker && picker.opened)
            picker.reject()
        tryVerify(() => popupCount() === 0)
    }

    function popupCount() {
        let count = 0
        for (let i = 0; i < Overlay.overlay.children.length; ++i)
            count += String(Overlay.overlay.children[i]).startsWith("QQuickPopupItem") ? 1 : 0
        return count
    }

    // Through the service, with the system's families unless a row names others.
    function open(font, families) {
        const properties = { selectedFont: font }
        if (families !== undefined)
            properties.families = families
        picker = ZelDialogs.customDialogHelper(testCase, "app.dialogs", "FontPickerDialog",
                                               properties,
                                               d => calls.push("accept:" + d.selectedFont),
                                               d => calls.push("cancel:" + d.selectedFont))
        verify(picker)
        tryCompare(picker, "opened", true)
        waitForRendering(testCase)
        return picker
    }

    function list() {
        return findChild(picker.contentItem, "fontList")
    }

    function label() {
        return findChild(picker.contentItem, "fontLabel")
    }

    // The entry of row `index`, scrolled into view first: the list makes entries only for the
    // rows it shows and its cache, and a machine may have any number of font families.
    function entryAt(index) {
        const view = list()
        view.positionViewAtIndex(index, ListView.Contain)
        return view.itemAtIndex(index)
    }

    // Of the entries the list has made.
    function highlightedRows() {
        const rows = []
        const view = list()
        for (let i = 0; i < view.count; ++i) {
            const entry = view.itemAtIndex(i)
            if (entry && entry.highlighted)
                rows.push(i)
        }
        return rows
    }

    function press(text) {
        const buttons = picker.footer
        for (let i = 0; i < buttons.count; ++i) {
            if (buttons.itemAt(i).text === text) {
                mouseClick(buttons.itemAt(i))
                return
            }
        }
        fail("no button " + text)
    }

    // The machine's families, and more than the view holds whatever the machine has.
    function test_frame_data() {
        const many = []
        for (let i = 0; i < 300; ++i)
            many.push("Family " + i)
        return [
            { tag: "system" },
            { tag: "more than the view holds", families: many },
        ]
    }

    function test_frame(data) {
        const families = data.families ?? Qt.fontFamilies()
        verify(Qt.fontFamilies().indexOf("DejaVu Sans") !== -1, Qt.fontFamilies().join(", "))
        open("", data.families)
        compare(picker.title, "Select a font")
        verify(picker.modal)
        compare(picker.resizable, false)
        compare(picker.standardButtons, Dialog.Ok | Dialog.Cancel)
        verify(picker.defaultFontFamily !== "")
        compare(picker.defaultFontFamily, Qt.font({ pointSize: 10 }).family)
        const display = "(Default Font: " + picker.defaultFontFamily + ")"
        compare(picker.defaultFontFamilyDisplay, display)
        compare(label().text, display)

        const view = list()
        compare(view.model, [display].concat(families))
        compare([view.width, view.height], [300, 600])
        verify(view.clip)
        compare(view.ScrollBar.vertical.policy, ScrollBar.AlwaysOn)
        verify(view.ScrollBar.vertical.visible)
        // Each entry in the family it names, the first in the default one.
        compare(view.count, families.length + 1)
        for (let i = 0; i < view.count; ++i) {
            const entry = entryAt(i)
            verify(entry, i)
            compare(entry.text, view.model[i])
            compare(entry.width, 300)
            compare(entry.font.family, i === 0 ? picker.defaultFontFamily : families[i - 1])
        }
        compare(view.currentIndex, 0)
        view.positionViewAtBeginning()
        compare(highlightedRows(), [0])
        press("OK")
        compare(calls, ["accept:"])
    }

    // Only an exact name makes an entry current; an unknown one stays chosen without an entry.
    function test_opening_data() {
        return [
            { tag: "installed", font: "DejaVu Serif", current: "DejaVu Serif",
              shown: "DejaVu Serif" },
            { tag: "other case", font: "dejavu serif", current: null, shown: "dejavu serif" },
            { tag: "not installed", font: "No Such Font", current: null,
              shown: "No Such Font" },
            { tag: "markup", font: "<b>Bold</b>", current: null, shown: "<b>Bold</b>" },
            { tag: "no families, default", font: "", families: [], current: 0 },
            { tag: "no families, named", font: "DejaVu Serif", families: [], current: null,
              shown: "DejaVu Serif" },
        ]
    }

    function test_opening(data) {
        open(data.font, data.families)
        const view = list()
        const expected = data.current === null ? -1
                       : typeof data.current === "number" ? data.current
                       : view.model.indexOf(data.current)
        if (data.current !== null)
            verify(expected !== -1)
        compare(view.currentIndex, expected)
        compare(highlightedRows(), expected === -1 ? [] : [expected])
        compare(label().text, data.shown ?? picker.defaultFontFamilyDisplay)
        compare(label().textFormat, Text.PlainText)
        if (data.families !== undefined)
            compare(view.count, 1)
        // OK without a click hands back what the opener gave.
        press("OK")
        compare(calls, ["accept:" + data.font])
    }

    // In a list longer than the view, the opener's entry stands in the middle once it shows.
    function test_openingEntryCentred() {
        const families = []
        for (let i = 0; i < 80; ++i)
            families.push(i === 50 ? "DejaVu Serif" : "Filler " + i)
        open("DejaVu Serif", families)
        const view = list()
        compare(view.currentIndex, 51)
        const entry = view.itemAtIndex(51)
        verify(entry)
        verify(view.contentY > 0)
        fuzzyCompare(entry.y + entry.height / 2 - view.contentY, view.height / 2, 1)
    }

    function test_clicks() {
        open("DejaVu Serif")
        const view = list()
        const sans = view.model.indexOf("DejaVu Sans")
        verify(sans > 0)
        mouseClick(entryAt(sans))
        compare(picker.selectedFont, "DejaVu Sans")
        compare(view.currentIndex, sans)
        compare(label().text, "DejaVu Sans")
        compare(highlightedRows(), [sans])

        mouseClick(entryAt(0))
        compare(picker.selectedFont, "")
        compare(view.currentIndex, 0)
        compare(label().text, picker.defaultFontFamilyDisplay)

        mouseClick(entryAt(sans))
        press("Cancel")
        compare(calls, ["cancel:DejaVu Sans"])
    }

    // The service's own front end hands the opener's font over.
    function test_frontEnd() {
        picker = ZelDialogs.showFontPickerDialog(testCase, "DejaVu Sans Mono",
                                                 d => calls.push("accept:" + d.selectedFont))
        verify(picker)
        tryCompare(picker, "opened", true)
        waitForRendering(testCase)
        compare(list().currentIndex, list().model.indexOf("DejaVu Sans Mono"))
        press("OK")
        compare(calls, ["accept:DejaVu Sans Mono"])
        tryVerify(() => popupCount() === 0)
    }
}
