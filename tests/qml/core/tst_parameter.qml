import QtQuick
import QtTest
import zel.core

TestCase {
    name: "ZelCore"

    QtObject {
        id: view
        property var flow: Context.paramMap.Flow
        property var shown: flow ? flow.poll : undefined
    }

    function test_ioFlags() {
        verify(Zel.IoFlagFireAndForget === 16)
        compare(Zel.IoFlagIdle, 1)
        compare(Zel.IoFlagReuseMessage, 8)
        verify(Zel.debugLog !== null)
    }

    function test_writeFlags() {
        compare(Parameter.WfDefault, 19)
        compare(Parameter.WfSync, 14)
        compare(Parameter.CID_Enum, 9)
    }

    function test_paramMap() {
        verify(Context.paramMap.Flow !== null)
        compare(Context.paramMap.Flow.name, "Flow")
        compare(Context.lookupByName("Level"), Context.paramMap.Level)
        compare(Context.namedParameters.length, 2)
        compare(Context.makeUniqueParamName("Flow"), "Flow_1")
    }

    function test_pollBinding() {
        compare(view.shown, 1.5)
        view.flow.value = 7
        compare(view.flow.raw, 7)
        tryCompare(view, "shown", 7)
    }

    function test_rename() {
        const level = Context.paramMap.Level
        level.name = "Level2"
        compare(Context.paramMap.Level, null)
        compare(Context.paramMap.Level2, level)
        level.name = "Level"
    }

    function test_parse() {
        compare(Context.parse("1+2"), 3)
        compare(Context.parse(""), undefined)
    }
}
