import QtQuick
import QtTest
import zel.serialize
import ZelTest

// Explicit undo clusters opened from QML: by createCluster for a drag (closed by dispose once
// the event loop has run), by createCluster with a parent (closed when the parent goes), and by
// a declared ZelHistoryCluster whose `cluster` property opens and closes it.
TestCase {
    id: testCase
    name: "ZelHistoryCluster"

    TestDocument {
        id: doc
    }

    Component {
        id: ownerComponent
        QtObject {}
    }

    Component {
        id: declaredComponent
        ZelHistoryCluster {}
    }

    function init() {
        failOnWarning(/.*/)
        while (doc.nodes.size > 0)
            doc.removeNode(0)
        doc.history.clear()
        compare(doc.clusterNesting(), 0)
    }

    function test_disposeClosesAfterTheEventLoop() {
        var node = doc.addNode(0)
        var drag = doc.history.createCluster()
        compare(drag.history, doc.history)
        verify(drag.cluster)
        node.count = 1
        node.label = "a"
        drag.dispose()
        doc.history.rewindCluster() // still inside the cluster: nothing happens
        compare(node.count, 1)
        wait(0)
        compare(doc.clusterNesting(), 0)
        doc.history.rewindCluster()
        compare(node.count, 0)
        compare(node.label, "")
    }

    function test_parentTakesTheClusterAlong() {
        var node = doc.addNode(0)
        var owner = ownerComponent.createObject(testCase)
        var cluster = doc.history.createCluster(owner)
        compare(doc.clusterNesting(), 1)
        node.count = 5
        node.color = "#00ff00"
        owner.destroy()
        wait(0)
        compare(doc.clusterNesting(), 0)
        doc.history.rewindCluster()
        compare(node.count, 0)
        compare(node.color, "#000000")
    }

    function test_declaredCluster() {
        var declared = declaredComponent.createObject(testCase, { history: doc.history })
        var historyChanged = 0
        declared.clusterChanged.connect(function() { ++historyChanged })
        compare(doc.clusterNesting(), 0)
        declared.cluster = true
        compare(doc.clusterNesting(), 1)
        declared.cluster = false
        compare(doc.clusterNesting(), 0)
        compare(historyChanged, 2)
        declared.cluster = true
        declared.destroy()
        wait(0)
        compare(doc.clusterNesting(), 0)
    }

    function test_undoRedoFromQml() {
        var node = doc.addNode(0)
        node.count = 3
        doc.history.rewind()
        compare(node.count, 0)
        doc.history.forward()
        compare(node.count, 3)
        compare(doc.history.nodes.length, 3) // the document, its list and the node
        compare(doc.history.lookup(node.objectId), node)
        var json = doc.history.toJson()
        compare(json.history.length, doc.recordCount())
        doc.history.fromJson(json)
        compare(doc.recordCount(), json.history.length)
        compare(JSON.stringify(doc.history.toJson()), JSON.stringify(json))
    }
}
