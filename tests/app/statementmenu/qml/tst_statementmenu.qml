import QtQuick
import QtTest
import app.automation
import zel.automation

TestCase {
    id: testCase
    name: "StatementMenu"
    visible: true
    when: windowShown
    width: 400
    height: 900

    Component {
        id: menuComponent
        StatementMenu {
            width: 320
            height: 880
        }
    }
    Component {
        id: spyComponent
        SignalSpy {
            signalName: "doubleClicked"
        }
    }

    function makeMenu() {
        const menu = createTemporaryObject(menuComponent, testCase)
        verify(menu)
        const parts = {
            menu: menu,
            spy: createTemporaryObject(spyComponent, testCase, { target: menu }),
            field: findChild(menu, "searchField"),
            list: findChild(menu, "blueprints"),
            model: findChild(menu, "filteredCommands")
        }
        verify(parts.field && parts.list && parts.model)
        return parts
    }

    function shownCommands(parts) {
        const commands = []
        for (let i = 0; i < parts.model.rowCount(); ++i)
            commands.push(parts.model.get(i).command)
        return commands
    }

    // The header texts drawn, top to bottom.
    function shownHeaders(parts) {
        parts.list.forceLayout()
        const headers = []
        const items = parts.list.contentItem.children
        for (let i = 0; i < items.length; ++i) {
            if (items[i].objectName === "sectionHeader" && items[i].visible)
                headers.push(items[i])
        }
        headers.sort((a, b) => a.y - b.y)
        return headers.map(h => h.text)
    }

    function blueprintOf(command) {
        const list = CommandFactory.commandList
        for (let i = 0; i < list.length; ++i) {
            if (list.get(i).command === command)
                return list.get(i).blueprint
        }
        return null
    }

    function test_filter_data() {
        return [
            { tag: "wait", filter: "wait", headers: ["Basic"], commands: ["WAIT", "WAIT_UNTIL"],
              first: "WAIT" },
            { tag: "call is named START", filter: "call", headers: [], commands: [], first: "" },
            { tag: "start", filter: "start", headers: ["Basic", "Logging"],
              commands: ["CALL", "TIMER START", "LOG START"], first: "CALL" },
            { tag: "reset, names only", filter: "RESET", headers: ["Advanced"],
              commands: ["RESET", "DOSE"], first: "RESET" },
            { tag: "underscore", filter: "_", headers: [], commands: [], first: "" },
            { tag: "dot literally", filter: ".", headers: [], commands: [], first: "" },
            { tag: "brackets literally", filter: "[a", headers: [], commands: [], first: "" },
        ]
    }

    function test_filter(data) {
        const parts = makeMenu()
        parts.field.forceActiveFocus()
        parts.field.text = data.filter
        compare(shownCommands(parts), data.commands)
        tryVerify(() => JSON.stringify(shownHeaders(parts)) === JSON.stringify(data.headers),
                  1000, JSON.stringify(shownHeaders(parts)))
        keyClick(Qt.Key_Return)
        if (data.first === "") {
            compare(parts.spy.count, 0)
        } else {
            compare(parts.spy.count, 1)
            compare(parts.spy.signalArguments[0][0], blueprintOf(data.first))
        }
        // The keypad's Enter takes nothing.
        keyClick(Qt.Key_Enter)
        compare(parts.spy.count, data.first === "" ? 0 : 1)
    }

    function test_everyCommandInCatalogueOrder() {
        const parts = makeMenu()
        const list = CommandFactory.commandList
        compare(parts.model.rowCount(), list.length)
        compare(list.length, 55)
        for (let i = 0; i < list.length; ++i) {
            compare(parts.model.get(i), list.get(i))
            verify(list.get(i).section !== "history")
            verify(parts.menu.sectionTitle(list.get(i).section) !== "", list.get(i).section)
        }
        compare(parts.menu.sectionTitle("history"), "History")
        compare(parts.menu.sectionTitle("nonsense"), "")
        compare(shownHeaders(parts)[0], "Basic")
    }

    function test_escapeClearsTheFilter() {
        const parts = makeMenu()
        parts.field.forceActiveFocus()
        keyClick(Qt.Key_Escape)
        compare(parts.field.text, "")
        compare(parts.model.rowCount(), 55)
        parts.field.text = "log"
        verify(parts.model.rowCount() < 55)
        keyClick(Qt.Key_Escape)
        compare(parts.field.text, "")
        compare(parts.model.rowCount(), 55)
    }

    function test_fFocusesTheFilter_data() {
        return [
            { tag: "plain", modifiers: Qt.NoModifier },
            { tag: "ctrl", modifiers: Qt.ControlModifier },
            { tag: "shift", modifiers: Qt.ShiftModifier },
        ]
    }

    function test_fFocusesTheFilter(data) {
        const parts = makeMenu()
        parts.menu.forceActiveFocus()
        verify(!parts.field.activeFocus)
        keyClick(Qt.Key_F, data.modifiers)
        verify(parts.field.activeFocus)
        compare(parts.field.text, "")
        // Inside the field the letter is typed.
        keyClick(Qt.Key_F)
        compare(parts.field.text, "f")
    }

    function test_rowsAreCutAt32Pixels() {
        const parts = makeMenu()
        parts.field.text = "if"
        parts.list.forceLayout()
        let row = null
        tryVerify(() => {
            const items = parts.list.contentItem.children
            for (let i = 0; i < items.length; ++i) {
                if (items[i].objectName === "commandRow" && items[i].modelData.command === "IF")
                    row = items[i]
            }
            // The row's first child is the group of its fields, holding the statement delegate.
            return row !== null && row.children[0].children[0].implicitHeight > 32
        })
        compare(row.height, 32)
        verify(row.clip)
        // A double-click on the visible part hands out the blueprint.
        mouseDoubleClickSequence(row, 16, 10)
        compare(parts.spy.count, 1)
        compare(parts.spy.signalArguments[0][0], blueprintOf("IF"))
    }
}
