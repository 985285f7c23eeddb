import QtQuick
import QtQuick.Controls
import QtTest
import app.core
import app.flowsheet
import zel.color
import zel.core
import "../panelsupport"

PanelTestCase {
    id: testCase

    name: "LinePopup"

    Component {
        id: lineComponent

        LinePopup {
            width: 200
            height: 500
        }
    }

    Component {
        id: textBoxComponent

        TextBoxPopup {
            width: 200
            height: 300
        }
    }

    property Line line: null

    // A line between two valves on a page of its own.
    function init() {
        freshPage()
        const a = symbol("Valve", Qt.point(100, 100))
        const b = symbol("Valve", Qt.point(300, 100))
        testCase.line = testCase.page.createNewLine(a.symbolPoints.get(1))
        testCase.line.replaceRoutePoint(1, b.symbolPoints.get(0))
        ProjectManager.shouldSave = false
        failOnWarning(/.*/)
    }

    function cleanup() {
        closeDialogs()
        fixture.clear()
    }

    function open(component, element) {
        const popup = createTemporaryObject(component, testCase, { goalItem: element })
        waitForRendering(popup)
        return popup
    }

    function test_layout() {
        const popup = open(lineComponent, testCase.line)
        compare(popup.padding, 10)
        verify(popup.background instanceof ToolboxBackground)
        const field = named(popup, "lineWidthField")
        compare(field.text, String(testCase.line.lineWidth))
        compare(field.validator.bottom, 1)
        compare(named(named(popup, "activeColorEditor"), "propertyEditColorButton")
                .contentItem.text, "Active Color")
        const del = named(popup, "deleteButton")
        compare(del.palette.button, Qt.color("red"))
        // At the bottom of the panel, on the right of its column.
        compare(Math.round(del.x + del.width), Math.round(del.parent.width))
        const corner = del.mapToItem(popup, del.width, del.height)
        compare(Math.round(corner.y), popup.height - popup.bottomPadding)
    }

    // Like the symbol's panel, the line's scrolls once its settings outgrow it, "Delete" staying
    // at the end of what scrolls; a panel they fit into does not move.
    function test_scroll_data() {
        return [
            { tag: "fits", height: 500, scrolls: false },
            { tag: "short", height: 120, scrolls: true },
        ]
    }

    function test_scroll(data) {
        const popup = createTemporaryObject(lineComponent, testCase,
                                            { goalItem: testCase.line, height: data.height })
        waitForRendering(popup)
        const scroll = named(popup, "linePopupScroll")
        compare(scroll.contentHeight > scroll.availableHeight, data.scrolls)
        const del = named(popup, "deleteButton")
        compare(Math.round(del.mapToItem(scroll.contentItem.contentItem, 0, del.height).y),
                Math.round(scroll.contentHeight))
    }

    // Only a whole number from 1 that differs from the width is written; the validator keeps
    // the rest from finishing the edit.
    function test_width_data() {
        return [
            { tag: "wider", text: "7", width: 7, records: 1 },
            { tag: "unchanged", text: "same", width: -1, records: 0 },
            { tag: "zero", text: "0", width: -1, records: 0 },
            { tag: "letters", text: "abc", width: -1, records: 0 },
            { tag: "empty", text: "", width: -1, records: 0 },
        ]
    }

    function test_width(data) {
        const popup = open(lineComponent, testCase.line)
        const before = testCase.line.lineWidth
        const spy = records()
        typeInto(named(popup, "lineWidthField"),
                 data.text === "same" ? String(before) : data.text)
        compare(testCase.line.lineWidth, data.width === -1 ? before : data.width)
        compare(spy.count, data.records)
        compare(ProjectManager.shouldSave, data.records > 0)
    }

    // Checked for a dashed line only; a click makes a dashed line solid and any other dashed.
    function test_dotted_data() {
        return [
            { tag: "solid", pattern: Qt.SolidLine, checked: false, after: Qt.DashLine },
            { tag: "dashed", pattern: Qt.DashLine, checked: true, after: Qt.SolidLine },
            { tag: "dotted from a file", pattern: Qt.DotLine, checked: false,
              after: Qt.DashLine },
        ]
    }

    function test_dotted(data) {
        testCase.line.strokeStylePattern = data.pattern
        const popup = open(lineComponent, testCase.line)
        const box = named(popup, "dottedCheck")
        compare(box.checked, data.checked)
        const spy = records()
        mouseClick(box)
        compare(testCase.line.strokeStylePattern, data.after)
        compare(box.checked, data.after === Qt.DashLine)
        compare(spy.count, 1)
        testCase.page.history.rewindCluster()
        compare(box.checked, data.checked)
    }

    // The real picker: a cancel keeps colour and flag, OK writes and marks.
    function test_colour() {
        const popup = open(lineComponent, testCase.line)
        const before = testCase.line.activeColor
        const button = named(named(popup, "activeColorEditor"), "propertyEditColorButton")
        mouseClick(button)
        tryVerify(() => findChild(Overlay.overlay, "hexField") !== null)
        keyClick(Qt.Key_Escape)
        tryVerify(() => findChild(Overlay.overlay, "hexField") === null)
        compare(testCase.line.activeColor, before)
        verify(!ProjectManager.shouldSave)

        mouseClick(button)
        tryVerify(() => findChild(Overlay.overlay, "hexField") !== null)
        typeInto(findChild(Overlay.overlay, "hexField"), "#12ab34")
        const ok = findAll(Overlay.overlay, item => item instanceof Button && item.text === "OK"
                           && item.visible)
        compare(ok.length, 1)
        mouseClick(ok[0])
        tryVerify(() => findChild(Overlay.overlay, "hexField") === null)
        compare(Colors.hexCode(testCase.line.activeColor), Colors.hexCode("#12ab34"))
        verify(ProjectManager.shouldSave)
    }

    // "Delete" takes the element off its own page, also when another page is active.
    function test_delete_data() {
        return [
            { tag: "line", textBox: false, active: true },
            { tag: "line, another page active", textBox: false, active: false },
            { tag: "text box", textBox: true, active: true },
            { tag: "text box, another page active", textBox: true, active: false },
        ]
    }

    function test_delete(data) {
        const own = testCase.page
        const element = data.textBox ? symbol("TextBox") : testCase.line
        const list = data.textBox ? own.allSymbols : own.allLines
        const popup = open(data.textBox ? textBoxComponent : lineComponent, element)
        if (!data.active)
            FlowSheet.createNewSheet("Other " + testCase.cases)
        const count = list.size
        mouseClick(named(popup, "deleteButton"))
        compare(list.size, count - 1)
        own.history.rewindCluster()
        compare(list.size, count)
    }

    // A text box: no visibility switch, no location, no control parameter; the panel scrolls
    // when its parameters outgrow it and "Delete" then follows a 30-pixel gap.
    function test_textBox() {
        const s = symbol("TextBox")
        for (let i = 0; i < 12; ++i)
            s.additionalParameters.append(fixture.parameter("Box" + i, i))
        const popup = open(textBoxComponent, s)
        compare(popup.padding, 10)
        verify(popup.background instanceof ToolboxBackground)
        verify(!named(popup, "labelVisibleCheck").visible)
        verify(!named(popup, "labelLocationRow").visible)
        verify(!named(popup, "controlParameterEditor").visible)
        verify(!named(popup, "thresholdRow").visible)
        verify(named(popup, "labelParametersCheck").visible)
        const scroll = named(popup, "textBoxPopupScroll")
        verify(scroll.contentHeight > scroll.availableHeight)
        const gap = named(popup, "deleteGap")
        compare(gap.height, 30)
        compare(gap.color, popup.palette.window)
        const del = named(popup, "deleteButton")
        compare(del.palette.button, Qt.color("red"))
        const lastButton = findAll(popup, item => item.objectName === "addParameterButton")[0]
        const gapTop = gap.mapToItem(popup, 0, 0).y
        verify(gapTop >= lastButton.mapToItem(popup, 0, lastButton.height).y)
        verify(del.mapToItem(popup, 0, 0).y >= gapTop + 30)
        // Name edits mark on every finish.
        typeInto(named(popup, "nameField"), "Notes")
        compare(s.componentName, "Notes")
        verify(ProjectManager.shouldSave)
    }
}
