import QtQuick
import QtQuick.Controls
import QtTest
import app.components

TestCase {
    id: testCase
    name: "WindowSizeHandle"
    // Visible, unlike a test case by default: hidden items get neither events nor layout.
    visible: true
    when: windowShown
    width: 600
    height: 600

    // A box at (100, 100) of 200 × 150 with a handle over it, above a mouse area that shows
    // what passes through. `updates` records every dragUpdate.
    Component {
        id: itemSceneComponent

        Item {
            property alias box: box
            property alias handle: handle
            property alias below: below
            property var updates: []

            width: 600
            height: 600

            MouseArea {
                id: below
                anchors.fill: parent
                acceptedButtons: Qt.AllButtons
            }

            Item {
                id: box
                x: 100
                y: 100
                width: 200
                height: 150

                WindowSizeHandle {
                    id: handle
                    anchors.fill: parent
                    target: box
                    onDragUpdate: (x, y, w, h) => updates.push([x, y, w, h])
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

    // Hover to the point (handle coordinates), press there, move by each step, release.
    function dragHandle(handle, point, steps) {
        mouseMove(handle, point[0], point[1])
        mousePress(handle, point[0], point[1])
        const start = handle.mapToItem(testCase, point[0], point[1])
        let end = start
        for (const step of steps) {
            end = Qt.point(start.x + step[0], start.y + step[1])
            mouseMove(testCase, end.x, end.y, -1, Qt.LeftButton)
        }
        mouseRelease(testCase, end.x, end.y)
    }

    function test_resizeItem_data() {
        return [
            { tag: "right", at: [195, 75], move: [30, 7], geometry: [100, 100, 230, 150] },
            { tag: "left", at: [5, 75], move: [30, 7], geometry: [130, 100, 170, 150] },
            { tag: "bottom", at: [100, 145], move: [3, 20], geometry: [100, 100, 200, 170] },
            { tag: "top", at: [100, 5], move: [3, -20], geometry: [100, 80, 200, 170] },
            { tag: "top-left", at: [5, 5], move: [-10, -10], geometry: [90, 90, 210, 160] },
            { tag: "top-right", at: [195, 5], move: [10, 10], geometry: [100, 110, 210, 140] },
            { tag: "bottom-left", at: [5, 145], move: [10, 10],
              geometry: [110, 100, 190, 160] },
            { tag: "bottom-right", at: [195, 145], move: [10, 20],
              geometry: [100, 100, 210, 170] },
            // Away from every border the geometry stays at its start.
            { tag: "middle", at: [100, 75], move: [30, 30], geometry: [100, 100, 200, 150] },
            { tag: "right-minimum", at: [195, 75], move: [-150, 0], minimumWidth: 120,
              geometry: [100, 100, 120, 150] },
            { tag: "left-minimum", at: [5, 75], move: [150, 0], minimumWidth: 120,
              geometry: [180, 100, 120, 150] },
            { tag: "top-minimum", at: [100, 5], move: [0, 100], minimumHeight: 100,
              geometry: [100, 150, 200, 100] },
            { tag: "bottom-minimum", at: [100, 145], move: [0, -100], minimumHeight: 100,
              geometry: [100, 100, 200, 100] },
            { tag: "never-negative", at: [195, 145], move: [-250, -250],
              geometry: [100, 100, 0, 0] },
            { tag: "left-never-negative", at: [5, 75], move: [250, 0],
              geometry: [300, 100, 0, 150] },
            { tag: "grid-14", at: [195, 75], move: [14, 0], grid: 10,
              geometry: [100, 100, 210, 150] },
            { tag: "grid-15", at: [195, 75], move: [15, 0], grid: 10,
              geometry: [100, 100, 220, 150] },
            { tag: "grid-minus-15", at: [195, 75], move: [-15, 0], grid: 10,
              geometry: [100, 100, 180, 150] },
            { tag: "grid-left-minus-15", at: [5, 75], move: [-15, 0], grid: 10,
              geometry: [80, 100, 220, 150] },
        ]
    }

    function test_resizeItem(data) {
        const scene = createTemporaryObject(itemSceneComponent, testCase)
        scene.handle.minimumWidth = data.minimumWidth ?? 0
        scene.handle.minimumHeight = data.minimumHeight ?? 0
        scene.handle.gridResolution = data.grid ?? 0
        const dragged = spy(scene.handle, "dragged")
        dragHandle(scene.handle, data.at, [[1, 0], data.move])
        compare(dragged.count, 1)
        const box = scene.box
        compare([box.x, box.y, box.width, box.height], data.geometry)
        compare(scene.updates.length, 2)
        compare(scene.updates[1], data.geometry)
    }

    function test_everyMoveMeasuresFromThePress() {
        const scene = createTemporaryObject(itemSceneComponent, testCase)
        dragHandle(scene.handle, [195, 75], [[10, 0], [20, 0], [5, 0]])
        compare(scene.updates, [[100, 100, 210, 150], [100, 100, 220, 150],
                                [100, 100, 205, 150]])
    }

    function test_narrowHandleLeftWins() {
        const scene = createTemporaryObject(itemSceneComponent, testCase)
        scene.box.width = 15
        scene.box.height = 15
        // 8 is within 10 of both borders: left and top win.
        dragHandle(scene.handle, [8, 8], [[5, 5]])
        compare([scene.box.x, scene.box.y, scene.box.width, scene.box.height],
                [105, 105, 10, 10])
    }

    function test_pressesNotTaken() {
        const scene = createTemporaryObject(itemSceneComponent, testCase)
        const belowPresses = spy(scene.below, "pressed")
        const dragged = spy(scene.handle, "dragged")

        // The right button passes through.
        mouseMove(scene.handle, 195, 75)
        mouseClick(scene.handle, 195, 75, Qt.RightButton)
        compare(dragged.count, 0)
        compare(belowPresses.count, 1)

        // Without a target and without startDrag the press is offered, then passed on.
        scene.handle.target = null
        mouseClick(scene.handle, 195, 75)
        compare(dragged.count, 1)
        compare(belowPresses.count, 2)
        compare(scene.updates, [])
    }

    Component {
        id: tileSceneComponent

        Item {
            property alias handle: handle
            property var updates: []

            width: 600
            height: 600

            // A dashboard tile: no target, the start geometry comes from the tile's own store.
            WindowSizeHandle {
                id: handle
                x: 100
                y: 100
                width: 200
                height: 150
                gridResolution: 10
                onDragged: startDrag(10, 20, 100, 50)
                onDragUpdate: (x, y, w, h) => updates.push([x, y, w, h])
            }
        }
    }

    function test_startDragWithoutTarget() {
        const scene = createTemporaryObject(tileSceneComponent, testCase)
        dragHandle(scene.handle, [5, 145], [[-14, 15]])
        compare(scene.updates, [[0, 20, 110, 70]])
    }

    function test_startDragReplacesTargetGeometry() {
        const scene = createTemporaryObject(itemSceneComponent, testCase)
        scene.handle.dragged.connect(() => scene.handle.startDrag(0, 0, 50, 50))
        dragHandle(scene.handle, [195, 75], [[10, 0]])
        compare([scene.box.x, scene.box.y, scene.box.width, scene.box.height], [0, 0, 60, 50])
    }

    Component {
        id: boxComponent

        Item {
            x: 100
            y: 100
            width: 200
            height: 150
        }
    }

    function test_targetDestroyedMidDrag() {
        const scene = createTemporaryObject(itemSceneComponent, testCase)
        const other = createTemporaryObject(boxComponent, scene)
        scene.handle.target = other
        const targetChanges = spy(scene.handle, "targetChanged")
        mouseMove(scene.handle, 195, 75)
        mousePress(scene.handle, 195, 75)
        mouseMove(scene.handle, 205, 75, -1, Qt.LeftButton)
        compare(other.width, 210)
        other.destroy()
        tryCompare(scene.handle, "target", null)
        compare(targetChanges.count, 1)
        mouseMove(scene.handle, 215, 75, -1, Qt.LeftButton)
        mouseRelease(scene.handle, 215, 75)
        compare(scene.updates, [[100, 100, 210, 150], [100, 100, 220, 150]])
        // The box under the handle was never the target.
        compare(scene.box.width, 200)
    }

    Component {
        id: popupComponent

        Popup {
            property alias handle: handle
            property var updates: []

            x: 100
            y: 100
            width: 200
            height: 150
            padding: 0
            closePolicy: Popup.NoAutoClose

            WindowSizeHandle {
                id: handle
                anchors.fill: parent
                minimumWidth: 150
                onDragUpdate: (x, y, w, h) => updates.push([x, y, w, h])
            }
        }
    }

    function test_resizePopup() {
        const popup = createTemporaryObject(popupComponent, testCase)
        popup.handle.target = popup
        popup.open()
        tryCompare(popup, "opened", true)
        dragHandle(popup.handle, [5, 5], [[80, -20]])
        compare([popup.x, popup.y, popup.width, popup.height], [150, 80, 150, 170])
        compare(popup.updates, [[150, 80, 150, 170]])
    }

    function test_hoverFollowsEnabled() {
        const scene = createTemporaryObject(itemSceneComponent, testCase)
        const hoverChanges = spy(scene.handle, "hoveredChanged")
        mouseMove(testCase, 10, 10)
        mouseMove(scene.handle, 100, 75)
        verify(scene.handle.hovered)
        mouseMove(testCase, 10, 10)
        verify(!scene.handle.hovered)
        compare(hoverChanges.count, 2)

        scene.handle.enabled = false
        mouseMove(scene.handle, 100, 75)
        verify(!scene.handle.hovered)
        mouseMove(testCase, 10, 10)
        scene.handle.enabled = true
        mouseMove(scene.handle, 100, 75)
        verify(scene.handle.hovered)
    }
}
