import QtQuick
import QtQuick.Controls
import QtTest
import FusionTweaks
import app.automation
import app.automation.delegate
import app.core
import app.dashboard
import app.icons
import zel.automation
import zel.serialize

TestCase {
    id: testCase
    name: "CmdDashboard"
    visible: true
    when: windowShown
    width: 900
    height: 700

    Component {
        id: viewComponent

        Flickable {
            width: 880
            height: 680
            clip: true
            contentWidth: 880
            contentHeight: 6000
        }
    }
    Component {
        id: sequenceComponent

        SequenceDelegate {
            availableWidth: 800
            parentIsSelected: false
        }
    }
    Component {
        id: pageComponent
        AutomationTab {
            // The programs' project entry, which the window keeps beside the page.
            ProgramsEntry {
                dialogParent: testCase
            }
        }
    }

    property var program: null

    function init() {
        Programs.clear()
        DashboardManager.clear()
        StatementTreeSelection.clear()
        seams.setClock(1000)
        testCase.program = Programs.newProgram()
        testCase.program.name = "Boards"
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        for (const dialog of seams.openDialogs(testCase))
            dialog.close()
        StatementTreeSelection.clear()
        Programs.clear()
        DashboardManager.clear()
        testCase.program = null
        ProjectManager.shouldSave = false
    }

    // The catalogue's `command` with `extra` over its parameters (undefined removes a key), read
    // into the program as a stored program holds it, and shown in a sequence view.
    function shown(command, extra) {
        const blueprint = CommandFactory.create(command, testCase)
        const json = JsonContext.newContext().toJson(blueprint)
        for (const key in extra) {
            if (extra[key] === undefined)
                delete json.parameters[key]
            else
                json.parameters[key] = extra[key]
        }
        testCase.program.sequenceFromJson([json])
        const flick = createTemporaryObject(viewComponent, testCase)
        const view = createTemporaryObject(sequenceComponent, flick.contentItem,
                                           { sequence: testCase.program.sequence,
                                             program: testCase.program })
        verify(view)
        const list = findChild(view, "targetList")
        let row = null
        tryVerify(() => {
            for (let i = 0; i < list.children.length; ++i) {
                if (list.children[i] instanceof StatementDelegate)
                    row = list.children[i]
            }
            return row !== null && findChild(row, "contentsLoader").item !== null
        })
        return { view: flick, row: row, editor: findChild(row, "contentsLoader").item,
                 statement: testCase.program.sequence.get(0) }
    }

    function labelTexts(item) {
        const texts = []
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child instanceof Label && child.visible)
                texts.push(child.text)
        }
        return texts
    }

    function dashboardNamed(name) {
        DashboardManager.newDashboard()
        // The manager names each new dashboard alike; the earlier ones are renamed already.
        const dashboard = DashboardManager.find("New Dashboard")
        verify(dashboard)
        dashboard.objectName = name
        return dashboard
    }

    function typeText(text) {
        for (const c of text)
            keyClick(c)
    }

    function pick(box, index) {
        mouseClick(box)
        tryVerify(() => box.popup.opened)
        // The popup opens before its list has made the delegates.
        tryVerify(() => box.popup.contentItem.itemAtIndex(index) !== null)
        const entry = box.popup.contentItem.itemAtIndex(index)
        mouseClick(entry)
        tryVerify(() => !box.popup.visible)
    }

    function test_newStatement_data() {
        return [
            { tag: "SHOW_DASHBOARD", words: ["SHOW DASHBOARD"] },
            { tag: "POPUP_DASHBOARD", words: ["POPUP DASHBOARD", "BUTTONS"] },
        ]
    }

    // From the catalogue: the tune glyph, the words, an empty name field of the dashboards'
    // category with the dashboard glyph on its button and, for the popup, "Ok, Cancel".
    function test_newStatement(data) {
        const s = shown(data.tag, {})
        compare(findChild(s.editor, "icon").text, MaterialSymbols.tune)
        const field = findChild(s.editor, "dashboardField")
        compare(labelTexts(field.parent), data.words)
        compare(field.type, "Dashboard")
        compare(field.property, "dashboard")
        compare(field.text, "")
        compare(field.placeholderText, "")
        compare(field.chooserButton.text, MaterialSymbols.dashboard)
        const box = findChild(s.editor, "buttonsBox")
        if (data.tag === "SHOW_DASHBOARD") {
            compare(box, null)
            return
        }
        compare(box.count, 3)
        compare([0, 1, 2].map(i => box.textAt(i)), ["Ok", "Ok, Cancel", "Yes, No"])
        compare(box.currentText, "Ok, Cancel")
        verify(box.x > field.x)
        verify(!ProjectManager.shouldSave)
    }

    // The box is wide enough for its widest text and the indicator.
    function test_buttonsWidth() {
        const s = shown("POPUP_DASHBOARD", {})
        const box = findChild(s.editor, "buttonsBox")
        const metrics = Qt.createQmlObject("import QtQuick; TextMetrics { text: \"Ok, Cancel\" }",
                                           testCase)
        metrics.font = box.font
        verify(box.width >= Math.ceil(metrics.advanceWidth) + 32, box.width)
        metrics.destroy()
    }

    function test_buttonsPick_data() {
        return [
            { tag: "Yes, No", index: 2, value: 2 },
            { tag: "Ok", index: 0, value: 0 },
        ]
    }

    // A pick stores the number, one undo step, without marking; an undo shows in the box.
    function test_buttonsPick(data) {
        const s = shown("POPUP_DASHBOARD", {})
        const box = findChild(s.editor, "buttonsBox")
        const length = trees.historyLength(testCase.program)
        seams.setClock(2000)
        pick(box, data.index)
        compare(s.statement.parameters.popupMode, data.value)
        compare(box.currentText, data.tag)
        compare(trees.historyLength(testCase.program), length + 1)
        verify(!ProjectManager.shouldSave)
        trees.undo(testCase.program)
        compare(s.statement.parameters.popupMode, 1)
        compare(box.currentText, "Ok, Cancel")
    }

    function test_buttonsStored_data() {
        return [
            { tag: "absent", mode: undefined, index: -1 },
            { tag: "3", mode: 3, index: -1 },
            { tag: "-1", mode: -1, index: -1 },
            { tag: "0", mode: 0, index: 0 },
            { tag: "2", mode: 2, index: 2 },
        ]
    }

    // A stored number outside the modes, or none, shows no entry and is left as stored.
    function test_buttonsStored(data) {
        const s = shown("POPUP_DASHBOARD", { popupMode: data.mode })
        const box = findChild(s.editor, "buttonsBox")
        compare(box.currentIndex, data.index)
        if (data.index < 0)
            compare(box.displayText, "")
        compare(s.statement.parameters.popupMode, data.mode)
    }

    // The saved programs' change check finds a pick that marks nothing itself.
    function test_buttonsChangeCheck() {
        const s = shown("POPUP_DASHBOARD", {})
        verify(createTemporaryObject(pageComponent, testCase))
        verify(ProjectManager.saveProjectToZip(seams.path("boards.zelp")))
        verify(!ProjectManager.isModifiedSinceSave())
        pick(findChild(s.editor, "buttonsBox"), 2)
        ProjectManager.shouldSave = false
        verify(ProjectManager.isModifiedSinceSave())
    }

    function test_typedName_data() {
        return [
            { tag: "SHOW_DASHBOARD" },
            { tag: "POPUP_DASHBOARD" },
        ]
    }

    // Typing stores the text at each keystroke and marks the project; the field finds the
    // dashboard of that name, and a name that matches nothing is kept as typed.
    function test_typedName(data) {
        const tank = dashboardNamed("Tank")
        const s = shown(data.tag, {})
        const field = findChild(s.editor, "dashboardField")
        field.forceActiveFocus()
        tryVerify(() => field.activeFocus)
        typeText("Tan")
        compare(s.statement.parameters.dashboard, "Tan")
        verify(ProjectManager.shouldSave)
        compare(field.value, null)
        typeText("k")
        compare(s.statement.parameters.dashboard, "Tank")
        compare(field.value, tank)
        // A rename leaves the stored name alone; the new name typed finds the dashboard again.
        ProjectManager.shouldSave = false
        tank.objectName = "Reactor"
        compare(s.statement.parameters.dashboard, "Tank")
        verify(!ProjectManager.shouldSave)
        field.selectAll()
        typeText("Reactor")
        compare(s.statement.parameters.dashboard, "Reactor")
        compare(field.value, tank)
        field.selectAll()
        typeText("Nowhere")
        compare(s.statement.parameters.dashboard, "Nowhere")
        compare(field.value, null)
    }

    // The side button's dialog lists the dashboards with the stored one chosen; accepting
    // another stores its name and marks, cancelling stores nothing.
    function test_chooser_data() {
        return [ { tag: "accept", accept: true }, { tag: "cancel", accept: false } ]
    }

    function test_chooser(data) {
        const tank = dashboardNamed("Tank")
        const reactor = dashboardNamed("Reactor")
        const s = shown("POPUP_DASHBOARD", { dashboard: "Tank" })
        const field = findChild(s.editor, "dashboardField")
        compare(field.value, tank)
        mouseClick(field.chooserButton)
        tryVerify(() => seams.openDialogs(testCase).length === 1)
        const dialog = seams.openDialogs(testCase)[0]
        compare(dialog.objectModel, NameRegistry.model("Dashboard"))
        compare(dialog.selectedObject, tank)
        dialog.selectedObject = reactor
        if (data.accept)
            dialog.accept()
        else
            dialog.reject()
        tryVerify(() => seams.openDialogs(testCase).length === 0)
        compare(s.statement.parameters.dashboard, data.accept ? "Reactor" : "Tank")
        compare(ProjectManager.shouldSave, data.accept)
        compare(field.value, data.accept ? reactor : tank)
    }

    function test_frameColours_data() {
        return test_typedName_data()
    }

    // Errors and selection: the one frame of each editor.
    function test_frameColours(data) {
        const s = shown(data.tag, {})
        const frame = findChild(s.editor, "inner")
        verify(Qt.colorEqual(frame.color, s.editor.palette.window))
        s.statement.inactive = true
        verify(Qt.colorEqual(frame.color, s.editor.palette.dark))
        s.statement.error = "Dashboard not found"
        verify(Qt.colorEqual(frame.color, "#ea4a35"))
        compare(frame.ToolTip.text, "Dashboard not found")
        StatementTreeSelection.select(s.statement, 0)
        verify(Qt.colorEqual(frame.color, s.editor.palette.highlight))
    }

    // Drawn: the row's words and the box's entry reach the window.
    function test_drawn() {
        const s = shown("POPUP_DASHBOARD", { dashboard: "Tank" })
        waitForRendering(s.view)
        const box = findChild(s.editor, "buttonsBox")
        verify(trees.inkOver(box, s.editor.palette.window) > 20)
        verify(trees.inkOver(findChild(s.editor, "icon"), s.editor.palette.window) > 10)
    }
}
