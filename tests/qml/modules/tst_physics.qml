import QtQuick
import QtTest
import zel.physics 1.0

TestCase {
    name: "Fluid"

    function test_constants() {
        compare(Fluid.R, 8.31446261815324)
        compare(Fluid.Na, 6.02214076e23)
        compare(Fluid.k, 1.380649e-23)
        compare(Fluid.Water, 0)
        compare(Fluid.Ethanol, 1)
    }

    function test_functions() {
        compare(Fluid.vaporPressureWater_mbar(0), 6.1121)
        fuzzyCompare(Fluid.vaporPressure_bar(Fluid.Ethanol, 351.7), 1.0232775, 1e-6)
        fuzzyCompare(Fluid.vaporPressure_bar(0, 304), 0.0445559, 1e-6)
        verify(isNaN(Fluid.vaporPressure_bar(Fluid.Water, 375)))
        verify(isNaN(Fluid.vaporPressure_bar(Fluid.FluidCount, 300)))
        compare(Fluid.mol_to_ln(1), 22.413969545014137)
        compare(Fluid.cemWater_g(20, 1013.25, 0, 10), 0)
        verify(Fluid.relativeHumidity_pct(20, 1013.25, 1, 1000) <= 100)
    }

    function test_cemWarning() {
        ignoreWarning("CEM Warning: Vapor pressure ( 1013.08 mbar ) is greater than ambient pressure")
        compare(Fluid.cemWater_g(100, 1000, 100, 1), Infinity)
    }
}
