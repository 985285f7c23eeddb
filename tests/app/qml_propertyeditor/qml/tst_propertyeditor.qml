import QtQuick
import QtQuick.Controls
import QtTest
import app.components
import app.core
import app.propertyeditor
import zel.serialize
import zel.utils
import doc.help
import propertyeditortest

TestCase {
    id: testCase
    name: "PropertyEditor"
    visible: true
    when: windowShown
    width: 900
    height: 900

    ViewState.state: ViewStateStorage {}

    Component {
        id: editorComponent
        PropertyEditor {
            width: 800
        }
    }
    Component {
        id: baseComponent
        PropertyEditBase {}
    }
    Component {
        id: textComponent
        PropertyEditText {}
    }
    Component {
        id: sampleComponent
        Sample {}
    }
    Component {
        id: barComponent
        Button {
            text: "Section"
            hoverEnabled: true
            width: 200
            height: 20
            contentItem: ButtonContent {}
            background: ButtonBackground {}
        }
    }

    function findAll(root, test, found) {
        found = found ?? []
        const children = root?.children ?? []
        for (let i = 0; i < children.length; ++i) {
            if (test(children[i]))
                found.push(children[i])
            findAll(children[i], test, found)
        }
        return found
    }

    function labels(editor) {
        return findAll(editor, item => item.objectName === "propertyEditLabel" && item.visible)
                .map(label => label.text)
    }

    function methodButtons(editor) {
        return findAll(editor, item => item.objectName === "propertyEditorMethod")
                .map(button => button.text)
    }

    // The editor's own button, not one of the editors of owned objects inside it.
    function showMore(editor) {
        return findAll(editor, item => item.objectName === "propertyEditorShowMore"
                       && item.parent === editor)[0]
    }

    // Whether `item` stands in `editor` itself rather than in an editor nested in it.
    function ownRow(editor, item) {
        for (let up = item.parent; up; up = up.parent) {
            if (up.displayModel !== undefined)
                return up === editor
        }
        return false
    }

    // A real object as the program builds it from its class's template.
    function make(className) {
        const template = ClassDescriptions.objectHintsForName(className)._create
        const object = JsonContext.newContext().constructFromJson("", template, testCase)
        verify(object, className)
        return object
    }

    function init() {
        ProjectManager.shouldSave = false
        // No test reaches another address: a coupler made here talks to this machine.
        Config.fieldbusCouplerHost = "127.0.0.1"
    }

    function test_baseView_data() {
        return [
            { tag: "double", property: "level", text: "0.00 [double]" },
            { tag: "bool", property: "running", text: "OFF [bool]" },
            { tag: "string in quotes", property: "label", text: "\"Tank\" [QString]" },
            { tag: "QStringList keeps the base view", property: "tags",
              text: "[\"a\",\"b\"] [QStringList]" },
            { tag: "read-only", property: "reading", text: "4.25 [double]" },
        ]
    }

    // Placed directly, the base finds the type and the record itself.
    function test_baseView(data) {
        const sample = createTemporaryObject(sampleComponent, testCase)
        const base = createTemporaryObject(baseComponent, testCase,
                                           { target: sample, property: data.property })
        const value = findAll(base, item => item.objectName === "propertyEditValue")[0]
        compare(value.text, data.text)
        compare(value.textFormat, Text.PlainText)
        compare(base.type, ZelQml.typeOfProperty(sample, data.property))
        compare(base.propertyData.name, data.property)
        compare(base.editable, data.property !== "reading")
        compare(base.description, data.property === "reading" ? "Reading" : base.hints.desc)
        const label = findAll(base, item => item.objectName === "propertyEditLabel")[0]
        compare(label.wrapMode, Text.Wrap)
    }

    function test_baseWithoutTarget() {
        const base = createTemporaryObject(baseComponent, testCase, { property: "level" })
        compare(base.type, "")
        compare(findAll(base, item => item.objectName === "propertyEditValue")[0].text, "")
        compare(base.editable, true)
        compare(base.description, "Level")
    }

    // A text field placed on a double refuses what is no number, as in the editor's rows.
    function test_directTextFieldChecksNumbers() {
        const sample = createTemporaryObject(sampleComponent, testCase)
        const editor = createTemporaryObject(textComponent, testCase,
                                             { target: sample, property: "level" })
        compare(editor.type, "double")
        verify(editor.isNumeric)
        const field = findAll(editor, item => item.objectName === "propertyEditTextField")[0]
        field.forceActiveFocus()
        field.selectAll()
        ignoreWarning("Input is not a number: abc")
        keyClick(Qt.Key_A); keyClick(Qt.Key_B); keyClick(Qt.Key_C)
        keyClick(Qt.Key_Return)
        compare(sample.level, 0)
        compare(ProjectManager.shouldSave, false)
        field.selectAll()
        keyClick(Qt.Key_2); keyClick(Qt.Key_Period); keyClick(Qt.Key_5)
        keyClick(Qt.Key_Return)
        compare(sample.level, 2.5)
        compare(ProjectManager.shouldSave, true)
    }

    function test_write() {
        const sample = createTemporaryObject(sampleComponent, testCase)
        const base = createTemporaryObject(baseComponent, testCase,
                                           { target: sample, property: "label" })
        verify(!base.write("Tank"))
        compare(ProjectManager.shouldSave, false)
        base.modifiesProject = false
        verify(base.write("Vessel"))
        compare(sample.label, "Vessel")
        compare(ProjectManager.shouldSave, false)
        base.modifiesProject = true
        // A new array is never the stored one.
        verify(base.property = "tags")
        verify(base.write(["a", "b"]))
        compare(ProjectManager.shouldSave, true)
    }

    // Undescribed: writable and designable rows only, labelled with the readable name.
    function test_undescribedObject() {
        const sample = createTemporaryObject(sampleComponent, testCase)
        const editor = createTemporaryObject(editorComponent, testCase, { target: sample })
        compare(editor.displayModel.propertyList.map(record => record.name),
                ["level", "running", "label", "tags", "shrinkWrap"])
        // A switch carries its own label.
        verify(findAll(editor, item => item.text === "Shrink Wrap" && item.checked !== undefined)
                   .length === 1)
        verify(labels(editor).includes("Level"))
        verify(!labels(editor).includes("Reading"))
        compare(editor.hasAdvancedProperties, false)
        verify(!showMore(editor).visible)
        compare(methodButtons(editor), [])
    }

    Component {
        id: bareComponent
        QtObject {}
    }

    function test_nullTarget_data() {
        return [
            { tag: "null", target: () => null },
            // Only objectName, which the editor leaves out.
            { tag: "no properties", target: () => createTemporaryObject(bareComponent, testCase) },
        ]
    }

    function test_nullTarget(data) {
        if (data.tag === "no properties")
            ignoreWarning('Missing class description for "QObject"')
        const editor = createTemporaryObject(editorComponent, testCase, { target: data.target() })
        compare(editor.displayModel.propertyList, [])
        compare(editor.methods, [])
        compare(methodButtons(editor), [])
        verify(!showMore(editor).visible)
    }

    // The catalogue's hints decide: overlays, advanced rows and "Show more...", remembered for
    // editors made later for the same object but not for those already open.
    function test_softPidRows() {
        const pid = make("zel::SoftPIDController")
        const first = createTemporaryObject(editorComponent, testCase, { target: pid })
        const second = createTemporaryObject(editorComponent, testCase, { target: pid })
        const shown = first.displayModel.propertyList.map(record => record.name)
        verify(shown.includes("setpoint"))
        verify(shown.includes("safeOutput"))
        verify(!shown.includes("interval"))
        verify(!shown.includes("readyRequirement"))
        verify(first.hasAdvancedProperties)
        const button = showMore(first)
        verify(button.visible)
        compare(button.font.bold, true)
        compare(button.height, 20)
        // The editors lie on top of each other: the click goes to this one's button.
        button.clicked()
        verify(first.displayAdvanced)
        verify(!button.visible)
        tryVerify(() => first.displayModel.propertyList.some(record => record.name === "interval"))
        const advancedShown = first.displayModel.propertyList.map(record => record.name)
        compare(advancedShown, ["setpoint", "controller", "pid", "alarm", "setpointTimeout",
                                "setpointDeviationMax", "safeOutput", "safeOnAlarm",
                                "autoResetAlarm", "interval", "resetOnStart"])
        verify(!second.displayAdvanced)
        const third = createTemporaryObject(editorComponent, testCase, { target: pid })
        verify(third.displayAdvanced)
        // The owned controller's rows read the overlay first.
        const controllerHints = ClassDescriptions.propertyHintsFor(pid.controller, "input",
                                                                   "zel::Controller@SoftPIDController")
        compare(controllerHints.desc, "Input")
        compare(controllerHints.visible, true)
        const controllerEditor = createTemporaryObject(editorComponent, testCase, {
            target: pid.controller, overlayType: "zel::Controller@SoftPIDController" })
        const controllerRows = controllerEditor.displayModel.propertyList.map(record => record.name)
        verify(controllerRows.includes("input"))
        verify(controllerRows.includes("output"))
        verify(!controllerRows.includes("setpoint"))
    }

    // The tool tip of a described property is installed at completion, unless refused.
    function test_toolTip() {
        const pid = make("zel::SoftPIDController")
        const row = createTemporaryObject(baseComponent, testCase, { target: pid, property: "setpoint" })
        compare(row.ToolTip.text,
                "The controller will adjust the output so that the input matches the setpoint value.")
        const plain = createTemporaryObject(baseComponent, testCase, {
            target: pid, property: "setpoint", installToolTip: false })
        compare(plain.ToolTip.text, "")
        const none = createTemporaryObject(baseComponent, testCase, { target: pid, property: "safeOutput" })
        compare(none.ToolTip.text, "")
    }

    // Buttons only for described methods without parameters or result; a confirmation first
    // where the catalogue asks for one. The coupler is a device: its parameter list is shown.
    function test_methodButtons() {
        const coupler = make("zel::WagoFieldbus")
        compare(coupler.modbusTcpClient.connection.host, "127.0.0.1")
        const editor = createTemporaryObject(editorComponent, testCase, { target: coupler })
        compare(methodButtons(editor).sort(), ["Auto Config", "Verify Config"])
        const slot = findAll(editor, item => item.objectName === "propertyEditorParameterList")[0]
        verify(slot.isDevice)
        verify(slot.active)
        const autoConfig = findAll(editor, item => item.objectName === "propertyEditorMethod"
                                                   && item.text === "Auto Config")[0]
        const confirm = ClassDescriptions.propertyHintsFor(coupler, "autoConfig", "").confirm
        verify(confirm.startsWith("Are you sure you want to auto-configure the WAGO?\n"))
        mouseClick(autoConfig)
        const overlay = testCase.Overlay.overlay
        tryVerify(() => findAll(overlay, item => item.text === confirm && item.visible).length === 1)
        // Titled with the method's description.
        verify(findAll(overlay, item => item.text === "Auto Config" && item.visible).length > 0)
        const cancel = findAll(overlay, item => item.text === "Cancel" && item.clicked !== undefined)[0]
        verify(cancel)
        mouseClick(cancel)
        tryVerify(() => findAll(overlay, item => item.text === confirm && item.visible).length === 0)
        compare(ProjectManager.shouldSave, false)

        const calibration = make("zel::FilterCalibration")
        calibration.xdata = [0, 1, 2]
        calibration.ydata = [1, 3, 5]
        calibration.degree = 1
        const filterEditor = createTemporaryObject(editorComponent, testCase, { target: calibration })
        // The catalogue's extra editor, the plot, comes last.
        const extra = filterEditor.children[filterEditor.children.length - 1]
        compare(extra.target, calibration)
        compare(extra.plot.objectName, "calibrationPlot")
        // fit() only: add() takes arguments, fitLine() returns a result, reset() is not described.
        compare(methodButtons(filterEditor), ["Fit Polynomial"])
        verify(!findAll(filterEditor, item => item.objectName === "propertyEditorParameterList")[0]
                   .isDevice)
        mouseClick(findAll(filterEditor, item => item.objectName === "propertyEditorMethod")[0])
        fuzzyCompare(calibration.coefficients[0], 1, 1e-9)
        fuzzyCompare(calibration.coefficients[1], 2, 1e-9)
    }

    // A new target rebuilds the rows; the extra editor stays as it was made.
    function test_targetChangedWhileShown() {
        const sample = createTemporaryObject(sampleComponent, testCase)
        const editor = createTemporaryObject(editorComponent, testCase, { target: sample })
        const pid = make("zel::SoftPIDController")
        editor.target = pid
        verify(editor.displayModel.propertyList.some(record => record.name === "safeOutput"))
        tryVerify(() => labels(editor).includes("Safe State: Output ="))
        verify(!labels(editor).includes("Shrink Wrap"))
        editor.target = null
        compare(editor.displayModel.propertyList, [])
        tryCompare(labels(editor), "length", 0)
    }

    // The label column of every row is the group's margin wide, at most 200.
    function test_labelColumn() {
        const editor = createTemporaryObject(editorComponent, testCase, { target: Config })
        const shown = findAll(editor, item => item.objectName === "propertyEditLabel" && item.visible
                              && ownRow(editor, item))
        verify(shown.length > 3)
        // The group settles one event-loop pass after its members' widths.
        tryVerify(() => shown.every(label => label.AlignmentGroup.margin === shown[0].AlignmentGroup.margin))
        const margin = shown[0].AlignmentGroup.margin
        compare(margin, Math.min(200, Math.max(...shown.map(label => label.implicitWidth))))
        verify(margin > 0 && margin <= 200)
        for (const label of shown) {
            compare(label.AlignmentGroup.margin, margin)
            tryCompare(label, "width", margin)
        }
    }

    function test_sectionBarShades_data() {
        return [
            { tag: "plain", hover: false, press: false, checked: false, shade: "plain" },
            { tag: "hovered", hover: true, press: false, checked: false, shade: "lighter" },
            { tag: "hovered and pressed", hover: true, press: true, checked: false, shade: "darker" },
            { tag: "checked", hover: false, press: false, checked: true, shade: "darker" },
            { tag: "checked and hovered", hover: true, press: false, checked: true, shade: "lighter" },
        ]
    }

    function test_sectionBarShades(data) {
        const bar = createTemporaryObject(barComponent, testCase,
                                          { checkable: data.checked, checked: data.checked })
        const highlight = bar.palette.highlight
        const expected = data.shade === "lighter" ? Qt.lighter(highlight, 1.1)
                       : data.shade === "darker" ? Qt.darker(highlight, 1.2) : highlight
        if (data.hover) {
            mouseMove(bar, 10, 10)
            tryVerify(() => bar.hovered)
        }
        if (data.press)
            mousePress(bar, 10, 10)
        compare(bar.background.radius, 2)
        verify(Qt.colorEqual(bar.background.color, expected),
               `${bar.background.color} against ${expected}`)
        compare(bar.contentItem.color, bar.palette.highlightedText)
        compare(bar.contentItem.text, "Section")
        compare(bar.contentItem.leftPadding, bar.indicator ? bar.indicator.width : 0)
        if (data.press)
            mouseRelease(bar, 10, 10)
        mouseMove(testCase, 890, 890)
    }
}
