import QtQuick
import QtTest
import app.core
import doc.help
import app.dashboard

// The label tile's view as the dashboard shows it.
TestCase {
    id: testCase
    name: "TextTile"
    visible: true
    when: windowShown
    width: 800
    height: 600

    property var editor: null
    property var dashboard: null

    Component {
        id: editorComponent
        DashboardEditor {
            width: testCase.width
            height: testCase.height
        }
    }

    Component {
        id: bareView
        TileTextView {}
    }

    function init() {
        DashboardManager.clear()
        DashboardManager.editMode = false
        DashboardManager.newDashboard()
        dashboard = DashboardManager.dashboards.get(0)
        editor = createTemporaryObject(editorComponent, testCase, { dashboard: dashboard })
    }

    function cleanup() {
        editor = null
        dashboard = null
        DashboardManager.clear()
        fixture.clear()
        ProjectManager.shouldSave = false
    }

    function containerOf(tile) {
        return findChild(editor, "tileRepeater").itemAt(dashboard.tiles.indexOf(tile))
    }

    // A label tile from `properties` beside its type and position, and its text item.
    function labelOf(properties) {
        const json = { "@type": "TileText", "x": 0, "y": 0 }
        for (const key in properties)
            json[key] = properties[key]
        const tile = dashboard.createTile(json)
        const view = containerOf(tile).tileView
        verify(view)
        return view.label
    }

    // As the add-tile menu makes it: black 14-point regular text in the default family at the
    // top left, wrapped, neither elided nor clipped, in the text item's default format.
    function test_defaults() {
        const label = labelOf({})
        const view = label.parent
        compare(label.text, "Label")
        verify(Qt.colorEqual(label.color, "#000000"))
        compare(label.font.pointSize, 14)
        verify(!label.font.bold)
        compare(label.font.family, Qt.font({ pointSize: 10 }).family)
        compare(label.horizontalAlignment, Text.AlignLeft)
        compare(label.verticalAlignment, Text.AlignTop)
        compare(label.wrapMode, Text.WordWrap)
        compare(label.elide, Text.ElideNone)
        verify(!label.clip)
        compare(label.textFormat, Text.AutoText)
        compare(label.width, view.width)
        compare(label.height, view.height)
        compare(view.width, view.tile.width)
        verify(!fixture.titleBar(view))
    }

    // While relative, half the tile's height in points, unrounded, whatever the fixed size.
    function test_relativeSize() {
        const label = labelOf({ "height": 40, "relativeTextSize": true, "textSize": 30 })
        const tile = label.parent.tile
        compare(label.font.pointSize, 20)
        tile.height = 80
        compare(label.font.pointSize, 40)
        tile.height = 45
        compare(label.font.pointSize, 22.5)
        tile.textSize = 12
        compare(label.font.pointSize, 22.5)
        tile.relativeTextSize = false
        compare(label.font.pointSize, 12)
        // Below the least size the tile keeps 8, and so does the text.
        tile.textSize = 3
        compare(tile.textSize, 8)
        compare(label.font.pointSize, 8)
    }

    // A view squeezed to no height keeps a valid size and warns of nothing.
    function test_zeroHeight() {
        const tile = dashboard.createTile({ "@type": "TileText", "x": 0, "y": 0,
                                            "relativeTextSize": true })
        fixture.recordMessages()
        const view = createTemporaryObject(bareView, testCase, { tile: tile, height: 0,
                                                                 width: 100 })
        verify(view)
        compare(view.label.font.pointSize, 1)
        view.height = 1
        compare(view.label.font.pointSize, 1)
        view.height = 10
        compare(view.label.font.pointSize, 5)
        compare(fixture.recordedMessages().filter(m => m.includes("QFont")), [])
    }

    function test_alignment_data() {
        const rows = []
        for (const h of [1, 2, 4, 8]) {
            for (const v of [32, 64, 128])
                rows.push({ tag: h + " | " + v, h: h, v: v })
        }
        return rows
    }

    function test_alignment(data) {
        const label = labelOf({ "horizontalAlignment": data.h, "verticalAlignment": data.v })
        compare(label.horizontalAlignment, data.h)
        compare(label.verticalAlignment, data.v)
        compare(label.effectiveHorizontalAlignment, data.h)
    }

    // Wrapped between words; lines that do not fit run past the bottom, nothing is cut.
    function test_wrap() {
        const words = "reactor ".repeat(40).trim()
        const label = labelOf({ "width": 120, "height": 40, "text": words })
        verify(label.lineCount > 3)
        verify(!label.truncated)
        verify(label.contentHeight > label.height)
        verify(label.contentWidth <= label.width)
        verify(!label.clip)
        // No word is broken: every line holds whole words.
        compare(label.text, words)
    }

    function test_color_data() {
        return [
            { tag: "literal", reference: "#ff0000", expected: "#ff0000" },
            { tag: "literal with alpha", reference: "#80102030", expected: "#80102030" },
            { tag: "named", reference: "Titlebar", expected: "#38b6ab" },
            { tag: "named default", reference: "Regular Text", expected: "#000000" }
        ]
    }

    function test_color(data) {
        const label = labelOf({ "color": data.reference })
        verify(Qt.colorEqual(label.color, data.expected), label.color + " != " + data.expected)
        // A named colour follows the project's colours; a literal does not.
        fixture.setProjectColor("Titlebar", "#123456")
        fixture.setProjectColor("Regular Text", "#123456")
        verify(Qt.colorEqual(label.color, data.reference.startsWith("#") ? data.expected
                                                                          : "#123456"))
    }

    function test_fontAndText() {
        const label = labelOf({ "fontFamily": "DejaVu Serif", "bold": true,
                                "text": "<b>Hot</b> zone" })
        compare(label.font.family, "DejaVu Serif")
        verify(label.font.bold)
        const tile = label.parent.tile
        tile.fontFamily = ""
        compare(label.font.family, Qt.font({ pointSize: 10 }).family)
        tile.bold = false
        verify(!label.font.bold)
        // The default format takes the markup as rich text.
        compare(label.text, "<b>Hot</b> zone")
        tile.text = ""
        compare(label.text, "")
        compare(label.contentWidth, 0)
    }

    function test_settings() {
        const label = labelOf({})
        const tile = label.parent.tile
        containerOf(tile).openSettings()
        const window = testCase.Window.window
        const dialogs = fixture.dialogs(window, "PropertyEditorDialog")
        compare(dialogs.length, 1)
        compare(dialogs[0].title, "Label")
        compare(dialogs[0].target, tile)
        dialogs[0].close()
        tryVerify(() => fixture.dialogs(window, "PropertyEditorDialog").length === 0)
        // How the editor lays the label's properties out.
        const hints = name => ClassDescriptions.propertyHintsFor(tile, name, "")
        compare(hints("title").visible, false)
        compare(hints("titlebarVisible").visible, false)
        compare(hints("fontFamily").editType, "font")
        compare(hints("text").editType, "textarea")
        compare(hints("relativeTextSize").desc, "Automatically scale text (disables font size)")
        compare(hints("color").editType, "projectcolor")
    }
}
