import QtQuick
import QtTest
import app.core
import app.flowsheet
import zel.serialize
import zel.utils

TestCase {
    id: testCase
    name: "FlowSheetTab"
    visible: true
    when: windowShown
    width: 1000
    height: 700

    // The flowsheet's project entry, which the window keeps beside the flowsheet page.
    FlowSheetEntry {}

    Component {
        id: tabComponent
        FlowSheetTab {
            anchors.fill: parent
        }
    }

    Component {
        id: zipComponent
        Zip {}
    }

    property FlowSheetTab tab: null

    function init() {
        verify(seams.loginAs("admin"))
        testCase.tab = createTemporaryObject(tabComponent, testCase)
        verify(testCase.tab)
        verify(ProjectManager.createNewProject())
        ProjectManager.setShouldSave(false)
    }

    function cleanup() {
        FlowSheet.currentMode = FlowSheet.Normal
        FlowSheet.lockPanZoom = false
        ProjectManager.setShouldSave(false)
    }

    function pageNames() {
        const names = []
        for (let i = 0; i < FlowSheet.allSheetSpaces.length; ++i)
            names.push(FlowSheet.allSheetSpaces.get(i).name)
        return names
    }

    // The entry's text, or null when the archive has no such entry.
    function entryText(path, name) {
        const zip = createTemporaryObject(zipComponent, testCase)
        verify(zip.open(path, Zip.READ), zip.errorString())
        const data = zip.read(name)
        zip.close()
        return ZelQml.byteArrayLength(data) === 0 ? null : ZelQml.byteArrayToString(data)
    }

    // An archive of the given entries (name → text).
    function writeArchive(path, entries) {
        const zip = createTemporaryObject(zipComponent, testCase)
        verify(zip.open(path, Zip.WRITE), zip.errorString())
        for (const name in entries)
            zip.write(name, ZelQml.stringToByteArray(entries[name]))
        verify(zip.close(), zip.errorString())
    }

    function test_newProjectHoldsSheet1AndClearEmptiesIt() {
        compare(pageNames(), ["Sheet 1"])
        FlowSheet.createNewSheet("Reactor")
        FlowSheet.allSheetSpaces.get(0).name = "Feed"
        compare(pageNames(), ["Feed", "Reactor"])
        // A new project clears the pages of the old one before it makes its own.
        verify(ProjectManager.createNewProject())
        compare(pageNames(), ["Sheet 1"])
    }

    function test_archiveHoldsTheStringifiedFlowsheetAndLoadsBack() {
        FlowSheet.allSheetSpaces.get(0).name = "Feed"
        FlowSheet.allSheetSpaces.get(0).location = Qt.point(-120, 40)
        FlowSheet.createNewSheet("Reactor ä")
        const before = JsonContext.toJson(FlowSheet)
        const path = seams.path("Round.zelp")
        verify(ProjectManager.saveProjectToZip(path))
        compare(entryText(path, "flowsheetV2.json"), JSON.stringify(before, null, 2))

        verify(ProjectManager.createNewProject())
        compare(pageNames(), ["Sheet 1"])
        compare(ProjectManager.loadProjectFromZip(path), ProjectManager.LoadOk)
        compare(pageNames(), ["Feed", "Reactor ä"])
        compare(FlowSheet.allSheetSpaces.get(0).location, Qt.point(-120, 40))
        compare(JsonContext.toJson(FlowSheet), before)
    }

    function test_inMemoryProjectLoadsBack() {
        FlowSheet.createNewSheet("Dryer")
        const before = JsonContext.toJson(FlowSheet)
        const names = memory.saveAndLoad(ProjectManager)
        verify(names.indexOf("flowsheetV2.json") >= 0, names.join(", "))
        compare(pageNames(), ["Sheet 1", "Dryer"])
        compare(JsonContext.toJson(FlowSheet), before)

        memory.load(ProjectManager, { "notes.json": "{}" })
        compare(pageNames(), [])
    }

    // Projects whose flowsheet entries give no page: none is made, nothing fails, and the next
    // save writes back what was stored and gave no page (a current entry, or an oldest one that
    // is no JSON), and otherwise the flowsheet without pages ("empty").
    function test_entryWithoutPages_data() {
        const current = "flowsheetV2.json"
        const oldest = "flowsheet.json"
        return [
            { tag: "no entry, as every older project", entries: { "notes.json": "{}" },
              warning: null, saved: { [current]: "empty" } },
            { tag: "empty entry", entries: { [current]: "" }, warning: null,
              saved: { [current]: "empty" } },
            { tag: "not JSON", entries: { [current]: "{\"sheets\": [" },
              warning: current, saved: { [current]: "{\"sheets\": [" } },
            { tag: "truncated text", entries: { [current]: "{\"sheetSpaces\": [{\"na" },
              warning: current, saved: { [current]: "{\"sheetSpaces\": [{\"na" } },
            { tag: "empty object", entries: { [current]: "{}" }, warning: null,
              saved: { [current]: "{}" } },
            { tag: "unknown keys", entries: { [current]: "{\"pages\":[],\"marker\":\"X\"}" },
              warning: null, saved: { [current]: "{\"pages\":[],\"marker\":\"X\"}" } },
            { tag: "both entries empty", entries: { [current]: "", [oldest]: "" },
              warning: null, saved: { [current]: "empty" } },
            { tag: "oldest entry not JSON", entries: { [oldest]: "{\"allSheets\": [" },
              warning: oldest, saved: { [oldest]: "{\"allSheets\": [" } },
            { tag: "oldest entry without pages", entries: { [oldest]: "{\"allSheets\": []}" },
              warning: null, saved: { [current]: "empty" } },
        ]
    }

    function test_entryWithoutPages(data) {
        const path = seams.path("Stored.zelp")
        writeArchive(path, data.entries)
        if (data.warning !== null) {
            ignoreWarning(new RegExp("^\\[flowsheet\\] \"" + data.warning.replace(".", "\\.")
                                     + "\" is not valid JSON \\(.+\\); the flowsheet stays empty$"))
        }
        seams.recordLines()
        compare(ProjectManager.loadProjectFromZip(path), ProjectManager.LoadOk)
        compare(pageNames(), [])
        // Without text in the current entry the load turns to the oldest one, and says so.
        const current = data.entries["flowsheetV2.json"]
        compare(seams.lines().indexOf("info: [flowsheet] Upgrading legacy flowsheet") >= 0,
                current === undefined || current === "", seams.lines().join("\n"))

        const saved = seams.path("Saved.zelp")
        const empty = JSON.stringify(JsonContext.toJson(FlowSheet), null, 2)
        verify(ProjectManager.saveProjectToZip(saved))
        for (const name of ["flowsheetV2.json", "flowsheet.json"]) {
            const kept = data.saved[name]
            compare(entryText(saved, name),
                    kept === undefined ? null : kept === "empty" ? empty : kept, name)
        }
        // Saved again from what it wrote, the same bytes.
        if (data.warning !== null) {
            ignoreWarning(new RegExp("^\\[flowsheet\\] \"" + data.warning.replace(".", "\\.")
                                     + "\" is not valid JSON \\(.+\\); the flowsheet stays empty$"))
        }
        compare(ProjectManager.loadProjectFromZip(saved), ProjectManager.LoadOk)
        const again = seams.path("Again.zelp")
        verify(ProjectManager.saveProjectToZip(again))
        for (const name of ["flowsheetV2.json", "flowsheet.json"])
            compare(entryText(again, name), entryText(saved, name), name)

        // Once the user makes a page, the save writes the flowsheet in place of what was stored.
        FlowSheet.createNewSheet("Fresh")
        verify(ProjectManager.saveProjectToZip(saved))
        compare(JSON.parse(entryText(saved, "flowsheetV2.json")),
                JsonContext.toJson(FlowSheet))
    }

    // A project of the oldest form, from an archive and as a serving instance sends it, with
    // and without an empty current entry: read through the importer, saved in the current form.
    function test_oldestEntryIsImported_data() {
        return [
            { tag: "archive", inMemory: false, emptyCurrent: false },
            { tag: "archive with an empty current entry", inMemory: false, emptyCurrent: true },
            { tag: "in-memory project", inMemory: true, emptyCurrent: false },
            { tag: "in-memory project with an empty current entry", inMemory: true,
              emptyCurrent: true },
        ]
    }

    function test_oldestEntryIsImported(data) {
        const entries = { "flowsheet.json": seams.readText(seams.dataDir
                                                          + "/flowsheet/legacy/pages.json") }
        verify(entries["flowsheet.json"].length > 0)
        if (data.emptyCurrent)
            entries["flowsheetV2.json"] = ""
        seams.recordLines()
        if (data.inMemory) {
            memory.load(ProjectManager, entries)
        } else {
            const path = seams.path("Old.zelp")
            writeArchive(path, entries)
            compare(ProjectManager.loadProjectFromZip(path), ProjectManager.LoadOk)
        }
        verify(seams.lines().indexOf("info: [flowsheet] Upgrading legacy flowsheet") >= 0,
               seams.lines().join("\n"))
        compare(pageNames(), ["Feed", "Reactor"])
        const feed = FlowSheet.allSheetSpaces.get(0)
        const reactor = FlowSheet.allSheetSpaces.get(1)
        compare(feed.location, Qt.point(-120, 40))
        compare(feed.allSymbols.length, 3)
        compare(feed.allLines.length, 2)
        compare(reactor.allSymbols.length, 2)
        compare(reactor.allLines.length, 2)
        compare(feed.allSymbols.get(0).className, "Source")
        compare(feed.allSymbols.get(0).location, Qt.point(103, 93))

        // The next save writes the current entry only, and it reads back the same.
        const before = JsonContext.toJson(FlowSheet)
        const saved = seams.path("Upgraded.zelp")
        verify(ProjectManager.saveProjectToZip(saved))
        compare(entryText(saved, "flowsheetV2.json"), JSON.stringify(before, null, 2))
        compare(entryText(saved, "flowsheet.json"), null)
        seams.recordLines()
        compare(ProjectManager.loadProjectFromZip(saved), ProjectManager.LoadOk)
        compare(seams.lines().indexOf("info: [flowsheet] Upgrading legacy flowsheet"), -1)
        compare(pageNames(), ["Feed", "Reactor"])
        compare(JsonContext.toJson(FlowSheet), before)
    }

    function test_bothEntriesAreReadFromTheCurrentOne() {
        FlowSheet.allSheetSpaces.get(0).name = "Current"
        const current = JSON.stringify(JsonContext.toJson(FlowSheet), null, 2)
        const path = seams.path("Both.zelp")
        writeArchive(path, {
            "flowsheetV2.json": current,
            "flowsheet.json": seams.readText(seams.dataDir + "/flowsheet/legacy/pages.json"),
        })
        seams.recordLines()
        compare(ProjectManager.loadProjectFromZip(path), ProjectManager.LoadOk)
        compare(pageNames(), ["Current"])
        compare(seams.lines().indexOf("info: [flowsheet] Upgrading legacy flowsheet"), -1)
    }

    function test_userChangeReturnsToNormal() {
        for (const mode of [FlowSheet.Edit, FlowSheet.Control]) {
            FlowSheet.currentMode = mode
            compare(FlowSheet.currentMode, mode)
            // The same rights stay: only the user changes.
            AccountManager.activeUserChanged()
            compare(FlowSheet.currentMode, FlowSheet.Normal)
        }
    }

    // Which round buttons a role sees: edit needs the configuration right, the pop-out the
    // dashboard right; pan is always there. The users' roles, and a role granted one of the two
    // rights alone while the tab is shown.
    function test_buttonsFollowTheRights_data() {
        return [
            { tag: "admin", edit: true, popout: true },
            { tag: "programmer", edit: false, popout: false },
            { tag: "guest", edit: false, popout: false },
            { tag: "hardware configuration alone", rights: ["hardwareConfiguration"],
              edit: true, popout: false },
            { tag: "dashboard editing alone", rights: ["editDashboard"], edit: false,
              popout: true },
        ]
    }

    function test_buttonsFollowTheRights(data) {
        if (data.rights === undefined) {
            verify(seams.loginAs(data.tag))
        } else {
            verify(seams.loginAs("guest"))
            const role = AccountManager.newRoleProxy()
            for (const right of data.rights)
                role[right] = true
            AccountManager.activeRole.assign(role)
            role.destroy()
        }
        compare(testCase.tab.editButton.visible, data.edit)
        compare(testCase.tab.panButton.visible, true)
        compare(testCase.tab.popoutButton.visible, data.popout)
    }

    function test_buttonsSitTenFromTheTopRightCorner() {
        const container = testCase.tab.container
        const edit = testCase.tab.editButton.mapToItem(container, 0, 0)
        compare(edit.y, 10)
        const pan = testCase.tab.panButton
        const corner = pan.mapToItem(container, pan.width, 0)
        compare(container.width - corner.x, 10)
    }

    // While a symbol's side panel shows, the round buttons stand clear of it: none covers the
    // "Name" field or any other part of the panel; they go back to the corner with the panel.
    function test_buttonsLeaveTheSidePanelFree() {
        const container = testCase.tab.container
        const page = FlowSheet.activeSheetSpace
        const symbol = page.createNewSymbol("Valve", Qt.point(200, 200))
        verify(symbol)
        FlowSheet.currentMode = FlowSheet.Edit
        page.selectOne(symbol)
        const panel = container.sidePanel
        tryVerify(() => panel.item !== null && panel.visible)
        const name = findChild(panel.item, "nameField")
        verify(name)
        waitForRendering(container)
        const rectOf = item => {
            const p = item.mapToItem(container, 0, 0)
            return Qt.rect(p.x, p.y, item.width, item.height)
        }
        const intersects = (a, b) => a.x < b.x + b.width && b.x < a.x + a.width
                                     && a.y < b.y + b.height && b.y < a.y + a.height
        for (const button of [testCase.tab.editButton, testCase.tab.panButton,
                              testCase.tab.popoutButton]) {
            verify(button.visible)
            const r = rectOf(button)
            verify(!intersects(r, rectOf(name)),
                   button.objectName + " covers the name field: " + JSON.stringify(r))
            verify(!intersects(r, rectOf(panel)),
                   button.objectName + " covers the side panel: " + JSON.stringify(r))
            verify(r.x >= 0, button.objectName + " left of the page: " + JSON.stringify(r))
        }
        FlowSheet.currentMode = FlowSheet.Normal
        verify(!panel.visible)
        const pan = testCase.tab.panButton
        compare(container.width - pan.mapToItem(container, pan.width, 0).x, 10)
    }

    function test_buttonsSwitchModeAndPanLock() {
        const edit = testCase.tab.editButton
        mouseClick(edit)
        compare(FlowSheet.currentMode, FlowSheet.Edit)
        compare(edit.checked, true)
        mouseClick(edit)
        compare(FlowSheet.currentMode, FlowSheet.Normal)

        const pan = testCase.tab.panButton
        compare(pan.checked, true)
        mouseClick(pan)
        compare(FlowSheet.lockPanZoom, true)
        mouseClick(pan)
        compare(FlowSheet.lockPanZoom, false)
        FlowSheet.lockPanZoom = true
        compare(pan.checked, false)
    }

    function test_keysReachTheContainer() {
        testCase.tab.forceActiveFocus()
        keyClick(Qt.Key_E)
        compare(FlowSheet.currentMode, FlowSheet.Edit)
    }

    Component {
        id: closingSpy
        SignalSpy {
            signalName: "closing"
        }
    }

    function test_popoutShowsItsOwnPageUntilThePageGoes() {
        FlowSheet.createNewSheet("Reactor")
        const first = FlowSheet.allSheetSpaces.get(0)
        FlowSheet.activeSheetSpace = first
        const popout = testCase.tab.openPopout()
        verify(popout)
        const spy = createTemporaryObject(closingSpy, testCase, { target: popout })
        compare(popout.width, 640)
        compare(popout.height, 400)
        compare(popout.sheetSpace, first)
        compare(popout.title, "Sheet 1")
        compare(popout.color, testCase.tab.palette.base)
        first.name = "Feed"
        compare(popout.title, "Feed")

        FlowSheet.activeSheetSpace = FlowSheet.allSheetSpaces.get(1)
        compare(popout.sheetSpace, first)

        FlowSheet.removeSheet(0)
        tryCompare(spy, "count", 1)
    }

    // Any number of windows for one page: all follow its name and all close when it goes; a
    // window of another page stays.
    function test_severalPopoutsForOnePage() {
        FlowSheet.createNewSheet("Reactor")
        const first = FlowSheet.allSheetSpaces.get(0)
        FlowSheet.activeSheetSpace = first
        const one = testCase.tab.openPopout()
        const two = testCase.tab.openPopout()
        verify(one && two && one !== two)
        FlowSheet.activeSheetSpace = FlowSheet.allSheetSpaces.get(1)
        const other = testCase.tab.openPopout()
        verify(other)
        const spies = [one, two, other].map(
                window => createTemporaryObject(closingSpy, testCase, { target: window }))
        first.name = "Feed"
        compare(one.title, "Feed")
        compare(two.title, "Feed")
        compare(other.title, "Reactor")

        FlowSheet.removeSheet(0)
        tryCompare(spies[0], "count", 1)
        tryCompare(spies[1], "count", 1)
        compare(spies[2].count, 0)
        compare(other.sheetSpace, FlowSheet.allSheetSpaces.get(0))
        other.close()
        tryCompare(spies[2], "count", 1)
    }

    function test_fullScreenKeyTogglesThePopout() {
        const popout = testCase.tab.openPopout()
        verify(popout)
        const spy = createTemporaryObject(closingSpy, testCase, { target: popout })
        const main = testCase.Window.window
        const mainVisibility = main.visibility
        if (!keys.hasFullScreenKey())
            skip("the platform binds no key to full screen")
        verify(keys.pressFullScreen(popout))
        compare(popout.visibility, Window.FullScreen)
        verify(keys.pressFullScreen(popout))
        compare(popout.visibility, Window.Windowed)
        compare(main.visibility, mainVisibility)
        popout.close()
        tryCompare(spy, "count", 1)
        verify(keys.activate(main))
    }
}
