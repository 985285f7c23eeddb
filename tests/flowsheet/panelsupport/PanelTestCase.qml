import QtQuick
import QtQuick.Controls
import QtTest
import app.core
import app.flowsheet
import zel.core

// What the side-panel tests share: a fresh page of the program's FlowSheet for every case, the
// page history's records counted from a point, typing as the user types, and the real object
// selection dialog driven by keys and clicks.
TestCase {
    id: panelCase

    width: 400
    height: 800
    visible: true
    when: windowShown

    property SheetSpace page: null
    property int cases: 0

    Component {
        id: spyComponent

        SignalSpy {}
    }

    // The time base's test clock stands still in a case: records() moves it on, so that what
    // follows forms an undo step of its own.
    function freshPage() {
        fixture.setClock(1.8e9 + 1000 * panelCase.cases)
        FlowSheet.createNewSheet("Panel " + panelCase.cases++)
        panelCase.page = FlowSheet.activeSheetSpace
        return panelCase.page
    }

    function symbol(className, at) {
        const s = panelCase.page.createNewSymbol(className, at ?? Qt.point(200, 200))
        s.label.visible = false
        return s
    }

    // Counts the moves of the page's document from now on, and clears the project's mark.
    function records() {
        ProjectManager.shouldSave = false
        fixture.advanceClock(60)
        return createTemporaryObject(spyComponent, panelCase,
                                     { target: panelCase.page.history, signalName: "changed" })
    }

    function findAll(root, predicate) {
        const found = []
        const visit = item => {
            if (!item)
                return
            if (predicate(item))
                found.push(item)
            const children = item.children ?? []
            for (let i = 0; i < children.length; ++i)
                visit(children[i])
        }
        visit(root)
        return found
    }

    function named(root, name) {
        const found = findChild(root, name)
        verify(found !== null, "no " + name)
        return found
    }

    // Replaces the field's text by typing and ends the edit with Return.
    function typeInto(field, text) {
        mouseClick(field)
        tryVerify(() => field.activeFocus)
        field.selectAll()
        if (text === "")
            keyClick(Qt.Key_Delete)
        for (const c of text)
            keyClick(c)
        keyClick(Qt.Key_Return)
    }

    // The open selection dialog's filter field.
    function dialogFilter() {
        tryVerify(() => findChild(Overlay.overlay, "filterField") !== null, 5000,
                  "a selection dialog")
        const field = findChild(Overlay.overlay, "filterField")
        tryVerify(() => field.activeFocus)
        return field
    }

    function dialogTitle() {
        dialogFilter()
        const headers = findAll(Overlay.overlay, item => item.text !== undefined
                                && String(item).startsWith("DialogHeader"))
        return headers.length > 0 ? headers[0].text : ""
    }

    function dialogSelection() {
        dialogFilter()
        return named(Overlay.overlay, "selectionLabel").text
    }

    function dialogGone(how) {
        tryVerify(() => findChild(Overlay.overlay, "filterField") === null, 5000,
                  "the dialog closed " + (how ?? ""))
    }

    // Filters down to `name` and accepts with Return.
    function chooseInDialog(name) {
        dialogFilter()
        for (const c of name)
            keyClick(c)
        keyClick(Qt.Key_Return)
        dialogGone("on Return")
    }

    // What a failed case left open goes before the next case.
    function closeDialogs() {
        for (let i = 0; i < 3 && findChild(Overlay.overlay, "filterField") !== null; ++i)
            keyClick(Qt.Key_Escape)
        dialogGone()
    }

    function cancelDialog() {
        dialogFilter()
        keyClick(Qt.Key_Escape)
        dialogGone()
    }

    // Clears the choice and accepts with Return in the filter field.
    function clearInDialog() {
        const field = dialogFilter()
        mouseClick(named(Overlay.overlay, "clearButton"))
        compare(named(Overlay.overlay, "selectionLabel").text, "None")
        mouseClick(field)
        tryVerify(() => field.activeFocus)
        keyClick(Qt.Key_Return)
        dialogGone("after a cleared choice")
    }
}
