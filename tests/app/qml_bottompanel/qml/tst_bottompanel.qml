import QtQuick
import QtQml
import QtQuick.Controls.Fusion
import QtTest
import zel
import zel.core
import app.core
import app.bottompanel

// The panel as the main window holds it: the second item of a vertical split view.
Item {
    id: root

    width: 1000
    height: 600

    SplitView {
        id: split

        anchors.fill: parent
        orientation: Qt.Vertical

        Rectangle {
            id: topScreen

            SplitView.fillHeight: true
            color: "grey"
        }

        BottomPanel {
            id: panel

            SplitView.preferredHeight: 245
        }
    }

    Component {
        id: looseComponent

        BottomPanel {
            width: 800
            height: 300
        }
    }

    // The panel as the main window makes it: by a loader in the split view, after the rest, with
    // the window's own message counter.
    Component {
        id: heldComponent

        Item {
            readonly property alias loader: heldLoader
            readonly property alias split: heldSplit
            readonly property alias counter: heldCounter

            width: 1000
            height: 600

            ZelDebugLogCounter {
                id: heldCounter
            }

            SplitView {
                id: heldSplit

                anchors.fill: parent
                orientation: Qt.Vertical

                Rectangle {
                    SplitView.fillHeight: true
                }
                Loader {
                    id: heldLoader

                    SplitView.preferredHeight: 245
                    asynchronous: true
                    Component.onCompleted: setSource("qrc:/app/bottompanel/BottomPanel.qml",
                                                     { place: heldLoader, counter: heldCounter })
                }
            }
        }
    }

    // What automation scripts log in.
    LoggingCategory {
        id: jsCategory

        name: "js"
    }

    TestCase {
        id: testCase

        name: "BottomPanel"
        when: windowShown

        function tabBar(p) {
            return findChild(p ?? panel, "tabBar")
        }

        function badge() {
            return findChild(panel, "msgCounter")
        }

        function logTab() {
            return findChild(panel, "logTab")
        }

        function missed() {
            return findChild(panel, "missedMessages")
        }

        function detach() {
            return findChild(panel, "detachButton")
        }

        // Waits until everything logged so far went through the queued append.
        function settle() {
            const marker = "settled " + Date.now() + Math.random()
            peers.info(marker)
            tryVerify(() => Zel.debugLog.data(Zel.debugLog.index(0, 0)) === marker, 5000)
        }

        function init() {
            peers.routeMessagesToLog()
            AccountManager.activeRole.manualControl = true
            // Showing and leaving the log view starts the counter again.
            tabBar().setCurrentIndex(2)
            tabBar().setCurrentIndex(0)
            compare(missed().warningCounter, 0)
        }

        function cleanup() {
            if (!panel.inSplitView)
                panel.Window.window.close()
            peers.clearControllers()
        }

        // The check after exit expects the Controllers tab to be the one left current.
        function cleanupTestCase() {
            tabBar().setCurrentIndex(1)
        }

        function test_layout() {
            compare(split.count, 2)
            compare(split.itemAt(1), panel)
            compare(panel.theSplitView, split)
            compare(panel.inSplitView, true)
            compare(panel.background, null)
            verify(Qt.colorEqual(panel.footer.color, panel.palette.window))
            const bar = tabBar()
            compare(bar.position, TabBar.Footer)
            compare(bar.count, 3)
            const texts = []
            for (let i = 0; i < 3; ++i)
                texts.push(bar.itemAt(i).text)
            compare(texts, ["Parameters", "Controllers", "Messages"])
            compare(bar.itemAt(0).width, bar.itemAt(0).implicitWidth)
            compare(bar.itemAt(2).width, bar.itemAt(2).implicitWidth + 28)
            verify(detach().visible)
            compare(detach().x + detach().width, panel.footer.width)
            compare(findChild(panel, "tabStack").currentIndex, bar.currentIndex)
            verify(!badge().visible)
        }

        function test_rights() {
            AccountManager.activeRole.manualControl = false
            const bar = tabBar()
            const stack = findChild(panel, "tabStack")
            compare([0, 1, 2].map(i => bar.itemAt(i).enabled), [false, false, true])
            compare([0, 1, 2].map(i => stack.children[i].enabled), [false, false, true])
            // The current tab stays, even a disabled one.
            compare(bar.currentIndex, 0)
            AccountManager.activeRole.manualControl = true
            compare([0, 1].map(i => bar.itemAt(i).enabled), [true, true])
        }

        function test_restoreClamped_data() {
            return [
                { tag: "stored 1", stored: 1, shown: 1 },
                { tag: "stored 2", stored: 2, shown: 2 },
                { tag: "stored -1", stored: -1, shown: 0 },
                { tag: "stored 7", stored: 7, shown: 2 },
            ]
        }

        function test_restoreClamped(data) {
            const before = OsUserSettings.bottomPanelTabIndex
            OsUserSettings.bottomPanelTabIndex = data.stored
            const loose = createTemporaryObject(looseComponent, testCase)
            compare(tabBar(loose).currentIndex, data.shown)
            compare(findChild(loose, "tabStack").currentIndex, data.shown)
            // Only a change of tab writes; the restore itself leaves the stored value.
            compare(OsUserSettings.bottomPanelTabIndex, data.stored)
            OsUserSettings.bottomPanelTabIndex = before
        }

        // Every change is stored at once, and the file follows within one pass of the loop.
        function test_storedOnChange() {
            mouseClick(tabBar().itemAt(1))
            compare(tabBar().currentIndex, 1)
            compare(OsUserSettings.bottomPanelTabIndex, 1)
            tryVerify(() => peers.storedTab() === 1)
            mouseClick(tabBar().itemAt(2))
            compare(OsUserSettings.bottomPanelTabIndex, 2)
            tryVerify(() => peers.storedTab() === 2)
            // The last test leaves "Controllers": the check after exit expects it.
            mouseClick(tabBar().itemAt(1))
            tryVerify(() => peers.storedTab() === 1)
            tabBar().setCurrentIndex(0)
            tryVerify(() => peers.storedTab() === 0)
        }

        // The counter through the real handler and the log's queued append.
        function test_counter() {
            const b = badge()
            const label = findChild(b, "cntlabel")
            peers.script("one")
            console.log(jsCategory, "two")
            settle()
            verify(b.visible)
            compare(label.text, "2")
            compare(b.state, "normal")
            verify(Qt.colorEqual(b.color, "green"))
            peers.warning("careful")
            settle()
            compare(label.text, "1")
            verify(Qt.colorEqual(b.color, "orange"))
            peers.script("three")
            settle()
            compare(label.text, "1")
            peers.warning("careful again")
            settle()
            compare(label.text, "2")
            peers.critical("broken")
            settle()
            compare(label.text, "1")
            compare(b.state, "error")
            verify(Qt.colorEqual(b.color, "red"))
            peers.warning("late")
            settle()
            compare(label.text, "1")
            // Showing the log clears the counter and hides the badge.
            mouseClick(tabBar().itemAt(2))
            verify(!b.visible)
            compare(missed().severityLevel, 0)
            tabBar().setCurrentIndex(0)
        }

        // The Controllers and Messages tabs are made when first shown. What is logged before is
        // counted all the same, and shown once the Messages tab is; a tab made stays.
        function test_tabsMadeOnFirstShow() {
            const stored = OsUserSettings.bottomPanelTabIndex
            OsUserSettings.bottomPanelTabIndex = 0
            const loose = createTemporaryObject(looseComponent, root)
            compare(findChild(loose, "controllersTab"), null)
            compare(findChild(loose, "logTab"), null)
            const b = findChild(loose, "msgCounter")
            // A panel outside a split view warns about it as it is made: counted too.
            settle()
            const counter = findChild(loose, "missedMessages")
            const already = counter.warningCounter
            const text = "logged before the tab was made " + Date.now()
            peers.warning(text)
            settle()
            verify(b.visible)
            compare(counter.warningCounter, already + 1)
            compare(findChild(b, "cntlabel").text, String(already + 1))
            verify(Qt.colorEqual(b.color, "orange"))

            mouseClick(tabBar(loose).itemAt(2))
            const log = findChild(loose, "logTab")
            verify(log)
            verify(!b.visible)
            compare(counter.warningCounter, 0)
            const list = findChild(log, "debugLogView")
            list.positionViewAtBeginning()
            // The marker of settle() is the newest row, the warning comes next.
            let row = null
            tryVerify(() => (row = list.itemAtIndex(1)) !== null)
            compare(findChild(row, "message").text, text)
            compare(findChild(loose, "controllersTab"), null)

            mouseClick(tabBar(loose).itemAt(1))
            const controllers = findChild(loose, "controllersTab")
            verify(controllers)
            tryVerify(() => controllers.width > 0 && controllers.height > 0)
            mouseClick(tabBar(loose).itemAt(0))
            compare(findChild(loose, "logTab"), log)
            compare(findChild(loose, "controllersTab"), controllers)
            OsUserSettings.bottomPanelTabIndex = stored
        }

        // A saved file's row offers its folder; the link opens it through the desktop, and the
        // badge counts the row like a script's message. Other rows offer nothing.
        function test_savedFileOpensItsFolder() {
            const folder = "/tmp/zel saves/reports"
            const file = folder + "/batch 7.pdf"
            peers.saved("[report] Report saved to " + file, file)
            settle()
            compare(findChild(badge(), "cntlabel").text, "1")
            mouseClick(tabBar().itemAt(2))
            const list = findChild(logTab(), "debugLogView")
            list.positionViewAtBeginning()
            // The marker of settle() is the newest row, the saved file's comes next.
            let row = null
            tryVerify(() => (row = list.itemAtIndex(1)) !== null)
            compare(findChild(row, "message").text, "[report] Report saved to " + file)
            const link = findChild(row, "openFolder")
            verify(link.visible)
            verify(!findChild(list.itemAtIndex(0), "openFolder").visible)
            const before = desktopUrls.opened.length
            tryVerify(() => link.width > 0 && link.height > 0)
            mouseClick(link)
            tryCompare(desktopUrls.opened, "length", before + 1)
            compare(desktopUrls.opened[before], "file://" + folder)
            tabBar().setCurrentIndex(0)
        }

        function test_counterLimits_data() {
            return [
                { tag: "99", count: 99, text: "99" },
                { tag: "100", count: 100, text: "99+" },
                { tag: "10000 in one burst", count: 10000, text: "99+" },
            ]
        }

        function test_counterLimits(data) {
            peers.warning("flood", data.count)
            settle()
            const b = badge()
            compare(findChild(b, "cntlabel").text, data.text)
            verify(Qt.colorEqual(b.color, "orange"))
            compare(b.width, findChild(b, "cntlabel").implicitWidth + 14)
            compare(b.height, 20)
            compare(b.radius, 10)
            // Still answering clicks.
            mouseClick(tabBar().itemAt(2))
            compare(tabBar().currentIndex, 2)
            verify(!b.visible)
        }

        // Made by a loader: what was logged before the panel was made shows on its badge, and
        // popping out takes the loader out of the view with the panel and puts it back.
        function test_heldByLoader() {
            const stored = OsUserSettings.bottomPanelTabIndex
            OsUserSettings.bottomPanelTabIndex = 0
            const held = createTemporaryObject(heldComponent, root)
            const text = "logged before the panel was made " + Date.now()
            peers.warning(text)
            settle()
            const already = held.counter.warningCounter
            verify(already > 0)
            tryCompare(held.loader, "status", Loader.Ready)
            const made = held.loader.item
            compare(made.missedMessages, held.counter)
            const b = findChild(made, "msgCounter")
            verify(b.visible)
            compare(findChild(b, "cntlabel").text, String(already))

            mouseClick(findChild(made, "detachButton"))
            const window = made.Window.window
            verify(window !== testCase.Window.window)
            compare(held.split.count, 1)
            compare(held.loader.parent, window.contentItem)
            tryCompare(made, "width", 640)
            window.close()
            compare(held.split.count, 2)
            compare(held.split.itemAt(1), held.loader)
            compare(made.inSplitView, true)
            compare(made.Window.window, testCase.Window.window)

            // Showing the log clears the window's counter.
            mouseClick(tabBar(made).itemAt(2))
            compare(held.counter.warningCounter, 0)
            verify(!b.visible)
            OsUserSettings.bottomPanelTabIndex = stored
        }

        function test_popOutAndBack() {
            const visibleBefore = peers.windowCount()
            for (let round = 0; round < 3; ++round) {
                const allBefore = peers.allWindows()
                tabBar().setCurrentIndex(2)
                mouseClick(detach())
                const window = panel.Window.window
                verify(window !== testCase.Window.window, "round " + round)
                compare(panel.inSplitView, false)
                verify(!detach().visible)
                compare(split.count, 1)
                compare(window.title, "Parameters")
                compare(window.width, 640)
                compare(window.height, 400)
                verify(Qt.colorEqual(window.palette.base, topScreen.palette.base))
                compare(panel.parent, window.contentItem)
                tryCompare(panel, "width", 640)
                compare(peers.windowCount(), visibleBefore + 1)
                window.close()
                compare(split.count, 2)
                compare(split.itemAt(1), panel)
                compare(panel.inSplitView, true)
                verify(detach().visible)
                compare(tabBar().currentIndex, 2)
                compare(panel.Window.window, testCase.Window.window)
                // The window is destroyed once it has closed.
                tryVerify(() => peers.allWindows() === allBefore, 5000, "round " + round)
                tryVerify(() => panel.y >= topScreen.height && panel.height > 0)
            }
            tabBar().setCurrentIndex(0)
        }

        // The window closes while a menu of a row is open, and while a drag is under way.
        function test_closeWhileBusy_data() {
            return [ { tag: "menu open", drag: false }, { tag: "dragging", drag: true } ]
        }

        function test_closeWhileBusy(data) {
            peers.controller("Loop")
            tabBar().setCurrentIndex(1)
            mouseClick(detach())
            const window = panel.Window.window
            const list = findChild(panel, "controllerList")
            tryCompare(list, "count", 1)
            tryVerify(() => list.itemAtIndex(0) !== null)
            const box = findChild(list.itemAtIndex(0), "stateBox")
            if (data.drag) {
                mousePress(list, 300, 40)
                mouseMove(list, 300, 60)
                mouseMove(list, 300, 90)
            } else {
                mouseClick(box)
                tryCompare(box.popup, "opened", true)
            }
            const allBefore = peers.allWindows()
            window.close()
            compare(panel.inSplitView, true)
            if (data.drag) {
                mouseRelease(list, 300, 90)
                tryCompare(list, "moving", false)
            } else {
                // An open list went with the panel into the main window.
                if (box.popup.opened)
                    compare(box.popup.contentItem.Window.window, testCase.Window.window)
                box.popup.close()
                tryCompare(box.popup, "opened", false)
            }
            tryVerify(() => peers.allWindows() === allBefore - 1)
            // Docked and still working.
            tryVerify(() => list.itemAtIndex(0) !== null && list.itemAtIndex(0).height > 0)
            const again = findChild(list.itemAtIndex(0), "stateBox")
            mouseClick(again)
            tryCompare(again.popup, "opened", true)
            keyClick(Qt.Key_Escape)
            peers.clearControllers()
            tryCompare(list, "count", 0)
            tabBar().setCurrentIndex(0)
        }
    }
}
