import QtQuick
import QtTest
import app.components

TestCase {
    id: testCase
    name: "ZelMouseArea"
    // Visible, unlike a test case by default: hidden items get neither events nor layout.
    visible: true
    when: windowShown
    width: 400
    height: 400

    // An area at (100, 100) of 100 × 100 inside a frame that may be scaled or rotated, above a
    // plain mouse area that shows what passes through. `events` records the area's signals.
    Component {
        id: sceneComponent

        Item {
            property alias area: area
            property alias frame: frame
            property alias below: below
            property var events: []
            property var drags: []
            property var clicks: []

            width: 400
            height: 400

            MouseArea {
                id: below
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
                hoverEnabled: true
            }

            Item {
                id: frame
                x: 100
                y: 100
                width: 100
                height: 100

                ZelMouseArea {
                    id: area
                    anchors.fill: parent
                    onDragStarted: events.push("dragStarted")
                    onDragged: (delta, target) => {
                        events.push("dragged")
                        drags.push([delta.x, delta.y, target.x, target.y])
                    }
                    onDragCompleted: events.push("dragCompleted")
                    onClicked: (button, modifiers) => {
                        events.push("clicked")
                        clicks.push([button, modifiers])
                    }
                }
            }
        }
    }

    Component {
        id: spyComponent

        SignalSpy {}
    }

    function spy(target, signalName) {
        return createTemporaryObject(spyComponent, testCase,
                                     { target: target, signalName: signalName })
    }

    // Press at the frame's centre (scene 150, 150), move by each step, release at the last.
    function drag(steps, button) {
        button = button ?? Qt.LeftButton
        mousePress(testCase, 150, 150, button)
        let x = 150
        let y = 150
        for (const step of steps) {
            x = 150 + step[0]
            y = 150 + step[1]
            mouseMove(testCase, x, y, -1, button)
        }
        mouseRelease(testCase, x, y, button)
    }

    function test_clickOrDrag_data() {
        return [
            { tag: "manhattan-4", steps: [[3, 1]], events: ["clicked"] },
            { tag: "manhattan-4-back", steps: [[-2, -2]], events: ["clicked"] },
            { tag: "manhattan-5", steps: [[3, 2]],
              events: ["dragStarted", "dragged", "dragCompleted"] },
            { tag: "moved-back-still-drag", steps: [[5, 0], [0, 0]],
              events: ["dragStarted", "dragged", "dragged", "dragCompleted"] },
            { tag: "small-then-far", steps: [[1, 1], [2, 1], [10, 0]],
              events: ["dragStarted", "dragged", "dragCompleted"] },
        ]
    }

    function test_clickOrDrag(data) {
        const scene = createTemporaryObject(sceneComponent, testCase)
        drag(data.steps)
        compare(scene.events, data.events)
        if (data.events[0] === "clicked")
            compare(scene.clicks, [[Qt.LeftButton, Qt.NoModifier]])
    }

    function test_dragMeasuresFromPressWithTarget() {
        const scene = createTemporaryObject(sceneComponent, testCase)
        scene.area.targetX = 1
        // The handler of dragStarted sets the target before it is copied.
        scene.area.dragStarted.connect(() => {
            scene.area.targetX = 10
            scene.area.targetY = 20
        })
        drag([[5, -3], [8, 4]])
        compare(scene.drags, [[5, -3, 15, 17], [8, 4, 18, 24]])
        // Changing the target during a drag does not move the start.
        compare(scene.area.targetX, 10)
    }

    function test_coordSpace_data() {
        return [
            // Measured in the scaled frame: half the scene displacement.
            { tag: "scaled-frame", scale: 2, rotation: 0, coordSpace: "frame", delta: [5, 3] },
            { tag: "scaled-own", scale: 2, rotation: 0, coordSpace: "", delta: [5, 3] },
            // A rotated area measuring in itself turns the screen directions.
            { tag: "rotated-own", scale: 1, rotation: 90, coordSpace: "", delta: [6, -10] },
            // Measuring in the unrotated scene root follows the screen.
            { tag: "rotated-root", scale: 1, rotation: 90, coordSpace: "root", delta: [10, 6] },
        ]
    }

    function test_coordSpace(data) {
        const scene = createTemporaryObject(sceneComponent, testCase)
        scene.frame.scale = data.scale
        scene.frame.rotation = data.rotation
        if (data.coordSpace === "frame")
            scene.area.coordSpace = scene.frame
        else if (data.coordSpace === "root")
            scene.area.coordSpace = scene
        drag([[10, 6]])
        compare(scene.drags.length, 1)
        fuzzyCompare(scene.drags[0][0], data.delta[0], 1e-9)
        fuzzyCompare(scene.drags[0][1], data.delta[1], 1e-9)
    }

    Component {
        id: scaledComponent

        Item { scale: 2 }
    }

    function test_coordSpaceDestroyedBetweenMoves() {
        const scene = createTemporaryObject(sceneComponent, testCase)
        const space = createTemporaryObject(scaledComponent, scene)
        scene.area.coordSpace = space
        const changes = spy(scene.area, "coordSpaceChanged")
        mousePress(testCase, 150, 150)
        mouseMove(testCase, 160, 150, -1, Qt.LeftButton)
        space.destroy()
        tryCompare(scene.area, "coordSpace", null)
        compare(changes.count, 1)
        mouseMove(testCase, 170, 150, -1, Qt.LeftButton)
        mouseRelease(testCase, 170, 150)
        compare(scene.drags, [[5, 0, 5, 0], [20, 0, 20, 0]])

        // Clearing it again announces nothing.
        scene.area.coordSpace = null
        compare(changes.count, 1)
    }

    function test_doubleClickIsOneClick() {
        const scene = createTemporaryObject(sceneComponent, testCase)
        mouseDoubleClickSequence(testCase, 150, 150)
        compare(scene.events, ["clicked"])
        // The next plain click counts again.
        mouseClick(testCase, 150, 150)
        compare(scene.events, ["clicked", "clicked"])
    }

    function test_buttonsAndModifiers() {
        const scene = createTemporaryObject(sceneComponent, testCase)
        const belowPresses = spy(scene.below, "pressed")
        // A right-button press is not taken by default and reaches the area below.
        mouseClick(testCase, 150, 150, Qt.RightButton)
        compare(scene.events, [])
        compare(belowPresses.count, 1)

        const changes = spy(scene.area, "acceptedButtonsChanged")
        scene.area.acceptedButtons = Qt.LeftButton | Qt.RightButton
        scene.area.acceptedButtons = Qt.LeftButton | Qt.RightButton
        compare(changes.count, 1)
        mouseClick(testCase, 150, 150, Qt.RightButton, Qt.ShiftModifier | Qt.ControlModifier)
        compare(scene.clicks, [[Qt.RightButton, Qt.ShiftModifier | Qt.ControlModifier]])
        compare(belowPresses.count, 1)
    }

    function test_disabledPassesOn() {
        const scene = createTemporaryObject(sceneComponent, testCase)
        scene.area.hoverEnabled = true
        scene.area.enabled = false
        const belowPresses = spy(scene.below, "pressed")
        mouseMove(testCase, 150, 150)
        verify(!scene.area.hovered)
        mouseClick(testCase, 150, 150)
        compare(belowPresses.count, 1)
        compare(scene.events, [])
    }

    function test_hover() {
        const scene = createTemporaryObject(sceneComponent, testCase)
        const hoverChanges = spy(scene.area, "hoveredChanged")
        const enabledChanges = spy(scene.area, "hoverEnabledChanged")
        mouseMove(testCase, 10, 10)
        mouseMove(testCase, 150, 150)
        verify(!scene.area.hovered)

        scene.area.hoverEnabled = true
        scene.area.hoverEnabled = true
        compare(enabledChanges.count, 1)
        mouseMove(testCase, 10, 10)
        mouseMove(testCase, 150, 150)
        verify(scene.area.hovered)
        mouseMove(testCase, 160, 160)
        mouseMove(testCase, 10, 10)
        verify(!scene.area.hovered)
        compare(hoverChanges.count, 2)
    }

    function test_plainWritesNotify() {
        const scene = createTemporaryObject(sceneComponent, testCase)
        const x = spy(scene.area, "targetXChanged")
        const cursor = spy(scene.area, "cursorShapeChanged")
        scene.area.targetX = 3
        scene.area.targetX = 3
        compare(x.count, 1)
        scene.area.cursorShape = Qt.ArrowCursor
        compare(cursor.count, 0)
        scene.area.cursorShape = Qt.SizeHorCursor
        scene.area.cursorShape = Qt.ArrowCursor
        compare(cursor.count, 2)
    }
}
