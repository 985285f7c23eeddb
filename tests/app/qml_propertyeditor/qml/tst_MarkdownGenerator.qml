import QtQuick
import QtTest
import propertyeditortest
import zel.utils
import doc.help

// The help pages the generator writes from the catalogue, the meta-objects and the hand-written
// pages, compared as whole texts.
TestCase {
    id: testCase
    name: "MarkdownGenerator"

    // The software PID controller's page: its own page under a heading, then the nested list
    // with the controller's overlay items and the PID gains one level down.
    readonly property string softPidPage:
            " ### Software PID Controller\n" +
            "The software PID controller steers an output so that a sensor input reaches a user-specified setpoint.\n" +
            "\n" +
            "It works in one of three modes:\n" +
            "\n" +
            "- **Idle**: the controller is disabled; the output keeps its value or is driven by another controller.\n" +
            "- **Setpoint**: the controller actively steers the output towards the setpoint.\n" +
            "- **Safe**: the controller steers the output to 0. This is the default mode.\n" +
            "\n" +
            "![Software PID Controller](SoftPIDController.png)\n" +
            " ### Properties\n"
    readonly property string softPidList:
            "- **Setpoint Parameter**\n" +
            "  \n" +
            "  The controller will adjust the output so that the input matches the setpoint value.\n" +
            "  \n" +
            "- **Controller**\n" +
            "  - **Control State**\n" +
            "  - **Enable Controller**\n" +
            "    \n" +
            "    An enabled controller can be activated: it acts on its output only while its state is Setpoint.\n" +
            "    A disabled controller never acts, whatever its state.\n" +
            "    \n" +
            "  - **Input**\n" +
            "    \n" +
            "    The measured process value.\n" +
            "    The controller adjusts its output so that this value follows the setpoint.\n" +
            "    \n" +
            "  - **Output**\n" +
            "    \n" +
            "    The parameter the controller writes.\n" +
            "    Its value is the PID's control value.\n" +
            "    \n" +
            "- **PID Controller**\n" +
            "  - **Invert**\n" +
            "    \n" +
            "    Act in reverse: a measurement above the setpoint raises the control value.\n" +
            "    \n" +
            "  - **Setpoint filter time [s]**\n" +
            "  - **Setpoint slew rate [units/s]**\n" +
            "  - **Setpoint threshold enabled**\n" +
            "  - **Setpoint threshold**\n" +
            "  - **Control maximum**\n" +
            "  - **Control minimum**\n" +
            "  - **Kp (proportional gain)**\n" +
            "  - **Ki (integral gain) [1/s]**\n" +
            "  - **Kd (derivative gain) [s]**\n" +
            "  - **Feed forward A**\n" +
            "  - **Feed forward B**\n" +
            "  - **Feed forward C**\n" +
            "  - **Stable gain**\n" +
            "  - **Stable: maximum deviation**\n" +
            "  - **Stable: minimum time [s]**\n" +
            "- **Alarm Parameter**\n" +
            "- **Alarm: Maximum Controller Ramp Time [s]**\n" +
            "- **Alarm: Maximum Absolute Deviation from Setpoint**\n" +
            "- **Safe State: Output =**\n" +
            "- **Alarm: When triggered, set controller to safe state**\n" +
            "- **Alarm: Reset alarm automatically if it would no longer be triggered**\n" +
            "- **Loop Interval [ms]**\n" +
            "- **Reset PID integral on start**\n" +
            "  \n" +
            "  If the controller is stopped and started, forget its previous internal state\n" +
            "  \n"
    // No page of its own: the list starts at the left margin. The derivative filter, although
    // shown, is of a type without properties and leaves its place empty.
    readonly property string pidList:
            "- **Invert**\n" +
            "  \n" +
            "  Act in reverse: a measurement above the setpoint raises the control value.\n" +
            "  \n" +
            "- **Setpoint filter time [s]**\n" +
            "- **Setpoint slew rate [units/s]**\n" +
            "- **Setpoint threshold enabled**\n" +
            "- **Setpoint threshold**\n" +
            "- **Control maximum**\n" +
            "- **Control minimum**\n" +
            "- **Kp (proportional gain)**\n" +
            "- **Ki (integral gain) [1/s]**\n" +
            "- **Kd (derivative gain) [s]**\n" +
            "- **Feed forward A**\n" +
            "- **Feed forward B**\n" +
            "- **Feed forward C**\n" +
            "- **Stable gain**\n" +
            "- **Stable: maximum deviation**\n" +
            "- **Stable: minimum time [s]**\n"
    // Tool tips with code quotes, each an indented paragraph under its item.
    readonly property string exprList:
            "- **Apply expression**\n" +
            "  \n" +
            "  `value` is the filter's input.\n" +
            "  \n" +
            "- **Inverse expression**\n" +
            "  \n" +
            "  `value` is the value to write.\n" +
            "  \n" +
            "- **Apply on change only**\n" +
            "- **Inverse on change only**\n"

    function test_flags() {
        compare(MarkdownGenerator.flHeader, 1)
        compare(MarkdownGenerator.flMain, 2)
    }

    function test_pages_data() {
        return [
            { tag: "software PID controller", type: "zel::SoftPIDController",
              text: () => softPidPage + softPidList },
            { tag: "PID controller", type: "zel::PIDController", text: () => pidList },
            { tag: "expression filter", type: "zel::FilterExpr", text: () => exprList },
        ]
    }

    function test_pages(data) {
        compare(MarkdownGenerator.generateMarkdown(data.type), data.text())
    }

    // The hand-written page is the embedded file, line for line, between the two headings.
    function test_helpPageIsTheFile() {
        const page = File.load(":/doc/help/SoftPIDController.md")
        compare(softPidPage, " ### Software PID Controller\n" + page + " ### Properties\n")
        verify(page.includes("![Software PID Controller](SoftPIDController.png)"))
        const hysteresis = MarkdownGenerator.generateMarkdown("zel::HysteresisSwitch")
        verify(hysteresis.startsWith(" ### Hysteresis Switch\n"
                                     + File.load(":/doc/help/HysteresisSwitch.md")
                                     + " ### Properties\n"))
        verify(hysteresis.includes("[software controller](class:zel%3A%3ASoftPIDController)"))
        verify(hysteresis.includes("![Hysteresis Switch](HysteresisSwitch.png)"))
        // The ranges list names its one class: an item under the class's description.
        verify(hysteresis.includes("\n- **Range**\n  - **Minimum**\n"))
    }

    // With flHeader the class is an item of its own and its properties move two blanks in;
    // the indent is put in front of every line, tool tips included.
    function test_header() {
        const indented = MarkdownGenerator.generateMarkdownRecursive("zel::FilterExpr", "  ", "",
                                                                     MarkdownGenerator.flHeader)
        const desc = ClassDescriptions.objectHintsForName("zel::FilterExpr").desc
        compare(indented, "  - **" + desc + "**\n"
                          + exprList.split("\n").map(line => line === "" ? "" : "    " + line)
                                    .join("\n"))
    }

    // Ten blanks are the deepest indent written; one more stops the descent.
    function test_indentLimit() {
        const ten = "          "
        const deepest = MarkdownGenerator.generateMarkdownRecursive("zel::PIDController", ten, "",
                                                                    MarkdownGenerator.flHeader)
        verify(deepest.startsWith(ten + "- **PID Controller**\n" + ten + "  - **Invert**\n"),
               deepest)
        compare(MarkdownGenerator.generateMarkdownRecursive("zel::PIDController", ten + " ", "",
                                                            MarkdownGenerator.flHeader), "")
    }

    function test_empty_data() {
        return [
            { tag: "not registered", type: "zel::NoSuchClass" },
            // Registered, with properties, without a catalogue entry.
            { tag: "no catalogue entry", type: "Sample", warning: "Missing class description for \"Sample\"" },
            { tag: "empty name", type: "" },
        ]
    }

    function test_empty(data) {
        if (data.warning)
            ignoreWarning(data.warning)
        compare(MarkdownGenerator.generateMarkdown(data.type), "")
    }

    function test_shouldDisplay_data() {
        return [
            { tag: "visible true on read-only", prop: { writable: false }, hints: { visible: true },
              shown: true },
            { tag: "visible false on writable", prop: { writable: true }, hints: { visible: false },
              shown: false },
            { tag: "writable without visible", prop: { writable: true }, hints: {}, shown: true },
            { tag: "read-only without visible", prop: { writable: false }, hints: {}, shown: false },
            // Unlike the editor, advanced and designable play no part.
            { tag: "advanced", prop: { writable: true, designable: false },
              hints: { advanced: true }, shown: true },
        ]
    }

    function test_shouldDisplay(data) {
        compare(MarkdownGenerator.shouldDisplay(data.prop, data.hints), data.shown)
    }

    function test_makeUrlFromType_data() {
        return [
            { tag: "pointer", type: "zel::PIDController*", url: "class:zel%3A%3APIDController" },
            { tag: "no pointer", type: "zel::PIDController", url: "class:zel%3A%3APIDController" },
            { tag: "one star only", type: "Tile**", url: "class:Tile*" },
            { tag: "template", type: "QList<double>", url: "class:QList%3Cdouble%3E" },
        ]
    }

    function test_makeUrlFromType(data) {
        compare(MarkdownGenerator.makeUrlFromType(data.type), data.url)
    }
}
