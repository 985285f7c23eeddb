import QtQuick
import QtTest
import app.components

TestCase {
    id: testCase
    name: "IconButtons"
    visible: true
    when: windowShown
    width: 400
    height: 400

    readonly property color buttonText: "#102030"
    readonly property color highlight: "#a0b0c0"
    readonly property string outlined: MaterialSymbols.fontFamily
    readonly property string filled: MaterialSymbols.fontFamilyForAxes({ "FILL": 1 })

    Component {
        id: flatComponent

        IconFlatButton {
            text: MaterialSymbols.settings
            hoverEnabled: true
            palette.buttonText: testCase.buttonText
            palette.highlight: testCase.highlight
        }
    }
    Component {
        id: roundComponent

        IconRoundButton {
            text: MaterialSymbols.settings
            hoverEnabled: true
            palette.buttonText: testCase.buttonText
            palette.highlight: testCase.highlight
        }
    }
    Component {
        id: toolComponent

        IconToolButton {
            text: MaterialSymbols.settings
            hoverEnabled: true
            palette.buttonText: testCase.buttonText
            palette.highlight: testCase.highlight
        }
    }

    function componentOf(kind) {
        return { flat: flatComponent, round: roundComponent, tool: toolComponent }[kind]
    }

    // Every button sits at the top left; the pointer starts each test away from it.
    function init() {
        mouseMove(testCase, 390, 390)
    }

    function make(kind, properties) {
        const button = createTemporaryObject(componentOf(kind), testCase, properties ?? {})
        waitForRendering(button)
        return button
    }

    function test_fonts() {
        verify(filled !== outlined)
        compare(MaterialSymbols.fontFamilyForAxes({ "FILL": 0, "opsz": 24 }), outlined)
        compare(MaterialSymbols.fontFamilyForAxes({}), outlined)
    }

    // One row per component and state: the glyph's colour ("text", "highlight" or "icon" for a
    // flat button whose iconColor is set) and whether the glyph is filled.
    function test_states_data() {
        const rows = []
        const table = {
            flat: { rest: ["text", false], hovered: ["highlight", false],
                    focused: ["highlight", false], highlighted: ["highlight", true],
                    checked: ["text", true], pressed: ["highlight", false],
                    disabledHighlighted: ["text", true], disabledHovered: ["text", false] },
            round: { rest: ["text", false], hovered: ["text", false], focused: ["text", false],
                     highlighted: ["text", true], checked: ["text", true],
                     pressed: ["text", false], disabledHighlighted: ["text", true],
                     disabledHovered: ["text", false] },
            tool: { rest: ["text", false], hovered: ["text", false],
                    focused: ["highlight", false], highlighted: ["text", false],
                    checked: ["text", false], pressed: ["text", false],
                    disabledHighlighted: ["text", false], disabledHovered: ["text", false] },
        }
        for (const kind in table) {
            for (const state in table[kind]) {
                rows.push({ tag: kind + " " + state, kind: kind, state: state,
                            colour: table[kind][state][0], fill: table[kind][state][1] })
            }
        }
        return rows
    }

    function test_states(data) {
        const button = make(data.kind, { checkable: data.state === "checked" })
        switch (data.state) {
        case "hovered":
            mouseMove(button)
            tryCompare(button, "hovered", true)
            break
        case "focused":
            button.forceActiveFocus(Qt.TabFocusReason)
            verify(button.visualFocus)
            break
        case "highlighted":
            button.highlighted = true
            break
        case "checked":
            button.toggle()
            verify(button.checked)
            break
        case "pressed":
            mouseMove(button)
            mousePress(button)
            verify(button.pressed)
            break
        case "disabledHighlighted":
            button.highlighted = true
            button.enabled = false
            break
        case "disabledHovered":
            button.enabled = false
            mouseMove(button)
            break
        }
        const glyph = button.contentItem
        compare(glyph.color, data.colour === "highlight" ? highlight : buttonText)
        compare(button.fill, data.fill)
        compare(glyph.font.family, data.fill ? filled : outlined)
        compare(button.axes, { "FILL": data.fill ? 1 : 0, "opsz": 24 })
        if (data.state === "pressed")
            mouseRelease(button)
    }

    function test_flatIconColour() {
        const button = make("flat", { iconColor: "#ff0000" })
        compare(button.contentItem.color, Qt.color("#ff0000"))
        mouseMove(button)
        tryCompare(button, "hovered", true)
        compare(button.contentItem.color, highlight)
        mouseMove(testCase, 390, 390)
        tryCompare(button, "hovered", false)
        compare(button.contentItem.color, Qt.color("#ff0000"))
        button.highlighted = true
        button.enabled = false
        compare(button.contentItem.color, Qt.color("#ff0000"))
        // The defaults follow the palette.
        const plain = make("flat")
        plain.palette.buttonText = "#00ff00"
        compare(plain.iconColor, Qt.color("#00ff00"))
        plain.palette.highlight = "#0000ff"
        compare(plain.highlightColor, Qt.color("#0000ff"))
    }

    function test_fillAssigned_data() {
        return [
            { tag: "flat", kind: "flat", fill: false },
            { tag: "round", kind: "round", fill: false },
            { tag: "tool bound", kind: "tool", fill: true },
        ]
    }

    function test_fillAssigned(data) {
        const button = make(data.kind, { checkable: true })
        if (data.kind === "tool")
            button.fill = Qt.binding(() => button.checked)
        else
            button.fill = false
        button.highlighted = true
        mouseClick(button)
        verify(button.checked)
        compare(button.fill, data.fill)
        compare(button.contentItem.font.family, data.fill ? filled : outlined)
    }

    function test_baseSettings_data() {
        return [
            { tag: "flat", kind: "flat", padding: 0, flat: true, background: false,
              hAlign: Text.AlignLeft, vAlign: Text.AlignTop },
            { tag: "round", kind: "round", padding: 0, flat: false, background: true,
              hAlign: Text.AlignHCenter, vAlign: Text.AlignVCenter },
            { tag: "tool", kind: "tool", padding: -1, flat: false, background: true,
              hAlign: Text.AlignHCenter, vAlign: Text.AlignVCenter },
        ]
    }

    function test_baseSettings(data) {
        const button = make(data.kind, { pixelSize: 16 })
        const glyph = button.contentItem
        if (data.padding >= 0)
            compare(button.padding, data.padding)
        compare(button.flat, data.flat)
        compare(button.background !== null, data.background)
        compare(glyph.horizontalAlignment, data.hAlign)
        compare(glyph.verticalAlignment, data.vAlign)
        compare(glyph.renderType, Text.NativeRendering)
        compare(glyph.renderTypeQuality, Text.VeryHighRenderTypeQuality)
        compare(glyph.text, MaterialSymbols.settings)
        compare(glyph.font.pixelSize, 16)
        compare(Object.keys(button.axes).sort(), ["FILL", "opsz"])
        compare(button.axes.opsz, 16)
        // No background for the flat button even when a view asks for a raised one.
        if (data.kind === "flat") {
            button.flat = false
            compare(button.background, null)
        }
        // An empty glyph draws nothing.
        button.text = ""
        compare(glyph.contentWidth, 0)
    }
}
