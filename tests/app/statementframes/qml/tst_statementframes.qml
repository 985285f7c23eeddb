import QtQuick
import QtTest
import FusionTweaks
import app.automation.delegate
import app.icons
import zel.automation

TestCase {
    id: testCase
    name: "StatementFrames"
    visible: true
    when: windowShown
    width: 700
    height: 500

    Component {
        id: viewComponent

        Flickable {
            width: 600
            height: 400
            clip: true
            contentWidth: 600
            contentHeight: 4000
            // A colour of its own, which editors must inherit rather than the application's.
            palette.windowText: "#123456"
        }
    }

    Component {
        id: rowComponent

        StatementDelegate {
            availableWidth: 500
        }
    }

    Component {
        id: sequenceComponent

        SequenceDelegate {
            availableWidth: 500
            parentIsSelected: false
        }
    }

    // A frame around a 100 × 20 contents.
    Component {
        id: sizedComponent

        StatementBase {
            id: base

            availableWidth: 0
            index: 0
            program: null
            statementDelegate: null

            StatementRectangle {
                objectName: "frame"
                statementBase: base

                Item {
                    width: 100
                    height: 20
                }
            }
        }
    }

    Component {
        id: simpleComponent

        StatementSimple {
            availableWidth: 0
            index: 0
            program: null
            statementDelegate: null

            Rectangle { objectName: "a"; implicitWidth: 10; implicitHeight: 10 }
            Rectangle { objectName: "b"; implicitWidth: 20; implicitHeight: 14 }
            Rectangle { objectName: "c"; implicitWidth: 30; implicitHeight: 10 }
        }
    }

    Component {
        id: basicComponent

        Basic {
            availableWidth: 0
            index: 0
            program: null
            statementDelegate: null
        }
    }

    property var program: null

    function init() {
        Programs.clear()
        StatementTreeSelection.clear()
        testCase.program = Programs.newProgram()
        testCase.program.name = "Frames"
    }

    function cleanup() {
        StatementTreeSelection.clear()
        Programs.clear()
        testCase.program = null
    }

    // A row of a new `command` statement in view, with its editor.
    function shownRow(command, scale) {
        const view = createTemporaryObject(viewComponent, testCase)
        verify(view)
        view.HierarchyProperties.scale = scale ?? 1
        const statement = seams.addStatement(testCase.program, command, {})
        const row = createTemporaryObject(rowComponent, view.contentItem,
                                          { modelData: statement, index: 0,
                                            program: testCase.program,
                                            sequence: testCase.program.sequence })
        verify(row)
        const loader = findChild(row, "contentsLoader")
        tryVerify(() => loader.item !== null)
        return { view: view, row: row, statement: statement, editor: loader.item,
                 frame: findChild(loader.item, "inner") }
    }

    // Highlight before red before dark before window; text greyed by inactive alone.
    function test_colours_data() {
        return [
            { tag: "plain", error: "", inactive: false, selected: false, active: false,
              colour: "window" },
            { tag: "inactive", error: "", inactive: true, selected: false, active: false,
              colour: "dark" },
            { tag: "error", error: "No such parameter", inactive: false, selected: false,
              active: false, colour: "error" },
            { tag: "inactive with error", error: "No such parameter", inactive: true,
              selected: false, active: false, colour: "error" },
            { tag: "error, selected", error: "No such parameter", inactive: false,
              selected: true, active: false, colour: "highlight" },
            { tag: "inactive, running", error: "", inactive: true, selected: false,
              active: true, colour: "highlight" },
        ]
    }

    function test_colours(data) {
        const shown = shownRow("ABORT")
        shown.statement.error = data.error
        shown.statement.inactive = data.inactive
        if (data.selected)
            StatementTreeSelection.selectOne(shown.statement, 0)
        if (data.active)
            shown.editor.active = true
        compare(shown.row.selected, data.selected)
        const palette = shown.editor.palette
        const expected = { window: palette.window, dark: palette.dark, highlight: palette.highlight,
                           error: "#ea4a35" }[data.colour]
        verify(Qt.colorEqual(shown.frame.color, expected),
               shown.frame.color + " is not " + expected)
        if (data.colour !== "highlight")
            verify(Qt.colorEqual(shown.editor.backgroundColor, expected))

        const parentPalette = shown.editor.parent.palette
        const text = data.inactive ? parentPalette.disabled.windowText : parentPalette.windowText
        verify(Qt.colorEqual(shown.editor.palette.windowText, text))
        verify(Qt.colorEqual(findChild(shown.editor, "commandLabel").color, text))
        if (!data.inactive)
            verify(Qt.colorEqual(shown.editor.palette.windowText, "#123456"))
        // Back to active: the parent's colour again, not the application's.
        shown.statement.inactive = false
        verify(Qt.colorEqual(shown.editor.palette.windowText, "#123456"))
    }

    function test_toolTip_data() {
        return [
            { tag: "error", error: "Bad expression", description: "", text: "Bad expression" },
            { tag: "error over description", error: "Bad expression", description: "Help",
              text: "Bad expression" },
            { tag: "description", error: "", description: "Help", text: "Help" },
            { tag: "neither", error: "", description: "", text: "" },
        ]
    }

    function test_toolTip(data) {
        const shown = shownRow("ABORT")
        shown.statement.error = data.error
        shown.editor.description = data.description
        compare(shown.editor.toolTip, data.text)
        compare(shown.frame.ToolTip.text, data.text)
        compare(findChild(shown.frame, "hoverHandler").enabled, data.text !== "")
    }

    // At scale 2 a 100 × 20 contents makes a 208 × 40 frame, its contents drawn from x 4.
    function test_zoomedFrame_data() {
        return [
            { tag: "scale 1", scale: 1, width: 104, height: 20, radius: 3, x: 2 },
            { tag: "scale 2", scale: 2, width: 208, height: 40, radius: 6, x: 4 },
        ]
    }

    function test_zoomedFrame(data) {
        const holder = createTemporaryObject(viewComponent, testCase)
        holder.HierarchyProperties.scale = data.scale
        const statement = seams.addStatement(testCase.program, "ABORT", {})
        const base = createTemporaryObject(sizedComponent, holder.contentItem,
                                           { statement: statement })
        verify(base)
        const frame = findChild(base, "frame")
        compare(frame.implicitWidth, data.width)
        compare(frame.implicitHeight, data.height)
        compare(frame.radius, data.radius)
        const contents = findChild(frame, "contents")
        compare(contents.x, data.x)
        compare(contents.y, 0)
        compare(contents.scale, data.scale)
        compare(contents.transformOrigin, Item.TopLeft)
        verify(contents.hoverEnabled)
        const separator = findChild(frame, "separator")
        compare(separator.x, 3)
        compare(separator.width, data.width - 6)
        compare(separator.height, 1)
        compare(separator.y, data.height - 1)
        verify(Qt.colorEqual(separator.color, frame.palette.dark))
        const area = findChild(frame, "dragArea")
        compare(area.width, frame.width)
        compare(area.height, frame.height)
        // The editor's size follows its children.
        compare(base.implicitWidth, data.width)
        compare(base.implicitHeight, data.height)
    }

    function test_simpleRow() {
        const statement = seams.addStatement(testCase.program, "ABORT", {})
        const editor = createTemporaryObject(simpleComponent, testCase, { statement: statement })
        verify(editor)
        const a = findChild(editor, "a")
        const b = findChild(editor, "b")
        const c = findChild(editor, "c")
        verify(a.parent === b.parent && b.parent === c.parent)
        compare(a.parent.objectName, "content")
        verify(a.x < b.x && b.x < c.x)
        compare(b.x, a.x + a.width + a.parent.spacing)
        const frame = findChild(editor, "inner")
        compare(frame.implicitHeight, 14)
        compare(editor.implicitWidth, frame.implicitWidth)
        compare(editor.implicitHeight, frame.implicitHeight)
    }

    function test_basicIcon_data() {
        return [
            { tag: "LOG START", glyph: "note" },
            { tag: "LOG STOP", glyph: "note" },
            { tag: "STOP", glyph: "stop" },
            { tag: "ABORT", glyph: "error" },
            { tag: "WAIT", glyph: "" },
            { tag: "NO SUCH COMMAND", glyph: "" },
        ]
    }

    function test_basicIcon(data) {
        const statement = seams.addStatement(testCase.program, data.tag, {})
        const editor = createTemporaryObject(basicComponent, testCase, { statement: statement })
        verify(editor)
        const icon = findChild(editor, "icon")
        const label = findChild(editor, "commandLabel")
        compare(label.text, data.tag)
        compare(icon.visible, data.glyph !== "")
        compare(icon.text, data.glyph === "" ? "" : MaterialSymbols[data.glyph])
        compare(icon.font.family, MaterialSymbols.fontFamily)
        if (data.glyph !== "")
            verify(icon.x < label.x)
    }

    // A nested program drawn in the window: the faulty row in red, the margin line in grey.
    function test_screenshot() {
        const view = createTemporaryObject(viewComponent, testCase)
        const sequence = testCase.program.sequence
        seams.addStatement(testCase.program, "ABORT", {})
        const faulty = seams.addStatement(testCase.program, "LOG STOP", {})
        seams.addStatement(testCase.program, "LOG START", {})
        faulty.error = "Unknown parameter 'Flow'"
        const root = createTemporaryObject(sequenceComponent, view.contentItem,
                                           { sequence: sequence, program: testCase.program,
                                             x: 20, y: 20 })
        verify(root)
        const outer = CommandFactory.create("WHILE", sequence)
        const body = outer.parameters.body
        body.append(CommandFactory.create("LOG STOP", body))
        const nested = createTemporaryObject(sequenceComponent, view.contentItem,
                                             { sequence: body, program: testCase.program,
                                               x: 56, y: root.y + root.height + 4 })
        verify(nested)
        const list = findChild(root, "targetList")
        let row = null
        tryVerify(() => {
            for (let i = 0; i < list.children.length; ++i) {
                if (list.children[i].statement === faulty)
                    row = list.children[i]
            }
            return row !== null && findChild(row, "contentsLoader").item !== null
        })
        const frame = findChild(findChild(row, "contentsLoader").item, "inner")
        waitForRendering(view)
        // Right of the label, inside the frame.
        const red = trees.colourDistance(frame, frame.width - 2, frame.height / 2, "#ea4a35")
        verify(red >= 0 && red < 12, "faulty row is " + red + " from #ea4a35")
        for (const v of [root, nested]) {
            const grey = trees.colourDistance(v, -5, v.height / 2, "grey")
            verify(grey >= 0 && grey < 12, "margin line is " + grey + " from grey")
            // Right next to it, the background.
            verify(trees.colourDistance(v, -7, v.height / 2, "grey") > 60)
        }
    }
}
