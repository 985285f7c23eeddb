#include "../softdevicesupport.h"

#include "zel/drivers/soft/hysteresisswitch.h"
#include "zel/drivers/soft/hysteresisswitchoutput.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace zel;
using dtest::setTime;
using dtest::settle;

namespace {

// A switch with two ranges A [0, 10] and B [5, 100] on the outputs of a fake device; A switches
// valve "va", B valve "vb", both the shared valve "vs".
struct Rig
{
    Rig()
    {
        sw.setObjectName(QStringLiteral("FIC switch"));
        sp.setName(QStringLiteral("demand"));
        sw.controller()->setSetpoint(&sp);
        a = addRange(QStringLiteral("A"), outA, 0, 10);
        b = addRange(QStringLiteral("B"), outB, 5, 100);
        a->activeParameters()->append(va);
        a->activeParameters()->append(vs);
        b->activeParameters()->append(vb);
        b->activeParameters()->append(vs);
        settle();
    }

    HysteresisSwitchOutput *addRange(const QString &name, Parameter *out, double min, double max)
    {
        auto *range = new HysteresisSwitchOutput;
        range->setObjectName(name);
        sw.outputs()->append(range);
        range->setOutput(out);
        range->setMin(min);
        range->setMax(max);
        return range;
    }

    // A new demand at a new time, as a user's entry reaches the switch.
    void demand(double time, double x)
    {
        setTime(time);
        sp.assignValue(x, Parameter::WfUpdateValue);
    }
    void update() { stest::invoke(&sw, "updateOutput"); }

    dtest::Fixture fx;
    dtest::FakeDevice dev { nullptr, &fx.context };
    Parameter *outA = dev.addParam(QStringLiteral("outA"));
    Parameter *outB = dev.addParam(QStringLiteral("outB"));
    Parameter *va = dev.addParam(QStringLiteral("va"));
    Parameter *vb = dev.addParam(QStringLiteral("vb"));
    Parameter *vs = dev.addParam(QStringLiteral("vs"));
    Parameter sp { nullptr, &fx.context };
    HysteresisSwitch sw { nullptr, &fx.context };
    HysteresisSwitchOutput *a = nullptr;
    HysteresisSwitchOutput *b = nullptr;
};

struct SwitchStep
{
    double time;
    double x;
    char active; // 'A', 'B' or '-'
    double targetA;
    double targetB;
};

struct FadeStep
{
    double x;
    double l;
    double h;
};

} // namespace

Q_DECLARE_METATYPE(QList<SwitchStep>)
Q_DECLARE_METATYPE(QList<FadeStep>)

class tst_HysteresisSwitch : public QObject
{
    Q_OBJECT

private slots:
    void init() { setTime(1000); }
    void cleanup() { TimeBase::resetTestClock(); }

    void switching_data();
    void switching();
    void holdExpiresOnTimerTick_data();
    void holdExpiresOnTimerTick();
    void usableRanges_data();
    void usableRanges();
    void controllerStates();
    void otherWritersAreSetBack();
    void crossFadeSweep_data();
    void crossFadeSweep();
    void crossFadeWithoutRoomToFade();
    void crossFadeNeedsTwoRanges();
    void rangeNotifications();
    void configChangedCoalesced();
    void rangeOutputValueSources();
    void badDemand();
    void realTimerSetsBack();
    void json();
    void jsonLegacy();
};

void tst_HysteresisSwitch::switching_data()
{
    QTest::addColumn<QList<SwitchStep>>("steps");

    QTest::newRow("A-then-B") << QList<SwitchStep> {
        { 1000.00, 3, 'A', 3, 0 }, // chooses A
        { 1000.05, 8, 'A', 8, 0 }, // inside A's band
        { 1000.08, 20, 'A', 20, 0 }, // out of A's band, but within the hold time
        { 1000.10, 19, 'A', 19, 0 }, // the hold time ends only after last + hold
        { 1000.20, 20, 'B', 0, 20 }, // chooses B
        { 1000.25, 7, 'B', 0, 7 }, // inside B's band
        { 1000.40, 10, 'B', 0, 10 },
    };
    QTest::newRow("bounds-inclusive") << QList<SwitchStep> {
        { 1000.0, 10, 'A', 10, 0 }, // max of A
        { 1000.5, 100, 'B', 0, 100 }, // max of B
        { 1001.0, 5, 'B', 0, 5 }, // min of B, still inside it
        { 1002.0, 0, 'A', 0, 0 }, // min of A
    };
    QTest::newRow("no-band") << QList<SwitchStep> {
        { 1000.0, 3, 'A', 3, 0 },
        { 1001.0, 200, '-', 0, 0 }, // in no band: all off
        { 1001.05, 7, 'A', 7, 0 }, // a fresh choice (no range held): the first band, A
    };
    QTest::newRow("negative") << QList<SwitchStep> {
        { 1000.0, 50, 'B', 0, 50 },
        { 1001.0, -1, '-', 0, 0 },
    };
}

void tst_HysteresisSwitch::switching()
{
    QFETCH(QList<SwitchStep>, steps);
    Rig r;
    r.sw.controller()->setState(Controller::Setpoint);
    QSignalSpy activeSpy(&r.sw, &HysteresisSwitch::activeOutputChanged);
    HysteresisSwitchOutput *previous = r.sw.activeOutput();
    int changes = 0;
    for (const SwitchStep &step : std::as_const(steps)) {
        r.demand(step.time, step.x);
        HysteresisSwitchOutput *expected = nullptr;
        if (step.active == 'A')
            expected = r.a;
        else if (step.active == 'B')
            expected = r.b;
        const QString where = QStringLiteral("t=%1 x=%2").arg(step.time, 0, 'f', 2).arg(step.x);
        QVERIFY2(r.sw.activeOutput() == expected, qPrintable(where));
        if (expected != previous)
            ++changes;
        previous = expected;
        QCOMPARE(activeSpy.count(), changes);
        QCOMPARE(r.a->active(), step.active == 'A');
        QCOMPARE(r.b->active(), step.active == 'B');
        QCOMPARE(r.a->target(), step.targetA);
        QCOMPARE(r.b->target(), step.targetB);
        QCOMPARE(r.outA->value().toDouble(), step.targetA);
        QCOMPARE(r.outB->value().toDouble(), step.targetB);
        // Valves follow the active range; the shared one is on while either is.
        QCOMPARE(r.va->value(), QVariant(step.active == 'A'));
        QCOMPARE(r.vb->value(), QVariant(step.active == 'B'));
        QCOMPARE(r.vs->value(), QVariant(step.active != '-'));
    }
}

void tst_HysteresisSwitch::holdExpiresOnTimerTick_data()
{
    QTest::addColumn<double>("wallStep");
    QTest::newRow("steady clock") << 0.0;
    // The hold time runs on the monotonic clock.
    QTest::newRow("wall clock back an hour") << -3600.0;
}

void tst_HysteresisSwitch::holdExpiresOnTimerTick()
{
    QFETCH(double, wallStep);
    Rig r;
    r.sw.controller()->setState(Controller::Setpoint);
    r.demand(1000.0, 3);
    r.demand(1000.05, 50);
    QCOMPARE(r.sw.activeOutput(), r.a);
    QCOMPARE(r.a->target(), 50.0);

    // No new demand: the once-a-second update notices that the hold time is over.
    dtest::setClocks(1001.0 + wallStep, 1001.0);
    r.update();
    QCOMPARE(r.sw.activeOutput(), r.b);
    QCOMPARE(r.outB->value().toDouble(), 50.0);
    QCOMPARE(r.outA->value().toDouble(), 0.0);
    QCOMPARE(r.sw.updateTimer().interval(), 1000);
    QCOMPARE(r.sw.updateTimer().timerType(), Qt::CoarseTimer);
    QVERIFY(r.sw.updateTimer().isActive());
}

void tst_HysteresisSwitch::usableRanges_data()
{
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<bool>("withOutput");
    QTest::addColumn<bool>("usable");

    QTest::newRow("usable") << 0.0 << 10.0 << true << true;
    QTest::newRow("new-range") << 0.0 << 0.0 << true << false;
    QTest::newRow("bounds-reversed") << 10.0 << 0.0 << true << false;
    QTest::newRow("nan-min") << qQNaN() << 10.0 << true << false;
    QTest::newRow("nan-max") << 0.0 << qQNaN() << true << false;
    QTest::newRow("no-output") << 0.0 << 10.0 << false << false;
}

void tst_HysteresisSwitch::usableRanges()
{
    QFETCH(double, min);
    QFETCH(double, max);
    QFETCH(bool, withOutput);
    QFETCH(bool, usable);

    // The candidate sits first in the list with the same min as A: when usable it is preferred.
    Rig r;
    Parameter *out = r.dev.addParam(QStringLiteral("outC"));
    Parameter *valve = r.dev.addParam(QStringLiteral("vc"));
    auto *c = new HysteresisSwitchOutput;
    r.sw.outputs()->insert(0, c);
    if (withOutput)
        c->setOutput(out);
    c->setMin(min);
    c->setMax(max);
    c->activeParameters()->append(valve);

    const QList<HysteresisSwitchOutput *> sorted = r.sw.sortedOutputs();
    const QList<HysteresisSwitchOutput *> expected = usable
        ? QList<HysteresisSwitchOutput *> { c, r.a, r.b }
        : QList<HysteresisSwitchOutput *> { r.a, r.b };
    QCOMPARE(sorted, expected);

    r.sw.controller()->setState(Controller::Setpoint);
    r.demand(1000, 3);
    QCOMPARE(r.sw.activeOutput(), usable ? c : r.a);
    // An unusable range is never written and its valves are never switched.
    QCOMPARE(out->value().isValid(), usable);
    QCOMPARE(valve->value().isValid(), usable);
}

void tst_HysteresisSwitch::controllerStates()
{
    Rig r;
    // A range that is not usable still hands its output over with the others.
    Parameter *outC = r.dev.addParam(QStringLiteral("outC"));
    auto *c = r.addRange(QStringLiteral("C"), outC, 0, 0);

    // Idle: the demand writes nothing.
    r.demand(1000, 3);
    QVERIFY(!r.outA->value().isValid());
    QVERIFY(!r.va->value().isValid());
    QVERIFY(!r.outA->valueSource());

    r.sw.controller()->setState(Controller::Setpoint);
    QCOMPARE(r.outA->valueSource(), r.sw.controller());
    QCOMPARE(r.outB->valueSource(), r.sw.controller());
    QCOMPARE(outC->valueSource(), r.sw.controller());
    // Recomputed at once.
    QCOMPARE(r.outA->value().toDouble(), 3.0);
    QVERIFY(!outC->value().isValid());
    Q_UNUSED(c);

    // Safe distributes 0.
    r.demand(1001, 50);
    QCOMPARE(r.sw.activeOutput(), r.b);
    setTime(1002);
    r.sw.controller()->setState(Controller::Safe);
    QCOMPARE(r.sw.activeOutput(), r.a);
    QCOMPARE(r.outA->value().toDouble(), 0.0);
    QCOMPARE(r.outB->value().toDouble(), 0.0);
    QCOMPARE(r.outA->valueSource(), r.sw.controller());

    // Back to Idle releases every output and freezes the switch.
    r.sw.controller()->setState(Controller::Idle);
    QVERIFY(!r.outA->valueSource());
    QVERIFY(!outC->valueSource());
    r.demand(1003, 60);
    QCOMPARE(r.outA->value().toDouble(), 0.0);
    QCOMPARE(r.outB->value().toDouble(), 0.0);
}

void tst_HysteresisSwitch::otherWritersAreSetBack()
{
    Rig r;
    r.sw.controller()->setState(Controller::Setpoint);
    r.demand(1000, 3);

    // Another writer without taking control: set back at the next update.
    r.outA->assignValue(9.0, Parameter::WfUpdateValue);
    r.va->assignValue(false, Parameter::WfUpdateValue);
    r.update();
    QCOMPARE(r.outA->value().toDouble(), 3.0);
    QCOMPARE(r.va->value(), QVariant(true));

    // A manual write takes control back: the controller goes Idle and the switch stops.
    r.outA->assignValue(9.0, Parameter::WfDefault);
    QCOMPARE(r.sw.controller()->state(), Controller::Idle);
    r.demand(1001, 4);
    QCOMPARE(r.outA->value().toDouble(), 9.0);
}

void tst_HysteresisSwitch::crossFadeSweep_data()
{
    QTest::addColumn<QList<FadeStep>>("steps");

    // L: min 0.5, pure zone [0, 8], fade from 9; H: min 1, fade to 12, pure zone [14, 100].
    // The fade: h = 1 + (x − 9) · (12 − 0.5 − 1) / (12 − 9), l = x − h.
    QTest::newRow("rising") << QList<FadeStep> {
        { 5, 5, 0 }, // L pure
        { 8.5, 8.5, 0 }, // L's upper hysteresis, H not active yet
        { 9, 8, 1 }, // the fade begins: H holds its min
        { 10.5, 4.25, 6.25 }, { 12, 0.5, 11.5 }, // the fade ends: L holds its min
        { 13, 0.5, 12.5 }, // H's lower hysteresis, L still active
        { 15, 0, 15 }, // H pure
        { 500, 0, 15 }, // in no zone: nothing changes
    };
    QTest::newRow("rising-then-falling") << QList<FadeStep> {
        { 15, 0, 15 },        { 13, 0, 13 }, // H's lower hysteresis, L not active
        { 10.5, 4.25, 6.25 }, { 8.5, 7.5, 1 }, // L's upper hysteresis, H still active
        { 5, 5, 0 },          { 8.5, 8.5, 0 },
    };
}

void tst_HysteresisSwitch::crossFadeSweep()
{
    QFETCH(QList<FadeStep>, steps);
    Rig r;
    r.sw.setCrossFade(true);
    r.a->setMin(0.5);
    r.a->setCrossLoMin(0);
    r.a->setCrossLoMax(0);
    r.a->setCrossHiMin(8);
    r.a->setCrossHiMax(9);
    r.b->setMin(1);
    r.b->setCrossLoMin(12);
    r.b->setCrossLoMax(14);
    r.b->setCrossHiMin(100);
    r.b->setCrossHiMax(100);
    // A third range far above: it takes no share and is held at 0.
    Parameter *outC = r.dev.addParam(QStringLiteral("outC"));
    HysteresisSwitchOutput *c = r.addRange(QStringLiteral("C"), outC, 200, 300);
    outC->assignValue(99.0, Parameter::WfUpdateValue);

    r.sw.controller()->setState(Controller::Setpoint);
    double t = 1000;
    for (const FadeStep &step : std::as_const(steps)) {
        r.demand(t += 1, step.x);
        const QString where = QStringLiteral("x=%1").arg(step.x);
        QVERIFY2(qFuzzyCompare(1 + r.a->target(), 1 + step.l), qPrintable(where));
        QVERIFY2(qFuzzyCompare(1 + r.b->target(), 1 + step.h), qPrintable(where));
        QCOMPARE(r.a->active(), step.l != 0);
        QCOMPARE(r.b->active(), step.h != 0);
        QCOMPARE(r.outA->value().toDouble(), r.a->target());
        QCOMPARE(r.outB->value().toDouble(), r.b->target());
        QCOMPARE(r.va->value(), QVariant(step.l != 0));
        QCOMPARE(r.vb->value(), QVariant(step.h != 0));
        QCOMPARE(c->active(), false);
        QCOMPARE(outC->value().toDouble(), 0.0);
        QVERIFY(!r.sw.activeOutput());
    }
}

void tst_HysteresisSwitch::crossFadeWithoutRoomToFade()
{
    // L's fade start and H's fade end coincide at 10: the fade has no width.
    Rig r;
    r.sw.setCrossFade(true);
    r.a->setCrossHiMin(8);
    r.a->setCrossHiMax(10);
    r.b->setMin(6);
    r.b->setCrossLoMin(10);
    r.b->setCrossLoMax(12);
    r.b->setCrossHiMin(100);
    r.sw.controller()->setState(Controller::Setpoint);

    // Coming from L, the value stays whole with L.
    r.demand(1001, 5);
    r.demand(1002, 10);
    QCOMPARE(r.a->target(), 10.0);
    QCOMPARE(r.b->target(), 0.0);

    // Coming from H, it stays whole with H; nothing is ever NaN or infinite.
    r.demand(1003, 50);
    QCOMPARE(r.b->target(), 50.0);
    r.demand(1004, 10);
    QCOMPARE(r.a->target(), 0.0);
    QCOMPARE(r.b->target(), 10.0);
    QVERIFY(std::isfinite(r.outA->value().toDouble()));
    QVERIFY(std::isfinite(r.outB->value().toDouble()));
}

void tst_HysteresisSwitch::crossFadeNeedsTwoRanges()
{
    Rig r;
    r.sw.setCrossFade(true);
    r.b->setMax(0); // B is no longer usable
    r.a->setCrossHiMin(10);
    r.sw.controller()->setState(Controller::Setpoint);
    r.demand(1001, 5);
    QCOMPARE(r.a->target(), 0.0);
    QCOMPARE(r.a->active(), false);
    // The write step still asserts the (unchanged) targets.
    QCOMPARE(r.outA->value().toDouble(), 0.0);
}

void tst_HysteresisSwitch::rangeNotifications()
{
    HysteresisSwitchOutput range;
    QStringList order;
    connect(&range, &HysteresisSwitchOutput::crossHiMinChanged, this,
            [&order] { order << QStringLiteral("crossHiMin"); });
    connect(&range, &HysteresisSwitchOutput::configChanged, this,
            [&order] { order << QStringLiteral("config"); });
    range.setCrossHiMin(5);
    order.clear();
    range.setCrossHiMin(5);
    QVERIFY(order.isEmpty());
    range.setCrossHiMin(6);
    QCOMPARE(order, QStringList({ "crossHiMin", "config" }));
    // A NaN is never equal to what was stored.
    order.clear();
    range.setCrossHiMin(qQNaN());
    range.setCrossHiMin(qQNaN());
    QCOMPARE(order.size(), 4);
}

void tst_HysteresisSwitch::configChangedCoalesced()
{
    Rig r;
    QSignalSpy spy(&r.sw, &HysteresisSwitch::configChanged);
    r.a->setMax(11);
    r.b->setCrossLoMin(3);
    r.sw.setCrossFade(true);
    r.addRange(QStringLiteral("C"), nullptr, 0, 1);
    QCOMPARE(spy.count(), 0);
    settle();
    QCOMPARE(spy.count(), 1);

    // The hold time is not configuration; a removed range no longer reports.
    r.sw.setHoldTime(2);
    settle();
    QCOMPARE(spy.count(), 1);
    HysteresisSwitchOutput *a = r.a;
    QVERIFY(r.sw.outputs()->take(a));
    settle();
    QCOMPARE(spy.count(), 2);
    a->setMin(3);
    settle();
    QCOMPARE(spy.count(), 2);
    delete a;
}

void tst_HysteresisSwitch::rangeOutputValueSources()
{
    Rig r;
    Controller *controller = r.sw.controller();
    QVERIFY(r.outA->valueSources().contains(controller));

    // Another output moves the controller along; the same one again changes nothing.
    Parameter *other = r.dev.addParam(QStringLiteral("other"));
    QSignalSpy spy(r.a, &HysteresisSwitchOutput::outputChanged);
    r.a->setOutput(other);
    r.a->setOutput(other);
    QCOMPARE(spy.count(), 1);
    QVERIFY(!r.outA->valueSources().contains(controller));
    QCOMPARE(other->valueSources().count(controller), 1);

    // A range set up outside a switch registers nothing.
    HysteresisSwitchOutput loose;
    loose.setOutput(r.outA);
    QVERIFY(!r.outA->valueSources().contains(controller));

    // The output deleted: the range forgets it and the switch skips it.
    r.sw.controller()->setState(Controller::Setpoint);
    r.dev.deleteParam(other);
    QCOMPARE(spy.count(), 2);
    QVERIFY(!r.a->output());
    QCOMPARE(r.sw.sortedOutputs(), QList<HysteresisSwitchOutput *> { r.b });
    r.demand(1001, 3);
    QVERIFY(!r.va->value().isValid());
}

void tst_HysteresisSwitch::badDemand()
{
    Rig r;
    r.sw.controller()->setState(Controller::Setpoint);
    r.demand(1000, 3);
    QSignalSpy outSpy(r.outA, &Parameter::valueChanged);
    r.demand(1001, qQNaN());
    r.demand(1002, qInf());
    r.demand(1003, -qInf());
    r.sp.assignValue(QStringLiteral("lots"), Parameter::WfUpdateValue);
    QCOMPARE(outSpy.count(), 0);
    QCOMPARE(r.sw.activeOutput(), r.a);

    // Without a setpoint parameter nothing runs; a deleted one is let go.
    auto *gone = new Parameter(nullptr, &r.fx.context);
    r.sw.controller()->setSetpoint(gone);
    QCOMPARE(r.sw.input(), gone);
    QSignalSpy inputSpy(&r.sw, &HysteresisSwitch::inputChanged);
    delete gone;
    QCOMPARE(inputSpy.count(), 1);
    QVERIFY(!r.sw.input());
    r.update();
}

void tst_HysteresisSwitch::realTimerSetsBack()
{
    Rig r;
    r.sw.controller()->setState(Controller::Setpoint);
    r.demand(1000, 3);
    r.outA->assignValue(9.0, Parameter::WfUpdateValue);
    QSignalSpy spy(r.outA, &Parameter::valueChanged);
    // The switch's own timer restores the target, without a new demand.
    QVERIFY(spy.wait(5000));
    QCOMPARE(r.outA->value().toDouble(), 3.0);
}

void tst_HysteresisSwitch::json()
{
    Rig r;
    r.sw.setHoldTime(2.5);
    r.sw.setCrossFade(true);
    r.b->setCrossLoMin(7);
    r.b->setCrossHiMax(90);
    r.sw.controller()->setState(Controller::Setpoint);
    r.demand(1000, 3);

    JsonContext save(&r.fx.factories);
    const QJsonObject json = r.sw.toJson(&save).toObject();
    QCOMPARE(json.value(QLatin1String("holdTime")).toDouble(), 2.5);
    QCOMPARE(json.value(QLatin1String("crossFade")).toBool(), true);
    QVERIFY(!json.contains(QLatin1String("input")));
    const QJsonObject controller = json.value(QLatin1String("controller")).toObject();
    QVERIFY(controller.contains(QLatin1String("setpoint")));
    QVERIFY(!controller.contains(QLatin1String("output")));
    const QJsonArray outputs = json.value(QLatin1String("outputs")).toArray();
    QCOMPARE(outputs.size(), 2);
    const QJsonObject first = outputs.at(0).toObject();
    QCOMPARE(first.value(QLatin1String("@type")).toString(),
             QStringLiteral("zel::HysteresisSwitchOutput"));
    QVERIFY(!first.contains(QLatin1String("active")));
    QVERIFY(!first.contains(QLatin1String("target")));

    HysteresisSwitch copy(nullptr, &r.fx.context);
    JsonContext load(&r.fx.factories);
    for (Parameter *p : { r.outA, r.outB, r.va, r.vb, r.vs, &r.sp })
        load.registerObjectId(p, save.objectToId(p));
    copy.fromJson(json, &load);
    QCOMPARE(copy.objectName(), QStringLiteral("FIC switch"));
    QCOMPARE(copy.holdTime(), 2.5);
    QCOMPARE(copy.crossFade(), true);
    QCOMPARE(copy.input(), &r.sp);
    QCOMPARE(copy.outputs()->length(), 2);
    auto *b = qobject_cast<HysteresisSwitchOutput *>(copy.outputs()->get(1));
    QVERIFY(b);
    QCOMPARE(b->parent(), copy.outputs());
    QCOMPARE(b->owningSwitch(), &copy);
    QCOMPARE(b->output(), r.outB);
    QCOMPARE(b->crossLoMin(), 7.0);
    QCOMPARE(b->crossHiMax(), 90.0);
    QCOMPARE(b->max(), 100.0);
    QCOMPARE(b->activeParameters()->objects(), QList<QObject *>({ r.vb, r.vs }));
    // Loaded ranges register the loaded switch's controller with their outputs.
    QVERIFY(r.outB->valueSources().contains(copy.controller()));

    // Entries of another class are refused under "outputs".
    QJsonObject bad = json;
    bad.insert(QStringLiteral("outputs"),
               QJsonArray { QJsonObject { { "@type", "zel::Parameter" } } });
    HysteresisSwitch refused(nullptr, &r.fx.context);
    JsonContext loadBad(&r.fx.factories);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("Refused type")));
    refused.fromJson(bad, &loadBad);
    QCOMPARE(refused.outputs()->length(), 0);
}

void tst_HysteresisSwitch::jsonLegacy()
{
    Rig r;
    HysteresisSwitch old(nullptr, &r.fx.context);
    JsonContext load(&r.fx.factories);
    load.registerObjectId(&r.sp, 5);
    load.registerObjectId(r.outA, 6);
    load.registerObjectId(r.va, 17);
    const QJsonObject json {
        { "objectName", "old switch" },
        { "input", 5 },
        { "parameterMap", QJsonObject { { "enabled", QJsonObject { { "name", "sw_on" } } } } },
        { "outputs",
          QJsonArray { QJsonObject { { "@type", "zel::HysteresisSwitchOutput" },
                                     { "output", 6 },
                                     { "active", 17 },
                                     { "min", 0 },
                                     { "max", 10 } } } },
    };
    old.fromJson(json, &load);
    QCOMPARE(old.controller()->setpoint(), &r.sp);
    QCOMPARE(old.input(), &r.sp);
    auto *range = qobject_cast<HysteresisSwitchOutput *>(old.outputs()->get(0));
    QVERIFY(range);
    QCOMPARE(range->activeParameters()->objects(), QList<QObject *> { r.va });

    JsonContext save(&r.fx.factories);
    const QJsonObject saved = old.toJson(&save).toObject();
    QVERIFY(!saved.contains(QLatin1String("input")));
    QVERIFY(!saved.contains(QLatin1String("parameterMap")));
    const QJsonObject savedRange = saved.value(QLatin1String("outputs")).toArray().at(0).toObject();
    QVERIFY(!savedRange.contains(QLatin1String("active")));
    QCOMPARE(savedRange.value(QLatin1String("activeParameters")).toArray().size(), 1);

    // The switch runs on the upgraded setpoint.
    old.controller()->setState(Controller::Setpoint);
    r.demand(1001, 4);
    QCOMPARE(r.outA->value().toDouble(), 4.0);
    QCOMPARE(r.va->value(), QVariant(true));
}

QTEST_GUILESS_MAIN(tst_HysteresisSwitch)
#include "tst_hysteresisswitch.moc"
