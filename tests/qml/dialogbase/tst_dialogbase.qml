import QtQuick
import QtQuick.Controls
import QtTest
import app.components

TestCase {
    id: testCase
    name: "DialogBase"
    visible: true
    when: windowShown
    width: 1000
    height: 700

    Component {
        id: dialogComponent

        DialogBase {
            closePolicy: Popup.NoAutoClose
        }
    }

    Component {
        id: spyComponent

        SignalSpy {}
    }

    function openDialog(properties) {
        const dialog = createTemporaryObject(dialogComponent, testCase, properties)
        dialog.open()
        tryCompare(dialog, "opened", true)
        return dialog
    }

    // The header's move handle, and a point on it in window coordinates.
    function headerPoint(dialog) {
        const header = dialog.header
        return header.mapToItem(testCase, header.width / 2, header.height / 2)
    }

    // A real pointer hovers where it then presses.
    function dragBy(from, dx, dy) {
        mouseMove(testCase, from.x, from.y)
        mousePress(testCase, from.x, from.y)
        mouseMove(testCase, from.x + dx / 2, from.y + dy / 2, -1, Qt.LeftButton)
        mouseMove(testCase, from.x + dx, from.y + dy, -1, Qt.LeftButton)
        mouseRelease(testCase, from.x + dx, from.y + dy)
    }

    function test_placedInOverlay() {
        const dialog = openDialog({ width: 400, height: 300 })
        compare(dialog.parent, Overlay.overlay)
        compare([dialog.parent.width, dialog.parent.height], [1000, 700])
        compare(dialog.header.text, "")
        dialog.title = "Title"
        compare(dialog.header.text, "Title")
    }

    function test_centred_data() {
        return [
            { tag: "400 x 300", width: 400, height: 300, x: 300, y: 200 },
            { tag: "half up", width: 401, height: 301, x: 300, y: 200 },
            { tag: "wider than the window", width: 1001, height: 699, x: 0, y: 1 },
            { tag: "three wider", width: 1003, height: 703, x: -1, y: -1 },
            { tag: "far wider", width: 1100, height: 800, x: -50, y: -50 },
        ]
    }

    function test_centred(data) {
        const dialog = openDialog({ width: data.width, height: data.height })
        compare([dialog.x, dialog.y], [data.x, data.y])
    }

    function test_centringEndsAtFirstMove() {
        const dialog = openDialog({ width: 400, height: 300 })
        dialog.width = 500
        compare(dialog.x, 250)
        dragBy(headerPoint(dialog), 30, 20)
        compare([dialog.x, dialog.y], [280, 220])
        dialog.width = 300
        dialog.height = 200
        compare([dialog.x, dialog.y], [280, 220])
    }

    function test_headerMoveClamped_data() {
        return [
            { tag: "left and up", dx: -500, dy: -400, x: 0, y: 0 },
            { tag: "right and down", dx: 900, dy: 900, x: 600, y: 400 },
            { tag: "inside", dx: -100, dy: 50, x: 200, y: 250 },
        ]
    }

    function test_headerMoveClamped(data) {
        const dialog = openDialog({ width: 400, height: 300 })
        dragBy(headerPoint(dialog), data.dx, data.dy)
        compare([dialog.x, dialog.y], [data.x, data.y])
    }

    function test_largerThanWindow() {
        const dialog = openDialog({ width: 1050, height: 300 })
        compare(dialog.x, -25)
        const from = headerPoint(dialog)
        mousePress(testCase, from.x, from.y)
        mouseMove(testCase, from.x + 1, from.y + 1, -1, Qt.LeftButton)
        // The far edge on the window's edge; no room to move sideways.
        compare([dialog.x, dialog.y], [-50, 201])
        mouseMove(testCase, from.x - 200, from.y + 1, -1, Qt.LeftButton)
        compare(dialog.x, -50)
        mouseRelease(testCase, from.x - 200, from.y + 1)
    }

    function test_headerLooks() {
        const dialog = openDialog({ width: 400, height: 300, title: "" })
        const header = dialog.header
        compare([header.topPadding, header.leftPadding, header.rightPadding, header.bottomPadding],
                [5, 5, 5, 5])
        verify(header.font.bold)
        compare(header.color, header.palette.highlightedText)
        compare(header.background.color, header.palette.highlight)
        compare(header.background.radius, 5)
        // An empty title still takes a line of text plus the padding.
        verify(header.height > 10)
        compare(header.height, header.contentHeight + 10)
        // The panel begins below the header, in the window colour.
        const panel = dialog.background.children[1]
        compare(panel.y, header.height)
        compare(panel.height, dialog.height - header.height)
        compare(panel.color, dialog.palette.window)
    }

    function test_notResizable() {
        const dialog = openDialog({ width: 400, height: 300 })
        const edge = dialog.background.mapToItem(testCase, dialog.width - 2, dialog.height / 2)
        dragBy(edge, 50, 0)
        compare([dialog.x, dialog.y, dialog.width, dialog.height], [300, 200, 400, 300])
        // Still centred: the press went nowhere.
        dialog.width = 200
        compare(dialog.x, 400)
    }

    function test_gripMinimums() {
        const dialog = openDialog({ width: 400, height: 300, resizable: true, modal: true })
        const implicitWidth = dialog.implicitWidth
        // Right edge far left: stops at the implicit width taken at the first press.
        let edge = dialog.background.mapToItem(testCase, dialog.width - 2, dialog.height / 2)
        dragBy(edge, -390, 0)
        compare(dialog.width, implicitWidth)
        compare(dialog.x, 300)
        // Later minimums do not reach the grip.
        dialog.minimumWidth = 350
        edge = dialog.background.mapToItem(testCase, dialog.width - 2, dialog.height / 2)
        dragBy(edge, 10, 0)
        compare(dialog.width, implicitWidth + 10)
    }

    function test_gripBelowMinimum() {
        const dialog = openDialog({ width: 400, height: 300, resizable: true,
                                    minimumWidth: 500, minimumHeight: 100 })
        // The bottom edge only: the width stays below its minimum.
        let edge = dialog.background.mapToItem(testCase, dialog.width / 2, dialog.height - 2)
        dragBy(edge, 0, 40)
        compare([dialog.width, dialog.height], [400, 340])
        // The first move of the left edge widens it to the minimum.
        edge = dialog.background.mapToItem(testCase, 2, dialog.height / 2)
        dragBy(edge, 10, 0)
        compare(dialog.width, 500)
        // Resizing may carry it past the window; the next header move clamps it back.
        edge = dialog.background.mapToItem(testCase, 2, dialog.height / 2)
        dragBy(edge, -500, 0)
        verify(dialog.x < 0)
        dragBy(headerPoint(dialog), 1, 0)
        compare(dialog.x, 0)
    }

    function test_pressOnPanelFocusesAndStops() {
        const dialog = openDialog({ width: 400, height: 300, resizable: true })
        const inside = dialog.background.mapToItem(testCase, 200, 150)
        mouseClick(testCase, inside.x, inside.y)
        verify(dialog.activeFocus)
        compare([dialog.x, dialog.y, dialog.width, dialog.height], [300, 200, 400, 300])
        dialog.width = 200
        compare(dialog.x, 300)
    }

    function popupItemOf(dialog) {
        return dialog.contentItem.parent
    }

    function topOf(overlay) {
        return overlay.children[overlay.children.length - 1]
    }

    function test_raisedOnFocus() {
        const lower = openDialog({ width: 300, height: 200, title: "lower" })
        const upper = openDialog({ width: 300, height: 200, title: "upper", x: 400, y: 300 })
        const overlay = lower.parent
        compare(topOf(overlay), popupItemOf(upper))
        // The lower one's header is uncovered at its left.
        const header = lower.header.mapToItem(testCase, 20, lower.header.height / 2)
        mouseClick(testCase, header.x, header.y)
        verify(lower.activeFocus)
        compare(topOf(overlay), popupItemOf(lower))
        // Focus from the keyboard side raises too.
        upper.forceActiveFocus()
        compare(topOf(overlay), popupItemOf(upper))
    }

    Component {
        id: popupComponent

        Popup {
            property alias header: header

            padding: 6
            width: 200
            height: 120
            closePolicy: Popup.NoAutoClose

            Column {
                width: parent.width

                PopupHeader {
                    id: header

                    width: parent.width
                    text: "Popup"
                }
                DialogSeparator {
                    width: parent.width
                }
            }
        }
    }

    function test_popupHeaderAndSeparator() {
        const popup = createTemporaryObject(popupComponent, testCase)
        popup.open()
        tryCompare(popup, "opened", true)
        const header = popup.header
        compare([header.leftInset, header.rightInset, header.topInset, header.bottomInset],
                [-6, -6, -6, 4])
        compare([header.topPadding, header.leftPadding, header.rightPadding,
                 header.bottomPadding], [5, 5, 5, 10])
        // The bar reaches the popup's left, top and right edges.
        const bar = header.background
        const corner = bar.mapToItem(popup.contentItem.parent, 0, 0)
        compare([corner.x, corner.y, bar.width], [0, 0, popup.width])
        compare(bar.height, header.height + 2)
        const separator = header.parent.children[1]
        compare([separator.implicitWidth, separator.implicitHeight], [1, 1])
        compare(separator.color, separator.palette.mid)
    }
}
