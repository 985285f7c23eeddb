import QtQuick
import zel.sampleplot
import zel.color

// The plot as views place it: the whole item is the plot area, coloured from the palette, with
// the major grid lines a fifth of the way from the minor-line colour towards the axis colour.
SamplePlotTemplate {
    implicitWidth: 500
    implicitHeight: 400
    area: Qt.rect(0, 0, width, height)
    textColor: palette.text
    backgroundColor: palette.base
    secondaryColor: palette.button
    axisColor: palette.windowText
    primaryColor: Colors.blend(secondaryColor, axisColor, 0.2)
}
