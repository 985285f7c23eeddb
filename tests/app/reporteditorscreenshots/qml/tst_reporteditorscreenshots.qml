import QtQuick
import QtTest
import FusionTweaks
import app.automation.delegate
import app.core
import zel.automation
import zel.core
import zel.serialize

TestCase {
    id: testCase
    name: "ReportEditorScreenshots"
    visible: true
    when: windowShown
    width: 1000
    height: 700

    Component {
        id: viewComponent

        Flickable {
            width: 1000
            height: 700
            clip: true
            contentWidth: 1000
            contentHeight: 4000
        }
    }
    Component {
        id: rowComponent

        StatementDelegate {
            availableWidth: 900
        }
    }
    Component {
        id: styleComponent

        Rectangle {
            property alias parms: style.parms

            width: 600
            height: 40
            color: palette.window

            StyleEditor {
                id: style
                x: 10
                y: 5
            }
        }
    }

    property var program: null
    property var view: null

    function init() {
        Programs.clear()
        testCase.program = Programs.newProgram()
        testCase.program.name = "Shots"
        testCase.view = createTemporaryObject(viewComponent, testCase)
        verify(testCase.view)
    }

    function cleanup() {
        testCase.view = null
        reports.removeTemplates()
        trees.removeTables()
        Programs.clear()
        testCase.program = null
        ProjectManager.shouldSave = false
    }

    function addField(table, field) {
        const at = table.fields.length
        verify(table.model.insertColumns(at, 1))
        verify(table.model.setHeaderData(at, Qt.Horizontal, field))
    }

    function test_editor_data() {
        return [
            { tag: "REPORT_CLEAR", parameters: {}, expands: false },
            { tag: "REPORT_DATA", parameters: { value: "Flow.value", description: "Flow" },
              expands: false },
            { tag: "REPORT_TITLE", parameters: { value: "'Run 7'" }, expands: false },
            { tag: "REPORT_GRAPH", parameters: { graph: "Trend" }, expands: true },
            { tag: "REPORT_IMAGE", parameters: { image: "" }, expands: true },
            { tag: "REPORT_TABLE", parameters: { table: "Samples" }, expands: true },
            { tag: "REPORT_TEMPLATE", parameters: { template: "Sheet" }, expands: true },
            { tag: "REPORT_SAVE", parameters: { filename: "'report'" }, expands: true },
            { tag: "SEARCH", parameters: { param: "Flow", comparison: 1 }, expands: true },
            { tag: "TABLE_CLEAR", parameters: { table: "Samples" }, expands: false },
            { tag: "TABLE_DELETE", parameters: { table: "Samples" }, expands: true },
            { tag: "TABLE_INSERT", parameters: { table: "Samples" }, expands: true },
            { tag: "TABLE_UPDATE", parameters: { table: "Samples" }, expands: true },
            { tag: "TABLE_SELECT", parameters: { table: "Samples" }, expands: true },
            { tag: "TABLE_LOAD", parameters: { table: "Samples", format: "CSV" },
              expands: true },
            { tag: "TABLE_SAVE", parameters: { table: "Samples", format: "CSV" },
              expands: true },
        ]
    }

    // Each editor drawn collapsed and, where it has options, expanded: the frame filled with
    // the window colour, the glyph drawn, the expanded frame taller and drawing its options.
    function test_editor(data) {
        const samples = trees.addTable(Context, "Samples")
        addField(samples, "flow")
        addField(samples, "pressure")
        reports.addTemplate(NameRegistry, "Sheet", "${flow} ${pressure}")
        const statement = seams.addStatement(testCase.program, data.tag, data.parameters)
        const row = createTemporaryObject(rowComponent, testCase.view.contentItem, {
            modelData: statement, index: 0, program: testCase.program,
            sequence: testCase.program.sequence, x: 20, y: 20
        })
        verify(row)
        const loader = findChild(row, "contentsLoader")
        tryVerify(() => loader.item !== null)
        const editor = loader.item
        const frame = findChild(editor, "frame") || findChild(editor, "inner")
        verify(frame)
        const name = "statements-" + data.tag.toLowerCase().replace("_", "-")
        verify(reports.saveScreenshot(testCase, name + "-collapsed") !== "")
        const fill = trees.colourDistance(frame, frame.width - 1, frame.height / 2,
                                         editor.palette.window)
        verify(fill >= 0 && fill < 12, "the frame's fill is " + fill + " from the window colour")
        verify(reports.inkPixels(findChild(editor, "icon")) > 20, "the glyph draws")
        const collapsed = frame.height
        if (!data.expands)
            return
        statement.parameters.expanded = true
        tryVerify(() => frame.height > collapsed + 20)
        verify(reports.saveScreenshot(testCase, name + "-expanded") !== "")
        const options = findChild(editor, "optionsLoader") || findChild(editor, "detailsLoader")
        verify(options.item)
        verify(reports.inkPixels(options.item) > 100, "the options draw")
    }

    // The style editor off and on, on a statement of its own.
    function test_styleEditor() {
        const statement = seams.addStatement(testCase.program, "ANNOTATE_POINT",
                                             { styleColor: "#ff0000", styleLineWidth: "2" })
        const holder = createTemporaryObject(styleComponent, testCase,
                                             { parms: statement.parameters, y: 600 })
        verify(holder)
        verify(reports.saveScreenshot(testCase, "statements-style-off") !== "")
        holder.destroy()
        // Made anew, so that the switch's handle stands at its end rather than sliding there.
        statement.parameters.styleValid = true
        const shown = createTemporaryObject(styleComponent, testCase,
                                            { parms: statement.parameters, y: 600 })
        verify(shown)
        compare(findChild(shown, "customSwitch").checked, true)
        const indicator = findChild(shown, "propertyEditColorIndicator")
        tryVerify(() => indicator.visible && indicator.width > 0)
        verify(reports.saveScreenshot(testCase, "statements-style-on") !== "")
        const red = trees.colourDistance(indicator, indicator.width / 2, indicator.height / 2,
                                         "#ff0000")
        verify(red >= 0 && red < 12, "the colour button shows red, " + red + " from it")
        statement.parameters.styleColor = "not-a-colour"
        const black = trees.colourDistance(indicator, indicator.width / 2,
                                           indicator.height / 2, "#000000")
        verify(black >= 0 && black < 12, "a name of no colour shows black, " + black + " from it")
    }
}
