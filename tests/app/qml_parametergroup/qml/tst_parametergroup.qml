import QtQuick
import QtTest
import zel.core
import zel.utils
import app.core
import app.bottompanel

TestCase {
    id: testCase

    name: "ParameterGroup"
    when: windowShown
    visible: true
    width: 800
    height: 600

    Component {
        id: groupComponent

        ParameterGroupDelegate {
            width: 700
            height: 400
            parentWidth: 700
        }
    }

    function section(name) {
        const list = ParameterSectionList.sections
        for (let i = 0; i < list.length; ++i) {
            if (list.get(i).name === name)
                return list.get(i)
        }
        return null
    }

    function names(name) {
        const found = section(name)
        if (!found)
            return null
        const result = []
        for (let i = 0; i < found.parameters.length; ++i)
            result.push(found.parameters.get(i).name)
        return result
    }

    function makeGroup(title, props) {
        const found = section(title)
        const group = createTemporaryObject(groupComponent, testCase, Object.assign({
            title: title, model: found ? found.parameters.model : null }, props || {}))
        // The flow places its rows when it is polished, before the next frame.
        waitForRendering(group)
        return group
    }

    function items(group) {
        const grid = findChild(group, "contentGrid")
        return Array.prototype.filter.call(grid.children, c => c.objectName === "parameterItem")
    }

    function itemOf(group, name) {
        return items(group).find(item => item.modelData && item.modelData.name === name)
    }

    function init() {
        ParamSelectionModel.clear()
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        dragInjector.leave()
        seams.destroyAll()
        ParameterSectionList.removeEmptySections()
    }

    function test_header_data() {
        return [
            { tag: "named", title: "Mixing", label: "Mixing" },
            { tag: "unnamed", title: "", label: "Unsorted" },
            { tag: "markup stays text", title: "<b>Hot</b>", label: "<b>Hot</b>" },
        ]
    }

    function test_header(data) {
        seams.parameter("p", data.title)
        const group = makeGroup(data.title)
        const label = findChild(group, "titleLabel")
        const field = findChild(group, "titleEditField")
        compare(group.header.height, 24)
        compare(group.header.width, group.width)
        verify(Qt.colorEqual(group.header.color, group.palette.highlight))
        compare(label.text, data.label)
        compare(label.textFormat, Text.PlainText)
        verify(label.visible)
        verify(!field.visible)
        group.parentEditMode = true
        verify(!label.visible)
        verify(field.visible)
        compare(field.text, data.title)
    }

    function test_renameByTitleField_data() {
        return [
            { tag: "to a new name", from: "A", to: "C", sections: ["C"], gone: "A" },
            { tag: "unnamed gets a name", from: "", to: "Z", sections: ["Z"], gone: "" },
            { tag: "merge", from: "A", to: "B", sections: ["B"], gone: "A" },
            { tag: "unchanged text", from: "A", to: "A", sections: ["A"], gone: null },
        ]
    }

    function test_renameByTitleField(data) {
        seams.parameter("p1", data.from)
        seams.parameter("p2", "B")
        const group = makeGroup(data.from, { parentEditMode: true })
        const field = findChild(group, "titleEditField")
        field.forceActiveFocus()
        field.text = data.to
        keyClick(Qt.Key_Return)
        // Accepting marks the project for saving, also when nothing changed.
        verify(ProjectManager.shouldSave)
        for (const name of data.sections)
            verify(names(name).indexOf("p1") !== -1)
        compare(Context.lookupByName("p1").section, data.to)
        if (data.gone !== null && data.gone !== "")
            compare(section(data.gone), null)
    }

    function test_focusLossRestoresTitle() {
        seams.parameter("p1", "A")
        const group = makeGroup("A", { parentEditMode: true })
        const field = findChild(group, "titleEditField")
        field.forceActiveFocus()
        field.text = "Typed"
        mouseClick(findChild(itemOf(group, "p1"), "draggable"), 5, 5)
        compare(field.text, "A")
        verify(!ProjectManager.shouldSave)
        compare(names("A"), ["p1"])
        // Also after the field stopped following the title by binding.
        field.forceActiveFocus()
        field.text = "More"
        group.title = "Renamed elsewhere"
        field.focus = false
        compare(field.text, "Renamed elsewhere")
    }

    // Clicks in edit mode: Ctrl alone toggles, anything else makes the row the only one.
    function test_clicks_data() {
        return [
            { tag: "plain", modifiers: Qt.NoModifier, expected: ["b"] },
            { tag: "ctrl adds", modifiers: Qt.ControlModifier, expected: ["a", "c", "b"] },
            { tag: "ctrl on selected removes", modifiers: Qt.ControlModifier, on: "a",
              expected: ["c"] },
            { tag: "shift replaces", modifiers: Qt.ShiftModifier, expected: ["b"] },
            { tag: "ctrl+shift replaces", modifiers: Qt.ControlModifier | Qt.ShiftModifier,
              expected: ["b"] },
        ]
    }

    function test_clicks(data) {
        for (const name of ["a", "b", "c"])
            seams.parameter(name, "S")
        const group = makeGroup("S", { parentEditMode: true })
        ParamSelectionModel.select("a")
        ParamSelectionModel.select("c")
        mouseClick(findChild(itemOf(group, data.on || "b"), "draggable"), 5, 5, Qt.LeftButton,
                   data.modifiers)
        compare(ParamSelectionModel.list(), data.expected)
        for (const item of items(group)) {
            compare(findChild(item, "selectionRect").visible,
                    data.expected.indexOf(item.modelData.name) !== -1, item.modelData.name)
        }
        const rect = findChild(itemOf(group, data.expected[0]), "selectionRect")
        verify(Qt.colorEqual(rect.color, "#60004080"))
        compare(rect.radius, 2)
    }

    function test_rowsLiveOnlyOutsideEditMode() {
        seams.parameter("a", "S")
        const group = makeGroup("S")
        const item = itemOf(group, "a")
        const area = findChild(item, "draggable")
        verify(!area.enabled)
        mouseClick(area, 5, 5)
        verify(ParamSelectionModel.isEmpty())
        group.parentEditMode = true
        verify(area.enabled)
        compare(area.supportedActions, Qt.CopyAction | Qt.MoveAction)
    }

    // A row draws its value until it is entered; hovering, pressing or Tab makes the field in
    // its place, the same size and text, and the press and Tab give it the keyboard focus. In
    // edit mode, where the rows are disabled, nothing is made.
    function test_fieldMadeWhenEntered_data() {
        return [
            { tag: "hover", focused: false },
            { tag: "hover, with a unit", unit: "bar", focused: false },
            { tag: "hover, with a unit and a value source", unit: "bar", bound: true,
              focused: false },
            { tag: "hover, read only", readOnly: true, focused: false },
            { tag: "press", focused: true },
            { tag: "Tab from the row before", focused: true },
            { tag: "Shift+Tab from the row after", focused: true },
            { tag: "edit mode" },
        ]
    }

    function test_fieldMadeWhenEntered(data) {
        const role = AccountManager.activeRole
        const manual = role.manualControl
        role.manualControl = true
        try {
            fieldMadeWhenEntered(data)
        } finally {
            role.manualControl = manual
        }
    }

    function fieldMadeWhenEntered(data) {
        // The pointer of the case before may still rest where the new row comes; a row made under
        // it would be entered before it was ever looked at.
        mouseMove(testCase, testCase.width - 1, testCase.height - 1)
        seams.parameter("a", "S")
        const p = seams.parameter("b", "S")
        seams.parameter("c", "S")
        p.value = 2.5
        if (data.unit)
            p.createComponent(Parameter.CID_Gui).unit = data.unit
        if (data.readOnly)
            p.createComponent(Parameter.CID_Gui).readOnly = true
        let source = null
        if (data.bound) {
            source = p.createComponent(Parameter.CID_Binding)
            compare(p.valueSource, source)
        }
        const group = makeGroup("S", { parentEditMode: data.tag === "edit mode" })
        const item = itemOf(group, "b")
        const face = findChild(item, "fieldFace")
        verify(face)
        compare(findChild(item, "textField"), null)
        const display = p.createComponent(Parameter.CID_Gui).display
        verify(display !== "")
        tryCompare(findChild(face, "faceText"), "text", display)
        // The unit and the badge are made only for a face that shows them.
        compare(findChild(face, "faceUnit") !== null, data.unit !== undefined)
        compare(findChild(face, "faceBadge") !== null, data.bound === true)
        if (source) {
            // The badge goes with the value source and comes back with it.
            p.valueSource = null
            tryVerify(() => findChild(face, "faceBadge") === null)
            p.valueSource = source
            verify(findChild(face, "faceBadge"))
        }
        waitForRendering(face)
        const drawn = grabImage(face)
        if (data.tag.startsWith("hover")) {
            mouseMove(face, 5, 5)
            waitForRendering(face)
            const shown = grabImage(face)
            let differ = 0
            for (let x = 0; x < drawn.width; ++x) {
                for (let y = 0; y < drawn.height; ++y) {
                    if (!Qt.colorEqual(drawn.pixel(x, y), shown.pixel(x, y)))
                        ++differ
                }
            }
            compare(differ, 0)
        } else if (data.tag === "press") {
            mouseClick(face, 5, 5)
        } else if (data.tag === "edit mode") {
            mouseMove(face, 5, 5)
            mouseClick(face, 5, 5)
            compare(findChild(item, "textField"), null)
            return
        } else {
            const from = data.tag.startsWith("Shift") ? "c" : "a"
            findChild(itemOf(group, from), "fieldFace").forceActiveFocus()
            verify(findChild(itemOf(group, from), "textField").activeFocus)
            keyClick(Qt.Key_Tab, from === "c" ? Qt.ShiftModifier : Qt.NoModifier)
        }
        const field = findChild(item, "textField")
        verify(field)
        compare(field.text, display)
        compare(field.readOnly, data.readOnly === true)
        compare(field.activeFocus, data.focused)
        compare(field.width, face.width)
        compare(field.height, face.height)
        verify(!findChild(face, "faceFrame").visible)
    }

    function payload(data) {
        return JSON.parse(ZelQml.byteArrayToString(data[MimeType.parameters]))
    }

    function test_dragData() {
        for (const name of ["a", "b"])
            seams.parameter(name, "S")
        seams.parameter("other", "T")
        const group = makeGroup("S", { parentEditMode: true })
        ParamSelectionModel.select("other")
        ParamSelectionModel.select("q\"uote")
        ParamSelectionModel.select("a")

        // A selected row drags every selected name, those of other groups too, compactly.
        const data = findChild(itemOf(group, "a"), "draggable").startDrag()
        compare(Object.keys(data), [MimeType.parameters])
        compare(ZelQml.byteArrayToString(data[MimeType.parameters]),
                "[\"other\",\"q\\\"uote\",\"a\"]")

        // A row that is not selected is dragged alone and becomes the selection.
        compare(payload(findChild(itemOf(group, "b"), "draggable").startDrag()), ["b"])
        compare(ParamSelectionModel.list(), ["b"])
    }

    function test_drop_data() {
        const parameters = "application/x.zel.parameters"
        const shift = Qt.ShiftModifier
        return [
            { tag: "move", mime: { [parameters]: "[\"a\",\"b\"]" }, modifiers: shift,
              action: Qt.MoveAction, moved: ["a", "b"] },
            { tag: "copy", mime: { [parameters]: "[\"a\"]" }, modifiers: Qt.ControlModifier,
              action: Qt.CopyAction, moved: ["a"] },
            { tag: "missing names skipped", mime: { [parameters]: "[\"nope\",\"b\"]" },
              modifiers: shift, action: Qt.MoveAction, moved: ["b"] },
            { tag: "numbers", mime: { [parameters]: "[1,2]" }, modifiers: shift,
              action: Qt.MoveAction, moved: [] },
            { tag: "objects", mime: { [parameters]: "[{\"a\":1},[\"a\"]]" }, modifiers: shift,
              action: Qt.MoveAction, moved: [] },
            { tag: "invalid JSON", mime: { [parameters]: "[\"a\"" }, modifiers: shift,
              warning: /Parameter drop refused/ },
            { tag: "object", mime: { [parameters]: "{\"0\":\"a\"}" }, modifiers: shift,
              warning: /Parameter drop refused: not a list/ },
            { tag: "5 MiB", mime: { [parameters]: "[\"a\"" + " ".repeat(5 * 1024 * 1024) + "]" },
              modifiers: shift, warning: /Parameter drop refused: \d+ bytes exceed/ },
            { tag: "other format", mime: { "text/plain": "[\"a\"]" }, modifiers: shift },
            { tag: "link", mime: { [parameters]: "[\"a\"]" },
              modifiers: Qt.ControlModifier | Qt.ShiftModifier },
            // The drop is taken whether or not the group is in edit mode.
            { tag: "outside edit mode", mime: { [parameters]: "[\"a\"]" }, modifiers: shift,
              editMode: false, action: Qt.MoveAction, moved: ["a"] },
        ]
    }

    function test_drop(data) {
        seams.parameter("a", "From")
        seams.parameter("b", "")
        seams.parameter("t", "Target")
        const group = makeGroup("Target", { parentEditMode: data.editMode !== false })
        ParamSelectionModel.select("a")
        if (data.warning)
            ignoreWarning(data.warning)
        const accepted = dragInjector.dropOn(findChild(group, "dropArea"), 10, 10, data.mime,
                                             data.modifiers)
        const moved = data.moved || []
        compare(accepted, data.action === undefined ? Qt.IgnoreAction : data.action)
        compare(Context.lookupByName("a").section, moved.indexOf("a") !== -1 ? "Target" : "From")
        compare(Context.lookupByName("b").section, moved.indexOf("b") !== -1 ? "Target" : "")
        compare(names("Target"), ["t"].concat(moved).sort())
        compare(ProjectManager.shouldSave, moved.length > 0)
        // An accepted drop clears the selection, also when it moved nothing.
        compare(ParamSelectionModel.isEmpty(), data.action !== undefined)
    }

    function test_dropOnUnnamedAndOnSource() {
        seams.parameter("a", "From")
        seams.parameter("u", "")
        const unnamed = makeGroup("", { parentEditMode: true })
        const mime = { [MimeType.parameters]: "[\"a\"]" }
        compare(dragInjector.dropOn(findChild(unnamed, "dropArea"), 10, 10, mime,
                                    Qt.ShiftModifier), Qt.MoveAction)
        compare(Context.lookupByName("a").section, "")
        compare(names(""), ["a", "u"])

        ProjectManager.shouldSave = false
        ParamSelectionModel.select("a")
        compare(dragInjector.dropOn(findChild(unnamed, "dropArea"), 10, 10, mime,
                                    Qt.ShiftModifier), Qt.MoveAction)
        verify(ProjectManager.shouldSave)
        verify(ParamSelectionModel.isEmpty())
        compare(names(""), ["a", "u"])
    }

    function test_dropHighlight() {
        seams.parameter("a", "S")
        const group = makeGroup("S")
        const rect = findChild(group, "dropRectangle")
        dragInjector.enter(findChild(group, "dropArea"), 10, 10, { "text/plain": "x" })
        verify(Qt.colorEqual(rect.color, "transparent"))
        group.parentEditMode = true
        verify(Qt.colorEqual(rect.color, "#30303030"))
        dragInjector.leave()
        verify(Qt.colorEqual(rect.color, "transparent"))
        // Another format lights the group too, but its drop is refused.
        compare(dragInjector.dropOn(findChild(group, "dropArea"), 10, 10, { "text/plain": "a" }),
                Qt.IgnoreAction)
    }

    function test_hiddenParameters() {
        const shown = seams.parameter("a", "S")
        const hidden = seams.parameter("b", "S")
        seams.setShown(hidden, false)
        const group = makeGroup("S")
        const item = itemOf(group, "b")
        verify(!item.visible)
        compare(item.children[2].param, null)
        const height = findChild(group, "contentGrid").implicitHeight
        group.showHidden = true
        verify(item.visible)
        compare(item.children[2].param, hidden)
        tryVerify(() => findChild(group, "contentGrid").implicitHeight > height)
        compare(itemOf(group, "a").children[2].param, shown)
    }

    function test_emptyGroup() {
        const group = createTemporaryObject(groupComponent, testCase, { title: "Empty",
                                                                       model: null })
        compare(group.contentItem.children[0].implicitHeight, 24)
        compare(group.contentItem.children[0].implicitWidth, group.header.implicitWidth)
    }
}
