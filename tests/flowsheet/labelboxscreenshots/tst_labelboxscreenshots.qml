import QtQuick
import QtTest
import app.flowsheet
import zel.core

TestCase {
    id: testCase

    name: "LabelBoxScreenshots"
    width: 900
    height: 500
    visible: true
    when: windowShown

    Rectangle {
        id: scene

        width: testCase.width
        height: testCase.height
        color: "white"
    }

    Component {
        id: symbolSpaceComponent

        Rectangle {
            width: 60
            height: 60
            color: "#e0e0e0"
        }
    }

    Component {
        id: boxComponent

        SheetControl {}
    }

    // A label box's outline beside the Rectangle it stands for, each in a scaled frame of its
    // own whose origin lies on a whole pixel, so that both fall on the pixel grid alike.
    Component {
        id: outlinePairComponent

        Item {
            id: pair

            property real outlineScale: 1
            property real boxWidth: 100
            property real boxHeight: 37
            property color lineColor: "#5a5a5a"
            readonly property Item outlineFrame: outlineFrame
            readonly property Item rectangleFrame: rectangleFrame

            Item {
                id: outlineFrame

                x: 10
                y: 10
                width: Math.ceil(pair.boxWidth * pair.outlineScale) + 4
                height: Math.ceil(pair.boxHeight * pair.outlineScale) + 4

                RoundedOutline {
                    x: 2
                    y: 2
                    width: pair.boxWidth
                    height: pair.boxHeight
                    scale: pair.outlineScale
                    transformOrigin: Item.TopLeft
                    radius: 5
                    border.width: 1
                    border.color: pair.lineColor
                }
            }

            Item {
                id: rectangleFrame

                x: 10
                y: outlineFrame.y + outlineFrame.height + 10
                width: outlineFrame.width
                height: outlineFrame.height

                Rectangle {
                    x: 2
                    y: 2
                    width: pair.boxWidth
                    height: pair.boxHeight
                    scale: pair.outlineScale
                    transformOrigin: Item.TopLeft
                    color: "transparent"
                    radius: 5
                    border.width: 1
                    border.color: pair.lineColor
                }
            }
        }
    }

    property SheetSpace page: null
    property var symbols: []

    function cleanup() {
        FlowSheet.currentMode = FlowSheet.Normal
        FlowSheet.directControl = true
        for (const s of testCase.symbols)
            testCase.page.removeElement(s)
        fixture.clear()
    }

    function box(name, position, x, y, control, extra) {
        const s = testCase.page.createNewSymbol("Valve", Qt.point(100, 100))
        testCase.symbols.push(s)
        s.componentName = name
        s.label.position = position
        s.label.width = 90
        if (position === SymbolLabel.Custom)
            s.label.location = Qt.point(70, -10)
        s.controlParameter = control
        for (const p of extra ?? [])
            s.additionalParameters.append(p)
        const space = createTemporaryObject(symbolSpaceComponent, scene, { x: x, y: y })
        space.width = s.width
        space.height = s.height
        return createTemporaryObject(boxComponent, space, { symbolData: s })
    }

    function test_placementsAndControls() {
        FlowSheet.createNewSheet("Screenshots")
        testCase.page = FlowSheet.activeSheetSpace
        fixture.setClock(1000)
        const flow = fixture.parameter("Flow", 12.5, "l/min")
        flow.createComponent(Parameter.CID_Gui).description = "Flow in"
        const pump = fixture.parameter("Pump", true)
        const mode = fixture.parameter("Mode", 2)
        fixture.enumeration(mode, ["key", "text"], [[1, "auto"], [2, "manual"]], "key", "text")
        const level = fixture.parameter("Level", 0.75, "m")
        level.writable = false
        const setpoint = fixture.parameter("Setpoint", 40, "bar")
        tryCompare(pump, "poll", true)
        tryCompare(mode, "poll", 2)

        box("Bottom", SymbolLabel.Bottom, 80, 60, flow, [level])
        box("Top", SymbolLabel.Top, 260, 300, level)
        box("Left", SymbolLabel.Left, 500, 60, null)
        box("Right", SymbolLabel.Right, 620, 60, null, [level])
        const custom = box("Custom", SymbolLabel.Custom, 80, 300, flow)
        custom.symbolData.label.showDescriptions = true
        custom.symbolData.label.showLabels = true

        FlowSheet.currentMode = FlowSheet.Control
        const controls = box("Controls", SymbolLabel.Bottom, 450, 250, setpoint, [pump, mode])
        const edited = box("Edited", SymbolLabel.Bottom, 680, 250, setpoint, [pump, mode])
        const row = findChild(edited, "controlRow")
        tryCompare(row, "status", Loader.Ready)
        FlowSheet.directControl = false
        row.item.edited = true
        row.item.editedText = "55"
        waitForRendering(scene)

        const image = grabImage(scene)
        image.save(screenshotDir + "/labelboxes.png")
        // The edited control's frame, half way down its left edge, is orange; the one of the
        // box beside it in the highlight colour.
        const frame = row.item.mapToItem(scene, 0, row.item.height / 2)
        const pixel = image.pixel(Math.round(frame.x), Math.round(frame.y))
        verify(Math.abs(pixel.r - 1.0) < 0.1 && Math.abs(pixel.g - 0.647) < 0.1 && pixel.b < 0.1,
               "frame pixel " + pixel)
        const plainRow = findChild(controls, "controlRow")
        const plain = plainRow.item.mapToItem(scene, 0, plainRow.item.height / 2)
        const other = image.pixel(Math.round(plain.x), Math.round(plain.y))
        verify(Math.abs(other.r - 1.0) > 0.1 || other.b > 0.1, "plain frame pixel " + other)
    }

    // A value reads whole at the label's default width and at one too narrow for it, shown and
    // as a control: the box widens to its widest row, the value and the unit lie inside their
    // row's frame and apart.
    function test_valueWhole_data() {
        return [
            { tag: "display, default width", mode: FlowSheet.Normal, value: 50.25, width: 40 },
            { tag: "control, default width", mode: FlowSheet.Control, value: 50.25, width: 40 },
            { tag: "control, 12 digits", mode: FlowSheet.Control, value: -123456789012,
              width: 40 },
            { tag: "control, caption", mode: FlowSheet.Control, value: 50.25, width: 60,
              caption: true },
            { tag: "control, wide label", mode: FlowSheet.Control, value: 50.25, width: 200 },
        ]
    }

    function test_valueWhole(data) {
        FlowSheet.createNewSheet("Whole")
        testCase.page = FlowSheet.activeSheetSpace
        FlowSheet.currentMode = data.mode
        const temperature = fixture.parameter("Temperature", data.value, "°C")
        const s = testCase.page.createNewSymbol("Valve", Qt.point(100, 100))
        testCase.symbols.push(s)
        s.componentName = "Heater"
        s.label.width = data.width
        s.label.showLabels = data.caption ?? false
        s.controlParameter = temperature
        const space = createTemporaryObject(symbolSpaceComponent, scene, { x: 300, y: 100 })
        const box = createTemporaryObject(boxComponent, space, { symbolData: s })
        const row = findChild(box, "controlRow")
        tryCompare(row, "status", Loader.Ready)
        const control = row.item
        compare(fileOf(row), data.mode === FlowSheet.Control ? "ParameterTextControl.qml"
                                                             : "ParameterTextView.qml")
        const value = findChild(control, "value")
        const unit = findChild(control, "unit")
        tryVerify(() => value.text !== "")
        waitForRendering(scene)
        grabImage(scene).save(screenshotDir + "/labelbox-value-" + data.tag.replace(/\W+/g, "-")
                              + ".png")
        verify(box.width >= data.width)
        compare(control.width, box.width)
        const frame = { x: 0, y: 0, w: control.width, h: control.height }
        const inControl = item => {
            const p = item.mapToItem(control, 0, 0)
            // The painted text, whichever way it is aligned in its item.
            const left = p.x + (item.horizontalAlignment === Text.AlignRight
                                ? item.width - item.paintedWidth : 0)
            return { x: left, y: p.y, w: item.paintedWidth, h: item.height }
        }
        const v = inControl(value)
        const u = inControl(unit)
        verify(value.paintedWidth <= value.width + 0.5,
               value.text + " " + value.paintedWidth + " > " + value.width)
        verify(v.x >= frame.x + 1 && v.x + v.w <= frame.w - 1, JSON.stringify([v, frame]))
        verify(unit.visible)
        verify(u.x >= v.x + v.w && u.x + u.w <= frame.w - 1, JSON.stringify([v, u, frame]))
        if (data.width >= 200)
            compare(box.width, data.width)
    }

    function fileOf(loader) {
        const source = String(loader.source)
        return source.slice(source.lastIndexOf("/") + 1)
    }

    // The outline draws what Rectangle draws at every zoom of a page, from a whole page in view
    // to a close look, and leaves the inside of the box untouched.
    function test_outlineDrawnAsRectangle_data() {
        return [
            { tag: "scale 1", scale: 1 },
            { tag: "scale 0.4, a whole page", scale: 0.4 },
            { tag: "scale 0.15", scale: 0.15 },
            { tag: "scale 2.5", scale: 2.5 },
            { tag: "scale 1, fractional size", scale: 1, width: 93.5, height: 36.25 },
        ]
    }

    function test_outlineDrawnAsRectangle(data) {
        const pair = createTemporaryObject(outlinePairComponent, scene, {
                                               outlineScale: data.scale,
                                               boxWidth: data.width ?? 100,
                                               boxHeight: data.height ?? 37 })
        waitForRendering(scene)
        const image = grabImage(scene)
        const a = pair.outlineFrame.mapToItem(scene, 0, 0)
        const b = pair.rectangleFrame.mapToItem(scene, 0, 0)
        let worst = 0
        let total = 0
        let inked = 0
        for (let y = 0; y < pair.outlineFrame.height; ++y) {
            for (let x = 0; x < pair.outlineFrame.width; ++x) {
                const p = image.pixel(a.x + x, a.y + y)
                const q = image.pixel(b.x + x, b.y + y)
                const d = Math.max(Math.abs(p.r - q.r), Math.abs(p.g - q.g), Math.abs(p.b - q.b))
                worst = Math.max(worst, d)
                total += d
                if (q.r < 0.99)
                    ++inked
            }
        }
        const mean = total / (pair.outlineFrame.width * pair.outlineFrame.height)
        verify(inked > 0, "Rectangle drew nothing")
        verify(worst < 0.2, "largest difference " + worst)
        verify(mean < 0.005, "mean difference " + mean)
        // Inside the line the white ground shows through.
        const inside = image.pixel(a.x + pair.outlineFrame.width / 2, a.y + pair.outlineFrame.height / 2)
        compare(Qt.colorEqual(inside, "white"), true, "inside " + inside)
    }
}
