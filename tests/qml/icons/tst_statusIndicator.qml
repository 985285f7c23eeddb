import QtQuick
import QtTest
import app.components

TestCase {
    id: testCase
    name: "StatusIndicator"
    width: 200
    height: 200
    when: windowShown

    Component {
        id: lampComponent

        StatusIndicator {
            x: 50
            y: 50
        }
    }

    function test_default() {
        const lamp = createTemporaryObject(lampComponent, testCase)
        compare(lamp.width, 12)
        compare(lamp.height, 12)
        compare(lamp.radius, 6)
        compare(lamp.color, "#000000")
        compare(lamp.border.width, 0)
        compare(lamp.active, false)
        compare(lamp.hovered, false)
    }

    function test_colour_data() {
        return [
            { tag: "off", active: false, activeColor: undefined, expected: "#000000" },
            { tag: "on", active: true, activeColor: undefined, expected: "#008000" },
            { tag: "on red", active: true, activeColor: "red", expected: "#ff0000" },
            { tag: "off red", active: false, activeColor: "red", expected: "#000000" },
        ]
    }

    function test_colour(data) {
        const lamp = createTemporaryObject(lampComponent, testCase)
        if (data.activeColor !== undefined)
            lamp.activeColor = data.activeColor
        lamp.active = data.active
        compare(lamp.color, data.expected)
    }

    function test_followsChanges() {
        const lamp = createTemporaryObject(lampComponent, testCase, { active: true })
        compare(lamp.color, "#008000")
        lamp.activeColor = "red"
        compare(lamp.color, "#ff0000")
        lamp.active = false
        compare(lamp.color, "#000000")
        lamp.active = true
        compare(lamp.color, "#ff0000")
    }

    function test_radiusSetsSize() {
        const lamp = createTemporaryObject(lampComponent, testCase)
        lamp.radius = 10
        compare(lamp.width, 20)
        compare(lamp.height, 20)
    }

    function test_hoveredIsReadOnly() {
        const lamp = createTemporaryObject(lampComponent, testCase)
        let refused = false
        try {
            lamp.hovered = true
        } catch (e) {
            refused = true
        }
        verify(refused)
        compare(lamp.hovered, false)
    }
}
