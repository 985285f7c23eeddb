import QtQuick
import QtQuick.Controls
import QtTest
import zel.serialize
import zel.automation
import app.core
import app.dashboard

// The program tile's view as the dashboard shows it, running real programs.
TestCase {
    id: testCase
    name: "ProgramView"
    visible: true
    when: windowShown
    width: 800
    height: 600

    property var editor: null
    property var dashboard: null
    property var program: null

    // Statements and arguments as the program editor makes them, read from their stored form.
    readonly property QtObject programs: QtObject {
        function addEval(program, script) {
            program.sequenceFromJson([{ "command": "EVAL", "parameters": { "script": script } }])
        }
        function addArgument(program, name, description, defaultValue) {
            const argument = JsonContext.newContext().constructFromJson(
                        "zel::ProgramArgument",
                        { "name": name, "description": description, "defaultValue": defaultValue },
                        null)
            program.arguments.append(argument)
            return argument
        }
    }

    Component {
        id: editorComponent
        DashboardEditor {
            width: testCase.width
            height: testCase.height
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
        grant({ manualControl: true })
        DashboardManager.clear()
        DashboardManager.editMode = false
        DashboardManager.newDashboard()
        dashboard = DashboardManager.dashboards.get(0)
        editor = createTemporaryObject(editorComponent, testCase, { dashboard: dashboard })
        program = Programs.newProgram()
        program.name = "Fill"
    }

    function cleanup() {
        if (program) {
            if (program.running)
                program.stop("end")
            Programs.removeProgram(program)
        }
        program = null
        editor = null
        dashboard = null
        DashboardManager.clear()
        fixture.clear()
        ProjectManager.shouldSave = false
    }

    function programTile(properties) {
        const json = { "@type": "TileProgram", "x": 0, "y": 0, "width": 400, "height": 400 }
        for (const key in properties)
            json[key] = properties[key]
        return dashboard.createTile(json)
    }

    function containerOf(tile) {
        return findChild(editor, "tileRepeater").itemAt(dashboard.tiles.indexOf(tile))
    }

    function viewOf(tile) {
        const view = containerOf(tile).tileView
        verify(view)
        return view
    }

    function blocks(view) {
        const repeater = view.programPage.argumentRepeater
        const result = []
        for (let i = 0; i < repeater.count; ++i)
            result.push(repeater.itemAt(i))
        return result
    }

    function printed() {
        return fixture.recordedMessages().filter(line => line.indexOf("Fill: ") >= 0)
                .map(line => line.substring(line.indexOf("Fill: ") + 6))
    }

    function test_pages() {
        const tile = programTile({})
        const view = viewOf(tile)
        compare(view.page, 0)
        verify(findChild(view, "selectorPage").visible)
        const selector = findChild(view, "programSelector")
        compare(selector.description, "Select a program")
        compare(findChild(selector, "propertyEditObjectRefButton").text, "None")
        compare(view.programPage, null)
        tile.program = program
        compare(view.page, 1)
        verify(view.programPage)
        verify(!findChild(view, "selectorPage").visible)
        program.description = "Fills the <b>tank</b>"
        const description = view.programPage.description
        compare(description.text, "Fills the <b>tank</b>")
        compare(description.textFormat, Text.PlainText)
        verify(description.visible)
        program.description = ""
        verify(!description.visible)
        // The program goes while shown: back to the selector.
        const removed = program
        program = null
        Programs.removeProgram(removed)
        compare(tile.program, null)
        compare(view.page, 0)
        compare(view.programPage, null)
    }

    function test_title_data() {
        return [
            { tag: "tile title wins", title: "Mine", program: true, name: "Fill", expected: "Mine" },
            { tag: "program name", title: "", program: true, name: "Fill", expected: "Fill" },
            { tag: "no program", title: "", program: false, name: "Fill",
              expected: "Select a program" },
            { tag: "both empty", title: "", program: true, name: "", expected: "" }
        ]
    }

    function test_title(data) {
        const tile = programTile({ title: data.title })
        program.name = data.name
        if (data.program)
            tile.program = program
        const view = viewOf(tile)
        compare(view.title, data.expected)
        if (!data.program)
            return
        const bar = view.programPage.titleBar
        compare(bar.titleLabel.text, data.expected)
        verify(bar.titleLabel.visible)
        verify(Qt.colorEqual(bar.titleLabel.color, Project.colors["Titlebar Text"]))
        tile.titleTextColor = "#ff0000"
        verify(Qt.colorEqual(bar.titleLabel.color, "#ff0000"))
    }

    // Texts typed into the fields are stored under the argument's name and evaluated only at a
    // start: a parameter name comes as the parameter, an empty field takes the default, and
    // failures (a syntax error, a throw, an unknown name) give undefined with a log line
    // without stopping the start.
    function test_evaluationAtStart() {
        const level = fixture.parameter("level", "", "", 7)
        programs.addArgument(program, "a", "the first", "")
        programs.addArgument(program, "b", "a reference", "")
        programs.addArgument(program, "c", "defaulted", "40 + 2")
        programs.addArgument(program, "d", "broken", "")
        programs.addArgument(program, "e", "nothing at all", "")
        programs.addArgument(program, "f", "throws", "")
        programs.addArgument(program, "g", "unknown name", "")
        programs.addEval(program, "Automation.print(JSON.stringify([a, typeof b, b === undefined,"
                         + " c, d === undefined, e === undefined, f === undefined,"
                         + " g === undefined]))")
        const tile = programTile({})
        tile.program = program
        const view = viewOf(tile)
        const shown = blocks(view)
        compare(shown.length, 7)
        compare(findChild(shown[0], "argumentName").text, "a")
        compare(findChild(shown[0], "argumentDescription").text, "the first")
        verify(findChild(shown[0], "argumentDescription").font.italic)
        compare(findChild(shown[0], "argumentDescription").elide, Text.ElideRight)
        verify(shown[0].editor.width >= 150, shown[0].editor.width)
        compare(shown[2].editor.placeholderText, "40 + 2")
        compare(shown[2].editor.expression, "")
        fixture.recordMessages()
        const edit = (block, text) => {
            block.editor.text = text
            block.editor.expressionEdited()
        }
        edit(shown[0], "1 + 2")
        edit(shown[1], "level")
        edit(shown[3], "1 +")
        const thrower = "(() => { throw new Error(\"refused\") })()"
        edit(shown[5], thrower)
        edit(shown[6], "noSuchThing * 2")
        compare(tile.arguments["a"], "1 + 2")
        compare(tile.arguments["b"], "level")
        // Typing evaluates nothing.
        compare(fixture.recordedMessages().filter(l => l.indexOf("[eval]") >= 0).length, 0)
        mouseClick(findChild(view.programPage.controls, "playButton"))
        tryVerify(() => printed().length === 1)
        compare(printed()[0], JSON.stringify([3, "object", false, 42, true, true, true, true]))
        // One failure report per failing text, naming its code; the empty one reports nothing.
        const reported = fixture.recordedMessages().filter(l => l.indexOf("[eval] Code:") >= 0)
        compare(reported.length, 3, reported.join("\n"))
        verify(reported[0].indexOf("1 +") >= 0, reported[0])
        verify(reported[1].indexOf(thrower) >= 0, reported[1])
        verify(reported[2].indexOf("noSuchThing * 2") >= 0, reported[2])
        verify(fixture.recordedMessages().some(l => l.indexOf("refused") >= 0
                                                    && l.indexOf("Code:") < 0))
        verify(fixture.recordedMessages().some(l => l.indexOf("noSuchThing is not defined") >= 0))
    }

    // The tile's settings are the property editor over the tile, on either page; each request
    // opens one, and a closed one is gone.
    function test_settings_data() {
        return [ { tag: "selector page", program: false }, { tag: "program page", program: true } ]
    }

    function test_settings(data) {
        const tile = programTile({})
        if (data.program)
            tile.program = program
        const view = viewOf(tile)
        const window = testCase.Window.window
        compare(fixture.dialogs(window, "PropertyEditorDialog").length, 0)
        containerOf(tile).openSettings()
        const opened = fixture.dialogs(window, "PropertyEditorDialog")
        compare(opened.length, 1)
        const dialog = opened[0]
        tryCompare(dialog, "opened", true)
        compare(dialog.title, "Program")
        compare(dialog.target, tile)
        compare(view.page, data.program ? 1 : 0)
        dialog.close()
        tryVerify(() => fixture.dialogs(window, "PropertyEditorDialog").length === 0)
    }

    // A paused run resumes without evaluating the arguments again.
    function test_resume() {
        programs.addArgument(program, "a", "", "")
        programs.addEval(program, "Automation.print(String(a)); while (true) Automation.yield()")
        const tile = programTile({})
        tile.program = program
        const view = viewOf(tile)
        const block = blocks(view)[0]
        block.editor.text = "5"
        block.editor.expressionEdited()
        fixture.recordMessages()
        const play = findChild(view.programPage.controls, "playButton")
        mouseClick(play)
        tryVerify(() => printed().length === 1)
        mouseClick(findChild(view.programPage.controls, "pauseButton"))
        tryVerify(() => program.paused)
        block.editor.text = "1 +"
        block.editor.expressionEdited()
        mouseClick(play)
        tryVerify(() => !program.paused)
        verify(program.running)
        compare(fixture.recordedMessages().filter(l => l.indexOf("[eval]") >= 0).length, 0)
        compare(printed(), ["5"])
    }

    // A renamed argument starts empty; the old text stays stored. Two arguments of one name
    // share one text.
    function test_renamedAndSharedNames() {
        const first = programs.addArgument(program, "rate", "", "")
        programs.addArgument(program, "rate", "", "")
        const tile = programTile({})
        tile.program = program
        const view = viewOf(tile)
        let shown = blocks(view)
        shown[0].editor.text = "3"
        shown[0].editor.expressionEdited()
        compare(shown[1].editor.expression, "3")
        first.name = "speed"
        shown = blocks(view)
        compare(findChild(shown[0], "argumentName").text, "speed")
        compare(shown[0].editor.expression, "")
        compare(tile.arguments["rate"], "3")
        compare(shown[1].editor.expression, "3")
    }

    // Without the right to operate by hand the run controls are disabled; granting it at run
    // time enables them.
    function test_manualControl() {
        programs.addEval(program, "while (true) Automation.yield()")
        const tile = programTile({})
        tile.program = program
        const view = viewOf(tile)
        const controls = view.programPage.controls
        grant({ manualControl: false })
        verify(!controls.enabled)
        mouseClick(findChild(controls, "playButton"))
        verify(!program.running)
        AccountManager.logout()
        verify(!controls.enabled)
        grant({ manualControl: true })
        verify(controls.enabled)
        mouseClick(findChild(controls, "playButton"))
        verify(program.running)
    }
}
