import QtQuick
import QtTest
import app.flowsheet
import zel.core

TestCase {
    id: testCase

    name: "ParameterDisplays"
    width: 400
    height: 300
    visible: true
    when: windowShown

    Component {
        id: captionComponent

        ParameterLabel {}
    }

    Component {
        id: viewComponent

        ParameterTextView {
            width: 200
            height: 18
        }
    }

    property SheetSpace page: null
    property Symbol symbol: null

    function initTestCase() {
        FlowSheet.createNewSheet("Displays")
        testCase.page = FlowSheet.activeSheetSpace
    }

    function init() {
        fixture.setClock(1000)
        testCase.symbol = testCase.page.createNewSymbol("Valve", Qt.point(200, 200))
    }

    function cleanup() {
        testCase.page.removeElement(testCase.symbol)
        testCase.symbol = null
        seams.clear()
        fixture.clear()
    }

    function guiOf(param) {
        return param.createComponent(Parameter.CID_Gui)
    }

    function makeView(param) {
        return createTemporaryObject(viewComponent, testCase,
                                     { param: param, symbolLabel: testCase.symbol.label })
    }

    function test_caption_data() {
        return [
            { tag: "new label", descriptions: false, labels: false, description: "Flow in",
              text: "", visible: false },
            { tag: "description, none set", descriptions: true, labels: false, description: "",
              text: "", visible: true },
            { tag: "description", descriptions: true, labels: false, description: "Flow in",
              text: "Flow in", visible: true },
            { tag: "both, no description", descriptions: true, labels: true, description: "",
              text: "FIC101", visible: true },
            { tag: "both", descriptions: true, labels: true, description: "Flow in",
              text: "Flow in (FIC101)", visible: true },
            { tag: "name only", descriptions: false, labels: true, description: "Flow in",
              text: "FIC101", visible: true },
            { tag: "markup", descriptions: true, labels: true, description: "<b>hot</b>",
              text: "<b>hot</b> (FIC101)", visible: true },
        ]
    }

    function test_caption(data) {
        const p = fixture.parameter("FIC101", 1.5)
        guiOf(p).description = data.description
        const label = testCase.symbol.label
        label.showDescriptions = data.descriptions
        label.showLabels = data.labels
        const caption = createTemporaryObject(captionComponent, testCase,
                                              { param: p, symbolLabel: label })
        compare(caption.text, data.text)
        compare(caption.visible, data.visible)
        compare(caption.textFormat, Text.PlainText)
        compare(caption.font.pixelSize, 8)
        compare(caption.elide, Text.ElideRight)
        compare(caption.renderType, Text.QtRendering)
        // The row's caption is the same one.
        const view = makeView(p)
        compare(findChild(view, "caption").text, data.text)
        compare(findChild(view, "caption").visible, data.visible)
        // Flags and texts are followed.
        label.showLabels = !data.labels
        label.showDescriptions = !data.descriptions
        compare(caption.visible, !data.labels || !data.descriptions)
    }

    function test_valueAndColour() {
        const p = fixture.parameter("Level", 2.5, "m")
        const gui = guiOf(p)
        const view = makeView(p)
        const value = findChild(view, "value")
        // The GUI data refreshes its display text for a new listener from the event loop.
        tryVerify(() => value.text !== "")
        compare(view.text, gui.display)
        compare(value.text, gui.display)
        compare(value.textFormat, Text.PlainText)
        verify(!value.font.italic)
        // Never set or allocated: the palette's text colour; then the GUI data's colour.
        verify(!gui.color.valid)
        compare(value.color, view.palette.text)
        gui.color = "#123456"
        compare(value.color, Qt.color("#123456"))
        compare(view.color, Qt.color("transparent"))
    }

    function test_unit() {
        const p = fixture.parameter("Pressure", 1.25, "bar")
        const view = makeView(p)
        const unit = findChild(view, "unit")
        const value = findChild(view, "value")
        verify(unit.visible)
        compare(unit.text, guiOf(p).displayUnit)
        compare(unit.textFormat, Text.PlainText)
        // Without a unit the value reaches the row's right margin: no label, no spacing.
        guiOf(p).unit = ""
        verify(!unit.visible)
        tryCompare(value, "width", view.width - 4)
        compare(view.mapFromItem(value, value.width, 0).x, view.width - 2)
        // Markup in a unit is a text like any other.
        guiOf(p).unit = "<i>m3</i>"
        verify(unit.visible)
        compare(unit.text, guiOf(p).displayUnit)
    }

    function test_markupInDisplayText() {
        const p = fixture.parameter("Note", "<img src=\"http://localhost:1/x.png\">")
        guiOf(p).type = 2
        const view = makeView(p)
        const value = findChild(view, "value")
        compare(value.textFormat, Text.PlainText)
        compare(value.text, guiOf(p).display)
    }

    function test_noParameter() {
        const view = makeView(null)
        compare(view.guiData, null)
        compare(view.text, "")
        verify(!findChild(view, "unit").visible)
        compare(findChild(view, "caption").text, "")
        compare(findChild(view, "value").color, view.palette.text)
    }

    function test_guiDataMadeOnFirstShow() {
        const p = fixture.parameter("Fresh", 2.5)
        compare(p.getComponent(Parameter.CID_Gui), null)
        const view = makeView(p)
        const gui = p.getComponent(Parameter.CID_Gui)
        verify(gui !== null)
        compare(view.guiData, gui)
        // Formatted by the defaults of the new GUI data.
        tryVerify(() => view.text !== "")
        compare(view.text, gui.display)
    }

    // Showing a device parameter enrols it with the device's poller, which reads it; the value
    // text follows the published copy, which a change reaches only after a quarter second.
    function test_shownParameterIsPolled() {
        const device = seams.countingDevice()
        const p = device.dummy1
        // Named as a configured device names its parameters; only named ones are polled.
        p.name = "Tank1"
        compare(device.reads(p), 0)
        const view = makeView(p)
        tryVerify(() => device.reads(p) > 0)
        tryVerify(() => view.text !== "")
        const before = view.text
        fixture.advanceClock(1)
        p.value = 42
        fixture.advanceClock(0.1)
        p.value = 43
        // The second change is inside the quarter second after the first one's publication.
        compare(view.text, guiOf(p).display)
        verify(view.text !== before)
        const first = view.text
        fixture.advanceClock(0.25)
        tryVerify(() => view.text !== first)
        compare(view.text, guiOf(p).display)
    }

    // A device switched off makes its value stale at once: greyed, with the reason for the
    // tooltip; switched on again, the value has its colour back.
    function test_staleValueIsGreyed() {
        const device = seams.countingDevice()
        device.objectName = "Dummy"
        const p = device.dummy1
        p.name = "Tank2"
        const view = makeView(p)
        const value = findChild(view, "value")
        tryVerify(() => view.text !== "")
        verify(!view.stale)
        compare(value.color, view.palette.text)
        compare(view.staleNote, "")
        device.readyRequirement = Device.Disabled
        verify(view.stale)
        compare(value.color, view.palette.placeholderText)
        verify(view.staleNote.startsWith("Dummy switched off"), view.staleNote)
        device.readyRequirement = Device.Optional
        verify(!view.stale)
        compare(value.color, view.palette.text)
    }
}
