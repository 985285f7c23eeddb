import QtQuick
import QtQuick.Controls
import QtTest
import app.core
import app.flowsheet
import zel.core
import "../panelsupport"

PanelTestCase {
    id: testCase

    name: "ParameterSettings"

    Component {
        id: settingsComponent

        ParameterSettings {
            width: 380
        }
    }

    Component {
        id: popupComponent

        SymbolPopup {
            width: 200
            height: 780
        }
    }

    function init() {
        freshPage()
        ProjectManager.shouldSave = false
        failOnWarning(/.*/)
    }

    function cleanup() {
        closeDialogs()
        fixture.clear()
    }

    function make(symbol) {
        return createTemporaryObject(settingsComponent, testCase, { goalItem: symbol })
    }

    function buttons(settings) {
        return findAll(settings, item => item.objectName === "additionalParameterButton")
    }

    function texts(settings) {
        return buttons(settings).map(b => b.contentItem.text)
    }

    function test_rowsByKind_data() {
        return [
            { tag: "Valve", control: true, threshold: true },
            { tag: "Pump", control: true, threshold: true },
            { tag: "Source", control: true, threshold: true },
            { tag: "Vessel", control: true, threshold: false },
            { tag: "Mixer", control: true, threshold: false },
            { tag: "Sensor", control: false, threshold: false },
            { tag: "Sink", control: false, threshold: false },
            { tag: "TextBox", control: false, threshold: false },
        ]
    }

    function test_rowsByKind(data) {
        const settings = make(symbol(data.tag))
        for (const name of ["controlParameterTitle", "controlParameterEditor",
                            "enableOnPreviewCheck"])
            compare(named(settings, name).visible, data.control, name)
        for (const name of ["invertControlCheck", "thresholdRow"])
            compare(named(settings, name).visible, data.threshold, name)
        for (const name of ["additionalParametersTitle", "addParameterButton"])
            verify(named(settings, name).visible, name)
        compare(named(settings, "addParameterButton").width, 30)
        compare(named(settings, "addParameterButton").height, 30)
    }

    // Each switch's write, its records and the project's mark; the preview switch marks only
    // through the page's tracked history.
    function test_switches_data() {
        return [
            { tag: "preview", name: "enableOnPreviewCheck", property: "enableOnPreview",
              start: true },
            { tag: "invert", name: "invertControlCheck", property: "invertControl",
              start: false },
        ]
    }

    function test_switches(data) {
        const s = symbol("Valve")
        const settings = make(s)
        const box = named(settings, data.name)
        compare(box.checked, data.start)
        compare(s[data.property], data.start)
        const spy = records()
        mouseClick(box)
        compare(s[data.property], !data.start)
        compare(spy.count, 1)
        verify(ProjectManager.shouldSave)
        // Follows undo.
        testCase.page.history.rewindCluster()
        compare(box.checked, data.start)
    }

    function test_toolTips() {
        const settings = make(symbol("Valve"))
        const invert = named(settings, "invertControlCheck")
        compare(invert.ToolTip.text, "Normally, the device is 'open' if the control parameter is "
                + "<i>above</i> the threshold.<br>Enabling 'invert control' changes it to 'open' "
                + "the device if it is <i>below</i> the threshold.")
        const field = named(settings, "thresholdField")
        compare(field.ToolTip.text, "The value of the control parameter needs to be above the "
                + "threshold to 'open' the device,\nor if inverted control is enabled, below the "
                + "threshold. For these purposes, ON is 1 and OFF is 0.")
        mouseMove(invert)
        tryVerify(() => invert.ToolTip.visible)
        mouseMove(field)
        tryVerify(() => field.ToolTip.visible)
        verify(!invert.ToolTip.visible)
    }

    // What a typed threshold writes: JavaScript's number reading, blanks ignored, empty text 0;
    // text that is no finite number is refused and the stored value shown again.
    function test_threshold_data() {
        return [
            { tag: "one", text: "1", value: 1, records: 1, marked: true },
            { tag: "blanks", text: " 1 ", value: 1, records: 1, marked: true },
            { tag: "empty", text: "", value: 0, records: 1, marked: true },
            { tag: "fraction", text: "0.25", value: 0.25, records: 1, marked: true },
            { tag: "unchanged", text: "0.5", value: 0.5, records: 0, marked: true },
            { tag: "letters", text: "abc", value: 0.5, records: 0, marked: false },
            { tag: "infinity", text: "Infinity", value: 0.5, records: 0, marked: false },
            { tag: "overflow", text: "1e999", value: 0.5, records: 0, marked: false },
        ]
    }

    function test_threshold(data) {
        const s = symbol("Valve")
        const settings = make(s)
        const field = named(settings, "thresholdField")
        compare(field.text, "0.5")
        const spy = records()
        const refused = data.value === 0.5 && data.text !== "0.5"
        if (refused)
            ignoreWarning(/^Input is not a number:/)
        typeInto(field, data.text)
        compare(s.threshold, data.value)
        compare(spy.count, data.records)
        compare(ProjectManager.shouldSave, data.marked)
        compare(field.text, String(data.value))
    }

    function test_controlParameter() {
        const first = fixture.parameter("ControlFirst", 1)
        const s = symbol("Valve")
        const settings = make(s)
        const editor = named(settings, "controlParameterEditor")
        const button = named(editor, "propertyEditObjectRefButton")
        compare(button.text, "None")
        mouseClick(button)
        compare(dialogTitle(), "Parameter")
        chooseInDialog("ControlFirst")
        compare(s.controlParameter, first)
        compare(button.text, "ControlFirst")
        verify(ProjectManager.shouldSave)

        ProjectManager.shouldSave = false
        mouseClick(button)
        compare(dialogSelection(), "ControlFirst")
        cancelDialog()
        compare(s.controlParameter, first)
        verify(!ProjectManager.shouldSave)
    }

    // "+" then a choice, "+" then a cancel, a choice in place, a cleared choice.
    function test_additionalParameters() {
        const first = fixture.parameter("ExtraFirst", 1)
        const second = fixture.parameter("ExtraSecond", 2)
        const s = symbol("Sensor")
        const settings = make(s)
        const list = s.additionalParameters
        compare(buttons(settings).length, 0)

        mouseClick(named(settings, "addParameterButton"))
        compare(dialogTitle(), "Parameter")
        compare(dialogSelection(), "None")
        chooseInDialog("ExtraFirst")
        compare(list.length, 1)
        compare(list.get(0), first)
        compare(texts(settings), ["ExtraFirst"])
        verify(ProjectManager.shouldSave)

        const appended = records()
        mouseClick(named(settings, "addParameterButton"))
        cancelDialog()
        // The empty entry stays, as a "None" button; only its append is recorded.
        compare(list.length, 2)
        compare(list.get(1), null)
        compare(texts(settings), ["ExtraFirst", "None"])
        compare(appended.count, 1)

        // The first entry's dialog starts on it; another choice relabels it in place.
        const firstButton = buttons(settings)[0]
        mouseClick(firstButton)
        compare(dialogSelection(), "ExtraFirst")
        chooseInDialog("ExtraSecond")
        compare(list.length, 2)
        compare(list.get(0), second)
        compare(texts(settings), ["ExtraSecond", "None"])

        // The same choice again changes nothing but marks.
        ProjectManager.shouldSave = false
        const spy = records()
        mouseClick(buttons(settings)[0])
        dialogFilter()
        keyClick(Qt.Key_Return)
        dialogGone()
        compare(list.get(0), second)
        compare(spy.count, 0)
        verify(ProjectManager.shouldSave)

        // Cleared: the entry goes rather than becoming empty.
        mouseClick(buttons(settings)[1])
        clearInDialog()
        compare(list.length, 1)
        compare(texts(settings), ["ExtraSecond"])
        mouseClick(buttons(settings)[0])
        clearInDialog()
        compare(list.length, 0)
        compare(buttons(settings).length, 0)
    }

    // Name, else object name, else "None"; markup shows as typed.
    function test_buttonTexts() {
        const nameless = fixture.parameter("")
        nameless.objectName = "objectOnly"
        // Parameter names are cleaned of markup; object names are not.
        const marked = fixture.parameter("")
        marked.objectName = "<b>Bold</b> name"
        const s = symbol("TextBox")
        s.additionalParameters.append(nameless)
        s.additionalParameters.append(marked)
        s.additionalParameters.append(null)
        const settings = make(s)
        compare(texts(settings), ["objectOnly", "<b>Bold</b> name", "None"])
        for (const b of buttons(settings))
            compare(b.contentItem.textFormat, Text.PlainText)
        // Follows the list, undo included.
        const spy = records()
        s.additionalParameters.remove(0)
        compare(spy.count, 1)
        compare(texts(settings), ["<b>Bold</b> name", "None"])
        testCase.page.history.rewindCluster()
        compare(texts(settings), ["objectOnly", "<b>Bold</b> name", "None"])
    }

    // A source's nested-sheet switch follows its control parameter, in the same panel.
    function test_sourceNestedSheet() {
        fixture.parameter("SourceControl", 1)
        const s = symbol("Source")
        const popup = createTemporaryObject(popupComponent, testCase, { goalItem: s })
        const box = named(popup, "includeInNestedSheetCheck")
        verify(box.visible)
        verify(box.checked)
        const button = named(named(popup, "controlParameterEditor"),
                             "propertyEditObjectRefButton")
        mouseClick(button)
        chooseInDialog("SourceControl")
        verify(s.controlParameter !== null)
        verify(!s.includeInNestedSheet)
        verify(!box.checked)
        mouseClick(button)
        clearInDialog()
        compare(s.controlParameter, null)
        verify(box.checked)
    }
}
