import QtQuick
import QtQuick.Controls
import QtTest
import app.components

TestCase {
    id: testCase
    name: "DragHandles"
    visible: true
    when: windowShown
    width: 600
    height: 400

    Component {
        id: spyComponent

        SignalSpy {}
    }

    function spy(target, signalName) {
        return createTemporaryObject(spyComponent, testCase,
                                     { target: target, signalName: signalName })
    }

    // A box that its handle moves, inside a frame scaled by `zoom`; `reports` records every
    // updateDrag.
    Component {
        id: absoluteSceneComponent

        Item {
            property alias handle: handle
            property alias box: box
            property alias zoom: frame.scale
            property bool followHandle: false
            property point start
            property var reports: []

            anchors.fill: parent

            Item {
                id: frame

                transformOrigin: Item.TopLeft
                width: 300
                height: 200

                Rectangle {
                    id: box

                    x: 50
                    y: 50
                    width: 100
                    height: 60

                    AbsoluteDragHandle {
                        id: handle

                        anchors.fill: parent
                        onStartDrag: start = Qt.point(box.x, box.y)
                        onUpdateDrag: (dx, dy) => {
                            reports.push([dx, dy])
                            if (followHandle) {
                                box.x = start.x + dx
                                box.y = start.y + dy
                            }
                        }
                    }
                }
            }
        }
    }

    function test_absoluteDefaults() {
        const scene = createTemporaryObject(absoluteSceneComponent, testCase)
        compare(scene.handle.cursorShape, Qt.SizeAllCursor)
        verify(scene.handle.preventStealing)
        compare(scene.handle.acceptedButtons, Qt.LeftButton)
        compare(scene.handle.dragging, false)
        compare(scene.handle.originalMouseXY, Qt.point(0, 0))
    }

    // Pointer moves in window pixels; the reports are in the handle's units, truncated.
    function test_absoluteOffsets_data() {
        return [
            { tag: "one pixel", zoom: 1, moves: [[1, 0]], reports: [[1, 0]] },
            { tag: "from the press, not the last report", zoom: 1,
              moves: [[10, 5], [20, -5], [-3, 0]], reports: [[10, 5], [20, -5], [-3, 0]] },
            { tag: "truncated toward zero", zoom: 2, moves: [[5, -5], [-5, 7]],
              reports: [[2, -2], [-2, 3]] },
        ]
    }

    function test_absoluteOffsets(data) {
        const scene = createTemporaryObject(absoluteSceneComponent, testCase)
        scene.zoom = data.zoom
        const started = spy(scene.handle, "startDrag")
        const press = scene.handle.mapToItem(testCase, 20, 20)
        mousePress(testCase, press.x, press.y)
        compare(started.count, 1)
        verify(scene.handle.dragging)
        const global = scene.handle.mapToGlobal(20, 20)
        compare(scene.handle.originalMouseXY, global)
        for (const move of data.moves)
            mouseMove(testCase, press.x + move[0], press.y + move[1], -1, Qt.LeftButton)
        mouseRelease(testCase, press.x + data.moves[data.moves.length - 1][0],
                     press.y + data.moves[data.moves.length - 1][1])
        verify(!scene.handle.dragging)
        compare(scene.reports, data.reports)
        compare(started.count, 1)
    }

    function test_absoluteHandleMovesWithBox() {
        const scene = createTemporaryObject(absoluteSceneComponent, testCase)
        scene.followHandle = true
        const press = scene.handle.mapToItem(testCase, 20, 20)
        mousePress(testCase, press.x, press.y)
        for (const dx of [10, 20, 30])
            mouseMove(testCase, press.x + dx, press.y + 4, -1, Qt.LeftButton)
        mouseRelease(testCase, press.x + 30, press.y + 4)
        compare(scene.reports, [[10, 4], [20, 4], [30, 4]])
        compare(Qt.point(scene.box.x, scene.box.y), Qt.point(80, 54))
    }

    function test_absoluteRightButton() {
        const scene = createTemporaryObject(absoluteSceneComponent, testCase)
        scene.handle.acceptedButtons = Qt.LeftButton | Qt.RightButton
        const started = spy(scene.handle, "startDrag")
        const presses = spy(scene.handle, "pressed")
        mousePress(scene.handle, 20, 20, Qt.RightButton)
        compare(presses.count, 1)
        verify(!scene.handle.dragging)
        mouseMove(scene.handle, 40, 30, -1, Qt.RightButton)
        mouseRelease(scene.handle, 40, 30, Qt.RightButton)
        compare(started.count, 0)
        compare(scene.reports, [])
    }

    Component {
        id: dragAreaComponent

        Item {
            property alias area: area
            property var completions: []

            anchors.fill: parent

            MouseDragArea {
                id: area

                x: 100
                y: 100
                width: 200
                height: 200
                drag.threshold: 5
                onDragComplete: dragging => completions.push(
                                    [dragging, area.dragging, area.dragStartX, area.dragStartY,
                                     area.mouseX, area.mouseY])
            }
        }
    }

    function test_dragThreshold_data() {
        return [
            { tag: "still", moves: [], dragging: false },
            { tag: "just short", moves: [[4, 0], [3, 3]], dragging: false },
            { tag: "exactly the threshold", moves: [[3, 4]], dragging: true },
            { tag: "upwards", moves: [[0, -5]], dragging: true },
            { tag: "back inside after the drag began", moves: [[6, 0], [1, 0]], dragging: true },
        ]
    }

    function test_dragThreshold(data) {
        const scene = createTemporaryObject(dragAreaComponent, testCase)
        const area = scene.area
        mousePress(area, 50, 60)
        verify(area.activeFocus)
        compare([area.dragStartX, area.dragStartY, area.dragIsPossible, area.dragging],
                [50, 60, true, false])
        let last = [0, 0]
        for (const move of data.moves) {
            mouseMove(area, 50 + move[0], 60 + move[1], -1, Qt.LeftButton)
            last = move
        }
        compare(area.dragging, data.dragging)
        compare(area.dragIsPossible, !data.dragging)
        mouseRelease(area, 50 + last[0], 60 + last[1])
        // The handler still saw the drag, the press point and the release point.
        compare(scene.completions, [[data.dragging, data.dragging, 50, 60,
                                     50 + last[0], 60 + last[1]]])
        verify(!area.dragging)
        compare(area.dragIsPossible, !data.dragging)

        // The next press starts afresh.
        mousePress(area, 10, 10)
        verify(area.dragIsPossible)
        mouseRelease(area, 10, 10)
        compare(scene.completions[1][0], false)
    }

    function test_dragAreaSettings() {
        const scene = createTemporaryObject(dragAreaComponent, testCase)
        compare(scene.area.acceptedButtons, Qt.LeftButton)
        verify(scene.area.preventStealing)
        compare(scene.area.cursorShape, Qt.ArrowCursor)
    }

    Component {
        id: splitComponent

        SplitView {
            property alias first: first

            width: 300
            height: 200
            hoverEnabled: true
            palette.mid: "#101010"
            palette.midlight: "#202020"
            palette.dark: "#303030"
            handle: ZelSplitHandle {
                objectName: "splitHandle"
            }

            Rectangle {
                id: first

                SplitView.preferredWidth: 100
                SplitView.preferredHeight: 80
                color: "white"
            }
            Rectangle {
                color: "gray"
            }
        }
    }

    function splitHandleOf(view) {
        for (let i = 0; i < view.children.length; ++i) {
            if (view.children[i].objectName === "splitHandle")
                return view.children[i]
        }
        return null
    }

    function test_splitHandle_data() {
        return [
            { tag: "horizontal", orientation: Qt.Horizontal },
            { tag: "vertical", orientation: Qt.Vertical },
        ]
    }

    function test_splitHandle(data) {
        const view = createTemporaryObject(splitComponent, testCase,
                                           { orientation: data.orientation })
        const horizontal = data.orientation === Qt.Horizontal
        const handle = splitHandleOf(view)
        verify(handle)
        compare(handle.splitView, view)
        waitForRendering(view)
        // A 2-pixel line across the split, as long as the view.
        compare([handle.width, handle.height], horizontal ? [2, 200] : [300, 2])
        const mask = handle.containmentMask
        compare([mask.x, mask.y, mask.width, mask.height],
                horizontal ? [-4, 0, 10, 200] : [0, -4, 300, 10])
        compare(handle.color, Qt.color("#101010"))

        // The band: 4 pixels beyond the line grab it, 6 do not.
        const along = horizontal ? [0, 1] : [1, 0]
        const across = horizontal ? [1, 0] : [0, 1]
        const at = (offset) => handle.mapToItem(view, across[0] * offset + along[0] * 50,
                                                across[1] * offset + along[1] * 50)
        const firstSize = () => horizontal ? view.first.width : view.first.height
        const startSize = firstSize()

        let p = at(-6)
        mouseMove(view, p.x, p.y)
        compare(handle.color, Qt.color("#101010"))
        p = at(-4)
        mouseMove(view, p.x, p.y)
        tryCompare(handle, "color", Qt.color("#202020"))
        mousePress(view, p.x, p.y)
        compare(handle.color, Qt.color("#303030"))
        mouseMove(view, p.x + across[0] * 20, p.y + across[1] * 20, -1, Qt.LeftButton)
        mouseRelease(view, p.x + across[0] * 20, p.y + across[1] * 20)
        compare(firstSize(), startSize + 20)
        compare(handle.color, Qt.color("#202020"))

        // A disabled handle keeps its resting colour under the pointer.
        handle.enabled = false
        p = at(1)
        mouseMove(view, p.x, p.y)
        compare(handle.color, Qt.color("#101010"))
        handle.enabled = true
        compare(handle.color, Qt.color("#202020"))
    }

    Component {
        id: strayHandleComponent

        Item {
            width: 100
            height: 100
            palette.mid: "#123456"

            ZelSplitHandle {
                height: 100
            }
        }
    }

    function test_splitHandleOutsideSplitView() {
        const item = createTemporaryObject(strayHandleComponent, testCase)
        const handle = item.children[0]
        compare(handle.splitView, null)
        compare(handle.color, Qt.color("#123456"))
        compare(handle.containmentMask.width, 10)
        verify(handle.contains(Qt.point(-4, 50)))
        verify(!handle.contains(Qt.point(-5, 50)))
    }
}
