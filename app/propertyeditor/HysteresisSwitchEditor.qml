import QtQuick
import QtQuick.Layouts
import zel.color
import zel.drivers

// A sketch of a hysteresis switch's configuration: one bar per usable range with its crossfade
// boxes on a scale logarithmic in the distance above the smallest minimum, and below them, for
// each pair of neighbouring ranges, the hand-over as the setpoint rises (solid) and falls
// (dashed). It shows configuration, not which range is active, and writes nothing. It paints at
// its first show and whenever the switch announces a change of configuration, nothing else.
ColumnLayout {
    id: editor

    required property HysteresisSwitch target
    readonly property alias canvas: canvas
    // Repaints asked for by the switch so far.
    property int repaintRequests: 0

    Connections {
        target: editor.target
        function onConfigChanged() {
            editor.repaintRequests++
            canvas.requestPaint()
        }
    }

    Canvas {
        id: canvas

        objectName: "hysteresisCanvas"
        // Paints so far; the tests read what caused one.
        property int paintCount: 0

        readonly property real leftPad: 40
        readonly property real rightPad: 10
        readonly property real thickness: 10
        readonly property real extent: 5
        readonly property real crossViewHeight: 100

        Layout.preferredWidth: 800
        Layout.preferredHeight: 240

        onPaint: {
            canvas.paintCount++
            const ctx = canvas.getContext("2d")
            ctx.reset()
            ctx.clearRect(0, 0, canvas.width, canvas.height)
            const ranges = editor.target ? editor.target.sortedOutputs() : []
            canvas.draw(ctx, ranges, editor.target ? editor.target.crossFade : false)
        }

        function draw(ctx, ranges, crossFade) {
            const w = canvas.width
            const h = canvas.height
            const n = ranges.length
            const baseline = h - 20
            const top = baseline - canvas.crossViewHeight
            const textColor = canvas.palette.text
            const axisColor = Colors.blendAlpha(textColor, 0.5)
            const colors = []
            const colorsFaded = []
            for (let i = 0; i < n; ++i) {
                colors.push(Qt.hsva(i / n, 1, 1, 1))
                colorsFaded.push(Qt.hsva(i / n, 1, 1, 0.5))
            }

            let maxW = 0
            let minW = 1E99
            for (const range of ranges) {
                maxW = Math.max(maxW, range.max)
                minW = Math.min(minW, range.min)
            }
            const scale = (w - canvas.leftPad - canvas.rightPad) / Math.log2(maxW - minW)
            // A span of 1 or less gives an infinite or negative scale: a position that is no
            // number falls on the left margin instead of leaving the path.
            const project = v => {
                const x = v > minW ? canvas.leftPad + Math.log2(v - minW) * scale
                                   : canvas.leftPad
                return Number.isFinite(x) ? x : canvas.leftPad
            }

            ctx.lineWidth = 1
            let y = canvas.extent
            for (let i = 0; i < n; ++i) {
                const range = ranges[i]
                ctx.fillStyle = colorsFaded[i]
                ctx.fillRect(project(range.min), y, project(range.max) - project(range.min),
                             canvas.thickness)
                ctx.strokeStyle = colors[i]
                const boxTop = y - canvas.extent
                const boxHeight = canvas.thickness + 2 * canvas.extent
                ctx.strokeRect(project(range.crossLoMin), boxTop,
                               project(range.crossLoMax) - project(range.crossLoMin), boxHeight)
                ctx.strokeRect(project(range.crossHiMin), boxTop,
                               project(range.crossHiMax) - project(range.crossHiMin), boxHeight)
                ctx.fillStyle = textColor
                ctx.textAlign = "left"
                ctx.textBaseline = "top"
                ctx.fillText(range.objectName, project(range.min), y)
                y += canvas.thickness
            }

            ctx.strokeStyle = axisColor
            ctx.beginPath()
            ctx.moveTo(project(0), top)
            ctx.lineTo(project(0), baseline)
            ctx.lineTo(project(maxW), baseline)
            ctx.stroke()

            ctx.fillStyle = textColor
            ctx.textAlign = "center"
            ctx.textBaseline = "top"
            ctx.fillText(String(minW), project(minW), baseline)
            ctx.fillText(String(maxW), project(maxW), baseline)
            ctx.textAlign = "right"
            ctx.textBaseline = "middle"
            ctx.fillText("0% ", project(0), baseline)
            ctx.fillText("100% ", project(0), top)

            const polyline = (points, color, dashed) => {
                ctx.strokeStyle = color
                if (dashed)
                    ctx.setLineDash(dashed)
                ctx.beginPath()
                ctx.moveTo(points[0][0], points[0][1])
                for (let k = 1; k < points.length; ++k)
                    ctx.lineTo(points[k][0], points[k][1])
                ctx.stroke()
                if (dashed)
                    ctx.setLineDash([])
            }
            // The curves start and end at a quarter of the sum of a range's bounds.
            const quarter = range => project((range.min + range.max) / 4)

            for (let i = 0; i + 1 < n; ++i) {
                const lo = ranges[i]
                const hi = ranges[i + 1]
                const loColor = colors[i]
                const hiColor = colors[i + 1]
                if (!crossFade) {
                    const dash = [2, 4]
                    polyline([[quarter(lo), top], [project(lo.max), top],
                              [project(lo.max), baseline], [quarter(hi), baseline]], loColor)
                    polyline([[quarter(lo), baseline], [project(lo.max), baseline],
                              [project(lo.max), top], [quarter(hi), top]], hiColor)
                    polyline([[project(hi.min), top], [project(hi.min), baseline],
                              [project(lo.max), baseline]], loColor, dash)
                    polyline([[project(hi.min), baseline], [project(hi.min), top],
                              [project(lo.max), top]], hiColor, dash)
                    continue
                }
                const dash = [2, 2]
                const hrange = hi.crossLoMax
                // A crossfade height of 0 (or no number) has no 100 % line: such heights sit on
                // the baseline rather than at an infinite distance.
                const V = v => {
                    const yv = baseline - v / hrange * canvas.crossViewHeight
                    return Number.isFinite(yv) ? yv : baseline
                }
                polyline([[quarter(lo), V(hrange)], [project(lo.crossHiMax), V(hrange)],
                          [project(lo.crossHiMax), V(hrange - hi.min)],
                          [project(hi.crossLoMin), V(lo.min)],
                          [project(hi.crossLoMax), V(lo.min)],
                          [project(hi.crossLoMax), V(0)], [quarter(hi), V(0)]], loColor)
                polyline([[project(lo.crossHiMin), V(hrange)],
                          [project(lo.crossHiMin), V(hrange - hi.min)],
                          [project(lo.crossHiMax), V(hrange - hi.min)]], loColor, dash)
                polyline([[project(hi.crossLoMin), V(lo.min)], [project(hi.crossLoMin), V(0)],
                          [project(hi.crossLoMax), V(0)]], loColor, dash)
                polyline([[quarter(lo), V(0)], [project(lo.crossHiMax), V(0)],
                          [project(lo.crossHiMax), V(hi.min)],
                          [project(hi.crossLoMin), V(hrange - lo.min)],
                          [project(hi.crossLoMax), V(hrange - lo.min)],
                          [project(hi.crossLoMax), V(hrange)], [quarter(hi), V(hrange)]], hiColor)
                polyline([[project(lo.crossHiMin), V(0)], [project(lo.crossHiMin), V(hi.min)],
                          [project(lo.crossHiMax), V(hi.min)]], hiColor, dash)
                polyline([[project(hi.crossLoMin), V(hrange - lo.min)],
                          [project(hi.crossLoMin), V(hrange)],
                          [project(hi.crossLoMax), V(hrange)]], hiColor, dash)

                ctx.fillStyle = textColor
                canvas.textLabelUp(ctx, ` ${lo.objectName} HiMin ${lo.crossHiMin}`,
                                   project(lo.crossHiMin), V(hrange))
                canvas.textLabelUp(ctx, ` ${lo.objectName} HiMax ${lo.crossHiMax}`,
                                   project(lo.crossHiMax), V(hrange))
                canvas.textLabelUp(ctx, ` ${hi.objectName} LoMin ${hi.crossLoMin}`,
                                   project(hi.crossLoMin), V(hrange))
                canvas.textLabelUp(ctx, ` ${hi.objectName} LoMax ${hi.crossLoMax}`,
                                   project(hi.crossLoMax), V(hrange))
            }
        }

        // Reads upwards from the anchor.
        function textLabelUp(ctx, text, x, y) {
            ctx.translate(x, y)
            ctx.rotate(-Math.PI / 2)
            ctx.textAlign = "left"
            ctx.textBaseline = "middle"
            ctx.fillText(text, 0, 0)
            ctx.resetTransform()
        }

        Component.onCompleted: canvas.requestPaint()
    }
}
