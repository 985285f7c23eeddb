/*
 * Tests a controller that, on each loop tick, reads an input, runs its stages and writes the sum
 * of their results to an output. Most tests build a Rig, pick a state, trigger ticks by hand and
 * look at the output parameter; one lets the controller's own timer do it. The fake device
 * supplies the input values, and can hold a read open so that a test decides when and how it ends.
 * The last tests save and load controllers as JSON, including an older single-expression form and
 * stage lists with entries that must be turned away.
 */
#include "../softdevicesupport.h"

#include "zel/core/param/contextfactory.h"
#include "zel/drivers/soft/modularcontroller.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using namespace zel;
using dtest::setTime;
using dtest::settle;

namespace {

// A controller from the "in" parameter of a fake device to its "out" parameter, with a free
// setpoint parameter.
struct Rig
{
    // The controller starts with no stages and no state set; a test adds stages first and then
    // selects Setpoint or Safe, since a tick in the initial state writes nothing.
    Rig()
    {
        mc.setObjectName(QStringLiteral("FIC1"));
        mc.setInput(in);
        mc.setOutput(out);
        mc.setSetpoint(&sp);
    }

    void tick()
    {
        // The loop slot is invoked by name, so a test does not wait for the 200 ms timer. The
        // settling afterwards matters when an input is set, because the output is written only
        // once the read has completed.
        stest::invoke(&mc, "tick");
        settle();
    }
    ControlStagePID *addPid(double kp, double ki)
    {
        auto *stage = new ControlStagePID(nullptr, &fx.context);
        stage->setKp(kp);
        stage->setKi(ki);
        // From here the list owns the stage, so the returned pointer is only borrowed and must not
        // be deleted by the test.
        mc.stages()->append(stage);
        return stage;
    }
    ControlStageFeedForward *addFeedForward(const QString &expression)
    {
        auto *stage = new ControlStageFeedForward;
        mc.stages()->append(stage);
        // The text is set after the append, so the stage already has its controller at that point;
        // feedForwardPlacedLater covers the opposite order.
        stage->setExpression(expression);
        return stage;
    }

    // The order of these members matters: the context comes first because the others are built
    // with it, and the controller last so that it is destroyed before the parameters and device it
    // points to.
    dtest::Fixture fx;
    dtest::FakeDevice dev { nullptr, &fx.context };
    Parameter *in = dev.addParam(QStringLiteral("in"));
    Parameter *out = dev.addParam(QStringLiteral("out"));
    Parameter sp { nullptr, &fx.context };
    ModularController mc { nullptr, &fx.context };
};

// The engine's report of a text that does not compile: four lines.
void ignoreEvalReport()
{
    // QTest fails a test when an expected message does not arrive, so this must be called just
    // before a text that really fails to compile, once for each such text.
    for (int i = 0; i < 4; ++i)
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression(QStringLiteral("^\\[eval\\]")));
}

} // namespace

class tst_ModularController : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and every data row, so each starts from the same fixed test
    // time; cleanup removes that clock again.
    void init() { setTime(1000); }
    void cleanup() { TimeBase::resetTestClock(); }

    void loopAlwaysRuns();
    void stagesSum_data();
    void stagesSum();
    void pidStageStepsWithInterval();
    void statesOnTick();
    void failedReadStillEvaluates();
    void feedForwardTextChanges();
    void feedForwardPlacedLater();
    void realTimerDrivesTheLoop();
    void jsonRoundTrip();
    void jsonOlderFeedForwardController();
    void jsonRefusesOtherMembers();
};

void tst_ModularController::loopAlwaysRuns()
{
    Rig r;
    QVERIFY(r.mc.loopTimer().isActive());
    QCOMPARE(r.mc.loopTimer().interval(), 200);
    QCOMPARE(r.mc.loopTimer().timerType(), Qt::CoarseTimer);
    QCOMPARE(r.mc.storeFlags(), Controller::StoreAll);
    QCOMPARE(r.mc.stages()->objectOwnership(), true);

    // Zero stops the timer and a positive interval starts it again. Setting 500 a second time is
    // no change, so the signal count ends at 2: one for 0 and one for 500.
    QSignalSpy spy(&r.mc, &ModularController::intervalChanged);
    r.mc.setInterval(0);
    QVERIFY(!r.mc.loopTimer().isActive());
    r.mc.setInterval(500);
    QVERIFY(r.mc.loopTimer().isActive());
    QCOMPARE(r.mc.loopTimer().interval(), 500);
    r.mc.setInterval(500);
    QCOMPARE(spy.count(), 2);
}

void tst_ModularController::stagesSum_data()
{
    QTest::addColumn<QStringList>("feedForward");
    QTest::addColumn<bool>("withPid");
    QTest::addColumn<double>("expected");

    // The PID stage (kp 0.5, no integral) answers 0.5 × (10 − 5) = 2.5.
    QTest::newRow("empty") << QStringList() << false << 0.0;
    QTest::newRow("pid") << QStringList() << true << 2.5;
    // Stages add up: 10 + 2.5 = 12.5 here, 1.5 + 6 = 7.5 with two feed-forward stages, and 7 + 2.5
    // = 9.5 with the expression.
    QTest::newRow("ff+pid") << QStringList { "10" } << true << 12.5;
    QTest::newRow("two-ff") << QStringList { "1.5", "2 * 3" } << false << 7.5;
    QTest::newRow("ff-expression") << QStringList { "3 + 4" } << true << 9.5;
    // A text that does not compile counts as 0, leaving the PID's 2.5, whereas one that compiles
    // but gives no number turns the whole sum into NaN.
    QTest::newRow("ff-does-not-compile") << QStringList { "1 +" } << true << 2.5;
    QTest::newRow("ff-not-a-number") << QStringList { "'abc'" } << true << qQNaN();
}

void tst_ModularController::stagesSum()
{
    QFETCH(QStringList, feedForward);
    QFETCH(bool, withPid);
    QFETCH(double, expected);
    Rig r;
    r.dev.values.insert(QStringLiteral("in"), 5.0);
    r.sp.assignValue(10.0, Parameter::WfUpdateValue);
    for (const QString &text : std::as_const(feedForward)) {
        // Matches the one row whose text does not compile; if that text changes in the data table,
        // it has to change here too, or its report is no longer expected.
        if (text == QLatin1String("1 +"))
            ignoreEvalReport();
        r.addFeedForward(text);
    }
    if (withPid)
        r.addPid(0.5, 0);
    r.mc.setState(Controller::Setpoint);
    r.tick();
    const double written = r.out->value().toDouble();
    // NaN is not equal to itself, so the row that expects it is checked by kind and not by value.
    if (std::isnan(expected))
        QVERIFY(std::isnan(written));
    else
        QCOMPARE(written, expected);
}

void tst_ModularController::pidStageStepsWithInterval()
{
    Rig r;
    r.dev.values.insert(QStringLiteral("in"), 5.0);
    r.sp.assignValue(10.0, Parameter::WfUpdateValue);
    // With kp at 0 only the integral part acts, so the result depends on the state carried between
    // ticks and on the time step, which is what this test compares.
    ControlStagePID *stage = r.addPid(0, 1);
    r.mc.setState(Controller::Setpoint);

    // The same PID stepped by hand with 0.2 s twice: the stage keeps its state between loops.
    PIDController reference(nullptr, &r.fx.context);
    reference.setKp(0);
    reference.setKi(1);
    reference.setMeasurement(5);
    reference.setSetpoint(10);
    for (int i = 0; i < 2; ++i) {
        r.tick();
        // 0.2 s is the default loop interval of 200 ms; the reference must use the same step or
        // the two drift apart.
        reference.step(0.2);
        QCOMPARE(stage->control(), reference.control());
        QCOMPARE(r.out->value().toDouble(), reference.control());
    }
    // Guards the comparisons above: two controllers that both stayed at 0 would agree as well.
    QVERIFY(reference.control() > 0);

    // Idle and back: nothing resets the stage.
    r.mc.setState(Controller::Idle);
    r.mc.setState(Controller::Setpoint);
    r.tick();
    reference.step(0.2);
    // This is the third step for both. Had the detour through Idle cleared the stage, it would be
    // back at its first-step value while the reference had moved on.
    QCOMPARE(stage->control(), reference.control());
}

void tst_ModularController::statesOnTick()
{
    Rig r;
    r.addFeedForward(QStringLiteral("42"));
    QSignalSpy outSpy(r.out, &Parameter::valueChanged);

    // Idle: nothing.
    r.tick();
    QCOMPARE(outSpy.count(), 0);
    QCOMPARE(r.dev.readCalls, 0);

    // Safe: 0 on every tick, also after someone else wrote the output.
    r.mc.setState(Controller::Safe);
    r.tick();
    QCOMPARE(r.out->value(), QVariant(0));
    // Stands in for another writer. The next tick has to bring the value back to 0, which shows
    // that Safe writes each time and not just on entering the state.
    r.out->assignValue(5.0, Parameter::WfUpdateValue);
    r.tick();
    QCOMPARE(r.out->value(), QVariant(0));
    QCOMPARE(r.dev.readCalls, 0);

    // Setpoint without an input: the stages still run, with input 0.
    r.mc.setInput(nullptr);
    r.mc.setState(Controller::Setpoint);
    r.tick();
    QCOMPARE(r.out->value().toDouble(), 42.0);

    // No output: the stages run and nothing is written.
    r.mc.setOutput(nullptr);
    r.mc.setState(Controller::Setpoint);
    r.tick();
    r.mc.setState(Controller::Safe);
    r.tick();
    // The 42 is left over from the previous phase; a Safe tick that still reached the detached
    // parameter would have changed it to 0.
    QCOMPARE(r.out->value().toDouble(), 42.0);
}

void tst_ModularController::failedReadStillEvaluates()
{
    Rig r;
    r.in->assignValue(5.0, Parameter::WfUpdateValue);
    r.sp.assignValue(10.0, Parameter::WfUpdateValue);
    r.addPid(1, 0);
    // In manual mode the read stays open until completeRead, so the test can see that the output
    // has no value while the loop is waiting.
    r.dev.readMode = dtest::FakeDevice::Manual;
    r.mc.setState(Controller::Setpoint);
    r.tick();
    QCOMPARE(r.dev.reads.size(), 1);
    QVERIFY(!r.out->value().isValid());
    // The read ends with an error text, yet the stages run: the PID gives 1 × (10 − 5) = 5.
    r.dev.completeRead(0, 5.0, QStringLiteral("Timeout (1s)"));
    settle();
    QCOMPARE(r.out->value().toDouble(), 5.0);
}

void tst_ModularController::feedForwardTextChanges()
{
    Rig r;
    ControlStageFeedForward *stage = r.addFeedForward(QStringLiteral("10"));
    r.mc.setState(Controller::Setpoint);
    r.tick();
    QCOMPARE(r.out->value().toDouble(), 10.0);

    QSignalSpy spy(stage, &ControlStageFeedForward::expressionChanged);
    stage->setExpression(QStringLiteral("10"));
    QCOMPARE(spy.count(), 0);

    ignoreEvalReport();
    stage->setExpression(QStringLiteral("10 +* 2"));
    // The signal reports the change of text, so it is emitted even though the new text does not
    // compile.
    QCOMPARE(spy.count(), 1);
    r.tick();
    // The earlier 10 is gone: a failed text does not leave the previously compiled expression in
    // force.
    QCOMPARE(r.out->value().toDouble(), 0.0);

    stage->setExpression(QStringLiteral("Math.max(3, 4)"));
    r.tick();
    QCOMPARE(r.out->value().toDouble(), 4.0);
}

void tst_ModularController::feedForwardPlacedLater()
{
    Rig r;
    auto *stage = new ControlStageFeedForward;
    // Without a controller the stage only has to keep its text; the tick below shows that it takes
    // effect once the stage is in a list.
    stage->setExpression(QStringLiteral("4"));
    QCOMPARE(stage->expression(), QStringLiteral("4"));
    QVERIFY(!stage->modularController());
    r.mc.stages()->append(stage);
    QCOMPARE(stage->modularController(), &r.mc);
    r.mc.setState(Controller::Setpoint);
    r.tick();
    QCOMPARE(r.out->value().toDouble(), 4.0);
}

void tst_ModularController::realTimerDrivesTheLoop()
{
    Rig r;
    r.addFeedForward(QStringLiteral("7"));
    QSignalSpy outSpy(r.out, &Parameter::valueChanged);
    r.mc.setState(Controller::Setpoint);
    // The spy's wait runs the event loop, so the timer can fire by itself. How many ticks pass is
    // not fixed, hence the lower bound on the read count.
    QVERIFY(outSpy.wait(5000));
    QCOMPARE(r.out->value().toDouble(), 7.0);
    QVERIFY(r.dev.readCalls >= 1);
}

void tst_ModularController::jsonRoundTrip()
{
    Rig r;
    r.mc.setInterval(1000);
    r.addFeedForward(QStringLiteral("2 + 3"));
    r.addPid(0.25, 0);

    JsonContext save(&r.fx.factories);
    const QJsonObject json = save.toJson(&r.mc).toObject();
    QCOMPARE(json.value(QLatin1String("@type")).toString(),
             QStringLiteral("zel::ModularController"));
    QCOMPARE(json.value(QLatin1String("interval")).toInt(), 1000);
    const QJsonArray stages = json.value(QLatin1String("stages")).toArray();
    QCOMPARE(stages.size(), 2);
    QCOMPARE(stages.at(0).toObject().value(QLatin1String("@type")).toString(),
             QStringLiteral("zel::ControlStageFeedForward"));
    QCOMPARE(stages.at(0).toObject().value(QLatin1String("expression")).toString(),
             QStringLiteral("2 + 3"));
    QCOMPARE(stages.at(1).toObject().value(QLatin1String("@type")).toString(),
             QStringLiteral("zel::ControlStagePID"));
    QVERIFY(!json.contains(QLatin1String("expression")));

    ModularController copy(nullptr, &r.fx.context);
    JsonContext load(&r.fx.factories);
    // The JSON refers to parameters by the ids the saving context gave them. The loading context
    // must know the same ids before fromJson, or the references could not lead back to these
    // objects.
    load.registerObjectId(r.in, save.objectToId(r.in));
    load.registerObjectId(r.out, save.objectToId(r.out));
    load.registerObjectId(&r.sp, save.objectToId(&r.sp));
    copy.fromJson(json, &load);
    QCOMPARE(copy.interval(), 1000);
    QCOMPARE(copy.input(), r.in);
    QCOMPARE(copy.setpoint(), &r.sp);
    QCOMPARE(copy.stages()->length(), 2);
    auto *pid = qobject_cast<ControlStagePID *>(copy.stages()->get(1));
    QVERIFY(pid);
    QCOMPARE(pid->kp(), 0.25);
    QCOMPARE(pid->parent(), copy.stages());

    // The loaded feed-forward stage compiled in its new controller.
    r.mc.setOutput(nullptr);
    // The original controller was detached first, so that only the copy drives this parameter.
    copy.setOutput(r.out);
    // Setpoint and input are both 1, so the PID stage adds 0 and the expected 5 comes from the
    // loaded expression 2 + 3 alone.
    r.sp.assignValue(1.0, Parameter::WfUpdateValue);
    r.dev.values.insert(QStringLiteral("in"), 1.0);
    copy.setState(Controller::Setpoint);
    stest::invoke(&copy, "tick");
    settle();
    QCOMPARE(r.out->value().toDouble(), 5.0);
}

void tst_ModularController::jsonOlderFeedForwardController()
{
    Rig r;
    QCOMPARE(
        JsonTypeMapper::instance()->typeMetaObject(QStringLiteral("zel::FeedForwardController")),
        &ModularController::staticMetaObject);

    // Lets the loading context construct a controller from its type name, handing it the fixture's
    // context.
    registerContextFactory(&r.fx.context, &ModularController::staticMetaObject);
    JsonContext load(&r.fx.factories);
    const QJsonObject old {
        { "@type", "zel::FeedForwardController" },
        { "expression", "6 * 7" },
        { "enabled", true },
    };
    // Constructed without a parent, so the unique_ptr is the owner; the stage belongs to the
    // controller's list and goes with it.
    std::unique_ptr<QObject> made(load.constructFromJson(QString(), old, nullptr));
    auto *mc = qobject_cast<ModularController *>(made.get());
    QVERIFY(mc);
    QCOMPARE(mc->stages()->length(), 1);
    auto *stage = qobject_cast<ControlStageFeedForward *>(mc->stages()->get(0));
    QVERIFY(stage);
    QCOMPARE(stage->expression(), QStringLiteral("6 * 7"));
    QCOMPARE(stage->parent(), mc->stages());

    mc->setOutput(r.out);
    mc->setState(Controller::Setpoint);
    stest::invoke(mc, "tick");
    // No settling is needed here: this controller has no input, so there is no read to wait for.
    QCOMPARE(r.out->value().toDouble(), 42.0);

    JsonContext save(&r.fx.factories);
    const QJsonObject json = save.toJson(mc).toObject();
    QCOMPARE(json.value(QLatin1String("@type")).toString(),
             QStringLiteral("zel::ModularController"));
    // Saving writes the current form only: the expression has moved from the controller into its
    // single stage.
    QVERIFY(!json.contains(QLatin1String("expression")));
    QCOMPARE(json.value(QLatin1String("stages")).toArray().size(), 1);
}

void tst_ModularController::jsonRefusesOtherMembers()
{
    Rig r;
    JsonContext load(&r.fx.factories);
    const QJsonObject json {
        { "stages",
          QJsonArray {
              QJsonObject { { "@type", "zel::Parameter" }, { "name", "intruder" } },
              QJsonObject { { "@type", "zel::ControlStageFeedForward" }, { "expression", "1" } },
              QJsonObject { { "expression", "2" } } } },
    };
    // Both warnings must be announced before loading. The first entry has a type that is no stage,
    // the third has no type at all and is reported with an empty one; the valid entry between them
    // is still loaded.
    QTest::ignoreMessage(
        QtWarningMsg, R"(zel::ModularController::fromJson Refused stage of type "zel::Parameter")");
    QTest::ignoreMessage(QtWarningMsg,
                         R"(zel::ModularController::fromJson Refused stage of type "")");
    r.mc.fromJson(json, &load);
    QCOMPARE(r.mc.stages()->length(), 1);
    QVERIFY(qobject_cast<ControlStageFeedForward *>(r.mc.stages()->get(0)));
    // Nothing was made of the refused entry.
    QVERIFY(!r.fx.context.lookupByName(QStringLiteral("intruder")));
}

QTEST_GUILESS_MAIN(tst_ModularController)
#include "tst_modularcontroller.moc"
