import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import FusionTweaks
import app.automation.delegate
import app.core
import app.icons
import zel.automation
import zel.serialize

TestCase {
    id: testCase
    name: "CmdAnnotate"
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
        testCase.program.name = "Notes"
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        StatementTreeSelection.clear()
        Programs.clear()
        testCase.program = null
        ProjectManager.shouldSave = false
    }

    // The catalogue's `command` with `extra` over its parameters (undefined removes a key),
    // read into the program as a stored program holds it, and shown in a sequence view.
    function shown(command, extra) {
        const blueprint = CommandFactory.create(command, testCase)
        const json = JsonContext.newContext().toJson(blueprint)
        for (const key in extra) {
            if (extra[key] === undefined)
                delete json.parameters[key]
            else
                json.parameters[key] = extra[key]
        }
        return shownJson(json)
    }

    function shownJson(json) {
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
        return { view: flick, row: row, editor: findChild(row, "contentsLoader").item,
                 statement: testCase.program.sequence.get(0) }
    }

    function visibleLabels(item) {
        const texts = []
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child instanceof Label && child.visible)
                texts.push(child.text)
        }
        return texts
    }

    function grid(editor) {
        const details = findChild(editor, "details")
        return details.item ? findChild(details.item, "grid") : null
    }

    function opened(command, extra) {
        const parameters = Object.assign({ expanded: true }, extra)
        const s = shown(command, parameters)
        tryVerify(() => grid(s.editor) !== null)
        return s
    }

    function pick(box, index) {
        mouseClick(box)
        tryVerify(() => box.popup.opened)
        // The popup opens before its list has made the delegates.
        tryVerify(() => box.popup.contentItem.itemAtIndex(index) !== null)
        const entry = box.popup.contentItem.itemAtIndex(index)
        mouseClick(entry)
        tryVerify(() => !box.popup.visible)
    }

    // Each member: its kind word, the rows of its grid (label, field, key, placeholder) with
    // "Time Series" chosen and with "All", whether it has the style and its width.
    readonly property var members: [
        { tag: "ANNOTATE_VERTICAL", kind: "VERTICAL BAR", styled: true, full: true,
          rows: [["Applies to", "seriesTypeSelector"],
                 ["Label", "labelField", "label", "Label"],
                 ["Time", "timestampField", "timestamp", "NOW"],
                 ["X (Value)", "xField", "x", "", true]] },
        { tag: "ANNOTATE_HORIZONTAL", kind: "HORIZONTAL BAR", styled: true, full: false,
          rows: [["Applies to", "seriesTypeSelector"],
                 ["Time₁ (Begin)", "timestampBeginField", "timestamp_begin", "NOW"],
                 ["Time₂ (End)", "timestampEndField", "timestamp_end", "NOW"],
                 ["Y (Value)", "yField", "y", ""],
                 ["Label", "labelField", "label", "Label"]] },
        { tag: "ANNOTATE_LINE", kind: "LINE", styled: true, full: true,
          rows: [["Applies to", "seriesTypeSelector"],
                 ["Time₁ (Begin)", "timestampBeginField", "timestamp_begin", "NOW"],
                 ["X₁ (Value at begin)", "x1Field", "x1", "", true],
                 ["Y₁ (Value at begin)", "y1Field", "y1", ""],
                 ["Time₂ (End)", "timestampEndField", "timestamp_end", "NOW"],
                 ["X₂ (Value at end)", "x2Field", "x2", "", true],
                 ["Y₂ (Value at end)", "y2Field", "y2", ""]] },
        { tag: "ANNOTATE_POINT", kind: "POINT", styled: true, full: true,
          rows: [["Applies to", "seriesTypeSelector"],
                 ["Time", "timestampField", "timestamp", "NOW"],
                 ["X (Value)", "xField", "x", "", true],
                 ["Y (Value)", "yField", "y", ""],
                 ["Label", "labelField", "label", "Label"],
                 ["Point Style", "pointStyleBox"]] },
        { tag: "ANNOTATE_CLEAR", kind: "CLEAR", styled: false, full: false,
          rows: [["Time₁ (Begin)", "timestampBeginField", "timestamp_begin", "NOW"],
                 ["Time₂ (End)", "timestampEndField", "timestamp_end", "NOW"]] },
    ]

    function test_header_data() {
        return testCase.members
    }

    // Closed from the catalogue: the header alone, in order, and no details made.
    function test_header(data) {
        const s = shown(data.tag, {})
        compare(findChild(s.editor, "icon").text, MaterialSymbols.label)
        const header = findChild(s.editor, "header")
        compare(visibleLabels(header), ["ANNOTATE", data.kind])
        const param = findChild(header, "paramField")
        compare(param.property, "param")
        compare(param.placeholderText, "Parameter")
        verify(param.x < findChild(header, "kindLabel").x)
        const expando = findChild(header, "expando")
        verify(!expando.checked)
        verify(expando.x + expando.width > findChild(header, "filler").x)
        compare(findChild(s.editor, "details").item, null)
        compare(findChild(s.editor, "grid"), null)
        compare(findChild(s.editor, "styleEditor"), null)
        compare(s.editor.parms, s.statement.parameters)
        verify(!ProjectManager.shouldSave)
    }

    function test_details_data() {
        const rows = []
        for (const member of testCase.members) {
            rows.push(Object.assign({}, member, { tag: member.tag + " time series", series: 0 }))
            if (member.tag !== "ANNOTATE_CLEAR")
                rows.push(Object.assign({}, member, { tag: member.tag + " all", series: 2 }))
        }
        return rows
    }

    // Opened: the grid's rows in order with their placeholders, the x rows only off the time
    // series, the separator and the style where the member draws, and its width.
    function test_details(data) {
        const s = opened(data.tag.split(" ")[0],
                         data.tag.startsWith("ANNOTATE_CLEAR") ? {} : { seriesType: data.series })
        const g = grid(s.editor)
        const expected = data.rows.filter(r => !(r[4] && data.series === 0))
        compare(visibleLabels(g), expected.map(r => r[0]))
        let lastY = -1
        for (const [label, name, key, placeholder, xRow] of data.rows) {
            const field = findChild(g, name)
            verify(field, name)
            compare(field.visible, !(xRow && data.series === 0), name)
            if (!field.visible)
                continue
            // Rows shown by the chosen series type are laid out on the grid's next polish.
            const above = lastY
            tryVerify(() => field.y > above, 1000, name + " below the row before")
            lastY = field.y
            if (key !== undefined) {
                compare(field.property, key)
                compare(field.placeholderText, placeholder)
                compare(field.expression, "")
            }
        }
        const details = findChild(s.editor, "details")
        compare(details.Layout.leftMargin, 20)
        compare(findChild(details.item, "separator").visible, data.styled)
        compare(findChild(details.item, "styleEditor") !== null, data.styled)
        const header = findChild(s.editor, "header")
        if (data.full) {
            verify(details.width >= 800 - 30, details.width)
            verify(header.width >= 800 - 10)
        } else {
            compare(details.width, details.implicitWidth)
        }
        verify(!ProjectManager.shouldSave)
    }

    // The selector: the three kinds; none current for a stored value outside them or none,
    // which shows the x rows; a pick stores the number and marks.
    function test_seriesType_data() {
        return [
            { tag: "time series", stored: 0, index: 0, timeSeries: true },
            { tag: "parametric", stored: 1, index: 1, timeSeries: false },
            { tag: "all", stored: 2, index: 2, timeSeries: false },
            { tag: "absent", stored: undefined, index: -1, timeSeries: false },
            { tag: "7", stored: 7, index: -1, timeSeries: false },
        ]
    }

    function test_seriesType(data) {
        const s = opened("ANNOTATE_POINT", { seriesType: data.stored })
        const selector = findChild(grid(s.editor), "seriesTypeSelector")
        compare([0, 1, 2].map(i => selector.textAt(i)), ["Time Series", "Parametric Curve", "All"])
        compare([0, 1, 2].map(i => selector.valueAt(i)), [0, 1, 2])
        compare(selector.property, "seriesType")
        compare(selector.currentIndex, data.index)
        compare(selector.timeSeries, data.timeSeries)
        compare(findChild(grid(s.editor), "xField").visible, !data.timeSeries)
        compare(s.statement.parameters.seriesType, data.stored)
        verify(!ProjectManager.shouldSave)
        const other = data.index === 1 ? 2 : 1
        pick(selector, other)
        compare(s.statement.parameters.seriesType, other)
        verify(!selector.timeSeries)
        verify(ProjectManager.shouldSave)
    }

    // Back to "Time Series" hides the x rows and keeps their values; "Parametric Curve" shows
    // them unchanged again.
    function test_xRowsKeepValues() {
        const s = opened("ANNOTATE_LINE", { seriesType: 1, x1: "Flow.min", x2: "Flow.max" })
        const g = grid(s.editor)
        const selector = findChild(g, "seriesTypeSelector")
        compare(findChild(g, "x1Field").expression, "Flow.min")
        pick(selector, 0)
        compare(s.statement.parameters.seriesType, 0)
        verify(!findChild(g, "x1Field").visible)
        verify(!findChild(g, "x2Field").visible)
        compare(s.statement.parameters.x1, "Flow.min")
        pick(selector, 1)
        verify(findChild(g, "x1Field").visible)
        compare(findChild(g, "x2Field").expression, "Flow.max")
    }

    function test_pointStyle_data() {
        return [
            { tag: "dot", stored: 0, text: "Dot" },
            { tag: "cross", stored: 1, text: "Cross" },
            { tag: "absent", stored: undefined, text: "" },
            { tag: "5", stored: 5, text: "" },
        ]
    }

    // The point style: the entry of the stored number, none outside; a pick stores the number.
    function test_pointStyle(data) {
        const s = opened("ANNOTATE_POINT", { pointStyle: data.stored })
        const box = findChild(grid(s.editor), "pointStyleBox")
        compare([box.textAt(0), box.textAt(1)], ["Dot", "Cross"])
        compare(box.displayText, data.text)
        const other = data.stored === 1 ? 0 : 1
        pick(box, other)
        compare(s.statement.parameters.pointStyle, other)
        verify(ProjectManager.shouldSave)
    }

    // Opening and closing: the key flips, the details are made and dropped, the values stay,
    // and the open state is saved with the program and undone like an edit.
    function test_expandState() {
        const s = shown("ANNOTATE_POINT", { y: "Tank.level" })
        const expando = findChild(s.editor, "expando")
        const length = trees.historyLength(testCase.program)
        seams.setClock(2000)
        mouseClick(expando)
        compare(s.statement.parameters.expanded, true)
        tryVerify(() => grid(s.editor) !== null)
        compare(findChild(grid(s.editor), "yField").expression, "Tank.level")
        compare(trees.historyLength(testCase.program), length + 1)
        const json = JsonContext.newContext().toJson(s.statement)
        compare(json.parameters.expanded, true)
        seams.setClock(3000)
        mouseClick(expando)
        compare(s.statement.parameters.expanded, false)
        tryVerify(() => findChild(s.editor, "details").item === null)
        compare(s.statement.parameters.y, "Tank.level")
        trees.undo(testCase.program)
        compare(s.statement.parameters.expanded, true)
        tryVerify(() => grid(s.editor) !== null)
        compare(findChild(grid(s.editor), "yField").expression, "Tank.level")
        const again = shownJson(json)
        tryVerify(() => grid(again.editor) !== null)
    }

    // A time field: typed text stored as typed, emptied to the empty text, never "NOW".
    function test_timeField() {
        const s = opened("ANNOTATE_VERTICAL", {})
        const field = findChild(grid(s.editor), "timestampField")
        compare(s.statement.parameters.timestamp, undefined)
        field.forceActiveFocus()
        tryVerify(() => field.activeFocus)
        keySequence("t")
        compare(s.statement.parameters.timestamp, "t")
        verify(ProjectManager.shouldSave)
        keyClick(Qt.Key_Backspace)
        compare(s.statement.parameters.timestamp, "")
        compare(field.placeholderText, "NOW")
    }

    // The style: on, its fields; a stored colour text that is no colour shows black and
    // raises no script error.
    function test_style() {
        failOnWarning(/Cmd[A-Za-z]*\.qml|StyleEditor\.qml|AnnotationEditor\.qml/)
        const s = opened("ANNOTATE_LINE", { styleValid: true, styleColor: "not-a-colour" })
        const style = findChild(s.editor, "styleEditor")
        verify(findChild(style, "customSwitch").checked)
        verify(findChild(style, "colorButton").visible)
        compare(String(style.color), "#000000")
        compare(s.statement.parameters.styleColor, "not-a-colour")
    }

    function test_frameColours_data() {
        return testCase.members
    }

    // Errors, inactive and selected: the one frame of each member.
    function test_frameColours(data) {
        const s = shown(data.tag, {})
        const frame = findChild(s.editor, "frame")
        verify(Qt.colorEqual(frame.color, s.editor.palette.window))
        s.statement.inactive = true
        verify(Qt.colorEqual(frame.color, s.editor.palette.dark))
        s.statement.error = "Unknown parameter"
        verify(Qt.colorEqual(frame.color, "#ea4a35"))
        compare(frame.ToolTip.text, "Unknown parameter")
        StatementTreeSelection.select(s.statement, 0)
        verify(Qt.colorEqual(frame.color, s.editor.palette.highlight))
    }

    function test_drawn_data() {
        return testCase.members
    }

    // Drawn: the closed header; opened, the details below it.
    function test_drawn(data) {
        const s = shown(data.tag, {})
        waitForRendering(s.view)
        const background = s.editor.palette.window
        const icon = findChild(s.editor, "icon")
        verify(trees.inkOf(icon, icon.color) > 10)
        const closed = s.editor.height
        mouseClick(findChild(s.editor, "expando"))
        const details = findChild(s.editor, "details")
        tryVerify(() => details.item !== null && s.editor.height > closed + 20)
        waitForRendering(s.view)
        verify(trees.inkOver(details, background) > 100)
    }
}
