import QtQuick
import QtTest
import app.core
import app.flowsheet

TestCase {
    id: testCase

    name: "FlowSheetTabScreenshots"
    width: 900
    height: 600
    visible: true
    when: windowShown

    Component {
        id: tabComponent

        FlowSheetTab {
            anchors.fill: parent

            // The flowsheet's project entry, which the window keeps beside the page.
            FlowSheetEntry {}
        }
    }

    Component {
        id: closingSpy

        SignalSpy {
            signalName: "closing"
        }
    }

    property FlowSheetTab tab: null

    function init() {
        verify(seams.loginAs("admin"))
        // The tab makes the first page of a new project.
        testCase.tab = createTemporaryObject(tabComponent, testCase)
        verify(testCase.tab)
        verify(ProjectManager.createNewProject())
        ProjectManager.setShouldSave(false)
        const page = FlowSheet.activeSheetSpace
        page.name = "Mixing"
        page.location = Qt.point(0, 0)
        page.createNewSymbol("Valve", Qt.point(300, 250))
        page.createNewSymbol("Pump", Qt.point(450, 250))
        // Shown afresh, as a loaded project shows it: the views of a page shown already do not
        // take up symbols added later.
        FlowSheet.createNewSheet("Other")
        FlowSheet.activeSheetSpace = page
    }

    function cleanup() {
        FlowSheet.currentMode = FlowSheet.Normal
        ProjectManager.setShouldSave(false)
    }

    function same(a, b) {
        return Qt.colorEqual(a, b)
    }

    function test_modes_data() {
        return [
            { tag: "view", mode: FlowSheet.Normal },
            { tag: "edit", mode: FlowSheet.Edit },
            { tag: "control", mode: FlowSheet.Control },
        ]
    }

    function test_modes(data) {
        FlowSheet.currentMode = data.mode
        const root = testCase.Window.window.contentItem
        waitForRendering(root)
        const image = grabImage(root)
        image.save(screenshotDir + "/flowsheettab-" + data.tag + ".png")

        // The column of buttons 10 from the container's top and right edges.
        const container = testCase.tab.container
        const edit = testCase.tab.editButton
        const pan = testCase.tab.panButton
        verify(edit.visible && pan.visible && testCase.tab.popoutButton.visible)
        const editTop = edit.mapToItem(container, 0, 0)
        const panRight = pan.mapToItem(container, pan.width, 0)
        compare(editTop.y, 10)
        compare(container.width - panRight.x, 10)
        compare(edit.mapToItem(container, edit.width, 0).x, panRight.x)

        // In the pixels: the ground shows within the margins and the buttons just inside them.
        // Probed in View mode, where no grid crosses the ground; the valve is drawn there.
        if (data.mode !== FlowSheet.Normal)
            return
        const origin = container.mapToItem(root, 0, 0)
        verify(!same(image.pixel(origin.x + 300, origin.y + 260), image.pixel(origin.x + 5,
                                                                              origin.y + 300)),
               "the valve at its centre")
        const right = origin.x + container.width
        const panMiddle = pan.mapToItem(root, 0, pan.height / 2).y
        const ground = image.pixel(right - 3, panMiddle)
        verify(same(image.pixel(right - 7, panMiddle), ground), "ground 7 from the right edge")
        verify(!same(image.pixel(right - 13, panMiddle), ground), "the pan button 13 from it")
        const editMiddle = edit.mapToItem(root, edit.width / 2, 0).x
        const top = origin.y
        verify(same(image.pixel(editMiddle, top + 7), image.pixel(editMiddle, top + 3)),
               "ground 7 below the top edge")
        verify(!same(image.pixel(editMiddle, top + 13), image.pixel(editMiddle, top + 3)),
               "the edit button 13 below it")
    }

    // The demo page of every symbol in the tab, as a loaded project shows it: the tab shows that
    // page, and its first symbol is drawn.
    function test_everySymbol() {
        FlowSheet.createNewSheet("Every symbol")
        const page = FlowSheet.activeSheetSpace
        page.location = Qt.point(0, 0)
        FlowSheet.activeSheetSpace = FlowSheet.allSheetSpaces.get(0)
        verify(demo.build(page) > 20)
        FlowSheet.activeSheetSpace = page
        const root = testCase.Window.window.contentItem
        const container = testCase.tab.container
        compare(container.sheetSpace, page)
        waitForRendering(root)
        const image = grabImage(root)
        image.save(screenshotDir + "/flowsheettab-everysymbol.png")

        const first = page.allSymbols.get(0)
        const origin = container.mapToItem(root, 0, 0)
        const centre = Qt.point(origin.x + first.location.x + first.width / 2,
                                origin.y + first.location.y + first.height / 2)
        const ground = image.pixel(origin.x + 5, origin.y + container.height - 60)
        let drawn = false
        for (let dx = -first.width / 2; dx < first.width / 2 && !drawn; dx += 2) {
            for (let dy = -first.height / 2; dy < first.height / 2 && !drawn; dy += 2)
                drawn = !same(image.pixel(centre.x + dx, centre.y + dy), ground)
        }
        verify(drawn, first.className + " drawn at " + first.location)
    }

    function test_popout() {
        const popout = testCase.tab.openPopout()
        verify(popout)
        const spy = createTemporaryObject(closingSpy, testCase, { target: popout })
        tryVerify(() => popout.active || popout.visible, 10000)
        const content = popout.contentItem
        waitForRendering(content)
        const image = grabImage(content)
        image.save(screenshotDir + "/flowsheettab-popout.png")
        compare(image.width, 640)
        compare(image.height, 400)
        compare(popout.title, "Mixing")
        const container = findChild(content, "popoutContainer")
        verify(container)
        compare(container.width, 640)
        compare(container.height, 400)
        popout.close()
        tryCompare(spy, "count", 1)
    }
}
