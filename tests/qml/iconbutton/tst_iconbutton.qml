import QtQuick
import QtTest
import app.components

TestCase {
    id: testCase
    name: "IconButton"
    visible: true
    when: windowShown
    width: 400
    height: 400

    Component {
        id: buttonComponent

        IconButton {}
    }

    function glyphOf(button) {
        return button.contentItem.children[0]
    }

    function labelOf(button) {
        return button.contentItem.children[1]
    }

    function make(properties) {
        const button = createTemporaryObject(buttonComponent, testCase, properties)
        waitForRendering(button)
        return button
    }

    function test_defaults() {
        const button = make({ text: "OK" })
        const glyph = glyphOf(button)
        const label = labelOf(button)
        compare(button.materialIcon, MaterialSymbols.check)
        compare(button.materialIcon, "\ue5ca")
        compare(glyph.text, "\ue5ca")
        compare(glyph.font.family, MaterialSymbols.fontFamily)
        compare(glyph.font.pixelSize, 16)
        compare(label.font.pixelSize, 12)
        verify(!label.font.bold)
        verify(label.font.family !== MaterialSymbols.fontFamily)
        compare(glyph.color, button.palette.buttonText)
        compare(label.color, button.palette.buttonText)
        compare(label.wrapMode, Text.WordWrap)
        compare(button.contentItem.columnSpacing, 0)
        compare(button.contentItem.rowSpacing, 0)
        // Side by side: glyph left of the label, both the content's full height.
        const content = button.contentItem
        verify(glyph.x + glyph.width <= label.x)
        compare(glyph.height, content.height)
        compare(label.height, content.height)
        compare(glyph.width + label.width, content.width)
    }

    function test_stacked() {
        const button = make({ text: "Stacked", leftToRight: false, width: 120, height: 80 })
        const glyph = glyphOf(button)
        const label = labelOf(button)
        const content = button.contentItem
        verify(glyph.y + glyph.height <= label.y)
        compare(glyph.width, content.width)
        compare(label.width, content.width)
        compare(glyph.height + label.height, content.height)
    }

    function test_hiddenPartsTakeNoRoom_data() {
        return [
            { tag: "no glyph", icon: "", text: "Label", leftToRight: true },
            { tag: "no glyph stacked", icon: "", text: "Label", leftToRight: false },
            { tag: "no text", icon: MaterialSymbols.home, text: "", leftToRight: true },
            { tag: "no text stacked", icon: MaterialSymbols.home, text: "", leftToRight: false },
        ]
    }

    function test_hiddenPartsTakeNoRoom(data) {
        const button = make({ materialIcon: data.icon, text: data.text, width: 150, height: 60,
                              leftToRight: data.leftToRight })
        const glyph = glyphOf(button)
        const label = labelOf(button)
        const content = button.contentItem
        compare(glyph.visible, data.icon !== "")
        compare(label.visible, data.text !== "")
        if (label.visible) {
            // The label fills the whole content area, its text centred.
            compare([label.x, label.y, label.width, label.height],
                    [0, 0, content.width, content.height])
        } else {
            // The glyph alone, centred in the content area.
            compare(glyph.x + glyph.width / 2, content.width / 2)
            compare(glyph.y + glyph.height / 2, content.height / 2)
        }
    }

    function test_longLabelWraps() {
        const button = make({ text: "a rather long label that cannot fit", width: 120,
                              height: 100 })
        const label = labelOf(button)
        verify(label.lineCount > 1)
        verify(label.contentWidth <= label.width)
        compare(label.horizontalAlignment, Text.AlignHCenter)
    }

    function test_colours() {
        const button = make({ text: "OK" })
        button.palette.buttonText = "#112233"
        compare(glyphOf(button).color, Qt.color("#112233"))
        compare(labelOf(button).color, Qt.color("#112233"))
        button.iconColor = "red"
        compare(glyphOf(button).color, Qt.color("red"))
        compare(labelOf(button).color, Qt.color("#112233"))
        button.textColor = "blue"
        compare(glyphOf(button).color, Qt.color("red"))
        compare(labelOf(button).color, Qt.color("blue"))
        button.palette.buttonText = "#445566"
        compare(glyphOf(button).color, Qt.color("red"))
        compare(labelOf(button).color, Qt.color("blue"))
    }

    function test_fontsAndBold() {
        const button = make({ text: "OK", iconSize: 30, textSize: 20, isBold: true,
                              materialFont: "No Such Family Anywhere" })
        compare(glyphOf(button).font.pixelSize, 30)
        compare(labelOf(button).font.pixelSize, 20)
        verify(labelOf(button).font.bold)
        verify(!glyphOf(button).font.bold)
        // An unknown family falls back and still draws.
        compare(glyphOf(button).font.family, "No Such Family Anywhere")
        verify(glyphOf(button).contentWidth > 0)
    }

    function test_clicked() {
        const button = make({ text: "OK" })
        let clicks = 0
        button.clicked.connect(() => ++clicks)
        mouseClick(button)
        compare(clicks, 1)
    }
}
