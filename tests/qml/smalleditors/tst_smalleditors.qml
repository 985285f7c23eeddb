import QtQuick
import QtTest
import QtQuick.Controls.Fusion
import QtQuick.Templates as T
import FusionTweaks
import app.components
import app.core
import zel.core
import zel.serialize

TestCase {
    id: testCase

    name: "SmallEditors"
    width: 400
    height: 300
    visible: true
    when: windowShown

    QtObject {
        id: holder

        property string folder: "/data/logs"
    }

    Component {
        id: unitField

        TextField {
            width: 120
            palette.dark: "#123456"

            EmbeddedText {
                objectName: "unit"
                text: "°C"
            }
        }
    }

    Component {
        id: selectorComponent

        ObjectSelectorBox {
            property var selections: []

            onObjectSelected: obj => selections.push(obj)
        }
    }

    Component {
        id: pathComponent

        PathEditor {
            target: holder
            property: "folder"
        }
    }

    Component {
        id: searchComponent

        SearchableParameterModel {}
    }

    Component {
        id: objectList

        ObjectListModel {}
    }

    Component {
        id: namedObject

        QtObject {
            property string name
        }
    }

    function cleanup() {
        fixture.clear()
        holder.folder = "/data/logs"
        ProjectManager.shouldSave = false
    }

    function names(model) {
        const result = []
        for (let row = 0; row < model.rowCount(); ++row)
            result.push(model.nameOf(model.get(row)))
        return result
    }

    function overlayPopups() {
        return T.Overlay.overlay ? T.Overlay.overlay.children.length : 0
    }

    function test_embeddedTextSitsAtTheRightEnd() {
        const field = createTemporaryObject(unitField, testCase)
        const label = findChild(field, "unit")
        compare(label.text, "°C")
        compare(label.x + label.width, field.width - 4)
        compare(Math.round(label.y + label.height / 2), Math.round(field.height / 2))
        verify(Qt.colorEqual(label.color, field.palette.dark))
    }

    function test_selectorReportsTheChosenObject() {
        const objects = createTemporaryObject(objectList, testCase)
        const first = createTemporaryObject(namedObject, testCase, { name: "First" })
        const second = createTemporaryObject(namedObject, testCase, { name: "Second" })
        objects.append(first)
        objects.append(second)
        const box = createTemporaryObject(selectorComponent, testCase, { objectModel: objects })
        compare(box.currentIndex, 0)
        compare(box.selections, [first])
        compare(box.currentValue, first)
        compare(box.displayText, "First")
        box.currentIndex = 1
        compare(box.selections, [first, second])
        compare(box.displayText, "Second")
        box.currentIndex = -1
        compare(box.selections, [first, second, null])
        compare(box.displayText, "")
    }

    function test_selectorShowsAnotherRoleAsPlainText() {
        const objects = createTemporaryObject(objectList, testCase)
        const bold = createTemporaryObject(namedObject, testCase,
                                           { name: "n", objectName: "<b>Bold</b>" })
        objects.append(bold)
        const box = createTemporaryObject(selectorComponent, testCase,
                                          { objectModel: objects, textRole: "objectName" })
        compare(box.displayText, "<b>Bold</b>")
        box.popup.open()
        tryVerify(() => box.popup.opened)
        const entry = box.popup.contentItem.itemAtIndex(0)
        verify(entry)
        compare(entry.text, "<b>Bold</b>")
        // Drawn as markup, the tags would vanish and leave four letters.
        const metrics = Qt.createQmlObject("import QtQuick; TextMetrics {}", testCase)
        metrics.font = entry.contentItem.font
        metrics.text = "<b>Bold</b>"
        fuzzyCompare(entry.contentItem.contentWidth, metrics.advanceWidth, 1)
        box.popup.close()
        metrics.destroy()
    }

    function test_selectorOverAnEmptyModel() {
        const objects = createTemporaryObject(objectList, testCase)
        ignoreWarning(/index out of range/)
        const box = createTemporaryObject(selectorComponent, testCase, { objectModel: objects })
        verify(box)
        // The index goes to 0 all the same; there is no object there.
        compare(box.currentIndex, 0)
        compare(box.selections, [null])
        compare(box.currentValue, undefined)
        compare(box.displayText, "")
    }

    function test_pathEditorStoresWhatWasTyped() {
        const editor = createTemporaryObject(pathComponent, testCase)
        compare(editor.text, "/data/logs")
        editor.forceActiveFocus()
        editor.selectAll()
        for (const character of "/no/such/folder")
            keyClick(character)
        keyClick(Qt.Key_Return)
        compare(holder.folder, "/no/such/folder")
        verify(ProjectManager.shouldSave)
        compare(editor.text, "/no/such/folder")
        // The field follows the property.
        holder.folder = "/elsewhere"
        compare(editor.text, "/elsewhere")
        verify(editor.rightPadding > 0)
    }

    function test_pathEditorBrowseButton() {
        const editor = createTemporaryObject(pathComponent, testCase)
        const button = findChild(editor, "browseButton")
        verify(button.enabled)
        compare(button.text, "...")
        compare(editor.rightPadding, button.width)
        editor.readOnly = true
        verify(!button.enabled)
        editor.readOnly = false

        // Cancelling the folder dialog changes nothing.
        const before = overlayPopups()
        mouseClick(button)
        tryVerify(() => overlayPopups() > before)
        keyClick(Qt.Key_Escape)
        tryVerify(() => overlayPopups() === before)
        compare(holder.folder, "/data/logs")
        verify(!ProjectManager.shouldSave)
    }

    function findItem(item, predicate) {
        if (predicate(item))
            return item
        for (let i = 0; i < item.children.length; ++i) {
            const found = findItem(item.children[i], predicate)
            if (found)
                return found
        }
        return null
    }

    function test_pathEditorTakesTheChosenFolder() {
        holder.folder = "/tmp"
        const editor = createTemporaryObject(pathComponent, testCase)
        const before = overlayPopups()
        mouseClick(findChild(editor, "browseButton"))
        tryVerify(() => overlayPopups() > before)
        let open = null
        tryVerify(() => (open = findItem(T.Overlay.overlay,
                                         item => item.text === "Open" && item.visible
                                                 && item.clicked !== undefined)) !== null)
        mouseClick(open)
        tryVerify(() => overlayPopups() === before)
        verify(holder.folder.startsWith("/tmp"), holder.folder)
        verify(!holder.folder.startsWith("file:"), holder.folder)
        verify(ProjectManager.shouldSave)
    }

    function test_searchFiltersLiterallyIgnoringCase_data() {
        return [
            { tag: "pt", filter: "pt", expected: ["Opt", "PT100", "Temp_pt"] },
            { tag: "dot is literal", filter: "a.b", expected: [] },
            { tag: "empty lists all", filter: "",
              expected: ["axb", "Flow2", "Flow10", "Opt", "PT100", "Temp_pt"] },
            { tag: "no match", filter: "zz", expected: [] },
        ]
    }

    function test_searchFiltersLiterallyIgnoringCase(data) {
        for (const name of ["PT100", "Temp_pt", "Opt", "axb", "Flow10", "Flow2"])
            fixture.parameter(name)
        // Hidden in the user interface, listed all the same.
        Context.paramMap.Flow10.createComponent(Parameter.CID_Gui).visible = false
        const model = createTemporaryObject(searchComponent, testCase)
        model.filterString = data.filter
        compare(names(model), data.expected)
    }

    function test_searchFollowsTheContext() {
        const model = createTemporaryObject(searchComponent, testCase)
        compare(model.rowCount(), 0)
        fixture.parameter("B2")
        fixture.parameter("B10")
        fixture.parameter("A")
        compare(names(model), ["A", "B2", "B10"])
        model.filterString = "b"
        compare(names(model), ["B2", "B10"])
        fixture.parameter("Bz")
        compare(names(model), ["B2", "B10", "Bz"])
        model.filterString = ""
        compare(model.rowCount(), 4)
    }
}
