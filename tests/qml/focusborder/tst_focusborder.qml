import QtQuick
import QtQuick.Controls.Fusion.impl
import QtTest
import FusionTweaks
import app.dialogs

TestCase {
    id: testCase
    name: "FocusBorder"
    visible: true
    when: windowShown
    width: 300
    height: 200

    TextField {
        id: elsewhere
    }

    // The arrangement of the dialogs: a control that takes no focus, the list its content.
    Control {
        id: framing
        y: 40
        width: 100
        height: 50
        padding: 2
        focusPolicy: Qt.NoFocus
        contentItem: ListView {
            id: list
            model: 3
            delegate: Text { text: index }
        }
        background: FocusBorder {
            id: frame
            control: framing
            visualFocus: list.activeFocus
        }
    }

    function ring() { return findChild(frame, "focusRing") }
    function shadow() { return findChild(frame, "topShadow") }

    function test_looks_data() {
        return [ { tag: "unfocused", focused: false }, { tag: "focused", focused: true } ]
    }

    function test_looks(data) {
        if (data.focused)
            list.forceActiveFocus()
        else
            elsewhere.forceActiveFocus()
        compare(frame.visualFocus, data.focused)
        verify(Qt.colorEqual(frame.color, framing.palette.base))
        compare(frame.radius, 2)
        compare(frame.border.width, 1)
        verify(Qt.colorEqual(frame.border.color,
                             data.focused ? Fusion.highlightedOutline(framing.palette)
                                          : Fusion.outline(framing.palette)))
        compare(ring().visible, data.focused)
        verify(Qt.colorEqual(shadow().color, Fusion.topShadow))
    }

    // The ring is the highlighted outline at alpha 40 of 255.
    function test_ringColour() {
        const outline = Fusion.highlightedOutline(framing.palette)
        const colour = ring().border.color
        const bytes = c => [c.r, c.g, c.b].map(v => Math.round(v * 255))
        compare(bytes(colour), bytes(outline))
        compare(Math.round(colour.a * 255), 40)
        compare(ring().radius, 1.7)
        verify(Qt.colorEqual(ring().color, "transparent"))
    }

    function test_geometry() {
        compare([frame.width, frame.height], [100, 50])
        compare([ring().x, ring().y, ring().width, ring().height], [1, 1, 98, 48])
        compare([shadow().x, shadow().y, shadow().width, shadow().height], [2, 1, 96, 1])
        compare(shadow().border.width, 0)
        framing.width = 60
        compare(ring().width, 58)
        compare(shadow().width, 56)
        framing.width = 100
    }

    // Without a binding of its own, the frame follows the control's focus.
    Component {
        id: plainFrame
        FocusBorder {}
    }

    function test_defaultFollowsControl() {
        const own = plainFrame.createObject(testCase, { control: elsewhere })
        elsewhere.forceActiveFocus()
        compare(own.visualFocus, true)
        list.forceActiveFocus()
        compare(own.visualFocus, false)
        own.destroy()
    }
}
