import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtTest
import app.core
import app.flowsheet

TestCase {
    id: testCase

    name: "ToolboxDragAndDrop"
    width: 900
    height: 760
    visible: true
    when: windowShown

    // The page's container; the window's right part lies beside it. Clipped, as the flowsheet
    // tab clips it: the page's canvas reaches far beyond.
    Item {
        id: host

        x: 0
        y: 0
        width: 700
        height: 760
        clip: true
    }

    Component {
        id: containerComponent

        SheetSpaceContainer {
            anchors.fill: parent
        }
    }

    // A second window beside the first, as a pop-out shows another page.
    Component {
        id: windowComponent

        Window {
            property alias container: shown

            x: 920
            y: 0
            width: 500
            height: 400
            visible: true

            SheetSpaceContainer {
                id: shown

                anchors.fill: parent
                sheetSpace: null
            }
        }
    }

    // Another program's text, in a window of its own.
    Component {
        id: textWindowComponent

        Window {
            property alias source: field

            x: 920
            y: 450
            width: 300
            height: 100
            visible: true

            TextField {
                id: field

                anchors.fill: parent
                text: "Pump 7"
            }
        }
    }

    SignalSpy {
        id: finished

        signalName: "dragFinished"
    }

    property SheetSpace page: null
    property var container: null
    property Symbol valve: null
    property int cases: 0

    function grant(rights) {
        const role = AccountManager.newRoleProxy()
        for (const right of rights)
            role[right] = true
        AccountManager.activeRole.assign(role)
        role.destroy()
    }

    function freshPage(name) {
        FlowSheet.createNewSheet(name + " " + testCase.cases++)
        const made = FlowSheet.activeSheetSpace
        made.location = Qt.point(0, 0)
        made.scale = 1
        return made
    }

    function initTestCase() {
        // Window positions as given: the drags find their target windows through the X server.
        const window = testCase.Window.window
        window.x = 0
        window.y = 0
        tryVerify(() => window.x === 0 && window.y === 0)
    }

    // A valve on a page of its own, selected and in focus (its panel open), in Edit mode.
    function init() {
        FlowSheet.currentMode = FlowSheet.Normal
        grant(["hardwareConfiguration"])
        testCase.page = freshPage("Drops")
        testCase.valve = testCase.page.createNewSymbol("Valve", Qt.point(200, 500))
        testCase.page.selectOne(testCase.valve)
        testCase.page.focusItem = testCase.valve
        testCase.container = createTemporaryObject(containerComponent, host,
                                                   { sheetSpace: testCase.page })
        FlowSheet.currentMode = FlowSheet.Edit
        ready(testCase.container)
        verify(testCase.container.sidePanel.active)
        finished.clear()
    }

    function cleanup() {
        drags.finish()
        finished.target = null
        FlowSheet.currentMode = FlowSheet.Normal
    }

    function cleanupTestCase() {
        FlowSheet.clearAllSheets()
        grant([])
    }

    // The container's dialog open, placed and drawn.
    function ready(container) {
        const dialog = container.symbolsDialog
        tryVerify(() => dialog.opened && container.dialogPlaced)
        waitForRendering(container)
    }

    // Whether the window point `at` lies outside the dialog, frame and title included (the
    // overlay fills the window).
    function beside(dialog, at) {
        return at.x < dialog.x || at.x >= dialog.x + dialog.width
                || at.y < dialog.y || at.y >= dialog.y + dialog.height
    }

    function toolbox(container) {
        return findChild(container.symbolsDialog.contentItem, "toolbox")
    }

    // The tile of `className` in the container's toolbox, scrolled into view.
    function tile(container, className) {
        const box = toolbox(container)
        const repeater = findChild(box, "toolboxTiles")
        let found = null
        for (let i = 0; i < repeater.count; ++i) {
            if (repeater.itemAt(i).className === className)
                found = repeater.itemAt(i)
        }
        verify(found !== null, className)
        const scroll = findChild(box, "toolboxScroll")
        const flick = scroll.contentItem
        flick.contentY = Math.max(0, Math.min(found.y, flick.contentHeight - flick.height))
        const centre = found.mapToItem(scroll, found.width / 2, found.height / 2)
        verify(centre.x > 0 && centre.x < scroll.width && centre.y > 0 && centre.y < scroll.height,
               "tile in view: " + centre)
        waitForRendering(container)
        return found
    }

    // Drags the tile to `at` of `target` through the platform and waits for the drag's end; the
    // drop action.
    function dropTile(container, className, target, at, firstStep) {
        const source = tile(container, className)
        finished.target = source.Drag
        drags.dragTo(source, target, at, firstStep ?? Qt.point(4, 3))
        tryVerify(() => finished.count === 1, 10000, "drag finished")
        verify(drags.started())
        verify(!source.Drag.active)
        return finished.signalArguments[0][0]
    }

    function symbols(page) {
        const list = []
        for (let i = 0; i < page.allSymbols.length; ++i)
            list.push(page.allSymbols.get(i))
        return list
    }

    function selected(page) {
        return symbols(page).filter(s => s.selected)
    }

    // The Vessel tile released on the page beside the dialog makes one 80 by 80 vessel centred
    // on the snapped point, selected alone, in focus, drawn with its label box. Released on the
    // toolbox it is taken there and makes nothing; beside the page or on the side panel (which
    // floats over the page) it is ignored and the selection stays.
    function test_tileDrop_data() {
        return [
            { tag: "page beside the dialog", at: Qt.point(403, 697), made: true,
              action: Qt.CopyAction },
            // A quick hand: the first motion after the press is long.
            { tag: "page, first motion 18 px", at: Qt.point(403, 697), firstStep: Qt.point(15, 18),
              made: true, action: Qt.CopyAction },
            { tag: "page, first motion 20 px down", at: Qt.point(403, 697),
              firstStep: Qt.point(0, 20), made: true, action: Qt.CopyAction },
            { tag: "toolbox", onToolbox: true, made: false, action: Qt.CopyAction },
            { tag: "beside the page", at: Qt.point(800, 400), made: false,
              action: Qt.IgnoreAction },
            { tag: "side panel over the page", at: Qt.point(590, 400), onPanel: true,
              made: false, action: Qt.IgnoreAction },
        ]
    }

    function test_tileDrop(data) {
        const box = toolbox(testCase.container)
        const target = data.onToolbox ? box : testCase
        const at = data.onToolbox ? Qt.point(box.width / 2, box.height - 15) : data.at
        if (!data.onToolbox)
            verify(beside(testCase.container.symbolsDialog, at), "beside the dialog")
        const panel = testCase.container.sidePanel
        compare(panel.contains(panel.mapFromItem(testCase, at.x, at.y)), data.onPanel === true)
        compare(dropTile(testCase.container, "Vessel", target, at, data.firstStep), data.action)

        if (!data.made) {
            compare(symbols(testCase.page), [testCase.valve])
            compare(selected(testCase.page), [testCase.valve])
            verify(testCase.page.focusItem === testCase.valve)
            return
        }
        compare(testCase.page.allSymbols.length, 2)
        const made = testCase.page.allSymbols.get(1)
        compare(made.className, "Vessel")
        compare(made.width, 80)
        compare(made.height, 80)
        compare(Qt.point(made.location.x + 40, made.location.y + 40), Qt.point(400, 700))
        compare(selected(testCase.page), [made])
        verify(testCase.page.focusItem === made)
        const views = findChild(testCase.container.editor, "symbolViews")
        compare(views.count, 2)
        const view = views.itemAt(1)
        verify(view.modelData === made)
        verify(view.visible)
        verify(findChild(view, "componentLoader").item !== null)
        verify(made.label.visible)
        const label = findChild(view, "labelLoader")
        tryVerify(() => label.item !== null && label.item.visible)
    }

    // A tile dragged from this window's toolbox into a second window's page lands there only.
    function test_dropIntoSecondWindow() {
        const other = freshPage("Pop-out")
        FlowSheet.activeSheetSpace = testCase.page
        const window = createTemporaryObject(windowComponent, testCase)
        window.container.sheetSpace = other
        ready(window.container)
        const at = Qt.point(423, 337)
        verify(beside(window.container.symbolsDialog, at), "beside the dialog")

        compare(dropTile(testCase.container, "Vessel", window.contentItem, at), Qt.CopyAction)
        compare(symbols(testCase.page), [testCase.valve])
        compare(selected(testCase.page), [testCase.valve])
        compare(other.allSymbols.length, 1)
        const made = other.allSymbols.get(0)
        compare(made.className, "Vessel")
        compare(Qt.point(made.location.x + 40, made.location.y + 40), Qt.point(420, 340))
        verify(made.selected)
        verify(other.focusItem === made)
    }

    // Text that another program offers as a move is refused on the page and on the toolbox:
    // its source keeps it, and the page stays as it was.
    function test_textRefused_data() {
        return [
            { tag: "page", onToolbox: false },
            { tag: "toolbox", onToolbox: true },
        ]
    }

    function test_textRefused(data) {
        const window = createTemporaryObject(textWindowComponent, testCase)
        waitForRendering(window.contentItem)
        const box = toolbox(testCase.container)
        const target = data.onToolbox ? box : testCase
        const at = data.onToolbox ? Qt.point(box.width / 2, box.height / 2) : Qt.point(403, 697)
        compare(drags.dragText(window.source, target, at), Qt.IgnoreAction)
        verify(drags.started())
        compare(window.source.text, "Pump 7")
        compare(symbols(testCase.page), [testCase.valve])
        compare(selected(testCase.page), [testCase.valve])
    }
}
