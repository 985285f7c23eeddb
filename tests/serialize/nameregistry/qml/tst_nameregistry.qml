import QtQuick
import QtTest
import zel.serialize

TestCase {
    id: testCase
    name: "NameRegistry"
    when: windowShown

    ListView {
        id: view
        width: 100
        height: 400
        model: NameRegistry.model("Widget")
        delegate: Text {
            required property QtObject object
            text: object ? object.objectName : ""
            height: 10
        }
    }

    Component {
        id: watcher
        QtObject {
            property string key
            property QtObject found: NameRegistry.map["Widget"].map[key]
        }
    }

    Component {
        id: renameListener
        Item {
            id: listenerRoot
            property var heard: []
            property QtObject category
            Connections {
                target: NameRegistry
                function onObjectRenamed(object, oldName, newName) {
                    listenerRoot.heard.push("registry " + oldName + ":" + newName)
                }
            }
            Connections {
                target: listenerRoot.category
                function onObjectRenamed(object, oldName, newName) {
                    listenerRoot.heard.push("category " + oldName + ":" + newName)
                }
            }
        }
    }

    // Handlers and script connections are the only listeners here: each hears every rename.
    function test_5_renamesHeardByQmlHandlers() {
        const category = NameRegistry.map["Widget"]
        const listener = createTemporaryObject(renameListener, testCase, { category: category })
        const scripted = []
        const record = function(object, oldName, newName) {
            scripted.push(object.objectName + " " + oldName + ":" + newName)
        }
        category.objectRenamed.connect(record)
        const eta = fixture.add("eta")
        eta.objectName = "theta"
        category.objectRenamed.disconnect(record)
        eta.objectName = "iota"
        compare(listener.heard, ["registry :eta", "category :eta", "registry eta:theta",
                                 "category eta:theta", "registry theta:iota",
                                 "category theta:iota"])
        compare(scripted, ["eta :eta", "theta eta:theta"])
    }

    function test_1_categoryAndObjectThroughMaps() {
        const alpha = fixture.add("alpha")
        const category = NameRegistry.map["Widget"]
        verify(category)
        compare(category.map["alpha"], alpha)
        compare(NameRegistry.lookup("Widget", "alpha"), alpha)
        compare(NameRegistry.lookup("Widget*", "alpha"), alpha)
        compare(NameRegistry.lookup("Widget", "missing"), null)
        compare(NameRegistry.lookup("NoSuchType", "alpha"), null)
    }

    function test_2_bindingFollowsRenameAndDestruction() {
        const beta = fixture.add("beta")
        const w = createTemporaryObject(watcher, testCase, { key: "beta" })
        compare(w.found, beta)
        beta.objectName = "gamma"
        compare(w.found, null)
        w.key = "gamma"
        compare(w.found, beta)
        const other = fixture.add("gamma")
        compare(w.found, other) // newest first
        fixture.destroyObject(other)
        compare(NameRegistry.map["Widget"].map["gamma"], beta)
    }

    function test_4_namesAddedAfterTheMapIsRead() {
        const kept = NameRegistry.map["Widget"].map
        const epsilon = fixture.add("epsilon")
        // Read through the category: there at once.
        compare(NameRegistry.map["Widget"].map["epsilon"], epsilon)
        const zeta = fixture.add("zeta")
        // A map kept from before gains new names with the next event-loop pass.
        compare(kept["zeta"], undefined)
        tryCompare(kept, "zeta", zeta)
    }

    function test_3_modelInListView() {
        const model = NameRegistry.model("Widget*")
        verify(model)
        compare(model, NameRegistry.model("Widget"))
        const before = model.length
        const delta = fixture.add("delta")
        compare(model.length, before + 1)
        compare(view.count, model.length)
        view.positionViewAtEnd()
        waitForRendering(view)
        compare(view.itemAtIndex(view.count - 1).text, "delta")
        fixture.destroyObject(delta)
        compare(view.count, before)
        compare(NameRegistry.model("NoSuchType"), null)
    }
}
