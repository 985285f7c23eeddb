/*
 * Drives a rate-limiting filter with a test clock and checks its output at chosen moments. Most
 * tests go through feed(), which sets the clock to T0 plus an offset and then applies the filter
 * in the ValueToRaw direction; each output depends on the clock and on the calls before it, so the
 * order of steps matters. ramps() plays tables of such steps, while the other tests take the curve
 * functions alone, the inverse, reset, settings, signals, JSON and a parameter's filter chain. The
 * test clock is shared state, so cleanup() puts it back after every test.
 */
#include "../filters2support.h"

#include "zel/core/filters/curvefunction.h"
#include "zel/core/filters/filterslewrate.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using namespace zel;
using ztest::ContextFixture;
using ztest::setTime;

namespace {

const double NaN = std::numeric_limits<double>::quiet_NaN();
const double Inf = std::numeric_limits<double>::infinity();
// Near 1.7e9 doubles lie about 2.4e-7 apart, coarser than the 1e-9 tolerance of same(). The step
// times are therefore whole numbers or binary fractions such as 2.5 and 5.75, which add to T0
// exactly; a time such as 0.1 would be rounded and could fail a correct ramp.
const double T0 = 1.7e9;

struct Step
{
    double t; // seconds after T0
    // A QVariant, so that a row can also feed text or an invalid value.
    QVariant in;
    QVariant out;
};
using Steps = QList<Step>;

// The defaults equal those of a new filter, which properties() checks, so a row with Settings {}
// runs the filter as it is made.
struct Settings
{
    double up = 1;
    double down = 1;
    FilterSlewRate::Curve curve = FilterSlewRate::Linear;
    bool zeroIsZero = true;
};

// The clock is set first because the output is worked out for the time at which the filter is
// called. ValueToRaw is the direction of a written setpoint.
QVariant feed(FilterSlewRate &f, double t, const QVariant &in)
{
    setTime(T0 + t);
    return f.filterApply(in, Filter::ValueToRaw);
}

// Types have to agree first, so an integer 10 does not pass for the double 10.0. Two NaN count as
// equal, which == would deny. `b` is the expected value and sets the scale of the tolerance once
// it exceeds 1.
bool same(const QVariant &a, const QVariant &b)
{
    if (a.typeId() != b.typeId())
        return false;
    if (a.typeId() == QMetaType::Double) {
        const double x = a.toDouble();
        const double y = b.toDouble();
        return (std::isnan(x) && std::isnan(y))
            || std::abs(x - y) <= 1e-9 * std::max(1.0, std::abs(y));
    }
    return a == b;
}

// The debug form shows the type with the value, so the text "4" and the number 4 differ in a
// failure message. The temporary QDebug ends with its statement, so the text is complete before it
// is converted.
QByteArray describe(const QVariant &v)
{
    QString text;
    QDebug(&text) << v;
    return text.toUtf8();
}

} // namespace

Q_DECLARE_METATYPE(Steps)
Q_DECLARE_METATYPE(Settings)

class tst_SlewRate : public QObject
{
    Q_OBJECT

private slots:
    void init() { QTest::failOnWarning(QRegularExpression(".*")); }
    void cleanup() { TimeBase::resetTestClock(); }

    void curves_data();
    void curves();
    void ramps_data();
    void ramps();
    void inverse();
    void resetDropsTheRampOnly();
    void settingsActOnTheNextRamp();
    void properties();
    void json();
    void rampsAWrittenSetpointInAChain();
};

void tst_SlewRate::curves_data()
{
    QTest::addColumn<bool>("smooth");
    QTest::addColumn<QList<double>>("ramp"); // x0, y0, x1, y1
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("expected");

    // Rises from 2 to 6 while x goes from 10 to 14, one unit per unit, so x = 11 gives 3. Outside
    // that range the nearer end value holds.
    const QList<double> r { 10, 2, 14, 6 };
    QTest::newRow("linear-before") << false << r << 9.0 << 2.0;
    QTest::newRow("linear-start") << false << r << 10.0 << 2.0;
    QTest::newRow("linear-quarter") << false << r << 11.0 << 3.0;
    QTest::newRow("linear-end") << false << r << 14.0 << 6.0;
    QTest::newRow("linear-after") << false << r << 20.0 << 6.0;
    // With u = 1/4, 10u^3 - 15u^4 + 6u^5 = 0.15625 - 0.05859375 + 0.005859375 = 0.103515625. The
    // simpler 3u^2 - 2u^3 would give 0.15625, so this row tells the two apart; at one half they
    // agree.
    QTest::newRow("smooth-quarter") << true << QList<double> { 0, 0, 4, 1 } << 1.0 << 0.103515625;
    QTest::newRow("smooth-half") << true << r << 12.0 << 4.0;
    QTest::newRow("smooth-three-quarters")
        << true << QList<double> { 0, 0, 4, 1 } << 3.0 << 1 - 0.103515625;
    QTest::newRow("smooth-falling") << true << QList<double> { 0, 8, 2, 4 } << 1.0 << 6.0;
    // A ramp without a positive length answers its end value for any x, even for 0, which lies
    // before the start at 5. The next row asks the same of a NaN end.
    QTest::newRow("zero-duration") << false << QList<double> { 5, 1, 5, 9 } << 0.0 << 9.0;
    QTest::newRow("nan-duration") << true << QList<double> { 5, 1, NaN, 9 } << 0.0 << 9.0;
    // However large x gets, it is no measurable part of an endless ramp, so the start value stays.
    QTest::newRow("infinite-duration") << false << QList<double> { 5, 1, Inf, 9 } << 1e9 << 1.0;
}

void tst_SlewRate::curves()
{
    QFETCH(bool, smooth);
    QFETCH(QList<double>, ramp);
    QFETCH(double, x);
    QFETCH(double, expected);
    std::unique_ptr<CurveFunction> c;
    if (smooth)
        c = std::make_unique<SmoothCurve>(ramp[0], ramp[1], ramp[2], ramp[3]);
    else
        c = std::make_unique<LinearCurve>(ramp[0], ramp[1], ramp[2], ramp[3]);
    QCOMPARE(c->evaluate(x), expected);
}

void tst_SlewRate::ramps_data()
{
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<Steps>("steps");

    // The first input starts a ramp from 0 and so answers 0. At 1 per second the way to 10 takes
    // 10 s: 4 after 4 s, then 10 from the end on.
    QTest::newRow("defaults-linear-10s")
        << Settings {}
        << Steps { { 0, 10, 0.0 }, { 4, 10, 4.0 }, { 10, 10, 10.0 }, { 12, 10, 10.0 } };
    // Up takes 10 / 2 = 5 s. The new target at t = 5 starts a ramp down from 10 at 1 per second,
    // so 2.5 s later the output is 7.5.
    QTest::newRow("up-2-down-1") << Settings { 2, 1 }
                                 << Steps { { 0, 10, 0.0 }, { 2.5, 10, 5.0 }, { 5, 10, 10.0 },
                                            { 5, 5, 10.0 }, { 7.5, 5, 7.5 },  { 10, 5, 5.0 } };
    // A quarter of the way in time gives 10 * 0.103515625, the value from curves_data().
    QTest::newRow("smoothstep") << Settings {
        1, 1, FilterSlewRate::Smoothstep
    } << Steps { { 0, 10, 0.0 }, { 2.5, 10, 1.03515625 }, { 5, 10, 5.0 }, { 10, 10, 10.0 } };
    // Without the special case for 0 the way down would take seconds at 1 per second.
    QTest::newRow("zero-at-once-mid-ramp")
        << Settings {} << Steps { { 0, 10, 0.0 }, { 4, 10, 4.0 }, { 4.5, 0, 0.0 }, { 5, 0, 0.0 } };
    QTest::newRow("zero-ramps-without-zeroIsZero")
        << Settings { 1, 1, FilterSlewRate::Linear, false }
        << Steps { { 0, 4, 0.0 }, { 4, 4, 4.0 }, { 4, 0, 4.0 }, { 5, 0, 3.0 }, { 8, 0, 0.0 } };
    // The ramp counts from the moment the target changes, t = 1, and not from the first call, so t
    // = 2 gives 1.
    QTest::newRow("zero-from-start-with-zeroIsZero")
        << Settings {} << Steps { { 0, 0, 0.0 }, { 1, 3, 0.0 }, { 2, 3, 1.0 } };
    QTest::newRow("new-target-mid-ramp-starts-from-output")
        << Settings {} << Steps { { 0, 10, 0.0 }, { 4, 10, 4.0 }, { 4, 2, 4.0 },
                                  { 5, 2, 3.0 },  { 6, 2, 2.0 },  { 9, 2, 2.0 } };
    QTest::newRow("target-equal-to-output-at-once")
        << Settings {} << Steps { { 0, 10, 0.0 }, { 4, 10, 4.0 }, { 4, 4, 4.0 }, { 6, 4, 4.0 } };
    // A rate of 0 makes the upward ramp endless. The rates are separate, so the way down to -3
    // still moves, by 1.5 in 1.5 s.
    QTest::newRow("zero-rate-holds")
        << Settings { 0, 1 }
        << Steps { { 0, 10, 0.0 }, { 100, 10, 0.0 }, { 100, -3, 0.0 }, { 101.5, -3, -1.5 } };
    // The two odd inputs come back unchanged and leave the ramp's start and target alone: at t = 4
    // the output is 4, as if they had not been fed.
    QTest::newRow("non-number-passes-ramp-goes-on")
        << Settings {}
        << Steps {
               { 0, 10, 0.0 }, { 2, "abc", "abc" }, { 3, QVariant(), QVariant() }, { 4, 10, 4.0 }
           };
    QTest::newRow("numeric-text-counts")
        << Settings {} << Steps { { 0, "10", 0.0 }, { 4, "10", 4.0 } };
    // NaN is passed on and becomes the last output. No ramp can start from it, so the next number
    // is taken at once.
    QTest::newRow("nan-then-number-at-once")
        << Settings {} << Steps { { 0, 10, 0.0 }, { 2, NaN, NaN }, { 3, 7, 7.0 }, { 4, 7, 7.0 } };
    QTest::newRow("infinite-target-holds")
        << Settings {} << Steps { { 0, Inf, 0.0 }, { 1e6, Inf, 0.0 } };
}

void tst_SlewRate::ramps()
{
    QFETCH(Settings, settings);
    QFETCH(Steps, steps);
    FilterSlewRate f(nullptr, nullptr);
    // All settings come before the first feed(), since a ramp keeps the ones it started with; see
    // settingsActOnTheNextRamp().
    f.setMaxChangeUpPerSec(settings.up);
    f.setMaxChangeDownPerSec(settings.down);
    f.setCurve(settings.curve);
    f.setZeroIsZero(settings.zeroIsZero);
    for (const Step &step : steps) {
        const QVariant out = feed(f, step.t, step.in);
        QVERIFY2(same(out, step.out),
                 QByteArray("at t=" + QByteArray::number(step.t) + ": " + describe(out)
                            + " != expected " + describe(step.out))
                     .constData());
    }
}

void tst_SlewRate::inverse()
{
    FilterSlewRate f(nullptr, nullptr);
    // Before any input the remembered setpoint is 0, and that is the answer, not the 3.0 passed
    // in.
    QCOMPARE(f.filterInverse(QVariant(3.0), Filter::RawToValue), QVariant(0.0));
    feed(f, 0, 10);
    feed(f, 4, 10);
    // Reading back shows the setpoint, not the ramped value.
    QCOMPARE(f.filterInverse(QVariant(4.0), Filter::RawToValue), QVariant(10.0));
    QCOMPARE(f.filterInverse(QVariant("x"), Filter::ValueToRaw), QVariant("x"));
    // The inverse does not move the ramp.
    QCOMPARE(feed(f, 5, 10), QVariant(5.0));
}

void tst_SlewRate::resetDropsTheRampOnly()
{
    FilterSlewRate f(nullptr, nullptr);
    feed(f, 0, 10);
    QCOMPARE(feed(f, 4, 10), QVariant(4.0));
    f.resetState();
    // Unchanged input: the target at once.
    QCOMPARE(feed(f, 5, 10), QVariant(10.0));

    // Goes from 10 towards 20, so one second later the output is 11. The reset drops this ramp but
    // keeps the 11, and the change to 15 climbs from there: 12 after another second.
    feed(f, 6, 20);
    QCOMPARE(feed(f, 7, 20), QVariant(11.0));
    f.resetState();
    // Changed input: a new ramp from the last output.
    QCOMPARE(feed(f, 8, 15), QVariant(11.0));
    QCOMPARE(feed(f, 9, 15), QVariant(12.0));
}

void tst_SlewRate::settingsActOnTheNextRamp()
{
    FilterSlewRate f(nullptr, nullptr);
    feed(f, 0, 10);
    f.setMaxChangeUpPerSec(10);
    f.setCurve(FilterSlewRate::Smoothstep);
    QCOMPARE(feed(f, 5, 10), QVariant(5.0)); // still linear, 1 per second
    QCOMPARE(feed(f, 5, 20), QVariant(5.0));
    // 0.75 s is half of the ramp, where the smooth curve also stands at one half: 5 + 7.5 = 12.5.
    QCOMPARE(feed(f, 5.75, 20), QVariant(5.0 + 15 * 0.5)); // smooth, 1.5 s long
}

void tst_SlewRate::properties()
{
    FilterSlewRate f(nullptr, nullptr);
    QCOMPARE(f.zeroIsZero(), true);
    QCOMPARE(f.maxChangeUpPerSec(), 1.0);
    QCOMPARE(f.maxChangeDownPerSec(), 1.0);
    QCOMPARE(f.curve(), FilterSlewRate::Linear);

    QSignalSpy zero(&f, &FilterSlewRate::zeroIsZeroChanged);
    QSignalSpy up(&f, &FilterSlewRate::maxChangeUpPerSecChanged);
    QSignalSpy down(&f, &FilterSlewRate::maxChangeDownPerSecChanged);
    QSignalSpy curve(&f, &FilterSlewRate::curveChanged);
    // The second pass sets the same values again, and a setter that sees no change has to stay
    // silent. Only the NaN, unequal to itself, is announced twice.
    for (int i = 0; i < 2; ++i) {
        f.setZeroIsZero(false);
        f.setMaxChangeUpPerSec(3);
        f.setMaxChangeDownPerSec(NaN); // NaN always counts as a change
        f.setCurve(FilterSlewRate::Smoothstep);
    }
    QCOMPARE(zero.count(), 1);
    QCOMPARE(up.count(), 1);
    QCOMPARE(down.count(), 2);
    QCOMPARE(curve.count(), 1);
}

void tst_SlewRate::json()
{
    ContextFixture fx;
    JsonContext context(&fx.factories);
    FilterSlewRate f(nullptr, &fx.context);
    f.setObjectName("ramp");
    f.setCurve(FilterSlewRate::Smoothstep);
    f.setMaxChangeUpPerSec(2.5);
    f.setZeroIsZero(false);
    // The curve is written by name and not by number, and a setting left at its default, the
    // downward rate, is written too.
    const QJsonObject json = f.toJson(&context).toObject();
    QCOMPARE(json,
             QJsonDocument::fromJson(R"({"objectName": "ramp", "zeroIsZero": false,
                 "maxChangeUpPerSec": 2.5, "maxChangeDownPerSec": 1, "curve": "Smoothstep"})")
                 .object());

    FilterSlewRate g(nullptr, &fx.context);
    g.fromJson(json, &context);
    QCOMPARE(g.curve(), FilterSlewRate::Smoothstep);
    QCOMPARE(g.maxChangeUpPerSec(), 2.5);
    QCOMPARE(g.zeroIsZero(), false);

    // A file names the kind by its type; reading it makes the filter with these settings.
    const QJsonValue typed = context.toJson(&f);
    QCOMPARE(typed.toObject().value("@type"), QJsonValue("zel::FilterSlewRate"));
    QObject parent;
    auto *made
        = qobject_cast<FilterSlewRate *>(context.constructFromJson(QString(), typed, &parent));
    QVERIFY(made);
    QCOMPARE(made->curve(), FilterSlewRate::Smoothstep);
    QCOMPARE(made->maxChangeUpPerSec(), 2.5);
    QCOMPARE(made->zeroIsZero(), false);

    // An unknown curve name leaves the curve alone.
    g.fromJson(QJsonDocument::fromJson(R"({"curve": "Cubic"})").object(), &context);
    QCOMPARE(g.curve(), FilterSlewRate::Smoothstep);

    // A curve number outside the enumeration makes no ramp: the target is reached at once.
    g.fromJson(QJsonDocument::fromJson(R"({"curve": 7})").object(), &context);
    QCOMPARE(int(g.curve()), 7);
    // A working ramp would answer 0 to its first input, as the first row of ramps_data() shows.
    QCOMPARE(feed(g, 0, 10), QVariant(10.0));
}

void tst_SlewRate::rampsAWrittenSetpointInAChain()
{
    ContextFixture fx;
    Parameter p(&fx.context);
    FilterChain *chain = ztest::chainOf(p);
    chain->setDirection(Filter::ValueToRaw);
    chain->setApplyInterval(0);
    chain->filters()->append(new FilterSlewRate(nullptr, &fx.context));

    setTime(T0);
    // Writing the value runs the chain once at T0, which starts the ramp, so the raw value is
    // still 0.
    p.assignValue(10, Parameter::WfDefault);
    QCOMPARE(p.raw(), QVariant(0.0));
    // Reading back shows the setpoint, not the ramped raw value.
    QCOMPARE(p.value(), QVariant(10.0));

    // Each re-run of the chain moves the raw value along the ramp.
    for (double t : { 4.0, 10.0 }) {
        // The clock has to move before the chain runs again. From 0 at 1 per second the raw value
        // equals the elapsed time, so t is also the expected result.
        setTime(T0 + t);
        chain->updateApplyNow();
        QCOMPARE(p.raw(), QVariant(t));
        QCOMPARE(p.value(), QVariant(10.0));
    }
}

QTEST_GUILESS_MAIN(tst_SlewRate)
#include "tst_slewrate.moc"
