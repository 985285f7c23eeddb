import QtQml
import QtTest
import zel.serialize

TestCase {
    id: testCase
    name: "JsonContext"

    QtObject { id: first; objectName: "first" }
    QtObject { id: second; objectName: "second" }
    QtObject { id: third; objectName: "third" }

    function test_objectFromIdCallsBackAtOnce() {
        var got = []
        JsonContext.registerObjectId(first, 41)
        JsonContext.objectFromId(41, function(o) { got.push(o) })
        compare(got.length, 1)
        verify(got[0] === first)
        verify(JsonContext.objectFromIdDontWait(41) === first)
    }

    function test_objectFromIdWaitsForRegistration() {
        var got = []
        JsonContext.objectFromId(77, function(o) { got.push("a:" + o.objectName) })
        JsonContext.objectFromId(77, function(o) { got.push("b:" + o.objectName) })
        compare(got.length, 0)
        JsonContext.registerObjectId(second, 77)
        compare(got, ["a:second", "b:second"])
    }

    function test_objectFromIdZeroNeverCalls() {
        var called = false
        JsonContext.objectFromId(0, function(o) { called = true })
        verify(!called)
    }

    function test_newContextHasFreshIds() {
        var singletonId = JsonContext.objectToId(third)
        verify(singletonId > 0)
        var context = JsonContext.newContext()
        verify(context !== JsonContext)
        compare(context.objectToId(first), 1)
        compare(context.objectToId(third), 2)
        compare(context.objectToId(first), 1)
        compare(JsonContext.objectToId(third), singletonId)
        compare(context.jsonVersion, 11)
        compare(context.jsonVersionNew, 11)

        var got = []
        context.objectFromId(2, function(o) { got.push(o) })
        compare(got.length, 1)
        verify(got[0] === third)
    }

    function test_newContextReadsIntoItsOwnIds() {
        var context = JsonContext.newContext(NameRegistry)
        var node = context.constructFromJson("fixtures::Node", { "@id": 5, "name": "n", "value": 3 }, null)
        verify(node)
        compare(node.objectName, "n")
        verify(context.objectFromIdDontWait(5) === node)
        verify(JsonContext.objectFromIdDontWait(5) !== node)

        var json = context.toJson(node)
        compare(json["@type"], "fixtures::Node")
        compare(json["@id"], 5)
        compare(json.value, 3)
        compare(context.jsonType(node), "fixtures::Node")
        compare(context.jsonType(null), "")

        var copy = JsonContext.newContext().constructFromJson("", json, null)
        verify(copy)
        verify(copy !== node)
        compare(copy.objectName, "n")
    }

    function test_versionAndReset() {
        JsonContext.jsonVersion = 9
        compare(JsonContext.jsonVersion, 9)
        JsonContext.reset()
        compare(JsonContext.jsonVersion, 11)
        compare(JsonContext.jsonVersionNew, 11)
    }

    function test_conversions() {
        compare(JsonContext.colorToName(Qt.rgba(1, 0, 0, 0.5)), "#ff0000")
        compare(JsonContext.colorToName(JsonContext.colorFromName("#00ff80")), "#00ff80")

        var when = new Date(Date.UTC(2024, 2, 5, 13, 7, 9, 123))
        var json = JsonContext.serializeValue({ "list": [1, when] })
        compare(json.list[1]["@type"], "datetime")
        var back = JsonContext.deserializeValue(json)
        compare(back.list[0], 1)
        compare(back.list[1].getTime(), when.getTime())

        var map = JsonContext.serializeMap({ "a": 1, "b": "x" })
        compare(map.a, 1)
        compare(JsonContext.deserializeMap(map, null).b, "x")
    }
}
