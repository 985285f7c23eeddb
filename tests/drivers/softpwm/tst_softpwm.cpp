/*
 * Tests two software PWM devices that switch a digital output on a fake device: SoftPwm2 is run by
 * a controller and takes its duty cycle in percent, while SoftPwm runs freely and takes a
 * fraction. Most tests set the test clock and then call the private slots startCycle and
 * finishCycle by name in place of the timers, so edge times and off delays can be checked exactly;
 * pwm2RealTimers lets the event loop fire them instead. Rig supplies the output and the list of
 * values the device was given, and EdgeRecorder collects the output's changes with their time
 * stamps. The remaining checks cover state and interval changes, a device that is not ready, a
 * destroyed output, and saving to and loading from JSON.
 */
#include "../softdevicesupport.h"

#include "zel/core/param/paramguidata.h"
#include "zel/drivers/soft/softpwm.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <limits>
#include <memory>

using namespace zel;
using dtest::setTime;
using dtest::settle;

namespace {

// A digital output on a fake device whose poller hands writes on at once.
struct Rig
{
    Rig()
    {
        dev.setPoller(&fx.poller);
        dev.writeMode = dtest::FakeDevice::Sync;
        out->setName(QStringLiteral("DO1"));
        // A known false to start from makes the first switch to on a real change.
        out->assignValue(false, Parameter::WfUpdateValue);
        // Pending work has to finish before the list is cleared; otherwise a write from this
        // set-up could turn up among the values a test compares.
        settle();
        dev.writtenValues.clear();
    }

    // The order of these members matters: dev takes the address of fx.context and out comes from
    // dev. Destruction runs the other way round, and a PWM declared after the Rig is gone before
    // its output is.
    dtest::Fixture fx;
    dtest::FakeDevice dev { nullptr, &fx.context };
    Parameter *out = dev.addParam(QStringLiteral("out"));
};

struct Edge
{
    double time;
    bool on;
    // Exact comparison of doubles works for the times used here, since 1001.25 and 1001.5 have
    // exact binary forms.
    bool operator==(const Edge &other) const { return time == other.time && on == other.on; }
};

// Every change of the output with the time stamp it got.
struct EdgeRecorder
{
    explicit EdgeRecorder(Parameter *p)
    {
        // The recorder is not a QObject, so guard is the context of the connection. When guard is
        // destroyed the connection ends, and the lambda cannot run with a stale this.
        QObject::connect(p, &Parameter::valueChanged, &guard, [this, p] {
            edges.append({ p->valueUpdateTime(), p->value().toBool() });
        });
    }
    QObject guard;
    QList<Edge> edges;
};

} // namespace

namespace QTest {
// Lets QCOMPARE print edges that differ: on at 1001.25 reads "1001.250 1". Qt Test frees the text
// with delete[], hence qstrdup.
template<> char *toString(const Edge &edge)
{
    return qstrdup(qPrintable(QStringLiteral("%1 %2").arg(edge.time, 0, 'f', 3).arg(edge.on)));
}
} // namespace QTest

class tst_SoftPwm : public QObject
{
    Q_OBJECT

private slots:
    void init() { setTime(1000); }
    // The test clock is static state, so it has to be released or it would carry over. Qt Test
    // calls this after a failed test too.
    void cleanup() { TimeBase::resetTestClock(); }

    void pwm2Edges();
    void cycle_data();
    // Runs once for each row of cycle_data, with init and cleanup around every run.
    void cycle();
    void pwm2States();
    void pwm2Interval();
    void notReadySkipsCycle();
    void pwm2RealTimers();
    void pwm2Json();
    void pwmFreeRunning();
    void pwmFollowsInterval();
    void pwmOutputDestroyed();
    void pwmJson();
};

void tst_SoftPwm::pwm2Edges()
{
    Rig r;
    SoftPwm2 pwm(nullptr, &r.fx.context);
    pwm.controller()->setOutput(r.out);
    pwm.dutycycle()->assignValue(25.0, Parameter::WfUpdateValue);
    QCOMPARE(pwm.cycleTimer().timerType(), Qt::PreciseTimer);
    QVERIFY(!pwm.cycleTimer().isActive());

    // Connected before the state changes, so that a write made on entering Setpoint would be
    // caught.
    EdgeRecorder rec(r.out);
    pwm.controller()->setState(Controller::Setpoint);
    // The first cycle begins one interval later: nothing is written on entry.
    QVERIFY(pwm.cycleTimer().isActive());
    QCOMPARE(pwm.cycleTimer().interval(), 1000);
    QVERIFY(rec.edges.isEmpty());

    for (int cycle = 0; cycle < 3; ++cycle) {
        const double start = 1001 + cycle;
        // The clock is moved before the slot runs because the edge takes its stamp from it. With
        // 25 % of 1000 ms the off timer gets 250 ms, so the off edge is played at start + 0.25.
        setTime(start);
        stest::invoke(&pwm, "startCycle");
        QVERIFY(pwm.offTimer().isActive());
        QCOMPARE(pwm.offTimer().interval(), 250);
        setTime(start + 0.25);
        stest::invoke(&pwm, "finishCycle");
    }
    const QList<Edge> expected { { 1001, true },     { 1001.25, false }, { 1002, true },
                                 { 1002.25, false }, { 1003, true },     { 1003.25, false } };
    QCOMPARE(rec.edges, expected);
    // Each edge went to the device at once, not coalesced.
    settle();
    QCOMPARE(r.dev.writtenValues, QVariantList({ true, false, true, false, true, false }));
}

void tst_SoftPwm::cycle_data()
{
    QTest::addColumn<int>("period");
    QTest::addColumn<double>("percent");
    QTest::addColumn<bool>("on");
    QTest::addColumn<int>("offAfter"); // -1: the off timer is not started

    QTest::newRow("1000ms-25%") << 1000 << 25.0 << true << 250;
    // 50 % of 3 ms is 1.5 ms, which becomes 2.
    QTest::newRow("half-rounds-up") << 3 << 50.0 << true << 2;
    QTest::newRow("tiny-rounds-to-1") << 1000 << 0.05 << true << 1;
    // 0.4 ms rounds to 0, yet the duty cycle is above zero: the output still goes on and the off
    // timer starts with 0 ms. At 0 % there is no on edge at all.
    QTest::newRow("tiny-rounds-to-0") << 1000 << 0.04 << true << 0;
    QTest::newRow("0%") << 1000 << 0.0 << false << -1;
    QTest::newRow("negative") << 1000 << -10.0 << false << -1;
    QTest::newRow("100%") << 1000 << 100.0 << true << -1;
    QTest::newRow("150%") << 1000 << 150.0 << true << -1;
    // 999.6 ms rounds to 1000, the whole period, so the cycle is treated like 100 % and has no off
    // edge.
    QTest::newRow("99.96%-rounds-to-period") << 1000 << 99.96 << true << -1;
    // NaN must end up off, while infinity counts as more than 100 %.
    QTest::newRow("nan") << 1000 << qQNaN() << false << -1;
    QTest::newRow("inf") << 1000 << qInf() << true << -1;
}

void tst_SoftPwm::cycle()
{
    QFETCH(int, period);
    QFETCH(double, percent);
    QFETCH(bool, on);
    QFETCH(int, offAfter);

    // The controller-driven device takes percent, the older one a fraction: same cycle.
    Rig r;
    SoftPwm2 pwm2(nullptr, &r.fx.context);
    pwm2.setInterval(period);
    pwm2.controller()->setOutput(r.out);
    pwm2.dutycycle()->setRaw(percent);
    pwm2.controller()->setState(Controller::Setpoint);
    // Preset to the opposite of the expected level, so that the check passes only if startCycle
    // really wrote.
    r.out->assignValue(!on, Parameter::WfUpdateValue);
    stest::invoke(&pwm2, "startCycle");
    QCOMPARE(r.out->value().toBool(), on);
    QCOMPARE(pwm2.offTimer().isActive(), offAfter >= 0);
    if (offAfter >= 0)
        QCOMPARE(pwm2.offTimer().interval(), offAfter);
    // Stops both timers of the first device, which lives on until the end of the function.
    pwm2.controller()->setState(Controller::Idle);

    Rig q;
    SoftPwm pwm(nullptr, &q.fx.context);
    pwm.interval()->assignRaw(period, Parameter::WfDefault);
    // 25 % becomes 0.25 here; NaN and infinity come through the division unchanged, so their rows
    // hold for both devices.
    pwm.dutycycle()->setRaw(percent / 100);
    pwm.setOutput(q.out);
    q.out->assignValue(!on, Parameter::WfUpdateValue);
    stest::invoke(&pwm, "startCycle");
    QCOMPARE(q.out->value().toBool(), on);
    QCOMPARE(pwm.offTimer().isActive(), offAfter >= 0);
    if (offAfter >= 0)
        QCOMPARE(pwm.offTimer().interval(), offAfter);
}

void tst_SoftPwm::pwm2States()
{
    Rig r;
    SoftPwm2 pwm(nullptr, &r.fx.context);
    pwm.controller()->setOutput(r.out);
    pwm.dutycycle()->setRaw(50.0);

    // Outside Setpoint a tick does nothing.
    stest::invoke(&pwm, "startCycle");
    QCOMPARE(r.out->value(), QVariant(false));

    pwm.controller()->setState(Controller::Setpoint);
    stest::invoke(&pwm, "startCycle");
    QCOMPARE(r.out->value(), QVariant(true));

    // Idle during the on-time: both timers stop and the output stays on.
    pwm.controller()->setState(Controller::Idle);
    QVERIFY(!pwm.cycleTimer().isActive());
    // The off timer had been started for 500 ms; left running, it would still end the on-time
    // after the controller went idle.
    QVERIFY(!pwm.offTimer().isActive());
    QCOMPARE(r.out->value(), QVariant(true));

    // Safe switches it off and stops cycling.
    pwm.controller()->setState(Controller::Safe);
    // Idle left the output on, so false here can only come from Safe.
    QCOMPARE(r.out->value(), QVariant(false));
    QVERIFY(!pwm.cycleTimer().isActive());
    // The duty cycle is still 50 %, so a tick that was not ignored would switch the output on
    // again.
    stest::invoke(&pwm, "startCycle");
    QCOMPARE(r.out->value(), QVariant(false));

    // Writing the duty cycle with control enabled starts the controller, as a user's entry does.
    pwm.controller()->setState(Controller::Idle);
    // The flag matters: in pwm2Edges a duty cycle written with WfUpdateValue leaves the cycle
    // timer stopped.
    pwm.dutycycle()->assignValue(30.0, Parameter::WfDefault);
    QCOMPARE(pwm.controller()->state(), Controller::Setpoint);
    QVERIFY(pwm.cycleTimer().isActive());
}

void tst_SoftPwm::pwm2Interval()
{
    Rig r;
    SoftPwm2 pwm(nullptr, &r.fx.context);
    QSignalSpy spy(&pwm, &SoftPwm2::intervalChanged);
    pwm.controller()->setOutput(r.out);
    pwm.controller()->setState(Controller::Setpoint);

    pwm.setInterval(500);
    QCOMPARE(pwm.cycleTimer().interval(), 500);
    QVERIFY(pwm.cycleTimer().isActive());
    pwm.setInterval(0);
    QVERIFY(!pwm.cycleTimer().isActive());
    pwm.setInterval(-100);
    QVERIFY(!pwm.cycleTimer().isActive());
    pwm.setInterval(-100);
    // Four calls but three changes: 500, 0 and -100. The repeated -100 emits nothing.
    QCOMPARE(spy.count(), 3);

    // Entering Setpoint with no valid interval does not start the cycle.
    pwm.controller()->setState(Controller::Idle);
    // The interval is still -100 at this point.
    pwm.controller()->setState(Controller::Setpoint);
    QVERIFY(!pwm.cycleTimer().isActive());
}

void tst_SoftPwm::notReadySkipsCycle()
{
    Rig r;
    SoftPwm2 pwm(nullptr, &r.fx.context);
    pwm.controller()->setOutput(r.out);
    pwm.dutycycle()->setRaw(50.0);
    pwm.controller()->setState(Controller::Setpoint);
    stest::invoke(&pwm, "startCycle");
    QCOMPARE(r.out->value(), QVariant(true));

    // Neither the off edge nor the next on edge is written while the device is not ready.
    r.dev.setReady(false);
    // Ensures the value is true before the slot runs, so that an off edge written by finishCycle
    // would show.
    r.out->assignValue(true, Parameter::WfUpdateValue);
    stest::invoke(&pwm, "finishCycle");
    QCOMPARE(r.out->value(), QVariant(true));
    // At 0 % a cycle that ran would write false and be noticed; at 50 % it would write true over
    // true and prove nothing.
    pwm.dutycycle()->setRaw(0.0);
    stest::invoke(&pwm, "startCycle");
    QCOMPARE(r.out->value(), QVariant(true));

    // No output: nothing to do.
    pwm.controller()->setOutput(nullptr);
    // Setpoint is requested again so that the missing output, and not another state, is what the
    // slots meet.
    pwm.controller()->setState(Controller::Setpoint);
    stest::invoke(&pwm, "startCycle");
    stest::invoke(&pwm, "finishCycle");
}

void tst_SoftPwm::pwm2RealTimers()
{
    Rig r;
    SoftPwm2 pwm(nullptr, &r.fx.context);
    // 50 % of 40 ms gives 20 ms on. The test clock stands still at 1000 while Qt's timers run in
    // real time, so the edges are counted and their stamps are not compared.
    pwm.setInterval(40);
    pwm.controller()->setOutput(r.out);
    pwm.dutycycle()->setRaw(50.0);
    EdgeRecorder rec(r.out);
    QSignalSpy spy(r.out, &Parameter::valueChanged);
    pwm.controller()->setState(Controller::Setpoint);
    // The cycle timer switches on, the off timer off again.
    QVERIFY(spy.wait(5000));
    QCOMPARE(r.out->value(), QVariant(true));
    QVERIFY(spy.wait(5000));
    QCOMPARE(r.out->value(), QVariant(false));
    QCOMPARE(rec.edges.size(), 2);
}

void tst_SoftPwm::pwm2Json()
{
    Rig r;
    SoftPwm2 pwm(nullptr, &r.fx.context);
    pwm.setObjectName(QStringLiteral("heater"));
    pwm.setInterval(2000);
    pwm.dutycycle()->assignValue(40.0, Parameter::WfUpdateValue);
    pwm.controller()->setOutput(r.out);

    JsonContext save(&r.fx.factories);
    const QJsonObject json = pwm.toJson(&save).toObject();
    QCOMPARE(json.value(QLatin1String("interval")).toInt(), 2000);
    QVERIFY(!json.contains(QLatin1String("output")));
    const QJsonObject controller = json.value(QLatin1String("controller")).toObject();
    QVERIFY(controller.contains(QLatin1String("output")));
    // The setpoint is left out because it is the device's own duty cycle; the loaded copy is
    // checked below for having that link without it.
    QVERIFY(!controller.contains(QLatin1String("setpoint")));
    QVERIFY(!controller.contains(QLatin1String("input")));

    SoftPwm2 copy(nullptr, &r.fx.context);
    JsonContext load(&r.fx.factories);
    // The id handed out while saving must be known to the loading context, or the reference in the
    // document could not be matched to this parameter.
    load.registerObjectId(r.out, save.objectToId(r.out));
    copy.fromJson(json, &load);
    QCOMPARE(copy.objectName(), QStringLiteral("heater"));
    QCOMPARE(copy.interval(), 2000);
    QCOMPARE(copy.dutycycle()->raw().toDouble(), 40.0);
    QCOMPARE(copy.controller()->output(), r.out);
    QCOMPARE(copy.controller()->setpoint(), copy.dutycycle());
    auto *gui = qobject_cast<ParamGuiData *>(copy.dutycycle()->getComponent(Parameter::CID_Gui));
    QVERIFY(gui);
    QCOMPARE(gui->unit(), QStringLiteral("%"));

    // Older files: the output at the top level, by numeric or string id.
    SoftPwm2 old(nullptr, &r.fx.context);
    JsonContext loadOld(&r.fx.factories);
    loadOld.registerObjectId(r.out, 9);
    old.fromJson(QJsonObject { { "output", 9 } }, &loadOld);
    QCOMPARE(old.controller()->output(), r.out);
}

void tst_SoftPwm::pwmFreeRunning()
{
    Rig r;
    SoftPwm pwm(nullptr, &r.fx.context);
    QVERIFY(!pwm.autoPoller());
    QCOMPARE(pwm.interval()->raw(), QVariant(1000));
    QCOMPARE(pwm.interval()->objectName(), QStringLiteral("Interval"));
    QCOMPARE(pwm.dutycycle()->objectName(), QStringLiteral("Duty Cycle"));
    // There is no controller here: the cycle timer runs from construction on.
    QVERIFY(pwm.cycleTimer().isActive());
    QCOMPARE(pwm.cycleTimer().interval(), 1000);
    QCOMPARE(pwm.cycleTimer().timerType(), Qt::PreciseTimer);

    // Without an output the cycle does nothing.
    stest::invoke(&pwm, "startCycle");

    pwm.setOutput(r.out);
    pwm.dutycycle()->setRaw(0.5);
    EdgeRecorder rec(r.out);
    setTime(1001);
    stest::invoke(&pwm, "startCycle");
    // The fraction 0.5 of 1000 ms, where SoftPwm2 would need 50.
    QCOMPARE(pwm.offTimer().interval(), 500);
    setTime(1001.5);
    stest::invoke(&pwm, "finishCycle");
    const QList<Edge> expected { { 1001, true }, { 1001.5, false } };
    QCOMPARE(rec.edges, expected);
}

void tst_SoftPwm::pwmFollowsInterval()
{
    Rig r;
    SoftPwm pwm(nullptr, &r.fx.context);
    pwm.interval()->assignValue(250, Parameter::WfDefault);
    QVERIFY(pwm.cycleTimer().isActive());
    QCOMPARE(pwm.cycleTimer().interval(), 250);
    pwm.interval()->assignValue(0, Parameter::WfDefault);
    QVERIFY(!pwm.cycleTimer().isActive());
    pwm.interval()->assignValue(-5, Parameter::WfDefault);
    QVERIFY(!pwm.cycleTimer().isActive());
    // Comes from a stopped timer, so this shows that a valid interval starts it again and does not
    // merely change its length.
    pwm.interval()->assignValue(1500, Parameter::WfDefault);
    QVERIFY(pwm.cycleTimer().isActive());
    QCOMPARE(pwm.cycleTimer().interval(), 1500);

    // Also when a project sets it.
    JsonContext save(&r.fx.factories);
    QJsonObject json = pwm.toJson(&save).toObject();
    SoftPwm copy(nullptr, &r.fx.context);
    JsonContext load(&r.fx.factories);
    copy.fromJson(json, &load);
    QCOMPARE(copy.interval()->raw().toInt(), 1500);
    // The copy was built with 1000 ms, so its timer has to follow the loaded value as well as the
    // parameter.
    QCOMPARE(copy.cycleTimer().interval(), 1500);
}

void tst_SoftPwm::pwmOutputDestroyed()
{
    Rig r;
    SoftPwm pwm(nullptr, &r.fx.context);
    // A separate parameter is destroyed here because Rig keeps a pointer to its own output.
    Parameter *extra = r.dev.addParam(QStringLiteral("extra"));
    QSignalSpy spy(&pwm, &SoftPwm::outputChanged);
    pwm.setOutput(extra);
    pwm.setOutput(extra);
    QCOMPARE(spy.count(), 1);
    r.dev.deleteParam(extra);
    // The first signal came from setting the output, with none for setting it twice; the second
    // comes from the deletion, which also clears the pointer, so the cycles below find no output.
    QCOMPARE(spy.count(), 2);
    QVERIFY(!pwm.output());
    stest::invoke(&pwm, "startCycle");
    stest::invoke(&pwm, "finishCycle");
}

void tst_SoftPwm::pwmJson()
{
    Rig r;
    SoftPwm pwm(nullptr, &r.fx.context);
    pwm.setObjectName(QStringLiteral("valve pwm"));
    pwm.setOutput(r.out);
    pwm.dutycycle()->assignValue(0.3, Parameter::WfDefault);

    JsonContext save(&r.fx.factories);
    const QJsonObject json = pwm.toJson(&save).toObject();
    // This device keeps the output's id at the top level, where SoftPwm2 stores it inside
    // "controller".
    QCOMPARE(json.value(QLatin1String("output")).toInt(), save.objectToId(r.out));
    QVERIFY(json.contains(QLatin1String("readyRequirement")));

    SoftPwm copy(nullptr, &r.fx.context);
    JsonContext load(&r.fx.factories);
    load.registerObjectId(r.out, save.objectToId(r.out));
    copy.fromJson(json, &load);
    QCOMPARE(copy.objectName(), QStringLiteral("valve pwm"));
    QCOMPARE(copy.output(), r.out);
    QCOMPARE(copy.dutycycle()->raw().toDouble(), 0.3);
}

// Creates a QCoreApplication, which the timers need, without requiring a display.
QTEST_GUILESS_MAIN(tst_SoftPwm)
#include "tst_softpwm.moc"
