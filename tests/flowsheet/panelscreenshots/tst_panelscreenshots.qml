import QtQuick
import QtTest
import app.flowsheet
import zel.core

TestCase {
    id: testCase

    name: "PanelScreenshots"
    width: 240
    height: 820
    visible: true
    when: windowShown

    Rectangle {
        id: scene

        anchors.fill: parent
        color: scene.palette.base
    }

    Component {
        id: symbolPanel

        SymbolPopup {
            x: 20
            y: 10
            width: 200
            height: 800
        }
    }

    Component {
        id: textBoxPanel

        TextBoxPopup {
            x: 20
            y: 10
            width: 200
            height: 800
        }
    }

    Component {
        id: linePanel

        LinePopup {
            x: 20
            y: 10
            width: 200
            height: 800
        }
    }

    property SheetSpace page: null

    function initTestCase() {
        FlowSheet.createNewSheet("Panels")
        testCase.page = FlowSheet.activeSheetSpace
    }

    function element(kind) {
        if (kind === "line") {
            const a = testCase.page.createNewSymbol("Valve", Qt.point(100, 100))
            const b = testCase.page.createNewSymbol("Valve", Qt.point(300, 100))
            const line = testCase.page.createNewLine(a.symbolPoints.get(1))
            line.replaceRoutePoint(1, b.symbolPoints.get(0))
            return line
        }
        return testCase.page.createNewSymbol(kind, Qt.point(200, 200))
    }

    function test_panel_data() {
        return [
            { tag: "valve", kind: "Valve", panel: symbolPanel },
            { tag: "sensor", kind: "Sensor", panel: symbolPanel },
            { tag: "sheet", kind: "Sheet", panel: symbolPanel },
            { tag: "textbox", kind: "TextBox", panel: textBoxPanel },
            { tag: "line", kind: "line", panel: linePanel },
        ]
    }

    function test_panel(data) {
        const panel = createTemporaryObject(data.panel, scene, { goalItem: element(data.kind) })
        const del = findChild(panel, "deleteButton")
        verify(del !== null)
        verify(del.visible)
        waitForRendering(scene)
        const image = grabImage(scene)
        image.save(screenshotDir + "/panel-" + data.tag + ".png")
        // The middle of the button's left quarter, clear of its caption.
        const at = del.mapToItem(scene, del.width / 8, del.height / 2)
        const c = image.pixel(Math.round(at.x), Math.round(at.y))
        // Red under the style's light gradient and the panel's 0.9 opacity.
        verify(c.r > 0.8 && c.r - c.g > 0.35 && c.r - c.b > 0.35,
               "the Delete button is red: " + c + " at " + at)
        // The panel's ground beside it is no red.
        const ground = panel.mapToItem(scene, 4, panel.height / 2)
        const g = image.pixel(Math.round(ground.x), Math.round(ground.y))
        verify(g.r - g.g < 0.1, "ground: " + g)
    }
}
