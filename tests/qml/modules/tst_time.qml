import QtQuick
import QtTest
import zel.time 1.0

// CTest runs this with TZ=Europe/Berlin.
TestCase {
    name: "TimeSubr"

    function test_format() {
        compare(TimeSubr.formatUTC(0), "1970-01-01T00:00:00Z")
        compare(TimeSubr.formatUTC(1.9999), "1970-01-01T00:00:01Z")
        compare(TimeSubr.format(1719835200), "2024-07-01T14:00:00+02:00")
        compare(TimeSubr.formatLocal(1719835200), "2024-07-01T14:00:00")
        compare(TimeSubr.formatInterval(-3725), "-01:02:05")
        compare(TimeSubr.formatUTC(NaN), "")
    }

    function test_parse() {
        compare(TimeSubr.parse("1970-01-01T00:00:01.250Z"), 1.25)
        compare(TimeSubr.parse("2024-07-01T14:00:00"), 1719835200)
        verify(isNaN(TimeSubr.parse("")))
        verify(isNaN(TimeSubr.parse("yesterday")))
    }
}
