import QtQuick
import QtQuick.Controls
import QtTest
import zel.core
import app.core
import app.dashboard

// The drop-down list tile's view over enumerations from real tables: entries, current entry,
// closed text, the write of a picked key, the look and its colour states.
InputTileCase {
    id: testCase
    name: "DropDownTile"

    // A list on a parameter holding `value`, its entries from `rows`, loaded.
    function listOn(value, rows, properties) {
        const parameter = valued("V1", value)
        inputs.enumerate(parameter, rows)
        const view = viewOf(makeTile("TileDropDownList", parameter, properties || {}))
        tryCompare(view.control, "count", rows.length)
        return view
    }

    readonly property var valves: [[0, "Closed"], [1, "Open"], [2, "Half open"]]

    function test_entriesAndCurrent() {
        const view = listOn(1, valves)
        const box = view.control
        compare(box.textRole, "value")
        compare(box.valueRole, "key")
        compare(box.textAt(0), "Closed")
        compare(box.valueAt(2), 2)
        compare(box.currentIndex, 1)
        compare(box.displayText, "Open")
        compare(findChild(box, "closedText").text, "Open")
        // An outside write moves the box.
        fixture.setValue(view.param, 2)
        compare(box.currentIndex, 2)
        compare(box.displayText, "Half open")
    }

    function test_odd_data() {
        return [
            { tag: "value none of the keys", rows: [[0, "Closed"], [1, "Open"]], value: 7,
              index: -1, text: "7" },
            { tag: "duplicate keys: the first", rows: [[1, "Open"], [1, "Also open"]],
              value: 1, index: 0, text: "Open" },
            { tag: "mixed key types, text", rows: [[0, "Zero"], ["a", "Letter"]], value: "a",
              index: 1, text: "Letter" },
            { tag: "mixed key types, number", rows: [[0, "Zero"], ["a", "Letter"]], value: 0,
              index: 0, text: "Zero" },
            { tag: "markup stays text", rows: [[0, "<b>Shut</b>"]], value: 0, index: 0,
              text: "<b>Shut</b>" }
        ]
    }

    function test_odd(data) {
        const box = listOn(data.value, data.rows).control
        compare(box.currentIndex, data.index)
        compare(box.displayText, data.text)
        const closed = findChild(box, "closedText")
        compare(closed.text, data.text)
        compare(closed.textFormat, Text.PlainText)
    }

    // Without a parameter: no entries, no current entry, no text.
    function test_noParameter() {
        const box = viewOf(makeTile("TileDropDownList", null, {})).control
        compare(box.count, 0)
        compare(box.currentIndex, -1)
        compare(box.displayText, "")
        verify(!box.enabled)
    }

    // A key on the closed box and a pick from the open list write the entry's key; the box
    // follows the enumeration, also when the write does not change the value.
    function test_activation() {
        const view = listOn(0, valves)
        const box = view.control
        box.forceActiveFocus()
        keyClick(Qt.Key_Down)
        compare(view.param.value, 1)
        compare(box.currentIndex, 1)
        box.popup.open()
        tryCompare(box.popup, "opened", true)
        const entry = box.popup.contentItem.itemAtIndex(2)
        verify(entry)
        compare(entry.contentItem.textFormat, Text.PlainText)
        mouseClick(entry)
        compare(view.param.value, 2)
        compare(box.currentIndex, 2)
        tryCompare(box.popup, "visible", false)
        // A refused activation leaves the box on the entry of the value.
        view.param.writable = false
        box.currentIndex = 0
        box.activated(0)
        compare(view.param.value, 2)
        compare(box.currentIndex, 2)
    }

    function test_look() {
        const view = listOn(0, valves, { color: "#204080", textColor: "#ffee00", radius: 6 })
        const box = view.control
        compare(box.padding, 4)
        verify(box.font.bold)
        verify(Qt.colorEqual(box.palette.buttonText, "#ffee00"))
        verify(Qt.colorEqual(findChild(box, "closedText").color, "#ffee00"))
        compare(box.background.radius, 6)
        verify(Qt.colorEqual(box.background.color, "#204080"))
        // The defaults name project colours.
        const plain = viewOf(makeTile("TileDropDownList", null, {}, 300))
        verify(Qt.colorEqual(plain.backgroundColor, Project.colors["Button"]))
        verify(Qt.colorEqual(plain.textColor, Project.colors["Button Text"]))
    }

    // The first state that applies colours the background; disabled wins over hover and press.
    function test_colourStates_data() {
        return [
            { tag: "base", state: "", enabled: true },
            { tag: "hovered", state: "hover", enabled: true },
            { tag: "pressed", state: "pressed", enabled: true },
            { tag: "disabled", state: "disabled", enabled: false, pointer: "away" },
            { tag: "disabled and hovered", state: "disabled", enabled: false, pointer: "over" },
            { tag: "disabled and pressed", state: "disabled", enabled: false, pointer: "press" }
        ]
    }

    function test_colourStates(data) {
        const view = listOn(0, valves, { color: "#2060a0" })
        const box = view.control
        const base = "#2060a0"
        const expected = {
            "": base,
            "hover": Qt.lighter(base, 1.25),
            "pressed": Qt.darker(base, 1.25),
            "disabled": Qt.darker(base, 1.5)
        }[data.state]
        if (!data.enabled)
            grant({ manualControl: false })
        const pointer = data.pointer || (data.state === "" ? "away"
                                         : data.state === "hover" ? "over" : "press")
        if (pointer === "away") {
            mouseMove(testCase, 700, 500)
            tryVerify(() => !box.hovered)
        } else {
            mouseMove(box, 50, 30)
            if (data.enabled)
                tryVerify(() => box.hovered)
            if (pointer === "press")
                mousePress(box, 50, 30)
        }
        compare(box.colorState, data.state)
        verify(Qt.colorEqual(box.background.color, expected),
               box.background.color + " != " + expected)
        if (pointer === "press")
            mouseRelease(box, 50, 30)
        box.popup.close()
        mouseMove(testCase, 700, 500)
    }
}
