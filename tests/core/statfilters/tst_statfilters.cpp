/*
 * Checks four filters that reduce a sliding window of time-stamped samples to one number: mean,
 * root mean square, sample standard deviation and regression slope. feed() sets the test clock and
 * then applies the filter, whose base class FilterBuffer holds the window and decides which
 * samples leave it. Small tables pin exact outputs, and long random streams compare the output
 * with reference(), which recomputes it from the samples the filter holds at that moment. That
 * comparison covers the arithmetic but not the choice of samples, so the window rule has tests of
 * its own that look at values() and sample counts. The clock is shared state and is put back after
 * every test.
 */
#include "../filters2support.h"

#include "zel/core/filters/filterbuffer.h"
#include "zel/core/filters/filterlinregslope.h"
#include "zel/core/filters/filtermovingaverage.h"
#include "zel/core/filters/filterrms.h"
#include "zel/core/filters/filterstddev.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <ctime>
#include <limits>
#include <memory>

using namespace zel;
using ztest::ContextFixture;
using ztest::setTime;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();
// Time stamps near today's, so that the slope's centring is exercised.
const double T0 = 1.7e9;

// The order matters: the values index the names in kindName() and the filter array in
// longRunWithLargeOffset().
enum Kind { Mean, Rms, StdDev, Slope };

// The filters get neither parent nor context, so the returned pointer is their only owner.
std::unique_ptr<FilterBuffer> make(Kind kind)
{
    switch (kind) {
    case Mean:
        return std::make_unique<FilterMovingAverage>(nullptr, nullptr);
    case Rms:
        return std::make_unique<FilterRMS>(nullptr, nullptr);
    case StdDev:
        return std::make_unique<FilterStdDev>(nullptr, nullptr);
    case Slope:
        return std::make_unique<FilterLinRegSlope>(nullptr, nullptr);
    }
    return nullptr;
}

// Feeds `value` at time `t` (seconds after T0).
QVariant feed(Filter &f, double t, const QVariant &value)
{
    // Has to come first, as the sample is stamped with the time of the call.
    setTime(T0 + t);
    return f.filterApply(value, Filter::RawToValue);
}

// Doubles compare with a relative tolerance; NaN equals NaN; invalid equals invalid.
bool close(const QVariant &actual, const QVariant &expected)
{
    if (!expected.isValid() || !actual.isValid())
        return actual.isValid() == expected.isValid();
    // A result of another type fails even if its number is right, so text or an integer passed
    // through by mistake does not slip by.
    if (actual.typeId() != QMetaType::Double)
        return false;
    const double a = actual.toDouble();
    const double e = expected.toDouble();
    if (std::isnan(e))
        return std::isnan(a);
    // The tolerance is 1e-9 absolute up to an expected size of 1 and relative above it. A NaN
    // result against a finite number fails here, since comparisons with NaN are false.
    return std::abs(a - e) <= 1e-9 * std::max(1.0, std::abs(e));
}

// A macro and not a function, because QVERIFY2 returns from the function it stands in, and a
// failure has to end the test itself. Both arguments are evaluated once, into a_ and e_: a feed()
// written as an argument adds a sample each time it runs. The do-while makes it one statement, so
// it can be the body of a loop without braces.
#define COMPARE_CLOSE(actual, expected)                                                            \
    do {                                                                                           \
        const QVariant a_ = (actual);                                                              \
        const QVariant e_ = (expected);                                                            \
        QVERIFY2(close(a_, e_),                                                                    \
                 qPrintable(QStringLiteral("%1 != expected %2")                                    \
                                .arg(a_.isValid() ? a_.toString() : "invalid",                     \
                                     e_.isValid() ? e_.toString() : "invalid")));                  \
    } while (false)

// Exposes the window rule of the buffer base, which itself adds nothing in filterApply.
class Window : public FilterBuffer
{
public:
    Window()
        : FilterBuffer(nullptr, nullptr)
    {
    }
    using FilterBuffer::addSample;
};

// Oldest first, in the order of the window, without the time stamps.
QList<double> values(const FilterBuffer &f)
{
    QList<double> list;
    for (const auto &sample : f.samples())
        list.append(sample.first);
    return list;
}

const char *kindName(Kind kind)
{
    static const char *const names[] = { "mean", "rms", "stddev", "slope" };
    return names[kind];
}

// The whole-window formulas, straight from the window that the filter holds: two passes in
// extended precision, the mean first and then the deviations from it.
QVariant reference(Kind kind, const FilterBuffer &f)
{
    using Real = long double;
    const auto &window = f.samples();
    const Real n = Real(window.size());
    // Comes before the check for an empty window because the slope differs from the others there:
    // with no sample or just one it is 0, not an invalid value.
    if (kind == Slope && window.size() < 2)
        return 0.0;
    if (window.empty())
        return {};
    Real sum = 0, sumSquares = 0, timeSum = 0;
    for (const auto &[value, time] : window) {
        sum += value;
        // Widened before the multiplication, so that the product is not first rounded to a double.
        sumSquares += Real(value) * value;
        timeSum += time;
    }
    const Real mean = sum / n;
    const Real meanTime = timeSum / n;
    Real deviations = 0, timeDeviations = 0, cross = 0;
    for (const auto &[value, time] : window) {
        deviations += (value - mean) * (value - mean);
        timeDeviations += (time - meanTime) * (time - meanTime);
        cross += (time - meanTime) * (value - mean);
    }
    switch (kind) {
    case Mean:
        return double(mean);
    case Rms:
        return double(std::sqrt(sumSquares / n));
    case StdDev:
        // Divides by n - 1, the sample form. A single sample gives 0 / 0, the NaN that
        // firstSample() expects.
        return double(std::sqrt(deviations / (n - 1)));
    case Slope:
        // If all samples share one time stamp, both sums are 0 and the slope is NaN.
        return double(cross / timeDeviations);
    }
    return {};
}

// A stream of samples for the comparison with the whole-window formulas: values offset + trend *
// t + noise * u (u uniform in [-1, 1]) every `step` seconds, with the disturbances below.
struct Stream
{
    // The window holds about period / step samples, 50 with the defaults.
    double period = 0.05;
    double step = 0.001;
    double jitter = 0; // each step varies by up to this fraction
    int count = 2000;
    double offset = 0;
    double noise = 1;
    double trend = 0;
    int burst = 1; // samples sharing one time stamp
    // 0 switches this off, and likewise spikeEvery.
    int invalidEvery = 0;
    int spikeEvery = 0; // a sample 1e9 higher
    int jumpAt = -1; // from here on, values are 1e6 higher
    // Takes effect just before this sample is fed. The default of -1, here and in the other fields
    // of this sort, is an index that no sample has.
    int resetAt = -1;
    int periodChangeAt = -1;
    double newPeriod = 0;
    int stepChangeAt = -1;
    double newStep = 0;
    int clockBackAt = -1; // time jumps back by 50 steps
    // Compares every n-th sample and the last one. reference() walks the whole window, so checking
    // each sample of a large window would be slow.
    int checkEvery = 1;
};

} // namespace

Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Stream)

class tst_StatFilters : public QObject
{
    Q_OBJECT

private slots:
    void init() { QTest::failOnWarning(QRegularExpression(".*")); }
    void cleanup() { TimeBase::resetTestClock(); }

    void firstSample_data();
    void firstSample();
    void sequences_data();
    void sequences();
    void windowFollowsSamplingRate();
    void sameTimeStampsAllStay();
    void periodZeroAlternates();
    void rejectedInputs_data();
    void rejectedInputs();
    void resetAndPeriodChange();
    void windowCappedWhenRuleKeepsEverything_data();
    void windowCappedWhenRuleKeepsEverything();
    void slopeIsAccurateAtEpochTimes();
    void matchesWholeWindowFormulas_data();
    void matchesWholeWindowFormulas();
    void longRunWithLargeOffset();
    void inverseAndBasePassThrough();
    void json();
};

void tst_StatFilters::firstSample_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QVariant>("expected");
    // One sample of -3: the root of its square loses the sign, so the next row expects 3.
    QTest::newRow("mean") << Mean << QVariant(-3.0);
    QTest::newRow("rms") << Rms << QVariant(3.0);
    QTest::newRow("stddev") << StdDev << QVariant(NaN);
    QTest::newRow("slope") << Slope << QVariant(0.0);
}

void tst_StatFilters::firstSample()
{
    QFETCH(Kind, kind);
    QFETCH(QVariant, expected);
    auto f = make(kind);
    COMPARE_CLOSE(feed(*f, 0, -3), expected);
    QCOMPARE(f->samples().size(), size_t(1));
}

void tst_StatFilters::sequences_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<double>("period");
    // One sample per second from t = 0; the expected output after each.
    QTest::addColumn<QVariantList>("inputs");
    QTest::addColumn<QVariantList>("expected");

    QTest::newRow("mean") << Mean << 10.0 << QVariantList { 1, 2, 3, 6 }
                          << QVariantList { 1.0, 1.5, 2.0, 3.0 };
    // A sample leaves once its age reaches the period. At t = 2 the 1 from t = 0 is exactly 2 s
    // old and goes, which leaves (2 + 3) / 2 = 2.5.
    QTest::newRow("mean-window-2") << Mean << 2.0 << QVariantList { 1, 2, 3, 6 }
                                   << QVariantList { 1.0, 1.5, 2.5, 4.5 };
    // (9 + 16) / 2 = 12.5.
    QTest::newRow("rms") << Rms << 10.0 << QVariantList { 3, -4 }
                         << QVariantList { 3.0, std::sqrt(12.5) };
    // After 2 and 4 the mean is 3 and the squared deviations add up to 2, divided by 2 - 1. After
    // all eight the mean is 5 and the sum 32, divided by 7.
    QTest::newRow("stddev") << StdDev << 100.0 << QVariantList { 2, 4, 4, 4, 5, 5, 7, 9 }
                            << QVariantList { NaN, std::sqrt(2.0), std::sqrt(4.0 / 3),
                                              1.0, std::sqrt(1.2), std::sqrt(1.2),
                                              std::sqrt(16.0 / 7), std::sqrt(32.0 / 7) };
    QTest::newRow("slope-line") << Slope << 100.0 << QVariantList { 1, 3, 5, 7 }
                                << QVariantList { 0.0, 2.0, 2.0, 2.0 };
    // Around the mean time 1 and the mean value 1 the products are 1, 0 and 0, and the squared
    // time deviations add up to 2, so the slope is 0.5.
    QTest::newRow("slope-scatter") << Slope << 100.0 << QVariantList { 0, 2, 1 }
                                   << QVariantList { 0.0, 2.0, 0.5 };
}

void tst_StatFilters::sequences()
{
    QFETCH(Kind, kind);
    QFETCH(double, period);
    QFETCH(QVariantList, inputs);
    QFETCH(QVariantList, expected);
    auto f = make(kind);
    f->setPeriod(period);
    for (int i = 0; i < inputs.size(); ++i)
        COMPARE_CLOSE(feed(*f, i, inputs[i]), expected[i]);
}

void tst_StatFilters::windowFollowsSamplingRate()
{
    FilterMovingAverage f(nullptr, nullptr);
    QCOMPARE(f.period(), 2.0);
    // Every 0.5 s: the window settles at 4 samples.
    for (int i = 0; i < 10; ++i)
        feed(f, 0.5 * i, i);
    // The last sample came at t = 4.5. The 5 from t = 2.5 has reached the age of 2 s and is gone,
    // while the 6 from t = 3 is 1.5 s old and stays.
    QCOMPARE(values(f), (QList<double> { 6, 7, 8, 9 }));
    COMPARE_CLOSE(feed(f, 5.0, 10), QVariant(8.5));
    // Ten times faster: the window grows to about 20 samples over the next two seconds.
    for (int i = 1; i <= 40; ++i)
        feed(f, 5.0 + 0.05 * i, 0);
    // 2 s at one sample per 0.05 s make 40. At t = 7 the 10 fed at t = 5 has just reached the
    // period and left.
    QCOMPARE(f.samples().size(), size_t(40));
    for (int i = 41; i <= 80; ++i)
        feed(f, 5.0 + 0.05 * i, 0);
    // At a steady rate one sample leaves for each that comes.
    QCOMPARE(f.samples().size(), size_t(40));
}

void tst_StatFilters::sameTimeStampsAllStay()
{
    FilterLinRegSlope slope(nullptr, nullptr);
    FilterMovingAverage mean(nullptr, nullptr);
    for (int i = 0; i < 50; ++i) {
        feed(slope, 0, i);
        feed(mean, 0, i);
    }
    // Every age is 0 and so below the default period of 2 s; nothing leaves.
    QCOMPARE(slope.samples().size(), size_t(50));
    QCOMPARE(mean.samples().size(), size_t(50));
    // Without any spread in time the slope is 0 / 0.
    COMPARE_CLOSE(feed(slope, 0, 1), QVariant(NaN));
    // The values 0 to 49 have the mean 24.5, and one more sample of that size does not move it.
    COMPARE_CLOSE(feed(mean, 0, 24.5), QVariant(24.5));
}

void tst_StatFilters::periodZeroAlternates()
{
    FilterMovingAverage f(nullptr, nullptr);
    f.setPeriod(0);
    // A sample fed to an empty window stays and is its own mean. The next call leaves the window
    // empty, the new sample included, because an age of 0 is not below a period of 0, and the mean
    // of nothing is an invalid value. The third call finds an empty window again, so the pattern
    // repeats every two calls.
    COMPARE_CLOSE(feed(f, 0, 5), QVariant(5.0));
    COMPARE_CLOSE(feed(f, 1, 6), QVariant());
    COMPARE_CLOSE(feed(f, 2, 7), QVariant(7.0));
    COMPARE_CLOSE(feed(f, 3, 8), QVariant());
}

void tst_StatFilters::rejectedInputs_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QVariant>("whenEmpty");
    QTest::addColumn<QVariant>("afterOne");
    // A rejected input still gets an answer, worked out from the samples already held. An empty
    // window gives an invalid value, except for the slope, which gives 0.
    QTest::newRow("mean") << Mean << QVariant() << QVariant(4.0);
    QTest::newRow("rms") << Rms << QVariant() << QVariant(4.0);
    QTest::newRow("stddev") << StdDev << QVariant() << QVariant(NaN);
    QTest::newRow("slope") << Slope << QVariant(0.0) << QVariant(0.0);
}

void tst_StatFilters::rejectedInputs()
{
    QFETCH(Kind, kind);
    QFETCH(QVariant, whenEmpty);
    QFETCH(QVariant, afterOne);
    auto f = make(kind);
    // Long enough that the 4 fed at 1 s is still held at 3 s; with the default of 2 s it would
    // just have left.
    f->setPeriod(100);
    const QVariantList rejected { QVariant(), QVariant("abc"), QVariant(NaN), QVariant(Inf),
                                  QVariant(-Inf) };
    for (const QVariant &v : rejected)
        COMPARE_CLOSE(feed(*f, 0, v), whenEmpty);
    QCOMPARE(f->samples().size(), size_t(0));

    feed(*f, 1, 4);
    for (const QVariant &v : rejected)
        COMPARE_CLOSE(feed(*f, 2, v), afterOne);
    QCOMPARE(values(*f), QList<double> { 4 });
    // Numeric text counts as a number.
    feed(*f, 3, "6");
    QCOMPARE(values(*f), (QList<double> { 4, 6 }));
}

void tst_StatFilters::resetAndPeriodChange()
{
    FilterMovingAverage f(nullptr, nullptr);
    f.setPeriod(100);
    for (int i = 0; i < 5; ++i)
        feed(f, i, i);
    // Attached after the first setPeriod(), so it counts only the two calls below, and the second
    // of those changes nothing.
    QSignalSpy periodChanged(&f, &FilterBuffer::periodChanged);
    f.setPeriod(1);
    f.setPeriod(1);
    QCOMPARE(periodChanged.count(), 1);
    // The new period acts at the next sample, not before.
    QCOMPARE(f.samples().size(), size_t(5));
    // Now the period of 1 applies: even the sample from t = 4 is exactly 1 s old and goes, which
    // leaves only the new one.
    feed(f, 5, 5);
    QCOMPARE(values(f), QList<double> { 5 });

    f.resetState();
    QCOMPARE(f.samples().size(), size_t(0));
    COMPARE_CLOSE(feed(f, 6, 9), QVariant(9.0));
}

void tst_StatFilters::windowCappedWhenRuleKeepsEverything_data()
{
    QTest::addColumn<double>("period");
    QTest::addColumn<double>("step"); // seconds between samples
    // Three cases in which no sample grows old enough to leave: a negative period keeps them all,
    // a clock running backwards gives the held samples negative ages, and with a standing clock
    // all ages stay 0. Only the cap on the count then limits the window.
    QTest::newRow("negative-period") << -1.0 << 1.0;
    QTest::newRow("clock-backwards") << 2.0 << -1.0;
    QTest::newRow("same-time") << 2.0 << 0.0;
}

void tst_StatFilters::windowCappedWhenRuleKeepsEverything()
{
    QFETCH(double, period);
    QFETCH(double, step);
    Window w;
    w.setPeriod(period);
    for (int i = 0; i < 10; ++i) {
        setTime(T0 + step * i);
        QVERIFY(w.addSample(i));
    }
    QCOMPARE(w.samples().size(), size_t(10));

    // Brings the total to maxSamples + 5. The values count up from 0, so the five pushed out are 0
    // to 4 and the front has to be 5.
    const qsizetype extra = FilterBuffer::maxSamples - 10 + 5;
    for (qsizetype i = 0; i < extra; ++i) {
        setTime(T0 + step * double(10 + i));
        w.addSample(double(10 + i));
    }
    QCOMPARE(qsizetype(w.samples().size()), FilterBuffer::maxSamples);
    // The oldest went first.
    QCOMPARE(w.samples().front().first, 5.0);
}

void tst_StatFilters::slopeIsAccurateAtEpochTimes()
{
    FilterLinRegSlope f(nullptr, nullptr);
    f.setPeriod(1000);
    // 0.001 units per second on top of a large offset, sampled at millisecond-rounded times.
    QVariant out;
    // The value rises by only about 0.125 over the whole run. A raw product of time and value is
    // near 1.7e15, where doubles lie 0.25 apart, so a slope taken from such products without
    // centring would lose accuracy.
    for (int i = 0; i < 500; ++i)
        out = feed(f, 0.25 * i, 1e6 + 0.001 * 0.25 * i);
    // The bound is one millionth of the slope.
    QVERIFY2(std::abs(out.toDouble() - 0.001) < 1e-9, qPrintable(out.toString()));
}

void tst_StatFilters::matchesWholeWindowFormulas_data()
{
    // Each row names only the fields it changes and leaves the rest at the defaults of Stream. The
    // names have to follow the order of declaration in the struct.
    QTest::addColumn<Stream>("stream");
    QTest::newRow("window-1") << Stream { .period = 0.001, .count = 300 };
    QTest::newRow("window-2") << Stream { .period = 0.002, .count = 300 };
    QTest::newRow("window-5") << Stream { .period = 0.005, .count = 300 };
    QTest::newRow("window-5000") << Stream { .period = 5.0, .count = 12000, .checkEvery = 53 };
    QTest::newRow("offset-and-trend")
        << Stream { .count = 3000, .offset = 1e4, .noise = 0.01, .trend = 3 };
    QTest::newRow("jittered-times") << Stream { .jitter = 0.9 };
    // The window shrinks from about 0.5 / 0.001 = 500 samples to 0.5 / 0.02 = 25 as the old ones
    // age out; the next row goes the other way.
    QTest::newRow("rate-drops") << Stream { .period = 0.5, .stepChangeAt = 1000, .newStep = 0.02 };
    QTest::newRow("rate-rises")
        << Stream { .period = 0.5, .step = 0.02, .stepChangeAt = 500, .newStep = 0.001 };
    QTest::newRow("invalid-inputs") << Stream { .invalidEvery = 7 };
    // Spikes are 97 samples apart and the window holds about 50, so there are stretches without
    // one. There the result has to be exact again, with no rounding error left behind by the 1e9.
    QTest::newRow("spikes") << Stream { .spikeEvery = 97 };
    QTest::newRow("jump") << Stream { .count = 3000, .noise = 1e-3, .jumpAt = 1000 };
    QTest::newRow("reset") << Stream { .resetAt = 1000 };
    // Many samples leave in one call here: the window goes from about 1000 to about 20 at the
    // change.
    QTest::newRow("period-shrinks")
        << Stream { .period = 1.0, .periodChangeAt = 1500, .newPeriod = 0.02 };
    QTest::newRow("period-grows")
        << Stream { .period = 0.02, .periodChangeAt = 500, .newPeriod = 1.0 };
    QTest::newRow("period-zero") << Stream { .period = 0, .count = 100 };
    // Until the fifth sample the window has a single time stamp, so the expected slope goes from 0
    // for one sample to NaN.
    QTest::newRow("shared-time-stamps") << Stream { .period = 0.003, .burst = 4 };
    // The jump is as long as the default period, 50 steps of 0.001 s, so samples already held lie
    // ahead of the clock for a while.
    QTest::newRow("clock-backwards") << Stream { .clockBackAt = 700 };
}

void tst_StatFilters::matchesWholeWindowFormulas()
{
    QFETCH(Stream, stream);
    const QVariantList invalid { QVariant(NaN), QVariant(), QVariant(Inf), QVariant("abc") };
    for (Kind kind : { Mean, Rms, StdDev, Slope }) {
        auto f = make(kind);
        f->setPeriod(stream.period);
        // A fixed seed, set anew for each kind: all four see the same stream, and a failure can be
        // repeated.
        QRandomGenerator random(20261217);
        const auto uniform = [&random] { return 2 * random.generateDouble() - 1; };
        double t = 0;
        for (int i = 0; i < stream.count; ++i) {
            if (i == stream.resetAt)
                f->resetState();
            if (i == stream.periodChangeAt)
                f->setPeriod(stream.newPeriod);
            // Time moves only at multiples of `burst`: with 4, samples 0 to 3 share a stamp and
            // sample 4 gets the next. The jitter of 0.9 scales a step by 0.1 to 1.9, so time still
            // runs forward.
            if (i > 0 && i % stream.burst == 0) {
                const double step = stream.stepChangeAt >= 0 && i >= stream.stepChangeAt
                    ? stream.newStep
                    : stream.step;
                t += step * (1 + stream.jitter * uniform());
            }
            if (i == stream.clockBackAt)
                t -= 50 * stream.step;
            QVariant value = stream.offset + stream.trend * t + stream.noise * uniform();
            if (stream.jumpAt >= 0 && i >= stream.jumpAt)
                value = value.toDouble() + 1e6;
            if (stream.spikeEvery && i % stream.spikeEvery == 0)
                value = value.toDouble() + 1e9;
            // Stands last so that it replaces whatever was built above. Index 0 counts as well, so
            // the stream starts with a rejected input, and later ones cycle through the four kinds
            // of invalid value.
            if (stream.invalidEvery && i % stream.invalidEvery == 0)
                value = invalid[(i / stream.invalidEvery) % invalid.size()];
            // Runs for every sample, even where the comparison is skipped, because the filter's
            // state builds on all of them.
            const QVariant out = feed(*f, t, value);
            if (i % stream.checkEvery != 0 && i != stream.count - 1)
                continue;
            // Taken after feed(), so the window already includes the new sample and the effect of
            // any reset or period change.
            const QVariant expected = reference(kind, *f);
            QVERIFY2(close(out, expected),
                     qPrintable(QStringLiteral("%1, sample %2 (window %3): %4 != expected %5")
                                    .arg(kindName(kind))
                                    .arg(i)
                                    .arg(f->samples().size())
                                    .arg(out.isValid() ? out.toString() : "invalid",
                                         expected.isValid() ? expected.toString() : "invalid")));
        }
    }
}

void tst_StatFilters::longRunWithLargeOffset()
{
    // A million samples of 1e6 with noise of 1e-3 and a slow trend through a 5,000-sample
    // window: running sums that drifted, or cancelled against the offset, would show here.
    std::unique_ptr<FilterBuffer> filters[] = { make(Mean), make(Rms), make(StdDev), make(Slope) };
    for (auto &f : filters)
        f->setPeriod(5.0);
    QRandomGenerator random(7);
    const int count = 1000000;
    for (int i = 0; i < count; ++i) {
        const double t = 0.001 * i;
        const double value = 1e6 + 1e-4 * t + 1e-3 * (2 * random.generateDouble() - 1);
        // Set once per sample, so all four filters store the same time stamp.
        setTime(T0 + t);
        // The first check falls on sample 20010, long after the window has filled, so the exact
        // size of 5000 can be asked for. With the last sample there are 50 checks for each filter.
        const bool check = i % 20011 == 20010 || i == count - 1;
        for (Kind kind : { Mean, Rms, StdDev, Slope }) {
            FilterBuffer &f = *filters[kind];
            const double out = f.filterApply(value, Filter::RawToValue).toDouble();
            if (!check)
                continue;
            QCOMPARE(f.samples().size(), size_t(5000));
            const double expected = reference(kind, f).toDouble();
            // Purely relative, without the floor of 1 that close() has: the standard deviation and
            // the slope are below 1e-3 here, and an absolute 1e-9 would be a much weaker test for
            // them.
            QVERIFY2(std::abs(out - expected) <= 1e-9 * std::abs(expected),
                     qPrintable(QStringLiteral("%1, sample %2: %3 != expected %4")
                                    .arg(kindName(kind))
                                    .arg(i)
                                    .arg(out, 0, 'g', 17)
                                    .arg(expected, 0, 'g', 17)));
        }
    }
}

void tst_StatFilters::inverseAndBasePassThrough()
{
    for (Kind kind : { Mean, Rms, StdDev, Slope }) {
        auto f = make(kind);
        feed(*f, 0, 1);
        // The inverse hands its input back at either stage, and the count below shows that it adds
        // no sample.
        for (Filter::Direction stage : { Filter::RawToValue, Filter::ValueToRaw })
            QCOMPARE(f->filterInverse(QVariant("x"), stage), QVariant("x"));
        QCOMPARE(f->samples().size(), size_t(1));
    }
    FilterBuffer base(nullptr, nullptr);
    QCOMPARE(base.filterApply(QVariant(2.5)), QVariant(2.5));
    QCOMPARE(base.samples().size(), size_t(0));
}

void tst_StatFilters::json()
{
    ContextFixture fx;
    JsonContext context(&fx.factories);
    FilterStdDev f(nullptr, &fx.context);
    f.setObjectName("noise");
    f.setPeriod(5);
    const QJsonObject json = context.toJson(&f).toObject();
    QCOMPARE(json, QJsonDocument::fromJson(
                       R"({"@type": "zel::FilterStdDev", "objectName": "noise", "period": 5})")
                       .object());

    QObject parent;
    for (const char *type : { "zel::FilterMovingAverage", "zel::FilterRMS", "zel::FilterStdDev",
                              "zel::FilterLinRegSlope" }) {
        // Only the type changes from round to round. The period is a property of the shared base,
        // so the same object fits all four kinds.
        QJsonObject in = json;
        in["@type"] = QString::fromLatin1(type);
        QObject *made = context.constructFromJson(QString(), in, &parent);
        QVERIFY2(made, type);
        // Compares the exact class, which the cast to the base class below would not tell apart.
        QCOMPARE(made->metaObject()->className(), type);
        QCOMPARE(qobject_cast<FilterBuffer *>(made)->period(), 5.0);
    }
    // The shared base has no type name of its own, unlike the four kinds above.
    QCOMPARE(JsonTypeMapper::instance()->typeName(&FilterBuffer::staticMetaObject), QString());
}

QTEST_GUILESS_MAIN(tst_StatFilters)
#include "tst_statfilters.moc"
