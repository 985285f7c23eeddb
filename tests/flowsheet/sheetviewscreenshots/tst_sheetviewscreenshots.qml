import QtQuick
import QtTest
import app.components
import app.flowsheet
import zel.core

TestCase {
    id: testCase

    name: "SheetViewScreenshots"
    width: 800
    height: 600
    visible: true
    when: windowShown

    Rectangle {
        id: scene

        anchors.fill: parent
        color: scene.palette.window
        clip: true
    }

    Component {
        id: sheetComponent

        SheetSpaceView {
            gridVisible: true
        }
    }

    property SheetSpace page: null

    function initTestCase() {
        FlowSheet.createNewSheet("Demo")
        testCase.page = FlowSheet.activeSheetSpace
        const a = testCase.page.createNewSymbol("Valve", Qt.point(1200, 1200))
        const b = testCase.page.createNewSymbol("Vessel", Qt.point(1400, 1200))
        a.label.visible = false
        b.label.visible = false
        const line = testCase.page.createNewLine(a.symbolPoints.get(1))
        line.replaceRoutePoint(1, b.symbolPoints.get(0))
    }

    function cleanup() {
        palettes.setDark(false)
    }

    function near(c, d, tolerance) {
        return Math.abs(c.r - d.r) + Math.abs(c.g - d.g) + Math.abs(c.b - d.b) <= tolerance
    }

    // The valve's outline: the text colour of the palette somewhere in its rectangle.
    function hasOutline(image, topLeft, width, height) {
        for (let x = 0; x < width; ++x) {
            for (let y = 0; y < height; ++y) {
                const c = image.pixel(Math.round(topLeft.x + x), Math.round(topLeft.y + y))
                if (near(c, scene.palette.text, 0.3))
                    return true
            }
        }
        return false
    }

    function test_page_data() {
        const rows = []
        for (const dark of [false, true]) {
            for (const scale of [0.5, 1, 2])
                rows.push({ tag: (dark ? "dark-" : "light-") + scale, dark: dark, scale: scale })
        }
        return rows
    }

    function test_page(data) {
        palettes.setDark(data.dark)
        compare(PaletteScheme.dark, data.dark)
        const view = createTemporaryObject(sheetComponent, scene,
                                           { sheetDelegate: testCase.page, scale: data.scale })
        // The symbols' middle at the window's middle.
        const centre = Qt.point(1300, 1200)
        const at = view.mapToItem(scene, centre.x, centre.y)
        view.x += 400 - at.x
        view.y += 300 - at.y
        const a = testCase.page.allSymbols.get(0)
        const line = testCase.page.allLines.get(0)
        tryVerify(() => line.dimensions.width > 0)
        // The symbols' drawings load asynchronously: grab until the valve's outline is drawn.
        const topLeft = view.mapToItem(scene, a.location.x, a.location.y)
        waitForRendering(scene)
        let image = null
        tryVerify(() => {
            image = grabImage(scene)
            return hasOutline(image, topLeft, a.width * data.scale, a.height * data.scale)
        }, 5000, "no outline pixel in the valve")
        image.save(screenshotDir + "/sheetview-" + (data.dark ? "dark-" : "light-") + data.scale
                   + ".png")

        // A major grid line, in empty page space above the symbols.
        const grid = findChild(view, "sheetGrid")
        const onLine = view.mapToItem(scene, 1280, 1120 + 3)
        const pixel = image.pixel(Math.round(onLine.x), Math.round(onLine.y))
        const between = view.mapToItem(scene, 1280 + 5, 1120 + 3)
        verify(near(pixel, grid.majorColor, 0.25) || near(pixel, grid.minorColor, 0.25),
               "grid pixel " + pixel + " major " + grid.majorColor)
        verify(!near(image.pixel(Math.round(between.x), Math.round(between.y)), scene.palette.text,
                     0.3), "between grid lines")
    }
}
