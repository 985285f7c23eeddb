import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtTest
import FusionTweaks
import app.automation.delegate
import app.bubblepoint
import app.core
import app.icons
import zel.automation
import zel.serialize

TestCase {
    id: testCase
    name: "CmdBubblepoint"
    visible: true
    when: windowShown
    width: 900
    height: 900

    Component {
        id: viewComponent

        Flickable {
            width: 880
            height: 880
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

    property var program: null

    function init() {
        Programs.clear()
        StatementTreeSelection.clear()
        seams.setClock(1000)
        testCase.program = Programs.newProgram()
        testCase.program.name = "Bubbles"
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        StatementTreeSelection.clear()
        Programs.clear()
        testCase.program = null
        ProjectManager.shouldSave = false
    }

    // The catalogue's BUBBLEPOINT with `extra` over its parameters (undefined removes a key),
    // read into the program as a stored program holds it, and shown in a sequence view.
    function shown(extra) {
        const blueprint = CommandFactory.create("BUBBLEPOINT", testCase)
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

    function pick(box, index) {
        mouseClick(box)
        tryVerify(() => box.popup.opened)
        const list = box.popup.contentItem
        list.positionViewAtIndex(index, ListView.Contain)
        tryVerify(() => list.itemAtIndex(index) !== null)
        mouseClick(list.itemAtIndex(index))
        tryVerify(() => !box.popup.visible)
    }

    readonly property var modelTexts: ["Automatic", "Logistic", "Extreme Value", "Gaussian",
        "Lorentzian (w=0.001)", "Lorentzian (w=0.01)", "Lorentzian (w=0.1)", "Lorentzian (w=1)",
        "Linear", "Quadratic", "Cubic"]
    readonly property var methodTexts: ["Threshold Only (Analytic Solver)",
        "Corner (Analytic Solver)", "Corner (Numeric Solver)"]
    readonly property var explanations: [
        "Intersection of the fitted model with the threshold.",
        "Intersection of the tangent line of the fitted model at the given threshold with the model baseline.",
        "Intersection of the tangent line of the data with the data's baseline at the threshold."]

    // A new statement: the header, the sixteen items of the form in order with their texts,
    // the boxes' entries and what the catalogue's numbers show.
    function test_newStatement() {
        const s = shown({})
        compare(findChild(s.editor, "icon").text, MaterialSymbols.calculate)
        compare(labelTexts(findChild(s.editor, "header")), ["BUBBLEPOINT"])
        verify(findChild(s.editor, "commandLabel").Layout.fillWidth)
        const form = findChild(s.editor, "form")
        compare(form.Layout.leftMargin, 20)
        compare(form.Layout.rightMargin, 4)
        compare(form.Layout.bottomMargin, 4)
        const items = [
            ["flowArgument", "Flow", "Measured gas flow (input)", "flow", "Flow Parameter"],
            ["pressureArgument", "Pressure", "Measured gas pressure (input)", "pressure",
             "Pressure Parameter"],
            ["modelHeading", "Model",
             "The model is fitted to the data using the least squares method."],
            ["modelBox"], ["modelExpressionLabel"],
            ["timeMinArgument", "Time Min [s]",
             "Time domain begin (input, optional). If left empty, the log start time will be used.",
             "timeMin", "Time min"],
            ["timeMaxArgument", "Time Max [s]",
             "Time domain end (input, optional). If left empty, the log stop time will be used.",
             "timeMax", "Time max"],
            ["flowSourceHeading", "Flow data source"],
            ["flowSourceBox"],
            ["methodHeading", "Detection method", "The model is analysed to find the bubblepoint"],
            ["methodBox"], ["methodExplanationLabel"],
            ["thresholdArgument", "Threshold [%]", "Threshold in % of the baseline.",
             "threshold_value", "10"],
            ["resultArgument", "Bubblepoint (output)", "The calculated bubblepoint is stored here.",
             "result", "Bubblepoint variable/parameter"],
            ["modelOutputArgument", "Model (output)",
             "The modeled and annotated data, if any, is stored here.", "model_output",
             "Model data parameter"],
            ["styleEditor"],
        ]
        let lastY = -1
        for (const [name, label, description, key, placeholder] of items) {
            const item = findChild(form, name)
            verify(item, name)
            verify(item.y > lastY, name + " below the one before")
            lastY = item.y
            if (key !== undefined) {
                compare(item.name, label)
                compare(item.description, description)
                compare(findChild(item, "descriptionLabel").font.italic, true)
                const field = findChild(item, "editor")
                compare(field.property, key)
                compare(field.placeholderText, placeholder)
                compare(field.expression, "")
            } else if (label !== undefined) {
                const labels = labelTexts(item)
                compare(labels, description === undefined ? [label] : [label, description])
                if (description !== undefined)
                    verify(item.children[1].font.italic)
            }
        }
        const model = findChild(form, "modelBox")
        compare(model.count, 11)
        compare(Array.from({ length: 11 }, (_, i) => model.textAt(i)), testCase.modelTexts)
        compare(model.valueAt(0), -1)
        compare(model.valueAt(10), 9)
        compare(model.currentText, "Logistic")
        compare(model.Layout.preferredWidth, 140)
        compare(findChild(form, "modelExpressionLabel").text, "1 / (1 + exp(-x))")
        const source = findChild(form, "flowSourceBox")
        compare([source.textAt(0), source.textAt(1)], ["Original", "Corrected"])
        compare(source.Layout.preferredWidth, 140)
        // The reader gives a stored statement without a flow source the measured flow.
        compare(s.statement.parameters.flowSource, 0)
        compare(source.currentText, "Original")
        const method = findChild(form, "methodBox")
        compare([0, 1, 2].map(i => method.textAt(i)), testCase.methodTexts)
        compare(method.Layout.preferredWidth, 200)
        compare(method.currentText, "Threshold Only (Analytic Solver)")
        compare(findChild(form, "methodExplanationLabel").text, testCase.explanations[0])
        verify(!findChild(form, "customSwitch").checked)
        verify(!findChild(form, "colorButton").visible)
        verify(!ProjectManager.shouldSave)
    }

    // Each model's expression under the box, from the singleton; nothing for Automatic.
    function test_modelExpression() {
        const s = shown({})
        const label = findChild(s.editor, "modelExpressionLabel")
        const expected = ["", "1 / (1 + exp(-x))", "exp(-exp(-x) - x + 1)", "exp(-x^2)",
                          "w/(x^2+w^2)", "w/(x^2+w^2)", "w/(x^2+w^2)", "w/(x^2+w^2)", "x",
                          "x^p", "x^p"]
        for (let value = -1; value <= 9; ++value) {
            s.statement.parameters.model_function = value
            compare(label.text, expected[value + 1], "model " + value)
            compare(label.text, value < 0 ? "" : Bubblepoint.modelExpression(value))
        }
    }

    function test_picks_data() {
        return [
            { tag: "Automatic", box: "modelBox", key: "model_function", index: 0, value: -1,
              label: "modelExpressionLabel", text: "" },
            { tag: "Lorentzian (w=0.1)", box: "modelBox", key: "model_function", index: 6,
              value: 5, label: "modelExpressionLabel", text: "w/(x^2+w^2)" },
            { tag: "Corner (Numeric Solver)", box: "methodBox", key: "method", index: 2, value: 2,
              label: "methodExplanationLabel",
              text: "Intersection of the tangent line of the data with the data's baseline at the threshold." },
            { tag: "Corrected", box: "flowSourceBox", key: "flowSource", index: 1, value: 1 },
        ]
    }

    // A pick stores the number in one undo step and marks the project; the text under the box
    // follows, and an undo takes both back.
    function test_picks(data) {
        const s = shown({})
        const box = findChild(s.editor, data.box)
        const before = s.statement.parameters[data.key]
        const length = trees.historyLength(testCase.program)
        seams.setClock(2000)
        pick(box, data.index)
        compare(s.statement.parameters[data.key], data.value)
        compare(box.currentText, data.tag)
        verify(ProjectManager.shouldSave)
        compare(trees.historyLength(testCase.program), length + 1)
        const label = data.label ? findChild(s.editor, data.label) : null
        if (label)
            compare(label.text, data.text)
        trees.undo(testCase.program)
        compare(s.statement.parameters[data.key], before)
        compare(box.currentIndex, box.indexOfValue(before))
    }

    function test_storedOutside_data() {
        return [
            { tag: "model 12", extra: { model_function: 12 }, box: "modelBox",
              label: "modelExpressionLabel" },
            { tag: "model absent", extra: { model_function: undefined }, box: "modelBox",
              label: "modelExpressionLabel" },
            { tag: "model text", extra: { model_function: "Gaussian" }, box: "modelBox",
              label: "modelExpressionLabel" },
            { tag: "method -3", extra: { method: -3 }, box: "methodBox",
              label: "methodExplanationLabel" },
            { tag: "method absent", extra: { method: undefined }, box: "methodBox",
              label: "methodExplanationLabel" },
            { tag: "flow source 7", extra: { flowSource: 7 }, box: "flowSourceBox" },
        ]
    }

    // A number from an older program that no entry names: no entry, no text, nothing written.
    function test_storedOutside(data) {
        const s = shown(data.extra)
        const box = findChild(s.editor, data.box)
        compare(box.currentIndex, -1)
        compare(box.displayText, "")
        if (data.label)
            compare(findChild(s.editor, data.label).text, "")
        for (const key in data.extra)
            compare(s.statement.parameters[key], data.extra[key])
        verify(!ProjectManager.shouldSave)
    }

    // The optional fields store what is typed and an empty text once cleared, never their
    // placeholders.
    function test_optionalFields_data() {
        return [
            { tag: "time min", argument: "timeMinArgument", key: "timeMin" },
            { tag: "time max", argument: "timeMaxArgument", key: "timeMax" },
            { tag: "threshold", argument: "thresholdArgument", key: "threshold_value" },
        ]
    }

    function test_optionalFields(data) {
        const s = shown({})
        const field = findChild(findChild(s.editor, data.argument), "editor")
        compare(s.statement.parameters[data.key], undefined)
        field.forceActiveFocus()
        tryVerify(() => field.activeFocus)
        keySequence("5")
        compare(s.statement.parameters[data.key], "5")
        verify(ProjectManager.shouldSave)
        keyClick(Qt.Key_Backspace)
        compare(s.statement.parameters[data.key], "")
        compare(field.expression, "")
    }

    // The custom style: on, its fields show; off, they hide and keep their values. A stored
    // colour that names no colour shows black, without a script error.
    function test_customStyle() {
        failOnWarning(/Cmd[A-Za-z]*\.qml|StyleEditor\.qml/)
        const s = shown({ styleColor: "not-a-colour", styleLineWidth: "2" })
        const style = findChild(s.editor, "styleEditor")
        const custom = findChild(style, "customSwitch")
        const fields = ["colorButton", "widthField", "dashedSwitch"].map(n => findChild(style, n))
        for (const item of fields)
            verify(!item.visible)
        mouseClick(custom)
        compare(s.statement.parameters.styleValid, true)
        for (const item of fields)
            verify(item.visible)
        compare(String(style.color), "#000000")
        compare(findChild(style, "widthField").expression, "2")
        const dashed = findChild(style, "dashedSwitch")
        tryVerify(() => dashed.x > custom.x + custom.width)
        mouseClick(dashed)
        compare(s.statement.parameters.styleDashed, true)
        mouseClick(custom)
        compare(s.statement.parameters.styleValid, false)
        for (const item of fields)
            verify(!item.visible)
        compare(s.statement.parameters.styleLineWidth, "2")
        compare(s.statement.parameters.styleColor, "not-a-colour")
        compare(s.statement.parameters.styleDashed, true)
    }

    // Errors, inactive and selected: the one frame.
    function test_frameColours() {
        const s = shown({})
        const frame = findChild(s.editor, "frame")
        verify(Qt.colorEqual(frame.color, s.editor.palette.window))
        s.statement.inactive = true
        verify(Qt.colorEqual(frame.color, s.editor.palette.dark))
        s.statement.error = "No pressure data"
        verify(Qt.colorEqual(frame.color, "#ea4a35"))
        compare(frame.ToolTip.text, "No pressure data")
        StatementTreeSelection.select(s.statement, 0)
        verify(Qt.colorEqual(frame.color, s.editor.palette.highlight))
    }

    // Drawn: the form's words and boxes reach the window, below the header.
    function test_drawn() {
        const s = shown({ styleValid: true, styleColor: "red" })
        waitForRendering(s.view)
        const background = s.editor.palette.window
        verify(trees.inkOf(findChild(s.editor, "icon"), findChild(s.editor, "icon").color) > 10)
        verify(trees.inkOver(findChild(s.editor, "methodBox"), background) > 50)
        verify(trees.inkOver(findChild(s.editor, "methodExplanationLabel"), background) > 50)
        verify(trees.inkOf(findChild(s.editor, "colorButton"), "red") > 10)
    }
}
