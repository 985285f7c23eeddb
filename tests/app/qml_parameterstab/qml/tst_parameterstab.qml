import QtQuick
import QtTest
import zel.core
import app
import app.core
import app.icons
import app.bottompanel

TestCase {
    id: testCase

    name: "ParametersTab"
    when: windowShown
    visible: true
    width: 900
    height: 500

    // The project entry that the calculations page owns in the program.
    TreeProjectEntry {
        part: UserConfiguration
        name: "userconfig.json"
        logTag: "userconfig"
        unreadText: "the calculations stay empty"
    }

    Component {
        id: tabComponent

        ParametersTab {
            width: 900
            height: 500
        }
    }

    function groups(tab) {
        const flow = findChild(tab, "paramFlow")
        return Array.prototype.filter.call(flow.children, c => c.objectName === "parameterGroup")
    }

    function shownTitles(tab) {
        return groups(tab).filter(g => g.visible).map(g => g.title)
    }

    function groupOf(tab, title) {
        return groups(tab).find(g => g.title === title)
    }

    function grant(editDashboard) {
        AccountManager.activeRole.manualControl = true
        AccountManager.activeRole.editDashboard = editDashboard
    }

    function makeTab() {
        return createTemporaryObject(tabComponent, testCase)
    }

    function init() {
        grant(true)
        ParamSelectionModel.clear()
    }

    function cleanup() {
        seams.destroyAll()
        ParameterSectionList.removeEmptySections()
    }

    function test_editModeFollowsRights() {
        grant(false)
        const tab = makeTab()
        const edit = findChild(tab, "editmodeCheckbox")
        const add = findChild(tab, "addNewSectionButton")
        verify(!edit.enabled)
        edit.checked = true
        verify(!tab.editMode)
        verify(!add.visible)

        ParamSelectionModel.select("a")
        AccountManager.activeRole.editDashboard = true
        verify(tab.editMode)
        verify(add.visible)
        verify(ParamSelectionModel.isEmpty())

        ParamSelectionModel.select("a")
        AccountManager.activeRole.editDashboard = false
        verify(!tab.editMode)
        verify(ParamSelectionModel.isEmpty())
        // The groups follow the mode.
        seams.parameter("p", "S")
        AccountManager.activeRole.editDashboard = true
        verify(groupOf(tab, "S").parentEditMode)
    }

    function test_toolBar() {
        const tab = makeTab()
        compare(findChild(tab, "editmodeCheckbox").text, MaterialSymbols.edit)
        compare(findChild(tab, "editmodeCheckbox").pixelSize, 16)
        compare(findChild(tab, "addNewSectionButton").text, MaterialSymbols.add)
        const pid = findChild(tab, "showControlStatusCheckBox")
        compare(pid.text, "PID")
        verify(pid.font.bold)
        AccountManager.activeRole.manualControl = false
        verify(!pid.enabled)
        AccountManager.activeRole.manualControl = true
        verify(pid.enabled)

        seams.parameter("p", "S")
        mouseClick(pid)
        verify(tab.showControlStatus)
        verify(groupOf(tab, "S").showControlStatus)

        const unsectioned = findChild(tab, "showUnsectioned")
        const hidden = findChild(tab, "showHidden")
        compare(unsectioned.text, MaterialSymbols.filter_list)
        compare(hidden.text, MaterialSymbols.visibility_off)
        mouseClick(unsectioned)
        mouseClick(hidden)
        compare(unsectioned.text, MaterialSymbols.filter_list_off)
        compare(hidden.text, MaterialSymbols.visibility)
        verify(groupOf(tab, "S").showHidden)
    }

    function test_addSectionAndCleanUp() {
        seams.parameter("p", "Kept")
        const tab = makeTab()
        const edit = findChild(tab, "editmodeCheckbox")
        mouseClick(edit)
        verify(tab.editMode)
        const add = findChild(tab, "addNewSectionButton")
        mouseClick(add)
        mouseClick(add)
        compare(shownTitles(tab), ["New Section", "Kept"])
        ParameterSectionList.addSection("Filled")
        Context.lookupByName("p").section = "Filled"
        compare(shownTitles(tab), ["New Section", "Filled", "Kept"])
        // Each toggle by the user, either way, removes the named sections without members.
        mouseClick(edit)
        verify(!tab.editMode)
        compare(shownTitles(tab), ["Filled"])
        mouseClick(edit)
        mouseClick(add)
        compare(shownTitles(tab), ["New Section", "Filled"])
        mouseClick(edit)
        compare(shownTitles(tab), ["Filled"])
    }

    // Sections as a project leaves them once it is open: nothing in them is new.
    function settle(tab) {
        ParameterSectionList.clear()
        tryVerify(() => groupOf(tab, "") !== undefined)
    }

    function test_unsectionedFilter() {
        seams.parameter("loose", "")
        seams.parameter("p", "A")
        const tab = makeTab()
        settle(tab)
        const unnamed = groupOf(tab, "")
        verify(!unnamed.visible)
        compare(unnamed.model, null)
        verify(groupOf(tab, "A").model !== null)
        mouseClick(findChild(tab, "showUnsectioned"))
        verify(unnamed.visible)
        verify(unnamed.model !== null)
        compare(unnamed.model.rowCount() > 0, true)
        mouseClick(findChild(tab, "showUnsectioned"))
        // A section renamed to the empty text joins the hidden group.
        ParameterSectionList.renameSection("A", "")
        compare(groupOf(tab, "A"), undefined)
        compare(shownTitles(tab).indexOf(""), -1)
        compare(Context.lookupByName("p").section, "")
    }

    function test_newParameterIsShown() {
        const tab = makeTab()
        seams.parameter("earlier", "")
        settle(tab)
        const unnamed = groupOf(tab, "")
        verify(!unnamed.visible)
        verify(!findChild(tab, "showUnsectioned").checked)

        // Added without a section, it shows the unnamed group with the filter off.
        const added = seams.parameter("Added", "")
        verify(unnamed.visible)
        compare(unnamed.title, "")
        verify(unnamed.model !== null)
        compare(unnamed.model.rowCount(), 2)
        // Sorted into a section, it is shown there, and the unnamed group goes out of sight.
        added.section = "Feed"
        verify(!unnamed.visible)
        compare(groupOf(tab, "Feed").model.rowCount(), 1)
        verify(shownTitles(tab).indexOf("Feed") !== -1)
        // Added with a section, its group is shown.
        seams.parameter("Sorted", "Product")
        verify(shownTitles(tab).indexOf("Product") !== -1)
        verify(!unnamed.visible)
    }

    function test_groupsInSectionOrderAndWidth() {
        const tab = makeTab()
        for (const [name, section] of [["a", "beta"], ["b", "Alpha"], ["c", "New Section"]])
            seams.parameter(name, section)
        compare(shownTitles(tab), ["New Section", "Alpha", "beta"])
        for (const group of groups(tab)) {
            compare(group.parentWidth, Math.trunc(findChild(tab, "paramFlow").width))
            // Drawn straight into the window: a layer per group would be one more pass each.
            verify(!group.layer.enabled)
        }
        Context.lookupByName("a").section = "Alpha"
        compare(groupOf(tab, "Alpha").model.rowCount(), 2)
    }

    // In a tab as narrow as the pop-out the groups stack: none lies over another, and every row
    // of a group lies inside it, below its own header and above the next group.
    function test_narrowTabGroupsApart_data() {
        return [
            { tag: "pop-out, 300 wide", width: 300 },
            { tag: "one column, 200 wide", width: 200 },
        ]
    }

    function test_narrowTabGroupsApart(data) {
        const tab = createTemporaryObject(tabComponent, testCase, { width: data.width })
        for (let i = 0; i < 4; ++i) {
            seams.parameter("calc" + i, "Calculations")
            seams.parameter("inst" + i, "Instrument")
        }
        tryVerify(() => shownTitles(tab).includes("Calculations")
                  && shownTitles(tab).includes("Instrument"))
        waitForRendering(tab)
        const rect = item => {
            const p = item.mapToItem(tab, 0, 0)
            return { x: p.x, y: p.y, w: item.width, h: item.height }
        }
        const overlaps = (a, b) => a.x < b.x + b.w - 0.5 && b.x < a.x + a.w - 0.5
                         && a.y < b.y + b.h - 0.5 && b.y < a.y + a.h - 0.5
        const shown = groups(tab).filter(g => g.visible)
        for (const group of shown) {
            const box = rect(group)
            const header = rect(group.header)
            const items = []
            const collect = item => {
                for (let i = 0; i < (item.children?.length ?? 0); ++i) {
                    const child = item.children[i]
                    if (child.objectName === "parameterItem" && child.visible)
                        items.push(child)
                    collect(child)
                }
            }
            collect(group.contentItem)
            verify(items.length >= 4, group.title + " " + items.length)
            for (const item of items) {
                const r = rect(item)
                verify(r.y >= header.y + header.h - 0.5 && r.y + r.h <= box.y + box.h + 0.5,
                       group.title + " row " + JSON.stringify(r) + " outside "
                       + JSON.stringify(box) + " below " + JSON.stringify(header))
                for (const other of shown) {
                    if (other !== group)
                        verify(!overlaps(r, rect(other.header)),
                               other.title + " header over a row of " + group.title)
                }
            }
            for (const other of shown) {
                if (other !== group)
                    verify(!overlaps(box, rect(other)), group.title + " over " + other.title)
            }
        }
    }

    function test_projectClearAndLoad() {
        const tab = makeTab()
        seams.parameter("survivor", "Lab")
        const path = seams.path("Sections.zelp")
        verify(seams.writeProject(path, {
            "userconfig.json": JSON.stringify({ "@type": "UserConfiguration", "parameters": [
                { "@type": "zel::Parameter", "name": "FeedRate", "section": "Feed" },
                { "@type": "zel::Parameter", "name": "Product", "section": "Output" },
                { "@type": "zel::Parameter", "name": "Spare", "section": "Unsorted" }] })
        }))
        compare(ProjectManager.loadProjectFromZip(path), ProjectManager.LoadOk)
        tryVerify(() => namedTitles(tab) === "Feed,Lab,Output", 5000, namedTitles(tab))
        compare(groupOf(tab, "Feed").model.rowCount(), 1)
        verify(Context.lookupByName("Spare") !== null)
        mouseClick(findChild(tab, "showUnsectioned"))
        verify(shownTitles(tab).indexOf("") !== -1)

        verify(ProjectManager.createNewProject())
        compare(Context.lookupByName("FeedRate"), null)
        // The sections went with the old project; a parameter that outlived it comes back.
        tryVerify(() => shownTitles(tab).indexOf("Lab") !== -1)
        compare(groupOf(tab, "Feed"), undefined)
        compare(groupOf(tab, "Output"), undefined)
    }

    function namedTitles(tab) {
        return shownTitles(tab).filter(t => t !== "").join(",")
    }

    function rowsOf(group) {
        const grid = findChild(group, "contentGrid")
        return Array.prototype.filter.call(grid.children, c => c.objectName === "parameterItem")
    }

    function padded(number, digits) {
        return String(number).padStart(digits, "0")
    }

    // Whether any part of the item lies inside the tab's scrolled view.
    function inView(tab, item) {
        const flickable = findChild(tab, "parametersFlickable")
        const p = item.mapToItem(flickable, 0, 0)
        return p.x + item.width > 0 && p.x < flickable.width
                && p.y + item.height > 0 && p.y < flickable.height
    }

    function rowOf(item) {
        let row = item
        while (row && row.objectName !== "parameterItem")
            row = row.parent
        return row
    }

    // Rows are made for what is in view and near it; a section far below has none until it is
    // scrolled to, and then every row it shows lies in its group, in name order.
    function test_rowsFollowTheView() {
        const tab = makeTab()
        for (let s = 0; s < 20; ++s) {
            for (let r = 0; r < 40; ++r)
                seams.parameter("p" + padded(s, 2) + "_" + padded(r, 2), "S" + padded(s, 2))
        }
        const flickable = findChild(tab, "parametersFlickable")
        const first = groupOf(tab, "S00")
        const last = groupOf(tab, "S19")
        tryVerify(() => rowsOf(first).length === 40, 5000, rowsOf(first).length)
        waitForRendering(tab)
        compare(rowsOf(last).length, 0)
        verify(!inView(tab, last))
        verify(flickable.contentHeight > 4 * flickable.height, flickable.contentHeight)

        flickable.contentY = flickable.contentHeight - flickable.height
        tryVerify(() => rowsOf(last).length === 40, 5000, rowsOf(last).length)
        tryVerify(() => rowsOf(first).length === 0, 5000, rowsOf(first).length)
        waitForRendering(tab)
        verify(inView(tab, last))
        const box = last.mapToItem(tab, 0, 0)
        const header = last.header.mapToItem(tab, 0, 0)
        const rows = rowsOf(last)
        for (let i = 0; i < rows.length; ++i) {
            const row = rows[i]
            const p = row.mapToItem(tab, 0, 0)
            verify(row.visible)
            compare(row.modelData.name, "p19_" + padded(i, 2))
            verify(p.y >= header.y + last.header.height - 0.5
                   && p.y + row.height <= box.y + last.height + 0.5
                   && p.x >= box.x - 0.5 && p.x + row.width <= box.x + last.width + 0.5,
                   row.modelData.name + " outside its group")
        }
    }

    // Tab walks the fields in name order into rows that were not made when it started, and
    // the view scrolls along to each.
    function test_tabFollowsIntoRowsMadeLater() {
        const tab = makeTab()
        for (let r = 0; r < 400; ++r)
            seams.parameter("t" + padded(r, 3), "Long")
        const group = groupOf(tab, "Long")
        tryVerify(() => rowsOf(group).length > 0)
        waitForRendering(tab)
        const made = rowsOf(group).length
        verify(made < 400, made)
        // A row's field is made when the row is entered, here by the keyboard.
        findChild(rowsOf(group)[0], "fieldFace").forceActiveFocus()
        const start = tab.Window.activeFocusItem
        verify(start && start.objectName === "textField")
        let previous = rowOf(start).modelData.name
        let furthest = 0
        for (let i = 0; i < 2 * made; ++i) {
            keyClick(Qt.Key_Tab)
            waitForRendering(tab)
            const row = rowOf(tab.Window.activeFocusItem)
            verify(row, "focus left the rows at Tab " + i)
            const name = row.modelData.name
            verify(name > previous, name + " after " + previous)
            verify(inView(tab, tab.Window.activeFocusItem), name + " out of view")
            previous = name
            furthest = Number(name.slice(1))
        }
        verify(furthest >= made, furthest + " of " + made + " made at first")
    }

    // Sections of 10,000 parameters and 10,000 sections of one: the rows made stay few.
    function test_tenThousand_data() {
        return [
            { tag: "one section", sections: 1 },
            { tag: "10,000 sections", sections: 10000 },
        ]
    }

    function test_tenThousand(data) {
        const path = seams.path("Large.zelp")
        const parameters = []
        for (let i = 0; i < 10000; ++i) {
            parameters.push({ "@type": "zel::Parameter", "name": "L" + padded(i, 5),
                              "section": "Section " + padded(i % data.sections, 5) })
        }
        verify(seams.writeProject(path, { "userconfig.json": JSON.stringify({
            "@type": "UserConfiguration", "parameters": parameters }) }))
        const tab = makeTab()
        compare(ProjectManager.loadProjectFromZip(path), ProjectManager.LoadOk)
        // Placed in one go once read: every section is there when the load returns.
        compare(ParameterSectionList.sections.length, data.sections)
        const flickable = findChild(tab, "parametersFlickable")
        const shown = () => groups(tab).filter(g => g.visible)
        tryVerify(() => shown().length === data.sections, 20000)
        waitForRendering(tab)
        const count = () => shown().reduce((sum, g) => sum + rowsOf(g).length, 0)
        verify(count() > 0)
        verify(count() < 1000, count())
        flickable.contentY = flickable.contentHeight - flickable.height
        const lastName = "L09999"
        tryVerify(() => shown().some(g => rowsOf(g).some(r => r.modelData.name === lastName
                                                             && inView(tab, r))), 5000)
        verify(count() < 1000, count())
        verify(ProjectManager.createNewProject())
    }

    // A section renamed, a parameter moved to another and 1,000 deleted while their rows show.
    function test_changesWhileShown() {
        const tab = makeTab()
        for (let r = 0; r < 1200; ++r)
            seams.parameter("d" + padded(r, 4), "Many")
        seams.parameter("other", "Other")
        const group = groupOf(tab, "Many")
        tryVerify(() => rowsOf(group).length > 0)
        waitForRendering(tab)

        ParameterSectionList.renameSection("Many", "Renamed")
        compare(groupOf(tab, "Renamed"), group)
        compare(findChild(group, "titleLabel").text, "Renamed")
        waitForRendering(tab)
        verify(rowsOf(group).length > 0)
        compare(rowsOf(group)[0].modelData.name, "d0000")

        const moved = Context.lookupByName("d0000")
        moved.section = "Other"
        const other = groupOf(tab, "Other")
        tryVerify(() => rowsOf(other).some(row => row.modelData === moved))
        verify(!rowsOf(group).some(row => row.modelData === moved))
        tryCompare(rowsOf(group)[0].modelData, "name", "d0001")

        for (let r = 1; r <= 1000; ++r)
            seams.destroyParameter(Context.lookupByName("d" + padded(r, 4)))
        waitForRendering(tab)
        const rows = rowsOf(group)
        verify(rows.length > 0)
        // The rows left, in name order: what lies at the foot of a column out of reach is not
        // made while the top of the next column is.
        compare(rows[0].modelData.name, "d1001")
        for (let i = 1; i < rows.length; ++i) {
            verify(rows[i].modelData.name > rows[i - 1].modelData.name)
            verify(Number(rows[i].modelData.name.slice(1)) > 1000)
        }
        compare(group.model.rowCount(), 199)
        // A row renamed past others takes its new place among the rows made, for Tab too.
        Context.lookupByName("d1001").name = "d1004a"
        waitForRendering(tab)
        const renamed = rowsOf(group).map(row => row.modelData.name)
        compare(renamed.slice(0, 4), ["d1002", "d1003", "d1004", "d1004a"])
    }

    // Rows that leave the view serve those that come into it: each shows its own parameter.
    function test_rowsScrolledThroughShowTheirParameters() {
        const tab = makeTab()
        for (let r = 0; r < 600; ++r)
            seams.parameter("s" + padded(r, 3), "Scrolled")
        const group = groupOf(tab, "Scrolled")
        const flickable = findChild(tab, "parametersFlickable")
        tryVerify(() => rowsOf(group).length > 0)
        waitForRendering(tab)
        const seen = {}
        for (let page = 0; page < 4; ++page) {
            flickable.contentY = Math.min(flickable.contentY + flickable.height,
                                          flickable.contentHeight - flickable.height)
            waitForRendering(tab)
            const rows = rowsOf(group)
            verify(rows.length > 0)
            for (const row of rows) {
                verify(row.modelData !== null)
                compare(findChild(row, "nameLabel").text, row.modelData.name)
                compare(row.children[2].param, row.modelData)
                verify(!findChild(row, "selectionRect").visible)
                seen[row.modelData.name] = true
            }
        }
        verify(Object.keys(seen).length > rowsOf(group).length, Object.keys(seen).length)
    }
}
