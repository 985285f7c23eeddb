import QtQuick
import QtTest
import zel.math 1.0

TestCase {
    name: "ZelMath"

    function test_constants() {
        compare(ZelMath.RAD2DEG, 57.29577951308232)
        compare(ZelMath.DEG2RAD, 0.017453292519943295)
    }

    function test_formatOverloads() {
        compare(ZelMath.format(3.14159), "3.14")
        compare(ZelMath.format(3.14159, 4), "3.1416")
        compare(ZelMath.format(1234.5678, 2, NumberFormatter.Scientific), "1.23E+03")
        compare(ZelMath.format(0.25, 8, NumberFormatter.Adaptive), "0.25")
        compare(ZelMath.format(true), "ON")
        compare(ZelMath.format("abc"), "\"abc\"")
        compare(ZelMath.format([1, 2]), "[1,2]")
        compare(ZelMath.format({a: "b"}), "{\"a\":\"b\"}")
        compare(ZelMath.format(undefined), "")
        compare(ZelMath.format(null), "")
    }

    function test_numberFormatter() {
        compare(NumberFormatter.Fixed, 0)
        compare(NumberFormatter.ZeroPad, 4)
        compare(NumberFormatter.format(42, 5, NumberFormatter.ZeroPad), "00042")
        compare(NumberFormatter.format(NaN, 2, NumberFormatter.Fixed), "")
        compare(NumberFormatter.format(123.456, 4, NumberFormatter.SignificantDigits), "123.5")
        compare(NumberFormatter.format(1.5, -1, NumberFormatter.ZeroPad), "1.5")
    }

    function test_functions() {
        compare(ZelMath.maybeConvert("12"), 12)
        compare(ZelMath.maybeConvert("12 kg"), "12 kg")
        compare(ZelMath.clamp(5, 10, 0), 0)
        compare(ZelMath.saturate(1.5), 1)
        compare(ZelMath.lerp(2, 4, 0.5), 3)
        compare(ZelMath.interpolateLine(1, 1, 3, 5, 2), 3)
        compare(ZelMath.interpolateLineP(Qt.point(0, 10), Qt.point(10, 20), 2.5), 12.5)
        var p = ZelMath.interpolateLineParametric(Qt.point(1, 2), Qt.point(3, 6), 0.5)
        compare(p.x, 2)
        compare(p.y, 4)
        compare(ZelMath.findLineSegment([0, 1, 2, 3, 4, 5], 3), 2)
        compare(ZelMath.findLineSegment([0, 1, 2, 3, 4, 5], 99), 4)
        compare(ZelMath.interpolateLineSegments([0, 10], [5, 7], 5), 6)
        compare(ZelMath.interpolateLineSegments([0, 10], [5, 7], 11), 7)
        verify(isNaN(ZelMath.interpolateLineSegments([0, 1, 2], [0, 1], 1.5)))
        fuzzyCompare(ZelMath.lambertW0(1), 0.5671432904097838, 1e-15)
        fuzzyCompare(ZelMath.lambertW1(-0.1), -3.577152063957297, 1e-12)
    }

    function test_lambertBadArgument() {
        ignoreWarning("zel::Math::lambertW0 Bad argument -0.5")
        verify(isNaN(ZelMath.lambertW0(-0.5)))
    }

    function test_complex() {
        var c = ComplexMath.complex(1, 1)
        compare(c.real, 1)
        compare(c.imag, 1)
        compare(c.polar(), "1.4142\u222045\u00B0")
        compare(ComplexMath.complex(1, -2).cartesian(), "+1 -2i")
        compare(c.toString(), "+1 +1i = 1.4142\u222045\u00B0")
        fuzzyCompare(c.abs(), Math.SQRT2, 1e-15)

        var q = ComplexMath.complexDiv(ComplexMath.complex(1, 2), ComplexMath.complex(3, 4))
        fuzzyCompare(q.real, 0.44, 1e-15)
        fuzzyCompare(q.imag, 0.08, 1e-15)
        var s = ComplexMath.complexAdd(ComplexMath.complex(1, 2), ComplexMath.complex(3, 4))
        compare(s.real, 4)
        compare(s.imag, 6)
        var m = ComplexMath.complexMul(ComplexMath.complex(1, 2), ComplexMath.complex(3, -4))
        compare(m.real, 11)
        compare(m.imag, 2)
        var d = ComplexMath.complexSub(ComplexMath.complex(1, 2), ComplexMath.complex(3, 4))
        compare(d.real, -2)
        var r = ComplexMath.polar(2, Math.PI)
        fuzzyCompare(r.real, -2, 1e-15)
        verify(ComplexMath.complexDiv(ComplexMath.complex(0, 0), ComplexMath.complex(0, 0)).isNan())
    }
}
