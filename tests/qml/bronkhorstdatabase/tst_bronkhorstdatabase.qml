import QtQuick
import QtTest
import zel.drivers

TestCase {
    name: "BronkhorstDatabase"

    function test_catalogue() {
        compare(BronkhorstDatabase.count(), 467)
        compare(BronkhorstDatabase.firstParamId(), 1)
        compare(BronkhorstDatabase.lastParamId(), 2246)
        compare(BronkhorstDatabase.nextParamId(436), 1001)
        compare(BronkhorstDatabase.nextParamId(2246), 0)
        const keys = BronkhorstDatabase.paramKeys()
        compare(keys.length, 100)
        compare(keys[0], "ALARM_DELAY_TIME")
        compare(keys[1], "ALARM_INFO")
        const modes = BronkhorstDatabase.controlModeList()
        compare(modes.length, 23)
        compare(modes[22], "Valve safe state")
        compare(modes[11], "")
        compare(BronkhorstDatabase.records().length, 467)
    }

    function test_recordProperties() {
        const r = BronkhorstDatabase.lookup(205)
        compare(r.paramId, 205)
        compare(r.channel, 0)
        compare(r.longName, "fMeasure")
        compare(r.process, 33)
        compare(r.fbnr, 0)
        compare(r.varLength, 0)
        compare(r.readable, true)
        compare(r.writable, false)
        compare(r.poll, true)
        compare(r.encType, 2)
        compare(r.scale, 0)
        compare(r.unit, "OP_CAP_UNIT")
        compare(r.enumName, "OP_FMEASURE")
        compare(r.limitMin, "OP_CAP_0")
        compare(r.limitMax, "OP_CAP_100")
        compare(r.modbusAddress, 41216)
        compare(r.modbusAddressSmall, 1056)
        compare(r.modbusAddressLarge, 41216)
        compare(r.modbusSize, 2)
        const valve = BronkhorstDatabase.records()[54]
        compare(valve.paramId, 55)
        compare(valve.scale, 100 / 16777215)
        compare(valve.min, 0)
        compare(valve.max, 16777215)
    }

    function test_recordsAreReadOnly() {
        const r = BronkhorstDatabase.lookup(12)
        try {
            r.paramId = 99
        } catch (e) {
        }
        compare(BronkhorstDatabase.lookup(12).paramId, 12)
        compare(r.paramId, 12)
    }

    function test_enumerations() {
        compare(BronkhorstDatabase.P_OP_FMEASURE, 205)
        compare(BronkhorstDatabase.P_X_STATIC_DISPLAY_FACTOR, 56)
        compare(BronkhorstDatabase.P_X_IDENTSTR, 1001)
        compare(BronkhorstDatabase.CM_VALVE_SAFE_STATE, 22)
        compare(BronkhorstDatabase.CNTM_UP_TO_LIMIT, 2)
        compare(BronkhorstDatabase.DownstreamPressure, 2)
    }
}
