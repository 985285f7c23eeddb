/*
 * Runs a TimerComponent on a Parameter and checks which elapsed times it writes, on which side of
 * the filter chain, and when it is the active value source. Time comes from a test clock that is
 * set to 1000 before each test, moved by setTime and removed afterwards, so durations compare
 * exactly. Updates are triggered by calling the component's update method through tick instead of
 * waiting for the interval. Later tests cover device writes, competing sources and JSON storage.
 */
#include "../paramtestsupport.h"

#include "zel/core/filters/filterchain.h"
#include "zel/core/param/timercomponent.h"
#include "zel/core/param/valuesource.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace zel;
using ztest::CoreFixture;
using ztest::setTime;

namespace {

// value = 2 × raw, so that a write of the raw value and one of the value tell apart.
class DoublingChain : public FilterChain
{
public:
    using FilterChain::FilterChain;
    // A raw value of 1.25 reads as 2.5, and a value of 1.25 goes back to a raw 0.625. Factors of
    // two keep these doubles exact, so tests can compare without rounding.
    QVariant filterRawToValue(const QVariant &input) override { return input.toDouble() * 2; }
    QVariant filterValueToRaw(const QVariant &output) override { return output.toDouble() / 2; }
};

// The component id goes unused because the factory is registered for CID_FilterChain alone.
struct DoublingChainFactory final : Parameter::ComponentFactory
{
    QObject *create(Parameter *parameter, Parameter::ComponentId) override
    {
        return new DoublingChain(parameter);
    }
};

// Registered by address, so it needs static storage: tests create parameters after initTestCase
// has returned.
DoublingChainFactory s_doublingChainFactory;

// Another value source of the parameter.
class Source : public QObject, public ValueSource
{
    Q_OBJECT
    Q_INTERFACES(zel::ValueSource)

public:
    using QObject::QObject;
    // Activation writes nothing, so a change of the raw value in otherSourceStopsIt comes from the
    // timer.
    void activate() override { }
    void deactivate() override { }
};

// Calls update by name and directly, so its writes are done on return. A failed QVERIFY leaves
// only this helper; the calling test goes on, marked as failed.
void tick(TimerComponent *timer)
{
    QVERIFY(QMetaObject::invokeMethod(timer, "update"));
}

// The cast gives null for a component of another type; defaults() is where the result is checked.
TimerComponent *timerOf(Parameter &p)
{
    return qobject_cast<TimerComponent *>(p.getOrCreateComponent(Parameter::CID_Timer, true));
}

} // namespace

class tst_TimerComponent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        Parameter::registerComponentFactory(Parameter::CID_FilterChain, &s_doublingChainFactory);
    }
    // Every elapsed figure counts from here: setTime(1001.25) after a start at 1000 means 1.25 s.
    void init() { setTime(1000); }
    void cleanup() { TimeBase::resetTestClock(); }

    void defaults();
    void startTickStop_data();
    void startTickStop();
    void wallClockStepChangesNoDuration_data();
    void wallClockStepChangesNoDuration();
    void stopBeforeStart();
    void secondStopWritesNothing();
    void stopWritesTheDeviceOnce();
    void restartFromZero();
    void targetChangeWhileRunning();
    void otherSourceStopsIt();
    void withoutParameter();
    void json_data();
    void json();
    void storedWithItsParameter();
};

void tst_TimerComponent::defaults()
{
    // Declared before the parameter so that it is destroyed after it, since the parameter is given
    // the address of its context.
    CoreFixture f;
    Parameter p(&f.context);
    TimerComponent *timer = timerOf(p);
    QVERIFY(timer);
    // The parameter owns the component, so no test deletes a timer it got from timerOf.
    QCOMPARE(timer->parent(), &p);
    QCOMPARE(timer->interval(), 1000);
    QCOMPARE(timer->target(), TimerComponent::Raw);
    QCOMPARE(p.valueSources(), (QObjectList {timer}));
    QCOMPARE(p.valueSource(), nullptr); // registered, not active
    QVERIFY(p.raw().isNull());
}

void tst_TimerComponent::startTickStop_data()
{
    QTest::addColumn<TimerComponent::Target>("target");
    QTest::addColumn<double>("rawFactor"); // raw = elapsed × rawFactor
    QTest::addColumn<double>("valueFactor");
    // The target names the side that gets the elapsed time. After 2.5 s, Raw gives raw 2.5 and
    // value 5, while Value gives value 2.5 and raw 1.25.
    QTest::newRow("raw") << TimerComponent::Raw << 1.0 << 2.0;
    QTest::newRow("value") << TimerComponent::Value << 0.5 << 1.0;
}

void tst_TimerComponent::startTickStop()
{
    QFETCH(TimerComponent::Target, target);
    QFETCH(double, rawFactor);
    QFETCH(double, valueFactor);
    CoreFixture f;
    Parameter p(&f.context);
    // Called for its effect: the parameter gets its DoublingChain before the timer's first write.
    p.filterChain();
    TimerComponent *timer = timerOf(p);
    timer->setTarget(target);

    // Starting makes the timer the active source and writes zero at once, without waiting for a
    // tick.
    timer->start();
    QCOMPARE(p.valueSource(), timer);
    QCOMPARE(p.raw().toDouble(), 0.0);
    QCOMPARE(p.value().toDouble(), 0.0);

    setTime(1001.25);
    tick(timer);
    QCOMPARE(p.raw().toDouble(), 1.25 * rawFactor);
    QCOMPARE(p.value().toDouble(), 1.25 * valueFactor);
    // The value is stamped with the clock's time, not with the elapsed 1.25 s.
    QCOMPARE(p.valueUpdateTime(), 1001.25);

    setTime(1002.5);
    // stop() writes a final time of its own, 2.5 s, although the last tick was at 1.25 s, and then
    // gives up the source.
    timer->stop();
    QCOMPARE(p.raw().toDouble(), 2.5 * rawFactor);
    QCOMPARE(p.value().toDouble(), 2.5 * valueFactor);
    QCOMPARE(p.valueSource(), nullptr);

    // A tick that was already queued still writes the final time, not a later one.
    setTime(1010);
    tick(timer);
    QCOMPARE(p.raw().toDouble(), 2.5 * rawFactor);
}

void tst_TimerComponent::wallClockStepChangesNoDuration_data()
{
    QTest::addColumn<double>("step");
    QTest::newRow("back an hour") << -3600.0;
    QTest::newRow("forward a day") << 86400.0;
}

// A 10-s run with the wall clock set in between measures 10 s; the values carry the wall time.
void tst_TimerComponent::wallClockStepChangesNoDuration()
{
    QFETCH(double, step);
    // Whole numbers of this size are exact in a double, so sums with 4, 10 and the step compare
    // equal.
    const double wall = 1'800'000'000.0;
    // The first clock is the wall time, the second the one durations are measured with. Only the
    // first takes the step.
    ztest::setClocks(wall, 500.0);
    CoreFixture f;
    Parameter p(&f.context);
    TimerComponent *timer = timerOf(p);
    timer->setTarget(TimerComponent::Value);
    timer->start();

    // The second clock gives 504 - 500 = 4 s. Wall times would give -3596 s in the first row.
    ztest::setClocks(wall + 4.0 + step, 504.0);
    tick(timer);
    QCOMPARE(p.value().toDouble(), 4.0);
    QCOMPARE(p.valueUpdateTime(), wall + 4.0 + step);

    ztest::setClocks(wall + 10.0 + step, 510.0);
    timer->stop();
    QCOMPARE(p.value().toDouble(), 10.0);
}

void tst_TimerComponent::stopBeforeStart()
{
    CoreFixture f;
    Parameter p(&f.context);
    p.setRaw(7.0);
    TimerComponent *timer = timerOf(p);
    // No run has been measured, so stopping writes zero over the 7 and leaves the parameter
    // without a source.
    timer->stop();
    QCOMPARE(p.raw(), QVariant(0.0));
    QCOMPARE(p.valueSource(), nullptr);
}

void tst_TimerComponent::secondStopWritesNothing()
{
    CoreFixture f;
    Parameter p(&f.context);
    TimerComponent *timer = timerOf(p);
    timer->start();
    setTime(1003);
    timer->stop();
    QCOMPARE(p.raw(), QVariant(3.0));

    p.setRaw(42.0);
    // Created after the manual write of 42, so that its signal is not counted.
    QSignalSpy rawChanged(&p, &Parameter::rawChanged);
    setTime(1020);
    timer->stop();
    QCOMPARE(rawChanged.count(), 0);
    QCOMPARE(p.raw(), QVariant(42.0));
    tick(timer); // the first stop time still holds
    QCOMPARE(p.raw(), QVariant(3.0));
}

void tst_TimerComponent::stopWritesTheDeviceOnce()
{
    CoreFixture f;
    Parameter p(&f.device, 0, 0, "Stopwatch");
    TimerComponent *timer = timerOf(p);
    timer->start();
    ztest::settle();
    // Completes what the start sent until nothing is pending, so that the single write counted
    // below belongs to the stop.
    while (!f.device.writes.isEmpty())
        f.device.completeWrite(0);

    setTime(1002.5);
    timer->stop();
    ztest::settle();
    QCOMPARE(f.device.writes.count(), 1);
    QCOMPARE(f.device.writes.first().raw, QVariant(2.5));
    // No unchanged repeat of the final time waits to go out a second later.
    auto *deferred = p.findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
    // Direct children only, which leaves out timers owned by the parameter's components. No timer
    // at all is fine too.
    QVERIFY(!deferred || !deferred->isActive());
    f.device.completeWrite(0);
}

void tst_TimerComponent::restartFromZero()
{
    CoreFixture f;
    Parameter p(&f.context);
    TimerComponent *timer = timerOf(p);
    timer->start();
    setTime(1005);
    timer->stop();
    QCOMPARE(p.raw(), QVariant(5.0));

    setTime(2000);
    timer->start();
    QCOMPARE(p.raw(), QVariant(0.0));
    QCOMPARE(p.valueSource(), timer);
    setTime(2001);
    // One second after the second start gives 1, not 6: the first run's 5 s are not carried over.
    tick(timer);
    QCOMPARE(p.raw(), QVariant(1.0));

    // Starting again while running restarts as well.
    setTime(2004);
    timer->start();
    QCOMPARE(p.raw(), QVariant(0.0));
}

void tst_TimerComponent::targetChangeWhileRunning()
{
    CoreFixture f;
    Parameter p(&f.context);
    p.filterChain();
    TimerComponent *timer = timerOf(p);
    timer->start();
    setTime(1001);
    tick(timer);
    QCOMPARE(p.raw(), QVariant(1.0));

    QSignalSpy targetChanged(timer, &TimerComponent::targetChanged);
    QSignalSpy rawChanged(&p, &Parameter::rawChanged);
    // The second call sets an equal target and must not signal again.
    timer->setTarget(TimerComponent::Value);
    timer->setTarget(TimerComponent::Value);
    QCOMPARE(targetChanged.count(), 1);
    QCOMPARE(rawChanged.count(), 0); // nothing is rewritten

    setTime(1004);
    tick(timer);
    // Time still counts from the start at 1000, so changing the target does not restart the run.
    // The value gets the 4 s and the chain halves it for raw.
    QCOMPARE(p.value().toDouble(), 4.0);
    QCOMPARE(p.raw().toDouble(), 2.0);
}

void tst_TimerComponent::otherSourceStopsIt()
{
    CoreFixture f;
    Parameter p(&f.context);
    TimerComponent *timer = timerOf(p);
    Source other;
    p.addValueSource(&other);
    p.setValueSource(timer); // choosing it starts it
    QCOMPARE(p.valueSource(), timer);
    QCOMPARE(p.raw(), QVariant(0.0));

    setTime(1002);
    QSignalSpy rawChanged(&p, &Parameter::rawChanged);
    p.setValueSource(&other); // taking over stops it with its final time, once
    QCOMPARE(p.valueSource(), &other);
    QCOMPARE(p.raw(), QVariant(2.0));
    QCOMPARE(rawChanged.count(), 1);

    setTime(1009);
    // A late tick repeats the 2 s of the takeover; measuring anew would give 9.
    tick(timer);
    QCOMPARE(p.raw(), QVariant(2.0));
}

void tst_TimerComponent::withoutParameter()
{
    // A plain QObject parent leaves the timer no parameter to write to, and every call must cope
    // with that. The owner comes first so that the timer is destroyed before it and leaves its
    // child list.
    QObject owner;
    TimerComponent timer(&owner);
    timer.start();
    setTime(1001);
    tick(&timer);
    timer.stop();
    timer.stop();
    QCOMPARE(owner.children(), (QObjectList {&timer}));
}

void tst_TimerComponent::json_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<int>("interval");
    QTest::addColumn<TimerComponent::Target>("target");
    QTest::addColumn<int>("intervalSignals");
    QTest::addColumn<int>("targetSignals");
    // The target is stored as its enum number, 0 for Value and 1 for Raw. Signals are expected
    // only where the loaded number differs from the default.
    QTest::newRow("both") << QJsonObject {{"interval", 250}, {"target", 0}} << 250
                          << TimerComponent::Value << 1 << 1;
    QTest::newRow("empty keeps defaults") << QJsonObject {} << 1000 << TimerComponent::Raw << 0 << 0;
    QTest::newRow("equal values") << QJsonObject {{"interval", 1000}, {"target", 1}} << 1000
                                  << TimerComponent::Raw << 0 << 0;
    QTest::newRow("wrong types keep defaults")
            << QJsonObject {{"interval", "fast"}, {"target", QJsonValue::Null}} << 1000
            << TimerComponent::Raw << 0 << 0;
}

void tst_TimerComponent::json()
{
    QFETCH(QJsonObject, json);
    QFETCH(int, interval);
    QFETCH(TimerComponent::Target, target);
    QFETCH(int, intervalSignals);
    QFETCH(int, targetSignals);
    CoreFixture f;
    Parameter p(&f.context);
    TimerComponent *timer = timerOf(p);
    QSignalSpy intervalChanged(timer, &TimerComponent::intervalChanged);
    QSignalSpy targetChanged(timer, &TimerComponent::targetChanged);
    JsonContext context(&f.factories);
    // Fills the existing component, so a missing or mistyped key leaves its current setting.
    context.fromJson(timer, json);
    QCOMPARE(timer->interval(), interval);
    QCOMPARE(timer->target(), target);
    QCOMPARE(intervalChanged.count(), intervalSignals);
    QCOMPARE(targetChanged.count(), targetSignals);

    // Both settings are written even when they equal the defaults.
    const QJsonObject written = context.toJson(timer).toObject();
    QCOMPARE(written, (QJsonObject {{"interval", interval},
                                    {"target", int(target)},
                                    {"@type", "zel::TimerComponent"}}));
}

void tst_TimerComponent::storedWithItsParameter()
{
    CoreFixture f;
    // Outlives the first parameter, so the second can get its timer from the JSON alone.
    QJsonValue stored;
    {
        Parameter p(&f.context);
        TimerComponent *timer = timerOf(p);
        timer->setInterval(100);
        timer->setTarget(TimerComponent::Value);
        JsonContext context(&f.factories);
        stored = context.toJson(&p);
    }
    QCOMPARE(stored["components"]["CID_Timer"]["@type"].toString(), QString("zel::TimerComponent"));

    Parameter q(&f.context);
    JsonContext context(&f.factories);
    context.fromJson(&q, stored);
    // Uses getComponent, which must find a timer that reading has already created.
    auto *timer = qobject_cast<TimerComponent *>(q.getComponent(Parameter::CID_Timer));
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 100);
    QCOMPARE(timer->target(), TimerComponent::Value);
    QCOMPARE(q.valueSources(), (QObjectList {timer}));
    // Reading registers the timer as a source but does not start it.
    QCOMPARE(q.valueSource(), nullptr);
}

QTEST_GUILESS_MAIN(tst_TimerComponent)
#include "tst_timercomponent.moc"
