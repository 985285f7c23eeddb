#include "../softdevicesupport.h"

#include "zel/core/script/propertybindinglist.h"
#include "zel/drivers/soft/softpid.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <limits>

using namespace zel;
using dtest::setTime;
using dtest::settle;

namespace {

// A loop from the "in" to the "out" parameter of a fake device whose reads answer at once.
struct Rig
{
    Rig()
    {
        in->setName(QStringLiteral("TIC1"));
        out->setName(QStringLiteral("FV1"));
        pid.setObjectName(QStringLiteral("pid"));
        pid.controller()->setInput(in);
        pid.controller()->setOutput(out);
    }

    void setInput(double value) { dev.values.insert(QStringLiteral("in"), value); }
    void tick() { stest::invoke(&pid, "tick"); }

    dtest::Fixture fx;
    dtest::FakeDevice dev { nullptr, &fx.context };
    Parameter *in = dev.addParam(QStringLiteral("in"));
    Parameter *out = dev.addParam(QStringLiteral("out"));
    SoftPIDController pid { nullptr, &fx.context };
};

const QString Prefix = QStringLiteral("PID zel::SoftPIDController(\"pid\") ");

struct Step
{
    double time;
    double input;
    QString line; // the supervision line this tick logs, if any
    bool alarm;
};

} // namespace

Q_DECLARE_METATYPE(QList<Step>)

class tst_SoftPid : public QObject
{
    Q_OBJECT

private slots:
    void init() { setTime(1000); }
    void cleanup() { TimeBase::resetTestClock(); }

    void stateRunsTheLoop();
    void resetOnStart_data();
    void resetOnStart();
    void stepWritesControl();
    void stabilityTimeline_data();
    void stabilityTimeline();
    void readErrorRaisesAlarm();
    void safeOnAlarm();
    void ticksThatDoNothing();
    void nonFiniteInput();
    void realTimerDrivesTheLoop();
    void jsonKeepsLoopSettings();
    void jsonLegacyLayout();
};

void tst_SoftPid::stateRunsTheLoop()
{
    Rig r;
    const QTimer &timer = r.pid.loopTimer();
    QVERIFY(!timer.isActive());
    QCOMPARE(timer.timerType(), Qt::PreciseTimer);
    QCOMPARE(r.pid.interval(), 200);

    r.pid.controller()->setState(Controller::Setpoint);
    QVERIFY(timer.isActive());
    QCOMPARE(timer.interval(), 200);

    // A non-positive interval stops the loop instead of spinning; a valid one resumes it.
    QSignalSpy intervalSpy(&r.pid, &SoftPIDController::intervalChanged);
    r.pid.setInterval(0);
    QVERIFY(!timer.isActive());
    r.pid.setInterval(-5);
    QVERIFY(!timer.isActive());
    r.pid.setInterval(500);
    QVERIFY(timer.isActive());
    QCOMPARE(timer.interval(), 500);
    r.pid.setInterval(500);
    QCOMPARE(intervalSpy.count(), 3);

    r.pid.controller()->setState(Controller::Idle);
    QVERIFY(!timer.isActive());
    // Idle leaves the output as it was.
    QVERIFY(!r.out->value().isValid());
}

void tst_SoftPid::resetOnStart_data()
{
    QTest::addColumn<bool>("resetOnStart");
    QTest::addColumn<double>("effective");
    QTest::newRow("reset") << true << 20.0;
    QTest::newRow("no-reset") << false << 0.0;
}

void tst_SoftPid::resetOnStart()
{
    QFETCH(bool, resetOnStart);
    QFETCH(double, effective);
    Rig r;
    r.pid.setResetOnStart(resetOnStart);
    r.in->assignValue(20.0, Parameter::WfUpdateValue);
    r.out->assignValue(40.0, Parameter::WfUpdateValue);
    r.pid.pid()->setSetpointSlewRate(1.0);
    r.pid.setpoint()->assignValue(50.0, Parameter::WfUpdateValue);

    r.pid.controller()->setState(Controller::Setpoint);
    // A rate-limited setpoint ramps from the measured value, not from wherever it stood.
    QCOMPARE(r.pid.pid()->setpointEffective(), effective);
}

void tst_SoftPid::stepWritesControl()
{
    Rig r;
    r.pid.pid()->setKp(2);
    r.pid.pid()->setKi(0);
    r.pid.setpoint()->assignValue(50.0, Parameter::WfUpdateValue);
    r.setInput(42.0);
    r.pid.controller()->setState(Controller::Setpoint);

    r.tick();
    settle();
    QCOMPARE(r.dev.readCalls, 1);
    QCOMPARE(r.pid.pid()->measurement(), 42.0);
    QCOMPARE(r.pid.pid()->setpoint(), 50.0);
    QCOMPARE(r.out->value().toDouble(), r.pid.pid()->control());
    QCOMPARE(r.out->value().toDouble(), 16.0);
    // The controller stays the output's active source: the write does not take control back.
    QCOMPARE(r.out->valueSource(), r.pid.controller());
}

void tst_SoftPid::stabilityTimeline_data()
{
    QTest::addColumn<bool>("autoReset");
    QTest::addColumn<QList<Step>>("steps");
    // Added to the wall clock from the third step on; the steps' times are monotonic.
    QTest::addColumn<double>("wallStep");

    const QString out = QStringLiteral("Destabilized due to external factors");
    const QString raised = QStringLiteral("Still unstable after timeout, alarm raised");
    const QString stable = QStringLiteral("Stable");

    // Leaves the ±5 band at 1010; back in the band at 1020 does not end the unstable period;
    // still out at the timeout raises the alarm once; back in later resets it.
    const QList<Step> staysOut {
        { 1000, 50, {}, false },     { 1010, 56, out, false },   { 1020, 50, {}, false },
        { 1069.9, 60, {}, false },   { 1070, 60, raised, true }, { 1080, 60, {}, true },
        { 1090, 50, stable, false }, { 1100, 50, {}, false },
    };
    QTest::newRow("alarm-auto-reset") << true << staysOut << 0.0;
    QTest::newRow("wall clock back an hour") << true << staysOut << -3600.0;
    QTest::newRow("wall clock forward a day") << true << staysOut << 86400.0;

    QList<Step> kept = staysOut;
    kept[6].alarm = kept[7].alarm = true;
    QTest::newRow("alarm-kept") << false << kept << 0.0;

    // Back in the band at the first tick at or after the timeout: stable, no alarm.
    const QList<Step> comesBack {
        { 1000, 44, out, false },    { 1030, 50, {}, false },   { 1059.8, 50, {}, false },
        { 1060, 50, stable, false }, { 1061, 54.9, {}, false }, { 1062, 44, out, false },
    };
    QTest::newRow("back-in-time") << true << comesBack << 0.0;

    // Exactly on the band edge is inside; a hair beyond is outside.
    const QList<Step> edge {
        { 1000, 55, {}, false },
        { 1001, 45, {}, false },
        { 1002, 55.001, out, false },
    };
    QTest::newRow("band-edge") << true << edge << 0.0;
}

void tst_SoftPid::stabilityTimeline()
{
    QFETCH(bool, autoReset);
    QFETCH(QList<Step>, steps);
    QFETCH(double, wallStep);
    Rig r;
    r.pid.setAutoResetAlarm(autoReset);
    r.pid.setpoint()->assignValue(50.0, Parameter::WfUpdateValue);
    r.pid.controller()->setState(Controller::Setpoint);

    stest::LogRecorder log;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        const Step &step = steps[i];
        dtest::setClocks(step.time + (i >= 2 ? wallStep : 0.0), step.time);
        r.setInput(step.input);
        log.lines.clear();
        r.tick();
        settle();
        QStringList supervision;
        for (const QString &line : std::as_const(log.lines)) {
            if (line.startsWith(QLatin1String("PID ")))
                supervision.append(line);
        }
        const QStringList expected
            = step.line.isEmpty() ? QStringList() : QStringList { Prefix + step.line };
        QCOMPARE(supervision, expected);
        QCOMPARE(r.pid.alarm()->raw().toBool(), step.alarm);
    }
}

void tst_SoftPid::readErrorRaisesAlarm()
{
    Rig r;
    r.pid.setpoint()->assignValue(50.0, Parameter::WfUpdateValue);
    r.pid.controller()->setState(Controller::Setpoint);
    r.dev.readError = QStringLiteral("Timeout (1s)");

    stest::LogRecorder log;
    QTest::ignoreMessage(QtWarningMsg, qPrintable(Prefix + "\"TIC1\" \"Timeout (1s)\""));
    r.tick();
    settle();
    // At once, without waiting for the timeout and without the drift line; nothing written.
    QCOMPARE(r.pid.alarm()->raw(), QVariant(true));
    QCOMPARE(r.pid.alarm()->value(), QVariant(true));
    QCOMPARE(log.count(QStringLiteral("Destabilized")), 0);
    QVERIFY(!r.out->value().isValid());
}

void tst_SoftPid::safeOnAlarm()
{
    Rig r;
    r.pid.setSafeOnAlarm(true);
    r.pid.setSafeOutput(7.5);
    r.pid.setpoint()->assignValue(50.0, Parameter::WfUpdateValue);
    r.setInput(50.0);
    r.pid.controller()->setState(Controller::Setpoint);
    r.tick();
    settle();

    QSignalSpy outSpy(r.out, &Parameter::valueChanged);
    stest::LogRecorder log;
    // A direct write of the alarm counts as much as one of the supervision.
    r.pid.alarm()->assignRaw(true, Parameter::WfDefault);
    QCOMPARE(log.lines, QStringList { Prefix + "Alarm triggered, going to safe mode" });
    QCOMPARE(r.pid.controller()->state(), Controller::Safe);
    QVERIFY(!r.pid.loopTimer().isActive());
    QCOMPARE(r.out->value().toDouble(), 7.5);
    QCOMPARE(outSpy.count(), 1);

    // Safe writes once: a stray tick neither steps nor writes.
    r.tick();
    settle();
    QCOMPARE(outSpy.count(), 1);

    // Without safeOnAlarm the alarm changes nothing else.
    Rig q;
    q.pid.controller()->setState(Controller::Setpoint);
    q.pid.alarm()->assignRaw(true, Parameter::WfDefault);
    QCOMPARE(q.pid.controller()->state(), Controller::Setpoint);
}

void tst_SoftPid::ticksThatDoNothing()
{
    Rig r;
    r.pid.setpoint()->assignValue(50.0, Parameter::WfUpdateValue);
    r.setInput(10.0);
    r.pid.controller()->setState(Controller::Setpoint);

    // Device not ready: the tick is skipped silently.
    r.dev.setReady(false);
    r.tick();
    settle();
    QCOMPARE(r.dev.readCalls, 0);
    r.dev.setReady(true);

    // Simulation enabled: nothing read, nothing written.
    r.pid.controller()->setSimEnabled(true);
    r.tick();
    settle();
    QCOMPARE(r.dev.readCalls, 0);
    r.pid.controller()->setSimEnabled(false);

    // No output: the read happens, the step does not.
    r.pid.controller()->setOutput(nullptr);
    r.pid.controller()->setState(Controller::Setpoint);
    r.tick();
    settle();
    QCOMPARE(r.pid.pid()->measurement(), 0.0);

    // No input: nothing at all.
    r.pid.controller()->setInput(nullptr);
    r.tick();
    settle();
    QVERIFY(!r.out->value().isValid());
}

void tst_SoftPid::nonFiniteInput()
{
    Rig r;
    r.pid.setpoint()->assignValue(50.0, Parameter::WfUpdateValue);
    r.pid.controller()->setState(Controller::Setpoint);
    stest::LogRecorder log;

    r.setInput(48.0);
    r.tick();
    settle();
    const double control = r.out->value().toDouble();

    // A NaN reading never counts as drift; the output keeps the last control value.
    for (int i = 1; i <= 3; ++i) {
        setTime(1000 + 100 * i);
        r.setInput(std::numeric_limits<double>::quiet_NaN());
        r.tick();
        settle();
        QCOMPARE(r.out->value().toDouble(), control);
    }
    QCOMPARE(log.count(QStringLiteral("Destabilized")), 0);
    QCOMPARE(r.pid.alarm()->raw(), QVariant(false));

    // An infinite reading is far outside the band.
    r.setInput(std::numeric_limits<double>::infinity());
    r.tick();
    settle();
    QCOMPARE(log.count(QStringLiteral("Destabilized")), 1);
    QVERIFY(std::isfinite(r.out->value().toDouble()));
}

void tst_SoftPid::realTimerDrivesTheLoop()
{
    Rig r;
    r.pid.setpoint()->assignValue(50.0, Parameter::WfUpdateValue);
    r.setInput(20.0);
    QSignalSpy outSpy(r.out, &Parameter::valueChanged);
    // Writing the setpoint with control enabled starts the loop, as a user's entry does.
    r.pid.setpoint()->assignValue(50.0, Parameter::WfDefault);
    QCOMPARE(r.pid.controller()->state(), Controller::Setpoint);
    QVERIFY(outSpy.wait(5000));
    QVERIFY(r.dev.readCalls >= 1);
    QVERIFY(r.out->value().toDouble() > 0);
}

void tst_SoftPid::jsonKeepsLoopSettings()
{
    Rig r;
    r.pid.setObjectName(QStringLiteral("TIC1 loop"));
    r.pid.setInterval(1000);
    r.pid.setResetOnStart(false);
    r.pid.setSetpointDeviationMax(2.0);
    r.pid.setSetpointTimeout(30);
    r.pid.setSafeOutput(3.5);
    r.pid.setSafeOnAlarm(true);
    r.pid.setAutoResetAlarm(false);
    r.pid.pid()->setKp(4);
    r.pid.setpoint()->assignValue(12.0, Parameter::WfUpdateValue);

    JsonContext save(&r.fx.factories);
    const QJsonObject json = r.pid.toJson(&save).toObject();
    QVERIFY(!json.contains(QLatin1String("input")));
    QVERIFY(!json.contains(QLatin1String("parameters")));
    QCOMPARE(json.value(QLatin1String("interval")).toInt(), 1000);

    // A fresh pass over the same document: the referenced parameters are known by their ids.
    SoftPIDController copy(nullptr, &r.fx.context);
    JsonContext load(&r.fx.factories);
    load.registerObjectId(r.in, save.objectToId(r.in));
    load.registerObjectId(r.out, save.objectToId(r.out));
    copy.fromJson(json, &load);
    settle();
    QCOMPARE(copy.objectName(), QStringLiteral("TIC1 loop"));
    QCOMPARE(copy.interval(), 1000);
    QCOMPARE(copy.resetOnStart(), false);
    QCOMPARE(copy.setpointDeviationMax(), 2.0);
    QCOMPARE(copy.setpointTimeout(), 30.0);
    QCOMPARE(copy.safeOutput(), 3.5);
    QCOMPARE(copy.safeOnAlarm(), true);
    QCOMPARE(copy.autoResetAlarm(), false);
    QCOMPARE(copy.pid()->kp(), 4.0);
    QCOMPARE(copy.setpoint()->raw().toDouble(), 12.0);
    QCOMPARE(copy.controller()->input(), r.in);
    QCOMPARE(copy.controller()->output(), r.out);
    QCOMPARE(copy.controller()->setpoint(), copy.setpoint());

    // Older files without the three keys load with the values the device has.
    QJsonObject old = json;
    old.remove(QLatin1String("interval"));
    old.remove(QLatin1String("resetOnStart"));
    old.remove(QLatin1String("setpointDeviationMax"));
    SoftPIDController fresh(nullptr, &r.fx.context);
    JsonContext loadOld(&r.fx.factories);
    fresh.fromJson(old, &loadOld);
    QCOMPARE(fresh.interval(), 200);
    QCOMPARE(fresh.resetOnStart(), true);
    QCOMPARE(fresh.setpointDeviationMax(), 5.0);
}

void tst_SoftPid::jsonLegacyLayout()
{
    Rig r;
    SoftPIDController old(nullptr, &r.fx.context);
    JsonContext load(&r.fx.factories);
    load.registerObjectId(r.in, 17);
    const QJsonObject json {
        { "objectName", "legacy" },
        { "input", 17 },
        { "output", 18 },
        { "parameters",
          QJsonObject { { "pid.kp", QJsonObject { { "name", "legacyKp" }, { "raw", 2.5 } } },
                        { "alarm.x", QJsonObject { { "name", "ignored" } } } } },
    };
    stest::LogRecorder log;
    old.fromJson(json, &load);
    QCOMPARE(old.controller()->input(), r.in);
    // The output registers later in the same pass and is still taken.
    QVERIFY(!old.controller()->output());
    load.registerObjectId(r.out, 18);
    QCOMPARE(old.controller()->output(), r.out);
    QCOMPARE(log.count(QStringLiteral("Upgrading")), 1);
    auto *kp
        = qobject_cast<Parameter *>(old.pid()->propertyBindingList()->get(QStringLiteral("kp")));
    QVERIFY(kp);
    QCOMPARE(kp->name(), QStringLiteral("legacyKp"));
    QVERIFY(!old.pid()->propertyBindingList()->get(QStringLiteral("x")));

    // Saved again, only the current layout is written.
    JsonContext save(&r.fx.factories);
    const QJsonObject saved = old.toJson(&save).toObject();
    QVERIFY(!saved.contains(QLatin1String("input")));
    QVERIFY(!saved.contains(QLatin1String("output")));
    QVERIFY(!saved.contains(QLatin1String("parameters")));
    const QJsonObject controller = saved.value(QLatin1String("controller")).toObject();
    QVERIFY(controller.contains(QLatin1String("input")));
    QVERIFY(controller.contains(QLatin1String("output")));
    QVERIFY(!controller.contains(QLatin1String("setpoint")));
}

QTEST_GUILESS_MAIN(tst_SoftPid)
#include "tst_softpid.moc"
