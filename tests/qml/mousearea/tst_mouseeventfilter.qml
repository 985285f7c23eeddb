import QtQuick
import QtTest
import app.components

TestCase {
    id: testCase
    name: "MouseEventFilter"
    // Visible, unlike a test case by default: hidden items get neither events nor layout.
    visible: true
    when: windowShown
    width: 400
    height: 400

    // A list view whose one delegate is a flickable; a filter around a mouse area goes into the
    // flickable, as a dashboard tile's table view sits inside the dashboard.
    Component {
        id: listComponent

        ListView {
            property Flickable flickable: currentItem
            property MouseEventFilter filter
            property MouseArea area

            width: 400
            height: 400
            model: 1
            delegate: Flickable {
                width: 400
                height: 300
                contentWidth: 800
                contentHeight: 600
            }
        }
    }

    Component {
        id: filterComponent

        MouseEventFilter {
            property alias area: area

            width: 800
            height: 600

            MouseArea {
                id: area

                property var events: []

                anchors.fill: parent
                onPressed: events.push("pressed")
                onPositionChanged: events.push("moved")
                onReleased: events.push("released")
            }
        }
    }

    function makeScene() {
        const scene = createTemporaryObject(listComponent, testCase)
        tryVerify(() => scene.flickable !== null)
        scene.filter = createTemporaryObject(filterComponent, scene.flickable.contentItem)
        scene.area = scene.filter.area
        return scene
    }

    function test_pressSwitchesAncestorsOff() {
        const scene = makeScene()
        mousePress(scene.area, 50, 50)
        verify(!scene.interactive)
        verify(!scene.flickable.interactive)
        mouseMove(scene.area, 60, 80, -1, Qt.LeftButton)
        mouseRelease(scene.area, 60, 80)
        verify(scene.interactive)
        verify(scene.flickable.interactive)
        // The child saw everything, as without the filter.
        compare(scene.area.events, ["pressed", "moved", "released"])
    }

    function test_alreadyOffStaysOff() {
        const scene = makeScene()
        scene.flickable.interactive = false
        mousePress(scene.area, 50, 50)
        verify(!scene.interactive)
        verify(!scene.flickable.interactive)
        mouseRelease(scene.area, 50, 50)
        verify(scene.interactive)
        verify(!scene.flickable.interactive)
    }

    function test_touch() {
        const scene = makeScene()
        const touch = touchEvent(scene.area)
        touch.press(0, scene.area, 50, 50).commit()
        verify(!scene.interactive)
        verify(!scene.flickable.interactive)
        touch.move(0, scene.area, 60, 90).commit()
        touch.release(0, scene.area, 60, 90).commit()
        verify(scene.interactive)
        verify(scene.flickable.interactive)
    }

    function test_filterDestroyedWhilePressed() {
        const scene = makeScene()
        mousePress(scene.area, 50, 50)
        verify(!scene.flickable.interactive)
        const flickable = scene.flickable
        scene.filter.destroy()
        tryVerify(() => scene.interactive)
        verify(flickable.interactive)
        mouseRelease(flickable, 50, 50)
    }
}
