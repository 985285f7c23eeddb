import QtQuick
import QtQuick.Controls
import QtTest
import app.automation
import app.core
import app.icons
import zel.automation
import zel.utils

TestCase {
    id: testCase
    name: "BasicPopup"
    visible: true
    when: windowShown
    width: 1000
    height: 700

    Component {
        id: tabComponent
        AutomationTab {
            anchors.fill: parent

            // The programs' project entry, which the window keeps beside the page.
            ProgramsEntry {
                dialogParent: testCase
            }
        }
    }
    // A popup over a description of the test's own, without a call behind it.
    Component {
        id: popupComponent
        BasicPopup {}
    }
    Component {
        id: plainControl
        Control {}
    }
    Component {
        id: stoppedSpy
        SignalSpy {
            signalName: "stopped"
        }
    }

    property AutomationTab tab: null

    function init() {
        verify(seams.loginAs("admin"))
        Programs.clear()
        testCase.tab = createTemporaryObject(tabComponent, testCase)
        verify(testCase.tab)
    }

    function cleanup() {
        for (const dialog of seams.openDialogs(testCase))
            dialog.close()
        Programs.clear()
    }

    function statement(command, parameters) {
        return { "@type": "zel::Statement", command: command, parameters: parameters }
    }

    function input(name, label) {
        return statement("INPUT", { param: name, desc: `'${label}'` })
    }

    // A program that asks for `a` and `b` in one popup, keeps the popup's flag in `res` and
    // returns the three; it runs beside others.
    function askingProgram(name, popupParameters) {
        const p = Programs.newProgram()
        p.name = name
        p.concurrent = true
        // The watchdog would take a slow machine's first compile for a hang.
        p.timeout = 60000
        const popup = Object.assign({ title: name, popupMode: 1, result: "res",
                                      "body@sequence": [input("a", "First"),
                                                        input("b", "Second")] },
                                    popupParameters)
        const sequence = [statement("EVAL", { script: "var a = 'a0', b = 'b0', res = null" }),
                          statement("POPUP", popup),
                          statement("RETURN", { result: "[a, b, res]" })]
        sequence.forEach((s, i) => StatementTreeSelection.paste(p.sequence, i, s))
        return p
    }

    function popups() {
        return seams.openDialogs(testCase).filter(d => d.objectName === "basicPopup")
    }

    function popupTitled(title) {
        let found = null
        tryVerify(() => (found = popups().find(d => d.title === title) ?? null) !== null,
                  10000, "no popup " + title)
        // Clicked only once the button box has laid its buttons out side by side.
        const buttons = () => Array.from(found.footer.contentChildren).filter(b => b.visible)
        tryVerify(() => new Set(buttons().map(b => b.x)).size === buttons().length)
        return found
    }

    // The items named `name` under `item`, through the items' own children.
    function itemsNamed(item, name) {
        const found = []
        const pending = [item]
        while (pending.length) {
            const next = pending.shift()
            if (next.objectName === name)
                found.push(next)
            for (let i = 0; i < next.children.length; ++i)
                pending.push(next.children[i])
        }
        return found
    }

    function buttonTexts(dialog) {
        return Array.from(dialog.footer.contentChildren).filter(b => b.visible).map(b => b.text)
                .sort()
    }

    function start(p) {
        const spy = createTemporaryObject(stoppedSpy, testCase, { target: p })
        p.start(0, {}, [])
        return spy
    }

    // The buttons each mode shows, and what the program receives for each way of ending the
    // popup: the typed answers and true on acceptance, its own values and false otherwise.
    function test_answers_data() {
        const accepted = [7, 12, true]
        const rejected = ["a0", "b0", false]
        return [
            { tag: "OK and Cancel, OK", mode: 1, press: Dialog.Ok, buttons: ["Cancel", "OK"],
              result: accepted },
            { tag: "OK and Cancel, Cancel", mode: 1, press: Dialog.Cancel,
              buttons: ["Cancel", "OK"], result: rejected },
            { tag: "Yes and No, Yes", mode: 2, press: Dialog.Yes, buttons: ["No", "Yes"],
              result: accepted },
            { tag: "Yes and No, No", mode: 2, press: Dialog.No, buttons: ["No", "Yes"],
              result: rejected },
            { tag: "OK, Escape", mode: 0, press: "escape", buttons: ["OK"], result: rejected },
            { tag: "mode 7, Close", mode: 7, press: Dialog.Close, buttons: ["Close"],
              result: rejected },
        ]
    }

    function test_answers(data) {
        const p = askingProgram("Ask", { popupMode: data.mode })
        const spy = start(p)
        const dialog = popupTitled("Ask")
        compare(buttonTexts(dialog), data.buttons)
        const fields = itemsNamed(dialog.contentItem, "inputField")
        compare(fields.length, 2)
        tryVerify(() => fields[0].activeFocus)
        fields[0].text = "7"
        fields[1].text = "12"
        if (data.press === "escape")
            keyClick(Qt.Key_Escape)
        else
            mouseClick(dialog.standardButton(data.press))
        tryCompare(spy, "count", 1, 10000)
        const result = spy.signalArguments[0][0]
        compare(result.exception, "")
        compare(result.result, data.result)
        compare(popups().length, 0)
    }

    // Without a result variable, a rejected popup stops its program.
    function test_rejectedWithoutResultVariableStops() {
        const p = askingProgram("Strict", { result: "" })
        const spy = start(p)
        mouseClick(popupTitled("Strict").standardButton(Dialog.Cancel))
        tryCompare(spy, "count", 1, 10000)
        compare(spy.signalArguments[0][0].exception, "Popup Rejected")
    }

    // The program stopped under its popup: the popup closes, and nothing reaches the program.
    function test_stoppedProgramClosesItsPopup() {
        const p = askingProgram("Stopped", {})
        const spy = start(p)
        const dialog = popupTitled("Stopped")
        itemsNamed(dialog.contentItem, "inputField")[0].text = "never"
        p.stop("user")
        tryCompare(popups(), "length", 0)
        compare(spy.count, 1)
        compare(spy.signalArguments[0][0].exception, "user")
        compare(spy.signalArguments[0][0].result, undefined)
    }

    // Two programs ask at once; each popup answers its own program, the later one first.
    function test_twoPopupsAnsweredInReverseOrder() {
        const first = askingProgram("First", {})
        const second = askingProgram("Second", {})
        const firstSpy = start(first)
        const secondSpy = start(second)
        const firstPopup = popupTitled("First")
        const secondPopup = popupTitled("Second")
        itemsNamed(firstPopup.contentItem, "inputField")[0].text = "1"
        itemsNamed(secondPopup.contentItem, "inputField")[0].text = "2"
        // The two lie one over the other: each is accepted as its OK button would.
        secondPopup.accept()
        tryCompare(secondSpy, "count", 1, 10000)
        compare(secondSpy.signalArguments[0][0].result, [2, "b0", true])
        compare(firstSpy.count, 0)
        firstPopup.accept()
        tryCompare(firstSpy, "count", 1, 10000)
        compare(firstSpy.signalArguments[0][0].result, [1, "b0", true])
    }

    function openPopup(data) {
        const dialog = createTemporaryObject(popupComponent, testCase, { popupData: data })
        verify(dialog)
        dialog.open()
        tryVerify(() => dialog.opened)
        return dialog
    }

    // What the field holds once editing ends, and what OK answers.
    function test_clamp_data() {
        const limits = { clampInput: true, clampInputMin: "1.0", clampInputMax: "10.0",
                         clampToZero: 0 }
        const toZero = Object.assign({}, limits, { clampToZero: 1, clampInputZero: "0.0" })
        return [
            { tag: "below the minimum", entry: limits, typed: "0.5", expected: "1.0" },
            { tag: "above the maximum", entry: limits, typed: "12", expected: "10.0" },
            { tag: "inside, as typed", entry: limits, typed: " 7.5 ", expected: " 7.5 " },
            { tag: "not a number", entry: limits, typed: "abc", expected: "5,0" },
            { tag: "a decimal comma", entry: limits, typed: "7,5", expected: "5,0" },
            { tag: "empty counts as 0", entry: limits, typed: "", expected: "1.0" },
            { tag: "below, to zero", entry: toZero, typed: "0.5", expected: "0.0" },
            { tag: "no clamp", entry: { clampInput: false, clampInputMin: "1.0",
                                        clampInputMax: "10.0" }, typed: "abc",
              expected: "abc" },
            { tag: "limits no numbers", entry: { clampInput: true, clampInputMin: "low",
                                                 clampInputMax: "high" }, typed: "99",
              expected: "99" },
        ]
    }

    function test_clamp(data) {
        const entry = Object.assign({ "@type": "input", key: "1", label: "Amount",
                                      display: "5,0" }, data.entry)
        const dialog = openPopup({ title: "Clamp", popupMode: 1, items: [entry] })
        const field = itemsNamed(dialog.contentItem, "inputField")[0]
        tryVerify(() => field.activeFocus)
        field.selectAll()
        if (data.typed === "")
            keyClick(Qt.Key_Backspace)
        for (const c of data.typed)
            keyClick(c)
        compare(field.text, data.typed)
        keyClick(Qt.Key_Return)
        compare(field.text, data.expected)
        dialog.accept()
        compare(JSON.stringify(dialog.getPopupResults()), JSON.stringify({ "1": data.expected }))
    }

    // A comma that would be the script's comma operator is named beside the field as it is
    // typed, and the note goes with the comma.
    function test_commaAnswerSaysWhy() {
        const dialog = openPopup({ title: "Comma", popupMode: 1, items: [
            { "@type": "input", key: "1", label: "Flow", display: "2" }] })
        const field = itemsNamed(dialog.contentItem, "inputField")[0]
        const refusal = itemsNamed(dialog.contentItem, "inputRefusal")[0]
        tryVerify(() => field.activeFocus)
        verify(!refusal.visible)
        field.selectAll()
        for (const c of "1,5")
            keyClick(c)
        verify(refusal.visible)
        verify(refusal.text.includes("\"1,5\" is not one number"), refusal.text)
        keyClick(Qt.Key_Backspace)
        keyClick(Qt.Key_Backspace)
        keyClick(".")
        keyClick("5")
        compare(field.text, "1.5")
        verify(!refusal.visible)
        dialog.accept()
    }

    // Unknown items show nothing; a read-only row answers only as the program's default; the
    // choice starts at the entry of the current value and answers its key; the first input of
    // any kind takes the focus, so no field has it behind a read-only first one; texts from the
    // program stay plain text.
    function test_rows() {
        const dialog = openPopup({ title: "Rows", popupMode: 1, items: [
            { "@type": "chart" },
            { "@type": "input", readonly: true, key: "d1", label: "Read", display: "3.5",
              unit: "bar", valueIsDefault: true },
            { "@type": "input", readonly: true, key: "d2", display: "9" },
            { "@type": "input", key: "e", label: "<b>Pick</b>", value: 2,
              enum: [{ key: 0, value: "zero" }, { key: 1, value: "one" },
                     { key: 2, value: "two" }] },
            { "@type": "input", key: "n", label: "None", value: 7,
              enum: [{ key: 0, value: "zero" }] },
            { "@type": "text", value: "<i>plain</i>" },
            { "@type": "separator" },
            { "@type": "input", key: "t", display: "typed" },
        ] })
        compare(itemsNamed(dialog.contentItem, "dataText").map(t => t.text), ["3.5 bar", "9 "])
        const boxes = itemsNamed(dialog.contentItem, "enumBox")
        compare(boxes.length, 2)
        compare(boxes[0].displayText, "two")
        compare(boxes[1].currentIndex, -1)
        const texts = itemsNamed(dialog.contentItem, "popupText")
        compare(texts.length, 1)
        compare(texts[0].text, "<i>plain</i>")
        compare(texts[0].textFormat, Text.PlainText)
        compare(itemsNamed(dialog.contentItem, "popupSeparator").length, 1)
        const field = itemsNamed(dialog.contentItem, "inputField")[0]
        verify(!field.activeFocus)
        verify(!boxes[0].activeFocus)
        dialog.accept()
        compare(JSON.stringify(dialog.getPopupResults()),
                JSON.stringify({ d1: "3.5", e: 2, t: "typed" }))
    }

    function test_firstInputTakesTheFocus() {
        const dialog = openPopup({ title: "Focus", popupMode: 0, items: [
            { "@type": "text", value: "Read this" },
            { "@type": "input", key: "1", display: "a" },
            { "@type": "input", key: "2", display: "b" },
        ] })
        const fields = itemsNamed(dialog.contentItem, "inputField")
        tryVerify(() => fields[0].activeFocus)
        verify(!fields[1].activeFocus)
        // Return moves on as Tab does.
        keyClick(Qt.Key_Return)
        tryVerify(() => fields[1].activeFocus)
    }

    function test_withoutItems() {
        const dialog = openPopup({ title: "Bare", popupMode: "1" })
        compare(buttonTexts(dialog), ["Close"])
        compare(itemsNamed(dialog.contentItem, "inputField").length, 0)
        verify(dialog.width >= 200)
        compare(dialog.width, Math.max(dialog.implicitWidth, 200))
    }

    // The glyph by severity in the dialog's highlight: red for errors, orange for alerts, the
    // style's own for the rest; none, and no room for one, without a severity.
    function test_severity_data() {
        return [
            { tag: "error", severity: "error", glyph: MaterialSymbols.warning, colour: "red" },
            { tag: "alert", severity: "alert", glyph: MaterialSymbols.report,
              colour: "orange" },
            { tag: "info", severity: "info", glyph: MaterialSymbols.info },
            { tag: "question", severity: "question", glyph: MaterialSymbols.question_mark },
            { tag: "none", severity: "" },
        ]
    }

    function test_severity(data) {
        const plain = createTemporaryObject(plainControl, testCase)
        const styleHighlight = plain.palette.highlight
        verify(!Qt.colorEqual(styleHighlight, "red") && !Qt.colorEqual(styleHighlight, "orange"))
        const dialog = openPopup({ title: "Severity", popupMode: 0, severity: data.severity,
                                   items: [{ "@type": "text", value: "Look" }] })
        const glyph = itemsNamed(dialog.contentItem, "severityGlyph")[0]
        const rows = itemsNamed(dialog.contentItem, "popupRows")[0]
        if (data.severity === "") {
            verify(!glyph.visible)
            // Only the rows' own margin before them.
            compare(rows.x, 5)
            return
        }
        verify(glyph.visible)
        compare(glyph.text, data.glyph)
        const colour = data.colour ?? styleHighlight
        verify(Qt.colorEqual(dialog.palette.highlight, colour))
        verify(Qt.colorEqual(glyph.color, colour))
        waitForRendering(dialog.contentItem)
        // The drawn glyph, in the window's pixels.
        tryVerify(() => trees.inkOf(glyph, colour) > 20)
        verify(dialog.width >= 200)
    }
}
