#include "../filters2support.h"

#include "zel/core/filters/filterbuffer.h"
#include "zel/core/filters/filterlinregslope.h"
#include "zel/core/filters/filtermovingaverage.h"
#include "zel/core/filters/filterrms.h"
#include "zel/core/filters/filterstddev.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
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

enum Kind { Mean, Rms, StdDev, Slope };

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
    setTime(T0 + t);
    return f.filterApply(value, Filter::RawToValue);
}

// Doubles compare with a relative tolerance; NaN equals NaN; invalid equals invalid.
bool close(const QVariant &actual, const QVariant &expected)
{
    if (!expected.isValid() || !actual.isValid())
        return actual.isValid() == expected.isValid();
    if (actual.typeId() != QMetaType::Double)
        return false;
    const double a = actual.toDouble();
    const double e = expected.toDouble();
    if (std::isnan(e))
        return std::isnan(a);
    return std::abs(a - e) <= 1e-9 * std::max(1.0, std::abs(e));
}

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

QList<double> values(const FilterBuffer &f)
{
    QList<double> list;
    for (const auto &sample : f.samples())
        list.append(sample.first);
    return list;
}

} // namespace

Q_DECLARE_METATYPE(Kind)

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
    void inverseAndBasePassThrough();
    void json();
};

void tst_StatFilters::firstSample_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QVariant>("expected");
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
    QTest::newRow("mean-window-2") << Mean << 2.0 << QVariantList { 1, 2, 3, 6 }
                                   << QVariantList { 1.0, 1.5, 2.5, 4.5 };
    QTest::newRow("rms") << Rms << 10.0 << QVariantList { 3, -4 }
                         << QVariantList { 3.0, std::sqrt(12.5) };
    QTest::newRow("stddev") << StdDev << 100.0 << QVariantList { 2, 4, 4, 4, 5, 5, 7, 9 }
                            << QVariantList { NaN, std::sqrt(2.0), std::sqrt(4.0 / 3),
                                              1.0, std::sqrt(1.2), std::sqrt(1.2),
                                              std::sqrt(16.0 / 7), std::sqrt(32.0 / 7) };
    QTest::newRow("slope-line") << Slope << 100.0 << QVariantList { 1, 3, 5, 7 }
                                << QVariantList { 0.0, 2.0, 2.0, 2.0 };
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
    QCOMPARE(values(f), (QList<double> { 6, 7, 8, 9 }));
    COMPARE_CLOSE(feed(f, 5.0, 10), QVariant(8.5));
    // Ten times faster: the window grows to about 20 samples over the next two seconds.
    for (int i = 1; i <= 40; ++i)
        feed(f, 5.0 + 0.05 * i, 0);
    QCOMPARE(f.samples().size(), size_t(40));
    for (int i = 41; i <= 80; ++i)
        feed(f, 5.0 + 0.05 * i, 0);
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
    QCOMPARE(slope.samples().size(), size_t(50));
    QCOMPARE(mean.samples().size(), size_t(50));
    COMPARE_CLOSE(feed(slope, 0, 1), QVariant(NaN));
    COMPARE_CLOSE(feed(mean, 0, 24.5), QVariant(24.5));
}

void tst_StatFilters::periodZeroAlternates()
{
    FilterMovingAverage f(nullptr, nullptr);
    f.setPeriod(0);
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
    QSignalSpy periodChanged(&f, &FilterBuffer::periodChanged);
    f.setPeriod(1);
    f.setPeriod(1);
    QCOMPARE(periodChanged.count(), 1);
    // The new period acts at the next sample, not before.
    QCOMPARE(f.samples().size(), size_t(5));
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
    for (int i = 0; i < 500; ++i)
        out = feed(f, 0.25 * i, 1e6 + 0.001 * 0.25 * i);
    QVERIFY2(std::abs(out.toDouble() - 0.001) < 1e-9, qPrintable(out.toString()));
}

void tst_StatFilters::inverseAndBasePassThrough()
{
    for (Kind kind : { Mean, Rms, StdDev, Slope }) {
        auto f = make(kind);
        feed(*f, 0, 1);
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
        QJsonObject in = json;
        in["@type"] = QString::fromLatin1(type);
        QObject *made = context.constructFromJson(QString(), in, &parent);
        QVERIFY2(made, type);
        QCOMPARE(made->metaObject()->className(), type);
        QCOMPARE(qobject_cast<FilterBuffer *>(made)->period(), 5.0);
    }
    QCOMPARE(JsonTypeMapper::instance()->typeName(&FilterBuffer::staticMetaObject), QString());
}

QTEST_GUILESS_MAIN(tst_StatFilters)
#include "tst_statfilters.moc"
