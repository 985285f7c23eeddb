import QtQuick
import QtTest
import app.propertyeditor
import zel.serialize
import doc.help

// The hysteresis switch editor over a real switch whose ranges have real setpoint parameters:
// what makes it paint, and what it paints, read as canvas pixels.
TestCase {
    id: testCase
    name: "HysteresisEditor"
    visible: true
    when: windowShown
    width: 900
    height: 400

    Component {
        id: editorComponent
        HysteresisSwitchEditor {}
    }
    Component {
        id: spyComponent
        SignalSpy {
            signalName: "configChanged"
        }
    }

    // Scale of the two standard ranges: 0 on the left margin, 1000 on the right one.
    readonly property real scale: (800 - 40 - 10) / Math.log2(1000)
    function project(v) {
        return v > 0 ? 40 + Math.log2(v) * scale : 40
    }
    readonly property real graphBaseline: 220
    readonly property real graphTop: 120

    // LO 0…100 and HI 80…1000, handing over between 80 and 100.
    function standardRanges() {
        return [
            { name: "LO", min: 0, max: 100, crossHiMin: 80, crossHiMax: 100 },
            { name: "HI", min: 80, max: 1000, crossLoMin: 80, crossLoMax: 100 },
        ]
    }

    // `ranges` of {name, min, max, cross…, output (default true)}.
    function makeSwitch(ranges, crossFade) {
        const outputs = ranges.map(range => ({
            "@type": "zel::HysteresisSwitchOutput",
            "objectName": range.name,
            "min": range.min, "max": range.max,
            "crossLoMin": range.crossLoMin ?? range.min, "crossLoMax": range.crossLoMax ?? range.min,
            "crossHiMin": range.crossHiMin ?? range.max, "crossHiMax": range.crossHiMax ?? range.max,
        }))
        const json = { "@type": "zel::HysteresisSwitch", "objectName": "Switch",
                       "crossFade": crossFade === true, "outputs": outputs }
        const hs = JsonContext.newContext().constructFromJson("", json, testCase)
        verify(hs)
        for (let i = 0; i < ranges.length; ++i) {
            if (ranges[i].output === false)
                continue
            hs.outputs.get(i).output = JsonContext.newContext().constructFromJson(
                        "", { "@type": "zel::Parameter", "name": "sp" + i }, testCase)
        }
        return hs
    }

    function makeEditor(hs) {
        const editor = createTemporaryObject(editorComponent, testCase, { target: hs })
        verify(editor)
        tryVerify(() => editor.canvas.paintCount >= 1)
        compare(editor.canvas.width, 800)
        compare(editor.canvas.height, 240)
        return editor
    }

    // The largest alpha in the rectangle, and how many of its pixels are painted at all.
    function coverage(editor, x, y, w, h) {
        const data = editor.canvas.getContext("2d").getImageData(x, y, w, h).data
        let maxAlpha = 0
        let painted = 0
        for (let i = 3; i < data.length; i += 4) {
            maxAlpha = Math.max(maxAlpha, data[i])
            if (data[i] > 0)
                painted++
        }
        return { maxAlpha: maxAlpha, painted: painted }
    }

    function pixel(editor, x, y) {
        const d = editor.canvas.getContext("2d").getImageData(x, y, 1, 1).data
        return [d[0], d[1], d[2], d[3]]
    }

    // How many one-pixel rows of a vertical line between the 100 % line and the baseline are painted.
    function paintedRows(editor, x) {
        let rows = 0
        for (let y = graphTop + 4; y < graphBaseline - 4; ++y) {
            if (coverage(editor, Math.round(x) - 1, y, 3, 1).maxAlpha > 0)
                rows++
        }
        return rows
    }

    function test_paintsOnConfigurationChangesOnly() {
        const hs = makeSwitch(standardRanges())
        const editor = makeEditor(hs)
        const spy = createTemporaryObject(spyComponent, testCase, { target: hs })
        // What the switch announced of its own making has arrived.
        wait(0)
        const before = editor.repaintRequests
        const painted = editor.canvas.paintCount

        hs.crossFade = true
        spy.wait()
        compare(editor.repaintRequests, before + 1)
        tryCompare(editor.canvas, "paintCount", painted + 1)

        hs.outputs.get(0).max = 120
        spy.wait()
        compare(editor.repaintRequests, before + 2)

        // Neither a new name nor a new setpoint parameter is a change of configuration.
        spy.clear()
        hs.outputs.get(0).objectName = "LOW"
        hs.outputs.get(1).output = JsonContext.newContext().constructFromJson(
                    "", { "@type": "zel::Parameter", "name": "other" }, testCase)
        wait(0)
        compare(spy.count, 0)
        compare(editor.repaintRequests, before + 2)
    }

    // Without crossfade: a rising setpoint hands over (solid) at LO's maximum, a falling one back
    // (dashed) at HI's minimum; the graph's axis stands on the left margin.
    function test_switchingDrawing() {
        const editor = makeEditor(makeSwitch(standardRanges()))
        // The first bar, red at half opacity, between the boxes of its crossfade bounds.
        const bar = pixel(editor, 300, 10)
        verify(bar[0] > 200 && bar[1] < 40 && bar[2] < 40, bar)
        verify(bar[3] > 100 && bar[3] < 160, bar)
        // The second bar, cyan (hue 1/2), one bar lower.
        const second = pixel(editor, 700, 20)
        verify(second[0] < 40 && second[1] > 200 && second[2] > 200, second)

        const solid = paintedRows(editor, project(100))
        const dashed = paintedRows(editor, project(80))
        const height = graphBaseline - graphTop - 8
        compare(solid, height)
        // Dashes of 2 drawn and 4 left out, antialiased: well short of a full line.
        verify(dashed > 0 && dashed < height * 0.75, dashed)
        // The vertical axis at project(0), the left margin.
        compare(paintedRows(editor, 40), height)
        // Nothing upright above the graph without crossfade.
        compare(coverage(editor, 505, 40, 40, 70).painted, 0)
    }

    // With crossfade the transition graph runs over the crossfade bounds, with four labels
    // reading upwards from the 100 % line.
    function test_crossFadeDrawing() {
        const editor = makeEditor(makeSwitch(standardRanges(), true))
        verify(coverage(editor, 505, 40, 40, 70).painted > 20)
        // The rising hand-over leaves the 100 % line at LO's upper crossfade maximum.
        verify(paintedRows(editor, project(100)) > 0)
    }

    // Cases the formulas alone would draw at infinity or not at all: each paint ends with the
    // axes on the left margin and nothing left of the canvas's reach.
    function test_degenerate_data() {
        const many = []
        for (let i = 0; i < 50; ++i)
            many.push({ name: "R" + i, min: i * 10, max: i * 10 + 15 })
        return [
            { tag: "no range", ranges: [] },
            { tag: "range without setpoint", ranges: [{ name: "A", min: 0, max: 10, output: false }] },
            { tag: "max not above min", ranges: [{ name: "A", min: 5, max: 5 }] },
            { tag: "one range", ranges: [{ name: "A", min: 0, max: 100 }], bar: true },
            { tag: "span of exactly 1", ranges: [{ name: "A", min: 0, max: 1 }] },
            { tag: "span below 1", ranges: [{ name: "A", min: 0, max: 0.5 },
                                           { name: "B", min: 0.25, max: 0.75 }] },
            { tag: "crossfade height 0", ranges: [{ name: "A", min: 0, max: 100 },
                                                 { name: "B", min: 80, max: 1000,
                                                   crossLoMin: 0, crossLoMax: 0 }],
              crossFade: true, bar: true },
            { tag: "NaN bounds", ranges: [{ name: "A", min: NaN, max: 100 },
                                         { name: "B", min: 0, max: 100, crossLoMin: NaN,
                                           crossHiMax: NaN }], bar: true },
            { tag: "50 ranges", ranges: many, bar: true },
        ]
    }

    function test_degenerate(data) {
        const editor = makeEditor(makeSwitch(data.ranges, data.crossFade))
        compare(editor.canvas.paintCount, 1)
        // The vertical axis of the transition graph.
        verify(paintedRows(editor, 40) > 0)
        if (data.bar) {
            const red = pixel(editor, 200, 10)
            verify(red[0] > 200 && red[1] < 40 && red[3] > 0, red)
        }
    }
}
