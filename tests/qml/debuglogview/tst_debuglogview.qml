import QtQuick
import QtTest
import FusionTweaks
import zel

TestCase {
    id: testCase
    name: "ZelDebugLogView"
    width: 640
    height: 480
    when: windowShown

    property int settled: 0
    property ZelDebugLogView view

    Item {
        id: holder
        anchors.fill: parent
    }

    Component {
        id: viewComponent

        ZelDebugLogView {
            anchors.fill: parent
        }
    }

    // A test case is never visible itself: the view goes on the window's root item. The first
    // use of the debug log installs its handler in front of the test log's, which is in place
    // once the first test case runs.
    function initTestCase() {
        holder.parent = testCase.parent
        view = viewComponent.createObject(holder)
    }

    function newestText() {
        return Zel.debugLog.data(Zel.debugLog.index(0, 0))
    }

    // Waits until every message logged so far is a row of the model. The marker is an info
    // message outside "js", which no view counts.
    function settle() {
        const marker = "settled " + (++settled)
        Log.message(4, "test", marker)
        tryVerify(() => newestText() === marker, 5000, marker)
    }

    function cell(index, name) {
        return findChild(view.itemAtIndex(index), name)
    }

    function init() {
        view.showCategory = true
        view.showFile = false
        view.showFunction = false
        holder.visible = true
        settle()
    }

    function test_row_data() {
        return [
            { tag: "windows-path", type: 1, category: "zel", file: "C:\\src\\zel\\parameter.cpp",
              line: 120, func: "void Ns::Widget::paint(int)", dot: "orange",
              fileText: "parameter.cpp:120", funcText: "Widget::paint" },
            { tag: "resource", type: 4, category: "js", file: "qrc:/main.qml", line: 5,
              func: "", dot: "white", fileText: "main.qml:5" },
            { tag: "upper-case-extension", type: 0, category: "default", file: "/src/MAIN.CPP",
              line: 3, func: "noParenthesis", dot: "gray", fileText: "",
              funcText: "noParenthesis" },
            { tag: "no-source", type: 2, category: ">", file: "", line: 0, func: "",
              dot: "purple" },
            { tag: "fatal", type: 3, category: "<", file: "", line: 0, func: "", dot: "red" },
            { tag: "unknown-type", type: 7, category: "default", file: "", line: 0, func: "",
              dot: "black" },
        ]
    }

    function test_row(data) {
        view.showFile = true
        view.showFunction = true
        const text = "row " + data.tag
        Log.message(data.type, data.category, text, data.file, data.line, data.func)
        tryVerify(() => newestText() === text)
        tryVerify(() => view.itemAtIndex(0) && cell(0, "message").text === text)

        compare(cell(0, "dot").color, Qt.color(data.dot))
        verify(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}/.test(cell(0, "time").text),
               cell(0, "time").text)

        const category = cell(0, "category")
        compare(category.visible, data.category !== "default")
        compare(category.text, data.category)
        compare(category.color, Qt.color("green"))

        const file = cell(0, "file")
        compare(file.visible, data.file !== "")
        if (file.visible) {
            compare(file.text, data.fileText)
            // A name without a match keeps its place in the row, with no width.
            compare(file.width === 0, data.fileText === "")
        }
        const func = cell(0, "function")
        compare(func.visible, data.func !== "")
        if (func.visible) {
            compare(func.text, data.funcText)
            compare(func.color, Qt.color("blue"))
        }

        view.showFile = false
        view.showFunction = false
        verify(!file.visible)
        verify(!func.visible)
    }

    function test_layout() {
        const longText = "word ".repeat(200)
        Log.message(0, "default", "older")
        Log.message(0, "default", longText)
        tryVerify(() => newestText() === longText)
        tryVerify(() => view.itemAtIndex(1) && cell(0, "message").text === longText)

        // Newest at the bottom edge, older rows above it.
        const newest = view.itemAtIndex(0)
        const older = view.itemAtIndex(1)
        compare(newest.mapToItem(view, 0, 0).y + newest.height, view.height)
        verify(older.mapToItem(view, 0, 0).y < newest.mapToItem(view, 0, 0).y)

        // The message wraps and sets the row's height; a hidden category takes no room.
        const time = cell(0, "time")
        const message = cell(0, "message")
        verify(newest.height > 3 * time.height)
        compare(newest.height, message.height)
        compare(message.x, time.x + time.width + 8)
        compare(newest.width, view.width)

        compare(view.textColor, view.palette.text)
        compare(time.color, view.textColor)
        compare(message.color, Qt.darker(view.textColor))
        compare(message.textFormat, Text.PlainText)
        compare(view.verticalLayoutDirection, ListView.BottomToTop)
        compare(view.boundsBehavior, Flickable.StopAtBounds)
        verify(view.ScrollBar.vertical)
    }

    function test_countWhileHidden_data() {
        // [type, category] per message; console.log and console.warn print under "js".
        return [
            { tag: "mixed", messages: [[4, "js"], [0, "zel"], [1, "zel"], [4, "js"], [1, "zel"],
                                       [2, "zel"], [1, "zel"]], counter: 1, level: 2 },
            { tag: "prints", messages: [[4, "js"], [0, "js"], [4, "js"]], counter: 3, level: 0 },
            { tag: "fatal-restarts", messages: [[2, "zel"], [2, "zel"], [2, "zel"], [2, "zel"],
                                                [2, "zel"], [3, "zel"]], counter: 1, level: 3 },
            { tag: "warning-in-js-counts-once", messages: [[4, "js"], [1, "js"], [1, "js"]],
              counter: 2, level: 1 },
            { tag: "debug-and-info-elsewhere", messages: [[0, "zel"], [4, "default"]],
              counter: 0, level: 0 },
        ]
    }

    function test_countWhileHidden(data) {
        holder.visible = false
        compare(view.warningCounter, 0)
        compare(view.severityLevel, 0)
        for (let i = 0; i < data.messages.length; ++i)
            Log.message(data.messages[i][0], data.messages[i][1], data.tag + " " + i)
        settle()
        compare(view.warningCounter, data.counter)
        compare(view.severityLevel, data.level)

        holder.visible = true
        compare(view.warningCounter, 0)
        compare(view.severityLevel, 0)
    }

    function test_visibleViewCountsNothing() {
        Log.message(1, "zel", "seen at once")
        Log.message(3, "zel", "fatal, seen at once")
        Log.message(4, "js", "print, seen at once")
        settle()
        compare(view.warningCounter, 0)
        compare(view.severityLevel, 0)

        // Hiding starts a fresh count; so does showing, whatever was counted.
        holder.visible = false
        Log.message(2, "zel", "while hidden")
        settle()
        compare(view.warningCounter, 1)
        compare(view.severityLevel, 2)
        holder.visible = true
        holder.visible = false
        compare(view.warningCounter, 0)
        compare(view.severityLevel, 0)
    }

    function test_floodWhileHidden() {
        holder.visible = false
        for (let i = 0; i < 1500; ++i)
            Log.message(1, "zel", "flood " + i)
        settle()
        compare(view.warningCounter, 1500)
        compare(view.severityLevel, 1)
        compare(view.count, Zel.debugLog.maxRows)
        holder.visible = true
        compare(view.warningCounter, 0)
    }
}
