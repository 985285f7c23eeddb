import QtQuick
import QtTest
import zel.serialize
import ZelTest

// A document edited the way the editors do it (insert, a drag, a dialog, a deletion), then
// undone to the start and redone to the end, one step at a time. At every step the document's
// JSON must equal the one recorded on the way, and a ListView on the list's model must show the
// same nodes without ever being reset.
TestCase {
    id: testCase
    name: "ZelListView"
    when: windowShown
    width: 200
    height: 400

    TestDocument {
        id: doc
    }

    ListView {
        id: view
        width: 200
        height: 400
        model: doc.nodes.model
        delegate: Rectangle {
            required property QtObject modelData
            width: 200
            height: 20
            color: modelData ? modelData.color : "transparent"
        }
    }

    SignalSpy {
        id: resets
        target: doc.nodes.model
        signalName: "modelReset"
    }

    Component {
        id: dialogComponent
        QtObject {}
    }

    function init() {
        failOnWarning(/.*/)
    }

    function cleanupTestCase() {
        // The document outlives the test case; its list empties itself when it goes.
        resets.target = null
    }

    function listIds() {
        var ids = []
        for (var i = 0; i < doc.nodes.size; ++i)
            ids.push(doc.nodes.get(i).objectId)
        return ids
    }

    function viewIds() {
        var ids = []
        for (var i = 0; i < view.count; ++i) {
            var item = view.itemAtIndex(i)
            ids.push(item && item.modelData ? item.modelData.objectId : -2)
        }
        return ids
    }

    function viewFollows() {
        tryCompare(view, "count", doc.nodes.size)
        tryVerify(function() { return JSON.stringify(viewIds()) === JSON.stringify(listIds()) },
                  1000, "view " + JSON.stringify(viewIds()) + " list " + JSON.stringify(listIds()))
    }

    function test_editUndoRedo() {
        var snapshots = [doc.documentJson()]

        // 1. Two nodes inserted, one step each.
        var first = doc.addNode(0)
        snapshots.push(doc.documentJson())
        var second = doc.addNode(1)
        snapshots.push(doc.documentJson())
        viewFollows()

        // 2. A drag: fifty edits of one property inside one cluster leave one record.
        var records = doc.recordCount()
        var drag = doc.history.createCluster()
        for (var i = 1; i <= 50; ++i)
            second.count = i
        drag.dispose()
        compare(doc.clusterNesting(), 1, "dispose closes only after the event loop ran")
        wait(0)
        compare(doc.clusterNesting(), 0)
        compare(doc.recordCount(), records + 1)
        snapshots.push(doc.documentJson())

        // 3. A settings dialog: its edits form one step until the dialog goes away.
        var dialog = dialogComponent.createObject(testCase)
        doc.history.createCluster(dialog)
        first.label = "pump"
        first.color = "#ff0000"
        dialog.destroy()
        wait(0)
        compare(doc.clusterNesting(), 0)
        snapshots.push(doc.documentJson())
        viewFollows()

        // 4. The first node is deleted.
        var removedId = first.objectId
        doc.removeNode(0)
        snapshots.push(doc.documentJson())
        viewFollows()
        compare(listIds().indexOf(removedId), -1)

        // Undo to the start.
        for (var s = snapshots.length - 1; s > 0; --s) {
            doc.history.rewindCluster()
            compare(doc.documentJson(), snapshots[s - 1], "undo to step " + (s - 1))
            viewFollows()
            if (s === snapshots.length - 1) {
                compare(doc.nodes.get(0).objectId, removedId, "the deleted node keeps its id")
                compare(doc.nodes.get(0).label, "pump")
            }
        }
        compare(doc.nodes.size, 0)

        // Redo to the end.
        for (s = 1; s < snapshots.length; ++s) {
            doc.history.forwardCluster()
            compare(doc.documentJson(), snapshots[s], "redo to step " + s)
            viewFollows()
        }
        compare(resets.count, 0)
    }
}
