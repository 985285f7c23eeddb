import QtQuick
import QtTest
import FusionTweaks
import app.automation
import app.automation.delegate
import app.core
import zel.automation
import zel.core
import zel.serialize

TestCase {
    id: testCase
    name: "StatementEditorShots"
    visible: true
    when: windowShown
    width: 1000
    height: 900

    Component {
        id: sequenceComponent

        SequenceDelegate {
            x: 20
            y: 20
            availableWidth: 900
            parentIsSelected: false
        }
    }

    property var program: null

    function init() {
        Programs.clear()
        StatementTreeSelection.clear()
        seams.setClock(1000)
        testCase.program = Programs.newProgram()
        testCase.program.name = "Shots"
    }

    function cleanup() {
        StatementTreeSelection.clear()
        Programs.clear()
        devices.clear()
        testCase.program = null
        ProjectManager.shouldSave = false
    }

    function prints(texts) {
        const context = JsonContext.newContext()
        return texts.map(text => {
            const statement = CommandFactory.create("LOG PARAMETER", testCase)
            statement.parameters.param = text
            const json = context.toJson(statement)
            return json
        })
    }

    // The catalogue's `command` with `extra` over its parameters, read into the program and
    // drawn; once every row has its editor.
    function shown(command, extra) {
        const blueprint = CommandFactory.create(command, testCase)
        const json = JsonContext.newContext().toJson(blueprint)
        for (const key in extra) {
            // A sequence given in the catalogue's short form replaces the one stored in full.
            const base = key.split("@")[0]
            for (const stored of Object.keys(json.parameters)) {
                if (stored !== key && stored.split("@")[0] === base)
                    delete json.parameters[stored]
            }
            json.parameters[key] = extra[key]
        }
        testCase.program.sequenceFromJson([json])
        const view = createTemporaryObject(sequenceComponent, testCase,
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
        waitForRendering(view)
        return { view: view, row: row, editor: findChild(row, "contentsLoader").item,
                 statement: testCase.program.sequence.get(0) }
    }

    // Each state: the screenshot, and the frame's colour read back right of its contents.
    function statesOf(s, name, frame) {
        const states = [
            ["plain", () => {}, s.editor.palette.window],
            ["inactive", () => { s.statement.inactive = true }, s.editor.palette.dark],
            ["error", () => { s.statement.error = "Unknown parameter" }, "#ea4a35"],
            ["selected", () => StatementTreeSelection.select(s.statement, 0),
             s.editor.palette.highlight],
        ]
        for (const [state, apply, colour] of states) {
            apply()
            waitForRendering(s.view)
            verify(shots.save(s.view, name + "-" + state), name + "-" + state)
            const distance = trees.colourDistance(frame, frame.width - 1, frame.height / 2,
                                                  colour)
            verify(distance >= 0 && distance < 30, name + "-" + state + ": " + distance)
        }
    }

    // The IF glyph keeps the flow-control colour in every state of the statement.
    function test_if() {
        const s = shown("IF", {
            "expr": "x > 1",
            "then@sequence": prints(["\"then\""]),
            "elseif_count": 1, "elseif_0_cond": "x > 0",
            "elseif_0_seq@sequence": prints(["\"else if\""]),
            "else@sequence": prints(["\"else\""]),
        })
        const icon = findChild(s.editor, "icon")
        const header = findChild(s.editor, "ifHeader")
        statesOf(s, "if", header)
        StatementTreeSelection.clear()
        s.statement.error = ""
        s.statement.inactive = false
        for (const state of ["plain", "selected"]) {
            if (state === "selected")
                StatementTreeSelection.select(s.statement, 0)
            waitForRendering(s.view)
            const ink = shots.ink(icon, header.color)
            verify(shots.distance(ink, PePalette.flowControl) < 40,
                   state + ": " + ink + " for " + PePalette.flowControl)
        }
    }

    function test_editors_data() {
        return [
            { tag: "eval", command: "EVAL", extra: { script: "let a = 1\nprint(a)" } },
            { tag: "http-closed", command: "HTTP", extra: { client: "Web" } },
            { tag: "http-open", command: "HTTP", extra: { client: "Web", expanded: true,
                                                          url: "\"/status\"" } },
            { tag: "control", command: "CONTROL", extra: { param: "Reactor.T", expr: "80" } },
            { tag: "control-idle", command: "CONTROL", extra: { mode: "IDLE" } },
            { tag: "dose", command: "DOSE", extra: { param: "Feed.total" } },
            { tag: "device-closed", command: "DEVICE_ACTION",
              extra: { device: "Pump", action: "start" } },
            { tag: "device-open", command: "DEVICE_ACTION",
              extra: { device: "Pump", action: "count", arg_value: "\"abc\"", result: "n" } },
            { tag: "logstart-closed", command: "LOG START",
              extra: { "body@sequence": prints(["\"extra\""]) } },
            { tag: "logstart-open", command: "LOG START",
              extra: { expanded: true, "body@sequence": prints(["\"extra\""]) } },
            { tag: "logparameter", command: "LOG PARAMETER", extra: { param: "Reactor.T" } },
        ]
    }

    function test_editors(data) {
        devices.addHttpClient(NameRegistry, "Web", "http://127.0.0.1:8080")
        devices.addDevice(NameRegistry, Context, "Pump", true)
        const s = shown(data.command, data.extra)
        statesOf(s, data.tag, findChild(s.editor, "inner"))
    }
}
