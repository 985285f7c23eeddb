import QtQuick
import QtQuick.Controls
import QtTest
import app.icons
import app.propertyeditor

// The component toggle: the function glyph, coloured only by `active`, and the arrow at the
// right edge that follows `checked`.
TestCase {
    id: testCase
    name: "ShowComponentButton"
    visible: true
    when: windowShown
    width: 400
    height: 200

    Component {
        id: buttonComponent
        ShowComponentButton {}
    }

    function test_states_data() {
        return [
            { tag: "unchecked, inactive", checked: false, active: false },
            { tag: "checked, inactive", checked: true, active: false },
            { tag: "unchecked, active", checked: false, active: true },
            { tag: "checked, active", checked: true, active: true },
        ]
    }

    function test_states(data) {
        const button = createTemporaryObject(buttonComponent, testCase,
                                             { checked: data.checked, active: data.active })
        compare(button.text, MaterialSymbols.functions)
        compare(button.font.family, MaterialSymbols.fontFamily)
        compare(button.font.pixelSize, 20)
        const glyph = button.contentItem
        const arrow = button.indicator
        verify(Qt.colorEqual(glyph.color, data.active ? button.palette.highlight
                                                      : button.palette.buttonText))
        verify(Qt.colorEqual(arrow.color, button.palette.buttonText))
        compare(arrow.text, data.checked ? MaterialSymbols.arrow_drop_up
                                         : MaterialSymbols.arrow_drop_down)
        compare(button.implicitWidth, glyph.implicitWidth + button.leftPadding
                + button.rightPadding + arrow.implicitWidth)
        // At its implicit width: the glyph after the left padding, the arrow at the right edge.
        compare(glyph.x, button.leftPadding)
        compare(arrow.x + arrow.width, button.width)
        verify(glyph.x + glyph.implicitWidth <= arrow.x + 0.5)
    }

    // A click toggles the arrow and nothing else.
    function test_click() {
        const button = createTemporaryObject(buttonComponent, testCase)
        verify(!button.checked)
        mouseClick(button)
        verify(button.checked)
        compare(button.indicator.text, MaterialSymbols.arrow_drop_up)
        verify(!button.active)
    }
}
