/*
 * Checks the constants, vapour pressure formulas, humidity calculations, unit conversions and
 * ideal gas functions of zel::Fluid against fixed numbers and against each other. Each _data slot
 * builds a table that Qt Test feeds, row by row, to the slot of the same name without the suffix.
 * Most floating-point results go through near(), which adds NaN and infinity handling to a
 * tolerance. The functions are called as statics, except in scriptObject(), which reaches them
 * through a JavaScript engine. The slots share no state, so their order does not matter.
 */
#include "zel/physics/fluid.h"

#include <QJSEngine>
#include <QtTest>

#include <cmath>
#include <limits>

using zel::Fluid;

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The tolerance is relative above a magnitude of 1 and absolute below it, because the scale never
// drops under 1: with relTol 1e-12, an expected 1013.25 allows an error of about 1e-9, an expected
// 0.001 one of 1e-12. A NaN result for a finite expectation fails, since comparing with NaN is
// false.
bool near(double actual, double expected, double relTol)
{
    if (std::isnan(expected))
        return std::isnan(actual);
    // Infinity minus infinity is NaN and would fail the tolerance test; == also tells the two
    // signs apart.
    if (std::isinf(expected))
        return actual == expected;
    return std::fabs(actual - expected) <= relTol * std::max(1.0, std::fabs(expected));
}
} // namespace

class tst_Fluid : public QObject
{
    Q_OBJECT

private slots:
    void constants();
    void vaporPressureWater_data();
    void vaporPressureWater();
    void antoine_data();
    void antoine();
    void cemWater();
    void cemWaterAboveAmbient();
    void humidityRoundTrip_data();
    void humidityRoundTrip();
    void relativeHumidityLimits();
    void conversions_data();
    void conversions();
    void idealGas();
    void scriptObject();
};

void tst_Fluid::constants()
{
    Fluid fluid;
    // Reading by name goes through the meta-object system. An unknown name would yield an invalid
    // QVariant, which converts to 0 and fails the comparison.
    QCOMPARE(fluid.property("k").toDouble(), 1.380649e-23);
    QCOMPARE(fluid.property("Na").toDouble(), 6.02214076e23);
    QCOMPARE(fluid.property("R").toDouble(), 8.31446261815324);
    QCOMPARE(QByteArray(QMetaType::fromType<Fluid::FluidId>().name()),
             QByteArray("zel::Fluid::FluidId"));
    // antoine_data() uses 2 as the first id past the last fluid, so adding a fluid means changing
    // that row too.
    QCOMPARE(int(Fluid::FluidCount), 2);
}

void tst_Fluid::vaporPressureWater_data()
{
    QTest::addColumn<double>("celsius");
    QTest::addColumn<double>("mbar");

    QTest::newRow("zero") << 0.0 << 6.1121;
    // Negative zero compares equal to zero, so it must not end up in the ice branch.
    QTest::newRow("minus-zero-is-water") << -0.0 << 6.1121;
    QTest::newRow("ice") << -10.0 << 2.599469164878099;
    QTest::newRow("room") << 20.0 << 23.383399784500185;
    QTest::newRow("boiling") << 100.0 << 1013.0778089722456;
    QTest::newRow("nan-uses-water-branch") << kNaN << kNaN;
}

void tst_Fluid::vaporPressureWater()
{
    QFETCH(double, celsius);
    QFETCH(double, mbar);
    QVERIFY(near(Fluid::vaporPressureWater_mbar(celsius), mbar, 1e-14));
    // Both functions answer to the same table, ice and NaN rows included.
    QVERIFY(near(Fluid::buckEquationWater_mbar(celsius), mbar, 1e-14));
}

void tst_Fluid::antoine_data()
{
    QTest::addColumn<int>("fluid");
    QTest::addColumn<double>("kelvin");
    QTest::addColumn<double>("bar");

    QTest::newRow("water-first-row-upper-end") << 0 << 304.0 << 0.044555907221949326;
    // 350 K lies in 334-363 and 344-373; the earlier row wins.
    QTest::newRow("water-overlap-first-wins") << 0 << 350.0 << 0.4164621234169262;
    // 375 K lies just past the 344-373 row and no other row covers it, so the result is NaN and
    // not an extrapolation.
    QTest::newRow("water-gap") << 0 << 375.0 << kNaN;
    QTest::newRow("water-last-row") << 0 << 573.0 << 69.61964433188608;
    // The upper bound is inclusive: 573.0 K still gives a pressure, 573.1 K does not.
    QTest::newRow("water-above") << 0 << 573.1 << kNaN;
    QTest::newRow("water-below") << 0 << 272.9 << kNaN;
    QTest::newRow("water-nan") << 0 << kNaN << kNaN;
    QTest::newRow("ethanol-upper-end") << 1 << 351.7 << 1.023277546231209;
    QTest::newRow("ethanol-above") << 1 << 352.0 << kNaN;
    // The temperature is valid for both fluids' tables or at least for water, so NaN here has to
    // come from the id, be it one past the end, negative or huge.
    QTest::newRow("unknown-fluid-count") << 2 << 300.0 << kNaN;
    QTest::newRow("unknown-negative") << -1 << 300.0 << kNaN;
    QTest::newRow("unknown-large") << 1000000 << 300.0 << kNaN;
}

void tst_Fluid::antoine()
{
    QFETCH(int, fluid);
    QFETCH(double, kelvin);
    QFETCH(double, bar);
    QVERIFY(near(Fluid::vaporPressure_bar(Fluid::FluidId(fluid), kelvin), bar, 1e-14));
}

void tst_Fluid::cemWater()
{
    // No humidity, no water.
    QCOMPARE(Fluid::cemWater_g(20, 1013.25, 0, 10), 0.0);
    // 100 % at 20 °C into 1 ln of dry gas: Pw / (p - Pw) mol per mol of gas.
    const double pw = Fluid::vaporPressureWater_mbar(20);
    // In numbers: 23.383 / 989.867 is 0.02362 mol of vapour per mol of gas; divided by 22.414 ln
    // per mol and multiplied by 18.015 g per mol, that is about 0.019 g.
    const double expected = pw / (1013.25 - pw) / 22.413969545014137 * 18.015;
    QVERIFY(near(Fluid::cemWater_g(20, 1013.25, 100, 1), expected, 1e-14));
    // At 100 °C the vapour pressure stays just below normal pressure: large but finite.
    const double nearBoiling = Fluid::cemWater_g(100, 1013.25, 100, 1);
    QVERIFY(std::isfinite(nearBoiling));
    // The denominator p - Pw shrinks to about 0.172 mbar, which makes the result some 4.7 kg. The
    // loose bound avoids pinning a value in which rounding is greatly magnified.
    QVERIFY(nearBoiling > 100);
}

void tst_Fluid::cemWaterAboveAmbient()
{
    // The warning is required, not merely tolerated: a message announced with ignoreMessage() that
    // never arrives fails the test.
    QTest::ignoreMessage(QtWarningMsg,
                         "CEM Warning: Vapor pressure ( 1013.08 mbar ) is greater than ambient "
                         "pressure");
    QCOMPARE(Fluid::cemWater_g(100, 1000, 100, 1), std::numeric_limits<double>::infinity());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^CEM Warning: Vapor pressure"));
    // With no feed the answer is NaN instead of infinity, just as infinity times zero is in IEEE
    // arithmetic.
    QVERIFY(std::isnan(Fluid::cemWater_g(100, 1000, 100, 0)));
}

void tst_Fluid::humidityRoundTrip_data()
{
    QTest::addColumn<double>("celsius");
    QTest::addColumn<double>("mbar");
    QTest::addColumn<double>("rh");
    QTest::addColumn<double>("feed");

    QTest::newRow("room") << 20.0 << 1013.25 << 50.0 << 10.0;
    QTest::newRow("warm-low-pressure") << 60.0 << 500.0 << 80.0 << 0.5;
    QTest::newRow("ice") << -5.0 << 1013.25 << 30.0 << 100.0;
    QTest::newRow("saturated") << 35.0 << 2000.0 << 100.0 << 2.0;
}

// Water that cemWater_g evaporates for a humidity gives that humidity back.
void tst_Fluid::humidityRoundTrip()
{
    QFETCH(double, celsius);
    QFETCH(double, mbar);
    QFETCH(double, rh);
    QFETCH(double, feed);
    const double water = Fluid::cemWater_g(celsius, mbar, rh, feed);
    // The last two arguments are feed and water here, but humidity and feed in cemWater_g. All are
    // doubles, so a swap would compile.
    QVERIFY(near(Fluid::relativeHumidity_pct(celsius, mbar, feed, water), rh, 1e-12));

    // Absolute humidity of the total (feed plus vapour) volume is the same amount of water.
    const double vapour_ln = Fluid::mol_to_ln(Fluid::g_to_mol_water(water));
    QVERIFY(near(Fluid::absoluteHumidity_g(celsius, mbar, rh, feed + vapour_ln), water, 1e-12));
    QVERIFY(
        near(Fluid::absoluteHumidity_ln(celsius, mbar, rh, feed + vapour_ln), vapour_ln, 1e-12));
}

void tst_Fluid::relativeHumidityLimits()
{
    // At 20 °C one normal litre takes up only about 0.019 g, so 1000 g is far beyond saturation
    // and the result stops at 100.
    QCOMPARE(Fluid::relativeHumidity_pct(20, 1013.25, 1, 1000), 100.0);
    QCOMPARE(Fluid::relativeHumidity_pct(20, 1013.25, 1, 0), 0.0);
    QCOMPARE(Fluid::relativeHumidity_pct(20, -1013.25, 1, 0.01), 0.0);
    // Limiting to 0 and 100 must not turn NaN into one of the bounds.
    QVERIFY(std::isnan(Fluid::relativeHumidity_pct(20, kNaN, 1, 0.01)));
}

void tst_Fluid::conversions_data()
{
    QTest::addColumn<double>("actual");
    QTest::addColumn<double>("expected");

    // The conversions run while the table is being built; conversions() sees only finished
    // numbers.
    QTest::newRow("C-to-K") << Fluid::celcius_to_kelvin(25) << 298.15;
    QTest::newRow("K-to-C") << Fluid::kelvin_to_celcius(0) << -273.15;
    QTest::newRow("mbar-to-Pa") << Fluid::mbar_to_pascal(1013.25) << 101325.0;
    QTest::newRow("Pa-to-mbar") << Fluid::pascal_to_mbar(101325) << 1013.25;
    QTest::newRow("mmHg-to-mbar") << Fluid::mmHg_to_mbar(1) << 1.33322387415;
    QTest::newRow("mmHg-to-Pa") << Fluid::mmHg_to_pascal(1) << 133.322387415;
    QTest::newRow("mol-to-g") << Fluid::molarMassWater_g(2) << 36.03;
    QTest::newRow("g-to-mol") << Fluid::g_to_mol_water(18.015) << 1.0;
    QTest::newRow("m3-to-l") << Fluid::m3_to_liter(0.5) << 500.0;
    QTest::newRow("atm-to-mbar") << Fluid::atm_to_mbar(2) << 2026.5;
    QTest::newRow("ln-to-mol") << Fluid::ln_to_mol(22.413969545014137) << 1.0;
    QTest::newRow("mol-to-ln") << Fluid::mol_to_ln(1) << 22.413969545014137;
    QTest::newRow("ntp-volume") << Fluid::idealGasVolumeNTP_m3(1) << 0.022413969545014137;
    // One normal litre stays one litre at normal conditions and doubles at 273.15 °C.
    QTest::newRow("ln-to-m3-normal") << Fluid::ln_to_m3(1, 0, 1013.25) << 0.001;
    QTest::newRow("ln-to-m3-hot") << Fluid::ln_to_m3(1, 273.15, 1013.25) << 0.002;
    // Halving the pressure doubles the volume, as does going from 273.15 K to 546.3 K in the row
    // above.
    QTest::newRow("ln-to-m3-half-pressure") << Fluid::ln_to_m3(1, 0, 506.625) << 0.002;
}

void tst_Fluid::conversions()
{
    QFETCH(double, actual);
    QFETCH(double, expected);
    // Seventeen significant digits tell any two doubles apart; the default of six would hide a
    // deviation near 1e-12.
    QVERIFY2(near(actual, expected, 1e-12), qPrintable(QString::number(actual, 'g', 17)));
}

void tst_Fluid::idealGas()
{
    const double v = Fluid::idealGasVolume_m3(300, 2e5, 3);
    // V = n R T / p, here about 0.0374 m³; the next check solves the same equation for n.
    QCOMPARE(v, 300 * 8.31446261815324 * 3 / 2e5);
    QVERIFY(near(Fluid::idealGasAmount_mol(300, 2e5, v), 3, 1e-15));
    QVERIFY(
        near(Fluid::idealGasVolume_m3(273.15, 101325, 1), Fluid::idealGasVolumeNTP_m3(1), 1e-15));
    QVERIFY(std::isinf(Fluid::idealGasVolume_m3(300, 0, 1))); // no guard on zero pressure
}

// What a script sees once "Fluid" is installed on its engine; fluids are passed as integers.
void tst_Fluid::scriptObject()
{
    QJSEngine engine;
    // Having a parent keeps the object under C++ ownership: the script engine's garbage collector
    // leaves it alone, and it is deleted with the engine.
    engine.globalObject().setProperty(QStringLiteral("Fluid"),
                                      engine.newQObject(new Fluid(&engine)));
    QCOMPARE(engine.evaluate(QStringLiteral("Fluid.R")).toNumber(), 8.31446261815324);
    QCOMPARE(engine.evaluate(QStringLiteral("Fluid.vaporPressure_bar(0, 304)")).toNumber(),
             Fluid::vaporPressure_bar(Fluid::Water, 304));
    QCOMPARE(engine.evaluate(QStringLiteral("Fluid.vaporPressure_bar(1, 351.7)")).toNumber(),
             Fluid::vaporPressure_bar(Fluid::Ethanol, 351.7));
    QVERIFY(engine.evaluate(QStringLiteral("isNaN(Fluid.vaporPressure_bar(7, 300))")).toBool());
    QCOMPARE(engine.evaluate(QStringLiteral("Fluid.cemWater_g(20, 1013.25, 0, 10)")).toNumber(),
             0.0);
    QCOMPARE(engine.evaluate(QStringLiteral("Fluid.mol_to_ln(1)")).toNumber(), 22.413969545014137);
}

// QJSEngine needs a QCoreApplication, which this macro creates without any GUI.
QTEST_GUILESS_MAIN(tst_Fluid)
#include "tst_fluid.moc"
