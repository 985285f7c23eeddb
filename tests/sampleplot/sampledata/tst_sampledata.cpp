/*
 * Exercises the time series class SampleData as a Qt Test program. The slots build their own
 * series, or take one from QML, drive it through its public calls and compare times, values,
 * bounds, counters and signal counts with expected ones. A slot with a partner ending in _data
 * runs once per row, with the row's columns read by QFETCH. Small helpers fill a series and
 * compare arrays in which NaN may occur. Warnings fail a test by default, so a test of a refused
 * call registers the expected message before making that call.
 */
#include "zel/sampleplot/sampleannotation.h"
#include "zel/sampleplot/sampledata.h"

#include <QJSEngine>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

using namespace zel;

using Doubles = std::vector<double>;
// Lets vectors of doubles travel as test data columns through addColumn and QFETCH.
Q_DECLARE_METATYPE(Doubles)

namespace {

// Samples without a given value get their index, not their time. The two coincide for range(0, 1,
// n), which the decimation test relies on, but with a step of 0.5 the sample at time 1 carries 2.
void fill(SampleData &series, const Doubles &times, const Doubles &values = {})
{
    // Goes through append one sample at a time, so ordering, capacity and thinning already act
    // while the series is being filled.
    for (size_t i = 0; i < times.size(); ++i)
        series.append(times[i], i < values.size() ? values[i] : double(i));
}

// Returns first, first + step and so on; range(5, 1, 10) ends at 14. A count of zero or less gives
// an empty vector.
Doubles range(double first, double step, int count)
{
    Doubles times;
    // Each time is computed from its index rather than by repeated addition, so rounding errors do
    // not build up along the range.
    for (int i = 0; i < count; ++i)
        times.push_back(first + i * step);
    return times;
}

// NaN-aware comparison of arrays.
bool same(const Doubles &a, const Doubles &b)
{
    // Has to come before the loop, which indexes both arrays with the length of the first.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Exact equality without a tolerance. Infinities of the same sign match through ==, while
        // NaN needs the second test because it is unequal to itself.
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i]))))
            return false;
    }
    return true;
}

QString text(const Doubles &a)
{
    // The default format has six significant digits, so two arrays that differ further down can
    // print alike in a failure message.
    QStringList parts;
    for (double d : a)
        parts.append(QString::number(d));
    return parts.join(QLatin1Char(' '));
}

// A macro rather than a function so that the return inside QVERIFY2 leaves the calling test and
// the failure is reported at its line. Both arguments appear twice in the expansion, so they
// should have no side effects. Expected lists are written as Doubles({ ... }) because the
// parentheses keep their commas from splitting the macro arguments.
#define COMPARE_ARRAY(actual, expected)                                                           \
    QVERIFY2(same(actual, expected),                                                              \
             qPrintable(QStringLiteral("%1 / %2").arg(text(actual), text(expected))))

// ignoreMessage compares a plain string with the whole message, so this must equal the text append
// emits character for character.
const char *appendWarning = "zel::SampleData::append Inserting t=NaN is not allowd.";

} // namespace

// The time series: appending with bounds, capacity and thinning, lookups and interpolation,
// splicing and erasing, and the calls QML and scripts make.
class tst_SampleData : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and each data row. Messages announced with ignoreMessage are
    // exempt, but an announced message that does not arrive fails the test as well.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral(".*"))); }

    void appendKeepsTimesOrdered();
    void appendBounds();
    void appendRefusesTimesThatAreNotFinite_data();
    void appendRefusesTimesThatAreNotFinite();
    void capacity_data();
    void capacity();
    void adaptiveThinning();
    void adaptiveThinningOverManyLevels();
    void lookups_data();
    void lookups();
    void interpolateValue_data();
    void interpolateValue();
    void interpolateAtCursor();
    void replace_data();
    void replace();
    void eraseAndShift();
    void revisions_data();
    void revisions();
    void updateBounds_data();
    void updateBounds();
    void decimation_data();
    void decimation();
    void appendGapAndGetData();
    void annotationsAreLazyAndCleared();
    void properties();
    void fromQml();
};

void tst_SampleData::appendKeepsTimesOrdered()
{
    SampleData series;
    fill(series, { 3, 7, 9 }, { 0, 0, 0 });
    // A time before the last one first drops the samples later than it: 7 and 9 go, and 5 follows
    // 3.
    series.append(5, 1);
    COMPARE_ARRAY(series.times(), Doubles({ 3, 5 }));
    COMPARE_ARRAY(series.values(), Doubles({ 0, 1 }));
    QCOMPARE(series.bounds().right(), 9.0); // never shrunk by the drop

    series.append(5, 8); // the same time replaces the value
    QCOMPARE(series.count(), 2);
    QCOMPARE(series.values().back(), 8.0);
    series.append(QPointF(6, 2));
    QCOMPARE(series.count(), 3);
    QCOMPARE(series.values().back(), 2.0);
}

void tst_SampleData::appendBounds()
{
    SampleData series;
    QVERIFY(series.bounds().isNull());
    QVERIFY(!series.boundsValid());
    QSignalSpy spy(&series, &SampleData::boundsChanged);

    series.append(10, qQNaN()); // stored, bounds untouched
    QCOMPARE(series.count(), 1);
    QCOMPARE(spy.count(), 0);
    QVERIFY(!series.boundsValid());

    series.append(20, 5);
    // The first finite sample seeds a rectangle of zero size at its own point. The NaN sample at
    // time 10 is left out, so the left edge is 20.
    QCOMPARE(series.bounds(), QRectF(20, 5, 0, 0));
    QCOMPARE(spy.count(), 1);
    series.append(30, 2);
    series.append(40, 9);
    // Time runs along x and value along y, so top() holds the smallest value and bottom() the
    // largest. Here 2 lowered one edge and 9 raised the other, with one signal for each append.
    QCOMPARE(series.bounds(), QRectF(QPointF(20, 2), QPointF(40, 9)));
    QCOMPARE(spy.count(), 3);
    series.append(50, 4); // inside the value range, but later
    QCOMPARE(spy.count(), 4);
    series.append(50, 4.5); // same time, inside: nothing moves
    QCOMPARE(spy.count(), 4);
    series.append(60, qInf()); // infinite values are stored and never reach the bounds
    QCOMPARE(spy.count(), 4);
    // Times 10, 20, 30, 40, 50 and 60; the second append at 50 replaced a value and added no
    // sample.
    QCOMPARE(series.count(), 6);

    // After clear the next finite sample starts the bounds afresh.
    series.clear();
    // Clearing leaves the old rectangle in place. Its right edge is 50, not 60, because the
    // infinite sample did not widen the time range either.
    QCOMPARE(series.bounds(), QRectF(QPointF(20, 2), QPointF(50, 9)));
    series.append(100, 1);
    QCOMPARE(series.bounds(), QRectF(100, 1, 0, 0));
}

void tst_SampleData::appendRefusesTimesThatAreNotFinite_data()
{
    QTest::addColumn<double>("time");
    QTest::newRow("NaN") << qQNaN();
    QTest::newRow("inf") << qInf();
    QTest::newRow("-inf") << -qInf();
}

void tst_SampleData::appendRefusesTimesThatAreNotFinite()
{
    QFETCH(double, time);
    SampleData series;
    fill(series, { 1, 2 });
    // Created after the fill, whose own appends move the bounds and would otherwise be counted.
    QSignalSpy spy(&series, &SampleData::boundsChanged);
    QTest::ignoreMessage(QtWarningMsg, appendWarning);
    series.append(time, 1);
    COMPARE_ARRAY(series.times(), Doubles({ 1, 2 }));
    QCOMPARE(spy.count(), 0);
}

void tst_SampleData::capacity_data()
{
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("appended");
    QTest::addColumn<int>("expectedCount");
    QTest::addColumn<double>("firstTime");

    // Trimming waits for (n / 3) × 2 >= capacity, then keeps the newest `capacity`.
    QTest::newRow("10: 11 kept") << 10 << 11 << 11 << 0.0;
    // The division is an integer one, so the trigger moves in steps of three samples: 14 / 3 × 2 =
    // 8 is below 10, while 15 / 3 × 2 = 10 reaches it.
    QTest::newRow("10: 14 kept") << 10 << 14 << 14 << 0.0;
    QTest::newRow("10: trimmed at 15") << 10 << 15 << 10 << 5.0;
    // The trim at 15 left times 5 to 14; the sixteenth sample makes eleven, and the trigger is far
    // off again.
    QTest::newRow("10: 16 after a trim") << 10 << 16 << 11 << 5.0;
    // One sample gives 1 / 3 × 2 = 0, which already meets a capacity of 0, so each append is
    // trimmed away at once.
    QTest::newRow("0: always empty") << 0 << 7 << 0 << 0.0;
    // A negative capacity would satisfy the trigger formula at any count, so it has to be treated
    // as a case of its own.
    QTest::newRow("negative: no limit") << -1 << 1000 << 1000 << 0.0;
}

void tst_SampleData::capacity()
{
    QFETCH(int, capacity);
    QFETCH(int, appended);
    QFETCH(int, expectedCount);
    QFETCH(double, firstTime);

    SampleData series;
    // Thinning is on by default and would change which samples remain; switched off, the plain
    // trim acts alone.
    series.setAdaptiveResolution(false);
    series.setCapacity(capacity);
    fill(series, range(0, 1, appended));
    QCOMPARE(series.count(), expectedCount);
    // front() and back() are undefined on an empty vector, so the firstTime of the empty row is
    // not looked at.
    if (expectedCount > 0) {
        QCOMPARE(series.times().front(), firstTime);
        QCOMPARE(series.times().back(), double(appended - 1));
    }
}

void tst_SampleData::adaptiveThinning()
{
    // Samples every 0.5 s; steps from 1 s (the first above 0.5) below 2.5 s: one level with
    // chunk 10 / 2 = 5. At 15 samples the older ten (0..4.5 s) thin to 1 s, the newest five stay.
    SampleData series;
    series.setCapacity(10);
    series.setAdaptiveResolutionMinimum(2.5);
    fill(series, range(0, 0.5, 15));
    COMPARE_ARRAY(series.times(), Doubles({ 0, 1, 2, 3, 4, 5, 5.5, 6, 6.5, 7 }));
    // The values are the original indices, twice the time. Thinning therefore keeps whole samples
    // and drops others, without averaging or resampling.
    COMPARE_ARRAY(series.values(), Doubles({ 0, 2, 4, 6, 8, 10, 11, 12, 13, 14 }));

    // Samples 1 s apart with a minimum of 2: the first step above 1 s (2.5 s) is already at or
    // above 2, so there is no level and only the plain trim runs.
    SampleData plain;
    plain.setCapacity(10);
    plain.setAdaptiveResolutionMinimum(2);
    fill(plain, range(0, 1, 15));
    COMPARE_ARRAY(plain.times(), range(5, 1, 10));
}

void tst_SampleData::adaptiveThinningOverManyLevels()
{
    // The default ladder up to 1800 s over samples every 0.5 s: L = 10, chunk = 1100 / 11 = 100.
    SampleData series;
    series.setCapacity(1100);
    const int n = 200000;
    for (int i = 0; i < n; ++i)
        series.append(i * 0.5, i);
    // 1650 is the first count that meets the trigger for this capacity: 1650 / 3 × 2 = 1100.
    QVERIFY(series.count() <= 1650);
    QCOMPARE(series.times().back(), (n - 1) * 0.5);
    const Doubles &t = series.times();
    // Checks that the joins between bands of different resolution neither repeat a time nor step
    // back.
    for (size_t i = 1; i < t.size(); ++i)
        QVERIFY(t[i] > t[i - 1]);
    // The newest chunk keeps full resolution; older bands are coarser, never by more than twice
    // the coarsest step (1800 s); nothing was trimmed, as 27 hours fit in the thinned bands.
    const size_t last = t.size() - 1;
    // A hundred samples at full resolution span 99 intervals of 0.5 s, which is 49.5 s.
    QCOMPARE(t[last] - t[last - 99], 49.5);
    double widest = 0;
    for (size_t i = 1; i < t.size(); ++i)
        widest = std::max(widest, t[i] - t[i - 1]);
    QVERIFY(widest <= 3600.0);
    QVERIFY(t[1] - t[0] >= 300.0);
    QCOMPARE(t.front(), 0.0);
}

void tst_SampleData::lookups_data()
{
    QTest::addColumn<Doubles>("times");
    QTest::addColumn<double>("t");
    QTest::addColumn<QList<int>>("expected"); // lowerSubset, upperSubset, lowerSuperset, upperSuperset

    const Doubles times { 10, 20, 30 };
    // Before the first sample both pairs give 0 to -1, a reversed and therefore empty index range.
    // The superset pair is not clamped to sample 0.
    QTest::newRow("5") << times << 5.0 << QList<int> { 0, -1, 0, -1 };
    QTest::newRow("10") << times << 10.0 << QList<int> { 0, 0, 0, 0 };
    // Between two samples the pairs are mirrored: the subset runs from 1 to 0 and is empty, the
    // superset from 0 to 1 encloses 15.
    QTest::newRow("15") << times << 15.0 << QList<int> { 1, 0, 0, 1 };
    QTest::newRow("20") << times << 20.0 << QList<int> { 1, 1, 1, 1 };
    QTest::newRow("30") << times << 30.0 << QList<int> { 2, 2, 2, 2 };
    // Past the end the lower index equals the count, so a caller must compare it with the upper
    // one before using it as an index.
    QTest::newRow("35") << times << 35.0 << QList<int> { 3, 2, 3, 2 };
    QTest::newRow("empty") << Doubles() << 5.0 << QList<int> { 0, -1, 0, -1 };
}

void tst_SampleData::lookups()
{
    QFETCH(Doubles, times);
    QFETCH(double, t);
    QFETCH(QList<int>, expected);
    SampleData series;
    fill(series, times);
    const QList<int> actual { series.lowerSubsetClosed(t), series.upperSubsetClosed(t),
                              series.lowerSupersetClosed(t), series.upperSupersetClosed(t) };
    QCOMPARE(actual, expected);
}

void tst_SampleData::interpolateValue_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("t");
    QTest::addColumn<double>("expected");

    // Samples (10, 1), (20, 3), (30, 7).
    QTest::newRow("at a sample") << int(SampleData::Linear) << 20.0 << 3.0;
    // Halfway from 20 to 30: 3 + (7 - 3) × 0.5 = 5. Hold mode returns 3, the value of the sample
    // before.
    QTest::newRow("between, linear") << int(SampleData::Linear) << 25.0 << 5.0;
    QTest::newRow("between, hold") << int(SampleData::ZeroOrderHold) << 25.0 << 3.0;
    QTest::newRow("at the first, hold") << int(SampleData::ZeroOrderHold) << 10.0 << 1.0;
    // There is no extrapolation: outside the first and last time the result is NaN in both modes.
    QTest::newRow("before the first") << int(SampleData::Linear) << 5.0 << qQNaN();
    QTest::newRow("after the last") << int(SampleData::Linear) << 31.0 << qQNaN();
    QTest::newRow("after the last, hold") << int(SampleData::ZeroOrderHold) << 31.0 << qQNaN();
    // 7 is none of the enumerators used here; such a mode yields NaN instead of falling back to
    // one of the known ones.
    QTest::newRow("unknown mode") << 7 << 25.0 << qQNaN();
}

void tst_SampleData::interpolateValue()
{
    QFETCH(int, mode);
    QFETCH(double, t);
    QFETCH(double, expected);
    SampleData series;
    // Asked before the fill, so this covers the empty series in each row.
    QVERIFY(std::isnan(series.interpolateValue(1)));
    fill(series, { 10, 20, 30 }, { 1, 3, 7 });
    series.setInterpolation(SampleData::Interpolation(mode));
    const double actual = series.interpolateValue(t);
    if (std::isnan(expected))
        QVERIFY2(std::isnan(actual), qPrintable(QString::number(actual)));
    else
        QCOMPARE(actual, expected);
}

void tst_SampleData::interpolateAtCursor()
{
    const auto nan = qQNaN();
    // Hides the array helper of the same name within this function and compares single values,
    // with NaN expected only where NaN is listed.
    const auto same = [](double actual, double expected) {
        return std::isnan(expected) ? std::isnan(actual) : actual == expected;
    };
    SampleData series;
    // The caller owns the cursor and passes it back in on each call; the series updates it to the
    // sample index it has reached.
    int cursor = 0;
    QVERIFY(std::isnan(series.interpolateAtCursor(cursor, 1)));
    series.append(10, 1);
    // One sample: its own value at its time, nothing on either side.
    QCOMPARE(series.interpolateAtCursor(cursor, 10), 1.0);
    QVERIFY(std::isnan(series.interpolateAtCursor(cursor, 11)));
    fill(series, { 20, 30 }, { 3, 7 });

    // A sweep: the cursor follows, values match the search-based interpolation inside, and
    // outside the series there is no value (the same as interpolateValue), in both modes.
    const Doubles sweep { 5, 10, 12.5, 20, 25, 29, 30, 35 };
    const QList<std::pair<SampleData::Interpolation, Doubles>> modes {
        { SampleData::Linear, { nan, 1, 1.5, 3, 5, 6.6, 7, nan } },
        { SampleData::ZeroOrderHold, { nan, 1, 1, 3, 3, 3, 7, nan } },
    };
    for (const auto &[mode, expected] : modes) {
        series.setInterpolation(mode);
        // Without the reset the second mode would start at the last sample and take the early
        // times on the wrong segment.
        cursor = 0;
        for (size_t i = 0; i < sweep.size(); ++i) {
            const double actual = series.interpolateAtCursor(cursor, sweep[i]);
            QVERIFY2(same(actual, expected[i]), qPrintable(QString::number(sweep[i])));
            QVERIFY2(same(actual, series.interpolateValue(sweep[i])),
                     qPrintable(QString::number(sweep[i])));
        }
        QCOMPARE(cursor, 2);
    }
    // The cursor never moves back: a time before it is taken on the current segment.
    series.setInterpolation(SampleData::Linear);
    // The segment from (20, 3) to (30, 7) is extended back to time 10: 3 + 4 × (10 - 20) / 10 =
    // -1, not the stored value 1. A caller going back in time has to reset its cursor.
    QCOMPARE(series.interpolateAtCursor(cursor, 10), -1.0);
    QCOMPARE(cursor, 2);

    // NaN values at the ends stay NaN; the neighbours inside are interpolated as before.
    SampleData edges;
    fill(edges, { 10, 20, 30, 40 }, { nan, 2, 4, nan });
    cursor = 0;
    QVERIFY(std::isnan(edges.interpolateAtCursor(cursor, 15)));
    QCOMPARE(edges.interpolateAtCursor(cursor, 25), 3.0);
    QVERIFY(std::isnan(edges.interpolateAtCursor(cursor, 35)));

    // A negative cursor starts at the first sample instead of reading before the array.
    cursor = -5;
    QVERIFY(std::isnan(series.interpolateAtCursor(cursor, 5)));
    QCOMPARE(cursor, 0);
    QCOMPARE(series.interpolateAtCursor(cursor, 10), 1.0);
}

void tst_SampleData::replace_data()
{
    QTest::addColumn<Doubles>("existing");
    QTest::addColumn<Doubles>("t");
    QTest::addColumn<Doubles>("v");
    QTest::addColumn<Doubles>("expectedTimes");
    QTest::addColumn<QString>("warning");

    const Doubles ten = range(0, 1, 11);
    // Existing samples strictly between the block's first and last time (4, 5 and 6) are removed.
    // Those exactly at 3 and 7 stay, so both times occur twice, with the block inside.
    QTest::newRow("splice") << ten << Doubles { 3, 4.5, 7 } << Doubles { -1, -2, -3 }
                            << Doubles { 0, 1, 2, 3, 3, 4.5, 7, 7, 8, 9, 10 } << QString();
    // The block is stored in the order given, here descending; replace does not sort it or refuse
    // it.
    QTest::newRow("into an empty series") << Doubles() << Doubles { 5, 1 } << Doubles { 1, 2 }
                                          << Doubles { 5, 1 } << QString();
    QTest::newRow("empty block") << ten << Doubles() << Doubles() << ten << QString();
    QTest::newRow("after the end") << Doubles { 1, 2 } << Doubles { 5, 6 } << Doubles { 0, 0 }
                                   << Doubles { 1, 2, 5, 6 } << QString();
    QTest::newRow("before the start") << Doubles { 5, 6 } << Doubles { 1, 2 } << Doubles { 0, 0 }
                                      << Doubles { 1, 2, 5, 6 } << QString();
    QTest::newRow("unequal lengths")
            << ten << Doubles { 1, 2, 3 } << Doubles { 1, 2 } << ten
            << "zel::SampleData::replace The time and value arrays differ in length (3 and 2); "
               "nothing replaced.";
    // The finite time 1 before the NaN is not inserted either: a refused block leaves the series
    // as it was.
    QTest::newRow("NaN time") << ten << Doubles { 1, qQNaN() } << Doubles { 1, 2 } << ten
                              << "zel::SampleData::replace A time is not finite; nothing replaced.";
    QTest::newRow("infinite time") << ten << Doubles { qInf() } << Doubles { 1 } << ten
                                   << "zel::SampleData::replace A time is not finite; nothing "
                                      "replaced.";
}

void tst_SampleData::replace()
{
    QFETCH(Doubles, existing);
    QFETCH(Doubles, t);
    QFETCH(Doubles, v);
    QFETCH(Doubles, expectedTimes);
    QFETCH(QString, warning);

    SampleData series;
    fill(series, existing);
    const QRectF bounds = series.bounds();
    QSignalSpy spy(&series, &SampleData::boundsChanged);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    series.replace(t, v);
    COMPARE_ARRAY(series.times(), expectedTimes);
    QCOMPARE(series.values().size(), series.times().size());
    // Replacing samples neither signals nor recomputes the bounds, so a caller that needs them
    // current calls updateBounds afterwards.
    QCOMPARE(spy.count(), 0);
    QCOMPARE(series.bounds(), bounds);
    // A refused block has no values to look for, and front() needs a block that is not empty.
    if (warning.isEmpty() && !t.empty()) {
        // The block's values sit where its times went in: after the samples at or before its
        // first time.
        const size_t at = std::upper_bound(existing.begin(), existing.end(), t.front())
                - existing.begin();
        // In the splice row the first index after time 3 is 4, so positions 4 to 6 must hold -1,
        // -2 and -3.
        COMPARE_ARRAY(Doubles(series.values().begin() + at, series.values().begin() + at + v.size()),
                      v);
    }
}

void tst_SampleData::eraseAndShift()
{
    SampleData series;
    fill(series, range(0, 1, 6), { qQNaN(), 5, -2, qInf(), 4, 1 });
    QSignalSpy spy(&series, &SampleData::boundsChanged);

    // Nothing removed, yet the bounds are recomputed and signalled. A leading gap neither seeds
    // nor widens the value range; infinities count.
    series.eraseRange(3, 1);
    QCOMPARE(series.count(), 6);
    QCOMPARE(spy.count(), 1);
    // The NaN sample at time 0 still counts towards the time range here; updateBounds, in
    // contrast, leaves out the times of such samples.
    QCOMPARE(series.bounds().left(), 0.0);
    QCOMPARE(series.bounds().right(), 5.0);
    QCOMPARE(series.bounds().top(), -2.0);
    QCOMPARE(series.bounds().bottom(), qInf());

    // The end index is excluded: samples 2 and 3 go. That removes -2 and infinity, so the values
    // now range from 1 to 5.
    series.eraseRange(2, 4);
    COMPARE_ARRAY(series.times(), Doubles({ 0, 1, 4, 5 }));
    QCOMPARE(series.bounds(), QRectF(QPointF(0, 1), QPointF(5, 5)));
    // A negative start is taken as 0 and a negative end as the count, so this empties the series.
    // The last rectangle stays as it was.
    series.eraseRange(-3, -1); // from 0 to the count
    QCOMPARE(series.count(), 0);
    QCOMPARE(series.bounds(), QRectF(QPointF(0, 1), QPointF(5, 5)));
    QCOMPARE(spy.count(), 2); // no signal once nothing remains

    fill(series, range(0, 1, 6));
    series.eraseFrom(4);
    QCOMPARE(series.count(), 4);
    // Zero and negative counts remove nothing, and a count above the number of samples, as with 10
    // below, empties the series.
    series.shift(0);
    series.shift(-1);
    QCOMPARE(series.count(), 4);
    series.shift(1);
    QCOMPARE(series.times().front(), 1.0);
    series.shift(10);
    QCOMPARE(series.count(), 0);
}

void tst_SampleData::updateBounds_data()
{
    QTest::addColumn<Doubles>("values");
    QTest::addColumn<QRectF>("expected");

    QTest::newRow("all NaN") << Doubles { qQNaN(), qQNaN() } << QRectF();
    QTest::newRow("empty") << Doubles() << QRectF();
    // Only the 4 at time 1 is finite, so both its time and its value form a rectangle of zero
    // size.
    QTest::newRow("one finite") << Doubles { qQNaN(), 4, qInf() } << QRectF(1, 4, 0, 0);
    QTest::newRow("range") << Doubles { 3, -1, qQNaN(), 8 } << QRectF(QPointF(0, -1), QPointF(3, 8));
}

void tst_SampleData::updateBounds()
{
    QFETCH(Doubles, values);
    QFETCH(QRectF, expected);
    SampleData series;
    // Uses replace rather than append because it leaves the bounds alone; the rectangle is then
    // entirely the work of updateBounds.
    series.replace(range(0, 1, int(values.size())), values);
    QSignalSpy spy(&series, &SampleData::boundsChanged);
    series.updateBounds();
    QCOMPARE(series.bounds(), expected);
    // Without a finite sample the rectangle stays null, equal to what it was, and no signal is
    // sent.
    const int emitted = expected == QRectF() ? 0 : 1;
    QCOMPARE(spy.count(), emitted);
    // updateBounds fills in the rectangle but does not turn boundsValid on.
    QVERIFY(!series.boundsValid());
    // Equal within Qt's fuzzy comparison: no second signal.
    series.updateBounds();
    QCOMPARE(spy.count(), emitted);
}

void tst_SampleData::decimation_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    // One column serves both calls: a factor for decimateByIndex, cast to int in the test, and a
    // time step for decimateByIndexDt.
    QTest::addColumn<double>("parameter");
    QTest::addColumn<Doubles>("expectedTimes");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("warning");

    // Ten samples at 0, 1, ..., 9.
    const Doubles all = range(0, 1, 10);
    // Within [1, 8) every third sample counted from index 1 stays: 1, 4 and 7. Samples 0, 8 and 9
    // lie outside the range and are untouched.
    QTest::newRow("every third") << "index" << 1 << 8 << 3.0 << Doubles { 0, 1, 4, 7, 8, 9 } << 0
                                 << QString();
    QTest::newRow("factor 1") << "index" << 0 << 10 << 1.0 << all << 0 << QString();
    // A sample stays once it is at least 2.5 after the last one kept: 0, 3, 6, 9. The result is
    // the number removed, 10 - 4 = 6.
    QTest::newRow("dt 2.5") << "dt" << 0 << 10 << 2.5 << Doubles { 0, 3, 6, 9 } << 6 << QString();
    QTest::newRow("dt within") << "dt" << 2 << 6 << 2.0 << Doubles { 0, 1, 2, 4, 6, 7, 8, 9 } << 2
                               << QString();
    // An empty range is valid and does nothing without a warning, unlike the reversed range below.
    QTest::newRow("dt empty range") << "dt" << 4 << 4 << 2.0 << all << 0 << QString();
    QTest::newRow("factor 0") << "index" << 0 << 10 << 0.0 << all << 0
                              << "zel::SampleData::decimateByIndex Refused: range [0, 10) of 10 "
                                 "samples, factor 0.";
    QTest::newRow("end past the count")
            << "index" << 0 << 11 << 2.0 << all << 0
            << "zel::SampleData::decimateByIndex Refused: range [0, 11) of 10 samples, factor 2.";
    QTest::newRow("reversed") << "dt" << 5 << 2 << 1.0 << all << 0
                              << "zel::SampleData::decimateByIndexDt Refused: range [5, 2) of 10 "
                                 "samples.";
    QTest::newRow("negative start") << "dt" << -1 << 5 << 1.0 << all << 0
                                    << "zel::SampleData::decimateByIndexDt Refused: range [-1, 5) "
                                       "of 10 samples.";
}

void tst_SampleData::decimation()
{
    QFETCH(QString, call);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(double, parameter);
    QFETCH(Doubles, expectedTimes);
    QFETCH(int, result);
    QFETCH(QString, warning);

    SampleData series;
    fill(series, range(0, 1, 10));
    QSignalSpy spy(&series, &SampleData::boundsChanged);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    // The result column is checked for decimateByIndexDt only; the index rows carry 0 as a filler.
    if (call == QLatin1String("index"))
        series.decimateByIndex(start, end, int(parameter));
    else
        QCOMPARE(series.decimateByIndexDt(start, end, parameter), result);
    COMPARE_ARRAY(series.times(), expectedTimes);
    // Values travel with their times (value i was appended at time i).
    COMPARE_ARRAY(series.values(), expectedTimes);
    // Neither kind of decimation touches the bounds, even where end samples might have been
    // removed.
    QCOMPARE(spy.count(), 0);
}

void tst_SampleData::appendGapAndGetData()
{
    SampleData series;
    // A gap is a NaN value at the time of the last sample. An empty series has no such time, so
    // nothing is added.
    series.appendGap();
    QCOMPARE(series.count(), 0);
    QCOMPARE(series.getData().toMap(),
             QVariantMap({ { "x", QVariantList() }, { "y", QVariantList() } }));

    fill(series, { 1, 2 }, { 5, 6 });
    series.appendGap();
    series.appendGap(); // one gap is enough
    COMPARE_ARRAY(series.times(), Doubles({ 1, 2, 2 }));
    QVERIFY(std::isnan(series.values().back()));
    QCOMPARE(series.bounds(), QRectF(QPointF(1, 5), QPointF(2, 6)));

    const QVariantMap data = series.getData().toMap();
    QCOMPARE(data.value("x").toList(), QVariantList({ 1.0, 2.0, 2.0 }));
    const QVariantList y = data.value("y").toList();
    // Must hold before y[1] and y[2] are read. The elements are then checked singly, as NaN would
    // not match in a list comparison.
    QCOMPARE(y.size(), 3);
    QCOMPARE(y[1].toDouble(), 6.0);
    QVERIFY(std::isnan(y[2].toDouble()));
}

void tst_SampleData::annotationsAreLazyAndCleared()
{
    SampleData series;
    QVERIFY(!series.hasAnnotations());
    SampleAnnotationSet *set = series.annotations();
    QVERIFY(set);
    QCOMPARE(series.annotations(), set);
    // Asking for the set creates it, but an empty set does not count as having annotations.
    QVERIFY(!series.hasAnnotations());
    // Ownership of the annotation passes to the set with the unique_ptr.
    set->add(std::make_unique<SampleAnnotationVerticalBar>(5, 5, 0, LineStyle(), 5,
                                                           QStringLiteral("mark")));
    QVERIFY(series.hasAnnotations());
    fill(series, { 1, 2 });
    series.clear();
    QCOMPARE(series.count(), 0);
    QVERIFY(!series.hasAnnotations());
    QCOMPARE(series.annotations(), set); // emptied, not replaced
}

void tst_SampleData::properties()
{
    SampleData series;
    QCOMPARE(series.capacity(), 100000);
    QCOMPARE(series.lineWidth(), 2.0f);
    QCOMPARE(series.interpolation(), SampleData::Linear);
    QVERIFY(series.adaptiveResolution());
    QCOMPARE(series.adaptiveResolutionMinimum(), 3600.0);
    QVERIFY(!series.dashedLine());
    QCOMPARE(series.label(), QString());
    QCOMPARE(series.lineStyle(), (LineStyle { Qt::black, 2.0f, 0.0f, false, true }));
    QCOMPARE(series.valueTransform().factor, 1.0);
    QCOMPARE(series.valueTransform().offset, 0.0);

    QSignalSpy width(&series, &SampleData::lineWidthChanged);
    QSignalSpy minimum(&series, &SampleData::adaptiveResolutionMinimumChanged);
    QSignalSpy dashed(&series, &SampleData::dashedLineChanged);
    series.setLineWidth(2.0f);
    // NaN differs from any number, so a setter that merely compared old and new would accept it
    // and signal; these setters have to refuse it.
    series.setLineWidth(qQNaN());
    series.setAdaptiveResolutionMinimum(qQNaN());
    QCOMPARE(width.count(), 0);
    QCOMPARE(minimum.count(), 0);
    QCOMPARE(series.lineWidth(), 2.0f);
    series.setLineWidth(3.0f);
    series.setDashedLine(true);
    series.setDashedLine(true);
    QCOMPARE(width.count(), 1);
    QCOMPARE(dashed.count(), 1);
    // The line style is composed from the separate properties, so the new width and the dashes
    // show up in it.
    QCOMPARE(series.lineStyle(), (LineStyle { Qt::black, 3.0f, 0.0f, true, true }));

    // A lower capacity waits for the next append.
    fill(series, range(0, 1, 20));
    series.setCapacity(5);
    QCOMPARE(series.count(), 20);
    series.setAdaptiveResolution(false);
    // The append makes 21 samples, and 21 / 3 × 2 = 14 is above the capacity of 5, so the series
    // is trimmed.
    series.append(100, 1);
    QCOMPARE(series.count(), 5);
}

void tst_SampleData::fromQml()
{
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import zel.sampleplot\nSampleData { capacity: 50; interpolation: "
                      "SampleData.ZeroOrderHold }",
                      QUrl());
    // create() hands its object to the caller, or returns null on an error, which the next check
    // reports. Declared after the engine, the object is also destroyed before it.
    std::unique_ptr<QObject> object(component.create());
    QVERIFY2(object, qPrintable(component.errorString()));
    auto *series = qobject_cast<SampleData *>(object.get());
    QVERIFY(series);
    QCOMPARE(series->capacity(), 50);
    QCOMPARE(series->interpolation(), SampleData::ZeroOrderHold);

    engine.globalObject().setProperty(QStringLiteral("series"), engine.newQObject(series));
    // An object wrapped by newQObject may otherwise be deleted by the script engine's garbage
    // collector, while the unique_ptr deletes it too.
    QQmlEngine::setObjectOwnership(series, QQmlEngine::CppOwnership);
    auto run = [&](const char *script) {
        const QJSValue result = engine.evaluate(QString::fromLatin1(script));
        // A test macro would return without a value from this lambda, which has to return one, so
        // a script error ends the whole program instead.
        if (result.isError())
            qFatal("%s", qPrintable(result.toString()));
        return result;
    };
    run("series.replace([1, 2, 3], [10, 20, 30]); series.append(4, 40); series.updateBounds()");
    QCOMPARE(series->count(), 4);
    QCOMPARE(series->bounds(), QRectF(QPointF(1, 10), QPointF(4, 40)));
    // Linear interpolation would give 25; 20 shows that the hold mode set in QML is in effect.
    QCOMPARE(run("series.interpolateValue(2.5)").toNumber(), 20.0);
    QCOMPARE(run("series.getData().x.length").toInt(), 4);

    // A regular expression only has to match part of the message, so the array lengths need not be
    // spelled out.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("replace The time and value arrays"));
    run("series.replace([7, 8], [1])");
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("decimateByIndex Refused"));
    run("series.decimateByIndex(0, 99, 2)");
    QTest::ignoreMessage(QtWarningMsg, appendWarning);
    run("series.append(NaN, 1)");
    // The three refused calls left the count at 4 and raised no script error.
    QCOMPARE(series->count(), 4);
}

// Renderers tell from the two counters whether what they drew from a series still holds: any
// change moves the revision, and a change to samples already there moves the edit revision too.
void tst_SampleData::revisions_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<bool>("edited");
    QTest::newRow("appended") << "append" << true << false;
    // A gap adds a sample behind the existing ones, so it counts as growth and not as an edit.
    QTest::newRow("gap appended") << "gap" << true << false;
    QTest::newRow("last value replaced") << "same time" << true << true;
    QTest::newRow("earlier time drops samples") << "earlier" << true << true;
    QTest::newRow("shifted") << "shift" << true << true;
    QTest::newRow("erased") << "erase" << true << true;
    QTest::newRow("times moved") << "move" << true << true;
    QTest::newRow("replaced") << "replace" << true << true;
    QTest::newRow("decimated") << "decimate" << true << true;
    QTest::newRow("cleared") << "clear" << true << true;
    QTest::newRow("refused append") << "nan time" << false << false;
    // Recomputing the bounds leaves the samples alone, so both counters stay.
    QTest::newRow("bounds updated") << "bounds" << false << false;
}

void tst_SampleData::revisions()
{
    QFETCH(QString, change);
    QFETCH(bool, changed);
    QFETCH(bool, edited);
    SampleData series;
    fill(series, range(0, 1, 10));
    // Read after the fill, whose appends move the counter themselves.
    const quint64 revision = series.revision();
    const quint64 edits = series.editRevision();
    // The names must match the rows above: a name without a branch changes nothing, and a row that
    // expects no change would then pass without testing anything.
    if (change == "append") {
        series.append(20, 1);
    } else if (change == "gap") {
        series.appendGap();
    } else if (change == "same time") {
        series.append(9, 5);
    } else if (change == "earlier") {
        // 4.5 lies inside the series, so the samples from 5 to 9 are dropped before it is added,
        // which makes this an edit.
        series.append(4.5, 5);
    } else if (change == "shift") {
        series.shift(2);
    } else if (change == "erase") {
        series.eraseRange(2, 4);
    } else if (change == "move") {
        series.moveTimes(-3);
    } else if (change == "replace") {
        series.replace({ 2.5, 3.5 }, { 1, 2 });
    } else if (change == "decimate") {
        series.decimateByIndex(0, 10, 2);
    } else if (change == "clear") {
        series.clear();
    } else if (change == "nan time") {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("NaN"));
        series.append(qQNaN(), 1);
    } else if (change == "bounds") {
        series.updateBounds();
    }
    // Only the direction is compared, so a single call may advance a counter by more than one.
    QCOMPARE(series.revision() > revision, changed);
    QCOMPARE(series.editRevision() > edits, edited);
}

// Supplies main(). The moc output is included after it because the Q_OBJECT class is defined in a
// source file rather than a header.
QTEST_MAIN(tst_SampleData)
#include "tst_sampledata.moc"
