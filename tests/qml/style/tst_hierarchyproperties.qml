import QtQuick
import QtTest
import FusionTweaks

TestCase {
    id: testCase
    name: "HierarchyProperties"

    // root > mid > leaf, each with its attached object made root first.
    Component {
        id: treeComponent

        Item {
            id: root

            property alias mid: mid
            property alias leaf: leaf
            property var log: []

            HierarchyProperties.onScaleChanged: log.push("root")

            Item {
                id: mid

                HierarchyProperties.onScaleChanged: root.log.push("mid")

                Item {
                    id: leaf

                    HierarchyProperties.onScaleChanged: root.log.push("leaf")
                }
            }
        }
    }

    Component {
        id: itemComponent

        Item {}
    }

    function test_defaultIsOne() {
        const item = createTemporaryObject(itemComponent, testCase)
        compare(item.HierarchyProperties.scale, 1)
    }

    function test_propagatesBottomUp() {
        const tree = createTemporaryObject(treeComponent, testCase)
        compare(tree.leaf.HierarchyProperties.scale, 1)
        tree.HierarchyProperties.scale = 2
        compare(tree.mid.HierarchyProperties.scale, 2)
        compare(tree.leaf.HierarchyProperties.scale, 2)
        // Every descendant has its value before its ancestors announce theirs.
        compare(tree.log, ["leaf", "mid", "root"])

        tree.log = []
        tree.HierarchyProperties.scale = 2
        compare(tree.log, [])
    }

    function test_badScales_data() {
        return [
            { tag: "zero", value: 0 },
            { tag: "negative", value: -1.5 },
            { tag: "huge", value: 1e300 },
        ]
    }

    function test_badScales(data) {
        // Nothing is clamped here: the view that sets the scale keeps it sensible.
        const tree = createTemporaryObject(treeComponent, testCase)
        tree.HierarchyProperties.scale = data.value
        compare(tree.leaf.HierarchyProperties.scale, data.value)
        compare(tree.log, ["leaf", "mid", "root"])
    }

    function test_nanAlwaysPropagates() {
        const tree = createTemporaryObject(treeComponent, testCase)
        tree.HierarchyProperties.scale = NaN
        verify(isNaN(tree.leaf.HierarchyProperties.scale))
        compare(tree.log, ["leaf", "mid", "root"])
        // NaN differs from NaN: the same write walks the tree again.
        tree.HierarchyProperties.scale = NaN
        compare(tree.log, ["leaf", "mid", "root", "leaf", "mid", "root"])
        tree.HierarchyProperties.scale = 1
        compare(tree.leaf.HierarchyProperties.scale, 1)
    }

    function test_explicitShieldsSubtree() {
        const tree = createTemporaryObject(treeComponent, testCase)
        // Writing the value already held emits nothing but makes mid explicit.
        tree.mid.HierarchyProperties.scale = 1
        compare(tree.log, [])
        tree.HierarchyProperties.scale = 3
        compare(tree.mid.HierarchyProperties.scale, 1)
        compare(tree.leaf.HierarchyProperties.scale, 1)
        compare(tree.log, ["root"])

        // A reset takes the container's current value again, for the subtree too.
        tree.mid.HierarchyProperties.scale = undefined
        compare(tree.mid.HierarchyProperties.scale, 3)
        compare(tree.leaf.HierarchyProperties.scale, 3)
        compare(tree.log, ["root", "leaf", "mid"])

        // A reset of an inheriting object does nothing.
        tree.mid.HierarchyProperties.scale = undefined
        compare(tree.log, ["root", "leaf", "mid"])
    }

    function test_explicitLeafKeepsItsOwn() {
        const tree = createTemporaryObject(treeComponent, testCase)
        tree.leaf.HierarchyProperties.scale = 0.5
        tree.HierarchyProperties.scale = 2
        compare(tree.mid.HierarchyProperties.scale, 2)
        compare(tree.leaf.HierarchyProperties.scale, 0.5)
    }

    function test_resetWithoutAttachedParent() {
        const item = createTemporaryObject(itemComponent, null)
        item.HierarchyProperties.scale = 4
        item.HierarchyProperties.scale = undefined
        compare(item.HierarchyProperties.scale, 1)
    }

    function test_reparenting() {
        const first = createTemporaryObject(treeComponent, testCase)
        const second = createTemporaryObject(treeComponent, testCase)
        first.HierarchyProperties.scale = 2
        second.HierarchyProperties.scale = 5
        compare(first.leaf.HierarchyProperties.scale, 2)

        // Moved under another container: takes that container's scale.
        first.leaf.parent = second.leaf
        compare(first.leaf.HierarchyProperties.scale, 5)

        // Explicit objects keep theirs wherever they go.
        first.mid.HierarchyProperties.scale = 7
        first.mid.parent = second
        compare(first.mid.HierarchyProperties.scale, 7)
    }

    function test_containerDestroyed() {
        const tree = createTemporaryObject(treeComponent, testCase)
        const orphan = createTemporaryObject(itemComponent, testCase)
        orphan.parent = tree.leaf
        tree.HierarchyProperties.scale = 2
        compare(orphan.HierarchyProperties.scale, 2)
        // The object tree owns the container, not the orphan: the orphan outlives it.
        tree.destroy()
        tryVerify(() => orphan.parent === null)
        compare(orphan.HierarchyProperties.scale, 2)
        orphan.HierarchyProperties.scale = 3
        compare(orphan.HierarchyProperties.scale, 3)
    }
}
