import QtQuick
import QtQuick.Controls
import QtTest
import zel.automation
import zel.utils
import app.core
import app.dashboard

// The dashboard tabs: selection both ways, visibility of hidden dashboards, the tab menu by
// right, rename with the programs' references, copy and paste through the real clipboard,
// delete and "+".
TestCase {
    id: testCase
    name: "DashboardSelectBar"
    visible: true
    when: windowShown
    width: 800
    height: 500

    property var bar: null

    Component {
        id: barComponent
        DashboardSelectBar {}
    }

    function grant(rights) {
        const role = AccountManager.newRoleProxy()
        for (const right in rights)
            role[right] = rights[right]
        AccountManager.activeRole.assign(role)
        role.destroy()
    }

    function init() {
        grant({ editDashboard: true })
        DashboardManager.clear()
        DashboardManager.showHiddenDashboards = false
        for (const name of ["A", "B", "C"]) {
            DashboardManager.newDashboard()
            const list = DashboardManager.dashboards
            list.get(list.length - 1).objectName = name
        }
        bar = createTemporaryObject(barComponent, testCase)
        bar.activeDashboard = dashboard(0)
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        seams.clearPrograms()
        bar = null
        DashboardManager.clear()
        DashboardManager.showHiddenDashboards = false
    }

    function dashboard(i) {
        return DashboardManager.dashboards.get(i)
    }

    function names() {
        const list = []
        for (let i = 0; i < DashboardManager.dashboards.length; ++i)
            list.push(DashboardManager.dashboards.get(i).objectName)
        return list
    }

    function tabs() {
        const list = []
        for (let i = 0; i < bar.children.length; ++i) {
            const child = bar.children[i]
            if (child instanceof Button && child.checkable)
                list.push(child)
        }
        return list
    }

    function tabFor(d) {
        return tabs().find(t => t.modelData === d)
    }

    function addButton() {
        return findChild(bar, "addDashboardButton")
    }

    // Opens the tab's menu with a right click; the menu, or null.
    function openMenu(tabButton) {
        mouseClick(tabButton, 5, 5, Qt.RightButton)
        const loader = childOf(tabButton, Loader)
        return loader && loader.item && loader.item.opened ? loader.item : null
    }

    function childOf(item, type) {
        for (let i = 0; i < item.children.length; ++i) {
            if (item.children[i] instanceof type)
                return item.children[i]
        }
        return null
    }

    // Clicks the entry of an open menu.
    function choose(menu, text) {
        const entry = menuEntry(menu, text)
        verify(entry, text)
        mouseClick(entry)
    }

    function menuEntry(menu, text) {
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item && item.text === text)
                return item
        }
        return null
    }

    function test_selection() {
        compare(tabs().map(t => t.text), ["A", "B", "C"])
        verify(tabFor(dashboard(0)).checked)
        mouseClick(tabFor(dashboard(2)))
        compare(bar.activeDashboard, dashboard(2))
        compare(tabs().filter(t => t.checked).length, 1)
        // The host moves the selection; the clicked tab follows it.
        bar.activeDashboard = dashboard(1)
        verify(tabFor(dashboard(1)).checked)
        verify(!tabFor(dashboard(2)).checked)
    }

    function test_hiddenDashboards() {
        dashboard(0).visible = false
        verify(!tabFor(dashboard(0)).visible)
        compare(bar.activeDashboard, dashboard(0))
        DashboardManager.showHiddenDashboards = true
        verify(tabFor(dashboard(0)).visible)
        compare(tabFor(dashboard(0)).x, 0)
    }

    function test_menuNeedsTheRight() {
        grant({ editDashboard: false })
        verify(!addButton().visible)
        compare(openMenu(tabFor(dashboard(0))), null)
        mouseClick(tabFor(dashboard(1)))
        compare(bar.activeDashboard, dashboard(1))
    }

    function test_menuEntries_data() {
        return [
            { tag: "first", index: 0, right: true, left: false, del: true },
            { tag: "last", index: 2, right: false, left: true, del: true },
        ]
    }

    function test_menuEntries(data) {
        const menu = openMenu(tabFor(dashboard(data.index)))
        verify(menu)
        compare(menuEntry(menu, "Move Right").enabled, data.right)
        compare(menuEntry(menu, "Move Left").enabled, data.left)
        compare(menuEntry(menu, "Delete").enabled, data.del)
        verify(menuEntry(menu, "Copy"))
        menu.close()
        // Dropped one turn after closing.
        const loader = childOf(tabFor(dashboard(data.index)), Loader)
        tryCompare(loader, "active", false)
    }

    function test_moveAndHide() {
        let menu = openMenu(tabFor(dashboard(0)))
        choose(menu, "Move Right")
        compare(names(), ["B", "A", "C"])
        verify(ProjectManager.shouldSave)
        ProjectManager.shouldSave = false
        menu = openMenu(tabFor(dashboard(1)))
        choose(menu, "Hidden")
        compare(dashboard(1).visible, false)
        verify(ProjectManager.shouldSave)
    }

    function test_rename() {
        const naming = [seams.addNamingProgram("SHOW DASHBOARD", "B"),
                        seams.addNamingProgram("POPUP DASHBOARD", "B")]
        const other = seams.addNamingProgram("SHOW DASHBOARD", "C")
        const tabB = tabFor(dashboard(1))
        choose(openMenu(tabB), "Rename")
        const field = childOf(tabB, TextField)
        verify(field)
        compare(field.text, "")
        tryVerify(() => field.activeFocus)
        compare(field.width, tabB.width)
        keyClick("<")
        keyClick("i")
        keyClick(">")
        keyClick(Qt.Key_Return)
        compare(dashboard(1).objectName, "<i>")
        compare(tabB.contentItem.textFormat, Text.PlainText)
        compare(seams.statementParameter(other, "dashboard"), "C")
        for (const program of naming)
            compare(seams.statementParameter(program, "dashboard"), "<i>")
        verify(!ProjectManager.shouldSave)
        tryVerify(() => !childOf(tabB, TextField))
    }

    // The right withdrawn while a rename field is open: the field goes and the name stays.
    function test_rightWithdrawnDuringRename() {
        const tabA = tabFor(dashboard(0))
        choose(openMenu(tabA), "Rename")
        const field = childOf(tabA, TextField)
        verify(field)
        grant({ editDashboard: false })
        tryVerify(() => !childOf(tabA, TextField))
        compare(dashboard(0).objectName, "A")
    }

    function test_copyPaste() {
        dashboard(1).createTile({ "@type": "TileBar", "x": 10, "y": 20, "width": 100,
                                  "height": 100 })
        choose(openMenu(tabFor(dashboard(1))), "Copy")
        // Pasted through the "+" button's own menu, which its first right click makes.
        const add = addButton()
        const loader = childOf(add, Loader)
        verify(loader)
        compare(loader.item, null)
        mouseClick(add, 5, 5, Qt.RightButton)
        tryVerify(() => loader.item !== null && loader.item.opened)
        waitForItemPolished(loader.item.contentItem)
        choose(loader.item, "Paste")
        tryCompare(loader.item, "opened", false)
        compare(names(), ["A", "B", "C", "B"])
        compare(dashboard(3).tiles.length, 1)
        compare(bar.activeDashboard, dashboard(0))
        verify(!ProjectManager.shouldSave)
    }

    function test_pasteRefused_data() {
        return [
            { tag: "another type", page: { "@type": "TileBar", "x": 0 },
              warning: /A dashboard page of type "TileBar" cannot be pasted/ },
            { tag: "no type", page: { "objectName": "X" },
              warning: /A dashboard page of type "undefined" cannot be pasted/ },
        ]
    }

    function test_pasteRefused(data) {
        Clipboard.setJson(MimeType.dashboardPage, data.page)
        ignoreWarning(data.warning)
        compare(bar.pasteDashboard(), null)
        compare(names(), ["A", "B", "C"])
    }

    function test_delete_data() {
        return [
            { tag: "selected first", active: 0, remove: 0, after: ["B", "C"], selected: "B" },
            { tag: "selected last", active: 2, remove: 2, after: ["A", "B"], selected: "B" },
            { tag: "not selected", active: 0, remove: 1, after: ["A", "C"], selected: "A" },
        ]
    }

    function test_delete(data) {
        const target = dashboard(data.remove)
        choose(openMenu(tabFor(target)), "Delete")
        // Read at OK, not when the entry was chosen.
        bar.activeDashboard = dashboard(data.active)
        let dialog = null
        tryVerify(() => (dialog = seams.openDialogs(testCase)
                         .find(d => d.title === "Delete Dashboard")) !== undefined)
        compare(dialog.text, "Are you sure you want to delete this dashboard?")
        dialog.accept()
        compare(names(), data.after)
        compare(bar.activeDashboard.objectName, data.selected)
        verify(ProjectManager.shouldSave)
    }

    // The dashboard captured at the menu is found again at OK: gone, or the last, nothing happens.
    function test_deleteNothing() {
        const b = dashboard(1)
        DashboardManager.dashboards.removeOne(b)
        bar.deleteDashboard(b)
        compare(names(), ["A", "C"])
        DashboardManager.dashboards.removeOne(dashboard(1))
        bar.deleteDashboard(dashboard(0))
        compare(names(), ["A"])
    }

    function test_addButton() {
        mouseClick(addButton())
        compare(names(), ["A", "B", "C", "New Dashboard"])
        compare(bar.activeDashboard, dashboard(0))
        compare(addButton().width, 24)
        DashboardManager.clear()
        bar.activeDashboard = null
        mouseClick(addButton())
        compare(names(), ["New Dashboard"])
        compare(bar.activeDashboard, dashboard(0))
        verify(!ProjectManager.shouldSave)
    }
}
