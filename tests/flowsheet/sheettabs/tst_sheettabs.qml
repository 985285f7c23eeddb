import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtTest
import app.core
import app.flowsheet
import zel.utils

TestCase {
    id: testCase

    name: "SheetSelectBar"
    width: 900
    height: 400
    visible: true
    when: windowShown

    Component {
        id: barComponent

        SheetSelectBar {
            y: 300
        }
    }

    // A page shown beside the tabs, as the flowsheet tab shows the active one: clipped, since
    // the page's canvas reaches far beyond the container.
    Component {
        id: containerComponent

        SheetSpaceContainer {
            x: 450
            y: 0
            width: 450
            height: 280
            clip: true
        }
    }

    // A window of its own with a container, as a pop-out shows a page.
    Component {
        id: windowComponent

        Window {
            property alias container: shown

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

    property var bar: null

    function grant(rights) {
        const role = AccountManager.newRoleProxy()
        for (const right of rights)
            role[right] = true
        AccountManager.activeRole.assign(role)
        role.destroy()
    }

    function init() {
        FlowSheet.clearAllSheets()
        grant(["hardwareConfiguration"])
        Clipboard.setData(MimeType.flowsheetPage, "")
        testCase.bar = createTemporaryObject(barComponent, testCase)
    }

    function cleanup() {
        FlowSheet.currentMode = FlowSheet.Normal
        fixture.clear()
    }

    function cleanupTestCase() {
        FlowSheet.clearAllSheets()
        grant([])
    }

    function button(i) {
        return testCase.bar.sheetSelectRepeater.itemAt(i)
    }

    function names() {
        const list = []
        for (let i = 0; i < FlowSheet.allSheetSpaces.length; ++i)
            list.push(FlowSheet.allSheetSpaces.get(i).name)
        return list
    }

    function buttonTexts() {
        const list = []
        for (let i = 0; i < testCase.bar.sheetSelectRepeater.count; ++i)
            list.push(button(i).text)
        return list
    }

    function checkedButtons() {
        const list = []
        for (let i = 0; i < testCase.bar.sheetSelectRepeater.count; ++i) {
            if (button(i).checked)
                list.push(i)
        }
        return list
    }

    function addButton() {
        return findChild(testCase.bar, "addButton")
    }

    function clickAdd() {
        waitForItemPolished(testCase.bar)
        mouseClick(addButton())
    }

    // Opens the page menu of button `i` with the right button and clicks its entry `name`.
    function pageMenu(i) {
        waitForItemPolished(testCase.bar)
        mouseClick(button(i), 5, 5, Qt.RightButton)
        const menu = findChild(button(i), "pageMenu")
        tryVerify(() => menu.opened)
        return menu
    }

    function trigger(menu, name) {
        const entry = findChild(menu.contentItem, name)
        verify(entry.enabled)
        mouseClick(entry)
        tryVerify(() => !menu.visible)
    }

    function test_pagesAndActive() {
        clickAdd()
        clickAdd()
        clickAdd()
        compare(names(), ["Sheet1", "Sheet2", "Sheet3"])
        compare(buttonTexts(), names())
        compare(checkedButtons(), [2])
        compare(addButton().height, button(0).implicitHeight)
        compare(addButton().width, addButton().height)

        // A left click shows the page; a second click on it keeps it checked.
        waitForItemPolished(testCase.bar)
        mousePress(button(0), 10, 10)
        mouseRelease(button(0), 10, 10)
        verify(FlowSheet.activeSheetSpace === FlowSheet.allSheetSpaces.get(0))
        mouseClick(button(0))
        compare(checkedButtons(), [0])
        // Whichever view changes the active page, the bar follows.
        FlowSheet.activeSheetSpace = FlowSheet.allSheetSpaces.get(1)
        compare(checkedButtons(), [1])
        // The right button opens the menu without changing the page.
        const menu = pageMenu(2)
        compare(checkedButtons(), [1])
        menu.close()
        tryVerify(() => !menu.visible)

        // Deleting a page that is not shown leaves the shown one; names are not made unique.
        trigger(pageMenu(0), "deleteItem")
        compare(names(), ["Sheet2", "Sheet3"])
        compare(checkedButtons(), [0])
        clickAdd()
        compare(names(), ["Sheet2", "Sheet3", "Sheet3"])
        compare(checkedButtons(), [2])
        // Deleting the shown page leaves none shown.
        trigger(pageMenu(2), "deleteItem")
        verify(FlowSheet.activeSheetSpace === null)
        compare(checkedButtons(), [])
        compare(buttonTexts(), ["Sheet2", "Sheet3"])
    }

    function test_menuByRight_data() {
        return [
            { tag: "with configuration", rights: ["hardwareConfiguration"], may: true },
            { tag: "manual control only", rights: ["manualControl"], may: false },
            { tag: "no rights", rights: [], may: false },
        ]
    }

    function test_menuByRight(data) {
        FlowSheet.createNewSheet("Sheet1")
        grant(data.rights)
        compare(addButton().visible, data.may)
        const menu = pageMenu(0)
        compare(findChild(menu.contentItem, "renameItem").enabled, data.may)
        compare(findChild(menu.contentItem, "deleteItem").enabled, data.may)
        verify(findChild(menu.contentItem, "copyItem").enabled)
        trigger(menu, "copyItem")
        const json = Clipboard.getJson(MimeType.flowsheetPage)
        compare(json["@type"], "SheetSpace")
        compare(json.name, "Sheet1")
    }

    function test_copyAndPaste() {
        FlowSheet.createNewSheet("Feed")
        const page = FlowSheet.activeSheetSpace
        page.createNewSymbol("Vessel", Qt.point(200, 200))
        page.createNewSymbol("Pump", Qt.point(400, 200))
        page.location = Qt.point(-120, -340)
        page.scale = 1.5
        trigger(pageMenu(0), "copyItem")
        clickAdd()
        compare(names(), ["Feed", "Sheet2"])
        FlowSheet.activeSheetSpace = page

        waitForItemPolished(testCase.bar)
        mouseClick(addButton(), 5, 5, Qt.RightButton)
        const menu = findChild(addButton(), "addMenu")
        tryVerify(() => menu.opened)
        trigger(menu, "pasteItem")
        compare(names(), ["Feed", "Sheet2", "Feed"])
        const copy = FlowSheet.allSheetSpaces.get(2)
        verify(copy !== page)
        compare(copy.allSymbols.length, 2)
        compare(copy.allSymbols.get(0).className, "Vessel")
        compare(copy.location, Qt.point(-120, -340))
        compare(copy.scale, 1.5)
        // The paste shows nothing new.
        verify(FlowSheet.activeSheetSpace === page)
        compare(checkedButtons(), [0])
    }

    // What is no page on the clipboard adds nothing and says why.
    function test_pasteRefused_data() {
        return [
            { tag: "empty", text: "" },
            { tag: "not JSON", text: "Sheet4" },
            { tag: "an array", text: "[{\"@type\": \"SheetSpace\"}]", warns: true },
            { tag: "another type", text: "{\"@type\": \"Symbol\", \"name\": \"x\"}", warns: true },
            { tag: "no type", text: "{\"name\": \"x\", \"symbols\": []}", warns: true },
            { tag: "symbols not a list",
              text: "{\"@type\": \"SheetSpace\", \"name\": \"x\", \"symbols\": 3, \"lines\": []}",
              warns: true },
            { tag: "lines not a list",
              text: "{\"@type\": \"SheetSpace\", \"name\": \"x\", \"symbols\": [], \"lines\": {}}",
              warns: true },
        ]
    }

    function test_pasteRefused(data) {
        FlowSheet.createNewSheet("Sheet1")
        Clipboard.setData(MimeType.flowsheetPage, data.text)
        if (data.warns)
            ignoreWarning(/\[flowsheet\] clipboard page refused:.*/)
        compare(testCase.bar.pastePage(), null)
        compare(names(), ["Sheet1"])
    }

    // The field renames its own button's page, whatever the list does meanwhile; it needs the
    // right, and closes when the right goes.
    function test_rename() {
        FlowSheet.createNewSheet("Sheet1")
        FlowSheet.createNewSheet("Sheet2")
        FlowSheet.createNewSheet("Sheet3")
        trigger(pageMenu(2), "renameItem")
        let field = findChild(button(2), "renameField")
        compare(field.text, "")
        compare(field.width, button(2).width)
        compare(field.x, 0)
        compare(field.y, 0)
        // An earlier page goes before the name is accepted.
        FlowSheet.removeSheet(0)
        mouseClick(field)
        keyClick(Qt.Key_F)
        keyClick(Qt.Key_Escape)
        verify(findChild(button(1), "renameField") !== null)
        keyClick(Qt.Key_Return)
        compare(names(), ["Sheet2", "f"])
        tryVerify(() => findChild(button(1), "renameField") === null)

        // Empty text gives an empty name; Enter accepts as well.
        trigger(pageMenu(0), "renameItem")
        field = findChild(button(0), "renameField")
        mouseClick(field)
        keyClick(Qt.Key_Enter)
        compare(names(), ["", "f"])

        // After a logout the field is gone and nothing is renamed.
        trigger(pageMenu(1), "renameItem")
        field = findChild(button(1), "renameField")
        mouseClick(field)
        keyClick(Qt.Key_G)
        AccountManager.activeUser.name = "operator"
        AccountManager.logout()
        tryVerify(() => findChild(button(1), "renameField") === null)
        keyClick(Qt.Key_Return)
        compare(names(), ["", "f"])
    }

    // A pasted page binds what exists; the rows of parameters that are gone leave the symbols,
    // one warning names them, and a parameter made later under such a name binds nothing.
    function test_pasteNamesMissingParameters() {
        FlowSheet.createNewSheet("Feed")
        const page = FlowSheet.activeSheetSpace
        const level = fixture.parameter("feedLevel", 1)
        const gone = fixture.parameter("goneLevel", 2)
        const nowhere = fixture.parameter("nowhere", 3)
        const tank = page.createNewSymbol("Vessel", Qt.point(200, 200))
        tank.controlParameter = gone
        tank.additionalParameters.append(level)
        tank.additionalParameters.append(gone)
        tank.additionalParameters.append(nowhere)
        tank.additionalParameters.append(level)
        const valve = page.createNewSymbol("Valve", Qt.point(400, 200))
        valve.controlParameter = level
        valve.additionalParameters.append(nowhere)
        trigger(pageMenu(0), "copyItem")
        fixture.destroyObject(gone)
        fixture.destroyObject(nowhere)

        failOnWarning(/.*/)
        ignoreWarning("[flowsheet] pasted page \"Feed\" names parameters that do not exist: "
                      + "goneLevel, nowhere")
        const copy = testCase.bar.pastePage()
        verify(copy instanceof SheetSpace)
        compare(names(), ["Feed", "Feed"])
        compare(copy.allSymbols.length, 2)
        const tankCopy = copy.allSymbols.get(0)
        const valveCopy = copy.allSymbols.get(1)
        compare(tankCopy.controlParameter, null)
        compare(tankCopy.additionalParameters.length, 2)
        verify(tankCopy.additionalParameters.get(0) === level)
        verify(tankCopy.additionalParameters.get(1) === level)
        verify(valveCopy.controlParameter === level)
        compare(valveCopy.additionalParameters.length, 0)
        // Nothing of the paste can be undone on the new page.
        copy.history.rewindCluster()
        compare(tankCopy.additionalParameters.length, 2)
        compare(copy.allSymbols.length, 2)

        // Neither at once nor after the turn does a new parameter of a missing name bind.
        fixture.parameter("nowhere", 5)
        wait(0)
        const late = fixture.parameter("goneLevel", 4)
        compare(tankCopy.controlParameter, null)
        compare(tankCopy.additionalParameters.length, 2)
        verify(tankCopy.additionalParameters.get(1) === level)
        compare(valveCopy.additionalParameters.length, 0)
        verify(late !== null)
    }

    // Deleting a page shown in another window with its panel open, and linked by a nested
    // sheet whose panel is open, leaves no page, panel, link, points or labels behind, and
    // says nothing.
    function test_deletePageShownElsewhere() {
        FlowSheet.createNewSheet("Main")
        const main = FlowSheet.activeSheetSpace
        FlowSheet.createNewSheet("Unit")
        const unit = FlowSheet.activeSheetSpace
        const feed = unit.createNewSymbol("Source", Qt.point(100, 100))
        unit.createNewSymbol("Sink", Qt.point(400, 100))
        FlowSheet.activeSheetSpace = main
        const nested = main.createNewSymbol("Sheet", Qt.point(300, 150))
        nested.component.sheetSpace = unit
        tryVerify(() => nested.symbolPoints.length === 2)
        compare(nested.component.labels.length, 2)

        FlowSheet.currentMode = FlowSheet.Edit
        const window = createTemporaryObject(windowComponent, testCase)
        window.container.sheetSpace = unit
        unit.focusItem = feed
        const popOut = window.container
        verify(popOut.sidePanel.active)
        const here = createTemporaryObject(containerComponent, testCase, { sheetSpace: main })
        main.focusItem = nested
        verify(here.sidePanel.active)
        const combo = findChild(here.sidePanel.item, "sheetCombo")
        compare(combo.displayText, "Unit")

        failOnWarning(/.*/)
        trigger(pageMenu(1), "deleteItem")
        compare(names(), ["Main"])
        compare(popOut.sheetSpace, null)
        compare(popOut.sidePanel.focusItem, null)
        verify(!popOut.sidePanel.active)
        compare(popOut.sidePanel.item, null)
        compare(nested.component.sheetSpace, null)
        tryCompare(nested.symbolPoints, "length", 0)
        compare(nested.component.labels.length, 0)
        verify(here.sidePanel.active)
        compare(combo.displayText, "Select sheet...")
        verify(FlowSheet.activeSheetSpace === main)
        wait(0)
        compare(popOut.sheetSpace, null)
        compare(nested.symbolPoints.length, 0)
    }
}
