import QtQuick
import QtTest
import app.flowsheet
import zel.core

TestCase {
    id: testCase

    name: "SheetEditorScreenshots"
    width: 600
    height: 400
    visible: true
    when: windowShown

    Rectangle {
        id: scene

        anchors.fill: parent
        color: "white"
        clip: true
    }

    Component {
        id: editorComponent

        SheetSpaceEditor {
            editable: true
        }
    }

    // A toolbox entry being dragged.
    Rectangle {
        id: entry

        property string className: "Vessel"

        width: 10
        height: 10
        color: "transparent"
        z: 2
        Drag.hotSpot.x: 0
        Drag.hotSpot.y: 0
        Drag.supportedActions: Qt.CopyAction
    }

    function cleanupTestCase() {
        FlowSheet.currentMode = FlowSheet.Normal
    }

    function test_dropAndBand() {
        FlowSheet.createNewSheet("Editor screenshot")
        const page = FlowSheet.activeSheetSpace
        FlowSheet.currentMode = FlowSheet.Edit
        const editor = createTemporaryObject(editorComponent, scene, { sheetDelegate: page })
        entry.x = 300
        entry.y = 300
        entry.Drag.active = true
        entry.x = 150
        entry.y = 150
        compare(entry.Drag.drop(), Qt.CopyAction)
        entry.Drag.active = false
        compare(page.allSymbols.size, 1)
        const made = page.allSymbols.get(0)
        made.label.visible = false
        verify(made.selected)

        // A band from (100, 60) to (400, 300), held while the picture is taken.
        mousePress(editor, 100, 60)
        mouseMove(editor, 112, 72)
        for (let i = 1; i <= 4; ++i)
            mouseMove(editor, 112 + 72 * i, 72 + 57 * i)
        const band = findChild(editor, "selectingRectangle")
        verify(band.visible)
        waitForRendering(scene)
        const image = grabImage(scene)
        image.save(screenshotDir + "/sheeteditor-drop-band.png")
        // Inside the band, clear of the symbol: light blue at 0.3 over the white ground.
        const at = editor.mapToItem(scene, band.x + band.width - 20, band.y + band.height - 20)
        mouseRelease(editor, 400, 300)
        verify(made.selected)

        const c = image.pixel(Math.round(at.x), Math.round(at.y))
        const lightblue = Qt.color("lightblue")
        const expected = Qt.rgba(0.3 * lightblue.r + 0.7, 0.3 * lightblue.g + 0.7,
                                 0.3 * lightblue.b + 0.7, 1)
        // A few units of rounding over the three channels; white lies 44 away.
        verify(pixels.distance(c, expected) <= 12, "light-blue band fill: " + c + " at " + at)
        verify(pixels.distance(c, Qt.color("white")) > 30, "band drawn at all: " + c)
        // Outside it the ground stays white.
        const out = image.pixel(Math.round(at.x) + 60, Math.round(at.y) + 40)
        verify(pixels.distance(out, Qt.color("white")) <= 12, "ground: " + out)
    }
}
