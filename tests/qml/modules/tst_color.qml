import QtQuick
import QtTest
import zel.color 1.0

TestCase {
    name: "Colors"

    function test_hexAndContrast() {
        compare(Colors.hexCode(Qt.rgba(1, 0, 0, 1)), "#ff0000")
        compare(Colors.hexCode(Colors.invalidColor()), "")
        verify(!Colors.isValid(Colors.invalidColor()))
        verify(Colors.isValid("red"))
        compare(Colors.hexCode(Colors.contrastColor(Qt.rgba(128 / 255, 128 / 255, 128 / 255, 1))),
                "#000000")
        compare(Colors.hexCode(Colors.contrastColor("#7f7f7f")), "#ffffff")
    }

    function test_lab() {
        compare(Colors.hexCode(Colors.srlab2(100, 0, 0)), "#ffffff")
        compare(Colors.hexCode(Colors.srlab2(0, 0, 0)), "#000000")
        var lab = Colors.lab(1, 2, 3)
        compare(lab.l, 1)
        compare(lab.a, 2)
        compare(lab.b, 3)
        var white = Colors.labFromRgb("white")
        fuzzyCompare(white.l, 100, 1e-3)
        compare(Colors.hexCode(white.toRgb()), "#ffffff")
        compare(Colors.hexCode(Colors.oklab(1, 0, 0)), "#ffffff")
    }

    function test_blends() {
        compare(Colors.hexCode(Colors.blend("#000000", "#ffffff", 0)), "#000000")
        compare(Colors.hexCode(Colors.blend("#000000", "#ffffff", 1)), "#ffffff")
        compare(Colors.hexCode(Colors.blendAlpha("#ff0000", 0.5)), "#80ff0000")
        compare(Colors.hexCode(Colors.transparent("#ff0000", 0.5)), "#7fff0000")
        compare(Colors.desaturate("#80ff0000").a, 1)
        verify(Colors.colorFuzzyEqual("#102030", Qt.rgba(16 / 255, 32 / 255, 48 / 255, 1)))
        verify(!Colors.colorFuzzyEqual("#102030", Qt.hsva(0.58, 0.67, 0.19, 1)))
    }
}
