import QtQuick
import QtTest
import FusionTweaks
import app.automation.delegate
import zel.automation

TestCase {
    id: testCase
    name: "StatementDelegate"
    visible: true
    when: windowShown
    width: 600
    height: 400

    // A clipping view over a long content: rows at y 0 are in view, rows at y 2000 are not.
    Component {
        id: viewComponent

        Flickable {
            width: 500
            height: 300
            clip: true
            contentWidth: 500
            contentHeight: 4000
        }
    }

    Component {
        id: rowComponent

        StatementDelegate {}
    }

    Component {
        id: sequenceComponent

        SequenceDelegate {}
    }

    property var program: null

    function init() {
        Programs.clear()
        StatementTreeSelection.clear()
        testCase.program = Programs.newProgram()
        testCase.program.name = "Rows"
    }

    function cleanup() {
        delete Statements.map["BROKEN_EDITOR"]
        Statements.map["WAIT"] = "CmdWait"
        StatementTreeSelection.clear()
        Programs.clear()
        testCase.program = null
    }

    function makeView(scale) {
        const view = createTemporaryObject(viewComponent, testCase)
        verify(view)
        view.HierarchyProperties.scale = scale ?? 1
        return view
    }

    // A row of `statement` at `y` in `view`'s content.
    function makeRow(view, statement, y, extra) {
        const properties = { modelData: statement, index: 0, availableWidth: 480, y: y,
                             program: testCase.program, sequence: testCase.program.sequence }
        for (const key in extra ?? {})
            properties[key] = extra[key]
        const row = createTemporaryObject(rowComponent, view.contentItem, properties)
        verify(row)
        return row
    }

    function loaderOf(row) {
        return findChild(row, "contentsLoader")
    }

    function test_map_data() {
        return [
            { tag: "ANNOTATE_CLEAR", editor: "CmdAnnotateClear" },
            { tag: "ANNOTATE_HORIZONTAL", editor: "CmdAnnotateHorizontal" },
            { tag: "ANNOTATE_LINE", editor: "CmdAnnotateLine" },
            { tag: "ANNOTATE_POINT", editor: "CmdAnnotatePoint" },
            { tag: "ANNOTATE_VERTICAL", editor: "CmdAnnotateVertical" },
            { tag: "AUDIT_EVENT", editor: "CmdAuditEvent" },
            { tag: "BIND", editor: "CmdBind" },
            { tag: "BUBBLEPOINT", editor: "CmdBubblepoint" },
            { tag: "CALL", editor: "CmdStart" },
            { tag: "COMMENT", editor: "CmdComment" },
            { tag: "CONTROL", editor: "CmdControl" },
            { tag: "DEVICE_ACTION", editor: "CmdDeviceAction" },
            { tag: "DOSE", editor: "CmdDose" },
            { tag: "EVAL", editor: "CmdEval" },
            { tag: "HTTP", editor: "CmdHttp" },
            { tag: "IF", editor: "CmdIf" },
            { tag: "INPUT", editor: "CmdPopupInput" },
            { tag: "LOG PARAMETER", editor: "CmdLogParameter" },
            { tag: "LOG START", editor: "CmdLogStart" },
            { tag: "POPUP", editor: "CmdPopup" },
            { tag: "POPUP_DASHBOARD", editor: "CmdDashboardPopup" },
            { tag: "POPUP_SEPARATOR", editor: "CmdPopupSeparator" },
            { tag: "POPUP_TEXT", editor: "CmdPopupText" },
            { tag: "PRINT", editor: "CmdPrint" },
            { tag: "RAMP", editor: "CmdRamp" },
            { tag: "REPORT_CLEAR", editor: "CmdReportClear" },
            { tag: "REPORT_DATA", editor: "CmdReportData" },
            { tag: "REPORT_GRAPH", editor: "CmdReportGraph" },
            { tag: "REPORT_IMAGE", editor: "CmdReportImage" },
            { tag: "REPORT_SAVE", editor: "CmdReportSave" },
            { tag: "REPORT_TABLE", editor: "CmdReportTable" },
            { tag: "REPORT_TEMPLATE", editor: "CmdReportTemplate" },
            { tag: "REPORT_TITLE", editor: "CmdReportTitle" },
            { tag: "RESET", editor: "CmdReset" },
            { tag: "RETURN", editor: "CmdReturn" },
            { tag: "SEARCH", editor: "CmdSearch" },
            { tag: "SET", editor: "CmdSet" },
            { tag: "SHOW_DASHBOARD", editor: "CmdDashboard" },
            { tag: "STOP", editor: "CmdStop" },
            { tag: "TABLE_CLEAR", editor: "CmdTableClear" },
            { tag: "TABLE_DELETE", editor: "CmdTableDelete" },
            { tag: "TABLE_INSERT", editor: "CmdTableInsert" },
            { tag: "TABLE_LOAD", editor: "CmdTableLoad" },
            { tag: "TABLE_SAVE", editor: "CmdTableSave" },
            { tag: "TABLE_SELECT", editor: "CmdTableSelect" },
            { tag: "TABLE_UPDATE", editor: "CmdTableUpdate" },
            { tag: "TIMER START", editor: "CmdTimerStart" },
            { tag: "TIMER STOP", editor: "CmdTimerStop" },
            { tag: "TRIGGER DISABLE", editor: "CmdTrigger" },
            { tag: "TRIGGER ENABLE", editor: "CmdTrigger" },
            { tag: "VAR", editor: "CmdVar" },
            { tag: "WAIT", editor: "CmdWait" },
            { tag: "WAIT_UNTIL", editor: "CmdWaitUntil" },
            { tag: "WHILE", editor: "CmdWhile" },
            // Without an entry of their own.
            { tag: "LOG STOP", editor: "Basic" },
            { tag: "NO SUCH COMMAND", editor: "Basic" },
            { tag: "", editor: "Basic" },
            { tag: "toString", editor: "Basic" },
            { tag: "__proto__", editor: "Basic" },
            { tag: "constructor", editor: "Basic" },
            { tag: "trigger enable", editor: "Basic" },
        ]
    }

    function test_map(data) {
        compare(Statements.getComponent(data.tag), data.editor)
    }

    // Every catalogue command has an entry, LOG STOP alone excepted; nothing else is mapped.
    function test_mapCoversTheCatalogue() {
        compare(Object.keys(Statements.map).length, 54)
        const list = CommandFactory.commandList
        const commands = []
        for (let i = 0; i < list.length; ++i)
            commands.push(list.get(i).command)
        compare(commands.length, 55)
        const unmapped = commands.filter(c => Statements.getComponent(c) === "Basic")
        compare(unmapped, ["LOG STOP"])
        for (const key of Object.keys(Statements.map))
            verify(commands.indexOf(key) !== -1, key)
    }

    function test_metrics() {
        compare(Statements.lineHeight, 22)
        compare(Statements.lineHeightHalf, 11)
        compare(Statements.lineSpacing, 1)
    }

    function test_childrenInStackingOrder() {
        const view = makeView()
        const row = makeRow(view, seams.addStatement(testCase.program, "ABORT", {}), 0)
        compare(Array.from(row.children).map(c => c.objectName),
                ["botDrop", "contentsLoader", "botCursor", "observer"])
        const loader = loaderOf(row)
        verify(!loader.asynchronous)
        // As high as the row, and far past it on either side: only the height counts.
        const observer = findChild(row, "observer")
        compare(observer.height, row.height)
        compare(observer.y, 0)
        verify(observer.x < -10000 && observer.x + observer.width > row.width + 10000)
    }

    // A statement never shown: no editor, one line high, 64 wide.
    function test_placeholder_data() {
        return [ { tag: "scale 1", scale: 1, height: 22 }, { tag: "scale 2", scale: 2, height: 44 } ]
    }

    function test_placeholder(data) {
        const view = makeView(data.scale)
        const statement = seams.addStatement(testCase.program, "ABORT", {})
        const row = makeRow(view, statement, 2000)
        const loader = loaderOf(row)
        verify(!loader.active)
        verify(!loader.item)
        compare(row.implicitWidth, 64)
        compare(row.implicitHeight, data.height)
        compare(statement.implicitHeight, 0)
    }

    // In view the row holds its command's editor; out of view it keeps the editor's height on
    // the statement (at scale 1) and shows a placeholder of that height.
    function test_editorOnlyInView_data() {
        return [ { tag: "scale 1", scale: 1 }, { tag: "scale 1.5", scale: 1.5 } ]
    }

    function test_editorOnlyInView(data) {
        const view = makeView(data.scale)
        const statement = seams.addStatement(testCase.program, "LOG STOP", {})
        const row = makeRow(view, statement, 0)
        const loader = loaderOf(row)
        tryVerify(() => loader.item !== null)
        const editor = loader.item
        compare(findChild(editor, "commandLabel").text, "LOG STOP")
        compare(row.implicitWidth, editor.implicitWidth)
        compare(row.implicitHeight, editor.implicitHeight)
        const shown = editor.implicitHeight
        verify(shown > 0)

        row.y = 2000
        tryVerify(() => loader.item === null)
        verify(!loader.active)
        fuzzyCompare(statement.implicitHeight, shown / data.scale, 1e-9)
        fuzzyCompare(row.implicitHeight, Math.max(shown / data.scale, 22) * data.scale, 1e-9)
        compare(row.implicitWidth, 64)
        // The kept height is rescaled with the zoom.
        view.HierarchyProperties.scale = 1
        fuzzyCompare(row.implicitHeight, Math.max(shown / data.scale, 22), 1e-9)

        // Back in view: a new editor.
        row.y = 0
        tryVerify(() => loader.item !== null)
        verify(loader.item !== editor)
    }

    // The editor gets the row's statement and context, bound where the row's values move.
    function test_initialProperties() {
        // The WAIT editor comes later; the fallback stands in for it.
        Statements.map["WAIT"] = "Basic"
        const program = seams.waitingProgram("Runner", false)
        const statement = program.sequence.get(0)
        const view = makeView()
        const row = makeRow(view, statement, 0, { program: program, sequence: program.sequence,
                                                  fixed: true })
        const loader = loaderOf(row)
        tryVerify(() => loader.item !== null)
        const editor = loader.item
        compare(editor.statement, statement)
        compare(editor.program, program)
        compare(editor.sequence, program.sequence)
        compare(editor.statementDelegate, row)
        compare(editor.index, 0)
        compare(editor.availableWidth, 480)
        // The row's fixed is not passed on.
        verify(!editor.fixed)
        verify(!editor.active)

        row.index = 3
        row.availableWidth = 250
        compare(editor.index, 3)
        compare(editor.availableWidth, 250)
        compare(findChild(row, "botDrop").insertionIndex, 4)
        verify(loader.item === editor)

        program.start(0, {}, [])
        tryVerify(() => row.activeStatement)
        verify(editor.active)
        program.stop("test")
        tryVerify(() => !program.running)
        tryVerify(() => !row.activeStatement)
        verify(!editor.active)
    }

    // A new statement in the same row brings its own editor at once.
    function test_newStatementReloads() {
        const view = makeView()
        const first = seams.addStatement(testCase.program, "LOG STOP", {})
        const second = seams.addStatement(testCase.program, "ABORT", {})
        const row = makeRow(view, first, 0)
        const loader = loaderOf(row)
        tryVerify(() => loader.item !== null)
        const editor = loader.item
        row.modelData = second
        verify(loader.item !== null)
        verify(loader.item !== editor)
        compare(loader.item.statement, second)
        compare(findChild(loader.item, "commandLabel").text, "ABORT")
    }

    // The row of a program without a program (the statement menu) is never active and never
    // selected, also with an empty selection whose indices cover it.
    function test_withoutProgramOrSequence() {
        const view = makeView()
        const statement = seams.addStatement(testCase.program, "ABORT", {})
        const row = createTemporaryObject(rowComponent, view.contentItem,
                                          { modelData: statement, index: 0, availableWidth: 0 })
        verify(row)
        compare(row.program, null)
        compare(row.sequence, null)
        verify(!row.activeStatement)
        verify(!row.statementIsSelected)
        verify(!row.selected)
        tryVerify(() => loaderOf(row).item !== null)
    }

    // An editor file that cannot be loaded leaves the placeholder; nothing breaks.
    function test_brokenEditor() {
        Statements.map["BROKEN_EDITOR"] = "NoSuchEditor"
        compare(Statements.getComponent("BROKEN_EDITOR"), "NoSuchEditor")
        const view = makeView(2)
        const statement = seams.addStatement(testCase.program, "BROKEN_EDITOR", {})
        const row = makeRow(view, statement, 0)
        const loader = loaderOf(row)
        tryVerify(() => loader.active)
        compare(loader.status, Loader.Error)
        compare(loader.item, null)
        compare(row.implicitWidth, 64)
        compare(row.implicitHeight, 44)
        row.y = 2000
        tryVerify(() => !loader.active)
        compare(statement.implicitHeight, 0)
    }

    // The drop zone after the statement reaches from half a line into the row to half a line
    // plus one unit below it; its cursor sits on the row's bottom edge.
    function test_dropZoneAfter_data() {
        return [
            { tag: "scale 1", scale: 1, fixed: false },
            { tag: "scale 2", scale: 2, fixed: false },
            { tag: "fixed", scale: 1, fixed: true },
        ]
    }

    function test_dropZoneAfter(data) {
        const view = makeView(data.scale)
        const statement = seams.addStatement(testCase.program, "ABORT", {})
        const row = makeRow(view, statement, 0, { index: 2, fixed: data.fixed })
        tryVerify(() => loaderOf(row).item !== null)
        const drop = findChild(row, "botDrop")
        compare(drop.x, 0)
        compare(drop.y, 11 * data.scale)
        compare(drop.height, row.height + 1)
        compare(drop.width, 480)
        compare(drop.insertionIndex, 3)
        compare(drop.sequence, testCase.program.sequence)
        compare(drop.program, testCase.program)
        compare(drop.enabled, !data.fixed)
        const cursor = findChild(row, "botCursor")
        compare(cursor.height, 2)
        compare(cursor.x, 0)
        compare(cursor.width, 480)
        compare(cursor.y + cursor.height / 2, row.height)
        compare(cursor.color, cursor.palette.highlight)
        verify(!cursor.visible)
    }

    function test_doubleClick() {
        const view = makeView()
        const row = makeRow(view, seams.addStatement(testCase.program, "ABORT", {}), 0)
        tryVerify(() => loaderOf(row).item !== null)
        let clicks = 0
        row.doubleClicked.connect(() => ++clicks)
        const area = findChild(loaderOf(row).item, "dragArea")
        verify(area)
        mouseDoubleClickSequence(area, 2, area.height / 2)
        compare(clicks, 1)
    }

    // Rubber bands against a row whose editor embeds one nested view below its frame, indented
    // by 40, over a body of one wide statement; the nested row reaches the row's right edge.
    Component {
        id: nestedComponent

        SequenceDelegate {
            // Bound as an editor binds it: the row's own array, not a copy.
            property Item hostRow: null

            x: 40
            parentIsSelected: false
            availableWidth: 300
            siblings: hostRow ? hostRow.subSequenceDelegates : undefined
        }
    }

    // What reaches a registered view, where no selection could show it: a band that only
    // touches the row.
    Component {
        id: recorderComponent

        Item {
            property Item hostRow: null
            property var received: []

            function select(selModel, selRect) {
                received.push(Qt.rect(selRect.x, selRect.y, selRect.width, selRect.height))
            }

            Component.onCompleted: hostRow.subSequenceDelegates.push(this)
        }
    }

    function test_select_data() {
        // w, h: the row's size; f: the height of its frame; nw, nh: the nested row's size.
        return [
            { tag: "covered to within 5 on every side",
              rect: g => Qt.rect(5, 5, g.w - 10, g.h - 10), selected: "outer", passed: false },
            { tag: "covered, negative width",
              rect: g => Qt.rect(g.w, 0, -g.w, g.h), selected: "outer", passed: false },
            { tag: "right edge 6 inside",
              rect: g => Qt.rect(0, 0, g.w - 6, g.h), selected: "none", passed: true },
            { tag: "over the nested row only",
              rect: g => Qt.rect(38, g.f, g.nw + 4, g.nh + 4), selected: "inner", passed: true },
            { tag: "touching the right edge",
              rect: g => Qt.rect(g.w, 0, 10, g.h), selected: "none", passed: true },
            { tag: "touching the top edge",
              rect: g => Qt.rect(0, -10, g.w, 10), selected: "none", passed: true },
            { tag: "one unit right of the row",
              rect: g => Qt.rect(g.w + 1, 0, 10, g.h), selected: "none", passed: false },
            { tag: "above the row",
              rect: g => Qt.rect(0, -20, g.w, 19), selected: "none", passed: false },
            { tag: "below the row",
              rect: g => Qt.rect(0, g.h + 1, g.w, 10), selected: "none", passed: false },
        ]
    }

    function test_select(data) {
        const program = testCase.program
        const outer = CommandFactory.create("WHILE", program.sequence)
        program.sequence.append(outer)
        // The WHILE editor comes later: the fallback shows the row, and the nested view goes
        // into it the way the block editor will place it.
        outer.command = "ABORT"
        const body = outer.parameters.body
        verify(body)
        const inner = CommandFactory.create("LOG STOP", body)
        inner.command = "A_LONG_COMMAND_TEXT_FOR_A_WIDE_ROW"
        body.append(inner)

        const view = makeView()
        const row = makeRow(view, outer, 0)
        tryVerify(() => loaderOf(row).item !== null)
        const editor = loaderOf(row).item
        const frame = findChild(editor, "inner")
        const nested = createTemporaryObject(nestedComponent, editor,
                                             { sequence: body, program: program,
                                               hostRow: row, y: frame.height })
        verify(nested)
        const recorder = createTemporaryObject(recorderComponent, row, { hostRow: row })
        compare(row.subSequenceDelegates.length, 2)
        verify(row.subSequenceDelegates[0] === nested)
        const list = findChild(nested, "targetList")
        let innerRow = null
        tryVerify(() => {
            for (let i = 0; i < list.children.length; ++i) {
                if (list.children[i].statement === inner)
                    innerRow = list.children[i]
            }
            return innerRow !== null && innerRow.implicitWidth !== 64
        })
        // The editor grows by its nested view, and the row with it.
        tryVerify(() => row.height === frame.height + nested.height)
        const g = { w: row.width, h: row.height, f: frame.height, nw: innerRow.width,
                    nh: innerRow.height }
        compare(g.w, 40 + nested.width)
        verify(g.nw > 100)

        const rect = data.rect(g)
        row.select(StatementTreeSelection, rect)
        if (data.selected === "outer") {
            compare(StatementTreeSelection.sequence, program.sequence)
            compare(StatementTreeSelection.firstIndex, 0)
            compare(StatementTreeSelection.lastIndex, 0)
        } else if (data.selected === "inner") {
            compare(StatementTreeSelection.sequence, body)
            compare(StatementTreeSelection.firstIndex, 0)
            compare(StatementTreeSelection.lastIndex, 0)
        } else {
            compare(StatementTreeSelection.sequence, null)
        }
        compare(recorder.received.length, data.passed ? 1 : 0)
        if (data.passed) {
            // Mapped into the recorder, which lies at the row's origin, and made positive.
            const got = recorder.received[0]
            compare(got.x, Math.min(rect.x, rect.x + rect.width))
            compare(got.width, Math.abs(rect.width))
            compare(got.y, rect.y)
        }
    }

    // Views nested in an editor go with it when the row leaves the view: the row's list never
    // holds a view that no longer exists, and a new editor starts without any.
    function test_nestedViewsGoWithTheEditor() {
        const program = testCase.program
        const outer = CommandFactory.create("WHILE", program.sequence)
        program.sequence.append(outer)
        outer.command = "ABORT"
        const body = outer.parameters.body
        body.append(CommandFactory.create("LOG STOP", body))
        const view = makeView()
        const row = makeRow(view, outer, 0)
        const loader = loaderOf(row)
        tryVerify(() => loader.item !== null)
        // Made the way an editor makes its body views: owned by the editor.
        const first = nestedComponent.createObject(loader.item, { sequence: body,
                                                                  program: program,
                                                                  hostRow: row })
        const second = nestedComponent.createObject(loader.item, { sequence: body,
                                                                   program: program,
                                                                   hostRow: row })
        verify(first && second)
        compare(row.subSequenceDelegates.length, 2)
        tryVerify(() => row.height > findChild(loader.item, "inner").height)
        row.y = 2000
        tryVerify(() => loader.item === null)
        compare(row.subSequenceDelegates.length, 0)
        // The kept height is the editor's with its bodies.
        verify(outer.implicitHeight > 22)
        row.y = 0
        tryVerify(() => loader.item !== null)
        compare(row.subSequenceDelegates.length, 0)
    }
}
