/*
 * Checks how a Parameter keeps a list of registered value sources with at most one of them active,
 * and how controllers, timers and bindings take part in that. A source is registered first and
 * then chosen; choosing another, releasing, clearing, removing or destroying it ends its turn.
 * Controllers add a second layer, because a controller drives its output as that parameter's
 * source, and that output may be the setpoint of the next controller. Results are read from a
 * counting source, from signal spies and from lists that record the order of signals. Time comes
 * from a test clock, set before each test and reset after it.
 */
#include "../paramtestsupport.h"

#include "zel/core/control/controller.h"
#include "zel/core/control/controllerlist.h"
#include "zel/core/param/timercomponent.h"
#include "zel/core/param/valuesource.h"
#include "zel/core/script/binding.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace zel;
using ztest::CoreFixture;

namespace {

// Counts what the parameter tells it.
class Source : public QObject, public ValueSource
{
    Q_OBJECT
    Q_INTERFACES(zel::ValueSource)

public:
    using QObject::QObject;
    void activate() override { ++activations; }
    void deactivate() override { ++deactivations; }
    int activations = 0;
    int deactivations = 0;
};

// A controller with all three roles set on fresh parameters.
struct Loop
{
    // The controller gets no parent, so the struct alone owns it. The roles are set in the body,
    // when all four members exist.
    Loop(Context *context, const QString &name)
        : input(context)
        , output(context)
        , setpoint(context)
        , controller(nullptr, Controller::StoreNone, context)
    {
        controller.setObjectName(name);
        controller.setInput(&input);
        controller.setOutput(&output);
        controller.setSetpoint(&setpoint);
    }
    // The parameters are declared before the controller, so the controller is destroyed first,
    // while its roles still point to living objects.
    Parameter input;
    Parameter output;
    Parameter setpoint;
    Controller controller;
};

} // namespace

class tst_ValueSources : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // Makes an unannounced warning fail the test, which is how the tests prove that an
        // operation is silent.
        QTest::failOnWarning(QRegularExpression(".*"));
        // The starting time from which timerComponentAsSource measures its 2.5.
        ztest::setTime(1000.0);
    }
    // Runs after a failed test as well, so a set time does not leak into the next one.
    void cleanup() { TimeBase::resetTestClock(); }

    void registration();
    void setValueSource();
    void unregisteredSourceIsRefused();
    void releaseAndClear();
    void removeActiveSource();
    void destroyedWhileActive();
    void registeredTwice();
    void switchEnablesSetpointControllers();
    void cascade();
    void cascadeLoop();
    void controllerOutputChange();
    void controllerList();
    void timerComponentAsSource();
    void bindingRegistersWithItsParameter();
};

void tst_ValueSources::registration()
{
    // The fixture is the first local in each test, so its context is destroyed after the
    // parameters and controllers that were given a pointer to it.
    CoreFixture f;
    Parameter p(&f.context);
    Source a, b;
    QSignalSpy sourcesChanged(&p, &Parameter::valueSourcesChanged);
    p.addValueSource(&a);
    p.addValueSource(&b);
    // The list keeps the order of registration.
    QCOMPARE(p.valueSources(), (QObjectList {&a, &b}));
    QCOMPARE(sourcesChanged.count(), 2);
    p.removeValueSource(&a);
    QCOMPARE(p.valueSources(), (QObjectList {&b}));
    QCOMPARE(sourcesChanged.count(), 3);
    p.removeValueSource(&a); // not registered: nothing
    QCOMPARE(sourcesChanged.count(), 3);
    QCOMPARE(a.deactivations, 0); // was never active
}

void tst_ValueSources::setValueSource()
{
    CoreFixture f;
    Parameter p(&f.context);
    Source a, b;
    p.addValueSource(&a);
    p.addValueSource(&b);
    QSignalSpy sourceChanged(&p, &Parameter::valueSourceChanged);
    // Choosing a source activates it and emits valueSourceChanged once. Registering alone does
    // neither.
    p.setValueSource(&a);
    QCOMPARE(p.valueSource(), &a);
    QCOMPARE(a.activations, 1);
    QCOMPARE(sourceChanged.count(), 1);
    p.setValueSource(&a); // already active
    QCOMPARE(a.activations, 1);
    QCOMPARE(sourceChanged.count(), 1);
    // A direct change from a to b deactivates a and activates b but emits a single signal, so
    // listeners get no extra signal for a moment without a source.
    p.setValueSource(&b);
    QCOMPARE(a.deactivations, 1);
    QCOMPARE(b.activations, 1);
    QCOMPARE(sourceChanged.count(), 2);
    // Goes through the property system, where setProperty returns true only for a declared
    // property that accepts the value. Null means that no source is active.
    QVERIFY(p.setProperty("valueSource", QVariant::fromValue<QObject *>(nullptr)));
    QCOMPARE(p.valueSource(), nullptr);
    QCOMPARE(b.deactivations, 1);
    QCOMPARE(sourceChanged.count(), 3);

    QObject plain; // registered but no ValueSource: chosen without being told anything
    p.addValueSource(&plain);
    p.setValueSource(&plain);
    QCOMPARE(p.valueSource(), &plain);
}

void tst_ValueSources::unregisteredSourceIsRefused()
{
    CoreFixture f;
    Parameter p(&f.context);
    Source a, stranger;
    p.addValueSource(&a);
    p.setValueSource(&a);
    QSignalSpy sourceChanged(&p, &Parameter::valueSourceChanged);
    // The message ends with the object's address, which differs from run to run, so the pattern
    // stops at "0x". Announcing it also keeps the warning from failing the test.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^zel::Parameter::setValueSource Value source was not registered Source\\(0x"));
    p.setValueSource(&stranger);
    // The refusal happens before anything changes: a stays active and is not told to stop.
    QCOMPARE(p.valueSource(), &a);
    QCOMPARE(stranger.activations, 0);
    QCOMPARE(a.deactivations, 0);
    QCOMPARE(sourceChanged.count(), 0);
}

void tst_ValueSources::releaseAndClear()
{
    CoreFixture f;
    Parameter p(&f.context);
    Source a, b;
    p.addValueSource(&a);
    p.addValueSource(&b);
    p.setValueSource(&a);
    QSignalSpy sourceChanged(&p, &Parameter::valueSourceChanged);
    // Releasing acts only when the argument is the active source, so a source can give up its turn
    // without ending that of another. Null is accepted and changes nothing.
    p.releaseValueSource(&b); // not the active one
    p.releaseValueSource(nullptr);
    QCOMPARE(p.valueSource(), &a);
    QCOMPARE(sourceChanged.count(), 0);
    p.releaseValueSource(&a);
    QCOMPARE(p.valueSource(), nullptr);
    QCOMPARE(a.deactivations, 1);
    QCOMPARE(sourceChanged.count(), 1);

    p.setValueSource(&b);
    p.vsClear();
    QCOMPARE(p.valueSource(), nullptr);
    QCOMPARE(b.deactivations, 1);
    p.vsClear(); // nothing active: nothing emitted
    // One signal came from releasing a, one from choosing b and one from the first vsClear.
    QCOMPARE(sourceChanged.count(), 3);
    // Releasing and clearing end the activity, not the registration.
    QCOMPARE(p.valueSources().count(), 2);
}

void tst_ValueSources::removeActiveSource()
{
    CoreFixture f;
    Parameter p(&f.context);
    Source a;
    p.addValueSource(&a);
    p.setValueSource(&a);
    QStringList order;
    connect(&p, &Parameter::valueSourceChanged, [&] { order << "valueSourceChanged"; });
    connect(&p, &Parameter::valueSourcesChanged, [&] { order << "valueSourcesChanged"; });
    p.removeValueSource(&a);
    QCOMPARE(a.deactivations, 1);
    // The active source is given up first and the list shrinks afterwards, with one signal for
    // each step.
    QCOMPARE(order, (QStringList {"valueSourceChanged", "valueSourcesChanged"}));
    QVERIFY(p.valueSources().isEmpty());
}

void tst_ValueSources::destroyedWhileActive()
{
    CoreFixture f;
    Parameter p(&f.context);
    // Held by pointer so that the test can destroy it while the parameter still has it as the
    // active source.
    auto a = std::make_unique<Source>();
    Source b;
    p.addValueSource(a.get());
    p.addValueSource(&b);
    p.setValueSource(a.get());
    QSignalSpy sourceChanged(&p, &Parameter::valueSourceChanged);
    QSignalSpy sourcesChanged(&p, &Parameter::valueSourcesChanged);
    // The counters vanish with the object, so what can be checked is the parameter's side: no
    // active source, b still registered and one signal of each kind.
    a.reset();
    QCOMPARE(p.valueSource(), nullptr);
    QCOMPARE(p.valueSources(), (QObjectList {&b}));
    QCOMPARE(sourceChanged.count(), 1);
    QCOMPARE(sourcesChanged.count(), 1);
}

void tst_ValueSources::registeredTwice()
{
    CoreFixture f;
    Parameter p(&f.context);
    auto a = std::make_unique<Source>();
    p.addValueSource(a.get());
    p.addValueSource(a.get());
    // Adding does not filter duplicates, and a removal takes out one entry: 2 becomes 1.
    QCOMPARE(p.valueSources().count(), 2);
    p.removeValueSource(a.get());
    QCOMPARE(p.valueSources().count(), 1);
    // Still registered once: its destruction must not leave a dangling entry.
    a.reset();
    QVERIFY(p.valueSources().isEmpty());
}

void tst_ValueSources::switchEnablesSetpointControllers()
{
    CoreFixture f;
    Loop d(&f.context, "d");
    Source c;
    d.setpoint.addValueSource(&c);
    // Does more than setValueSource: controllers that use this parameter as their setpoint are put
    // into the state Setpoint, and such a controller then becomes the active source of its own
    // output.
    d.setpoint.switchValueSource(&c);
    QCOMPARE(d.setpoint.valueSource(), &c);
    QCOMPARE(d.controller.state(), Controller::Setpoint);
    QCOMPARE(d.output.valueSource(), &d.controller);

    // A disabled controller is switched all the same.
    d.controller.setState(Controller::Idle);
    d.controller.setEnabled(false);
    // c has been chosen before, yet the switch still reaches the controller and takes it from Idle
    // back to Setpoint.
    d.setpoint.switchValueSource(&c);
    QCOMPARE(d.controller.state(), Controller::Setpoint);
}

void tst_ValueSources::cascade()
{
    CoreFixture f;
    Loop a(&f.context, "A");
    Loop b(&f.context, "B");
    b.controller.setSetpoint(&a.output); // A's output is B's setpoint
    // A takes over its output, which is B's setpoint. That switches B to Setpoint, and B in turn
    // takes over its own output.
    a.controller.setState(Controller::Setpoint);
    QCOMPARE(b.controller.state(), Controller::Setpoint);
    QCOMPARE(b.output.valueSource(), &b.controller);

    // Taking A's output back by hand stops A, not B.
    a.output.assignValue(0.0);
    QCOMPARE(a.controller.state(), Controller::Idle);
    QCOMPARE(b.controller.state(), Controller::Setpoint);
}

void tst_ValueSources::cascadeLoop()
{
    CoreFixture f;
    Loop a(&f.context, "A");
    Loop b(&f.context, "B");
    b.controller.setSetpoint(&a.output);
    // Closes the ring: each output is now the other controller's setpoint.
    a.controller.setSetpoint(&b.output);

    QTest::ignoreMessage(QtWarningMsg, "Warning: Cascaded controllers form a loop: A");
    // Starting A switches B, and B's output switches A again, this time to Setpoint. That inner
    // change is the one that lasts, so the requested Safe is lost and the warning names A.
    a.controller.setState(Controller::Safe);
    QCOMPARE(a.controller.state(), Controller::Setpoint); // the inner call wins
    QCOMPARE(b.controller.state(), Controller::Setpoint);

    // Both are stopped by hand, so the next call starts the ring from rest.
    a.controller.setState(Controller::Idle);
    b.controller.setState(Controller::Idle);
    // The ring now asks A for the state it was given anyway, so there is no conflict. The one
    // announced warning is used up, and another would fail the test.
    a.controller.setState(Controller::Setpoint); // ends silently
    QCOMPARE(a.controller.state(), Controller::Setpoint);
    QCOMPARE(b.controller.state(), Controller::Setpoint);
}

void tst_ValueSources::controllerOutputChange()
{
    CoreFixture f;
    // Declared before the loop so that it outlives the controller whose signals write to it. The
    // parameter other goes first, while it is still the controller's output.
    QStringList order;
    Loop l(&f.context, "L");
    Parameter other(&f.context);
    l.controller.setState(Controller::Setpoint);
    connect(&l.controller, &Controller::stateChanged, [&] { order << "stateChanged"; });
    connect(&l.controller, &Controller::outputChanged, [&] { order << "outputChanged"; });
    l.controller.setOutput(&other);
    // The controller leaves its state before the output is exchanged and enters it again
    // afterwards, hence two state changes, and outputChanged comes last.
    QCOMPARE(order, (QStringList {"stateChanged", "stateChanged", "outputChanged"}));
    QCOMPARE(l.controller.state(), Controller::Setpoint);
    QCOMPARE(l.output.valueSource(), nullptr);
    // The old output loses the controller as its active source and also as a registered one.
    QVERIFY(l.output.valueSources().isEmpty());
    QCOMPARE(other.valueSource(), &l.controller);

    order.clear();
    // Setting the same output again must not interrupt a running controller, so no signal is
    // allowed.
    l.controller.setOutput(&other);
    QVERIFY(order.isEmpty());
}

void tst_ValueSources::controllerList()
{
    CoreFixture f;
    Parameter sp(&f.context), in(&f.context);
    Controller first(nullptr, Controller::StoreNone, &f.context);
    Controller second(nullptr, Controller::StoreNone, &f.context);
    Controller measuring(nullptr, Controller::StoreNone, &f.context);
    first.setSetpoint(&sp);
    second.setSetpoint(&sp);
    measuring.setInput(&sp);
    ControllerList *list = sp.optionalControllerList();
    // Stops the test on a null pointer before the list is used below.
    QVERIFY(list);
    // The measuring controller was attached to sp after this one, but a controller that has sp as
    // its setpoint goes before one that has it as its input.
    QCOMPARE(list->controller(), &second); // the one added last
    second.setEnabled(false);
    QCOMPARE(list->controller(), &first);
    first.setEnabled(false);
    // With both setpoint controllers disabled, the choice falls to the controller that measures
    // sp.
    QCOMPARE(list->controller(), &measuring);
    {
        auto p = std::make_unique<Parameter>(&f.context);
        measuring.setInput(p.get());
        // Measuring has moved to another parameter and the other two are disabled, so sp has no
        // candidate left.
        QCOMPARE(list->controller(), nullptr);
        // Created after setInput, so it counts just the change caused by the deletion.
        QSignalSpy inputChanged(&measuring, &Controller::inputChanged);
        p.reset(); // deleting a role parameter empties the role
        QCOMPARE(measuring.input(), nullptr);
        QCOMPARE(inputChanged.count(), 1);
    }
    Q_UNUSED(in)
}

void tst_ValueSources::timerComponentAsSource()
{
    CoreFixture f;
    Parameter p(&f.context);
    // Creating the component registers it as a source but does not choose it. The parameter keeps
    // its value source empty until asked.
    auto *timer = static_cast<TimerComponent *>(p.createComponent(Parameter::CID_Timer));
    QCOMPARE(p.valueSources(), (QObjectList {timer}));
    QCOMPARE(p.valueSource(), nullptr);

    p.setValueSource(timer); // choosing it starts it
    QCOMPARE(p.valueSource(), timer);
    QCOMPARE(p.raw(), QVariant(0.0));
    // Moves the test clock from 1000.0 to 1002.5, so the elapsed time is exactly 2.5 without
    // waiting.
    ztest::setTime(1002.5);
    Source other;
    p.addValueSource(&other);
    // The timer writes its last value while it is being deactivated, so the parameter holds 2.5
    // although the new source has supplied nothing.
    p.setValueSource(&other); // taking over stops it with its final time
    QCOMPARE(p.raw(), QVariant(2.5));
    QCOMPARE(p.valueSource(), &other);

    p.destroyComponent(Parameter::CID_Timer);
    // No event loop runs inside a test, so objects waiting in deleteLater are deleted by hand
    // here. The null receiver covers all objects.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(p.valueSources(), (QObjectList {&other}));
}

void tst_ValueSources::bindingRegistersWithItsParameter()
{
    CoreFixture f;
    Parameter p(&f.context);
    // A binding is registered by being created and leaves the list once it is destroyed, with no
    // call to addValueSource or removeValueSource here.
    QObject *binding = p.createComponent(Parameter::CID_Binding);
    QCOMPARE(p.valueSources(), (QObjectList {binding}));
    p.destroyComponent(Parameter::CID_Binding);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(p.valueSources().isEmpty());
}

QTEST_GUILESS_MAIN(tst_ValueSources)
#include "tst_valuesources.moc"
