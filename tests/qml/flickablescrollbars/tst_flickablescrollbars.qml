import QtQuick
import QtQuick.Controls
import QtTest
import app.components

TestCase {
    id: testCase
    name: "FlickableWithScrollBars"
    visible: true
    when: windowShown
    width: 400
    height: 300

    Component {
        id: flickableComponent

        FlickableWithScrollBars {
            width: 200
            height: 100
            contentWidth: 200
            contentHeight: 100
            clip: true
        }
    }

    Component {
        id: spyComponent

        SignalSpy {}
    }

    function makeFlickable(properties) {
        return createTemporaryObject(flickableComponent, testCase, properties)
    }

    function test_settings() {
        const flickable = makeFlickable({})
        compare(flickable.boundsBehavior, Flickable.StopAtBounds)
        compare(flickable.maximumFlickVelocity, 4000)
        verify(flickable.ScrollBar.vertical)
        verify(flickable.ScrollBar.horizontal)
    }

    function test_policies_data() {
        return [
            { tag: "exactly the view's size", w: 200, h: 100, horizontal: false, vertical: false },
            { tag: "one pixel higher", w: 200, h: 101, horizontal: false, vertical: true },
            { tag: "one pixel wider", w: 201, h: 100, horizontal: true, vertical: false },
            { tag: "smaller", w: 50, h: 20, horizontal: false, vertical: false },
            { tag: "larger both ways", w: 800, h: 900, horizontal: true, vertical: true },
        ]
    }

    function test_policies(data) {
        const flickable = makeFlickable({ contentWidth: data.w, contentHeight: data.h })
        compare(flickable.ScrollBar.horizontal.policy,
                data.horizontal ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff)
        compare(flickable.ScrollBar.vertical.policy,
                data.vertical ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff)
    }

    function test_policyFollowsContent() {
        const flickable = makeFlickable({})
        const bar = flickable.ScrollBar.vertical
        compare(bar.policy, ScrollBar.AlwaysOff)
        flickable.contentHeight = 300
        compare(bar.policy, ScrollBar.AlwaysOn)
        // Shown without hovering: the bar is drawn at once, not faded in on demand.
        tryCompare(bar, "opacity", 1)
        verify(bar.visible)
        flickable.height = 300
        compare(bar.policy, ScrollBar.AlwaysOff)
        flickable.height = 299
        compare(bar.policy, ScrollBar.AlwaysOn)
    }

    function test_releasingBarEndsMovement_data() {
        return [
            { tag: "vertical", vertical: true, dx: 0, dy: 30 },
            { tag: "horizontal", vertical: false, dx: 30, dy: 0 },
            { tag: "vertical, not moved", vertical: true, dx: 0, dy: 0 },
        ]
    }

    function test_releasingBarEndsMovement(data) {
        const flickable = makeFlickable({ contentWidth: 1000, contentHeight: 1000 })
        const bar = data.vertical ? flickable.ScrollBar.vertical : flickable.ScrollBar.horizontal
        const ended = createTemporaryObject(spyComponent, testCase,
                                            { target: flickable, signalName: "movementEnded" })
        const x = data.vertical ? bar.width / 2 : 5
        const y = data.vertical ? 5 : bar.height / 2
        mousePress(bar, x, y)
        verify(bar.pressed)
        if (data.dx || data.dy) {
            mouseMove(bar, x + data.dx / 2, y + data.dy / 2)
            mouseMove(bar, x + data.dx, y + data.dy)
            verify(data.vertical ? flickable.contentY > 0 : flickable.contentX > 0)
        }
        compare(ended.count, 0)
        mouseRelease(bar, x + data.dx, y + data.dy)
        verify(!bar.pressed)
        compare(ended.count, 1)
    }

    function test_hardFlickStopsAtBounds() {
        const flickable = makeFlickable({ contentHeight: 5000 })
        let lowest = 0
        let highest = 0
        let fastest = 0
        flickable.contentYChanged.connect(() => {
            lowest = Math.min(lowest, flickable.contentY)
            highest = Math.max(highest, flickable.contentY)
        })
        flickable.verticalVelocityChanged.connect(() => {
            fastest = Math.max(fastest, Math.abs(flickable.verticalVelocity))
        })
        flickable.flick(0, -100000)
        verify(flickable.flicking)
        verify(fastest <= 4000, "velocity " + fastest)
        tryCompare(flickable, "moving", false, 20000)
        verify(fastest > 0)
        verify(fastest <= 4000, "velocity " + fastest)
        compare(lowest, 0)
        verify(highest <= 5000 - 100, "overshoot to " + highest)

        // Back to the top at full speed: it stops at 0, never above.
        flickable.flick(0, 100000)
        tryCompare(flickable, "moving", false, 20000)
        compare(lowest, 0)
        verify(flickable.contentY >= 0)
    }
}
