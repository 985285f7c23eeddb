import QtQuick
import QtQuick.Controls
import QtTest
import zel.core
import app.core
import app.dashboard

// The legend over the parameter list of a real graph tile.
TestCase {
    id: testCase
    name: "GraphLegend"
    visible: true
    when: windowShown
    width: 800
    height: 600

    property var dashboard: null
    property var tile: null

    Component {
        id: legendComponent
        TileGraphViewLegend {
            x: 20
            y: 20
            model: testCase.tile ? testCase.tile.parameters.model : []
        }
    }

    function init() {
        DashboardManager.clear()
        DashboardManager.newDashboard()
        dashboard = DashboardManager.dashboards.get(0)
        tile = dashboard.createTile({ "@type": "TileGraph", "x": 0, "y": 0 })
    }

    function cleanup() {
        for (const dialog of fixture.dialogs(testCase.Window.window, "ParameterPropertiesDialog"))
            dialog.close()
        tile = null
        dashboard = null
        DashboardManager.clear()
        fixture.clear()
        ProjectManager.shouldSave = false
    }

    function legendWith(parameters) {
        for (const parameter of parameters)
            tile.parameters.append(parameter)
        return createTemporaryObject(legendComponent, testCase)
    }

    function rows(legend) {
        const repeater = findChild(legend, "legendRows")
        const result = []
        for (let i = 0; i < repeater.count; ++i)
            result.push(repeater.itemAt(i))
        return result
    }

    function label(row, name) {
        for (let i = 0; i < row.children.length; ++i) {
            if (row.children[i].objectName === name)
                return row.children[i]
        }
        return null
    }

    function test_nameText_data() {
        return [
            { tag: "description", name: "FI1", description: "Feed flow",
              expected: "Feed flow (FI1)" },
            { tag: "no description", name: "TI101", description: "", expected: "TI101" },
            { tag: "blanks only", name: "TI102", description: "   ", expected: "TI102" },
            { tag: "trailing blank", name: "TI103", description: "Jacket ",
              expected: "Jacket  (TI103)" },
            { tag: "markup", name: "TI104", description: "<b>Hot</b> &amp; <i>wet</i>",
              expected: "<b>Hot</b> &amp; <i>wet</i> (TI104)" }
        ]
    }

    function test_nameText(data) {
        const parameter = fixture.parameter(data.name, data.description, "#aa0000", 12.5, "bar")
        const row = rows(legendWith([parameter]))[0]
        const name = label(row, "legendName")
        compare(name.text, data.expected)
        compare(name.textFormat, Text.PlainText)
        verify(name.font.bold)
        compare(name.renderType, Text.QtRendering)
        for (const item of ["legendValue", "legendUnit"]) {
            compare(label(row, item).renderType, Text.QtRendering)
            compare(label(row, item).textFormat, Text.PlainText)
        }
    }

    // The name in the parameter's colour, value and unit in the label colour; a parameter
    // without GUI data gets it when its row is made.
    function test_colorsAndValues() {
        const coloured = fixture.parameter("FI1", "Feed flow", "#aa0000", 12.5, "l/h")
        const bare = fixture.bare("FI2")
        verify(!fixture.hasGuiData(bare))
        const legend = legendWith([coloured, bare])
        const [first, second] = rows(legend)
        verify(Qt.colorEqual(label(first, "legendName").color, "#aa0000"))
        const value = label(first, "legendValue")
        compare(value.text, coloured.getOrCreateComponent(Parameter.CID_Gui).display)
        compare(value.horizontalAlignment, Text.AlignRight)
        compare(label(first, "legendUnit").text, "l/h")
        verify(!Qt.colorEqual(value.color, "#aa0000"))
        verify(!Qt.colorEqual(label(first, "legendUnit").color, "#aa0000"))

        verify(fixture.hasGuiData(bare))
        verify(second.guiData)
        compare(label(second, "legendName").text, "FI2")
        compare(label(second, "legendUnit").text, "")

        // Live: the same row takes the new value, colour and unit.
        fixture.setValue(coloured, 99.25)
        tryVerify(() => label(first, "legendValue").text === first.guiData.display)
        compare(rows(legend)[0], first)
        first.guiData.color = "#00aa00"
        verify(Qt.colorEqual(label(first, "legendName").color, "#00aa00"))
        first.guiData.unit = "m3/h"
        compare(label(first, "legendUnit").text, first.guiData.displayUnit)
        verify(label(first, "legendUnit").text.includes("m3/h"))
        first.guiData.description = "  "
        compare(label(first, "legendName").text, "FI1")
    }

    // A row without GUI data: empty texts, the name in black.
    function test_rowWithoutGuiData() {
        const row = createTemporaryObject(delegateComponent, testCase, { modelData: null })
        verify(row)
        compare(row.guiData, null)
        compare(label(row, "legendName").text, "")
        compare(label(row, "legendValue").text, "")
        compare(label(row, "legendUnit").text, "")
        verify(Qt.colorEqual(label(row, "legendName").color, "black"))
    }

    Component {
        id: delegateComponent
        TileGraphViewLegendDelegate {}
    }

    // A tap anywhere on a row opens that parameter's properties; a press inside and a release
    // outside open nothing.
    function test_tapOpensProperties() {
        const first = fixture.parameter("FI1", "Feed flow", "#aa0000", 1, "l/h")
        const second = fixture.parameter("FI2", "", "#0000aa", 2, "l/h")
        const legend = legendWith([first, second])
        const [row1, row2] = rows(legend)
        const window = testCase.Window.window
        compare(fixture.dialogs(window, "ParameterPropertiesDialog").length, 0)

        mousePress(row2, 2, row2.height / 2)
        mouseRelease(row2, row2.width + 200, row2.height + 200)
        wait(0)
        compare(fixture.dialogs(window, "ParameterPropertiesDialog").length, 0)

        const value = label(row2, "legendValue")
        mouseClick(value, value.width - 2, value.height / 2)
        tryVerify(() => fixture.dialogs(window, "ParameterPropertiesDialog").length === 1)
        const dialog = fixture.dialogs(window, "ParameterPropertiesDialog")[0]
        compare(dialog.parameter, second)
        dialog.close()
        tryVerify(() => fixture.dialogs(window, "ParameterPropertiesDialog").length === 0)

        mouseClick(label(row1, "legendName"), 2, 2)
        tryVerify(() => fixture.dialogs(window, "ParameterPropertiesDialog").length === 1)
        compare(fixture.dialogs(window, "ParameterPropertiesDialog")[0].parameter, first)
    }

    // Rows appear, move and go with the list; a parameter deleted while shown takes its row.
    function test_rowsFollowModel() {
        const a = fixture.parameter("A1", "", "#aa0000", 1)
        const b = fixture.parameter("B1", "", "#00aa00", 2)
        const c = fixture.parameter("C1", "", "#0000aa", 3)
        const legend = legendWith([a, b])
        const names = () => rows(legend).map(row => label(row, "legendName").text)
        compare(names(), ["A1", "B1"])
        fixture.recordMessages()
        tile.parameters.append(c)
        compare(names(), ["A1", "B1", "C1"])
        tile.parameters.move(2, 0)
        compare(names(), ["C1", "A1", "B1"])
        tile.parameters.removeOne(a)
        compare(names(), ["C1", "B1"])
        fixture.deleteObject(b)
        tryVerify(() => names().length === 1)
        compare(names(), ["C1"])
        compare(fixture.recordedMessages().filter(m => !m.startsWith("debug")), [])
    }

    // Without parameters the box is the padding alone, drawn translucent behind opaque rows.
    function test_emptyLegend() {
        const legend = legendWith([])
        compare(rows(legend).length, 0)
        compare(legend.width, 16)
        compare(legend.height, 16)
        const background = findChild(legend, "legendBackground")
        compare(background.radius, 4)
        compare(background.border.width, 1)
        compare(background.opacity, 0.75)
        verify(Qt.colorEqual(background.color, legend.palette.base))
        verify(Qt.colorEqual(background.border.color, legend.palette.shadow))
        compare(legend.padding, 8)
        compare(legend.opacity, 1)
    }
}
