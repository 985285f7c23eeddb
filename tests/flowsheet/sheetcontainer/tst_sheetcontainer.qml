import QtQuick
import QtQuick.Controls
import QtQuick.Window
import QtTest
import app.core
import app.flowsheet
import zel.core
import zel.serialize
import zel.utils

TestCase {
    id: testCase

    name: "SheetSpaceContainer"
    width: 900
    height: 700
    visible: true
    when: windowShown

    // The container's parent: every key the container leaves unaccepted arrives here.
    Item {
        id: host

        property var travelled: []

        x: 30
        y: 40
        width: 800
        height: 600

        // Modifier keys pressed on their own are not counted.
        Keys.onPressed: event => {
            if ([Qt.Key_Shift, Qt.Key_Control, Qt.Key_Alt, Qt.Key_Meta].indexOf(event.key) < 0)
                host.travelled.push(event.key)
            event.accepted = true
        }
    }

    Component {
        id: containerComponent

        SheetSpaceContainer {
            anchors.fill: parent
        }
    }

    // A pop-out window of its own with a further container.
    Component {
        id: windowComponent

        Window {
            property alias container: second

            width: 500
            height: 400
            visible: true

            SheetSpaceContainer {
                id: second

                anchors.fill: parent
                sheetSpace: null
            }
        }
    }

    property SheetSpace page: null
    property var container: null
    property Symbol a: null
    property Symbol b: null
    property Line line: null
    property int cases: 0

    function grant(rights) {
        const role = AccountManager.newRoleProxy()
        for (const right of rights)
            role[right] = true
        AccountManager.activeRole.assign(role)
        role.destroy()
    }

    // Two valves and a line between them on a page of their own, in Edit mode with every right.
    function init() {
        FlowSheet.currentMode = FlowSheet.Normal
        FlowSheet.lockPanZoom = false
        grant(["manualControl", "hardwareConfiguration"])
        FlowSheet.createNewSheet("Container " + testCase.cases++)
        testCase.page = FlowSheet.activeSheetSpace
        testCase.a = testCase.page.createNewSymbol("Valve", Qt.point(100, 100))
        testCase.b = testCase.page.createNewSymbol("Valve", Qt.point(300, 100))
        testCase.line = testCase.page.createNewLine(testCase.a.symbolPoints.get(1))
        testCase.line.replaceRoutePoint(1, testCase.b.symbolPoints.get(0))
        testCase.page.selectAll(false)
        testCase.page.location = Qt.point(0, 0)
        testCase.page.history.clear()
        Clipboard.setData(MimeType.flowsheetSelection, "")
        host.travelled = []
        testCase.container = createTemporaryObject(containerComponent, host,
                                                   { sheetSpace: testCase.page })
        FlowSheet.currentMode = FlowSheet.Edit
        testCase.container.editor.forceActiveFocus()
        verify(testCase.container.editor.activeFocus)
    }

    function cleanup() {
        FlowSheet.currentMode = FlowSheet.Normal
        FlowSheet.lockPanZoom = false
        fixture.clear()
    }

    function cleanupTestCase() {
        grant([])
    }

    function copyPoint(p) {
        return Qt.point(p.x, p.y)
    }

    function symbolCount() {
        return testCase.page.allSymbols.length
    }

    function selectedSymbols() {
        const list = []
        for (let i = 0; i < testCase.page.allSymbols.length; ++i) {
            const s = testCase.page.allSymbols.get(i)
            if (s.selected)
                list.push(s)
        }
        return list
    }

    // The mode and view keys, each with the rights and the state it needs, and whether the
    // parent sees the key afterwards.
    function test_modeKeys_data() {
        const all = ["manualControl", "hardwareConfiguration"]
        return [
            { tag: "V from Edit", key: Qt.Key_V, rights: all, from: FlowSheet.Edit,
              to: FlowSheet.Normal, accepted: true },
            { tag: "V without rights", key: Qt.Key_V, rights: [], from: FlowSheet.Normal,
              to: FlowSheet.Normal, accepted: true },
            { tag: "C with manual control", key: Qt.Key_C, rights: ["manualControl"],
              from: FlowSheet.Normal, to: FlowSheet.Control, accepted: true },
            { tag: "C without the right", key: Qt.Key_C, rights: ["hardwareConfiguration"],
              from: FlowSheet.Normal, to: FlowSheet.Normal, accepted: false },
            { tag: "E enters Edit", key: Qt.Key_E, rights: ["hardwareConfiguration"],
              from: FlowSheet.Normal, to: FlowSheet.Edit, accepted: true },
            { tag: "E leaves Edit", key: Qt.Key_E, rights: ["hardwareConfiguration"],
              from: FlowSheet.Edit, to: FlowSheet.Normal, accepted: true },
            { tag: "E from Control", key: Qt.Key_E, rights: all, from: FlowSheet.Control,
              to: FlowSheet.Edit, accepted: true },
            { tag: "E without the right", key: Qt.Key_E, rights: ["manualControl"],
              from: FlowSheet.Control, to: FlowSheet.Control, accepted: false },
            { tag: "Shift+V", key: Qt.Key_V, modifiers: Qt.ShiftModifier, rights: all,
              from: FlowSheet.Control, to: FlowSheet.Control, accepted: false },
            { tag: "Alt+E", key: Qt.Key_E, modifiers: Qt.AltModifier, rights: all,
              from: FlowSheet.Normal, to: FlowSheet.Normal, accepted: false },
            { tag: "an unknown key", key: Qt.Key_Q, rights: all, from: FlowSheet.Edit,
              to: FlowSheet.Edit, accepted: false },
        ]
    }

    function test_modeKeys(data) {
        grant(data.rights)
        FlowSheet.currentMode = data.from
        testCase.container.editor.forceActiveFocus()
        keyClick(data.key, data.modifiers === undefined ? Qt.NoModifier : data.modifiers)
        compare(FlowSheet.currentMode, data.to)
        compare(host.travelled.length, data.accepted ? 0 : 1)
    }

    // P toggles the lock in every mode; = resets the view only while unlocked and only without
    // a modifier (Shift on layouts that need it, or the keypad's key, pass on).
    function test_viewKeys_data() {
        return [
            { tag: "P locks", key: Qt.Key_P, locked: false, lockedAfter: true, accepted: true },
            { tag: "P unlocks", key: Qt.Key_P, locked: true, lockedAfter: false, accepted: true },
            { tag: "= resets", key: Qt.Key_Equal, locked: false, reset: true, accepted: true },
            { tag: "= while locked", key: Qt.Key_Equal, locked: true, accepted: false },
            { tag: "Shift+=", key: Qt.Key_Equal, modifiers: Qt.ShiftModifier, locked: false,
              accepted: false },
            { tag: "keypad =", key: Qt.Key_Equal, modifiers: Qt.KeypadModifier, locked: false,
              accepted: false },
        ]
    }

    function test_viewKeys(data) {
        for (const mode of [FlowSheet.Normal, FlowSheet.Edit]) {
            host.travelled = []
            FlowSheet.currentMode = mode
            FlowSheet.lockPanZoom = data.locked
            const editor = testCase.container.editor
            editor.scale = 2
            editor.x = -50
            editor.y = -70
            editor.forceActiveFocus()
            keyClick(data.key, data.modifiers === undefined ? Qt.NoModifier : data.modifiers)
            compare(FlowSheet.lockPanZoom, data.lockedAfter === undefined ? data.locked
                                                                           : data.lockedAfter)
            compare(editor.scale, data.reset ? 1 : 2)
            compare(editor.x, data.reset ? 0 : -50)
            compare(editor.y, data.reset ? 0 : -70)
            compare(testCase.page.location, data.reset ? Qt.point(0, 0) : Qt.point(-50, -70))
            compare(host.travelled.length, data.accepted ? 0 : 1)
        }
    }

    // The editing keys act and are accepted in Edit mode only; elsewhere they change nothing
    // and travel on.
    function test_editKeysOutsideEdit_data() {
        return [
            { tag: "Delete", sequence: StandardKey.Delete },
            { tag: "Select All", sequence: StandardKey.SelectAll },
            { tag: "Cut", sequence: StandardKey.Cut },
            { tag: "Paste", sequence: StandardKey.Paste },
            { tag: "Ctrl+D", key: Qt.Key_D, modifiers: Qt.ControlModifier },
            { tag: "Ctrl+Z", key: Qt.Key_Z, modifiers: Qt.ControlModifier },
        ]
    }

    function test_editKeysOutsideEdit(data) {
        testCase.page.selectOne(testCase.a)
        Clipboard.setJson(MimeType.flowsheetSelection, testCase.page.copy(NameRegistry))
        for (const mode of [FlowSheet.Normal, FlowSheet.Control]) {
            FlowSheet.currentMode = mode
            testCase.a.selected = true
            host.travelled = []
            testCase.container.editor.forceActiveFocus()
            if (data.sequence !== undefined)
                keySequence(data.sequence)
            else
                keyClick(data.key, data.modifiers)
            compare(symbolCount(), 2)
            compare(testCase.page.allLines.length, 1)
            compare(host.travelled.length, 1)
        }
    }

    function test_deleteSelectAllCut() {
        testCase.page.selectOne(testCase.a)
        compare(testCase.page.focusItem, testCase.a)
        verify(testCase.container.sidePanel.active)
        keySequence(StandardKey.Delete)
        compare(symbolCount(), 1)
        // The focus element went with the selection, and with it the panel.
        compare(testCase.page.focusItem, null)
        verify(!testCase.container.sidePanel.active)
        keySequence(StandardKey.SelectAll)
        verify(testCase.b.selected)
        // Cut, then paste: the valve comes back 10 right and 10 down of its old place.
        testCase.page.selectOne(testCase.b)
        const before = copyPoint(testCase.b.location)
        keySequence(StandardKey.Cut)
        compare(symbolCount(), 0)
        keySequence(StandardKey.Paste)
        compare(symbolCount(), 1)
        const back = testCase.page.allSymbols.get(0)
        compare(back.className, "Valve")
        compare(back.location, Qt.point(before.x + 10, before.y + 10))
        verify(back.selected)
        compare(host.travelled.length, 0)
    }

    function test_pasteTwiceAndDuplicate() {
        testCase.page.selectOne(testCase.a)
        const start = copyPoint(testCase.a.location)
        keySequence(StandardKey.Copy)
        compare(symbolCount(), 2)
        keySequence(StandardKey.Paste)
        keySequence(StandardKey.Paste)
        compare(symbolCount(), 4)
        // Both copies on one spot, the second alone selected.
        const first = testCase.page.allSymbols.get(2)
        const second = testCase.page.allSymbols.get(3)
        compare(first.location, Qt.point(start.x + 10, start.y + 10))
        compare(second.location, Qt.point(start.x + 10, start.y + 10))
        compare(selectedSymbols(), [second])

        // Ctrl+D copies the current selection each time: the second duplicate is 20 away, and
        // the clipboard keeps what Copy put there.
        const clipboard = JSON.stringify(Clipboard.getJson(MimeType.flowsheetSelection))
        testCase.page.selectOne(testCase.b)
        const bStart = copyPoint(testCase.b.location)
        keyClick(Qt.Key_D, Qt.ControlModifier)
        keyClick(Qt.Key_D, Qt.ControlModifier)
        compare(symbolCount(), 6)
        compare(testCase.page.allSymbols.get(5).location, Qt.point(bStart.x + 20, bStart.y + 20))
        compare(testCase.page.allSymbols.get(4).location, Qt.point(bStart.x + 10, bStart.y + 10))
        compare(JSON.stringify(Clipboard.getJson(MimeType.flowsheetSelection)), clipboard)
        compare(host.travelled.length, 0)
    }

    // One Ctrl+Z takes a whole paste (with its move) away, Ctrl+Y brings it back where it was;
    // the single-record keys step through the records and dump the history.
    function test_undoRedo() {
        // At the start of the history nothing changes, and the keys are still taken.
        keyClick(Qt.Key_Z, Qt.ControlModifier)
        keyClick(Qt.Key_Y, Qt.ControlModifier)
        compare(symbolCount(), 2)

        testCase.page.selectAll(true)
        keyClick(Qt.Key_D, Qt.ControlModifier)
        compare(symbolCount(), 4)
        compare(testCase.page.allLines.length, 2)
        const moved = copyPoint(testCase.page.allSymbols.get(2).location)
        keyClick(Qt.Key_Z, Qt.ControlModifier)
        compare(symbolCount(), 2)
        compare(testCase.page.allLines.length, 1)
        keyClick(Qt.Key_Y, Qt.ControlModifier)
        compare(symbolCount(), 4)
        compare(testCase.page.allSymbols.get(2).location, moved)
        // Past the end: nothing more.
        keyClick(Qt.Key_Y, Qt.ControlModifier)
        compare(symbolCount(), 4)

        // Ctrl+Shift+Z undoes one record only (a part of the move, not the paste), and
        // Ctrl+Shift+Y redoes just that one.
        keyClick(Qt.Key_Z, Qt.ControlModifier | Qt.ShiftModifier)
        compare(symbolCount(), 4)
        keyClick(Qt.Key_Y, Qt.ControlModifier | Qt.ShiftModifier)
        compare(symbolCount(), 4)
        compare(testCase.page.allSymbols.get(2).location, moved)
        keyClick(Qt.Key_Z, Qt.ControlModifier)
        compare(symbolCount(), 2)
        keyClick(Qt.Key_H, Qt.ControlModifier)
        compare(host.travelled.length, 0)
    }

    // A pasted symbol keeps the parameters that exist; the rows of those that are gone leave
    // it inside the paste's own undo step, one warning names them, and redo brings back the
    // same rows.
    function test_pasteNamesMissingParameters() {
        const level = fixture.parameter("feedLevel", 1)
        const gone = fixture.parameter("goneLevel", 2)
        testCase.a.controlParameter = level
        testCase.a.additionalParameters.append(gone)
        testCase.a.additionalParameters.append(level)
        testCase.b.controlParameter = gone
        testCase.page.selectAll(true)
        keySequence(StandardKey.Copy)
        // The original lets go of the deleted parameter; the clipboard still names it.
        fixture.destroyObject(gone)
        compare(testCase.a.additionalParameters.length, 1)
        verify(JSON.stringify(Clipboard.getJson(MimeType.flowsheetSelection)).indexOf("goneLevel@")
               >= 0)

        failOnWarning(/.*/)
        ignoreWarning("[flowsheet] pasted selection names parameters that do not exist: goneLevel")
        keySequence(StandardKey.Paste)
        compare(symbolCount(), 4)
        const rows = s => {
            const list = []
            for (let i = 0; i < s.additionalParameters.length; ++i)
                list.push(s.additionalParameters.get(i))
            return list
        }
        const aCopy = testCase.page.allSymbols.get(2)
        const bCopy = testCase.page.allSymbols.get(3)
        verify(aCopy.controlParameter === level)
        compare(rows(aCopy).length, 1)
        verify(rows(aCopy)[0] === level)
        compare(bCopy.controlParameter, null)
        const moved = copyPoint(aCopy.location)

        keyClick(Qt.Key_Z, Qt.ControlModifier)
        compare(symbolCount(), 2)
        compare(testCase.page.allLines.length, 1)
        keyClick(Qt.Key_Y, Qt.ControlModifier)
        compare(symbolCount(), 4)
        const again = testCase.page.allSymbols.get(2)
        compare(again.location, moved)
        verify(again.controlParameter === level)
        compare(rows(again).length, 1)
        verify(rows(again)[0] === level)
        compare(testCase.page.allSymbols.get(3).controlParameter, null)
        compare(host.travelled.length, 0)
    }

    // What is no flowsheet selection pastes nothing and leaves nothing selected.
    function test_pasteBadClipboard_data() {
        return [
            { tag: "empty", text: "" },
            { tag: "not JSON", text: "Vessel, please" },
            { tag: "an array", text: "[1, 2]" },
            { tag: "symbols not an array", text: "{\"symbols\": 3, \"lines\": []}" },
        ]
    }

    function test_pasteBadClipboard(data) {
        Clipboard.setData(MimeType.flowsheetSelection, data.text)
        testCase.page.selectOne(testCase.a)
        ignoreWarning(/\[flowsheet\].*/)
        keySequence(StandardKey.Paste)
        compare(symbolCount(), 2)
        compare(testCase.page.allLines.length, 1)
        compare(selectedSymbols(), [])
        compare(host.travelled.length, 0)
    }

    // With no page the editing keys pass on and the mode keys still work.
    function test_noPage() {
        testCase.container.sheetSpace = null
        testCase.container.editor.forceActiveFocus()
        Clipboard.setJson(MimeType.flowsheetSelection, testCase.page.copy(NameRegistry))
        keySequence(StandardKey.Paste)
        keySequence(StandardKey.SelectAll)
        compare(host.travelled.length, 2)
        verify(!testCase.a.selected)
        verify(!testCase.container.sidePanel.active)
        testCase.container.editor.x = 40
        compare(testCase.page.location, Qt.point(0, 0))
        keyClick(Qt.Key_V)
        compare(FlowSheet.currentMode, FlowSheet.Normal)
        compare(host.travelled.length, 2)
    }

    // The panel follows the focus element while editing, made anew for every element.
    function test_sidePanel() {
        const panel = testCase.container.sidePanel
        const text = testCase.page.createNewSymbol("TextBox", Qt.point(500, 300))
        verify(!panel.active)
        verify(!panel.visible)

        testCase.page.selectOne(text)
        verify(panel.active)
        verify(panel.visible)
        verify(panel.source.toString().endsWith("propertymenus/TextBoxPopup.qml"))
        compare(panel.item.goalItem, text)

        testCase.page.selectOne(testCase.a)
        verify(panel.source.toString().endsWith("propertymenus/SymbolPopup.qml"))
        const forA = panel.item
        compare(forA.goalItem, testCase.a)
        // Another symbol of the same kind: a new panel.
        testCase.page.selectOne(testCase.b)
        verify(panel.item !== forA)
        compare(panel.item.goalItem, testCase.b)
        compare(panel.item.width, 200)
        compare(panel.item.height, testCase.container.height - 20)
        compare(panel.x + panel.width, testCase.container.width - 10)

        testCase.page.selectOne(testCase.line)
        verify(panel.source.toString().endsWith("propertymenus/LinePopup.qml"))
        compare(panel.item.goalItem, testCase.line)

        // Leaving Edit unloads it, coming back shows the focus element's panel again.
        FlowSheet.currentMode = FlowSheet.Normal
        compare(panel.focusItem, null)
        verify(!panel.active)
        compare(panel.item, null)
        FlowSheet.currentMode = FlowSheet.Edit
        verify(panel.active)
        compare(panel.item.goalItem, testCase.line)

        panel.closePanel()
        verify(!panel.visible)
        testCase.page.clearFocusItem()
        verify(!panel.active)
    }

    // Losing a right, or the user, ends the mode that needed it: the dialog closes and the
    // panel goes.
    function test_rightsWithdrawn_data() {
        return [
            { tag: "logout in Edit", mode: FlowSheet.Edit, logout: true },
            { tag: "logout in Control", mode: FlowSheet.Control, logout: true },
            { tag: "configuration withdrawn", mode: FlowSheet.Edit,
              right: "hardwareConfiguration" },
            { tag: "manual control withdrawn", mode: FlowSheet.Control, right: "manualControl" },
            { tag: "other right withdrawn in Edit", mode: FlowSheet.Edit, right: "manualControl",
              stays: true },
        ]
    }

    function test_rightsWithdrawn(data) {
        const dialog = testCase.container.symbolsDialog
        FlowSheet.currentMode = data.mode
        testCase.page.selectOne(testCase.a)
        compare(dialog.visible, data.mode === FlowSheet.Edit)
        compare(testCase.container.sidePanel.active, data.mode === FlowSheet.Edit)
        verify(testCase.container.modeButtons.visible)
        if (data.logout) {
            AccountManager.activeUser.name = "operator"
            AccountManager.logout()
            compare(AccountManager.activeUser.name, "")
        }
        else
            AccountManager.activeRole[data.right] = false
        compare(FlowSheet.currentMode, data.stays ? data.mode : FlowSheet.Normal)
        if (!data.stays) {
            tryVerify(() => !dialog.visible)
            verify(!testCase.container.sidePanel.active)
        }
        compare(testCase.container.modeButtons.visible, !data.logout)
    }

    // The toolbox dialog: open exactly in Edit while the container shows, placed once at the
    // container's corner, no focus taken, and its keys reach the container.
    function test_symbolsDialog() {
        const dialog = testCase.container.symbolsDialog
        tryVerify(() => dialog.opened)
        compare(dialog.title, "Symbols")
        compare(dialog.closePolicy, Popup.NoAutoClose)
        verify(dialog.resizable)
        compare(dialog.minimumWidth, 100)
        compare(dialog.minimumHeight, 100)
        tryVerify(() => testCase.container.dialogPlaced)
        compare(dialog.x, host.x + 10)
        compare(dialog.y, host.y + 10)
        verify(testCase.container.editor.activeFocus)

        // Escape does not close it; leaving Edit or hiding the container does.
        keyClick(Qt.Key_Escape)
        verify(dialog.visible)
        host.visible = false
        tryVerify(() => !dialog.visible)
        host.visible = true
        tryVerify(() => dialog.opened)
        // Where it stands it stays, also when the container moves.
        host.x = 60
        compare(dialog.x, 40)
        host.x = 30
        FlowSheet.currentMode = FlowSheet.Normal
        tryVerify(() => !dialog.visible)
        FlowSheet.currentMode = FlowSheet.Edit
        tryVerify(() => dialog.opened)

        // A key typed in the toolbox reaches the container.
        const toolbox = findChild(dialog.contentItem, "toolbox")
        toolbox.forceActiveFocus()
        verify(toolbox.activeFocus)
        keyClick(Qt.Key_V)
        compare(FlowSheet.currentMode, FlowSheet.Normal)
    }

    // The editor's position goes to the page truncated toward zero; each page brings its own.
    function test_viewPosition() {
        const editor = testCase.container.editor
        editor.x = 12.7
        editor.y = -3.5
        compare(testCase.page.location, Qt.point(12, -3))
        editor.scale = 1.5
        compare(testCase.page.scale, 1.5)

        FlowSheet.createNewSheet("Other " + testCase.cases)
        const other = FlowSheet.activeSheetSpace
        compare(other.location, Qt.point(-1000, -2000))
        testCase.container.sheetSpace = other
        compare(editor.x, -1000)
        compare(editor.y, -2000)
        compare(editor.scale, 1)
        testCase.container.sheetSpace = testCase.page
        compare(editor.x, 12)
        compare(editor.y, -3)
        compare(editor.scale, 1.5)
        compare(editor.gridVisible, true)
        FlowSheet.currentMode = FlowSheet.Normal
        compare(editor.gridVisible, false)
        compare(editor.editable, false)
        FlowSheet.lockPanZoom = true
        verify(editor.locked)
    }

    // A pop-out window with a container of its own shows its own dialog in its own window.
    function test_twoContainers() {
        FlowSheet.createNewSheet("Pop-out " + testCase.cases)
        const window = createTemporaryObject(windowComponent, testCase)
        window.container.sheetSpace = FlowSheet.activeSheetSpace
        waitForRendering(window.contentItem)
        const first = testCase.container.symbolsDialog
        const second = window.container.symbolsDialog
        tryVerify(() => first.opened && second.opened)
        verify(first !== second)
        compare(first.contentItem.Window.window, testCase.Window.window)
        compare(second.contentItem.Window.window, window)
        tryVerify(() => window.container.dialogPlaced)
        compare(second.x, 10)
        compare(second.y, 10)
        FlowSheet.currentMode = FlowSheet.Normal
        tryVerify(() => !first.visible && !second.visible)
    }
}
