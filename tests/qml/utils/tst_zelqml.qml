import QtQuick
import QtTest
import zel.utils

TestCase {
    name: "ZelQml"
    // The scene is in its window only once the window is shown.
    when: windowShown

    QtObject {
        id: described
        objectName: "described"
        property int count: 2
        property string label
        function run(a, b) { return a + b }
    }

    Item {
        id: namedRoot
        objectName: "G"
        Item { Item { id: named; objectName: "P" } }
    }

    Item {
        id: container
        Item { id: first; Item { id: content } }
        Item { id: second }
        Item { id: third }
    }

    ListModel {
        id: rows
        ListElement { name: "Flow"; value: 1.5 }
        ListElement { name: "Level"; value: 20 }
    }

    function test_introspection() {
        const records = ZelQml.propertyListEx(described, ZelQml.PL_NoObjectName)
        compare(records.map(r => r.name), ["count", "label"])
        compare(records[0].type, "int")
        verify(records[0].writable)
        compare(ZelQml.propertyListEx(described).length, 3)
        compare(ZelQml.propertyList(described), ["count", "label", "objectName"])
        // Functions declared in QML are slots, not invokable methods.
        compare(ZelQml.methodList(described).length, 0)
        const methods = ZelQml.methodList(File)
        const saveCsv = methods.find(m => m.name === "saveCsv")
        compare(saveCsv.parameterNames.length, 3)
        compare(saveCsv.returnType, "bool")
        compare(methods.filter(m => m.name === "saveCsv").length, 1)
        compare(ZelQml.typeOfProperty(described, "label"), "QString")
        verify(ZelQml.isQObject(described))
        verify(!ZelQml.isQObject(5))
        verify(ZelQml.instanceOf(described, "QObject"))
    }

    function test_enumerations() {
        const record = ZelQml.enumData("zel::Qml::PropertyListFlags", 1)
        compare(record.enumName, "PropertyListFlags")
        compare(record.enumKeys, ["PL_Default", "PL_NoObjectName"])
        compare(record.enumCurrentIndex, 1)
        compare(ZelQml.enumKey("zel::Qml::PropertyListFlags", 0), "PL_Default")
        ignoreWarning('zel::Qml::enumKey Unknown type: "zel::Nothing"')
        compare(ZelQml.enumKey("zel::Nothing", 0), "")
    }

    function test_treeAndStacking() {
        // Unnamed objects between are left out.
        compare(ZelQml.objectNamePath(named), ZelQml.objectNamePath(namedRoot) + "/P")
        verify(ZelQml.objectNamePath(namedRoot).endsWith("G"))
        verify(ZelQml.isAncestorOf(container, content))
        compare(ZelQml.itemAncestors(content)[0], first)
        verify(ZelQml.windowOf(content) !== null)
        compare(ZelQml.windowOf(content), ZelQml.windowOf(container))
        ZelQml.moveToFront(content, container)
        compare(container.children[2], first)
        ZelQml.stackBefore(first, second)
        compare(container.children[0], first)
    }

    function test_components() {
        const component = ZelQml.createComponent("import QtQuick\nItem { width: 4 }", container)
        verify(component !== null)
        const made = component.createObject(container)
        compare(made.width, 4)
        made.destroy()

        const rectangle = ZelQml.loadQml("QtQuick", "Rectangle", { color: "red", width: 3 })
        verify(rectangle !== null)
        compare(rectangle.width, 3)
        verify(Qt.colorEqual(rectangle.color, "red"))
        const settings = ZelQml.loadQml("zel.utils", "ZelSettings", { objectName: "x" })
        compare(typeof settings.save, "function")
        compare(ZelQml.loadQml("zel.utils", "NoSuchType", {}), null)

        ignoreWarning(/QML ZelQml: :1 Expected token/)
        compare(ZelQml.createComponent("Item {"), null)
    }

    function test_bytesAndText() {
        const bytes = ZelQml.stringToByteArray("Grüße")
        compare(ZelQml.byteArrayLength(bytes), 7)
        compare(ZelQml.byteArrayToString(bytes), "Grüße")
        compare(ZelQml.byteArrayToString(ZelQml.jsonToByteArray({ a: 1 })), "{\n    \"a\": 1\n}\n")
        compare(ZelQml.byteArrayToJson(ZelQml.stringToByteArray("[1, 2]")), [1, 2])
        compare(ZelQml.keySequenceToNativeText("Ctrl+S"), "Ctrl+S")
        compare(ZelQml.keySequenceToNativeText(StandardKey.Save), "Ctrl+S")
        compare(ZelQml.keySequenceToNativeText(undefined), "")
    }

    // The family and size of a font, in pixels or in points as it has them, and nothing else of
    // it: the same font as Qt.font() of those makes.
    function test_familyAndSize_data() {
        return [
            { tag: "pixels", from: { family: "DejaVu Sans", pixelSize: 13, bold: true },
              made: { family: "DejaVu Sans", pixelSize: 13 } },
            { tag: "points, italic", from: { family: "DejaVu Serif", pointSize: 10.5,
                                             underline: true },
              italic: true, made: { family: "DejaVu Serif", pointSize: 10.5, italic: true } },
        ]
    }

    function test_familyAndSize(data) {
        const font = ZelQml.familyAndSize(Qt.font(data.from), data.italic ?? false)
        const expected = Qt.font(data.made)
        compare(font, expected)
        compare(font.italic, data.italic ?? false)
        verify(!font.bold && !font.underline)
        compare(font.pixelSize, expected.pixelSize)
        compare(font.pointSize, expected.pointSize)
    }

    function test_fileAndClipboard() {
        const path = tempDir + "/rows.csv"
        // ListModel numbers the roles of its elements from 0; the highest comes first.
        verify(File.saveCsv(path, rows, { headers: { value: "Value" } }))
        compare(File.load(path), "\"name\",\"Value\"\n\"Flow\",1.5\n\"Level\",20\n")
        compare(File.indent("a\nb", "> "), "> a\n> b")
        compare(File.fileName(path), "rows.csv")

        Clipboard.setJson("application/x.zel.dashboard-tile", { tile: "Text" })
        compare(Clipboard.getJson("application/x.zel.dashboard-tile").tile, "Text")
    }
}
