import QtQuick
import QtTest
import app.components

TestCase {
    id: testCase
    name: "TextIcon"
    width: 200
    height: 200
    when: windowShown

    Component {
        id: iconComponent

        TextIcon {}
    }

    Component {
        id: parentComponent

        Item {
            property alias icon: icon

            palette.text: "#123456"

            TextIcon {
                id: icon
                text: MaterialSymbols.arrow_back
            }
        }
    }

    function test_defaults() {
        const icon = createTemporaryObject(iconComponent, testCase,
                                           { text: MaterialSymbols.arrow_back })
        compare(icon.font.family, "Material Symbols Outlined")
        compare(icon.font.pixelSize, 24)
        compare(icon.padding, -3)
        compare(icon.color, icon.palette.text)
        compare(icon.text, "\ue5c4")
    }

    function test_overhang() {
        // The glyph's line box less 3 pixels on every side.
        const icon = createTemporaryObject(iconComponent, testCase,
                                           { text: MaterialSymbols.arrow_back })
        compare(icon.contentWidth, 24)
        compare(icon.implicitWidth, icon.contentWidth - 6)
        compare(icon.implicitHeight, icon.contentHeight - 6)
    }

    function test_followsParentPalette() {
        const item = createTemporaryObject(parentComponent, testCase)
        compare(item.icon.color, "#123456")
        item.palette.text = "#abcdef"
        compare(item.icon.color, "#abcdef")
    }

    function test_viewOverrides() {
        const item = createTemporaryObject(parentComponent, testCase)
        item.icon.color = "red"
        item.icon.font.pixelSize = 14
        item.palette.text = "#abcdef"
        compare(item.icon.color, "#ff0000")
        compare(item.icon.contentWidth, 14)
    }

    function test_emptyText() {
        const icon = createTemporaryObject(iconComponent, testCase)
        compare(icon.text, "")
        compare(icon.contentWidth, 0)
    }
}
