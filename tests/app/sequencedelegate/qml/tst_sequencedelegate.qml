import QtQuick
import QtTest
import FusionTweaks
import app.automation.delegate
import zel.automation

TestCase {
    id: testCase
    name: "SequenceDelegate"
    visible: true
    when: windowShown
    width: 600
    height: 1400

    Component {
        id: viewComponent

        Flickable {
            x: 20
            width: 560
            height: 380
            clip: true
            contentWidth: 560
            contentHeight: 8000
        }
    }

    Component {
        id: sequenceComponent

        SequenceDelegate {
            // Bound as an editor binds it: the holder's own array, not a copy.
            property QtObject host: null

            availableWidth: 500
            parentIsSelected: false
            siblings: host ? host.subSequenceDelegates : undefined
        }
    }

    Component {
        id: holderComponent

        QtObject {
            property var subSequenceDelegates: []
        }
    }

    property var program: null

    function init() {
        Programs.clear()
        StatementTreeSelection.clear()
        testCase.program = Programs.newProgram()
        testCase.program.name = "Views"
    }

    function cleanup() {
        StatementTreeSelection.clear()
        Programs.clear()
        testCase.program = null
    }

    function makeView(scale) {
        const flick = createTemporaryObject(viewComponent, testCase)
        verify(flick)
        flick.HierarchyProperties.scale = scale ?? 1
        return flick
    }

    function makeSequence(flick, sequence, extra) {
        const properties = { sequence: sequence, program: testCase.program, x: 10 }
        for (const key in extra ?? {})
            properties[key] = extra[key]
        const view = createTemporaryObject(sequenceComponent, extra?.parent ?? flick.contentItem,
                                           properties)
        verify(view)
        return view
    }

    // The rows of `view`, in the column's order.
    function rowsOf(view) {
        const list = findChild(view, "targetList")
        const rows = []
        for (let i = 0; i < list.children.length; ++i) {
            if (list.children[i].statement !== undefined)
                rows.push(list.children[i])
        }
        return rows
    }

    function addStatements(commands) {
        return commands.map(c => seams.addStatement(testCase.program, c, {}))
    }

    function test_childrenInStackingOrder() {
        const view = makeSequence(makeView(), testCase.program.sequence)
        compare(Array.from(view.children).map(c => c.objectName),
                ["topDrop", "marginLine", "targetList", "topCursor"])
    }

    // An empty sequence and none at all: no rows, 23 high and 100 wide at any zoom.
    function test_emptySize_data() {
        return [
            { tag: "empty", none: false, scale: 1 },
            { tag: "empty at scale 2", none: false, scale: 2 },
            { tag: "none", none: true, scale: 1 },
        ]
    }

    function test_emptySize(data) {
        const view = makeSequence(makeView(data.scale),
                                  data.none ? null : testCase.program.sequence)
        compare(rowsOf(view).length, 0)
        compare(view.implicitHeight, 23)
        compare(view.implicitWidth, 100)
        compare(findChild(view, "topDrop").insertionIndex, 0)
    }

    // Rows stack from y 1, one unit apart, each at its own implicit size, and take the view's
    // properties.
    function test_rows() {
        const statements = addStatements(["ABORT", "LOG STOP", "ABORT"])
        const view = makeSequence(makeView(), testCase.program.sequence)
        let rows = rowsOf(view)
        compare(rows.length, 3)
        tryVerify(() => rowsOf(view).every(r => r.implicitWidth !== 64))
        rows = rowsOf(view)
        const list = findChild(view, "targetList")
        // Laid out at the next polish.
        tryVerify(() => rows[2].y === rows[1].y + rows[1].height + 1
                        && rows[1].y === rows[0].height + 1)
        compare(list.x, 0)
        compare(list.y, 1)
        for (let i = 0; i < 3; ++i) {
            compare(rows[i].statement, statements[i])
            compare(rows[i].index, i)
            compare(rows[i].x, 0)
            compare(rows[i].width, rows[i].implicitWidth)
            compare(rows[i].height, rows[i].implicitHeight)
            compare(rows[i].sequence, testCase.program.sequence)
            compare(rows[i].program, testCase.program)
            compare(rows[i].availableWidth, 500)
            if (i > 0)
                compare(rows[i].y, rows[i - 1].y + rows[i - 1].height + 1)
        }
        compare(view.implicitHeight, Math.max(list.implicitHeight, 22) + 1)
        compare(view.implicitWidth, Math.max(list.implicitWidth, 100))

        // An insertion above moves the indices of the rows below, keeping their editors.
        const editor = findChild(rows[2], "contentsLoader").item
        const inserted = CommandFactory.create("LOG STOP", testCase.program.sequence)
        testCase.program.sequence.insert(0, inserted)
        rows = rowsOf(view)
        const moved = rows.find(r => r.statement === statements[2])
        compare(moved.index, 3)
        compare(findChild(moved, "botDrop").insertionIndex, 4)
        verify(findChild(moved, "contentsLoader").item === editor)
        testCase.program.sequence.remove(0)
        compare(rowsOf(view).length, 3)
        compare(rowsOf(view).find(r => r.statement === statements[2]).index, 2)
    }

    // The top zone reaches from half a line above the view to half a line plus one below.
    function test_topDrop_data() {
        return [
            { tag: "scale 1", scale: 1, selected: false, y: -11, height: 23 },
            { tag: "scale 2", scale: 2, selected: false, y: -22, height: 45 },
            { tag: "enclosing statement selected", scale: 1, selected: true, y: -11, height: 23 },
        ]
    }

    function test_topDrop(data) {
        addStatements(["ABORT"])
        const view = makeSequence(makeView(data.scale), testCase.program.sequence,
                                  { parentIsSelected: data.selected })
        const drop = findChild(view, "topDrop")
        compare(drop.x, 0)
        compare(drop.y, data.y)
        compare(drop.height, data.height)
        compare(drop.width, 500)
        compare(drop.insertionIndex, 0)
        compare(drop.sequence, testCase.program.sequence)
        compare(drop.program, testCase.program)
        compare(drop.enabled, !data.selected)
        const cursor = findChild(view, "topCursor")
        compare(cursor.x, 0)
        compare(cursor.width, 500)
        compare(cursor.y + cursor.height / 2, 0)
        verify(!cursor.visible)
        // Rows of a selected block show as selected; their own zones stay open.
        const row = rowsOf(view)[0]
        compare(row.parentIsSelected, data.selected)
        compare(row.selected, data.selected)
        verify(findChild(row, "botDrop").enabled)
        // The zones tile the view: the first row's zone begins where the top zone ends.
        const botDrop = findChild(row, "botDrop")
        compare(findChild(view, "targetList").y + row.y + botDrop.y, drop.y + drop.height)
    }

    function test_marginLine() {
        addStatements(["ABORT", "ABORT"])
        const view = makeSequence(makeView(), testCase.program.sequence)
        const line = findChild(view, "marginLine")
        compare(line.x, -5)
        compare(line.y, 0)
        compare(line.width, 1)
        compare(line.height, view.implicitHeight)
        verify(Qt.colorEqual(line.color, "grey"))
        verify(line.visible)
        view.showMarginLine = false
        verify(!line.visible)
    }

    // A nested view adds itself to its siblings list and takes itself out when it goes; the
    // root view, without a list, registers nowhere.
    function test_registration() {
        const root = makeSequence(makeView(), testCase.program.sequence)
        compare(root.siblings, undefined)
        const holder = createTemporaryObject(holderComponent, testCase)
        const first = makeSequence(makeView(), null, { host: holder })
        const second = makeSequence(makeView(), null, { host: holder })
        compare(holder.subSequenceDelegates.length, 2)
        verify(holder.subSequenceDelegates[0] === first)
        verify(holder.subSequenceDelegates[1] === second)
        first.destroy()
        tryVerify(() => holder.subSequenceDelegates.length === 1)
        verify(holder.subSequenceDelegates[0] === second)
        // A view already out of the list leaves it as it is.
        holder.subSequenceDelegates.splice(0, 1)
        holder.subSequenceDelegates.push("other")
        second.destroy()
        wait(0)
        compare(holder.subSequenceDelegates.length, 1)
        compare(holder.subSequenceDelegates[0], "other")
    }

    // A band over the second and third rows selects just them.
    function test_selectRows() {
        addStatements(["ABORT", "ABORT", "LOG STOP", "ABORT"])
        const view = makeSequence(makeView(), testCase.program.sequence)
        tryVerify(() => rowsOf(view).every(r => r.implicitWidth !== 64))
        const rows = rowsOf(view)
        const top = rows[1].y + 1
        const bottom = rows[2].y + rows[2].height
        const width = Math.max(rows[1].width, rows[2].width)
        view.select(StatementTreeSelection, Qt.rect(0, top, width, bottom - top))
        compare(StatementTreeSelection.sequence, testCase.program.sequence)
        compare(StatementTreeSelection.firstIndex, 1)
        compare(StatementTreeSelection.lastIndex, 2)
        verify(!rows[0].selected)
        verify(rows[1].selected && rows[2].selected)
        verify(!rows[3].selected)
    }

    // Fifty sequences, each nested in the editor of the one row of the one before, the way
    // block editors embed their bodies: a band over only the innermost row reaches it.
    function test_fiftyDeep() {
        const flick = makeView()
        // Tall enough for all fifty levels at once.
        flick.height = 1380
        let sequence = testCase.program.sequence
        let parent = flick.contentItem
        let host = null
        let y = 0
        let innermost = null
        const views = []
        for (let depth = 0; depth < 50; ++depth) {
            const statement = CommandFactory.create(depth < 49 ? "WHILE" : "LOG STOP", sequence)
            sequence.append(statement)
            // The block editors come later; the fallback shows the enclosing rows.
            if (depth < 49)
                statement.command = "ABORT"
            const view = makeSequence(flick, sequence, { parent: parent, host: host,
                                                        x: depth === 0 ? 10 : 4, y: y })
            views.push(view)
            const row = rowsOf(view)[0]
            verify(row)
            tryVerify(() => findChild(row, "contentsLoader").item !== null)
            if (depth === 49) {
                innermost = row
                break
            }
            sequence = statement.parameters.body
            parent = findChild(row, "contentsLoader").item
            y = findChild(parent, "inner").height
            host = row
        }
        compare(views.length, 50)
        compare(rowsOf(views[48])[0].subSequenceDelegates.length, 1)
        // The enclosing rows grow with their editors over a few layout passes.
        const top = rowsOf(views[0])[0]
        tryVerify(() => {
            const m = innermost.mapToItem(top, 0, 0, innermost.width, innermost.height)
            return m.y + m.height <= top.height && m.x + m.width <= top.width
        })
        const r = innermost.mapToItem(views[0], 0, 0, innermost.width, innermost.height)
        views[0].select(StatementTreeSelection, Qt.rect(r.x, r.y, r.width, r.height))
        compare(StatementTreeSelection.sequence, innermost.sequence)
        compare(StatementTreeSelection.firstIndex, 0)
        verify(innermost.selected)
        verify(!rowsOf(views[48])[0].selected)
    }
}
