/*
 * Drives seven value filters through fixed inputs and compares what they return in both
 * directions, filterApply and filterInverse. The stateless filters are checked by tables of single
 * values, while the low pass, slope and sum are fed samples at chosen times, because their output
 * depends on earlier samples and on the interval between them. Time is set by hand through the
 * test clock before a timed call, so an expected output can be worked out on paper. The last tests
 * walk the filters through Qt's property system and through JSON to pin change signals, type names
 * and default values.
 */
#include "../paramtestsupport.h"

#include "zel/core/filters/filteraffine.h"
#include "zel/core/filters/filterclamp.h"
#include "zel/core/filters/filterinvert.h"
#include "zel/core/filters/filterlowpass.h"
#include "zel/core/filters/filterscale.h"
#include "zel/core/filters/filterslope.h"
#include "zel/core/filters/filtersum.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using namespace zel;
using ztest::CoreFixture;
using ztest::setTime;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();

// Same type and value; NaN equals NaN.
bool same(const QVariant &a, const QVariant &b)
{
    // QVariant's own comparison converts between numeric types, so QVariant(3) == QVariant(3.0)
    // holds. Comparing the type first is what lets the "int-becomes-double" rows prove that a
    // filter really returns a double.
    if (a.typeId() != b.typeId())
        return false;
    // This has to come before the plain comparison, since NaN compared with NaN by value is false.
    if (a.typeId() == QMetaType::Double && std::isnan(a.toDouble()) && std::isnan(b.toDouble()))
        return true;
    return a == b;
}

QByteArray describe(const QVariant &v)
{
    // The temporary QDebug writes into text and is destroyed at the end of its statement, so the
    // string is complete when it is converted.
    QString text;
    QDebug(&text) << v;
    return text.toUtf8();
}

// Strict comparison that prints both values on failure. It expands to QVERIFY2, which returns from
// the enclosing function, so it belongs directly in a test function. Each argument appears twice
// in the expansion, so a call passed here can run a second time while the message is built; with
// the filters that keep state, that second call happens at the same clock time.
#define COMPARE_VARIANT(actual, expected)                                                          \
    QVERIFY2(same(actual, expected),                                                               \
             QByteArray(describe(actual) + " != expected " + describe(expected)).constData())

// Malformed JSON gives an empty object rather than an error, so a typo in a literal shows up only
// as a failed comparison in the test that uses it.
QJsonObject parse(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

// Qt Test calls the private slots by itself: a slot ending in _data fills the table, then the slot
// of the same name runs once for each row. init() and cleanup() wrap every such run.
class tst_ElementaryFilters : public QObject
{
    Q_OBJECT

private slots:
    // Turns any logged warning into a failure. Qt Test drops these patterns when a test function
    // ends, so the call sits in init() to be made again each time.
    void init() { QTest::failOnWarning(QRegularExpression(".*")); }
    // The test clock is shared state outside this object. Without the reset, a time set by one
    // test would still apply in the next.
    void cleanup() { TimeBase::resetTestClock(); }

    void affine_data();
    void affine();
    void clamp_data();
    void clamp();
    void scale_data();
    void scale();
    void invert_data();
    void invert();

    void lowPassSequence_data();
    void lowPassSequence();
    void lowPassInverseAndReset();
    void lowPassNotifiesAlphaChanged();
    void slopeSequence_data();
    void slopeSequence();
    void sumSequence();
    void sumInverseRestartsIntegral();
    void sumResetState();
    void ratesAndSumsIgnoreWallClockSteps_data();
    void ratesAndSumsIgnoreWallClockSteps();

    void settersNotifyOnChangeOnly();
    void typeNamesAndDefaults_data();
    void typeNamesAndDefaults();
};

// ---------------------------------------------------------------------------------------------
// Stateless filters

void tst_ElementaryFilters::affine_data()
{
    // Both result columns start from the same input: "applied" is filterApply(input) and
    // "inverted" is filterInverse(input), not the inverse of "applied".
    QTest::addColumn<QList<double>>("ranges"); // inputMin, inputMax, outputMin, outputMax
    QTest::addColumn<bool>("clamp");
    QTest::addColumn<bool>("clampToZero");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QVariant>("applied");
    QTest::addColumn<QVariant>("inverted");

    const QList<double> unit { 0, 1, 0, 1 };
    QTest::newRow("defaults-int-becomes-double")
        << unit << false << false << QVariant(3) << QVariant(3.0) << QVariant(3.0);
    // Applying: (12 - 4) / 16 * 100 = 50. Inverting reads 12 as an output value: 4 + 16 * 12 / 100
    // = 5.92.
    QTest::newRow("4-20mA") << QList<double> { 4, 20, 0, 100 } << false << false << QVariant(12.0)
                            << QVariant(50.0) << QVariant(4.0 + 16 * 0.12);
    // Text that parses as a number is mapped like one; text that does not, as in "text-passes",
    // comes back unchanged and still as text.
    QTest::newRow("text-number") << QList<double> { 4, 20, 0, 100 } << false << false
                                 << QVariant("20") << QVariant(100.0) << QVariant(4.0 + 16 * 0.2);
    // Clamping is on here, which shows that NaN skips the limits as well as the mapping.
    QTest::newRow("nan-passes") << QList<double> { 4, 20, 0, 100 } << true << false << QVariant(NaN)
                                << QVariant(NaN) << QVariant(NaN);
    QTest::newRow("text-passes") << unit << true << false << QVariant("abc") << QVariant("abc")
                                 << QVariant("abc");
    QTest::newRow("invalid-passes")
        << unit << false << false << QVariant() << QVariant() << QVariant();
    // Infinity is mapped, not passed through like NaN: the output range falls from 0 to -2, so the
    // sign flips in both directions.
    QTest::newRow("infinity-mapped") << QList<double> { 0, 1, 0, -2 } << false << false
                                     << QVariant(Inf) << QVariant(-Inf) << QVariant(-Inf);
    // The zero-width input range is divided by without a special case: (2 - 1) / 0 gives infinity.
    // The inverse multiplies by the zero width instead and lands on inputMin, 1.
    QTest::newRow("empty-input-range") << QList<double> { 1, 1, 0, 1 } << false << false
                                       << QVariant(2.0) << QVariant(Inf) << QVariant(1.0);
    // At the minimum the same division is 0 / 0, hence NaN rather than infinity.
    QTest::newRow("empty-input-range-at-min") << QList<double> { 1, 1, 0, 1 } << false << false
                                              << QVariant(1.0) << QVariant(NaN) << QVariant(1.0);
    // Reversed target range 10..0: e = 10 - 10x.
    QTest::newRow("reversed-above") << QList<double> { 0, 1, 10, 0 } << true << false
                                    << QVariant(-0.2) << QVariant(10.0) << QVariant(1.0);
    // Applying gives 10 - 13 = -3, held at 0, the lower end of the range although it is outputMax
    // here. The inverse, (10 - 1.3) / 10 = 0.87, is already inside 0..1.
    QTest::newRow("reversed-below") << QList<double> { 0, 1, 10, 0 } << true << false
                                    << QVariant(1.3) << QVariant(0.0) << QVariant(0.87);
    QTest::newRow("reversed-below-to-zero") << QList<double> { 0, 1, 10, 0 } << true << true
                                            << QVariant(1.3) << QVariant(0.0) << QVariant(0.87);
    // The inverse is limited to the input range: (10 - 12) / 10 = -0.2 becomes 0.
    QTest::newRow("reversed-inverse-clamps") << QList<double> { 0, 1, 10, 0 } << true << false
                                             << QVariant(12.0) << QVariant(0.0) << QVariant(0.0);
    QTest::newRow("reversed-inverse-above") << QList<double> { 0, 1, 10, 0 } << true << false
                                            << QVariant(-5.0) << QVariant(10.0) << QVariant(1.0);
    // e = 4x + 4.
    QTest::newRow("low-to-zero") << QList<double> { 0, 1, 4, 8 } << true << true << QVariant(-0.5)
                                 << QVariant(0.0) << QVariant(0.0);
    // Here e = 2 falls below the range and stops at its low end, 4; with clampToZero, as in the
    // row before, it drops to 0 instead. The inverse, (-0.5 - 4) / 4 = -1.125, is held at 0 in
    // both rows.
    QTest::newRow("low-no-zero") << QList<double> { 0, 1, 4, 8 } << true << false << QVariant(-0.5)
                                 << QVariant(4.0) << QVariant(0.0);
    // clampToZero affects only the low side: e = 12 is still held at 8.
    QTest::newRow("high") << QList<double> { 0, 1, 4, 8 } << true << true << QVariant(2.0)
                          << QVariant(8.0) << QVariant(0.0);
    // clampToZero does nothing unless clamp is set, so 12 comes out as it is, and the inverse (2 -
    // 4) / 4 = -0.5 stays outside 0..1.
    QTest::newRow("unclamped-outside") << QList<double> { 0, 1, 4, 8 } << false << true
                                       << QVariant(2.0) << QVariant(12.0) << QVariant(-0.5);
}

void tst_ElementaryFilters::affine()
{
    QFETCH(QList<double>, ranges);
    QFETCH(bool, clamp);
    QFETCH(bool, clampToZero);
    QFETCH(QVariant, input);
    QFETCH(QVariant, applied);
    QFETCH(QVariant, inverted);

    FilterAffine f(nullptr, nullptr);
    f.setInputMin(ranges[0]);
    f.setInputMax(ranges[1]);
    f.setOutputMin(ranges[2]);
    f.setOutputMax(ranges[3]);
    f.setClamp(clamp);
    f.setClampToZero(clampToZero);
    const QVariant a = f.filterApply(input, Filter::RawToValue);
    const QVariant i = f.filterInverse(input, Filter::ValueToRaw);
    // Finite doubles go through QCOMPARE, which tolerates rounding in results such as 4 + 16 *
    // 0.12. NaN, infinities, text and invalid values, and any mismatch of type, take the strict
    // path.
    if (a.typeId() == QMetaType::Double && applied.typeId() == QMetaType::Double
        && std::isfinite(a.toDouble()))
        QCOMPARE(a.toDouble(), applied.toDouble());
    else
        COMPARE_VARIANT(a, applied);
    if (i.typeId() == QMetaType::Double && inverted.typeId() == QMetaType::Double
        && std::isfinite(i.toDouble()))
        QCOMPARE(i.toDouble(), inverted.toDouble());
    else
        COMPARE_VARIANT(i, inverted);
    // The stage is not read.
    COMPARE_VARIANT(f.filterApply(input, Filter::ValueToRaw), a);
}

void tst_ElementaryFilters::clamp_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<bool>("clampToZero");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("defaults-pass") << -1e99 << 1e99 << false << QVariant(-1e98) << QVariant(-1e98);
    QTest::newRow("defaults-high") << -1e99 << 1e99 << false << QVariant(1e100) << QVariant(1e99);
    // Infinity is limited like any other number; only NaN escapes the limits.
    QTest::newRow("defaults-low") << -1e99 << 1e99 << false << QVariant(-Inf) << QVariant(-1e99);
    QTest::newRow("int-becomes-double") << 0.0 << 10.0 << false << QVariant(5) << QVariant(5.0);
    QTest::newRow("below") << 0.0 << 10.0 << false << QVariant(-1.0) << QVariant(0.0);
    QTest::newRow("above") << 0.0 << 10.0 << false << QVariant(11.0) << QVariant(10.0);
    QTest::newRow("below-to-zero") << 2.0 << 10.0 << true << QVariant(1.0) << QVariant(0.0);
    // The lower test is strict: a value equal to min is inside the range and is not replaced by
    // zero.
    QTest::newRow("at-min-stays") << 2.0 << 10.0 << true << QVariant(2.0) << QVariant(2.0);
    QTest::newRow("nan-passes") << 0.0 << 10.0 << false << QVariant(NaN) << QVariant(NaN);
    QTest::newRow("text-passes") << 0.0 << 10.0 << false << QVariant("x") << QVariant("x");
    QTest::newRow("invalid-passes") << 0.0 << 10.0 << false << QVariant() << QVariant();
    // With the limits crossed, the lower one is tested first and its result is final: 4 is below 5
    // and gives 5, even though 5 exceeds max. In the next row 6 is not below 5, so max applies and
    // gives 3.
    QTest::newRow("min-above-max-low") << 5.0 << 3.0 << false << QVariant(4.0) << QVariant(5.0);
    QTest::newRow("min-above-max-high") << 5.0 << 3.0 << false << QVariant(6.0) << QVariant(3.0);
}

void tst_ElementaryFilters::clamp()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(bool, clampToZero);
    QFETCH(QVariant, input);
    QFETCH(QVariant, expected);

    FilterClamp f(nullptr, nullptr);
    f.setMin(min);
    f.setMax(max);
    f.setClampToZero(clampToZero);
    COMPARE_VARIANT(f.filterApply(input, Filter::RawToValue), expected);
    // Clamping has no real inverse, so both directions limit the value in the same way and share
    // one expected column.
    COMPARE_VARIANT(f.filterInverse(input, Filter::ValueToRaw), expected);
}

void tst_ElementaryFilters::scale_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QVariant>("applied");
    QTest::addColumn<QVariant>("inverted");

    QTest::newRow("two") << 2.0 << QVariant(3) << QVariant(6.0) << QVariant(1.5);
    QTest::newRow("invalid") << 2.0 << QVariant() << QVariant() << QVariant();
    // Unlike the affine and clamp filters, scaling turns unparsable text into 0 instead of
    // returning it; only an invalid value comes back untouched.
    QTest::newRow("text-is-zero") << 2.0 << QVariant("abc") << QVariant(0.0) << QVariant(0.0);
    // The inverse divides by the scale with no guard for zero: 5 / 0 is infinity, and in the next
    // row 0 / 0 is NaN.
    QTest::newRow("zero-scale") << 0.0 << QVariant(5.0) << QVariant(0.0) << QVariant(Inf);
    QTest::newRow("zero-scale-zero") << 0.0 << QVariant(0.0) << QVariant(0.0) << QVariant(NaN);
}

void tst_ElementaryFilters::scale()
{
    QFETCH(double, scale);
    QFETCH(QVariant, input);
    QFETCH(QVariant, applied);
    QFETCH(QVariant, inverted);

    FilterScale f(nullptr, nullptr);
    f.setScale(scale);
    COMPARE_VARIANT(f.filterApply(input, Filter::RawToValue), applied);
    COMPARE_VARIANT(f.filterInverse(input, Filter::ValueToRaw), inverted);
}

void tst_ElementaryFilters::invert_data()
{
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("true") << QVariant(true) << QVariant(false);
    // The input is read as a boolean, so the result is a bool whatever numeric type came in.
    // Inverting is its own inverse, hence one expected column for both directions.
    QTest::newRow("zero") << QVariant(0) << QVariant(true);
    QTest::newRow("two") << QVariant(2.0) << QVariant(false);
    QTest::newRow("invalid") << QVariant() << QVariant();
}

void tst_ElementaryFilters::invert()
{
    QFETCH(QVariant, input);
    QFETCH(QVariant, expected);

    FilterInvert f(nullptr, nullptr);
    COMPARE_VARIANT(f.filterApply(input, Filter::RawToValue), expected);
    COMPARE_VARIANT(f.filterInverse(input, Filter::ValueToRaw), expected);
}

// ---------------------------------------------------------------------------------------------
// Filters with state over time. Each row is a sequence of (time, input, expected output).

using Samples = QList<std::tuple<double, QVariant, QVariant>>;
// Lets a whole sequence be stored as one table column. The alias is needed because the commas in
// the tuple type would split the macro's argument.
Q_DECLARE_METATYPE(Samples)

void tst_ElementaryFilters::lowPassSequence_data()
{
    QTest::addColumn<double>("rcTime");
    QTest::addColumn<Samples>("samples");

    // Decay factor for a 1 s step with a time constant of 1 s. The output is (1 - e) * previous
    // input + e * previous output, so a new input only shows one sample later: at 1002 the 20
    // given at 1001 enters, for about 16.32.
    const double e = std::exp(-1.0);
    QTest::newRow("first-passes-second-is-first")
        << 1.0
        << Samples { { 1000, 10.0, 10.0 },
                     { 1001, 20.0, 10.0 },
                     { 1002, 20.0, (1 - e) * 20 + e * 10 } };
    // With no time constant the previous output has no weight, which leaves the previous input: a
    // delay of one sample.
    QTest::newRow("rc-zero-gives-previous-input")
        << 0.0 << Samples { { 1000, 1.0, 1.0 }, { 1001, 2.0, 1.0 }, { 1002, 3.0, 2.0 } };
    // A second sample at the same time returns the output already computed but replaces the stored
    // input, so the step at 1002 moves toward 30, not 20.
    QTest::newRow("same-pass-keeps-output-takes-input")
        << 1.0
        << Samples { { 1000, 10.0, 10.0 },
                     { 1001, 20.0, 10.0 },
                     { 1001, 30.0, 10.0 },
                     { 1002, 30.0, (1 - e) * 30 + e * 10 } };
    // After a value that is not a finite number the history is gone, so 50 passes unsmoothed like
    // a first sample.
    QTest::newRow("infinity-passes-and-restarts")
        << 1.0 << Samples { { 1000, 10.0, 10.0 }, { 1001, Inf, Inf }, { 1002, 50.0, 50.0 } };
    QTest::newRow("text-passes-and-restarts") << 1.0
                                              << Samples { { 1000, 10.0, 10.0 },
                                                           { 1001, QVariant("x"), QVariant("x") },
                                                           { 1002, 50.0, 50.0 } };
    QTest::newRow("invalid-passes") << 1.0 << Samples { { 1000, QVariant(), QVariant() } };
    QTest::newRow("int-becomes-double") << 1.0 << Samples { { 1000, 7, 7.0 } };
}

void tst_ElementaryFilters::lowPassSequence()
{
    QFETCH(double, rcTime);
    QFETCH(Samples, samples);

    FilterLowPass f(nullptr, nullptr);
    f.setRcTime(rcTime);
    // One filter instance takes the whole row, since each expected output rests on the samples
    // before it.
    for (const auto &[time, input, expected] : samples) {
        setTime(time);
        const QVariant out = f.filterApply(input, Filter::RawToValue);
        if (out.typeId() == QMetaType::Double && std::isfinite(out.toDouble())
            && expected.typeId() == QMetaType::Double)
            QCOMPARE(out.toDouble(), expected.toDouble());
        else
            COMPARE_VARIANT(out, expected);
    }
}

void tst_ElementaryFilters::lowPassInverseAndReset()
{
    FilterLowPass f(nullptr, nullptr);
    // The stage decides what the low pass inverse does: RawToValue returns the last input given, 0
    // before there is one, while ValueToRaw returns its argument.
    COMPARE_VARIANT(f.filterInverse(5.0, Filter::RawToValue), QVariant(0.0));
    COMPARE_VARIANT(f.filterInverse(5.0, Filter::ValueToRaw), QVariant(5.0));

    setTime(1000);
    f.filterApply(10.0, Filter::RawToValue);
    setTime(1001);
    f.filterApply(20.0, Filter::RawToValue);
    // Reading back shows the value last given, not its smoothed form.
    COMPARE_VARIANT(f.filterInverse(99.0, Filter::RawToValue), QVariant(20.0));
    COMPARE_VARIANT(f.filterInverse(99.0, Filter::ValueToRaw), QVariant(99.0));

    f.resetState();
    COMPARE_VARIANT(f.filterInverse(99.0, Filter::RawToValue), QVariant(0.0));
    setTime(1002);
    // 70 passes unchanged because the reset makes this a first sample again. Had the history
    // survived, the output would have been a mix of 10 and 20.
    COMPARE_VARIANT(f.filterApply(70.0, Filter::RawToValue), QVariant(70.0));
}

void tst_ElementaryFilters::lowPassNotifiesAlphaChanged()
{
    FilterLowPass f(nullptr, nullptr);
    QSignalSpy spy(&f, &FilterLowPass::alphaChanged);
    // 0.5 is already the default, so no signal may be sent.
    f.setRcTime(0.5);
    QCOMPARE(spy.count(), 0);
    QVERIFY(f.setProperty("rcTime", 2.0));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(f.rcTime(), 2.0);

    // Changing the constant keeps the state.
    setTime(1000);
    f.filterApply(10.0, Filter::RawToValue);
    f.setRcTime(0);
    setTime(1001);
    // With a zero time constant the result is the previous input, 10. If setRcTime had cleared the
    // state, 20 would have passed as a first sample.
    COMPARE_VARIANT(f.filterApply(20.0, Filter::RawToValue), QVariant(10.0));
}

void tst_ElementaryFilters::slopeSequence_data()
{
    QTest::addColumn<double>("deltaTime");
    QTest::addColumn<Samples>("samples");

    // Slope is the change in value over the elapsed seconds, times deltaTime: (14 - 10) / 2 = 2,
    // then (11 - 14) / 1 = -3. The first sample has nothing to compare with and gives 0.
    QTest::newRow("per-second") << 1.0
                                << Samples { { 1000, 10.0, 0.0 },
                                             { 1002, 14.0, 2.0 },
                                             { 1003, 11.0, -3.0 } };
    // The same rise of 4 in 2 s, times 60, gives 120.
    QTest::newRow("per-minute") << 60.0 << Samples { { 1000, 10.0, 0.0 }, { 1002, 14.0, 120.0 } };
    QTest::newRow("same-pass-keeps-slope")
        << 1.0 << Samples { { 1000, 10.0, 0.0 }, { 1002, 14.0, 2.0 }, { 1002, 100.0, 2.0 } };
    // The sample 10 ms after the last counted one returns the old slope and is not kept as a
    // reference: at 1002 the result is (14 - 12) / 1 = 2, measured from the sample at 1001.
    QTest::newRow("within-gate-not-counted") << 1.0
                                             << Samples { { 1000, 10.0, 0.0 },
                                                          { 1001, 12.0, 2.0 },
                                                          { 1001.01, 100.0, 2.0 },
                                                          { 1002, 14.0, 2.0 } };
    // NaN is returned as it is and clears the reference, so 20 gives 0 as a first sample and 21
    // then gives 1.
    QTest::newRow("nan-passes-and-restarts") << 1.0
                                             << Samples { { 1000, 10.0, 0.0 },
                                                          { 1001, 12.0, 2.0 },
                                                          { 1002, NaN, NaN },
                                                          { 1003, 20.0, 0.0 },
                                                          { 1004, 21.0, 1.0 } };
    QTest::newRow("text-passes") << 1.0 << Samples { { 1000, QVariant("x"), QVariant("x") } };
}

void tst_ElementaryFilters::slopeSequence()
{
    QFETCH(double, deltaTime);
    QFETCH(Samples, samples);

    FilterSlope f(nullptr, nullptr);
    f.setDeltaTime(deltaTime);
    for (const auto &[time, input, expected] : samples) {
        setTime(time);
        const QVariant out = f.filterApply(input, Filter::RawToValue);
        if (out.typeId() == QMetaType::Double && std::isfinite(out.toDouble()))
            QCOMPARE(out.toDouble(), expected.toDouble());
        else
            COMPARE_VARIANT(out, expected);
    }
    // The inverse passes values through.
    COMPARE_VARIANT(f.filterInverse(3.5, Filter::RawToValue), QVariant(3.5));
}

void tst_ElementaryFilters::ratesAndSumsIgnoreWallClockSteps_data()
{
    QTest::addColumn<double>("step");
    QTest::newRow("back an hour") << -3600.0;
    QTest::newRow("forward a day") << 86400.0;
}

// A totaliser, a slope and a low pass take their intervals from the monotonic clock: 2 s pass
// while the wall clock is set back or forward.
void tst_ElementaryFilters::ratesAndSumsIgnoreWallClockSteps()
{
    QFETCH(double, step);
    // Wall time in seconds. Its size does not enter the results; it only has to differ from the
    // monotonic value of 1000 and leave room for the steps.
    const double wall = 1.8e9;
    FilterSum sum(nullptr, nullptr);
    FilterSlope slope(nullptr, nullptr);
    FilterLowPass lowPass(nullptr, nullptr);
    lowPass.setRcTime(2.0);
    ztest::setClocks(wall, 1000);
    sum.filterApply(2.0, Filter::RawToValue);
    slope.filterApply(10.0, Filter::RawToValue);
    lowPass.filterApply(0.0, Filter::RawToValue);
    // The second sample at the same instant keeps the output at 0 but stores 1 as the input, so
    // the next step already moves toward 1.
    lowPass.filterApply(1.0, Filter::RawToValue);
    ztest::setClocks(wall + step, 1002);
    // Mean of 2 and 4 over the 2 monotonic seconds: 3 * 2 = 6. The slope below is (14 - 10) / 2 =
    // 2. An interval taken from the wall clock would be off by the step.
    COMPARE_VARIANT(sum.filterApply(4.0, Filter::RawToValue), QVariant(6.0));
    COMPARE_VARIANT(slope.filterApply(14.0, Filter::RawToValue), QVariant(2.0));
    // Two seconds toward 1 with a time constant of 2 s: 1 - e^-1.
    QCOMPARE(lowPass.filterApply(1.0, Filter::RawToValue).toDouble(), 1.0 - std::exp(-1.0));
}

void tst_ElementaryFilters::sumSequence()
{
    FilterSum f(nullptr, nullptr);
    setTime(1000);
    COMPARE_VARIANT(f.filterApply(2.0, Filter::RawToValue), QVariant(0.0));
    setTime(1001);
    // The sum grows by the trapezoid between two samples: (2 + 4) / 2 * 1 s = 3. The first sample
    // only sets the starting point.
    COMPARE_VARIANT(f.filterApply(4.0, Filter::RawToValue), QVariant(3.0));
    // Not a finite number: the current sum, state untouched.
    setTime(1002);
    COMPARE_VARIANT(f.filterApply(QVariant(), Filter::RawToValue), QVariant(3.0));
    COMPARE_VARIANT(f.filterApply(NaN, Filter::RawToValue), QVariant(3.0));
    // Within 1/60 s of the last counted sample: nothing counted.
    setTime(1001.01);
    COMPARE_VARIANT(f.filterApply(100.0, Filter::RawToValue), QVariant(3.0));
    // Two seconds of (4 + 6) / 2.
    setTime(1003);
    // The interval runs from 1001, the last counted sample, and starts from its value 4, since the
    // ignored samples in between left no trace: 3 + 10 = 13.
    COMPARE_VARIANT(f.filterApply(6.0, Filter::RawToValue), QVariant(13.0));

    FilterSum perMinute(nullptr, nullptr);
    perMinute.setDeltaTime(60);
    setTime(1000);
    perMinute.filterApply(60.0, Filter::RawToValue);
    setTime(1030);
    // deltaTime is the time unit of the rate: 60 per minute held for 30 s adds 60 * 30 / 60 = 30.
    COMPARE_VARIANT(perMinute.filterApply(60.0, Filter::RawToValue), QVariant(30.0));
}

void tst_ElementaryFilters::sumInverseRestartsIntegral()
{
    FilterSum f(nullptr, nullptr);
    setTime(1000);
    f.filterApply(2.0, Filter::RawToValue);
    setTime(1001);
    f.filterApply(4.0, Filter::RawToValue);

    setTime(1005);
    // The last raw input goes back; the integral restarts from the written value, now.
    COMPARE_VARIANT(f.filterInverse(10.0, Filter::ValueToRaw), QVariant(4.0));
    setTime(1006);
    // 10 + 4 * 1 s = 14. The four seconds between the last sample at 1001 and the write at 1005
    // are not counted.
    COMPARE_VARIANT(f.filterApply(4.0, Filter::RawToValue), QVariant(14.0));

    setTime(1007);
    COMPARE_VARIANT(f.filterInverse(QVariant("no number"), Filter::ValueToRaw), QVariant(4.0));
    // Text that is no number restarts the sum from 0. An invalid input reads the current sum
    // without adding to it, which makes it a handy probe here.
    COMPARE_VARIANT(f.filterApply(QVariant(), Filter::RawToValue), QVariant(0.0));
}

void tst_ElementaryFilters::sumResetState()
{
    FilterSum f(nullptr, nullptr);
    setTime(1000);
    f.filterApply(2.0, Filter::RawToValue);
    setTime(1001);
    f.filterApply(4.0, Filter::RawToValue);
    setTime(1010);
    f.resetState();
    COMPARE_VARIANT(f.filterApply(QVariant(), Filter::RawToValue), QVariant(0.0));
    // The last input stays; the interval counts from the reset.
    setTime(1011);
    // (4 + 6) / 2 * 1 s = 5: the 4 from before the reset still forms the left edge, but the nine
    // seconds up to the reset do not count.
    COMPARE_VARIANT(f.filterApply(6.0, Filter::RawToValue), QVariant(5.0));
}

// ---------------------------------------------------------------------------------------------
// Properties and JSON

void tst_ElementaryFilters::settersNotifyOnChangeOnly()
{
    // FilterInvert is left out because it has no settings of its own; its defaults further down
    // hold only objectName.
    const QList<Filter *> filters {
        new FilterAffine(nullptr, nullptr), new FilterClamp(nullptr, nullptr),
        new FilterScale(nullptr, nullptr),  new FilterLowPass(nullptr, nullptr),
        new FilterSlope(nullptr, nullptr),  new FilterSum(nullptr, nullptr)
    };
    for (Filter *f : filters) {
        const QMetaObject *mo = f->metaObject();
        // Starting at the base class's property count skips the inherited properties and visits
        // only those the concrete filter adds. A new property is covered without touching this
        // test, provided it is writable, has a notify signal and is a bool or can take a double.
        for (int i = Filter::staticMetaObject.propertyCount(); i < mo->propertyCount(); ++i) {
            const QMetaProperty p = mo->property(i);
            QVERIFY(p.hasNotifySignal());
            QSignalSpy spy(f, p.notifySignal());
            const QVariant current = p.read(f);
            QVERIFY(p.write(f, current));
            QVERIFY2(spy.isEmpty(), p.name());
            // The new value must differ from the current one or no signal is due. Halving and
            // adding 3 changes any number except 6: a default of 1 becomes 3.5.
            const QVariant other = p.metaType().id() == QMetaType::Bool
                ? QVariant(!current.toBool())
                : QVariant(current.toDouble() * 0.5 + 3);
            QVERIFY(p.write(f, other));
            QVERIFY2(spy.count() == 1, p.name());
            if (p.metaType().id() == QMetaType::Double) {
                // NaN always counts as a change.
                QVERIFY(p.write(f, NaN));
                QVERIFY(p.write(f, NaN));
                // One signal from the ordinary change plus one from each NaN write, the second
                // included, because NaN differs from itself.
                QVERIFY2(spy.count() == 3, p.name());
            }
        }
    }
    qDeleteAll(filters);
}

void tst_ElementaryFilters::typeNamesAndDefaults_data()
{
    // The defaults must list each saved property, since the whole object is compared: a property
    // added to a filter or a changed default makes its row fail.
    QTest::addColumn<QString>("type");
    QTest::addColumn<QJsonObject>("defaults");

    QTest::newRow("affine") << "zel::FilterAffine"
                            << parse(R"({"objectName": "", "inputMin": 0, "inputMax": 1,
                                         "outputMin": 0, "outputMax": 1, "clamp": false,
                                         "clampToZero": false})");
    QTest::newRow("clamp") << "zel::FilterClamp"
                           << parse(R"({"objectName": "", "min": -1e99, "max": 1e99,
                                        "clampToZero": false})");
    QTest::newRow("scale") << "zel::FilterScale" << parse(R"({"objectName": "", "scale": 1})");
    QTest::newRow("invert") << "zel::FilterInvert" << parse(R"({"objectName": ""})");
    QTest::newRow("lowpass") << "zel::FilterLowPass"
                             << parse(R"({"objectName": "", "rcTime": 0.5})");
    QTest::newRow("slope") << "zel::FilterSlope" << parse(R"({"objectName": "", "deltaTime": 1})");
    QTest::newRow("sum") << "zel::FilterSum" << parse(R"({"objectName": "", "deltaTime": 1})");
}

void tst_ElementaryFilters::typeNamesAndDefaults()
{
    QFETCH(QString, type);
    QFETCH(QJsonObject, defaults);

    CoreFixture f;
    JsonContext context(&f.factories);
    // Declared after the fixture and the context, so it is destroyed first and takes the created
    // filter with it while both still exist.
    QObject parent;
    // Despite its name this is the expected output: the defaults plus the type tag that toJson
    // writes.
    QJsonObject in = defaults;
    in.insert("@type", type);
    // Only the type is given, so each value in the JSON read back below must come from the
    // filter's own defaults.
    QObject *made
        = context.constructFromJson(QString(), QJsonObject { { "@type", type } }, &parent);
    QVERIFY(made);
    QCOMPARE(made->metaObject()->className(), type.toLatin1());
    QCOMPARE(qobject_cast<Filter *>(made)->context(), &f.context);
    QCOMPARE(made->parent(), &parent);
    QCOMPARE(context.toJson(made).toObject(), in);
}

QTEST_GUILESS_MAIN(tst_ElementaryFilters)
#include "tst_elementaryfilters.moc"
