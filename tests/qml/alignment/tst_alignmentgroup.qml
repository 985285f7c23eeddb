import QtQuick
import QtTest
import app.components

TestCase {
    id: testCase
    name: "AlignmentGroup"

    // A form: a container holding two labels with the widths they would like.
    Component {
        id: formComponent

        Item {
            property alias first: first
            property alias second: second
            property int rootChanges: 0

            AlignmentGroup.onMarginChanged: ++rootChanges

            Item { id: first }
            Item { id: second }
        }
    }

    Component {
        id: itemComponent

        Item {}
    }

    function form(mode, marginMin, marginMax, widths) {
        const f = createTemporaryObject(formComponent, testCase)
        f.first.AlignmentGroup.preferredMargin = widths[0]
        f.second.AlignmentGroup.preferredMargin = widths[1]
        f.AlignmentGroup.marginMin = marginMin
        f.AlignmentGroup.marginMax = marginMax
        f.AlignmentGroup.mode = mode
        return f
    }

    function test_clamp_data() {
        return [
            { tag: "widest-inside", min: 50, max: 200, widths: [30, 120], margin: 120 },
            { tag: "below-min", min: 50, max: 200, widths: [30, 40], margin: 50 },
            { tag: "above-max", min: 50, max: 200, widths: [30, 260], margin: 200 },
            { tag: "min-wins-over-max", min: 80, max: 60, widths: [30, 40], margin: 80 },
            { tag: "min-wins-over-max-wide", min: 80, max: 60, widths: [300, 40], margin: 80 },
            { tag: "default-clamp", min: 0, max: 1e99, widths: [30, 40], margin: 40 },
        ]
    }

    function test_clamp(data) {
        const f = form(AlignmentGroup.Grouped, data.min, data.max, data.widths)
        tryCompare(f.first.AlignmentGroup, "margin", data.margin)
        compare(f.second.AlignmentGroup.margin, data.margin)
    }

    function test_zeroGroupValueFallsBack() {
        // A clamp that yields 0 hands down nothing: each label keeps its own width.
        const f = form(AlignmentGroup.Grouped, 0, 0, [30, 40])
        wait(0)
        compare(f.first.AlignmentGroup.margin, 30)
        compare(f.second.AlignmentGroup.margin, 40)
    }

    function test_outsideAnyGroup() {
        const f = form(AlignmentGroup.Inherited, 0, 1e99, [30, 40])
        wait(0)
        compare(f.first.AlignmentGroup.margin, 30)
        compare(f.second.AlignmentGroup.margin, 40)
    }

    function test_updateIsQueuedAndCoalesced() {
        const f = form(AlignmentGroup.Grouped, 0, 1e99, [30, 40])
        // Nothing is computed on the write itself.
        compare(f.first.AlignmentGroup.margin, 30)
        tryCompare(f.first.AlignmentGroup, "margin", 40)
        compare(f.rootChanges, 1)

        // Many changes in one pass: one recomputation, one change of the root.
        for (let w = 50; w <= 150; w += 10)
            f.first.AlignmentGroup.preferredMargin = w
        compare(f.second.AlignmentGroup.margin, 40)
        tryCompare(f.second.AlignmentGroup, "margin", 150)
        compare(f.rootChanges, 2)
    }

    function test_disabledAndNested() {
        // outer (Grouped) > disabled (Disabled) > inner (Grouped) > label
        const outer = form(AlignmentGroup.Grouped, 0, 1e99, [30, 40])
        const disabled = createTemporaryObject(itemComponent, outer)
        disabled.AlignmentGroup.mode = AlignmentGroup.Disabled
        const plain = createTemporaryObject(itemComponent, disabled)
        plain.AlignmentGroup.preferredMargin = 70
        const inner = createTemporaryObject(itemComponent, disabled)
        inner.AlignmentGroup.mode = AlignmentGroup.Grouped
        const a = createTemporaryObject(itemComponent, inner)
        const b = createTemporaryObject(itemComponent, inner)
        a.AlignmentGroup.preferredMargin = 90
        b.AlignmentGroup.preferredMargin = 20

        tryCompare(b.AlignmentGroup, "margin", 90)
        // Below the Disabled root, a plain label keeps its own width.
        compare(plain.AlignmentGroup.margin, 70)
        // A nested root contributes only its own preferred margin (0): the outer column
        // stays at its own labels' width, and does not reach the inner labels.
        compare(outer.first.AlignmentGroup.margin, 40)
        compare(a.AlignmentGroup.margin, 90)
    }

    function test_nestedGroupedInGrouped() {
        const outer = form(AlignmentGroup.Grouped, 0, 1e99, [30, 40])
        const inner = createTemporaryObject(itemComponent, outer)
        inner.AlignmentGroup.mode = AlignmentGroup.Grouped
        const a = createTemporaryObject(itemComponent, inner)
        a.AlignmentGroup.preferredMargin = 300
        tryCompare(outer.first.AlignmentGroup, "margin", 40)
        tryCompare(a.AlignmentGroup, "margin", 300)
        compare(outer.second.AlignmentGroup.margin, 40)
    }

    function test_newLabelInheritsAtOnce() {
        const f = form(AlignmentGroup.Grouped, 0, 1e99, [30, 120])
        tryCompare(f.first.AlignmentGroup, "margin", 120)
        const late = createTemporaryObject(itemComponent, f)
        late.AlignmentGroup.preferredMargin = 10
        // The group's value at once; its own width queues the root.
        compare(late.AlignmentGroup.margin, 120)
        late.AlignmentGroup.preferredMargin = 500
        compare(late.AlignmentGroup.margin, 120)
        tryCompare(f.first.AlignmentGroup, "margin", 500)
        compare(late.AlignmentGroup.margin, 500)
    }

    function test_switchedToInherited() {
        const outer = form(AlignmentGroup.Grouped, 0, 1e99, [30, 40])
        const inner = createTemporaryObject(itemComponent, outer)
        inner.AlignmentGroup.mode = AlignmentGroup.Grouped
        const a = createTemporaryObject(itemComponent, inner)
        a.AlignmentGroup.preferredMargin = 300
        tryCompare(a.AlignmentGroup, "margin", 300)
        tryCompare(outer.first.AlignmentGroup, "margin", 40)

        // No longer a root: the root above now counts the inner labels.
        inner.AlignmentGroup.mode = AlignmentGroup.Inherited
        tryCompare(outer.first.AlignmentGroup, "margin", 300)
        compare(a.AlignmentGroup.margin, 300)
        outer.AlignmentGroup.marginMax = 250
        tryCompare(a.AlignmentGroup, "margin", 250)
    }

    function test_rootPreferredMarginQueuesItself() {
        const outer = form(AlignmentGroup.Grouped, 0, 1e99, [30, 40])
        const inner = createTemporaryObject(itemComponent, outer)
        inner.AlignmentGroup.mode = AlignmentGroup.Grouped
        tryCompare(outer.first.AlignmentGroup, "margin", 40)
        // A root's own width queues that root, not the one above it ...
        inner.AlignmentGroup.preferredMargin = 60
        wait(0)
        compare(outer.first.AlignmentGroup.margin, 40)
        // ... and counts in the outer group at its next recomputation.
        outer.first.AlignmentGroup.preferredMargin = 31
        tryCompare(outer.first.AlignmentGroup, "margin", 60)
    }

    function test_memberDestroyed() {
        const f = form(AlignmentGroup.Grouped, 0, 1e99, [30, 40])
        tryCompare(f.first.AlignmentGroup, "margin", 40)
        f.second.destroy()
        tryVerify(() => f.first.AlignmentGroup.margin === 40)
        // The next change recomputes without the destroyed label.
        f.first.AlignmentGroup.preferredMargin = 35
        tryCompare(f.first.AlignmentGroup, "margin", 35)
    }

    function test_rootDestroyedWhileQueued() {
        const f = form(AlignmentGroup.Grouped, 0, 1e99, [30, 40])
        const label = createTemporaryObject(itemComponent, testCase)
        label.parent = f
        label.AlignmentGroup.preferredMargin = 90
        // The label outlives its root and keeps the group value it last had.
        f.destroy()
        tryVerify(() => label.parent === null)
        compare(label.AlignmentGroup.margin, 90)
        label.AlignmentGroup.preferredMargin = 20
        compare(label.AlignmentGroup.margin, 90)
        // Attached anew, it follows its new group.
        const other = form(AlignmentGroup.Grouped, 0, 1e99, [30, 40])
        label.parent = other
        tryCompare(label.AlignmentGroup, "margin", 40)
    }

    function test_sameValueWritesNothing() {
        const f = form(AlignmentGroup.Grouped, 0, 1e99, [30, 40])
        tryCompare(f.first.AlignmentGroup, "margin", 40)
        const spy = createTemporaryObject(spyComponent, testCase,
                                          { target: f.AlignmentGroup,
                                            signalName: "marginMaxChanged" })
        f.AlignmentGroup.marginMax = 1e99
        compare(spy.count, 0)
        f.AlignmentGroup.marginMax = 100
        compare(spy.count, 1)
    }

    Component {
        id: spyComponent

        SignalSpy {}
    }
}
