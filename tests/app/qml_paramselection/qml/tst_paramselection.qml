import QtQuick
import QtTest
import app.bottompanel

TestCase {
    name: "ParamSelection"

    SignalSpy {
        id: changes
        target: ParamSelectionModel
        signalName: "paramsChanged"
    }

    // Re-evaluated on every change of the selection, like a row's highlight.
    property bool flowSelected: ParamSelectionModel.isSelected("Flow")

    function init() {
        ParamSelectionModel.clear()
        changes.clear()
    }

    function test_empty() {
        verify(ParamSelectionModel.isEmpty())
        compare(ParamSelectionModel.list(), [])
        verify(!ParamSelectionModel.isSelected(""))
        verify(!ParamSelectionModel.isSelected("Flow"))
    }

    // Each call notifies once, whether or not the membership changed.
    function test_oneNotificationPerCall_data() {
        return [
            { tag: "select twice", calls: [["select", "a"], ["select", "a"]], list: ["a"] },
            { tag: "deselect a non-member", calls: [["select", "a"], ["deselect", "b"]],
              list: ["a"] },
            { tag: "toggle twice", calls: [["toggle", "a"], ["toggle", "a"]], list: [] },
            { tag: "deselect a member", calls: [["select", "a"], ["select", "b"],
                                                ["deselect", "a"]], list: ["b"] },
        ]
    }

    function test_oneNotificationPerCall(data) {
        for (const [call, name] of data.calls)
            ParamSelectionModel[call](name)
        compare(changes.count, data.calls.length)
        compare(ParamSelectionModel.list(), data.list)
        compare(ParamSelectionModel.isEmpty(), data.list.length === 0)
    }

    function test_order_data() {
        return [
            { tag: "indices first", select: ["b", "a", "10", "2"], list: ["2", "10", "b", "a"] },
            { tag: "not indices", select: ["07", "-1", "1.5", "4294967295", "3"],
              list: ["3", "07", "-1", "1.5", "4294967295"] },
            { tag: "reselected goes last", select: ["a", "b", "-a", "a"], list: ["b", "a"] },
            { tag: "selected again keeps place", select: ["a", "b", "a"], list: ["a", "b"] },
        ]
    }

    function test_order(data) {
        for (const name of data.select) {
            if (name === "-a")
                ParamSelectionModel.deselect("a")
            else
                ParamSelectionModel.select(name)
        }
        compare(ParamSelectionModel.list(), data.list)
    }

    // Names an ordinary object inherits or treats specially are plain members.
    function test_anyText_data() {
        return [
            { tag: "__proto__", name: "__proto__" },
            { tag: "constructor", name: "constructor" },
            { tag: "toString", name: "toString" },
            { tag: "hasOwnProperty", name: "hasOwnProperty" },
            { tag: "empty", name: "" },
            { tag: "astral", name: "\u{1F600}" },
        ]
    }

    function test_anyText(data) {
        verify(!ParamSelectionModel.isSelected(data.name))
        ParamSelectionModel.select(data.name)
        verify(ParamSelectionModel.isSelected(data.name))
        compare(ParamSelectionModel.list(), [data.name])
        ParamSelectionModel.toggle(data.name)
        verify(!ParamSelectionModel.isSelected(data.name))
        verify(ParamSelectionModel.isEmpty())
        // Other calls still work after such a name came and went.
        ParamSelectionModel.select("x")
        compare(ParamSelectionModel.list(), ["x"])
    }

    function test_exactText() {
        ParamSelectionModel.select("Flow")
        ParamSelectionModel.select("flow")
        compare(ParamSelectionModel.list(), ["Flow", "flow"])
        ParamSelectionModel.deselect("FLOW")
        compare(ParamSelectionModel.list(), ["Flow", "flow"])
    }

    function test_argumentsBecomeText() {
        ParamSelectionModel.select(12)
        verify(ParamSelectionModel.isSelected("12"))
        ParamSelectionModel.select(null)
        verify(ParamSelectionModel.isSelected("null"))
        ParamSelectionModel.toggle(12)
        compare(ParamSelectionModel.list(), ["null"])
    }

    function test_bindingsFollow() {
        verify(!flowSelected)
        ParamSelectionModel.select("Flow")
        verify(flowSelected)
        ParamSelectionModel.clear()
        verify(!flowSelected)
        ParamSelectionModel.toggle("Flow")
        verify(flowSelected)
        ParamSelectionModel.deselect("Flow")
        verify(!flowSelected)
    }
}
