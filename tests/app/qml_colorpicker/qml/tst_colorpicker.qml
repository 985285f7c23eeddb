import QtQuick
import QtQuick.Controls
import QtTest
import zel.color
import zel.serialize
import app.core
import app.dialogs

TestCase {
    id: testCase
    name: "ColorPicker"
    visible: true
    when: windowShown
    width: 900
    height: 900

    property QtObject picker: null
    property QtObject watched: null
    property var calls: []

    // Another kind of drag, as the object lists start, with the custom swatches' own key.
    Rectangle {
        id: foreignDrag
        width: 10
        height: 10
        color: "orange"
        Drag.keys: ["application/x-zel-custom-color"]
        Drag.hotSpot.x: 5
        Drag.hotSpot.y: 5
    }

    function initTestCase() {
        // What a new run of the program starts with.
        compare(Project.colorSaturation, 50)
        compare(Project.colorHistory.length, 0)
    }

    function init() {
        // A script error in a handler shows only as a warning.
        failOnWarning(/.+/)
        calls = []
        Project.colorHistory = []
        Project.colorSaturation = 50
        while (Project.colorEntries.length > 0)
            Project.colorEntries.remove(0)
    }

    function cleanup() {
        if (picker && picker.opened)
            picker.reject()
        tryVerify(() => popupCount() === 0)
    }

    function popupCount() {
        let count = 0
        for (let i = 0; i < Overlay.overlay.children.length; ++i)
            count += String(Overlay.overlay.children[i]).startsWith("QQuickPopupItem") ? 1 : 0
        return count
    }

    function open(color) {
        picker = ZelDialogs.showColorPickerDialog(testCase, color,
                d => calls.push("accept:" + Colors.hexCode(d.selectedColor)),
                d => calls.push("cancel:" + Colors.hexCode(d.selectedColor)))
        verify(picker)
        tryCompare(picker, "opened", true)
        waitForRendering(testCase)
        return picker
    }

    // The item named `name`, placed: swatches that a model change has just made stand where
    // their grid or flow puts them only once it has laid them out.
    function item(name) {
        const found = findChild(picker.contentItem, name)
        verify(found, name)
        for (let above = found.parent; above && above !== picker.contentItem;
             above = above.parent)
            tryVerify(() => !isPolishScheduled(above), 5000, "laid out: " + name)
        return found
    }

    function hexes(colors) {
        return Array.from(colors).map(color => Colors.hexCode(color))
    }

    function entry(name, color) {
        const made = JsonContext.constructFromJson("ColorEntry", { name: name, color: color },
                                                   null)
        Project.colorEntries.append(made)
        return made
    }

    function entryNames() {
        const names = []
        for (let i = 0; i < Project.colorEntries.length; ++i)
            names.push(Project.colorEntries.get(i).name)
        return names
    }

    // The input dialog the picker opened, once it has its field.
    function inputField() {
        tryVerify(() => findChild(Overlay.overlay, "inputField") !== null)
        const field = findChild(Overlay.overlay, "inputField")
        tryVerify(() => field.activeFocus)
        return field
    }

    // Ends the editing of the hex field as the user does, with what a paste would leave there.
    function enterText(text) {
        const field = item("hexField")
        field.forceActiveFocus()
        field.remove(0, field.length)
        field.insert(0, text)
        keyClick(Qt.Key_Return)
        return field
    }

    // As the user clicks: the pointer comes to the middle first, and hovers it.
    function click(target) {
        mouseMove(target, target.width / 2, target.height / 2)
        mouseClick(target)
    }

    function isHighlighted(swatch) {
        return Qt.colorEqual(swatch.visualItem.border.color, swatch.visualItem.palette.highlight)
    }

    function test_frame() {
        open("#336699")
        compare(picker.title, "Select a color")
        verify(picker.modal)
        compare(picker.resizable, false)
        compare(picker.standardButtons, Dialog.Ok | Dialog.Cancel)
        compare(picker.selectedCustomIndex, -1)
        const chroma = item("chroma")
        compare([chroma.from, chroma.to, chroma.stepSize, chroma.value], [0, 100, 10, 50])
        compare(chroma.snapMode, Slider.SnapAlways)

        // Four rows of palette, one of greys, then transparent and "default".
        const grid = item("swatchGrid")
        let cells = 0
        for (let i = 0; i < grid.children.length; ++i)
            cells += grid.children[i].objectName !== "" ? 1 : 0
        compare(cells, 82)
        for (let index = 0; index < 64; ++index) {
            const swatch = item("palette:" + index)
            const row = Math.floor(index / 16)
            const column = index % 16
            compare([swatch.x, swatch.y, swatch.width, swatch.height],
                    [column * 24, row * 24, 24, 24], "palette " + index)
            const l = Math.pow((row + 0.5) / 4, 1 / 2.2) * 100
            const h = column / 16 * 2 * Math.PI
            verify(Colors.colorFuzzyEqual(swatch.color,
                                          Colors.srlab2(l, 50 * Math.cos(h), 50 * Math.sin(h))),
                   "palette " + index)
        }
        for (let index = 0; index < 16; ++index) {
            const grey = item("grey:" + index)
            compare(grey.y, 4 * 24)
            verify(Colors.colorFuzzyEqual(grey.color, Qt.hsla(0, 0, index / 15, 1)), index)
        }
        compare(Colors.hexCode(item("grey:0").color), "#000000")
        compare(Colors.hexCode(item("grey:15").color), "#ffffff")
        compare([item("transparentSwatch").x, item("transparentSwatch").y], [0, 5 * 24])
        compare([item("invalidSwatch").x, item("invalidSwatch").y], [24, 5 * 24])
        compare(item("transparentSwatch").ToolTip.text, "#00000000")
        compare(item("invalidSwatch").ToolTip.text, "default")
        compare(item("palette:0").ToolTip.text, Colors.hexCode(item("palette:0").color))

        // The checkerboard of the transparent swatch: five columns (made odd), four rows.
        const fill = item("transparentFill")
        compare([fill.width, fill.height, fill.columns, fill.rows], [20, 20, 5, 4])
        const preview = item("previewFill")
        compare([preview.height, preview.rows, preview.width], [16, 3, item("preview").width - 4])
        verify(preview.columns % 2 === 1)
    }

    // The history in the project: newest last, at most 16, an equal colour moved to the end
    // rather than added twice; the opening colour counts, an invalid one adds nothing.
    function test_openingJoinsHistory_data() {
        const sixteen = []
        for (let i = 0; i < 16; ++i)
            sixteen.push("#0000" + (i + 16).toString(16))
        return [
            { tag: "valid", before: [], opening: "#336699", after: ["#336699"] },
            { tag: "already there", before: ["#336699", "#112233"], opening: "#336699",
              after: ["#112233", "#336699"] },
            { tag: "invalid", before: ["#112233"], opening: Colors.invalidColor(),
              after: ["#112233"] },
            { tag: "seventeenth", before: sixteen, opening: "#abcdef",
              after: sixteen.slice(1).concat(["#abcdef"]) },
        ]
    }

    function test_openingJoinsHistory(data) {
        Project.colorHistory = data.before
        open(data.opening)
        compare(hexes(Project.colorHistory), data.after)
        // One swatch per entry, on one row.
        const grid = item("historyGrid")
        for (let i = 0; i < data.after.length; ++i) {
            const swatch = item("history:" + i)
            compare([swatch.x, swatch.y], [i * 24, 0])
            compare(Colors.hexCode(swatch.color), data.after[i])
        }
        compare(findChild(grid, "history:" + data.after.length), null)
    }

    function test_selectionJoinsHistory() {
        open("#336699")
        click(item("grey:0"))
        compare(hexes(Project.colorHistory), ["#336699", "#000000"])
        mouseMove(item("hexField"), 4, 4)
        tryVerify(() => !item("grey:0").containsMouse)
        verify(isHighlighted(item("grey:0")))
        // The colour already chosen: no change, the history stays.
        click(item("grey:0"))
        compare(hexes(Project.colorHistory), ["#336699", "#000000"])

        // A history swatch selects its colour, which moves to the end.
        click(item("history:0"))
        compare(Colors.hexCode(picker.selectedColor), "#336699")
        compare(hexes(Project.colorHistory), ["#000000", "#336699"])
        click(item("grey:0"))
        compare(hexes(Project.colorHistory), ["#336699", "#000000"])

        // The grey of the grey row and the same grey typed are two colours.
        enterText("#000000")
        compare(hexes(Project.colorHistory), ["#336699", "#000000", "#000000"])
        // The pointer away from it: only the selection outlines it.
        mouseMove(item("hexField"), 4, 4)
        tryVerify(() => !item("grey:0").containsMouse)
        verify(!isHighlighted(item("grey:0")))

        // Transparent shows its eight digits; "default" empties the field and is outlined.
        click(item("transparentSwatch"))
        compare(item("hexField").text, "#00000000")
        click(item("invalidSwatch"))
        compare(item("hexField").text, "")
        verify(!Colors.isValid(picker.selectedColor))
        mouseMove(item("hexField"), 4, 4)
        tryVerify(() => !item("invalidSwatch").containsMouse)
        verify(isHighlighted(item("invalidSwatch")))
        compare(hexes(Project.colorHistory), ["#336699", "#000000", "#000000", "#00000000", ""])
    }

    function test_saturation() {
        open("#336699")
        const chroma = item("chroma")
        chroma.forceActiveFocus()
        keyClick(Qt.Key_Left)
        compare(chroma.value, 40)
        compare(Project.colorSaturation, 40)
        // A press on the groove's far end: the last step, never between two.
        mouseClick(chroma, chroma.width - 2, chroma.height / 2)
        compare(chroma.value, 100)
        compare(Project.colorSaturation, 100)
        const l = Math.pow(2.5 / 4, 1 / 2.2) * 100
        const h = 3 / 16 * 2 * Math.PI
        verify(Colors.colorFuzzyEqual(item("palette:35").color,
                                      Colors.srlab2(l, 100 * Math.cos(h), 100 * Math.sin(h))))
        mouseClick(chroma, 1, chroma.height / 2)
        compare(Project.colorSaturation, 0)
        // Without chroma every row is one neutral grey.
        for (let row = 0; row < 4; ++row) {
            const first = item("palette:" + row * 16).color
            verify(Math.abs(first.r - first.g) < 0.01 && Math.abs(first.g - first.b) < 0.01)
            for (let column = 1; column < 16; ++column)
                compare(Colors.hexCode(item("palette:" + (row * 16 + column)).color),
                        Colors.hexCode(first))
        }
        keyClick(Qt.Key_Right)
        compare(Project.colorSaturation, 10)

        // Cancel keeps it; the next picker starts where this one was left.
        picker.reject()
        tryVerify(() => popupCount() === 0)
        open("#336699")
        compare(item("chroma").value, 10)
    }

    // Blank text selects "default", a colour text that colour; anything else changes nothing and
    // stays as typed until the selection changes.
    function test_colorText_data() {
        return [
            { tag: "empty", text: "", selected: "", shown: "" },
            { tag: "blanks", text: "   ", selected: "", shown: "" },
            { tag: "name", text: "red", selected: "#ff0000", shown: "#ff0000" },
            { tag: "name of the selection", opening: "#ff0000", text: "red",
              selected: "#ff0000", shown: "#ff0000" },
            { tag: "alpha first", text: "#80ff0000", selected: "#80ff0000",
              shown: "#80ff0000" },
            { tag: "five digits", text: "#12345", selected: null, shown: "#12345" },
            { tag: "not hexadecimal", text: "#GGGGGG", selected: null, shown: "#GGGGGG" },
            { tag: "script", text: "javascript:", selected: null, shown: "javascript:" },
            { tag: "ten thousand characters", text: "#" + "f".repeat(9999), selected: null,
              shown: "#" + "f".repeat(9999) },
        ]
    }

    function test_colorText(data) {
        const opening = data.opening ?? "#336699"
        open(opening)
        const field = enterText(data.text)
        compare(field.text, data.shown)
        if (data.selected === null) {
            compare(Colors.hexCode(picker.selectedColor), opening)
            compare(hexes(Project.colorHistory), [opening])
            // Still bound: the next selection shows its code.
            click(item("grey:15"))
            compare(field.text, "#ffffff")
            return
        }
        compare(Colors.hexCode(picker.selectedColor), data.selected)
        compare(Colors.isValid(picker.selectedColor), data.selected !== "")
        compare(hexes(Project.colorHistory), data.selected === opening
                ? [opening] : [opening, data.selected])
        click(item("grey:15"))
        compare(field.text, "#ffffff")
    }

    // Add names a new project colour after the selection; a cancelled name adds nothing. The
    // list, not the script engine, owns what was added.
    function test_addColor() {
        open("#336699")
        click(item("addButton"))
        let field = inputField()
        compare(field.text, "")
        keyClick(Qt.Key_Escape)
        tryVerify(() => findChild(Overlay.overlay, "inputField") === null)
        compare(Project.colorEntries.length, 0)

        click(item("addButton"))
        field = inputField()
        keyClick(Qt.Key_P)
        keyClick(Qt.Key_Return)
        tryVerify(() => findChild(Overlay.overlay, "inputField") === null)
        compare(Project.colorEntries.length, 1)
        gc()
        compare(Project.colorEntries.length, 1)
        compare(Project.colorEntries.get(0).name, "p")
        compare(Colors.hexCode(Project.colorEntries.get(0).color), "#336699")
        compare(Colors.hexCode(item("custom:0").color), "#336699")
        compare(picker.selectedCustomIndex, -1)

        // An empty name is kept as it is; the new entry goes last.
        click(item("grey:15"))
        click(item("addButton"))
        inputField()
        keyClick(Qt.Key_Return)
        tryCompare(Project.colorEntries, "length", 2)
        compare(entryNames(), ["p", ""])
        compare(Colors.hexCode(item("custom:1").color), "#ffffff")

        // Cancel leaves the project's colours as they were made.
        picker.reject()
        compare(calls, ["cancel:#ffffff"])
        tryVerify(() => popupCount() === 0)
        compare(Project.colorEntries.length, 2)
    }

    // Plain text in the contrasting colour; the swatch is as wide as the name and 8 more, 24 at
    // the least.
    function test_customSwatch_data() {
        return [
            { tag: "empty name", name: "", color: "#ffffff", text: "black" },
            { tag: "short name on dark", name: "N2", color: "#102030", text: "white" },
            { tag: "markup", name: "<b>bold</b>", color: "#f0f0f0", text: "black" },
            { tag: "thousand characters", name: "m".repeat(1000), color: "#000000",
              text: "white" },
        ]
    }

    function test_customSwatch(data) {
        entry(data.name, data.color)
        open("#336699")
        const swatch = item("custom:0")
        const label = swatch.visualItem.children[0]
        compare(label.text, data.name)
        compare(label.textFormat, Text.PlainText)
        compare(Colors.hexCode(label.color), Colors.hexCode(data.text))
        compare(swatch.width, Math.max(label.implicitWidth + 8, 24))
        compare(swatch.visualItem.width, swatch.width)
        compare(swatch.height, 24)
        if (data.name === "")
            compare(swatch.width, 24)
        else if (data.name.length > 2)
            verify(swatch.width > 24)
    }

    function test_customClickAndRename() {
        entry("one", "#112233")
        entry("two", "#445566")
        open("#336699")
        verify(!item("removeButton").enabled)
        click(item("custom:1"))
        compare(picker.selectedCustomIndex, 1)
        compare(Colors.hexCode(picker.selectedColor), "#445566")
        verify(item("removeButton").enabled)

        // A cancelled rename keeps the name.
        mouseDoubleClickSequence(item("custom:0"))
        let field = inputField()
        compare(field.text, "one")
        keyClick(Qt.Key_Escape)
        tryVerify(() => findChild(Overlay.overlay, "inputField") === null)
        compare(entryNames(), ["one", "two"])

        const before = item("custom:0").width
        mouseDoubleClickSequence(item("custom:0"))
        field = inputField()
        field.selectAll()
        keyClick(Qt.Key_W)
        keyClick(Qt.Key_I)
        keyClick(Qt.Key_D)
        keyClick(Qt.Key_E)
        keyClick(Qt.Key_Return)
        tryVerify(() => findChild(Overlay.overlay, "inputField") === null)
        compare(entryNames(), ["wide", "two"])
        // The swatch follows the new name.
        compare(item("custom:0").visualItem.children[0].text, "wide")
        verify(item("custom:0").width > before)
    }

    // Remove deletes the entry and keeps the position, clamped to the list; a position beyond
    // the end removes nothing.
    function test_remove_data() {
        return [
            { tag: "middle", index: 1, after: ["a", "c"], selected: 1 },
            { tag: "last", index: 2, after: ["a", "b"], selected: 1 },
            { tag: "beyond the end", index: 5, after: ["a", "b", "c"], selected: 2,
              warning: "zel::ObjectListModel::removeImpl Index out of bounds 5" },
        ]
    }

    function test_remove(data) {
        entry("a", "#110000")
        entry("b", "#220000")
        entry("c", "#330000")
        open("#336699")
        if (data.index < 3)
            click(item("custom:" + data.index))
        else
            picker.selectedCustomIndex = data.index
        const selected = picker.selectedColor
        if (data.warning)
            ignoreWarning(data.warning)
        click(item("removeButton"))
        compare(entryNames(), data.after)
        compare(picker.selectedCustomIndex, data.selected)
        verify(Colors.colorFuzzyEqual(picker.selectedColor, selected))
    }

    function test_removeTheOnlyEntry() {
        watched = entry("only", "#123456")
        open("#336699")
        click(item("custom:0"))
        click(item("removeButton"))
        compare(Project.colorEntries.length, 0)
        compare(picker.selectedCustomIndex, -1)
        verify(!item("removeButton").enabled)
        // The list deleted it.
        tryCompare(testCase, "watched", null)
    }

    // Dragging the first of four over the second and then the third swatch moves it along;
    // the carried rectangle rides the drag layer and comes home on release.
    function test_reorderByDrag() {
        for (const name of ["A", "B", "C", "D"])
            entry(name, "#" + name.repeat(6))
        open("#336699")
        picker.selectedCustomIndex = 3
        const flow = item("customFlow")
        const dragged = item("custom:0")
        const face = dragged.visualItem

        function centreOf(swatch) {
            return flow.mapFromItem(swatch, swatch.width / 2, swatch.height / 2)
        }
        let at = centreOf(dragged)
        mousePress(flow, at.x, at.y)
        function moveTo(point) {
            const steps = 6
            const from = at
            for (let i = 1; i <= steps; ++i) {
                mouseMove(flow, from.x + (point.x - from.x) * i / steps,
                          from.y + (point.y - from.y) * i / steps, -1, Qt.LeftButton)
            }
            at = point
        }
        moveTo(centreOf(item("custom:1")))
        tryVerify(() => dragged.drag.active)
        compare(face.parent, item("customItem"))
        tryVerify(() => entryNames().join("") === "BACD")
        tryVerify(() => !isPolishScheduled(flow))
        // The swatch named C, where it stands now.
        moveTo(centreOf(item("custom:2")))
        tryVerify(() => entryNames().join("") === "BCAD")
        mouseRelease(flow, at.x, at.y)
        tryVerify(() => !dragged.drag.active)
        compare(face.parent, dragged)
        compare(dragged.index, 2)
        tryVerify(() => !isPolishScheduled(flow))
        compare([face.x, face.y], [0, 0])
        compare(picker.selectedCustomIndex, 3)
    }

    // A palette swatch is no drag source, and a drag of another kind is ignored.
    function test_otherDragsIgnored() {
        entry("A", "#aa0000")
        entry("B", "#00bb00")
        open("#336699")
        const palette = item("palette:0")
        mousePress(palette, 12, 12)
        for (let x = 14; x <= 60; x += 4)
            mouseMove(palette, x, 12, -1, Qt.LeftButton)
        verify(!palette.drag.active)
        compare(palette.visualItem.parent, palette)
        mouseRelease(palette, 60, 12)

        const target = item("custom:1")
        const start = testCase.mapFromItem(item("custom:0"), 12, 12)
        foreignDrag.x = start.x - 5
        foreignDrag.y = start.y - 5
        foreignDrag.Drag.active = true
        const end = testCase.mapFromItem(target, 12, 12)
        for (let i = 1; i <= 6; ++i) {
            foreignDrag.x = start.x - 5 + (end.x - start.x) * i / 6
            foreignDrag.y = start.y - 5 + (end.y - start.y) * i / 6
            // The drag tells the drop areas of each position in an event of its own.
            wait(0)
        }
        foreignDrag.Drag.active = false
        compare(entryNames(), ["A", "B"])
    }

    // The platform's chooser behind the preview opens on the selection; its choice becomes the
    // selection, its cancel changes nothing.
    function test_preview_data() {
        return [
            { tag: "accepted", accept: true, selected: "#00ff00",
              history: ["#336699", "#00ff00"] },
            { tag: "cancelled", accept: false, selected: "#336699", history: ["#336699"] },
        ]
    }

    function test_preview(data) {
        open("#336699")
        click(item("previewArea"))
        tryCompare(seams.colorDialogsBelow(picker), "length", 1)
        const chooser = seams.colorDialogsBelow(picker)[0]
        compare(chooser.title, "Select a color")
        compare(Colors.hexCode(chooser.selectedColor), "#336699")
        if (data.accept) {
            chooser.selectedColor = "#00ff00"
            chooser.accept()
        } else {
            chooser.reject()
        }
        compare(Colors.hexCode(picker.selectedColor), data.selected)
        compare(hexes(Project.colorHistory), data.history)
        tryVerify(() => popupCount() === 1)
        verify(picker.opened)
    }

    // The opener reads the selection on OK; on Cancel it gets the dialog too, and the project
    // keeps what happened meanwhile.
    function test_opener_data() {
        return [
            { tag: "ok", button: "OK", calls: ["accept:#ffffff"] },
            { tag: "cancel", button: "Cancel", calls: ["cancel:#ffffff"] },
        ]
    }

    function test_opener(data) {
        open("#336699")
        click(item("grey:15"))
        const buttons = picker.footer
        let pressed = null
        for (let i = 0; i < buttons.count; ++i) {
            if (buttons.itemAt(i).text === data.button)
                pressed = buttons.itemAt(i)
        }
        verify(pressed)
        mouseClick(pressed)
        compare(calls, data.calls)
        tryVerify(() => popupCount() === 0)
        compare(hexes(Project.colorHistory), ["#336699", "#ffffff"])
    }
}
