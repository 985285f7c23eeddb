import QtQuick
import QtQuick.Controls
import QtTest
import app.components

TestCase {
    id: testCase
    name: "SettingsDialogBase"
    visible: true
    when: windowShown
    width: 1000
    height: 700

    property int destroyedPages: 0

    Component {
        id: pageComponent

        Rectangle {
            Component.onDestruction: testCase.destroyedPages++
        }
    }

    Component {
        id: dialogComponent

        SettingsDialogBase {
            title: "Settings"
            tabModel: ["One", "Two", "Three"]

            Rectangle {
                objectName: "page0"
                Component.onDestruction: testCase.destroyedPages++
            }
            Rectangle {
                objectName: "page1"
            }
            Rectangle {
                objectName: "page2"
                implicitWidth: 2000
                implicitHeight: 1500
            }
        }
    }

    function openDialog(properties) {
        const dialog = dialogComponent.createObject(testCase, properties ?? {})
        dialog.open()
        tryCompare(dialog, "opened", true)
        // The title list lays out its delegates at its next polish.
        tryVerify(() => titleList(dialog).itemAtIndex(titleList(dialog).count - 1) !== null)
        return dialog
    }

    function titleList(dialog) {
        return dialog.contentItem.children[0].children[0]
    }

    function pages(dialog) {
        return dialog.contentItem.children[0].children[1].children[0].children
    }

    function shownPages(dialog) {
        const list = pages(dialog)
        const shown = []
        for (let i = 0; i < list.length; ++i) {
            if (list[i].visible)
                shown.push(list[i].objectName)
        }
        return shown
    }

    function highlightedTitles(dialog) {
        const list = titleList(dialog)
        const titles = []
        for (let i = 0; i < list.count; ++i) {
            const delegate = list.itemAtIndex(i)
            if (delegate.highlighted)
                titles.push(delegate.text)
        }
        return titles
    }

    function test_frame() {
        const dialog = openDialog()
        verify(dialog.modal)
        verify(dialog.resizable)
        compare(dialog.standardButtons, Dialog.Close)
        compare([dialog.width, dialog.height], [600, 600])
        compare([dialog.minimumWidth, dialog.minimumHeight], [600, 400])
        compare([dialog.x, dialog.y], [200, 50])
        // A large page leaves the set size alone.
        compare(dialog.implicitWidth > 1000, true)
        compare(titleList(dialog).width, 100)
        dialog.close()
    }

    // A title wider than the list's 100 pixels widens the list and the dialog by as much: every
    // title reads whole and the pages keep their 600-pixel dialog's room.
    function test_longTitles_data() {
        return [
            { tag: "short titles", titles: ["One", "Two", "Three"], widened: false },
            { tag: "System & Users", titles: ["Project", "Data Logging", "System && Users"],
              widened: true },
            { tag: "a long title", titles: ["One", "Alarm and event history settings"],
              widened: true },
        ]
    }

    function test_longTitles(data) {
        const dialog = openDialog({ tabModel: data.titles })
        const list = titleList(dialog)
        tryVerify(() => list.itemAtIndex(data.titles.length - 1) !== null)
        waitForRendering(testCase)
        for (let i = 0; i < data.titles.length; ++i) {
            const delegate = list.itemAtIndex(i)
            verify(delegate.implicitWidth <= list.width + 0.5,
                   delegate.text + " " + delegate.implicitWidth + " > " + list.width)
        }
        compare(list.width > 100, data.widened)
        compare(dialog.width, 600 + list.width - 100)
        dialog.close()
    }

    function test_pages() {
        const dialog = openDialog()
        compare(dialog.currentIndex, 0)
        compare(shownPages(dialog), ["page0"])
        compare(highlightedTitles(dialog), ["One"])
        const third = titleList(dialog).itemAtIndex(2)
        mouseClick(third)
        compare(dialog.currentIndex, 2)
        compare(shownPages(dialog), ["page2"])
        compare(highlightedTitles(dialog), ["Three"])
        dialog.currentIndex = 1
        compare(shownPages(dialog), ["page1"])
        compare(highlightedTitles(dialog), ["Two"])
        dialog.close()
    }

    function test_currentIndexBeforeOpening() {
        const dialog = dialogComponent.createObject(testCase, { currentIndex: 2 })
        dialog.open()
        tryCompare(dialog, "opened", true)
        compare(shownPages(dialog), ["page2"])
        compare(highlightedTitles(dialog), ["Three"])
        dialog.close()
    }

    function test_pageWithoutTitle() {
        const dialog = openDialog({ tabModel: ["One", "Two"] })
        compare(titleList(dialog).count, 2)
        compare(pages(dialog).length, 3)
        dialog.close()
    }

    function test_destroyedOnClose_data() {
        return [
            { tag: "close button" },
            { tag: "escape" },
            { tag: "press outside" },
        ]
    }

    function test_destroyedOnClose(data) {
        destroyedPages = 0
        const dialog = openDialog()
        if (data.tag === "close button") {
            const footer = dialog.footer
            compare(footer.count, 1)
            mouseClick(footer.itemAt(0))
        } else if (data.tag === "escape") {
            keyClick(Qt.Key_Escape)
        } else {
            mouseClick(testCase, 50, 50)
        }
        tryCompare(testCase, "destroyedPages", 1)
    }

    function test_widthBelowMinimum() {
        const dialog = openDialog({ width: 500 })
        compare(dialog.width, 500)
        const edge = dialog.background.mapToItem(testCase, dialog.width - 2, 300)
        mouseMove(testCase, edge.x, edge.y)
        mousePress(testCase, edge.x, edge.y)
        mouseMove(testCase, edge.x + 1, edge.y, -1, Qt.LeftButton)
        mouseRelease(testCase, edge.x + 1, edge.y)
        compare(dialog.width, 600)
        dialog.close()
    }
}
