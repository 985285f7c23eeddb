import QtQuick
import QtQuick.Controls
import QtTest
import app.core
import app.propertyeditor
import propertyeditortest

// The colour button, the project colour row and the font button over a real object, with the
// real colour and font pickers accepted and cancelled as the user does: what is assigned, what
// changes in the project's colours, and when the project is marked.
TestCase {
    id: testCase
    name: "ColorFont"
    visible: true
    when: windowShown
    width: 900
    height: 700

    Component {
        id: valuesComponent
        Values {}
    }
    Component {
        id: colorComponent
        PropertyEditColor {}
    }
    Component {
        id: projectColorComponent
        PropertyEditProjectColor {}
    }
    Component {
        id: fontComponent
        PropertyEditFont {}
    }

    property var dialog: null
    property var buttonColor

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

    function named(root, name) {
        return findAll(root, item => item.objectName === name)[0] ?? null
    }

    function openPopups() {
        return seams.openPopups(testCase.Window.window)
    }

    function openedDialog() {
        let found = null
        tryVerify(() => {
            const open = openPopups()
            found = open.length === 1 ? open[0] : null
            return found !== null
        })
        return found
    }

    function initTestCase() {
        buttonColor = Project.colors["Button"]
    }

    function init() {
        ProjectManager.shouldSave = false
    }

    function cleanup() {
        if (dialog && dialog.visible)
            dialog.close()
        dialog = null
        tryVerify(() => openPopups().length === 0)
        Project.colors["Button"] = buttonColor
    }

    function test_colorButton_data() {
        return [
            { tag: "another colour", picked: "#00ff00", accept: true, value: "#00ff00",
              marked: true },
            { tag: "the same colour again", picked: "#ff0000", accept: true, value: "#ff0000",
              marked: true },
            { tag: "cancel", picked: "#0000ff", accept: false, value: "#ff0000",
              marked: false },
        ]
    }

    // pick → assigned? → marked?; the indicator shows the property's colour.
    function test_colorButton(data) {
        const values = createTemporaryObject(valuesComponent, testCase)
        const editor = createTemporaryObject(colorComponent, testCase,
                                             { target: values, property: "color" })
        const indicator = named(editor, "propertyEditColorIndicator")
        compare(indicator.width, 16)
        compare(indicator.radius, 8)
        verify(Qt.colorEqual(indicator.color, "#ff0000"), String(indicator.color))
        mouseClick(named(editor, "propertyEditColorButton"))
        dialog = openedDialog()
        verify(Qt.colorEqual(dialog.selectedColor, "#ff0000"),
               dialog.title + " " + dialog.selectedColor)
        dialog.selectedColor = data.picked
        if (data.accept)
            dialog.accept()
        else
            dialog.reject()
        tryVerify(() => openPopups().length === 0)
        verify(Qt.colorEqual(values.color, data.value))
        compare(ProjectManager.shouldSave, data.marked)
        verify(Qt.colorEqual(indicator.color, data.value))
    }

    // A stored name shows in the box and in the project's colour; a literal is "Custom".
    function test_projectColorShows_data() {
        return [
            { tag: "a name", stored: "Button", index: "Button", swatch: () => Project.colors["Button"] },
            { tag: "a literal", stored: "#12ab34", index: "Custom", swatch: () => "#12ab34" },
            { tag: "an unknown name", stored: "Nowhere", index: "", swatch: () => "transparent" },
            { tag: "an empty text", stored: "", index: "", swatch: () => "transparent" },
        ]
    }

    function test_projectColorShows(data) {
        const values = createTemporaryObject(valuesComponent, testCase, { tileColor: data.stored })
        const editor = createTemporaryObject(projectColorComponent, testCase,
                                             { target: values, property: "tileColor" })
        const box = named(editor, "propertyEditProjectColorBox")
        compare(box.textAt(0), "Custom")
        compare(box.count, 1 + Project.colorKeys.length)
        compare(box.currentIndex, data.index === "" ? -1 : box.find(data.index))
        const swatch = named(editor, "propertyEditProjectColorSwatch")
        compare(swatch.width, 25)
        compare(swatch.radius, 12.5)
        verify(Qt.colorEqual(swatch.color, data.swatch()))
    }

    function test_projectColorChoice_data() {
        return [
            { tag: "Custom from a name", stored: "Button", choose: "Custom",
              value: () => String(Project.colors["Button"]).toLowerCase(), marked: true },
            { tag: "Custom from Transparent", stored: "Transparent", choose: "Custom",
              value: () => "#00ffffff", marked: true },
            { tag: "a name from a literal", stored: "#12ab34", choose: "Button",
              value: () => "Button", marked: true },
            { tag: "Custom from a literal", stored: "#12ab34", choose: "Custom",
              value: () => "#12ab34", marked: false },
            { tag: "Custom from an unknown name", stored: "Nowhere", choose: "Custom",
              value: () => "Nowhere", marked: false },
            { tag: "Custom from a bad literal", stored: "#zzz", choose: "Custom",
              value: () => "#zzz", marked: false },
        ]
    }

    // choose → written → marked; the editor follows the property again afterwards.
    function test_projectColorChoice(data) {
        const values = createTemporaryObject(valuesComponent, testCase, { tileColor: data.stored })
        const editor = createTemporaryObject(projectColorComponent, testCase,
                                             { target: values, property: "tileColor" })
        const box = named(editor, "propertyEditProjectColorBox")
        box.activated(box.find(data.choose))
        compare(values.tileColor, data.value())
        compare(ProjectManager.shouldSave, data.marked)
        values.tileColor = "Background"
        compare(editor.colorString, "Background")
        compare(box.currentText, "Background")
    }

    // A colour picked for a name changes the project's colour for every editor of that name;
    // the property keeps the name. For a literal, only the property changes. Transparent does
    // not open the picker.
    function test_projectColorPick() {
        const one = createTemporaryObject(valuesComponent, testCase, { tileColor: "Button" })
        const two = createTemporaryObject(valuesComponent, testCase, { tileColor: "Button" })
        const editor = createTemporaryObject(projectColorComponent, testCase,
                                             { target: one, property: "tileColor" })
        const other = createTemporaryObject(projectColorComponent, testCase,
                                            { target: two, property: "tileColor", y: 60 })
        mouseClick(named(editor, "propertyEditProjectColorSwatch"))
        dialog = openedDialog()
        dialog.selectedColor = "#336699"
        dialog.accept()
        tryVerify(() => openPopups().length === 0)
        compare(one.tileColor, "Button")
        verify(ProjectManager.shouldSave)
        verify(Qt.colorEqual(Project.colors["Button"], "#336699"))
        verify(Qt.colorEqual(named(other, "propertyEditProjectColorSwatch").color, "#336699"))

        const box = named(editor, "propertyEditProjectColorBox")
        box.activated(0)
        compare(one.tileColor, "#336699")
        mouseClick(named(editor, "propertyEditProjectColorSwatch"))
        dialog = openedDialog()
        dialog.selectedColor = "#80ff0000"
        dialog.accept()
        tryVerify(() => openPopups().length === 0)
        compare(one.tileColor, "#80ff0000")
        verify(Qt.colorEqual(Project.colors["Button"], "#336699"))

        box.activated(box.find("Transparent"))
        compare(one.tileColor, "Transparent")
        const swatch = named(editor, "propertyEditProjectColorSwatch")
        verify(!swatch.enabled)
        mouseClick(swatch)
        compare(editor.pick(), null)
        compare(openPopups().length, 0)
    }

    function test_font_data() {
        return [
            { tag: "a family", start: "", picked: "DejaVu Serif", value: "DejaVu Serif",
              marked: true },
            { tag: "the default font", start: "DejaVu Serif", picked: "", value: "",
              marked: true },
            { tag: "the same family", start: "DejaVu Serif", picked: "DejaVu Serif",
              value: "DejaVu Serif", marked: false },
        ]
    }

    // pick → written? → marked?; the button shows the family or "(default font)".
    function test_font(data) {
        const values = createTemporaryObject(valuesComponent, testCase,
                                             { fontFamily: data.start })
        const editor = createTemporaryObject(fontComponent, testCase,
                                             { target: values, property: "fontFamily" })
        const button = named(editor, "propertyEditFontButton")
        compare(button.text, data.start === "" ? "(default font)" : data.start)
        mouseClick(button)
        dialog = openedDialog()
        compare(dialog.selectedFont, data.start)
        dialog.selectedFont = data.picked
        dialog.accept()
        tryVerify(() => openPopups().length === 0)
        compare(values.fontFamily, data.value)
        compare(ProjectManager.shouldSave, data.marked)
        compare(button.text, data.value === "" ? "(default font)" : data.value)
    }
}
