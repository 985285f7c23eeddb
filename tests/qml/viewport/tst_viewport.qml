import QtQuick
import QtTest
import app.components

TestCase {
    id: testCase
    name: "ViewportObserver"
    visible: true
    when: windowShown
    width: 400
    height: 400

    Component {
        id: spyComponent

        SignalSpy {}
    }

    // A 200 × 100 viewport at (50, 50) over a 200 × 1000 content; observers at y 0, 90 (partly
    // in view), 500 and 150 with zero height.
    Component {
        id: flickComponent

        Flickable {
            property alias first: top
            property alias partly: edge
            property alias away: far
            property alias empty: flat

            x: 50
            y: 50
            width: 200
            height: 100
            contentWidth: 200
            contentHeight: 1000
            clip: true

            ViewportObserver {
                id: top

                width: 200
                height: 50
            }
            ViewportObserver {
                id: edge

                y: 90
                width: 200
                height: 50
            }
            ViewportObserver {
                id: far

                y: 500
                width: 200
                height: 50
            }
            ViewportObserver {
                id: flat

                y: 20
                width: 200
                height: 0
            }
        }
    }

    function test_flags() {
        const flick = createTemporaryObject(flickComponent, testCase)
        // Not computed before the first pass of the event loop.
        compare(flick.first.rendered, false)
        tryCompare(flick.first, "rendered", true)
    }

    function test_inFlickable() {
        const flick = createTemporaryObject(flickComponent, testCase)
        tryCompare(flick.first, "rendered", true)
        verify(flick.partly.rendered)
        verify(!flick.away.rendered)
        verify(!flick.empty.rendered)

        const changes = createTemporaryObject(spyComponent, testCase, {
                                                  target: flick.first,
                                                  signalName: "renderedChanged"
                                              })
        // Several scroll steps in one pass: one recomputation at most.
        for (let y = 100; y <= 480; y += 20)
            flick.contentY = y
        compare(flick.first.rendered, true)
        tryCompare(flick.away, "rendered", true)
        verify(!flick.first.rendered)
        verify(!flick.partly.rendered)
        compare(changes.count, 1)

        // Back: any part in view counts.
        flick.contentY = 45
        tryCompare(flick.first, "rendered", true)
        verify(flick.partly.rendered)
        tryCompare(flick.away, "rendered", false)
    }

    function test_visibilityPlaysNoPart() {
        const flick = createTemporaryObject(flickComponent, testCase)
        flick.first.visible = false
        flick.first.opacity = 0
        tryCompare(flick.first, "rendered", true)
    }

    function test_movedAndResized() {
        const flick = createTemporaryObject(flickComponent, testCase)
        tryCompare(flick.first, "rendered", true)
        flick.first.y = 300
        tryCompare(flick.first, "rendered", false)
        flick.first.y = 60
        tryCompare(flick.first, "rendered", true)
        // Moving an ancestor moves the observer out of the window.
        flick.away.y = 0
        tryCompare(flick.away, "rendered", true)
    }

    Component {
        id: holderComponent

        Item {
            property alias observer: observer

            x: 600
            width: 50
            height: 50

            ViewportObserver {
                id: observer

                anchors.fill: parent
            }
        }
    }

    // A container that was empty while the view scrolled once, then gets observers: later
    // scrolling still reaches them (a list's rows are made after its view has moved). The
    // window is their viewport here.
    Component {
        id: containerComponent

        Flickable {
            property alias column: column

            x: 50
            y: 50
            width: 200
            height: 100
            contentWidth: 200
            contentHeight: 1000
            clip: true

            Column {
                id: column

                Item {
                    width: 200
                    height: 10
                }
            }
        }
    }

    Component {
        id: observerComponent

        ViewportObserver {
            width: 200
            height: 50
        }
    }

    function test_addedAfterTheViewMoved() {
        const flick = createTemporaryObject(containerComponent, testCase)
        flick.contentY = 5
        wait(0)
        flick.contentY = 0
        wait(0)
        // At content y 10, 60, ..., 360: the last lies below the window.
        const observers = []
        for (let i = 0; i < 8; ++i)
            observers.push(observerComponent.createObject(flick.column))
        tryCompare(observers[0], "rendered", true)
        tryCompare(observers[7], "rendered", false)
        // Scrolled by 300: the first has left the window, the last has come in.
        flick.contentY = 300
        tryCompare(observers[0], "rendered", false)
        tryCompare(observers[7], "rendered", true)
        for (const o of observers)
            o.destroy()
    }

    function test_reparented() {
        const flick = createTemporaryObject(flickComponent, testCase)
        // Outside the window: not rendered.
        const holder = createTemporaryObject(holderComponent, testCase)
        wait(0)
        verify(!holder.observer.rendered)
        holder.observer.parent = flick.contentItem
        tryCompare(holder.observer, "rendered", true)
        holder.observer.parent = holder
        tryCompare(holder.observer, "rendered", false)
        // Inside the window after the holder moves in.
        holder.x = 100
        tryCompare(holder.observer, "rendered", true)
    }

    function test_ancestorDestroyed() {
        const holder = holderComponent.createObject(testCase)
        holder.x = 100
        // A recomputation is pending when the ancestor and the observer go.
        holder.destroy()
        wait(0)
        verify(true)
    }

    Component {
        id: listComponent

        ListView {
            property var seen: ({})

            width: 200
            height: 100
            // A clipping flickable is its delegates' viewport.
            clip: true
            model: 100
            cacheBuffer: 400
            delegate: Item {
                required property int index

                width: 200
                height: 20

                ViewportObserver {
                    anchors.fill: parent
                    onRenderedChanged: seen[parent.index] = rendered
                }
            }
        }
    }

    function test_inListView() {
        const list = createTemporaryObject(listComponent, testCase)
        tryVerify(() => list.seen[4] === true)
        // Built for the cache but out of view.
        verify(list.seen[5] !== true)
        tryVerify(() => list.itemAtIndex(10) !== null)
        wait(0)
        verify(list.seen[10] !== true)
        list.contentY = 200
        tryVerify(() => list.seen[10] === true)
        tryVerify(() => list.seen[4] === false)
        verify(list.seen[14] === true)
    }
}
