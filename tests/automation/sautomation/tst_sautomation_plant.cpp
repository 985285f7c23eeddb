/*
 * Runs short Automation scripts against live parameters, controllers, bindings and filters and
 * checks what they leave behind. A test builds a Rig, makes the parameters that a script reaches
 * by name, then either runs the program to its end or starts it and waits until its thread is
 * waiting, so that the run can be looked at and stopped midway. The _data functions carry the
 * script text, or a part of it, next to the expected outcome. The Rig is built before the objects
 * that point into it.
 */
#include "sautomationtestsupport.h"

#include "zel/core/control/controller.h"
#include "zel/core/filters/filteraffine.h"
#include "zel/core/filters/filtercalibration.h"
#include "zel/core/filters/filterchain.h"
#include "zel/core/script/binding.h"

#include <QRegularExpression>

using namespace zel;
using sautomationtest::Rig;

namespace {

// A controller whose input is "flow", with the setpoint "flow_sp" and the output "flow_out".
struct Loop
{
    // Members are initialised in declaration order, so the parameters exist before the controller
    // is wired to them, and the controller is destroyed first. The rig must outlive the Loop,
    // which takes its context and only points to its parameters.
    explicit Loop(Rig &rig)
        : input(rig.parameter("flow", 0))
        , setpoint(rig.parameter("flow_sp", 0))
        , output(rig.parameter("flow_out", 0))
        , controller(nullptr, Controller::StoreNone, rig.programs.manager->context())
    {
        controller.setInput(input);
        controller.setOutput(output);
        controller.setSetpoint(setpoint);
    }
    Parameter *input;
    Parameter *setpoint;
    Parameter *output;
    Controller controller;
};

// Every value written to `p`, and the state text of the run at each write.
struct Writes
{
    // The lambda runs inside the signal, so the value and the state text belong to the same
    // moment. `context` is the receiver: its destruction cuts the connection, so the captured
    // `this` is not used afterwards. Without a thread `states` stays empty.
    Writes(Parameter *p, UserThread *thread = nullptr)
    {
        QObject::connect(p, &Parameter::valueChanged, &context, [this, p, thread] {
            values.append(p->value().toDouble());
            if (thread)
                states.append(thread->stateText());
        });
    }
    QObject context;
    QList<double> values;
    QStringList states;
};

} // namespace

class TestSAutomationPlant : public QObject
{
    Q_OBJECT

private slots:
    // QSignalSpy keeps signal arguments as QVariants, so the type has to be registered before the
    // first spy on Program::stopped.
    void initTestCase() { qRegisterMetaType<ProgramResult>(); }
    void control_data();
    void control();
    void ramp_data();
    void ramp();
    void rampStopsEarly();
    void bind();
    void waitInsideABinding();
    void badBindFrequencies_data();
    void badBindFrequencies();
    void resets();
    void calibration();
};

void TestSAutomationPlant::control_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<int>("state");
    QTest::addColumn<double>("setpoint");
    // The value is passed as a script string and ends up as the number 4.5.
    QTest::newRow("setpoint with a value") << "Automation.control(flow, 1, '4.5')" << 1 << 4.5;
    QTest::newRow("setpoint without") << "Automation.control(flow, 1)" << 1 << 2.0;
    // State 2 is Safe, which the controller is in already, so what this row really shows is the
    // setpoint staying at 2 instead of becoming 7.
    QTest::newRow("safe ignores the value") << "Automation.control(flow, 2, 7)" << 2 << 2.0;
    QTest::newRow("idle") << "Automation.control(flow, 0)" << 0 << 2.0;
    // flow_out is the loop's output, not its input, so the call finds no controller through it:
    // state and setpoint stay as they were, and the script gets no exception.
    QTest::newRow("no controller") << "Automation.control(flow_out, 1, 9)" << 2 << 2.0;
}

void TestSAutomationPlant::control()
{
    QFETCH(QString, call);
    QFETCH(int, state);
    QFETCH(double, setpoint);
    Rig rig;
    Loop loop(rig);
    // These starting values are what a row expects back wherever its call must leave something
    // alone.
    loop.setpoint->setValueInternal(2, TimeBase::now());
    loop.controller.setState(Controller::Safe);
    Program *p = rig.program("P", { call });
    p->setIdleOnStop(false); // the idle program would make the controller safe
    const ProgramResult r = rig.runToEnd(p);
    QCOMPARE(r.exception, QString());
    QCOMPARE(int(loop.controller.state()), state);
    QCOMPARE(loop.setpoint->value().toDouble(), setpoint);
}

void TestSAutomationPlant::ramp_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QList<double>>("values");
    QTest::addColumn<QStringList>("states");
    // The text is read during the write. A step sets its own text before it writes, but the final
    // write still sees the text of the step before, hence "RAMP 9/10" twice: once for 9 and once
    // for 10.
    QTest::newRow("up") << "Automation.controlRamp(flow_out, 0, 10, 1, 0.2)"
                        << QList<double> { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }
                        << QStringList { "RAMP 0/10", "RAMP 1/10", "RAMP 2/10", "RAMP 3/10",
                                         "RAMP 4/10", "RAMP 5/10", "RAMP 6/10", "RAMP 7/10",
                                         "RAMP 8/10", "RAMP 9/10", "RAMP 9/10" };
    QTest::newRow("down, step of either sign")
        << "Automation.controlRamp(flow_out, 10, 0, -2, 0.1)" << QList<double> { 10, 8, 6, 4, 2, 0 }
        << QStringList { "RAMP 10/0", "RAMP 8/0", "RAMP 6/0", "RAMP 4/0", "RAMP 2/0", "RAMP 2/0" };
    // Four writes take place, but only three are listed: ramp() checks the third one, 0.1 + 0.1 +
    // 0.1, apart from the others.
    QTest::newRow("six digits") << "Automation.controlRamp(flow_out, 0.1, 0.4, 0.1, 0.1)"
                                << QList<double> { 0.1, 0.2, 0.4 }
                                << QStringList { "RAMP 0.1/0.4", "RAMP 0.2/0.4", "RAMP 0.3/0.4" };
    // A step of 0 cannot make progress, so the end value is written once and directly. The empty
    // text shows that no ramp state was entered. The next two rows expect the same.
    QTest::newRow("step 0") << "Automation.controlRamp(flow_out, 0, 10, 0, 100)"
                            << QList<double> { 10 } << QStringList { "" };
    QTest::newRow("step beyond the span") << "Automation.controlRamp(flow_out, 0, 1, 2, 100)"
                                          << QList<double> { 1 } << QStringList { "" };
    QTest::newRow("NaN") << "Automation.controlRamp(flow_out, 0, 5, NaN, 100)"
                         << QList<double> { 5 } << QStringList { "" };
    // The empty lists are a marker for ramp(), which then expects 1, 2, 3 on the setpoint and no
    // write to the input.
    QTest::newRow("controller: the setpoint")
        << "Automation.controlRamp(flow, 1, 3, 1, 0.05)" << QList<double> {} << QStringList {};
}

void TestSAutomationPlant::ramp()
{
    QFETCH(QString, call);
    QFETCH(QList<double>, values);
    QFETCH(QStringList, states);
    Rig rig;
    Loop loop(rig);
    // -1 is a value that no row writes, so even a first write of 0 changes the output. It is set
    // before the recorder is connected and so is not recorded.
    loop.output->setValueInternal(-1, TimeBase::now());
    Program *p = rig.program("P", { call });
    QSignalSpy stopped(p, &Program::stopped);
    p->start();
    UserThread *t = p->userThread();
    // The recorders need the run's thread and so are connected after start(). The expected lists
    // include the first write, so this relies on the script writing nothing until the event loop
    // runs in stopped.wait().
    Writes out(loop.output, t);
    Writes sp(loop.setpoint, t);
    Writes in(loop.input, t);
    QVERIFY(stopped.wait(5000));
    QCOMPARE(stopped.first().first().value<ProgramResult>().exception, QString());
    if (values.isEmpty()) {
        QCOMPARE(sp.values, QList<double>({ 1, 2, 3 }));
        QVERIFY(in.values.isEmpty());
        return;
    }
    // 0.30000000000000004 shows as 0.3 but is written as it is.
    if (QTest::currentDataTag() == QByteArray("six digits")) {
        // Removing the third entry leaves 0.1, 0.2 and 0.4 with the texts for 0.1, 0.2 and 0.3,
        // which is what the data row lists.
        QCOMPARE(out.values.size(), 4);
        QCOMPARE(out.states.at(2), QString("RAMP 0.3/0.4"));
        out.values.removeAt(2);
        out.states.removeAt(2);
    }
    QCOMPARE(out.values, values);
    QCOMPARE(out.states, states);
}

// Stopping a ramp leaves the parameter at the last value written, here 0; it does not jump to the
// end value 10.
void TestSAutomationPlant::rampStopsEarly()
{
    Rig rig;
    Parameter *x = rig.parameter("x", -1);
    Program *p = rig.program("P", { "Automation.controlRamp(x, 0, 10, 1, 1000)" });
    UserThread *t = rig.start(p);
    QTRY_VERIFY(t->waiting());
    QCOMPARE(x->value(), QVariant(0));
    // The program's state text is refreshed on demand; the bracket after "RAMP 0/10" opens the
    // part added for a timed state.
    p->updateState();
    QVERIFY2(p->state().startsWith("RAMP 0/10 ("), qPrintable(p->state()));
    QCOMPARE(t->timedStateDuration(), 1000.0);
    p->stop("user");
    QCOMPARE(x->value(), QVariant(0));
}

void TestSAutomationPlant::bind()
{
    Rig rig;
    Parameter *src = rig.parameter("src", 2);
    Parameter *dst = rig.parameter("dst", 0);
    // The wait keeps the run alive, because the binding is a child of the run's thread and goes
    // with it.
    Program *p = rig.program(
        "P", { "Automation.bind(dst, () => 3 * Number(src), 4)", "Automation.wait(1000)" });
    UserThread *t = rig.start(p);
    QTRY_VERIFY(t->waiting());
    auto *binding = qobject_cast<Binding *>(dst->valueSource());
    QVERIFY(binding);
    QCOMPARE(binding->parent(), t);
    // The third argument of bind is a frequency: 4 per second gives 1000 / 4 = 250 ms.
    QCOMPARE(binding->interval(), 250);
    QCOMPARE(binding->target(), int(Binding::Raw));
    QTRY_COMPARE(dst->raw(), QVariant(6.0));
    // No script statement runs again here; the binding itself picks up the new source value, 3 * 5
    // = 15.
    src->setValueInternal(5, TimeBase::now());
    QTRY_COMPARE(dst->raw(), QVariant(15.0));

    // RESET BINDING drops the run's binding; the end of the run deletes it.
    QPointer<Binding> guard(binding);
    rig.runToEnd(rig.program("R", { "Automation.resetBinding(dst)" }));
    QCOMPARE(dst->valueSource(), nullptr);
    p->stop("end");
    // The QPointer is null only once the object is destroyed, and no event loop runs in between,
    // so the binding must be gone when stop() returns.
    QVERIFY(!guard);
}

// A binding is evaluated outside the run's slices, where a wait is refused.
void TestSAutomationPlant::waitInsideABinding()
{
    Rig rig;
    Parameter *dst = rig.parameter("dst", 0);
    Program *p = rig.program("P",
                             { "Automation.bind(dst, () => { Automation.wait(5); return 4 }, 50)",
                               "Automation.wait(1000)" });
    // An expected message that never arrives fails the test, so this also checks that the warning
    // is given. The value 4 below shows that the refused wait does not end the function.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("A wait outside the slices"));
    UserThread *t = rig.start(p);
    QTRY_VERIFY(t->waiting());
    QTRY_COMPARE(dst->raw(), QVariant(4));
    p->stop("end");
}

void TestSAutomationPlant::badBindFrequencies_data()
{
    // The texts are pasted into the script, so NaN and Infinity are the script's own constants.
    QTest::addColumn<QString>("frequency");
    QTest::newRow("zero") << "0";
    QTest::newRow("negative") << "-1";
    QTest::newRow("NaN") << "NaN";
    QTest::newRow("infinite") << "Infinity";
    // 5000 per second would be 0.2 ms, less than the smallest whole interval of 1 ms.
    QTest::newRow("above 1 kHz") << "5000";
}

void TestSAutomationPlant::badBindFrequencies()
{
    QFETCH(QString, frequency);
    Rig rig;
    Parameter *dst = rig.parameter("dst", 0);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("No binding for \"dst\""));
    const ProgramResult r = rig.runToEnd(
        rig.program("P", { "Automation.bind(dst, () => 1, " + frequency + ")", "return 1" }));
    // The refusal is only a warning: the script goes on to its return, and the parameter is left
    // without a value source.
    QCOMPARE(r.result, QVariant(1));
    QCOMPARE(dst->valueSource(), nullptr);
}

void TestSAutomationPlant::resets()
{
    Rig rig;
    Loop loop(rig);
    QSignalSpy accumulator(&loop.controller, &Controller::resetAccumulator);
    Parameter *plain = rig.parameter("plain", 3);

    // The parameter's own binding is made active again.
    auto *own = qobject_cast<Binding *>(plain->getOrCreateComponent(Parameter::CID_Binding));
    QVERIFY(own);
    own->setActive(false);
    // Each ignoreMessage takes up one message, so the warning is expected exactly as often as it
    // is listed.
    QTest::ignoreMessage(QtWarningMsg, "Cannot reset the value of plain");
    QTest::ignoreMessage(QtWarningMsg, "Cannot reset the value of plain");
    // Only flow is the input of a controller, so the accumulator signal comes once; the same call
    // on plain, and resetFilter on a parameter given no filter here, must not stop the script.
    const ProgramResult r = rig.runToEnd(
        rig.program("P",
                    { "Automation.resetValue(plain)", "Automation.resetAll(plain)",
                      "Automation.resetAccumulator(flow)", "Automation.resetAccumulator(plain)",
                      "Automation.resetFilter(plain)", "return 1" }));
    QCOMPARE(r.result, QVariant(1));
    QVERIFY(own->active());
    QCOMPARE(accumulator.count(), 1);
}

void TestSAutomationPlant::calibration()
{
    Rig rig;
    Parameter *m = rig.parameter("m", 0);
    auto *chain = qobject_cast<FilterChain *>(m->createComponent(Parameter::CID_FilterChain));
    Context *context = rig.programs.manager->context();
    // The affine filter in front shows that the calibration calls look for the first filter of the
    // right type, not the first in the chain.
    chain->filters()->append(new FilterAffine(nullptr, context));
    auto *first = new FilterCalibration(nullptr, context);
    auto *second = new FilterCalibration(nullptr, context);
    chain->filters()->append(first);
    chain->filters()->append(second);
    const ProgramResult r = rig.runToEnd(rig.program(
        "P",
        { "Automation.calibrationAdd(m, 1, 2)", "Automation.calibrationAdd(m, 2, 4)",
          "Automation.calibrationAdd(m, 3, 6)", "Automation.calibrationFit(m)", "return 1" }));
    QCOMPARE(r.result, QVariant(1));
    QCOMPARE(first->xdata(), QList<qreal>({ 1, 2, 3 }));
    QVERIFY(!first->coefficients().isEmpty());
    QVERIFY(second->xdata().isEmpty());
    // The points are kept in the filter and not in the run, so a second program can clear what the
    // first one added.
    rig.runToEnd(rig.program("R", { "Automation.calibrationReset(m)" }));
    QVERIFY(first->xdata().isEmpty());
}

// The tests need an event loop but no GUI. The moc include below is required because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSAutomationPlant)
#include "tst_sautomation_plant.moc"
