import QtQuick
import QtQuick.Controls
import QtQuick.Dialogs
import QtQuick.Layouts
import QtTest
import zel.utils
import zel.core
import zel.sampleplot
import app.core
import app.dashboard

// The graph tile view in real tile containers on a real dashboard: drops, series following the
// parameter list, the period box, the live loop under clock steps, several views of one tile,
// synchronised graphs, Zoom Fit, the X parameter, the title bar and context menu with their
// enabled states, the data files and clearing, and which actions mark the project.
TestCase {
    id: testCase
    name: "GraphView"
    visible: true
    when: windowShown
    width: 1000
    height: 700

    property var dashboard: null
    property var editor: null

    Component {
        id: editorComponent
        DashboardEditor {
            width: testCase.width
            height: testCase.height / 2
        }
    }

    function grant(rights) {
        const role = AccountManager.newRoleProxy()
        for (const right in rights)
            role[right] = rights[right]
        AccountManager.activeRole.assign(role)
        role.destroy()
    }

    function init() {
        grant({ editDashboard: true, manualControl: true })
        DashboardManager.clear()
        DashboardManager.newDashboard()
        dashboard = DashboardManager.dashboards.get(0)
        editor = createTemporaryObject(editorComponent, testCase, { dashboard: dashboard })
        seams.setTime(1000)
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        for (const type of ["ObjectListEditorDialog", "NamedObjectSelectorDialog",
                            "OkCancelDialog", "SaveFileDialog", "PropertyEditorDialog"]) {
            for (const dialog of fixture.dialogs(testCase.Window.window, type))
                dialog.close()
        }
        editor = null
        dashboard = null
        DashboardManager.clear()
        fixture.clear()
        ProjectManager.shouldSave = false
    }

    // A graph tile on the dashboard and its view in the first editor.
    function graphTile(properties) {
        const json = { "@type": "TileGraph", "x": 0, "y": 0, "width": 600, "height": 300 }
        for (const key in properties)
            json[key] = properties[key]
        const tile = dashboard.createTile(json)
        dashboard.objectHistory.clear()
        // Adding the tile marked the project; the cases look at what the view marks.
        ProjectManager.shouldSave = false
        return tile
    }

    function viewOf(tile, inEditor) {
        const repeater = findChild(inEditor ?? editor, "tileRepeater")
        const container = repeater.itemAt(dashboard.tiles.indexOf(tile))
        return container ? container.tileView : null
    }

    function graphView(properties) {
        const tile = graphTile(properties)
        const view = viewOf(tile)
        verify(view)
        compare(view.tile, tile)
        return view
    }

    function series(view) {
        const result = []
        for (let i = 0; i < view.plot.series.length; ++i)
            result.push(view.plot.series[i])
        return result
    }

    function historyOf(parameter) {
        return parameter.getOrCreateComponent(Parameter.CID_History)
    }

    function names(list) {
        const result = []
        for (let i = 0; i < list.length; ++i)
            result.push(list.get(i).name)
        return result
    }

    // Frames of the view's live loop after this call (each repaints the plot).
    function waitFrames(view, count) {
        const loop = findChild(view.plot, "liveLoop")
        verify(loop.running)
        const start = loop.currentFrame
        tryVerify(() => loop.currentFrame >= start + (count ?? 2))
    }

    // Fitting takes the data bounds of the last drawn frame: the clock runs on in small steps
    // from `start` while `condition` is polled.
    function tryWithRunningClock(start, condition, message) {
        let now = start
        tryVerify(() => {
            now += 0.25
            seams.setTime(now)
            return condition()
        }, 5000, message)
        return now
    }

    Component {
        id: spyComponent
        SignalSpy {}
    }

    // ---- Drops ----

    function test_drop_data() {
        return [
            { tag: "three names, one unknown, one plotted", payload: '["FI1","nope","TI1"]',
              plotted: ["TI1"], expected: ["TI1", "FI1"], warning: false },
            { tag: "not JSON", payload: "FI1, TI1", plotted: [], expected: [], warning: true },
            { tag: "a JSON object", payload: '{"FI1": 1}', plotted: [], expected: [],
              warning: true },
            { tag: "a JSON text", payload: '"FI1"', plotted: [], expected: [], warning: true },
            { tag: "numbers, null and nested arrays", payload: '[1, null, ["FI1"], "TI1", {}]',
              plotted: [], expected: ["TI1"], warning: false },
            { tag: "repeated names", payload: '["FI1","FI1","TI1","FI1"]', plotted: [],
              expected: ["FI1", "TI1"], warning: false },
            { tag: "empty array", payload: "[]", plotted: [], expected: [], warning: false },
            { tag: "empty text", payload: "", plotted: [], expected: [], warning: true }
        ]
    }

    function test_drop(data) {
        const known = { "FI1": fixture.parameter("FI1"), "TI1": fixture.parameter("TI1") }
        const view = graphView()
        for (const name of data.plotted)
            view.tile.add(known[name])
        ProjectManager.shouldSave = false
        fixture.recordMessages()
        const action = drag.dropOn(view, 300, 200, { [MimeType.parameters]: data.payload })
        compare(names(view.tile.parameters), data.expected)
        compare(ProjectManager.shouldSave, data.expected.length > data.plotted.length)
        compare(series(view).length, data.expected.length)
        const warnings = fixture.recordedMessages().filter(m => m.startsWith("warning")
                                                                || m.startsWith("critical"))
        if (data.warning) {
            compare(warnings.length, 1, warnings.join("\n"))
            verify(warnings[0].startsWith("warning: [dashboard] parameter drop ignored: "),
                   warnings[0])
        } else {
            compare(warnings, [])
        }
        verify(action !== Qt.IgnoreAction)
    }

    // A hundred thousand names, two of them known: the two join, nothing else happens.
    function test_dropManyNames() {
        const a = fixture.parameter("FI1")
        const b = fixture.parameter("TI1")
        const view = graphView()
        const payload = []
        for (let i = 0; i < 100000; ++i)
            payload.push(i === 500 ? "TI1" : i === 99999 ? "FI1" : "X" + i)
        fixture.recordMessages()
        drag.dropOn(view, 300, 200, { [MimeType.parameters]: JSON.stringify(payload) })
        compare(names(view.tile.parameters), ["TI1", "FI1"])
        compare(fixture.recordedMessages().filter(m => !m.startsWith("debug")), [])
    }

    // Any drag lights the view up; a drop without the parameters format changes nothing.
    function test_dropHighlight() {
        fixture.parameter("FI1")
        const view = graphView()
        const highlight = findChild(view, "dropHighlight")
        compare(highlight.color, Qt.rgba(0, 0, 0, 0))
        for (const mime of [{ "text/plain": '["FI1"]' }, { [MimeType.parameters]: "[]" },
                            { "application/x-anything": "" }]) {
            drag.enter(view, 200, 200, mime)
            verify(Qt.colorEqual(highlight.color, "#30303030"), JSON.stringify(mime))
            drag.leave()
            compare(highlight.color, Qt.rgba(0, 0, 0, 0))
        }
        drag.dropOn(view, 200, 200, { "text/plain": '["FI1"]' })
        compare(view.tile.parameters.length, 0)
        verify(!ProjectManager.shouldSave)
    }

    // ---- Series ----

    // The list's entries in order from the start, joined and left by edits, undo and redo;
    // a parameter listed twice is drawn twice; colours are handed out only where missing.
    function test_seriesFollowTheList() {
        const coloured = fixture.parameter("FI1", "", "#aa0000")
        const bare = fixture.bare("TI1")
        const third = fixture.parameter("PI1")
        const tile = graphTile()
        tile.parameters.append(coloured)
        tile.parameters.append(bare)
        // A view built over a filled list: one series each, in list order.
        editor.destroy()
        editor = createTemporaryObject(editorComponent, testCase, { dashboard: dashboard })
        let view = viewOf(tile)
        compare(series(view), [historyOf(coloured), historyOf(bare)])
        verify(Qt.colorEqual(coloured.getComponent(Parameter.CID_Gui).color, "#aa0000"))
        verify(fixture.hasGuiData(bare))
        const given = bare.getComponent(Parameter.CID_Gui).color
        verify(given.a > 0)

        dashboard.objectHistory.clear()
        tile.parameters.append(third)
        tile.parameters.append(coloured)
        compare(series(view), [historyOf(coloured), historyOf(bare), historyOf(third),
                               historyOf(coloured)])
        tile.parameters.remove(0)
        compare(series(view), [historyOf(bare), historyOf(third), historyOf(coloured)])
        // Undo and redo: entries come back at the end of the series, one series per entry.
        dashboard.objectHistory.rewind()
        followsList(view)
        compare(series(view).length, 4)
        dashboard.objectHistory.rewind()
        dashboard.objectHistory.rewind()
        followsList(view)
        compare(series(view).length, 2)
        dashboard.objectHistory.forward()
        followsList(view)
        compare(series(view).length, 3)
        // A colour once given stays.
        verify(Qt.colorEqual(bare.getComponent(Parameter.CID_Gui).color, given))
    }

    // One series per list entry: as many of each history as the list holds its parameter.
    function followsList(view) {
        const drawn = series(view)
        const list = view.tile.parameters
        compare(drawn.length, list.length)
        for (let i = 0; i < list.length; ++i) {
            const history = historyOf(list.get(i))
            let listed = 0
            for (let j = 0; j < list.length; ++j)
                listed += list.get(j) === list.get(i) ? 1 : 0
            compare(drawn.filter(d => d === history).length, listed, list.get(i).name)
        }
    }

    // A plotted parameter or the X parameter destroyed while shown: the series, or the X axis,
    // goes; no script error.
    function test_destroyedWhileShown() {
        const a = fixture.parameter("FI1")
        const b = fixture.parameter("TI1")
        const x = fixture.parameter("XI1", "", "#0000aa", undefined, "bar")
        const view = graphView()
        view.tile.add(a)
        view.tile.add(b)
        view.tile.xAxisData = x
        compare(view.plot.axisX.type, SamplePlotAxis.Linear)
        verify(findChild(view, "axisLabel").visible)
        fixture.recordMessages()
        fixture.deleteObject(a)
        compare(series(view), [historyOf(b)])
        compare(view.tile.parameters.length, 1)
        fixture.deleteObject(x)
        compare(view.tile.xAxisData, null)
        compare(view.plot.xAxisData, null)
        compare(view.plot.axisX.type, SamplePlotAxis.Time)
        verify(!findChild(view, "axisLabel").visible)
        waitFrames(view)
        compare(fixture.recordedMessages().filter(m => m.startsWith("warning")
                                                       || m.startsWith("critical")), [])
    }

    // ---- Period box ----

    function test_periodText_data() {
        return [
            { tag: "listed", text: "300", period: 300, index: 2, shown: "300", count: 4 },
            { tag: "empty grows", text: "", period: 0, index: 0, shown: "Grow", count: 4 },
            { tag: "blanks around", text: " 60 ", period: 60, index: 1, shown: "60", count: 4 },
            { tag: "fraction rounds", text: "90.6", period: 91, index: 4, shown: "91",
              count: 5 },
            { tag: "half rounds up", text: "90.5", period: 91, index: 4, shown: "91",
              count: 5 },
            { tag: "negative", text: "-5", period: -5, index: 4, shown: "-5", count: 5 },
            { tag: "unlisted", text: "120", period: 120, index: 4, shown: "120", count: 5 },
            { tag: "not a number", text: "abc", period: 60, index: 1, shown: "60", count: 4 },
            { tag: "out of range", text: "1e12", period: 60, index: 1, shown: "60", count: 4 },
            { tag: "just out of range", text: "2147483648", period: 60, index: 1, shown: "60",
              count: 4 },
            { tag: "infinite", text: "Infinity", period: 60, index: 1, shown: "60", count: 4 },
            { tag: "lowest int", text: "-2147483648", period: -2147483648, index: 4,
              shown: "-2147483648", count: 5 }
        ]
    }

    // Types `text` over the box's text and presses Enter, as a person does.
    function typePeriod(combo, text) {
        combo.contentItem.forceActiveFocus()
        combo.contentItem.selectAll()
        keyClick(Qt.Key_Backspace)
        for (const character of text)
            keyClick(character)
        compare(combo.editText, text)
        keyClick(Qt.Key_Return)
    }

    function test_periodText(data) {
        const view = graphView()
        const combo = view.periodCombo
        compare(combo.currentIndex, 1)
        compare(combo.editText, "60")
        typePeriod(combo, data.text)
        compare(view.tile.autoScrollPeriod, data.period)
        compare(view.periodModel.count, data.count)
        compare(combo.currentIndex, data.index)
        compare(combo.editText, data.shown)
        // A period changed is recorded in the dashboard's history, which marks the project.
        compare(ProjectManager.shouldSave, data.period !== 60)
    }

    // Set elsewhere, chosen from the list, and typed entries that live only with the view.
    function test_periodFromElsewhere() {
        const view = graphView()
        const tile = view.tile
        const combo = view.periodCombo
        tile.autoScrollPeriod = 120
        compare(combo.editText, "120")
        compare(combo.currentIndex, 1)
        compare(view.periodModel.count, 4)
        tile.autoScrollPeriod = 3600
        compare(combo.currentIndex, 3)
        compare(combo.editText, "3600")

        // Choosing "Grow" writes 0.
        combo.activated(0)
        compare(tile.autoScrollPeriod, 0)
        compare(combo.editText, "Grow")
        combo.activated(2)
        compare(tile.autoScrollPeriod, 300)

        // A typed period joins this view's list; a view made again has the four entries.
        typePeriod(combo, "120")
        compare(view.periodModel.count, 5)
        editor.destroy()
        editor = createTemporaryObject(editorComponent, testCase, { dashboard: dashboard })
        const again = viewOf(tile)
        compare(again.periodModel.count, 4)
        compare(again.periodCombo.editText, "120")
    }

    // ---- Live loop ----

    // A new graph: live, 60 s, fitting; after a frame the window ends now and both axes are
    // locked; "Grow" keeps the start and frees the X axis; a hidden plot does not move.
    function test_liveLoop() {
        const p = fixture.parameter("FI1")
        seams.log(p, [1000, 1010, 1020], [5, 15, 10])
        seams.setTime(1030)
        const view = graphView()
        view.tile.add(p)
        tryCompare(view.tile, "timeMax", 1030)
        compare(view.tile.timeMin, 970)
        compare(view.tile.axisXmin, 970)
        compare(view.tile.axisXmax, 1030)
        compare(view.plot.axisX.min, 970)
        verify(view.plot.axisX.locked)
        verify(view.plot.axisY.locked)
        compare(view.plot.axisX.type, SamplePlotAxis.Time)
        // With the clock running the Y axis is fitted to the samples, keeping 0 to 0.1 in view.
        waitFrames(view)
        tryWithRunningClock(1030, () => view.tile.axisYmin <= 0 && view.tile.axisYmin > -5
                            && view.tile.axisYmax >= 15 && view.tile.axisYmax < 30,
                            "fitted Y axis")
        compare(view.plot.axisY.min, view.tile.axisYmin)
        compare(view.plot.axisY.max, view.tile.axisYmax)
        verify(view.tile.timeMax > 1030)

        seams.setTime(1045.5)
        tryCompare(view.tile, "timeMax", 1045.5)
        compare(view.tile.timeMin, 985.5)

        // Grow: only the end moves, and the user may pan the X axis.
        view.periodCombo.activated(0)
        verify(!view.plot.axisX.locked)
        seams.setTime(1100)
        tryCompare(view.tile, "timeMax", 1100)
        compare(view.tile.timeMin, 985.5)

        // Not live: the window stands.
        view.tile.autoScroll = false
        seams.setTime(1200)
        waitFrames(view)
        compare(view.tile.timeMax, 1100)

        // Hidden: no frames, no moves; shown again, the window jumps to the present.
        view.tile.autoScroll = true
        view.tile.autoScrollPeriod = 60
        view.plot.visible = false
        ProjectManager.shouldSave = false
        seams.setTime(1300)
        wait(0)
        compare(view.tile.timeMax, 1100)
        view.plot.visible = true
        tryCompare(view.tile, "timeMax", 1300)
        compare(view.tile.timeMin, 1240)
        verify(!ProjectManager.shouldSave)
    }

    // Fitting with fitting off leaves the axes where the user put them.
    function test_noFitKeepsAxes() {
        const p = fixture.parameter("FI1")
        seams.log(p, [1000, 1010], [5, 15])
        const view = graphView({ "fitData": false, "axisYmin": -100, "axisYmax": 300 })
        view.tile.add(p)
        seams.setTime(1020)
        tryCompare(view.tile, "timeMax", 1020)
        waitFrames(view)
        compare(view.tile.axisYmin, -100)
        compare(view.tile.axisYmax, 300)
        verify(!view.plot.axisY.locked)
    }

    // Two views of one tile: the first whose frame runs moves the window and fits, the other
    // only repaints.
    function test_twoViewsOfOneTile() {
        const p = fixture.parameter("FI1")
        seams.log(p, [1000, 1010], [5, 15])
        const view = graphView()
        view.tile.add(p)
        const second = createTemporaryObject(editorComponent, testCase,
                                             { dashboard: dashboard, y: testCase.height / 2 })
        const other = viewOf(view.tile, second)
        verify(other && other !== view)
        seams.setTime(1020)
        const first = view.advance()
        const then = other.advance()
        verify(first > 0)
        compare(then, 0)
        compare(view.tile.timeMax, 1020)
        compare(other.plot.timeMax, 1020)
        compare(other.plot.axisX.min, 960)
        // The other way round in the next pass.
        seams.setTime(1021)
        compare(other.advance(), 1)
        compare(view.advance(), 0)
        compare(view.plot.timeMax, 1021)
    }

    // Two synchronised graphs share the window and Live; fitting stays each graph's own.
    function test_synchronisedGraphs() {
        const a = graphView({ "syncPeriod": true, "x": 0 })
        const b = viewOf(graphTile({ "syncPeriod": true, "x": 600, "autoScrollPeriod": 300,
                                     "fitData": false }))
        const lone = viewOf(graphTile({ "x": 0, "y": 300 }))
        seams.setTime(5000)
        a.advance()
        compare(b.tile.timeMax, 5000)
        compare(b.tile.timeMin, a.tile.timeMin)
        compare(b.plot.axisX.max, 5000)
        tryCompare(lone.tile, "timeMax", 5000)

        findChild(a, "liveCheckBox").toggle()
        findChild(a, "liveCheckBox").toggled()
        verify(!a.tile.autoScroll)
        verify(!b.tile.autoScroll)
        verify(lone.tile.autoScroll)
        verify(findChild(b, "liveCheckBox").checked === false)
        b.periodCombo.activated(3)
        compare(a.tile.autoScrollPeriod, 3600)
        compare(a.periodCombo.editText, "3600")
        verify(!b.tile.fitData)
        verify(a.tile.fitData)
    }

    // ---- Zoom Fit and the X parameter ----

    function test_zoomFit_data() {
        return [
            { tag: "time axis", withX: false, autoScroll: false },
            { tag: "X parameter", withX: true, autoScroll: true }
        ]
    }

    function test_zoomFit(data) {
        const p = fixture.parameter("FI1")
        const x = fixture.parameter("XI1")
        seams.log(p, [100, 200, 300], [1, 50, 2])
        seams.log(x, [100, 200, 300], [10, 20, 30])
        seams.setTime(1000)
        const view = graphView()
        view.tile.add(p)
        if (data.withX)
            view.tile.xAxisData = x
        waitFrames(view)
        ProjectManager.shouldSave = false
        const menu = view.showContextMenu()
        findChild(menu, "zoomFitItem").triggered()
        verify(!view.tile.fitData)
        compare(view.tile.autoScroll, data.autoScroll)
        verify(ProjectManager.shouldSave)
        verify(view.tile.axisYmin <= 1 && view.tile.axisYmax >= 50)
        if (data.withX) {
            verify(view.tile.axisXmin <= 10 && view.tile.axisXmax >= 30)
            verify(!view.plot.axisX.locked)
        } else {
            // The whole recorded span.
            verify(view.tile.timeMin <= 100 && view.tile.timeMax >= 300)
        }
        verify(!view.plot.axisY.locked)
    }

    // The selector opens on the current X parameter; choosing another sets and marks,
    // cancelling and choosing the same change nothing, clearing removes it and marks.
    function test_xParameter() {
        const x = fixture.parameter("XI1", "", "#0000aa", undefined, "bar")
        const y = fixture.bare("YI1")
        const view = graphView()
        const more = view.moreMenu
        compare(more.title, "More...")
        compare(more.xDataItem.text, "X Data...")
        const label = findChild(view, "axisLabel")
        verify(!label.visible)

        let dialog = view.openXDataSelector()
        compare(dialog.selectedObject, null)
        dialog.selectedObject = x
        dialog.accept()
        compare(view.tile.xAxisData, x)
        verify(ProjectManager.shouldSave)
        compare(more.xDataItem.text, "X Data... (XI1)")
        compare(view.plot.xAxisData, historyOf(x))
        compare(view.plot.axisX.type, SamplePlotAxis.Linear)
        verify(view.plot.axisX.locked)
        view.tile.fitData = false
        verify(!view.plot.axisX.locked)
        verify(label.visible)
        compare(label.text, "XI1 [bar]")
        compare(label.textFormat, Text.PlainText)
        verify(Qt.colorEqual(label.color, "#0000aa"))

        ProjectManager.shouldSave = false
        dialog = view.openXDataSelector()
        compare(dialog.selectedObject, x)
        dialog.reject()
        dialog = view.openXDataSelector()
        dialog.accept()
        verify(!ProjectManager.shouldSave)

        // Without GUI data the label is empty and black.
        view.tile.xAxisData = y
        compare(label.text, "")
        verify(Qt.colorEqual(label.color, "black"))

        dialog = view.openXDataSelector()
        dialog.selectedObject = null
        dialog.accept()
        compare(view.tile.xAxisData, null)
        verify(ProjectManager.shouldSave)
        compare(view.plot.axisX.type, SamplePlotAxis.Time)
        verify(!label.visible)
        compare(more.xDataItem.text, "X Data...")
    }

    // Without a unit the name alone; a unit set while shown joins it.
    function test_axisLabelText() {
        const x = fixture.parameter("XI2", "", "#00aa00")
        const view = graphView()
        view.tile.xAxisData = x
        const label = findChild(view, "axisLabel")
        compare(label.text, "XI2")
        x.getComponent(Parameter.CID_Gui).unit = "m3/h"
        compare(label.text, "XI2 [" + x.getComponent(Parameter.CID_Gui).displayUnit + "]")
        verify(x.getComponent(Parameter.CID_Gui).displayUnit !== "")
    }

    // ---- Title bar and menus ----

    function test_titleBar() {
        const view = graphView({ "title": "Reactor", "titlebarVisible": true })
        const tools = fixture.tools(view)
        compare(tools.map(t => t.objectName), ["liveCheckBox", "periodCombo", "syncCheckBox",
                                               "fitDataCheckBox", "yDataButton", "moreButton"])
        compare(tools.map(t => t.text ?? ""), ["Live", "", "Sync", "Fit Data", "Y Data...",
                                               "More..."])
        compare(findChild(view, "liveCheckBox").ToolTip.text,
                "Continuously show the last <i>period</i> seconds of data.")
        compare(findChild(view, "periodCombo").ToolTip.text, "Live period in seconds.")
        compare(findChild(view, "syncCheckBox").ToolTip.text,
                "Synchronize the currently displayed time period with other graphs which have "
                + "this option enabled.")
        compare(findChild(view, "fitDataCheckBox").ToolTip.text,
                "Automatically adjust the axis such that the sampled data is always visible."
                + "<br>Disabling this option allows manual control of the displayed range using "
                + "the right mouse button.")
        compare(findChild(view, "yDataButton").ToolTip.text,
                "Select parameters to plot on the Y axis")
        compare(findChild(view, "moreButton").ToolTip.text, "More graph settings")
        compare(view.periodCombo.implicitWidth > 0, true)
        compare(view.periodCombo.Layout.preferredWidth, 60)
        compare(view.moreMenu.logarithmicItem.text, "Logarithmic")
        compare(view.moreMenu.logarithmicItem.ToolTip.text,
                "Set the Y axis to a logarithmic scale")
        compare(view.moreMenu.xDataItem.ToolTip.text,
                "Set/unset a parameter to use as the X axis.\nX and Y samples are correlated "
                + "using their absolute timestamps.")
        for (const tool of tools)
            verify(tool.visible && tool.enabled, tool.objectName)
        verify(view.moreMenu.enabled)

        view.tile.showTitlebarSettings = false
        for (const tool of tools)
            verify(!tool.visible && !tool.enabled, tool.objectName)
        verify(!view.moreMenu.enabled)
        verify(fixture.titleBar(view).titleLabel.visible)

        // The plot fills the rest below the bar, a pixel in from every side.
        compare(view.plot.x, 1)
        compare(view.plot.width, view.width - 2)
        compare(view.plot.y, 32 + 1)
        compare(view.plot.height, view.height - 32 - 2)
        const legend = findChild(view, "legend")
        compare(Qt.point(legend.x, legend.y), Qt.point(10, 10))
        compare(legend.parent, view.plot)
    }

    // However wide the tile, every tool shown lies whole on its title bar: the title gives
    // way first, then the tools one by one into the "More..." menu, which stays on the bar and
    // does what the tools it holds did.
    function test_toolsInsideTitleBar_data() {
        return [
            { tag: "800 px", width: 800, elided: false,
              shown: ["liveCheckBox", "periodCombo", "syncCheckBox", "fitDataCheckBox",
                      "yDataButton", "moreButton"] },
            { tag: "500 px", width: 500, elided: true,
              shown: ["liveCheckBox", "periodCombo", "syncCheckBox", "fitDataCheckBox",
                      "yDataButton", "moreButton"] },
            { tag: "350 px", width: 350, titleHidden: true,
              shown: ["liveCheckBox", "periodCombo", "fitDataCheckBox", "yDataButton",
                      "moreButton"] },
            { tag: "250 px", width: 250, titleHidden: true,
              shown: ["liveCheckBox", "periodCombo", "moreButton"] },
            { tag: "100 px", width: 100, titleHidden: true, shown: ["moreButton"] },
        ]
    }

    function test_toolsInsideTitleBar(data) {
        const view = graphView({ "title": "Reactor feed temperatures", "titlebarVisible": true,
                                 "width": data.width })
        const bar = fixture.titleBar(view)
        compare(bar.width, data.width)
        const label = bar.titleLabel
        const tools = fixture.tools(view)
        const shown = () => tools.filter(t => t.visible).map(t => t.objectName)
        tryCompare(label, "visible", !data.titleHidden)
        tryVerify(() => JSON.stringify(shown()) === JSON.stringify(data.shown),
                  5000, JSON.stringify(shown()))
        waitForItemPolished(bar.row)
        if (label.visible)
            tryCompare(label, "truncated", data.elided)
        for (const tool of tools.filter(t => t.visible)) {
            const left = tool.mapToItem(bar, 0, 0).x
            if (label.visible)
                verify(left >= label.x + label.width - 1, tool.objectName)
            // Laid out in whole pixels.
            verify(tool.width >= Math.floor(tool.objectName === "periodCombo"
                                            ? 60 : tool.implicitWidth), tool.objectName)
            verify(left + tool.width <= bar.width - bar.rightPadding,
                   tool.objectName + " ends at " + (left + tool.width) + " on a bar of "
                   + bar.width)
        }
        // The menu holds exactly the tools that gave way, at its top.
        const entries = { "liveCheckBox": "liveMoreItem", "yDataButton": "yDataMoreItem",
                          "fitDataCheckBox": "fitDataMoreItem", "syncCheckBox": "syncMoreItem" }
        const menu = view.moreMenu
        mouseClick(findChild(view, "moreButton"))
        tryVerify(() => menu.opened)
        const given = Object.keys(entries).filter(tool => data.shown.indexOf(tool) < 0)
        const names = []
        for (let i = 0; i < menu.count; ++i)
            names.push(menu.itemAt(i).objectName)
        compare(names, given.map(tool => entries[tool]).concat(["xDataButton", "logarithmicItem"]))
        if (given.indexOf("syncCheckBox") >= 0) {
            // The menu's list places its new entries in the frame after the menu opened.
            const sync = findChild(menu.contentItem, "syncMoreItem")
            waitForItemPolished(menu.contentItem)
            const before = view.tile.syncPeriod
            mouseClick(sync)
            compare(view.tile.syncPeriod, !before)
            tryVerify(() => !menu.visible)
            return
        }
        menu.close()
        tryVerify(() => !menu.visible)
    }

    // The title bar's "More..." opens its menu with the top-left corner at the button's
    // bottom-left corner; the same menu each time.
    function test_moreButtonOpensMenu() {
        const view = graphView()
        const button = findChild(view, "moreButton")
        const menu = view.moreMenu
        mouseClick(button)
        tryVerify(() => menu.opened)
        compare(menu.parent, button)
        compare(Qt.point(menu.x, menu.y), Qt.point(0, button.height))
        menu.close()
        tryVerify(() => !menu.visible)
        mouseClick(button)
        tryVerify(() => menu.opened)
        compare(view.moreMenu, menu)
        menu.close()
    }

    // The toggles write the tile, and every one of them leaves the project to be saved: the
    // view marks Live and Fit Data (and the menu's Sync) itself, and the dashboard's undo
    // history marks what the view leaves unmarked (the title bar's Sync, Logarithmic).
    function test_marks_data() {
        return [
            { tag: "Live", item: "liveCheckBox", property: "autoScroll" },
            { tag: "Fit Data", item: "fitDataCheckBox", property: "fitData" },
            { tag: "Sync", item: "syncCheckBox", property: "syncPeriod" },
            { tag: "menu Live", menu: "liveItem", property: "autoScroll" },
            { tag: "menu Sync", menu: "syncItem", property: "syncPeriod" },
            { tag: "menu Fit Data", menu: "fitDataItem", property: "fitData" },
            { tag: "Logarithmic", more: true, property: "logarithmic" }
        ]
    }

    function test_marks(data) {
        const view = graphView()
        const before = view.tile[data.property]
        let control
        if (data.item) {
            control = findChild(view, data.item)
        } else if (data.menu) {
            control = findChild(view.showContextMenu(), data.menu)
        } else {
            control = view.moreMenu.logarithmicItem
        }
        compare(control.checked, before)
        control.toggle()
        control.toggled()
        compare(view.tile[data.property], !before)
        verify(ProjectManager.shouldSave)
        // And back from the tile.
        view.tile[data.property] = before
        compare(control.checked, before)
        if (data.property === "logarithmic") {
            view.tile.logarithmic = true
            compare(view.plot.axisY.type, SamplePlotAxis.Logarithmic)
        }
    }

    function test_contextMenu_data() {
        return [
            { tag: "all rights", settings: true, rights: { editDashboard: true,
                                                             manualControl: true },
              enabled: [true, true, true, true, true, true, true, true, true, true, true] },
            { tag: "no title-bar settings", settings: false,
              rights: { editDashboard: true, manualControl: true },
              enabled: [true, false, false, false, false, false, true, true, true, true, true] },
            { tag: "no editDashboard", settings: true,
              rights: { editDashboard: false, manualControl: true },
              enabled: [true, true, true, true, true, true, false, true, true, true, true] },
            { tag: "no manualControl", settings: true,
              rights: { editDashboard: true, manualControl: false },
              enabled: [true, true, true, true, true, true, true, true, true, false, false] }
        ]
    }

    // Made per request, with its items in order and their enabled states; gone once closed.
    function test_contextMenu(data) {
        grant(data.rights)
        const view = graphView({ "showTitlebarSettings": data.settings })
        const menu = view.showContextMenu()
        verify(menu.opened || menu.visible)
        compare(menu.parent, view.plot)
        const texts = []
        const enabled = []
        for (let i = 0; i < menu.count; ++i) {
            const item = menu.itemAt(i)
            if (item instanceof MenuSeparator)
                continue
            texts.push(item.subMenu ? item.subMenu.title : item.text)
            enabled.push(item.subMenu ? item.subMenu.enabled : item.enabled)
        }
        compare(texts, ["Zoom Fit", "Live", "Sync", "Fit Data", "Y Data...", "More...",
                        "Configure...", "Save As...", "Export data as JSON...",
                        "Import data from JSON...", "Clear history"])
        compare(enabled, data.enabled)
        compare(menu.menuAt(6), menu.itemAt(6).subMenu)
        verify(menu.menuAt(6) !== view.moreMenu)
        const watched = fixture.watch(menu)
        menu.close()
        tryVerify(() => !fixture.alive(watched))
        const next = view.showContextMenu()
        verify(next !== menu)
        next.close()
    }

    // A right click on the plot without a drag opens the menu.
    function test_rightClickOpensMenu() {
        const view = graphView()
        mouseClick(view.plot, 200, 150, Qt.RightButton)
        tryVerify(() => view.contextMenu && view.contextMenu.visible)
        view.contextMenu.close()
    }

    // The Y data editor edits the tile's own list; the configure entry reaches the container.
    function test_dialogs() {
        const p = fixture.parameter("FI1")
        const view = graphView()
        findChild(view, "yDataButton").clicked()
        let dialog = view.openedDialog
        verify(dialog)
        compare(dialog.title, "Select Y Data")
        compare(dialog.objectModelEdit, view.tile.parameters)
        compare(dialog.objectModelSource, VisibleParametersModel)
        dialog.close()

        const menu = view.showContextMenu()
        findChild(menu, "yDataItem").triggered()
        verify(view.openedDialog && view.openedDialog !== dialog)
        compare(view.openedDialog.title, "Select Y Data")
        view.openedDialog.close()
        verify(!ProjectManager.shouldSave)

        const spy = createTemporaryObject(spyComponent, testCase,
                                          { target: view, signalName: "settingsRequested" })
        findChild(view.showContextMenu(), "configureItem").triggered()
        compare(spy.count, 1)
        tryVerify(() => fixture.dialogs(testCase.Window.window,
                                        "PropertyEditorDialog").length === 1)
        const editorDialog = fixture.dialogs(testCase.Window.window, "PropertyEditorDialog")[0]
        compare(editorDialog.title, "Graph")
        compare(editorDialog.target, view.tile)
    }

    // ---- Files and history ----

    // Through our save dialog, typed without a suffix: the suffix of the kind is added.
    function saveThrough(dialog, path) {
        compare(dialog.objectName, "saveFileDialog")
        findChild(dialog, "fileNameField").text = path
        mouseClick(findChild(dialog, "saveButton"))
        tryVerify(() => fixture.dialogs(testCase.Window.window, "SaveFileDialog").length === 0)
    }

    function test_exports() {
        const p = fixture.parameter("FI1", "", "#aa0000")
        const x = fixture.parameter("XI1")
        seams.log(p, [100, 200], [1, 2])
        seams.log(x, [100, 200], [7, 8])
        const view = graphView()
        view.tile.add(p)
        view.tile.xAxisData = x
        waitFrames(view)
        ProjectManager.shouldSave = false
        fixture.recordMessages()

        findChild(view.showContextMenu(), "saveAsItem").triggered()
        let dialog = view.openedDialog
        compare(dialog.title, "Save graph")
        compare(dialog.nameFilters, ["PNG Image (*.png)"])
        compare(dialog.defaultSuffix, "png")
        saveThrough(dialog, seams.path("graph"))
        verify(seams.exists(seams.path("graph.png")))
        verify(fixture.recordedMessages().includes(
                   "info: Save file " + File.pathToUrl(seams.path("graph.png"))),
               fixture.recordedMessages().join("\n"))

        findChild(view.showContextMenu(), "exportItem").triggered()
        dialog = view.openedDialog
        compare(dialog.title, "Export Data")
        compare(dialog.nameFilters, ["Json Data (*.json)"])
        compare(dialog.defaultSuffix, "json")
        saveThrough(dialog, seams.path("data"))
        const written = JSON.parse(seams.readFile(seams.path("data.json")))
        compare(written["FI1"].times.slice(0, 2), [100, 200])
        compare(written["FI1"].values.slice(0, 2), [1, 2])
        compare(written["XI1"].values.slice(0, 2), [7, 8])
        verify(fixture.recordedMessages().includes(
                   "info: Save file " + File.pathToUrl(seams.path("data.json"))))
        verify(!ProjectManager.shouldSave)
    }

    // Exports into a folder nobody may write: the landed writers warn, the view adds nothing.
    function test_exportIntoReadOnlyFolder() {
        const p = fixture.parameter("FI1")
        seams.log(p, [100, 200], [1, 2])
        const view = graphView()
        view.tile.add(p)
        // Root writes into any folder of its own; nobody creates files in /proc.
        const folder = seams.runsAsRoot() ? "/proc" : seams.readOnlyFolder("locked")
        fixture.recordMessages()
        view.saveImage().finish(folder + "/graph.png")
        view.exportData().finish(folder + "/data.json")
        verify(!seams.exists(folder + "/graph.png"))
        verify(!seams.exists(folder + "/data.json"))
        const warnings = fixture.recordedMessages().filter(m => m.startsWith("warning"))
        compare(warnings.length, 2, warnings.join("\n"))
        verify(warnings[0].includes("Could not write"), warnings[0])
    }

    function test_import_data() {
        return [
            { tag: "missing file", file: "", replaced: false },
            { tag: "empty", file: "empty.json", bytes: "", replaced: false },
            { tag: "not JSON", file: "bad.json", bytes: "{ times", replaced: false },
            { tag: "unequal arrays", file: "unequal.json",
              bytes: '{"FI1": {"times": [1, 2], "values": [3]}}', replaced: false },
            { tag: "strings in times", file: "strings.json",
              bytes: '{"FI1": {"times": ["a", 2], "values": [3, 4]}}', replaced: false },
            { tag: "valid", file: "good.json",
              bytes: '{"FI1": {"times": [5, 6, 7], "values": [1, 2, 3]}}', replaced: true }
        ]
    }

    function test_import(data) {
        const p = fixture.parameter("FI1")
        seams.log(p, [100, 200], [1, 2])
        const view = graphView()
        view.tile.add(p)
        const path = data.file === "" ? seams.path("missing.json") : seams.path(data.file)
        if (data.file !== "")
            verify(seams.writeFile(data.file, data.bytes))
        ProjectManager.shouldSave = false
        findChild(view.showContextMenu(), "importItem").triggered()
        const dialog = view.openedDialog
        compare(dialog.title, "Import Data")
        compare(dialog.nameFilters, ["Json Data (*.json)"])
        compare(dialog.fileMode, FileDialog.OpenFile)
        dialog.selectedFile = File.pathToUrl(path)
        dialog.accepted()
        dialog.close()
        compare(seams.times(p).slice(0, data.replaced ? 3 : 2),
                data.replaced ? [5, 6, 7] : [100, 200])
        verify(!ProjectManager.shouldSave)
    }

    // Imported samples far outside what was recorded: Zoom Fit then shows all of them.
    function test_zoomFitAfterImport() {
        const p = fixture.parameter("FI1")
        seams.log(p, [100, 200], [1, 2])
        seams.setTime(1000)
        const view = graphView()
        view.tile.add(p)
        waitFrames(view)
        verify(seams.writeFile("wide.json",
                               '{"FI1": {"times": [5, 6, 7], "values": [-40, 2, 90]}}'))
        findChild(view.showContextMenu(), "importItem").triggered()
        const dialog = view.openedDialog
        dialog.selectedFile = File.pathToUrl(seams.path("wide.json"))
        dialog.accepted()
        dialog.close()
        compare(seams.times(p), [5, 6, 7])
        findChild(view.showContextMenu(), "zoomFitItem").triggered()
        verify(view.tile.axisYmin <= -40 && view.tile.axisYmax >= 90,
               view.tile.axisYmin + " " + view.tile.axisYmax)
        verify(view.tile.timeMin <= 5 && view.tile.timeMax >= 7,
               view.tile.timeMin + " " + view.tile.timeMax)
    }

    // Confirmed, the history of the plotted parameters goes in every graph; cancelled, nothing.
    function test_clearHistory() {
        const p = fixture.parameter("FI1")
        seams.log(p, [100, 200], [1, 2])
        const view = graphView()
        view.tile.add(p)
        const other = viewOf(graphTile({ "y": 300 }))
        other.tile.add(p)
        ProjectManager.shouldSave = false
        findChild(view.showContextMenu(), "clearItem").triggered()
        let dialog = view.openedDialog
        compare(dialog.title, "Clear historic data")
        compare(dialog.text, "Clearing the history of this graph will also remove the history\n"
                             + "of these parameters from other graphs.")
        dialog.reject()
        compare(seams.times(p).slice(0, 2), [100, 200])
        view.clearHistory().accept()
        compare(seams.sampleCount(p), 0)
        compare(series(other)[0].count(), 0)
        verify(!ProjectManager.shouldSave)
    }

    // Without the right to load and clear history both entries are disabled and, reached
    // anyway, change nothing.
    function test_historyNeedsManualControl() {
        grant({ editDashboard: true, manualControl: false })
        const p = fixture.parameter("FI1")
        seams.log(p, [100, 200], [1, 2])
        const view = graphView()
        view.tile.add(p)
        const menu = view.showContextMenu()
        verify(!findChild(menu, "importItem").enabled)
        verify(!findChild(menu, "clearItem").enabled)
        compare(view.importData(), null)
        compare(view.clearHistory(), null)
        compare(seams.times(p).slice(0, 2), [100, 200])
        compare(fixture.dialogs(testCase.Window.window, "OkCancelDialog").length, 0)
    }

    // ---- Unmarked settings and the change check ----

    // As in the main window: a stack showing the dashboard page, which owns the project's
    // dashboard entry.
    Component {
        id: stackComponent
        StackLayout {
            id: stackLayout
            anchors.fill: parent
            property alias tab: dashboardTab
            DashboardTab {
                id: dashboardTab
                mainStackLayout: stackLayout
                entry: dashboardEntry
            }
            // The window holds the entry beside its pages.
            DashboardEntry {
                id: dashboardEntry
            }
        }
    }

    function findNamed(item, name) {
        if (!item)
            return null
        if (item.objectName === name)
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findNamed(item.children[i], name)
            if (found)
                return found
        }
        return null
    }

    function test_unmarkedSettingsCountAsChanges_data() {
        return [
            { tag: "title-bar Sync", change: view => {
                const box = findChild(view, "syncCheckBox")
                box.toggle()
                box.toggled()
            } },
            { tag: "period chosen", change: view => view.periodCombo.activated(2) },
            { tag: "period typed", change: view => typePeriod(view.periodCombo, "45") },
            { tag: "Logarithmic", change: view => {
                view.moreMenu.logarithmicItem.toggle()
                view.moreMenu.logarithmicItem.toggled()
            } }
        ]
    }

    // Settings that the view marks not are still changes of the saved project: closing asks
    // "Close without saving?" first.
    function test_unmarkedSettingsCountAsChanges(data) {
        editor.destroy()
        const stack = createTemporaryObject(stackComponent, testCase)
        verify(ProjectManager.createNewProject())
        const tile = DashboardManager.dashboards.get(0).createTile(
                    { "@type": "TileGraph", "x": 0, "y": 0, "width": 600, "height": 300 })
        let view = null
        tryVerify(() => (view = findNamed(stack.tab, "periodCombo")) !== null)
        while (view && view.periodCombo === undefined)
            view = view.parent
        verify(view)
        // The live window stands once the first frame has moved it to the clock.
        tryCompare(tile, "timeMax", 1000)
        waitFrames(view)
        const path = seams.path("graph.zelp")
        verify(ProjectManager.saveProjectToZip(path))
        verify(!ProjectManager.shouldSave)
        verify(!ProjectManager.isModifiedSinceSave())
        data.change(view)
        // What the main window's close asks by: marked, or changed against the last save.
        verify(ProjectManager.shouldSave || ProjectManager.isModifiedSinceSave())
        verify(ProjectManager.isModifiedSinceSave())
        DashboardManager.clear()
    }
}
