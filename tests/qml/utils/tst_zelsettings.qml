import QtQuick
import QtTest
import zel.utils

TestCase {
    name: "ZelSettings"

    // Filled from its file while it is created: the completion handler sees the stored values.
    ZelSettings {
        id: stored
        objectName: tempDir + "/stored.json"
        property int count: 1
        property string label: "default"
        property string labelAtCompletion
        onLoadSettings: load()
        Component.onCompleted: labelAtCompletion = label
    }

    Component {
        id: settingsComponent
        ZelSettings {
            property int count: 1
            property string label: "default"
            property var list: []
            property var table: ({})
        }
    }

    function make(file) {
        return createTemporaryObject(settingsComponent, this, { objectName: tempDir + "/" + file })
    }

    function test_loadedBeforeCompletion() {
        compare(stored.labelAtCompletion, "from file")
        compare(stored.count, 7)
        // The stored objectName is never taken over; unknown members are passed over.
        compare(stored.objectName, tempDir + "/stored.json")
        compare(stored.unknown, undefined)
    }

    function test_saveThenLoad() {
        const first = make("a.json")
        first.count = 3
        first.label = "Reaktor \"A\" – grün"
        first.list = [1, "two", { three: 3 }]
        first.table = { nested: { deeper: [true] } }
        verify(first.save())
        verify(!File.exists(tempDir + "/a.json.new"))

        const second = make("a.json")
        verify(second.load())
        compare(second.count, 3)
        compare(second.label, "Reaktor \"A\" – grün")
        compare(second.list, [1, "two", { three: 3 }])
        compare(second.table.nested.deeper[0], true)

        // Another file name than the object's own.
        verify(first.save(tempDir + "/b.json"))
        const third = make("c.json")
        verify(third.load(tempDir + "/b.json"))
        compare(third.count, 3)
    }

    function test_jsonIsIndentedByTwo() {
        const settings = make("j.json")
        settings.count = 5
        const text = settings.json()
        verify(text.indexOf("\n  \"count\": 5") >= 0, text)
        const parsed = JSON.parse(text)
        compare(parsed.count, 5)
        compare(parsed.label, "default")
        compare(parsed.objectName, tempDir + "/j.json")
        compare(File.load(tempDir + "/j.json"), "")
    }

    function test_assignTakesOnlyProperties() {
        const settings = make("s.json")
        settings.assign('{"count": 9, "objectName": "x", "unknown": 1, "save": 5, "json": "no"}')
        compare(settings.count, 9)
        compare(settings.objectName, tempDir + "/s.json")
        compare(settings.unknown, undefined)
        compare(typeof settings.save, "function")
        compare(typeof settings.json, "function")
    }

    function test_mergeFromObjectCopiesDeeply() {
        const settings = make("m.json")
        const source = { count: 11, list: [1, 2], objectName: "other" }
        settings.mergeFromObject(source)
        source.list.push(3)
        compare(settings.count, 11)
        compare(settings.list, [1, 2])
        compare(settings.objectName, tempDir + "/m.json")
    }

    function test_loadFailures() {
        const settings = make("missing.json")
        settings.count = 4
        verify(!settings.load())
        File.save(tempDir + "/empty.json", "")
        verify(!settings.load(tempDir + "/empty.json"))

        File.save(tempDir + "/broken.json", "{\"count\": 8,")
        ignoreWarning(/ZelSettings\.assign .*missing\.json JSON\.parse: Parse error/)
        verify(!settings.load(tempDir + "/broken.json"))
        File.save(tempDir + "/list.json", "[1, 2]")
        ignoreWarning(/ZelSettings\.assign .*missing\.json not a JSON object/)
        verify(!settings.load(tempDir + "/list.json"))
        compare(settings.count, 4)
    }

    function test_saveFailure() {
        const settings = make("no/such/folder/s.json")
        ignoreWarning(/^zel::File::saveBinary ".*s\.json\.new" Error opening file:/)
        verify(!settings.save())
    }
}
