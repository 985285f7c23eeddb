import QtQuick
import QtTest
import zel.serialize

TestCase {
    id: testCase
    name: "ObjectListModel"
    when: windowShown

    ObjectListModel {
        id: list
    }

    ListView {
        id: view
        width: 100
        height: 400
        model: list
        delegate: Text {
            required property QtObject object
            text: object ? object.objectName : "null"
            height: 10
        }
    }

    Component {
        id: member
        QtObject {}
    }

    Component {
        id: listened
        Item {
            id: root
            property alias list: watchedList
            property alias boundOnly: boundOnlyList
            // Nothing but a binding, a handler and Connections listens to this list.
            readonly property int boundLength: watchedList.length
            // And nothing but a binding to this one.
            readonly property int boundOnlyLength: boundOnlyList.length
            ObjectListModel {
                id: boundOnlyList
            }
            property var heard: []
            ObjectListModel {
                id: watchedList
                onLengthChanged: root.heard.push("length " + length)
            }
            Connections {
                target: watchedList
                function onObjectAdded(object) { root.heard.push("added " + object.objectName) }
                function onObjectRemoved(object) { root.heard.push("removed " + object.objectName) }
            }
        }
    }

    function test_signalsReachBindingsAndHandlers() {
        const watcher = createTemporaryObject(listened, testCase)
        const a = make("a"), b = make("b")
        watcher.list.append(a)
        compare(watcher.boundLength, 1)
        watcher.list.appendAll([b, a])
        compare(watcher.boundLength, 3)
        watcher.list.remove(0)
        compare(watcher.boundLength, 2)
        watcher.list.set(0, a)
        watcher.list.clear()
        compare(watcher.boundLength, 0)
        watcher.boundOnly.appendAll([a, b])
        compare(watcher.boundOnlyLength, 2)
        watcher.boundOnly.remove(1)
        compare(watcher.boundOnlyLength, 1)
        compare(watcher.heard, ["added a", "length 1", "added b", "length 2", "added a",
                                "length 3", "length 2", "removed a", "removed b", "added a",
                                "length 0", "removed a", "removed a"])
    }

    function make(name) {
        return createTemporaryObject(member, testCase, { objectName: name })
    }

    function texts() {
        view.forceLayout()
        const result = []
        for (let i = 0; i < view.count; ++i)
            result.push(view.itemAtIndex(i).text)
        return result
    }

    function init() {
        list.clear()
    }

    function test_defaults() {
        compare(list.length, 0)
        compare(list.jsonType, "")
        compare(list.objectOwnership, false)
        compare(list.objectParent, list)
        compare(list.removeOnDestroy, true)
    }

    function test_viewFollowsEdits() {
        const a = make("a"), b = make("b"), c = make("c")
        list.append(a)
        list.appendAll([b, c])
        list.insert(0, null)
        compare(list.length, 4)
        compare(view.count, 4)
        compare(texts(), ["null", "a", "b", "c"])

        list.move(3, 1)
        compare(texts(), ["null", "c", "a", "b"])
        list.moveDown(1)
        list.moveUp(3)
        compare(texts(), ["null", "a", "b", "c"])
        list.remove(0)
        list.set(1, c)
        compare(texts(), ["a", "c", "c"])
        list.setAll([c, b, a])
        compare(texts(), ["c", "b", "a"])
        verify(list.removeOne(b))
        verify(list.take(c))
        compare(texts(), ["a"])
        compare(list.get(0), a)
    }

    function test_queries() {
        const a = make("a"), b = make("b")
        list.appendAll([a, null, b])
        compare(list.indexOf(b), 2)
        compare(list.indexOfName("b"), 2)
        verify(list.contains(a))
        compare(list.lookup("b"), b)
        compare(list.lookup("x"), null)
        ignoreWarning("zel::ObjectListModel::get index out of range 3")
        compare(list.get(3), null)
        ignoreWarning("zel::ObjectListModel::move Index out of bounds (0) -1")
        list.moveUp(0)
        compare(list.length, 3)
    }

    function test_destroyedMemberLeavesView() {
        const a = make("a"), b = make("b")
        list.appendAll([a, b, a])
        compare(view.count, 3)
        a.destroy()
        tryCompare(list, "length", 1)
        compare(texts(), ["b"])
    }
}
