import QtQuick
import QtTest
import zel.sampleplot
import zel.color

Item {
    id: root
    width: 800
    height: 600

    Component {
        id: plotComponent
        SamplePlot { }
    }

    Component {
        id: menuPlotComponent
        SamplePlot {
            property alias menu: contextMenu
            SamplePlotContextMenu { id: contextMenu }
        }
    }

    Component {
        id: seriesComponent
        SampleData { }
    }

    Component {
        id: labelsComponent
        Item {
            width: 400
            height: 300
            property alias horizontal: horizontal
            property alias vertical: vertical
            HorizontalAxisLabel { id: horizontal }
            VerticalAxisLabel { id: vertical }
        }
    }

    TestCase {
        name: "SamplePlot"
        when: windowShown

        function test_sizeAndArea() {
            const plot = createTemporaryObject(plotComponent, root)
            compare(plot.width, 500)
            compare(plot.height, 400)
            compare(plot.area, Qt.rect(0, 0, 500, 400))
            plot.width = 320
            compare(plot.area, Qt.rect(0, 0, 320, 400))
            plot.height = 90
            compare(plot.area, Qt.rect(0, 0, 320, 90))
        }

        function test_paletteColours() {
            const plot = createTemporaryObject(plotComponent, root)
            compare(plot.textColor, plot.palette.text)
            compare(plot.backgroundColor, plot.palette.base)
            compare(plot.secondaryColor, plot.palette.button)
            compare(plot.axisColor, plot.palette.windowText)
            compare(plot.primaryColor, Colors.blend(plot.palette.button,
                                                    plot.palette.windowText, 0.2))

            // A dark palette recolours everything, the derived major-line colour too.
            plot.palette.text = "#f0f0f0"
            plot.palette.base = "#202020"
            plot.palette.button = "#303030"
            plot.palette.windowText = "#e0e0e0"
            compare(plot.textColor, Qt.color("#f0f0f0"))
            compare(plot.backgroundColor, Qt.color("#202020"))
            compare(plot.secondaryColor, Qt.color("#303030"))
            compare(plot.axisColor, Qt.color("#e0e0e0"))
            compare(plot.primaryColor, Colors.blend("#303030", "#e0e0e0", 0.2))
            verify(plot.primaryColor !== plot.secondaryColor)
        }

        function test_contextMenu() {
            const plot = createTemporaryObject(menuPlotComponent, root)
            compare(plot.menu.plot, plot)
            plot.setView(Qt.rect(0, 0, 100, 100))
            compare(plot.menu.opened, false)

            // A left click opens nothing; a right click opens the menu.
            mouseClick(plot, 100, 100, Qt.LeftButton)
            compare(plot.menu.opened, false)
            mouseClick(plot, 100, 100, Qt.RightButton)
            tryCompare(plot.menu, "opened", true)

            // Without samples "Fit Data" leaves the view as it was.
            plot.menu.itemAt(0).triggered()
            compare(plot.menu.itemAt(0).text, "Fit Data")
            compare(plot.axisX.min, 0)
            compare(plot.axisX.max, 100)

            const series = createTemporaryObject(seriesComponent, root)
            series.append(1000, 5)
            series.append(1060, 25)
            plot.series = [series]
            const fit = plot.zoomFit()
            verify(fit.x !== 0)
            plot.menu.itemAt(0).triggered()
            compare(plot.axisX.min, fit.left)
            compare(plot.axisX.max, fit.right)
            compare(plot.axisY.min, fit.top)
            compare(plot.axisY.max, fit.bottom)
        }

        function test_menuOutsidePlot() {
            const menu = createTemporaryObject(menuOnItem, root)
            compare(menu.plot, null)
        }

        Component {
            id: menuOnItem
            SamplePlotContextMenu { }
        }

        function test_axisLabels() {
            const item = createTemporaryObject(labelsComponent, root)
            const h = item.horizontal
            const v = item.vertical
            compare(h.text, "Horizontal Axis Label")
            verify(h.font.bold)
            fuzzyCompare(h.x + h.width / 2, 200, 0.5)
            compare(h.y + h.height, 300 - 16)
            compare(h.background.radius, 4)
            compare(h.background.color, h.palette.base)

            compare(v.text, "Vertical Axis Label")
            compare(v.rotation, -90)
            compare(v.x, Math.round((v.implicitHeight - v.implicitWidth) / 2) + 10)
            // Centred on a whole pixel: half a pixel off where the font makes the height odd.
            fuzzyCompare(v.y, (300 - v.height) / 2, 0.5)
            compare(v.y, Math.floor(v.y))
            // Turned about its centre, the label's left edge sits 10 units inside the parent.
            const box = v.mapToItem(item, 0, 0, v.width, v.height)
            fuzzyCompare(Math.min(box.x, box.x + box.width), 10, 1)
        }
    }
}
