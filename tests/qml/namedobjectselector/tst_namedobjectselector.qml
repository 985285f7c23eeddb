import QtQuick
import QtQuick.Controls
import QtTest
import zel.core
import app.dialogs

TestCase {
    id: testCase
    name: "NamedObjectSelector"
    visible: true
    when: windowShown
    width: 800
    height: 800

    property var params: ({})
    property var accepted: []
    property var rejected: []

    function initTestCase() {
        // A5 and Q2 are in section B; the others have none and come first.
        for (const name of ["P11", "Q2", "P1", "A5", "P10"])
            params[name] = fixture.parameter(name)
        params["Q2"].section = "B"
        params["A5"].section = "B"
    }

    function init() {
        accepted = []
        rejected = []
    }

    function popupCount() {
        let count = 0
        for (let i = 0; i < Overlay.overlay.children.length; ++i)
            count += String(Overlay.overlay.children[i]).startsWith("QQuickPopupItem") ? 1 : 0
        return count
    }

    function open(selected) {
        const dialog = ZelDialogs.selectParameter(testCase, selected,
                                                  d => accepted.push(d.selectedObject),
                                                  d => rejected.push(d.selectedObject))
        verify(dialog)
        tryCompare(dialog, "opened", true)
        return dialog
    }

    function list(dialog) { return findChild(dialog, "objectList") }
    function filter(dialog) { return findChild(dialog, "filterField") }
    function header(dialog) { return findChild(dialog, "selectionLabel").text }
    function currentName(dialog) {
        const view = list(dialog)
        return view.currentIndex < 0 ? null : view.model.get(view.currentIndex).name
    }
    function shownNames(dialog) {
        const model = list(dialog).model
        const names = []
        for (let i = 0; i < model.rowCount(); ++i)
            names.push(model.get(i).name)
        return names
    }
    function finish(dialog, key) {
        keyClick(key)
        tryVerify(() => popupCount() === 0)
    }

    // Opened on an object of the list, on null, or on an object from elsewhere.
    function test_opening_data() {
        return [
            { tag: "object of the list", selected: "P10", header: "P10", current: "P10" },
            { tag: "null", selected: null, header: "None", current: null },
            { tag: "foreign object", selected: "foreign", header: "foreign", current: null },
        ]
    }

    function test_opening(data) {
        const foreign = Qt.createQmlObject("import QtQml; QtObject { objectName: 'foreign' }",
                                           testCase)
        const selected = data.selected === null ? null
                       : data.selected === "foreign" ? foreign : params[data.selected]
        const dialog = open(selected)
        compare(dialog.title, "Select Parameter")
        compare(dialog.modal, true)
        compare(header(dialog), data.header)
        compare(currentName(dialog), data.current)
        compare(shownNames(dialog), ["P1", "P10", "P11", "A5", "Q2"])
        tryVerify(() => filter(dialog).activeFocus)
        finish(dialog, Qt.Key_Return)
        compare(accepted, [selected])
        foreign.destroy()
    }

    // The filter steps: an exact name, else the previous choice, else a single row, else no
    // current row; the choice never becomes null through them. The text is taken literally.
    function test_filter_data() {
        return [
            { tag: "exact name wins", start: "Q2", text: "P1", shown: ["P1", "P10", "P11"],
              current: "P1", chosen: "P1" },
            { tag: "previous choice kept", start: "P11", text: "p1",
              shown: ["P1", "P10", "P11"], current: "P11", chosen: "P11" },
            { tag: "single row", start: null, text: "q", shown: ["Q2"], current: "Q2",
              chosen: "Q2" },
            { tag: "several rows", start: "Q2", text: "P", shown: ["P1", "P10", "P11"],
              current: null, chosen: "Q2" },
            { tag: "no row", start: "P10", text: "none", shown: [], current: null,
              chosen: "P10" },
            { tag: "regex star", start: "P10", text: ".*", shown: [], current: null,
              chosen: "P10" },
            { tag: "regex bracket", start: null, text: "[", shown: [], current: null,
              chosen: null },
        ]
    }

    function test_filter(data) {
        const dialog = open(data.start === null ? null : params[data.start])
        filter(dialog).text = data.text
        compare(shownNames(dialog), data.shown)
        compare(currentName(dialog), data.current)
        compare(dialog.selectedObject, data.chosen === null ? null : params[data.chosen])
        // Cleared again: every row, the choice current.
        filter(dialog).text = ""
        compare(shownNames(dialog).length, 5)
        compare(currentName(dialog), data.chosen)
        finish(dialog, Qt.Key_Escape)
        compare(accepted, [])
        compare(rejected.length, 1)
    }

    // Section B gets a bold heading in the highlight colour.
    function test_sectionHeading() {
        const dialog = open(params["Q2"])
        waitForRendering(testCase)
        const view = list(dialog)
        let heading = null
        const search = root => {
            for (let i = 0; i < root.children.length && !heading; ++i) {
                const child = root.children[i]
                if (child.text === "B" && child.font !== undefined)
                    heading = child
                else
                    search(child)
            }
        }
        search(view.contentItem)
        verify(heading)
        compare(heading.font.bold, true)
        compare(heading.padding, 4)
        verify(Qt.colorEqual(heading.color, heading.palette.highlight))
        finish(dialog, Qt.Key_Escape)
    }

    function test_keysFromTheFilter() {
        const dialog = open(null)
        tryVerify(() => filter(dialog).activeFocus)
        keyClick(Qt.Key_Down)
        compare(currentName(dialog), "P1")
        keyClick(Qt.Key_Down)
        compare(dialog.selectedObject, params["P10"])
        keyClick(Qt.Key_Q)
        compare(filter(dialog).text, "q")
        compare(dialog.selectedObject, params["Q2"])
        finish(dialog, Qt.Key_Enter)
        compare(accepted, [params["Q2"]])
    }

    function test_clearAndPick() {
        const dialog = open(params["P1"])
        mouseClick(findChild(dialog, "clearButton"))
        compare(dialog.selectedObject, null)
        compare(header(dialog), "None")
        compare(list(dialog).currentIndex, -1)
        waitForRendering(testCase)
        // A click on a row chooses it, a double click accepts it.
        const row = list(dialog).itemAtIndex(1)
        mouseClick(row)
        compare(dialog.selectedObject, params["P10"])
        compare(header(dialog), "P10")
        verify(list(dialog).activeFocus)
        mouseDoubleClickSequence(list(dialog).itemAtIndex(2))
        tryVerify(() => popupCount() === 0)
        compare(accepted, [params["P11"]])
    }

    function test_cancelKeepsTheOpenersObject() {
        const dialog = open(params["P1"])
        keyClick(Qt.Key_Down)
        compare(dialog.selectedObject, params["P10"])
        dialog.reject()
        tryVerify(() => popupCount() === 0)
        compare(accepted, [])
        compare(rejected, [params["P10"]])
    }

    // Programs and dashboards come through the same dialog under their own titles.
    function test_titles_data() {
        return [
            { tag: "program", show: "selectProgram", title: "Select Program" },
            { tag: "dashboard", show: "selectDashboard", title: "Select Dashboard" },
        ]
    }

    function test_titles(data) {
        const dialog = ZelDialogs[data.show](testCase, null, d => accepted.push("accept"))
        verify(dialog)
        compare(dialog.title, data.title)
        tryCompare(dialog, "opened", true)
        dialog.accept()
        tryVerify(() => popupCount() === 0)
        compare(accepted, ["accept"])
    }
}
