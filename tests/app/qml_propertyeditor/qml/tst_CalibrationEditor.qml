import QtQuick
import QtTest
import app.propertyeditor
import zel.serialize
import zel.sampleplot
import doc.help

// The calibration editor over a real calibration filter: its series read back after each
// change of the points or the coefficients, offscreen (what is drawn is the screenshot test's).
TestCase {
    id: testCase
    name: "CalibrationEditor"
    visible: true
    when: windowShown
    width: 600
    height: 400

    Component {
        id: editorComponent
        CalibrationFilterEditor {}
    }
    Component {
        id: propertyEditorComponent
        PropertyEditor {
            width: 550
        }
    }

    function makeFilter(xdata, ydata, coefficients) {
        const json = { "@type": "zel::FilterCalibration", "degree": 1 }
        if (xdata)
            json.xdata = xdata
        if (ydata)
            json.ydata = ydata
        if (coefficients)
            json.coefficients = coefficients
        const filter = JsonContext.newContext().constructFromJson("", json, testCase)
        verify(filter)
        return filter
    }

    function makeEditor(filter) {
        const editor = createTemporaryObject(editorComponent, testCase, { target: filter })
        verify(editor)
        return editor
    }

    function series(data) {
        const d = data.getData()
        return { x: d.x, y: d.y }
    }

    function fuzzyList(actual, expected) {
        compare(actual.length, expected.length)
        for (let i = 0; i < expected.length; ++i)
            fuzzyCompare(actual[i], expected[i], 1E-9)
    }

    function test_plotSettings() {
        const editor = makeEditor(makeFilter())
        const plot = editor.plot
        // At the layout's own size the plot takes its preferred one.
        compare(plot.width, 400)
        compare(plot.height, 200)
        compare(plot.timeMin, -1E10)
        compare(plot.timeMax, 1E10)
        compare(plot.xAxisData, editor.sampleXdata)
        compare(plot.axisX.type, SamplePlotAxis.Linear)
        compare(plot.series.length, 2)
        compare(plot.series[0], editor.sampleYdata)
        compare(plot.series[1], editor.fitYdata)
        verify(editor.fitYdata.dashedLine)
        verify(!editor.sampleYdata.dashedLine)
    }

    function test_series_data() {
        return [
            // No points: the fit collapses to 100 samples at input 0.
            { tag: "new filter", x: null, y: null, c: null, axis: [], points: [],
              left: 0, right: 0 },
            { tag: "one point", x: [2], y: [5], c: [1, 2], axis: [2], points: [[2], [5]],
              left: 2, right: 2 },
            // Joined in list order; the fit spans the smallest to the largest input.
            { tag: "unsorted inputs", x: [3, 1, 2], y: [30, 10, 20], c: [0, 10],
              axis: [3, 1, 2], points: [[3, 1, 2], [30, 10, 20]], left: 1, right: 3 },
            // An input added but not its output yet: no points, the fit as usual.
            { tag: "unequal lengths", x: [0, 4], y: [1], c: [1, 1], axis: [0, 4], points: [],
              left: 0, right: 4 },
            // No place for an input that is no finite number; the filter does not fit it.
            { tag: "infinite input", x: [1, Infinity, 3], y: [1, 2, 3], c: [0, 1],
              axis: [1, 3], points: [[1, 3], [1, 3]], left: 1, right: 3, unfitted: true },
            { tag: "NaN input", x: [NaN, 2, 4], y: [7, 2, 4], c: [0, 1],
              axis: [2, 4], points: [[2, 4], [2, 4]], left: 2, right: 4, unfitted: true },
            // Outside the plot's window: kept in the series, not drawn.
            { tag: "beyond the time window", x: [0, 2E10], y: [0, 1], c: [0, 1],
              axis: [0, 2E10], points: [[0, 2E10], [0, 1]], left: 0, right: 2E10 },
        ]
    }

    function test_series(data) {
        if (data.unfitted)
            ignoreWarning(/A calibration point is not a finite number; not fitted/)
        const filter = makeFilter(data.x, data.y, data.c)
        if (data.unfitted)
            compare(filter.coefficients, data.c)
        const editor = makeEditor(filter)
        compare(series(editor.sampleXdata).x, data.axis)
        compare(series(editor.sampleXdata).y, data.axis)
        const points = series(editor.sampleYdata)
        compare(points.x, data.points.length ? data.points[0] : [])
        compare(points.y, data.points.length ? data.points[1] : [])
        const fit = series(editor.fitYdata)
        compare(fit.x.length, 100)
        fuzzyCompare(fit.x[0], data.left, 1E-9)
        fuzzyCompare(fit.x[99], data.right, 1E-9)
        const c = filter.coefficients
        fuzzyCompare(fit.y[50], c[0] + c[1] * fit.x[50], 1E-6 * Math.max(1, Math.abs(fit.y[50])))
    }

    // Each of the three changes rebuilds the series and fits the view again, dropping a zoom.
    function test_followsTheFilter_data() {
        return [
            { tag: "xdata", change: f => { f.xdata = [0, 10] } },
            { tag: "ydata", change: f => { f.ydata = [5, 6] } },
            { tag: "coefficients", change: f => { f.coefficients = [2, 3] } },
            { tag: "Fit Polynomial", change: f => f.fit() },
        ]
    }

    function test_followsTheFilter(data) {
        const filter = makeFilter([0, 1], [1, 3], [0, 1])
        const editor = makeEditor(filter)
        const plot = editor.plot
        plot.setView(Qt.rect(0.25, 0.5, 0.25, 0.5))
        compare(plot.axisX.min, 0.25)
        data.change(filter)
        const fitted = plot.zoomFit()
        compare(plot.axisX.min, fitted.left)
        compare(plot.axisX.max, fitted.right)
        compare(plot.axisY.min, fitted.top)
        compare(plot.axisY.max, fitted.bottom)
        const fit = series(editor.fitYdata)
        const c = filter.coefficients
        fuzzyList(fit.y.slice(0, 2), fit.x.slice(0, 2).map(x => c[0] + c[1] * x))
        fuzzyCompare(fit.x[99], Math.max(...filter.xdata), 1E-9)
        if (data.tag === "Fit Polynomial") {
            fuzzyList(filter.coefficients, [1, 2])
            fuzzyCompare(fit.y[99], 3, 1E-9)
        }
    }

    // The editor writes nothing to the filter, also while inverted.
    function test_viewOnly() {
        const filter = makeFilter([1, 2], [4, 8], [0, 4])
        filter.inverted = true
        const editor = makeEditor(filter)
        editor.updateGraph()
        compare(filter.xdata, [1, 2])
        compare(filter.ydata, [4, 8])
        compare(filter.coefficients, [0, 4])
        // Output over input, as the coefficients give it.
        fuzzyCompare(series(editor.fitYdata).y[99], 8, 1E-9)
    }

    // The catalogue puts the plot under the filter's rows and buttons.
    function test_inThePropertyEditor() {
        const filter = makeFilter([1, 2], [4, 8], [0, 4])
        const editor = createTemporaryObject(propertyEditorComponent, testCase,
                                             { target: filter })
        let plot = null
        tryVerify(() => {
            for (let i = 0; i < editor.children.length; ++i) {
                const child = editor.children[i]
                if (child.plot !== undefined && child.target === filter)
                    plot = child.plot
            }
            return plot !== null
        })
        compare(plot.objectName, "calibrationPlot")
    }
}
