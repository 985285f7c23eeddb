import QtQuick
import QtQuick.Layouts
import zel.core
import zel.sampleplot

// The points of a calibration filter (solid) and the polynomial of its current coefficients
// (dashed) over the points' input range, output over input. A view only: it writes nothing to
// the filter. Every change of the points or of the coefficients rebuilds the three series and
// fits the view to all data again, dropping any zoom of the user.
ColumnLayout {
    id: editor

    required property FilterCalibration target

    // Inputs are both the times and the values of the horizontal axis series, so every sample
    // sits at its own input.
    readonly property SampleData sampleXdata: SampleData {}
    readonly property SampleData sampleYdata: SampleData {}
    readonly property SampleData fitYdata: SampleData {
        dashedLine: true
    }
    readonly property alias plot: plot

    function updateGraph() {
        const xdata = editor.target ? editor.target.xdata : []
        const ydata = editor.target ? editor.target.ydata : []
        // A sample needs a finite time: an input that is NaN or infinite has no place.
        const inputs = []
        const points = { t: [], v: [] }
        for (let i = 0; i < xdata.length; ++i) {
            if (!Number.isFinite(xdata[i]))
                continue
            inputs.push(xdata[i])
            if (xdata.length === ydata.length) {
                points.t.push(xdata[i])
                points.v.push(ydata[i])
            }
        }
        // Filled whole in list order: the points are joined as the lists give them.
        editor.sampleXdata.clear()
        editor.sampleXdata.replace(inputs, inputs)
        editor.sampleXdata.updateBounds()
        editor.sampleYdata.clear()
        editor.sampleYdata.replace(points.t, points.v)
        editor.sampleYdata.updateBounds()

        const bounds = editor.sampleXdata.bounds
        const fit = editor.target ? editor.target.fitLine(bounds.left, bounds.right, 100)
                                  : { xdata: [], ydata: [] }
        editor.fitYdata.clear()
        // The filter's lists arrive as sequences; the series takes arrays.
        editor.fitYdata.replace(Array.from(fit.xdata), Array.from(fit.ydata))
        editor.fitYdata.updateBounds()
        plot.setView(plot.zoomFit())
    }

    Connections {
        target: editor.target
        function onXdataChanged() { editor.updateGraph() }
        function onYdataChanged() { editor.updateGraph() }
        function onCoefficientsChanged() { editor.updateGraph() }
    }

    SamplePlot {
        id: plot

        objectName: "calibrationPlot"
        Layout.preferredWidth: 400
        Layout.preferredHeight: 200
        timeMin: -1E10
        timeMax: 1E10
        xAxisData: editor.sampleXdata
        axisX.type: SamplePlotAxis.Linear
        series: [editor.sampleYdata, editor.fitYdata]

        SamplePlotContextMenu {}
    }

    Component.onCompleted: editor.updateGraph()
}
