import QtQuick
import QtTest
import FusionTweaks
import zel

TestCase {
    id: testCase
    name: "ZelDebugConsole"
    width: 640
    height: 480
    when: windowShown

    Item {
        id: host
        width: 640
        height: 480
    }

    Component {
        id: consoleComponent

        ZelDebugConsole {}
    }

    Component {
        id: throwingDumpComponent

        ZelDebugConsole {
            function dump(result) {
                throw new Error("no details for " + result)
            }
        }
    }

    Component {
        id: throwingEvalComponent

        ZelDebugConsole {
            function evalHelper(command) {
                throw new Error("evaluation failed")
            }
        }
    }

    QtObject {
        id: plainObject
        objectName: "plain"
        property int count: 3
        property string aPropertyNameLongerThanFifteen: "long"
    }

    Item {
        id: parentItem
        objectName: "parentItem"
        property real level: 0.5
        Item { objectName: "first" }
        QtObject { objectName: "second" }
    }

    // A test case is never visible itself: the console's host goes on the window's root item.
    // The first use of the debug log installs its handler in front of the test log's, which is
    // in place once the first test case runs.
    function initTestCase() {
        host.parent = testCase.parent
    }

    function make(component) {
        const drawer = createTemporaryObject(component || consoleComponent, host)
        verify(drawer)
        return drawer
    }

    function row(index) {
        const model = Zel.debugLog
        const at = model.index(index, 0)
        return { text: model.data(at), category: model.data(at, DebugLogModel.CategoryRole),
                 type: model.data(at, DebugLogModel.TypeRole) }
    }

    // Enters `command` in the open console and returns the rows from the command to the reply,
    // oldest first.
    function enter(drawer, command) {
        const input = findChild(drawer.contentItem, "input")
        input.text = command
        const marker = "entered " + command
        keyClick(Qt.Key_Return)
        ZelQml.log("test", marker)
        tryVerify(() => row(0).text === marker, 5000, marker)
        let end = 1
        while (row(end).category !== "<")
            ++end
        let start = end
        while (row(start).category !== ">")
            ++start
        const rows = []
        for (let i = start; i >= end; --i)
            rows.push(row(i))
        return rows
    }

    function openConsole() {
        const drawer = make()
        drawer.open()
        tryVerify(() => drawer.opened)
        return drawer
    }

    function test_settings() {
        const drawer = make()
        compare(drawer.edge, Qt.TopEdge)
        compare(drawer.dragMargin, 0)
        compare(drawer.font.family, "DejaVu Sans Mono")
        compare(drawer.font.pixelSize, 14)
        compare(drawer.width, 640)
        compare(drawer.height, 336)
        drawer.parent = host
        host.height = 105
        compare(drawer.height, 74)
        host.height = 101
        compare(drawer.height, 71)
        compare(drawer.background.color, drawer.palette.base)
        verify(!drawer.visible)

        const input = findChild(drawer.contentItem, "input")
        compare(input.font.family, "DejaVu Sans Mono")
        compare(input.color, drawer.palette.text)
        verify(input.focus)

        // The style's label, in the drawer's font; the log keeps its own font and settings.
        const prompt = findChild(drawer.contentItem, "prompt")
        compare(prompt.text, ">")
        compare(prompt.font.family, "DejaVu Sans Mono")
        compare(prompt.color, drawer.palette.windowText)
        compare(prompt.renderType, Text.NativeRendering)
        const log = findChild(drawer.contentItem, "log")
        verify(log.clip)
        verify(log.font.family !== "DejaVu Sans Mono")
        verify(log.showCategory && !log.showFile && !log.showFunction)
    }

    function test_shortcut_data() {
        return [
            { tag: "grave-accent", key: Qt.Key_QuoteLeft },
            { tag: "F12", key: Qt.Key_F12 },
        ]
    }

    function test_shortcut(data) {
        const drawer = make()
        drawer.enabled = false
        keyClick(data.key)
        verify(!drawer.visible)

        drawer.enabled = true
        keyClick(data.key)
        verify(drawer.visible)
        tryVerify(() => drawer.opened)
        keyClick(data.key)
        verify(drawer.opened)
    }

    function test_evaluate_data() {
        return [
            { tag: "number", command: "1 + 2", reply: "3" },
            { tag: "empty-line", command: "", reply: "undefined" },
            { tag: "array", command: "[1, 2]", reply: "1,2" },
            { tag: "script-object", command: "({ a: 1 })", reply: "[object Object]" },
            { tag: "parameter-name", command: "Flow", reply: "1.5" },
            { tag: "parameter-by-category", command: "$parameters.Flow", reply: "1.5" },
        ]
    }

    function test_evaluate(data) {
        const drawer = openConsole()
        const rows = enter(drawer, data.command)
        compare(rows.length, 2)
        compare(rows[0].category, ">")
        compare(rows[0].text, data.command)
        compare(rows[0].type, 4)
        compare(rows[1].category, "<")
        compare(rows[1].text, data.reply)
        compare(rows[1].type, 4)
    }

    function test_scriptError() {
        const drawer = openConsole()
        const rows = enter(drawer, "noSuchName + 1")
        compare(rows[0].text, "noSuchName + 1")
        compare(rows[1].text, "[eval] ReferenceError: noSuchName is not defined")
        compare(rows[2].text, "[eval] Code: noSuchName + 1")
        compare(rows[rows.length - 1].text, "undefined")
        compare(rows[rows.length - 1].category, "<")
    }

    function test_objectResults() {
        const drawer = openConsole()
        // The script's Core object: its description, then one line per property of its own
        // classes, names padded to 15 characters, QObject's objectName last.
        const lines = enter(drawer, "Core")[1].text.split("\n")
        verify(lines[0].startsWith("zel::SCore("), lines[0])
        verify(lines.length > 2, lines.join("|"))
        for (let i = 1; i < lines.length; ++i)
            verify(/^  \w+ *$/.test(lines[i].substr(0, 17)) && lines[i][17] === " ", lines[i])
        compare(lines[lines.length - 1], "  objectName      ")
    }

    function test_dump() {
        const drawer = make()
        for (const value of [42, "text", true, undefined, null, [1, 2], { a: 1 }, () => 1])
            compare(drawer.dump(value), "", String(value))

        compare(drawer.dump(plainObject),
                "\n  count           3"
                + "\n  aPropertyNameLongerThanFifteen long"
                + "\n  objectName      plain")
        compare(drawer.dump(parentItem),
                "\n  level           0.5"
                + "\n  data[0]        " + parentItem.data[0]
                + "\n  data[1]        " + parentItem.data[1])

        const flow = Context.paramMap.Flow
        compare(drawer.dump(flow), "\n  Flow 1.5")
        compare(drawer.propToString(flow), "Flow 1.5")
        compare(drawer.propToString(Context.paramMap.Level), "Level")
        compare(drawer.propToString(7), "7")
        compare(drawer.propToString(undefined), "undefined")
    }

    function test_throwingDump() {
        const drawer = make(throwingDumpComponent)
        drawer.open()
        tryVerify(() => drawer.opened)
        const rows = enter(drawer, "7")
        verify(rows[1].text.startsWith("7\nPretty-print exception: no details for 7\n"),
               rows[1].text)
    }

    function test_history() {
        const drawer = openConsole()
        const input = findChild(drawer.contentItem, "input")
        for (const line of ["1", "2", "3"])
            enter(drawer, line)
        compare(input.text, "")
        compare(input.historyIndex, 3)

        const steps = [[Qt.Key_Up, "3"], [Qt.Key_Up, "2"], [Qt.Key_Up, "1"], [Qt.Key_Up, "1"],
                       [Qt.Key_Down, "2"], [Qt.Key_Down, "3"], [Qt.Key_Down, "3"]]
        for (const [key, text] of steps) {
            keyClick(key)
            compare(input.text, text)
        }

        // A recalled line is entered as a new entry; the position goes past the newest one.
        keyClick(Qt.Key_Up)
        compare(input.text, "2")
        keyClick(Qt.Key_Return)
        compare(input.history, ["1", "2", "3", "2"])
        compare(input.historyIndex, 4)
        compare(input.text, "")
        keyClick(Qt.Key_Down)
        compare(input.text, "")
        keyClick(Qt.Key_Up)
        compare(input.text, "2")
    }

    function test_emptyHistory() {
        const drawer = openConsole()
        const input = findChild(drawer.contentItem, "input")
        input.text = "draft"
        keyClick(Qt.Key_Up)
        keyClick(Qt.Key_Down)
        compare(input.text, "draft")
        compare(input.historyIndex, 0)
    }

    function test_failedEvaluationKeepsTheLine() {
        const drawer = make(throwingEvalComponent)
        drawer.open()
        tryVerify(() => drawer.opened)
        const input = findChild(drawer.contentItem, "input")
        input.text = "1"
        ignoreWarning(/evaluation failed/)
        keyClick(Qt.Key_Return)
        compare(input.text, "1")
        compare(input.history, [])
        compare(input.historyIndex, 0)
    }
}
