import QtQuick
import QtTest
import app.components

TestCase {
    id: testCase
    name: "FlexFlow"
    // Visible, unlike a test case by default: hidden items get neither events nor layout.
    visible: true
    when: windowShown
    width: 400
    height: 400

    Component {
        id: flowComponent

        FlexFlow {}
    }

    Component {
        id: childComponent

        Item {}
    }

    // A flow with the given properties and one child per [implicitWidth, implicitHeight], laid
    // out once.
    function makeFlow(properties, sizes) {
        const flow = createTemporaryObject(flowComponent, testCase, properties)
        const children = []
        for (const size of sizes) {
            children.push(createTemporaryObject(childComponent, flow,
                                                { implicitWidth: size[0], implicitHeight: size[1] }))
        }
        waitForItemPolished(flow)
        return { flow: flow, children: children }
    }

    function compareGeometry(item, geometry, what) {
        compare([item.x, item.y, item.width, item.height], geometry, what)
    }

    function test_layout_data() {
        return [
            {
                tag: "columns",
                properties: { flow: FlexFlow.TopToBottom, maxRowHeight: 160 },
                sizes: [[100, 60], [80, 60], [120, 60], [90, 30]],
                geometry: [[0, 0, 100, 60], [0, 60, 100, 60], [100, 0, 120, 60],
                           [100, 60, 120, 30]],
                implicit: [220, 120],
            },
            {
                tag: "columns-in-bands",
                properties: { flow: FlexFlow.TopToBottom, maxRowHeight: 160, maxRowWidth: 200 },
                sizes: [[100, 60], [80, 60], [120, 60], [90, 30]],
                geometry: [[0, 0, 100, 60], [0, 60, 100, 60], [0, 120, 120, 60],
                           [0, 180, 120, 30]],
                implicit: [120, 210],
            },
            {
                tag: "stretched-rows",
                properties: { flow: FlexFlow.LeftToRight, spacing: 5, padding: 2,
                              maxRowHeight: 200, distributeHeight: true },
                sizes: [[50, 20], [70, 30], [90, 25]],
                geometry: [[2, 2, 80, 30], [87, 2, 111, 30], [2, 37, 196, 25]],
                implicit: [200, 64],
            },
            {
                // With no limit every item of positive length starts a run of its own.
                tag: "no-limit",
                properties: { flow: FlexFlow.LeftToRight },
                sizes: [[10, 20], [30, 40]],
                geometry: [[0, 0, 10, 20], [0, 20, 30, 40]],
                implicit: [30, 60],
            },
            {
                // A lone item longer than the limit is shrunk to it.
                tag: "lone-item-shrinks",
                properties: { flow: FlexFlow.LeftToRight, maxRowHeight: 50,
                              distributeHeight: true },
                sizes: [[80, 10]],
                geometry: [[0, 0, 50, 10]],
                implicit: [50, 10],
            },
            {
                // Halves are rounded away from zero: 1 × 2.5 → 3, 3 × 2.5 → 8.
                tag: "stretch-rounds-halves-away",
                properties: { flow: FlexFlow.LeftToRight, maxRowHeight: 10,
                              distributeHeight: true },
                sizes: [[1, 10], [3, 10]],
                geometry: [[0, 0, 3, 10], [3, 0, 8, 10]],
                implicit: [10, 10],
            },
            {
                // A first run thicker than the band limit still starts a new band, one
                // spacing further along.
                tag: "first-run-past-band-limit",
                properties: { flow: FlexFlow.TopToBottom, spacing: 4, maxRowHeight: 100,
                              maxRowWidth: 50 },
                sizes: [[60, 30]],
                geometry: [[0, 4, 60, 30]],
                implicit: [60, 34],
            },
            {
                // Items that want no length: the run is left unstretched, nothing divides by
                // zero.
                tag: "zero-length-run",
                properties: { flow: FlexFlow.LeftToRight, maxRowHeight: 100,
                              distributeHeight: true },
                sizes: [[0, 10], [0, 20]],
                geometry: [[0, 0, 0, 20], [0, 0, 0, 20]],
                implicit: [0, 20],
            },
        ]
    }

    function test_layout(data) {
        const f = makeFlow(data.properties, data.sizes)
        for (let i = 0; i < f.children.length; ++i)
            compareGeometry(f.children[i], data.geometry[i], "child " + i)
        compare([f.flow.implicitWidth, f.flow.implicitHeight], data.implicit)
    }

    function test_noVisibleChildren_data() {
        return [
            { tag: "padding", distribute: false, implicit: [6, 6] },
            { tag: "stretched", distribute: true, implicit: [6, 6 + 94] },
        ]
    }

    function test_noVisibleChildren(data) {
        const f = makeFlow({ padding: 3, maxRowHeight: 100, distributeHeight: data.distribute },
                           [[10, 10]])
        f.children[0].visible = false
        waitForItemPolished(f.flow)
        compare([f.flow.implicitWidth, f.flow.implicitHeight], data.implicit)
    }

    Component {
        id: repeaterFlowComponent

        FlexFlow {
            flow: FlexFlow.LeftToRight
            spacing: 10
            maxRowHeight: 1000

            Repeater {
                model: 2

                Item {
                    implicitWidth: 20
                    implicitHeight: 10
                }
            }
        }
    }

    function test_repeaterTakesNoPlace() {
        const flow = createTemporaryObject(repeaterFlowComponent, testCase)
        waitForItemPolished(flow)
        compare(flow.children.length, 3)
        const xs = []
        for (let i = 0; i < flow.children.length; ++i) {
            if (flow.children[i].implicitWidth === 20)
                xs.push(flow.children[i].x)
        }
        compare(xs.sort(), [0, 30])
        // A Repeater laid out as an empty item would add one spacing.
        compare([flow.implicitWidth, flow.implicitHeight], [50, 10])
    }

    function test_childChangesStartAPass() {
        const f = makeFlow({ flow: FlexFlow.LeftToRight, maxRowHeight: 100 },
                           [[40, 10], [40, 20], [40, 30]])
        compareGeometry(f.children[2], [0, 20, 40, 30])

        // Hiding takes the child out at once; it keeps its last geometry.
        f.children[1].visible = false
        verify(isPolishScheduled(f.flow))
        waitForItemPolished(f.flow)
        compareGeometry(f.children[2], [40, 0, 40, 30])
        compareGeometry(f.children[1], [40, 0, 40, 20])
        compare(f.flow.implicitHeight, 30)

        // A child's implicit size.
        f.children[0].implicitWidth = 70
        verify(isPolishScheduled(f.flow))
        waitForItemPolished(f.flow)
        compareGeometry(f.children[0], [0, 0, 70, 10])
        compareGeometry(f.children[2], [0, 10, 40, 30])

        // A child added, then one removed.
        const late = createTemporaryObject(childComponent, f.flow,
                                           { implicitWidth: 20, implicitHeight: 5 })
        verify(isPolishScheduled(f.flow))
        waitForItemPolished(f.flow)
        compareGeometry(late, [40, 10, 20, 30])
        f.children[0].parent = null
        verify(isPolishScheduled(f.flow))
        waitForItemPolished(f.flow)
        compareGeometry(f.children[2], [0, 0, 40, 30])
        compareGeometry(late, [40, 0, 20, 30])
    }

    function test_childHiddenWhileFlowHidden() {
        const container = createTemporaryObject(childComponent, testCase)
        const flow = createTemporaryObject(flowComponent, container,
                                           { flow: FlexFlow.LeftToRight, maxRowHeight: 100 })
        const first = createTemporaryObject(childComponent, flow,
                                            { implicitWidth: 30, implicitHeight: 10 })
        const second = createTemporaryObject(childComponent, flow,
                                             { implicitWidth: 40, implicitHeight: 10 })
        waitForItemPolished(flow)
        compare(flow.implicitWidth, 70)

        // A hidden flow keeps its size; a child hidden meanwhile counts once it shows again.
        container.visible = false
        waitForItemPolished(flow)
        compare(flow.implicitWidth, 70)
        first.visible = false
        container.visible = true
        verify(isPolishScheduled(flow))
        waitForItemPolished(flow)
        compare(second.x, 0)
        compare(flow.implicitWidth, 40)
    }

    function test_ownSizeStartsAPass() {
        const f = makeFlow({ maxRowHeight: 100 }, [[10, 10]])
        f.flow.width = 300
        verify(isPolishScheduled(f.flow))
        waitForItemPolished(f.flow)
        f.flow.height = 300
        verify(isPolishScheduled(f.flow))
    }

    function test_onlyLimitsStartAPass() {
        const f = makeFlow({ flow: FlexFlow.LeftToRight, maxRowHeight: 100 },
                           [[40, 10], [40, 10], [40, 10]])
        compareGeometry(f.children[2], [0, 10, 40, 10])

        f.flow.spacing = 5
        f.flow.padding = 1
        f.flow.distributeHeight = true
        f.flow.flow = FlexFlow.TopToBottom
        verify(!isPolishScheduled(f.flow))
        compareGeometry(f.children[2], [0, 10, 40, 10])

        // The next pass, here from the row limit, takes all of them.
        f.flow.maxRowHeight = 50
        verify(isPolishScheduled(f.flow))
        waitForItemPolished(f.flow)
        // One column of 48, stretched: 10 × 38 / 30 = 12.67 → 13 each, 5 apart.
        compareGeometry(f.children[0], [1, 1, 40, 13])
        compareGeometry(f.children[1], [1, 19, 40, 13])
        compareGeometry(f.children[2], [1, 37, 40, 13])

        f.flow.maxRowWidth = 100
        verify(isPolishScheduled(f.flow))
    }

    function test_childOutlivesFlow() {
        const flow = createTemporaryObject(flowComponent, testCase, { maxRowHeight: 100 })
        // Owned elsewhere, laid out by the flow.
        const child = createTemporaryObject(childComponent, testCase,
                                            { implicitWidth: 10, implicitHeight: 10 })
        child.parent = flow
        waitForItemPolished(flow)
        flow.destroy()
        tryVerify(() => child.parent === null)
        // The flow's listener must be gone from the child.
        child.implicitWidth = 20
        child.visible = false
        compare(child.width, 10)
    }
}
