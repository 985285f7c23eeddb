import QtQuick
import QtTest
import app.core
import app.dashboard

// The views drawn in a real window over a magenta ground, read back pixel by pixel.
TestCase {
    id: testCase
    name: "TileLookPixels"
    visible: true
    when: windowShown
    width: 800
    height: 600

    property var dashboard: null
    readonly property color ground: "#ff00ff"

    Rectangle {
        id: stage
        anchors.fill: parent
        color: testCase.ground
    }

    Component {
        id: listView
        TileDropDownListView {}
    }
    Component {
        id: textView
        TileTextView {}
    }
    Component {
        id: barView
        TileBarView {}
    }

    function grant(rights) {
        const role = AccountManager.newRoleProxy()
        for (const right in rights)
            role[right] = rights[right]
        AccountManager.activeRole.assign(role)
        role.destroy()
    }

    function init() {
        grant({ manualControl: true })
        DashboardManager.clear()
        DashboardManager.newDashboard()
        dashboard = DashboardManager.dashboards.get(0)
    }

    // The views go after this, so the dashboard stays until the next case clears it.
    function cleanup() {
        dashboard = null
        fixture.clear()
        ProjectManager.shouldSave = false
        mouseMove(testCase, 790, 590)
    }

    // The view of a new tile of `type` from `properties`, at (20, 20), 200 by 60 unless given.
    function show(component, type, properties, extra) {
        const json = { "@type": type, "x": 0, "y": 0 }
        for (const key in properties)
            json[key] = properties[key]
        const tile = dashboard.createTile(json)
        const values = { tile: tile, x: 20, y: 20, width: 200, height: 60 }
        for (const key in extra)
            values[key] = extra[key]
        const view = createTemporaryObject(component, stage, values)
        verify(view)
        return view
    }

    // The sum of the channel differences, in 0..765.
    function distance(a, b) {
        return Math.round(255 * (Math.abs(a.r - b.r) + Math.abs(a.g - b.g) + Math.abs(a.b - b.b)))
    }

    function pixelOf(item, x, y) {
        return grabImage(item).pixel(x, y)
    }

    // Retried until a frame shows it.
    function comparePixel(item, x, y, expected) {
        const want = Qt.color(expected)
        let seen = null
        tryVerify(() => distance(seen = pixelOf(item, x, y), want) < 8, 5000,
                  "pixel (" + x + ", " + y + ") is not " + want)
    }

    function test_dropDownStates_data() {
        return [
            { tag: "base", state: "" , factor: 1 },
            { tag: "hover", state: "hover", lighter: 1.25 },
            { tag: "pressed", state: "pressed", darker: 1.25 },
            { tag: "disabled", state: "disabled", darker: 1.5 }
        ]
    }

    function test_dropDownStates(data) {
        if (data.state === "disabled")
            grant({ manualControl: false })
        const view = show(listView, "TileDropDownList", { "color": "#3070b0" })
        view.tile.parameter = fixture.parameter("D1", "", "", 0)
        const box = view.control
        const base = Qt.color("#3070b0")
        const expected = data.lighter ? Qt.lighter(base, data.lighter)
                       : data.darker ? Qt.darker(base, data.darker) : base
        if (data.state === "hover" || data.state === "pressed") {
            mouseMove(box, 100, 30)
            tryVerify(() => box.hovered)
        }
        if (data.state === "pressed")
            mousePress(box, 100, 30)
        compare(box.colorState, data.state)
        comparePixel(view, 3, 3, expected)
        if (data.state === "pressed")
            mouseRelease(box, 100, 30)
        box.popup.close()
    }

    // The ink's box: the pixels that differ clearly from the ground.
    function inkBox(item) {
        const image = grabImage(item)
        const g = Qt.color(testCase.ground)
        let box = { left: item.width, top: item.height, right: -1, bottom: -1 }
        for (let y = 0; y < item.height; y += 1) {
            for (let x = 0; x < item.width; x += 1) {
                if (distance(image.pixel(x, y), g) > 200) {
                    box.left = Math.min(box.left, x)
                    box.right = Math.max(box.right, x)
                    box.top = Math.min(box.top, y)
                    box.bottom = Math.max(box.bottom, y)
                }
            }
        }
        return box
    }

    function test_labelAlignment_data() {
        return [
            { tag: "left top", h: 1, v: 32, column: 0, row: 0 },
            { tag: "centre", h: 4, v: 128, column: 1, row: 1 },
            { tag: "right bottom", h: 2, v: 64, column: 2, row: 2 }
        ]
    }

    // The 300 by 150 tile in thirds: the short text's ink lies in the third each alignment
    // names, across and down.
    function test_labelAlignment(data) {
        const view = show(textView, "TileText", { "text": "Mix", "color": "#000000",
                                                  "horizontalAlignment": data.h,
                                                  "verticalAlignment": data.v },
                          { width: 300, height: 150 })
        let ink = null
        tryVerify(() => (ink = inkBox(view)).right >= 0, 5000, "no ink")
        const centreX = (ink.left + ink.right) / 2
        const centreY = (ink.top + ink.bottom) / 2
        compare(Math.floor(centreX / 100), data.column)
        compare(Math.floor(centreY / 50), data.row)
    }

    function test_bars_data() {
        return [
            { tag: "fill, no border", color: "#20a040", border: false, edge: "#20a040",
              centre: "#20a040" },
            { tag: "fill and border", color: "#20a040", border: true, borderColor: "#0000ff",
              edge: "#0000ff", centre: "#20a040" },
            { tag: "default border colour", color: "#20a040", border: true, edge: "#000000",
              centre: "#20a040" },
            { tag: "transparent fill, border", color: "Transparent", border: true,
              borderColor: "#0000ff", edge: "#0000ff", centre: "#ff00ff" },
            { tag: "project colour", color: "Titlebar", border: false, edge: "#38b6ab",
              centre: "#38b6ab" }
        ]
    }

    function test_bars(data) {
        const properties = { "color": data.color, "border": data.border }
        if (data.borderColor)
            properties.borderColor = data.borderColor
        const view = show(barView, "TileBar", properties)
        comparePixel(view, 100, 30, data.centre)
        comparePixel(view, 0, 30, data.edge)
        comparePixel(view, 100, 59, data.edge)
        // One pixel wide: the next one in is the fill.
        comparePixel(view, 1, 30, data.centre)
    }
}
