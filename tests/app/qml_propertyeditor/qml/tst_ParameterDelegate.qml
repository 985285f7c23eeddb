import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import app.components
import app.core
import app.dialogs
import app.icons
import app.propertyeditor
import zel.core
import zel.serialize
import zel.utils

// The parameter row over real parameters, their display components, bindings and filter
// chains: what each control shows, what it writes and marks, the rules that enable it (the
// lock, the parameter's writability, the hardware-configuration right), the dialogs it opens
// and removal in a list and outside one.
TestCase {
    id: testCase
    name: "ParameterDelegate"
    visible: true
    when: windowShown
    width: 1400
    height: 600

    ViewState.state: ViewStateStorage {}

    property var dialog: null

    Component {
        id: rowComponent
        ListDelegateEditParameter {
            width: 1350
        }
    }
    Component {
        id: listComponent
        ListEditor {
            width: 1350
            hints: ({ subclasses: ["zel::Parameter"] })
        }
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    // Stands in for the device's parameter list: it records what the row hands back.
    QtObject {
        id: owner

        property var destroyed: []
        function destroyParameter(parameter) {
            destroyed.push(parameter)
        }
    }

    function findAll(root, test, found) {
        found = found ?? []
        const children = root?.children ?? []
        for (let i = 0; i < children.length; ++i) {
            if (test(children[i]))
                found.push(children[i])
            findAll(children[i], test, found)
        }
        return found
    }

    function named(root, name) {
        return findAll(root, item => item.objectName === name)[0] ?? null
    }

    function make(json, parent) {
        const object = JsonContext.newContext().constructFromJson("", json, parent ?? testCase)
        verify(object, JSON.stringify(json))
        return object
    }

    function parameter(name) {
        return make({ "@type": "zel::Parameter", "name": name ?? "Flow" })
    }

    function row(p, properties) {
        const made = createTemporaryObject(rowComponent, testCase,
                                           Object.assign({ modelObject: p }, properties ?? {}))
        verify(made)
        return made
    }

    function init() {
        ProjectManager.shouldSave = false
        AccountManager.activeRole.hardwareConfiguration = true
        owner.destroyed = []
    }

    function cleanup() {
        AccountManager.activeRole.hardwareConfiguration = true
        if (dialog)
            dialog.close()
        dialog = null
    }

    function test_controls_data() {
        return [
            { tag: "icon", item: "parameterIcon", glyph: MaterialSymbols.trending_up, size: 20 },
            { tag: "properties", item: "parameterProperties", glyph: MaterialSymbols.settings,
              size: 24, tip: "Show parameter properties" },
            { tag: "binding", item: "parameterBinding", glyph: MaterialSymbols.calculate,
              size: 24, tip: "Enable binding expression. Click again to show its properties "
                             + "or disable the binding." },
            { tag: "filter", item: "parameterFilter", glyph: MaterialSymbols.filter_list,
              size: 24, tip: "Enable and show scale and filter properties" },
            { tag: "visible", item: "parameterVisible", glyph: MaterialSymbols.visibility,
              size: 24 },
            { tag: "read-only", item: "parameterReadOnly", glyph: MaterialSymbols.edit, size: 24 },
            { tag: "lock", item: "parameterLock", glyph: MaterialSymbols.lock_open, size: 24 },
            { tag: "remove", item: "parameterRemove", glyph: MaterialSymbols.close_small,
              size: 24 },
            { tag: "menu", item: "parameterMenuButton", glyph: MaterialSymbols.more_vert,
              size: 20 },
        ]
    }

    // Each control shows its glyph at its size and, where it has one, explains itself while
    // hovered; a new parameter is shown and unlocked.
    function test_controls(data) {
        const r = row(parameter())
        const item = named(r, data.item)
        verify(item, data.item)
        compare(item.text, data.glyph)
        compare(item.font.pixelSize, data.size)
        if (!data.tip)
            return
        compare(item.ToolTip.text, data.tip)
        verify(!item.ToolTip.visible)
        mouseMove(item, item.width / 2, item.height / 2)
        tryVerify(() => item.ToolTip.visible)
        mouseMove(testCase, 1, testCase.height - 1)
    }

    // The caption is the parameter's object name unless the user of the row sets one; empty, it
    // is hidden. Showing the parameter gives it its display component; the value control is the
    // panel's control alone, applying on focus loss; the fields show name and unit.
    function test_captionAndFields() {
        const p = parameter("Feed")
        p.objectName = "flow"
        verify(!p.getComponent(Parameter.CID_Gui))
        const r = row(p)
        verify(r.guiData)
        verify(p.getComponent(Parameter.CID_Gui) === r.guiData)
        r.guiData.unit = "kg/h"
        const caption = named(r, "parameterCaption")
        verify(caption.visible)
        compare(caption.text, "flow")
        compare(caption.Layout.preferredWidth, 100)
        compare(named(r, "parameterName").text, "Feed")
        compare(named(r, "parameterName").placeholderText, "Name")
        compare(named(r, "parameterUnit").text, "kg/h")
        compare(named(r, "parameterUnit").placeholderText, "Unit")
        compare(named(r, "parameterUnit").Layout.preferredWidth, 80)
        verify(!named(r, "parameterGrip").visible)
        const value = r.valueControl
        verify(value)
        compare(value.layout, 1)
        verify(value.acceptOnFocusLoss)
        verify(value.param === p)
        verify(named(r, "parameterValue").width > 0)
        const description = named(r, "parameterDescription")
        verify(description.inlineDescription)
        compare(named(description, "propertyEditTextField").placeholderText, "Description")

        r.objectName = "Feed rate"
        compare(caption.text, "Feed rate")
        r.objectName = ""
        verify(!caption.visible)
    }

    // A caption longer than its 100 pixels ("Setpoint Parameter") reads whole in two lines; a
    // name or description longer than its field shows its start, not its end, until the field
    // is edited, and again when the edit ends.
    function test_longTextsShowTheirStart() {
        const p = parameter("A" + "b".repeat(60) + "END")
        p.objectName = "Setpoint Parameter"
        const r = row(p)
        r.guiData.description = "Start of a description " + "x".repeat(200) + " END"
        waitForRendering(r)
        const caption = named(r, "parameterCaption")
        verify(caption.visible)
        compare(caption.text, "Setpoint Parameter")
        tryCompare(caption, "width", 100)
        verify(!caption.truncated, caption.text)
        verify(caption.contentWidth <= caption.width + 0.5)
        verify(caption.contentHeight <= r.height, caption.contentHeight + " > " + r.height)
        const name = named(r, "parameterName")
        const description = named(named(r, "parameterDescription"), "propertyEditTextField")
        for (const field of [name, description]) {
            verify(field.contentWidth > field.width, field.text)
            tryVerify(() => field.positionToRectangle(0).x >= 0, 5000,
                      field.objectName + " starts at " + field.positionToRectangle(0).x)
        }
        name.forceActiveFocus()
        name.cursorPosition = name.length
        tryVerify(() => name.positionToRectangle(0).x < 0)
        description.forceActiveFocus()
        tryVerify(() => name.positionToRectangle(0).x >= 0)
    }

    function test_name_data() {
        return [
            { tag: "plain", typed: "Feed", stored: "Feed", warns: false },
            { tag: "unchanged", typed: "Flow", stored: "Flow", warns: false },
            { tag: "leading digit", typed: "1feed", stored: "_feed", warns: true },
            { tag: "spaces", typed: "feed rate", stored: "feed_rate", warns: true },
            { tag: "non-ASCII letters", typed: "Durchfluß", stored: "Durchfluß", warns: false },
            { tag: "sign", typed: "m³/h", stored: "m³_h", warns: true },
        ]
    }

    // Every finish writes the name, which the parameter cleans, shows what is stored and marks
    // the project, also when nothing changed.
    function test_name(data) {
        const p = parameter("Flow")
        const r = row(p)
        const field = named(r, "parameterName")
        if (data.warns)
            ignoreWarning(new RegExp("^Name changed to a valid identifier:"))
        field.text = data.typed
        field.editingFinished()
        compare(p.name, data.stored)
        compare(field.text, data.stored)
        verify(ProjectManager.shouldSave)
    }

    // Finishing the unit writes it and marks, also without a change.
    function test_unit() {
        const p = parameter()
        const r = row(p)
        const field = named(r, "parameterUnit")
        field.text = "bar"
        field.editingFinished()
        compare(r.guiData.unit, "bar")
        verify(ProjectManager.shouldSave)
        ProjectManager.shouldSave = false
        field.editingFinished()
        compare(r.guiData.unit, "bar")
        verify(ProjectManager.shouldSave)
    }

    // The first click creates the binding, which becomes the parameter's value source, and shows
    // its editor with the focus at once, without marking the project; the next opens the binding
    // page. Removing the binding elsewhere takes the editor away again.
    function test_binding() {
        const p = parameter()
        const r = row(p)
        const button = named(r, "parameterBinding")
        verify(!button.checked)
        verify(!named(r, "parameterExpression"))
        verify(!named(r, "parameterExpressionScope").visible)
        mouseClick(button)
        const binding = p.getComponent(Parameter.CID_Binding)
        verify(binding)
        verify(p.valueSource === binding)
        verify(button.checked)
        verify(button.highlighted)
        const editor = named(r, "parameterExpression")
        verify(editor)
        verify(editor.target === binding)
        compare(editor.property, "expression")
        verify(named(r, "parameterExpressionScope").visible)
        compare(named(r, "parameterExpressionArrow").text, "←")
        verify(named(editor, "propertyEditExpression").activeFocus)
        verify(!ProjectManager.shouldSave)

        // A second mouse click so soon would be a double click.
        button.clicked()
        dialog = openedDialog(p)
        compare(dialog.initialComponentId, Parameter.CID_Binding)
        verify(p.getComponent(Parameter.CID_Binding) === binding)
        dialog.close()
        dialog = null

        p.destroyComponent(Parameter.CID_Binding)
        verify(!button.checked)
        tryVerify(() => !named(r, "parameterExpression"))
        verify(!named(r, "parameterExpressionScope").visible)
    }

    function test_dialogs_data() {
        return [
            { tag: "properties", item: "parameterProperties", page: -1 },
            { tag: "filters", item: "parameterFilter", page: Parameter.CID_FilterChain },
        ]
    }

    // The dialog of `p` that a click opened.
    function openedDialog(p) {
        let found = null
        tryVerify(() => {
            found = seams.openPopups(testCase.Window.window)
                    .find(popup => popup.parameter === p && popup.opened) ?? null
            return found !== null
        })
        return found
    }

    // The properties and filter buttons open the parameter's dialog on their pages; the filter
    // button lights while the parameter has a filter chain.
    function test_dialogs(data) {
        const p = parameter()
        const r = row(p)
        verify(!named(r, "parameterFilter").checked)
        mouseClick(named(r, data.item))
        dialog = openedDialog(p)
        compare(dialog.initialComponentId, data.page)
        dialog.close()
        dialog = null
        p.createComponent(Parameter.CID_FilterChain)
        verify(named(r, "parameterFilter").checked)
        verify(named(r, "parameterFilter").highlighted)
    }

    // Visibility writes the flag, tells the parameter list and marks; its glyph and colour follow
    // the state and the lock.
    function test_visibility() {
        const p = parameter()
        const r = row(p)
        const toggle = named(r, "parameterVisible")
        verify(r.guiData.visible)
        verify(toggle.checked)
        verify(Qt.colorEqual(toggle.iconColor, r.palette.highlight))
        const rowChanged = createTemporaryObject(spyComponent, testCase, {
            target: Context.namedParameters, signalName: "dataChanged" })
        mouseClick(toggle)
        verify(rowChanged.count > 0)
        verify(!r.guiData.visible)
        verify(!toggle.checked)
        compare(toggle.text, MaterialSymbols.visibility_off)
        verify(Qt.colorEqual(toggle.iconColor, r.palette.buttonText))
        verify(ProjectManager.shouldSave)
        r.guiData.visible = true
        verify(toggle.checked)
        compare(toggle.text, MaterialSymbols.visibility)
        r.guiData.locked = true
        verify(!toggle.enabled)
        verify(Qt.colorEqual(toggle.iconColor, r.palette.disabled.buttonText))
    }

    function test_readOnly_data() {
        return [
            { tag: "writable", writable: true, enabled: true },
            { tag: "not writable", writable: false, enabled: false },
        ]
    }

    // Read-only is open only on a writable parameter; it writes the flag and marks.
    function test_readOnly(data) {
        const p = parameter()
        p.writable = data.writable
        const r = row(p)
        const toggle = named(r, "parameterReadOnly")
        compare(toggle.enabled, data.enabled)
        if (!data.enabled)
            return
        mouseClick(toggle)
        verify(r.guiData.readOnly)
        compare(toggle.text, MaterialSymbols.edit_off)
        verify(ProjectManager.shouldSave)
    }

    function test_rights_data() {
        return [
            { tag: "unlocked, with the right", locked: false, right: true },
            { tag: "unlocked, without the right", locked: false, right: false },
            { tag: "locked, with the right", locked: true, right: true },
            { tag: "locked, without the right", locked: true, right: false },
        ]
    }

    // The lock leaves the properties, the value and the lock usable; the lock and the menu need
    // the hardware-configuration right.
    function test_rights(data) {
        const p = parameter()
        const r = row(p)
        AccountManager.activeRole.hardwareConfiguration = data.right
        if (data.locked)
            mouseClick(named(r, "parameterLock"))
        if (data.locked && !data.right)
            r.guiData.locked = true
        compare(r.guiData.locked, data.locked)
        compare(named(r, "parameterLock").text,
                data.locked ? MaterialSymbols.lock : MaterialSymbols.lock_open)
        compare(named(r, "parameterLock").enabled, data.right)
        compare(named(r, "parameterMenuButton").enabled, !data.locked && data.right)
        for (const item of ["parameterBinding", "parameterFilter", "parameterVisible",
                            "parameterReadOnly", "parameterRemove"])
            compare(named(r, item).enabled, !data.locked, item)
        compare(named(r, "parameterName").readOnly, data.locked)
        compare(named(r, "parameterUnit").readOnly, data.locked)
        compare(named(r, "parameterDescription").editable, !data.locked)
        verify(named(r, "parameterProperties").enabled)
        verify(r.valueControl.enabled)
        if (data.locked && data.right) {
            verify(ProjectManager.shouldSave)
            mouseClick(named(r, "parameterLock"))
            verify(!r.guiData.locked)
        }
    }

    // A locked binding keeps its expression but takes no edits.
    function test_lockedExpression() {
        const p = parameter()
        p.createComponent(Parameter.CID_Binding)
        const r = row(p)
        r.guiData.locked = true
        const editor = named(r, "parameterExpression")
        verify(editor)
        verify(!editor.editable)
        verify(named(editor, "propertyEditExpression").readOnly)
    }

    // Outside a list the question's OK resets the parameter and hands it to the row's owner;
    // cancel does nothing.
    function test_removeOutsideList() {
        const p = parameter("Feed")
        const r = row(p, { parentDelegate: owner })
        r.guiData.unit = "kg"
        let question = r.askRemoval()
        compare(question.title, "Delete")
        compare(question.text, "Are you sure you want to remove this Parameter?")
        question.reject()
        compare(p.name, "Feed")
        verify(!ProjectManager.shouldSave)
        question = r.askRemoval()
        question.accept()
        compare(p.name, "")
        compare(owner.destroyed.length, 1)
        verify(owner.destroyed[0] === p)
        verify(ProjectManager.shouldSave)
    }

    // In a list the row has the grip and the OK removes the item from the list.
    function test_removeInList() {
        const holder = make({ "@type": "zel::ContextGroup", "name": "Holder" })
        const p = make({ "@type": "zel::Parameter", "name": "Level" }, holder)
        holder.deviceTree.append(p)
        const editor = createTemporaryObject(listComponent, testCase, { model: holder.deviceTree })
        const slot = findAll(editor, item => item.objectName === "listEditorSlot")[0]
        tryVerify(() => slot.item !== null)
        const r = slot.item
        verify(r.parameter === p, "the list gives a parameter its own row")
        verify(named(r, "parameterGrip").visible)
        const question = r.askRemoval()
        question.accept()
        compare(holder.deviceTree.length, 0)
        verify(ProjectManager.shouldSave)
    }

    // Without a parameter the fields are empty, the toggles off, and nothing acts or marks.
    function test_withoutParameter() {
        const r = row(null, { parentDelegate: owner })
        verify(r.parameter === null)
        verify(r.guiData === null)
        compare(r.objectName, "")
        compare(named(r, "parameterName").text, "")
        compare(named(r, "parameterUnit").text, "")
        verify(!r.componentValid(Parameter.CID_Binding))
        for (const item of ["parameterVisible", "parameterReadOnly", "parameterLock"]) {
            verify(!named(r, item).checked, item)
            mouseClick(named(r, item))
            verify(!named(r, item).checked, item)
        }
        named(r, "parameterName").text = "X"
        named(r, "parameterName").editingFinished()
        named(r, "parameterUnit").editingFinished()
        mouseClick(named(r, "parameterBinding"))
        mouseClick(named(r, "parameterMenuButton"))
        verify(r.askRemoval() === null)
        verify(r.showProperties() === null)
        compare(owner.destroyed.length, 0)
        verify(!ProjectManager.shouldSave)
    }

    // The menu is made at the first click and kept, with the parameter as its target.
    function test_menu() {
        const p = parameter()
        const r = row(p)
        const button = named(r, "parameterMenuButton")
        mouseClick(button)
        const loader = named(r, "parameterMenuLoader")
        verify(loader.item)
        const menu = loader.item
        verify(menu.target === p)
        tryVerify(() => menu.opened)
        menu.close()
        tryVerify(() => !menu.visible)
        mouseClick(button)
        verify(loader.item === menu)
        tryVerify(() => menu.opened)
        menu.close()
    }
}
