import QtQuick
import QtTest
import app.core
import app.flowsheet

TestCase {
    id: testCase

    name: "SheetContainerScreenshots"
    width: 800
    height: 500
    visible: true
    when: windowShown

    Rectangle {
        id: scene

        anchors.fill: parent
        color: "white"
    }

    Component {
        id: containerComponent

        SheetSpaceContainer {
            anchors.fill: parent
        }
    }

    function grant(rights) {
        const role = AccountManager.newRoleProxy()
        for (const right of rights)
            role[right] = true
        AccountManager.activeRole.assign(role)
        role.destroy()
    }

    function cleanupTestCase() {
        FlowSheet.currentMode = FlowSheet.Normal
        grant([])
    }

    function isWhite(c) {
        return c.r > 0.98 && c.g > 0.98 && c.b > 0.98
    }

    function test_editMode() {
        grant(["manualControl", "hardwareConfiguration"])
        FlowSheet.createNewSheet("Container screenshot")
        const page = FlowSheet.activeSheetSpace
        const valve = page.createNewSymbol("Valve", Qt.point(300, 250))
        // The page from its own corner: its 10-unit grid lines fall on multiples of 10, and the
        // probes below lie between them, on the white ground.
        page.location = Qt.point(0, 0)
        const container = createTemporaryObject(containerComponent, scene, { sheetSpace: page })
        FlowSheet.currentMode = FlowSheet.Edit
        page.selectOne(valve)
        const dialog = container.symbolsDialog
        tryVerify(() => dialog.opened && container.dialogPlaced)
        verify(container.sidePanel.active)
        const root = testCase.Window.window.contentItem
        waitForRendering(root)
        const image = grabImage(root)
        image.save(screenshotDir + "/sheetcontainer-edit.png")

        // The panel stands 10 from the right edge and is 200 wide, down to 10 above the bottom.
        const panel = container.sidePanel
        compare(panel.width, 200)
        const y = testCase.height - 14
        const left = panel.x
        verify(!isWhite(image.pixel(left + 3, y)), "panel at its left: " + image.pixel(left + 3, y))
        verify(!isWhite(image.pixel(left + 197, y)), "panel at its right: "
               + image.pixel(left + 197, y))
        verify(isWhite(image.pixel(left - 3, y)), "ground left of it: " + image.pixel(left - 3, y))
        verify(isWhite(image.pixel(left + 203, y)), "ground right of it: "
               + image.pixel(left + 203, y))
        verify(isWhite(image.pixel(left + 100, testCase.height - 5)), "ground below it")
        // The dialog at the container's corner covers the ground there.
        verify(!isWhite(image.pixel(dialog.x + 20, dialog.y + 20)), "the Symbols dialog")
    }
}
