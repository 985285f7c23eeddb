/*
 * Tests zel::Controller through its public interface: role parameters, state changes, the
 * take-over of the output, cascades, the built-in simulation and storage as JSON. The test
 * functions build a ControllerFixture, hand its context to controllers and parameters, and then
 * look at both sides of a link: the controller's getter and signal, and the parameter's controller
 * list or value sources. Simulation tests call simStep themselves and move the test clock by hand,
 * so nothing waits for real time. init sets the clock to 1000 and turns warnings into failures, so
 * an expected warning has to be announced with ignoreMessage before the call that causes it.
 */
#include "../controllersupport.h"

#include "zel/core/control/controllerlist.h"
#include "zel/core/filters/pidcontroller.h"
#include "zel/core/param/enumcomponent.h"
#include "zel/core/param/valuesource.h"
#include "zel/core/script/propertybindinglist.h"
#include "zel/core/script/scriptengine.h"
#include "zel/drivers/bronkhorst/bronkhorstdevice.h"
#include "zel/drivers/soft/softpid.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <cmath>
#include <memory>

using namespace zel;
using ztest::ControllerFixture;
using ztest::Loop;
using ztest::setTime;
using ztest::settle;

// The jsonKeys rows carry StoreFlags through a QVariant, for which the type must be known to the
// meta-type system. The macro specialises a Qt template, so it has to stand at global scope, with
// the full type name and ahead of the first use.
Q_DECLARE_METATYPE(zel::Controller::StoreFlags)

namespace {

// A value source that does nothing when it is switched on or off, so outputTakeOver can hand the
// output to something else and see only the controller's reaction. Q_INTERFACES lets qobject_cast
// find the ValueSource part, which matters because parameters list their sources as plain QObject
// pointers.
class Source : public QObject, public ValueSource
{
    Q_OBJECT
    Q_INTERFACES(zel::ValueSource)

public:
    using QObject::QObject;
    void activate() override { }
    void deactivate() override { }
};

using Setter = void (Controller::*)(Parameter *);
using Getter = Parameter *(Controller::*)() const;

// Setter, getter and change signal of one role, so that roleParameter can run the same steps on
// each of them. The signal is kept as the text made by SIGNAL(), which QSignalSpy accepts and
// which has one type whatever the signal is.
struct RoleAccess
{
    Setter set;
    Getter get;
    const char *signal;
};

// Maps a role to its members with a switch that has no default, so a compiler can warn when the
// enum gains a role. A value that matches no case falls through to the empty result, whose three
// pointers are null and must not be called or spied on.
RoleAccess roleAccess(Controller::Role role)
{
    switch (role) {
    case Controller::InputRole:
        return {&Controller::setInput, &Controller::input, SIGNAL(inputChanged())};
    case Controller::OutputRole:
        return {&Controller::setOutput, &Controller::output, SIGNAL(outputChanged())};
    case Controller::SetpointRole:
        return {&Controller::setSetpoint, &Controller::setpoint, SIGNAL(setpointChanged())};
    case Controller::AccumulatorRole:
        return {&Controller::setAccumulator, &Controller::accumulator,
                SIGNAL(accumulatorChanged())};
    case Controller::LimitRole:
        return {&Controller::setAccumulatorLimit, &Controller::accumulatorLimit,
                SIGNAL(accumulatorLimitChanged())};
    }
    return {};
}

// Runs one simulation tick at once, without the timer. The call goes by name through the
// meta-object, and within the same thread it is direct, so the effects are there when it returns.
// QVERIFY leaves only this helper on failure: the calling test goes on, but is marked as failed.
void simStep(Controller *controller)
{
    QVERIFY(QMetaObject::invokeMethod(controller, "simStep"));
}

} // namespace

class tst_Controller : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // The pattern lasts only for the running test function, so it is set here and not once for
        // the class. Messages announced with ignoreMessage are taken out first and do not fail the
        // test.
        QTest::failOnWarning(QRegularExpression(".*"));
        setTime(1000);
    }
    // Qt Test calls this even when a failed check left the test early, so the test clock does not
    // leak into the next test.
    void cleanup() { TimeBase::resetTestClock(); }

    void defaults();
    void settersNotifyOnChange();
    void roleParameter_data();
    void roleParameter();
    void listOrderAndLookup();
    void stateString();
    void outputTakeOver();
    void outputChangeWhileActive_data();
    void outputChangeWhileActive();
    void cascade_data();
    void cascade();
    void setpointAssignmentStartsControl();
    void destructionLeavesNoEntries();
    void parameterCreated_data();
    void parameterCreated();
    void propertyParameters();
    void simulationTick();
    void simulationStates();
    void simulationNeedsRolesAndFunction();
    void runawaySimulationIsInterrupted();
    void jsonKeys_data();
    void jsonKeys();
    void jsonRolesResolved();
    void jsonRolesOfWrongType();
    void batchControlSurvivesReload_data();
    void batchControlSurvivesReload();
    void jsonSettings();
};

// Pins the values of a new controller that other tests start from, and the entry in the context's
// controllers model, which must last exactly from construction to deletion: one row before the
// delete, none after it.
void tst_Controller::defaults()
{
    ControllerFixture f;
    QObject owner;
    auto *c = new Controller(&owner, Controller::StoreAll, &f.context);
    QCOMPARE(c->parent(), &owner);
    QCOMPARE(c->state(), Controller::Idle);
    QCOMPARE(c->accumulatorMode(), Controller::Continuous);
    QVERIFY(c->enabled());
    QVERIFY(!c->batchControlEnabled());
    QVERIFY(!c->batchLimitReached());
    QVERIFY(!c->simEnabled());
    QCOMPARE(c->simSystemRcTime(), 1.0);
    QCOMPARE(c->storeFlags(), Controller::StoreAll);
    // The PID controller is a child of the controller, so it is deleted along with it.
    QCOMPARE(c->simPIDController()->parent(), c);
    QCOMPARE(c->simTimer().interval(), 200);
    QVERIFY(!c->simTimer().isSingleShot());
    QVERIFY(!c->simTimer().isActive());
    QCOMPARE(f.context.controllers()->rowCount(), 1);
    QCOMPARE(f.context.controllers()->get(0), c);
    // Deleting a child object takes it out of its parent's children, so owner does not delete it a
    // second time at the end of the scope.
    delete c;
    QCOMPARE(f.context.controllers()->rowCount(), 0);
}

// Calls each setter twice with the same value and expects one signal, from the first call. The
// values must differ from those checked in defaults(), for example 2.5 against 1.0 for the time
// constant, or the first round would not be a change either.
void tst_Controller::settersNotifyOnChange()
{
    ControllerFixture f;
    Controller c(nullptr, Controller::StoreNone, &f.context);
    QSignalSpy mode(&c, &Controller::accumulatorModeChanged);
    QSignalSpy enabled(&c, &Controller::enabledChanged);
    QSignalSpy batch(&c, &Controller::batchControlEnabledChanged);
    QSignalSpy limitReached(&c, &Controller::batchLimitReachedChanged);
    QSignalSpy rc(&c, &Controller::simSystemRcTimeChanged);
    for (int i = 0; i < 2; ++i) {
        c.setAccumulatorMode(Controller::UpToLimit);
        c.setEnabled(false);
        c.setBatchControlEnabled(true);
        c.setBatchLimitReached(true);
        c.setSimSystemRcTime(2.5);
    }
    QCOMPARE(mode.count(), 1);
    QCOMPARE(enabled.count(), 1);
    QCOMPARE(batch.count(), 1);
    QCOMPARE(limitReached.count(), 1);
    QCOMPARE(rc.count(), 1);
    // NaN compares unequal even to itself, so both calls signal and the count goes from 1 to 3.
    c.setSimSystemRcTime(qQNaN());
    c.setSimSystemRcTime(qQNaN()); // NaN always counts as a change
    QCOMPARE(rc.count(), 3);
    // C++ code may set this flag, but through the property system it can only be read.
    QVERIFY(!c.metaObject()->property(c.metaObject()->indexOfProperty("batchLimitReached"))
                     .isWritable());
}

void tst_Controller::roleParameter_data()
{
    QTest::addColumn<Controller::Role>("role");
    QTest::newRow("input") << Controller::InputRole;
    QTest::newRow("output") << Controller::OutputRole;
    QTest::newRow("setpoint") << Controller::SetpointRole;
    QTest::newRow("accumulator") << Controller::AccumulatorRole;
    QTest::newRow("limit") << Controller::LimitRole;
}

// Follows one role through set, repeat, replace, deletion and clearing. The signal count runs 1
// for p, still 1 for p again, 2 for q, 3 for p once more, 4 when p is deleted, and still 4 for
// null, because the role is empty by then.
void tst_Controller::roleParameter()
{
    QFETCH(Controller::Role, role);
    const RoleAccess access = roleAccess(role);
    ControllerFixture f;
    Controller c(nullptr, Controller::StoreNone, &f.context);
    // p lives on the heap so that it can be deleted while the controller still points to it.
    auto p = std::make_unique<Parameter>(&f.context);
    Parameter q(&f.context);
    QSignalSpy changed(&c, access.signal);

    (c.*access.set)(p.get());
    QCOMPARE((c.*access.get)(), p.get());
    QCOMPARE(c.roleParameter(role), p.get());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(p->controllerList()->entries().values(role), (QList<Controller *> {&c}));
    // The controller writes only to its output, so only that role makes it a value source of the
    // parameter. The other roles leave just an entry in the controller list.
    QCOMPARE(p->valueSources().contains(&c), role == Controller::OutputRole);

    (c.*access.set)(p.get()); // the same again: nothing
    QCOMPARE(changed.count(), 1);

    (c.*access.set)(&q);
    QCOMPARE(changed.count(), 2);
    // A replaced parameter must keep nothing of the controller. A leftover entry would let it name
    // a controller that no longer uses it.
    QVERIFY(p->controllerList()->entries().isEmpty());
    QVERIFY(p->valueSources().isEmpty());
    QCOMPARE(q.controllerList()->entries().values(role), (QList<Controller *> {&c}));

    // Deleting the role parameter empties the role and tells.
    (c.*access.set)(p.get());
    p.reset();
    QCOMPARE((c.*access.get)(), nullptr);
    QCOMPARE(changed.count(), 4);
    (c.*access.set)(nullptr);
    QCOMPARE(changed.count(), 4);
}

// Puts four controllers on one parameter in different roles to pin the order of the entries and
// the choice that controller() makes among them. driving holds two roles on p and therefore has
// two entries.
void tst_Controller::listOrderAndLookup()
{
    ControllerFixture f;
    Parameter p(&f.context);
    Controller first(nullptr, Controller::StoreNone, &f.context);
    Controller second(nullptr, Controller::StoreNone, &f.context);
    Controller measuring(nullptr, Controller::StoreNone, &f.context);
    Controller driving(nullptr, Controller::StoreNone, &f.context);
    first.setSetpoint(&p);
    measuring.setInput(&p);
    second.setSetpoint(&p);
    driving.setOutput(&p);
    driving.setAccumulator(&p);
    ControllerList *list = p.optionalControllerList();
    QVERIFY(list);

    // By role, newest first within a role.
    QList<std::pair<Controller::Role, Controller *>> entries;
    for (auto it = list->entries().cbegin(); it != list->entries().cend(); ++it)
        entries.append({it.key(), it.value()});
    // The calls above deliberately mix the roles: measuring was added between first and second,
    // yet comes before both because the role decides first. second precedes first because it was
    // added later.
    QCOMPARE(entries, (QList<std::pair<Controller::Role, Controller *>> {
                              {Controller::InputRole, &measuring},
                              {Controller::OutputRole, &driving},
                              {Controller::SetpointRole, &second},
                              {Controller::SetpointRole, &first},
                              {Controller::AccumulatorRole, &driving}}));
    QCOMPARE(list->stateString(), (QStringList {"in", "out", "sp", "sp", "acc"}));

    // The lookup goes to the setpoint role first, newest controller first, and then to the input,
    // passing over disabled ones. Switching them off one by one gives second, first, measuring and
    // then null, although driving is still enabled.
    QCOMPARE(list->controller(), &second);
    second.setEnabled(false);
    QCOMPARE(list->controller(), &first);
    first.setEnabled(false);
    QCOMPARE(list->controller(), &measuring);
    measuring.setEnabled(false);
    QCOMPARE(list->controller(), nullptr); // output and accumulator never answer

    // A parameter that is only an output names no controller.
    Parameter out(&f.context);
    driving.setOutput(&out);
    QCOMPARE(out.controllerList()->controller(), nullptr);

    // The same controller in two roles keeps being followed while one entry remains.
    driving.setAccumulator(nullptr);
    Parameter other(&f.context);
    driving.setAccumulatorLimit(&out);
    // out loses its limit entry here but keeps its output entry. If removing one entry also ended
    // the connection to the controller, the state change below would not reach this list and the
    // text would stay plain instead of bold.
    driving.setAccumulatorLimit(&other);
    driving.setState(Controller::Setpoint);
    QCOMPARE(out.optionalControllerList()->stateString(), (QStringList {"<b>out</b>"}));
}

// Takes one loop from Idle through Setpoint and Safe back to Idle and watches the list of its
// input. Bold marks an active controller in either active state, while controlledAtSetpoint is
// true in Setpoint only.
void tst_Controller::stateString()
{
    ControllerFixture f;
    Loop l(&f.context, "L");
    ControllerList *list = l.input.optionalControllerList();
    QSignalSpy roles(list, &ControllerList::activeRolesChanged);
    QSignalSpy strings(list, &ControllerList::stateStringChanged);
    QSignalSpy atSetpoint(list, &ControllerList::controlledAtSetpointChanged);
    QCOMPARE(list->stateString(), QStringList {"in"});
    QVERIFY(!list->controlledAtSetpoint());
    QVERIFY(list->activeRoles().isEmpty());

    l.controller.setState(Controller::Setpoint);
    QCOMPARE(list->stateString(), QStringList {"<b>in</b>"});
    QVERIFY(list->controlledAtSetpoint());
    QCOMPARE(list->activeRoles(), QList<Controller::Role> {Controller::InputRole});
    QCOMPARE(l.setpoint.optionalControllerList()->stateString(), QStringList {"<b>sp</b>"});
    // Only the input is what the controller holds at the setpoint, so the setpoint's own list
    // stays false although its text is bold too.
    QVERIFY(!l.setpoint.optionalControllerList()->controlledAtSetpoint());

    l.controller.setState(Controller::Safe); // active, but not at its setpoint
    QCOMPARE(list->stateString(), QStringList {"<b>in</b>"});
    QVERIFY(!list->controlledAtSetpoint());
    QCOMPARE(list->activeRoles(), QList<Controller::Role> {Controller::InputRole});

    l.controller.setState(Controller::Idle);
    QCOMPARE(list->stateString(), QStringList {"in"});
    QVERIFY(!list->controlledAtSetpoint());
    QVERIFY(list->activeRoles().isEmpty());

    // Three state changes give three role signals. The text changes only on leaving and on
    // re-entering Idle, and controlledAtSetpoint only on entering and on leaving Setpoint, so both
    // of those count 2.
    QCOMPARE(roles.count(), 3); // always
    QCOMPARE(strings.count(), 2);
    QCOMPARE(atSetpoint.count(), 2);
}

// The controller's state and the output's current value source follow each other in both
// directions: an active state claims the output, and losing the output puts the controller back to
// Idle.
void tst_Controller::outputTakeOver()
{
    ControllerFixture f;
    Loop l(&f.context, "L");
    // Having the output role makes the controller a possible source. It becomes the current one
    // only when it leaves Idle.
    QCOMPARE(l.output.valueSources(), (QObjectList {&l.controller}));
    QCOMPARE(l.output.valueSource(), nullptr);

    l.controller.setState(Controller::Safe);
    QCOMPARE(l.output.valueSource(), &l.controller);
    l.controller.setState(Controller::Idle);
    QCOMPARE(l.output.valueSource(), nullptr);

    // Choosing the controller as the output's source starts it; another source stops it.
    l.output.setValueSource(&l.controller);
    QCOMPARE(l.controller.state(), Controller::Setpoint);
    Source other;
    l.output.addValueSource(&other);
    l.output.setValueSource(&other);
    QCOMPARE(l.controller.state(), Controller::Idle);

    // activate does not change an active state.
    l.controller.setState(Controller::Safe);
    QCOMPARE(l.output.valueSource(), &l.controller);
    // From Idle, being chosen as the source starts the controller in Setpoint. From Safe it must
    // stay in Safe, or being activated would end that state unasked.
    l.controller.activate();
    QCOMPARE(l.controller.state(), Controller::Safe);

    // A write to the output with control takes it back.
    l.output.assignValue(3.0, Parameter::WfDefault, 1000);
    QCOMPARE(l.controller.state(), Controller::Idle);
    QCOMPARE(l.output.valueSource(), nullptr);
}

void tst_Controller::outputChangeWhileActive_data()
{
    QTest::addColumn<Controller::State>("state");
    QTest::newRow("setpoint") << Controller::Setpoint;
    QTest::newRow("safe ends in setpoint") << Controller::Safe;
}

// Changing the output of a running controller must release the old parameter before the new one is
// claimed. The controller goes to Idle, then to Setpoint, whichever active state it had, and
// announces the new output last.
void tst_Controller::outputChangeWhileActive()
{
    QFETCH(Controller::State, state);
    QStringList order; // outlives the parameters, whose deletion still notifies
    ControllerFixture f;
    Loop l(&f.context, "L");
    Parameter other(&f.context);
    l.controller.setState(state);
    connect(&l.controller, &Controller::stateChanged, this,
            [&] { order << QString("state %1").arg(l.controller.state()); });
    connect(&l.controller, &Controller::outputChanged, this, [&] { order << "output"; });
    l.controller.setOutput(&other);
    // State 0 is Idle and 1 is Setpoint. A controller that began in Safe also ends at 1, so Safe
    // is not carried over to the new output.
    QCOMPARE(order, (QStringList {"state 0", "state 1", "output"}));
    QCOMPARE(l.output.valueSource(), nullptr);
    QVERIFY(l.output.valueSources().isEmpty());
    QCOMPARE(other.valueSource(), &l.controller);
}

void tst_Controller::cascade_data()
{
    QTest::addColumn<Controller::State>("start");
    QTest::addColumn<bool>("warns");
    QTest::newRow("setpoint ends silently") << Controller::Setpoint << false;
    QTest::newRow("safe meets the loop") << Controller::Safe << true;
}

// The output of A is the setpoint of B, and the output of B is the setpoint of both A and C.
// Starting A therefore starts B, and B starts C and comes back to A. The call has to end there,
// with each controller active and owning its output.
void tst_Controller::cascade()
{
    QFETCH(Controller::State, start);
    QFETCH(bool, warns);
    ControllerFixture f;
    Loop a(&f.context, "A");
    Loop b(&f.context, "B");
    Loop c(&f.context, "C");
    b.controller.setSetpoint(&a.output);
    a.controller.setSetpoint(&b.output); // A and B form a loop
    c.controller.setSetpoint(&b.output);
    // The announcement is made only for the row that warns. An announced message that does not
    // come fails the test, just as an unannounced warning does.
    if (warns)
        QTest::ignoreMessage(QtWarningMsg, "Warning: Cascaded controllers form a loop: A");
    QSignalSpy aState(&a.controller, &Controller::stateChanged);
    a.controller.setState(start);
    QCOMPARE(a.controller.state(), Controller::Setpoint); // the inner call's state stands
    // Started in Setpoint, A already has the wanted state when the loop comes back to it, so it
    // signals once. Started in Safe it signals twice: first for Safe, then for the Setpoint set
    // from within the loop, which is the state that remains.
    QCOMPARE(aState.count(), warns ? 2 : 1);
    QCOMPARE(b.controller.state(), Controller::Setpoint);
    QCOMPARE(c.controller.state(), Controller::Setpoint);
    QCOMPARE(a.output.valueSource(), &a.controller);
    QCOMPARE(b.output.valueSource(), &b.controller);
    QCOMPARE(c.output.valueSource(), &c.controller);

    // After the loop the guard is clear again: a new take-over works without a warning.
    a.controller.setState(Controller::Idle);
    QCOMPARE(a.output.valueSource(), nullptr);
    a.controller.setState(Controller::Setpoint);
    QCOMPARE(a.output.valueSource(), &a.controller);
}

void tst_Controller::setpointAssignmentStartsControl()
{
    ControllerFixture f;
    Loop l(&f.context, "L");
    Controller disabled(nullptr, Controller::StoreNone, &f.context);
    disabled.setEnabled(false);
    disabled.setSetpoint(&l.setpoint);
    l.setpoint.assignValue(5.0, Parameter::WfAssign, 1000);
    QCOMPARE(l.controller.state(), Controller::Idle);
    l.setpoint.assignValue(5.0, Parameter::WfDefault, 1000);
    QCOMPARE(l.controller.state(), Controller::Setpoint);
    QCOMPARE(disabled.state(), Controller::Setpoint); // enabled or not
}

// The parameters outlive the controller here, so its destructor has to clear the traces in their
// lists and on the output. It is destroyed while active, when it is also the current source of the
// output and shows in the input's list.
void tst_Controller::destructionLeavesNoEntries()
{
    ControllerFixture f;
    Parameter in(&f.context), out(&f.context), acc(&f.context);
    auto c = std::make_unique<Controller>(nullptr, Controller::StoreNone, &f.context);
    c->setInput(&in);
    c->setOutput(&out);
    c->setAccumulator(&acc);
    c->setState(Controller::Setpoint);
    QVERIFY(in.optionalControllerList()->controlledAtSetpoint());
    QCOMPARE(out.valueSource(), c.get());

    c.reset();
    QVERIFY(in.optionalControllerList()->entries().isEmpty());
    QVERIFY(acc.optionalControllerList()->entries().isEmpty());
    QVERIFY(in.optionalControllerList()->stateString().isEmpty());
    QVERIFY(!in.optionalControllerList()->controlledAtSetpoint());
    QCOMPARE(out.valueSource(), nullptr);
    QVERIFY(out.valueSources().isEmpty());
}

void tst_Controller::parameterCreated_data()
{
    QTest::addColumn<QString>("property");
    // key is an enumerator's number and text the words shown for it, with spaces put in: UpToLimit
    // reads "Up To Limit". An empty text means that the property must get no enum component, and
    // the key of that row is not used.
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("state") << "state" << 2 << "Safe";
    QTest::newRow("accumulatorMode") << "accumulatorMode" << 2 << "Up To Limit";
    QTest::newRow("other property") << "enabled" << 1 << "";
}

// Calls parameterCreated directly, so the set-up of the enum component is checked apart from the
// binding list. propertyParameters goes through the list instead.
void tst_Controller::parameterCreated()
{
    QFETCH(QString, property);
    QFETCH(int, key);
    QFETCH(QString, text);
    ControllerFixture f;
    Controller c(nullptr, Controller::StoreNone, &f.context);
    Parameter p(&f.context);
    c.parameterCreated(property, &p);
    auto *component = qobject_cast<EnumComponent *>(p.getComponent(Parameter::CID_Enum));
    QCOMPARE(component != nullptr, !text.isEmpty());
    if (!component)
        return;
    // The component's contents are read only after settle(), whereas its presence can be checked
    // straight away.
    settle();
    QVERIFY(component->valid());
    // The mapping must work both ways, since the text is displayed and a chosen text has to be
    // turned back into the number that is written.
    QCOMPARE(component->keyToValue(key), text);
    QCOMPARE(component->keyFromValue(text), QVariant(key));
}

// Binds the state property to a parameter made by the controller's own list, then steers the
// controller through that parameter and stores the list with the controller.
void tst_Controller::propertyParameters()
{
    ControllerFixture f;
    Loop l(&f.context, "L");
    PropertyBindingList *list = l.controller.propertyBindingList();
    QCOMPARE(list->parent(), &l.controller);
    // A second call must return the same list. A new one would lose the parameters already bound.
    QCOMPARE(l.controller.propertyBindingList(), list);
    QCOMPARE(qobject_cast<PropertyBindingListTrait *>(&l.controller), &l.controller);

    Parameter *state = list->createParameter("state");
    QVERIFY(state);
    auto *component = qobject_cast<EnumComponent *>(state->getComponent(Parameter::CID_Enum));
    QVERIFY(component);
    settle();
    QCOMPARE(component->currentValue(), QString("Idle"));
    // The text is turned into its key and the key is written. The controller starts, and the
    // component's text follows at once, with no settle() in between.
    state->assignValue(component->keyFromValue("Setpoint"), Parameter::WfDefault, 1000);
    QCOMPARE(l.controller.state(), Controller::Setpoint);
    QCOMPARE(component->currentValue(), QString("Setpoint"));

    // The list is stored with the controller once it has entries, and read back.
    JsonContext writer(&f.factories);
    const QJsonValue json = writer.toJson(&l.controller);
    QVERIFY(json["propertyBindingList"].isObject());
    Controller other(nullptr, Controller::StoreNone, &f.context);
    // A controller whose list is empty writes no key at all, not an empty object.
    QVERIFY(!writer.toJson(&other).toObject().contains("propertyBindingList"));
    JsonContext reader(&f.factories);
    reader.fromJson(&other, json);
    // The parameter is found by its property name, and must have its enum component again, or it
    // would show bare numbers after loading.
    auto *restored = qobject_cast<Parameter *>(other.propertyBindingList()->get("state"));
    QVERIFY(restored);
    QVERIFY(restored->getComponent(Parameter::CID_Enum));
}

// Checks one tick of the simulated process: the input approaches the value of the expression with
// a first-order lag set by the time constant.
void tst_Controller::simulationTick()
{
    ControllerFixture f;
    Loop l(&f.context, "L");
    l.input.assignValue(0.0, Parameter::WfUpdateValue, 1000);
    l.controller.setSimExpression("10");
    l.controller.setSimSystemRcTime(1);
    // This starts the timer as well, but no event loop runs during the test, so the only tick is
    // the one made by simStep.
    l.controller.setSimEnabled(true);
    QVERIFY(l.controller.simTimer().isActive());

    setTime(1000.2);
    simStep(&l.controller);
    // Starting from 0, with target 10, time constant 1 and 0.2 on the clock, the input reaches 10
    // * (1 - exp(-0.2)), about 1.8127. The rounded figure in the next check does not depend on the
    // formula.
    QVERIFY(std::abs(l.input.value().toDouble() - 10 * (1 - std::exp(-0.2))) < 1e-9);
    QVERIFY(std::abs(l.input.value().toDouble() - 1.81) < 0.01);
    QCOMPARE(l.input.valueUpdateTime(), 1000.2);
    QVERIFY(l.output.value().isNull()); // Idle: the output is not written

    l.controller.setSimEnabled(false);
    QVERIFY(!l.controller.simTimer().isActive());
}

// What a tick writes to the output depends on the state: 0 in Safe, the result of the PID
// controller in Setpoint. simulationTick covers Idle, where nothing is written.
void tst_Controller::simulationStates()
{
    ControllerFixture f;
    Loop l(&f.context, "L");
    l.input.assignValue(0.0, Parameter::WfUpdateValue, 1000);
    l.setpoint.assignValue(5.0, Parameter::WfUpdateValue, 1000);
    l.controller.setSimExpression("2");
    l.controller.setState(Controller::Safe);
    l.output.assignValue(7.0, Parameter::WfUpdateValue, 1000);
    simStep(&l.controller);
    QCOMPARE(l.output.value(), QVariant(0));
    // Puts 7 back to show that Safe writes 0 on each tick, not just on entering the state.
    l.output.assignValue(7.0, Parameter::WfUpdateValue, 1000);
    simStep(&l.controller); // every tick
    QCOMPARE(l.output.value(), QVariant(0));

    l.controller.setState(Controller::Setpoint);
    setTime(1001);
    simStep(&l.controller);
    PIDController *pid = l.controller.simPIDController();
    // The PID controller gets the input as it stands after the tick, not the value from before it.
    // As the input starts at 0 and heads for 2, it stays below the setpoint of 5 and the control
    // value is positive.
    QCOMPARE(pid->measurement(), l.input.value().toDouble());
    QCOMPARE(pid->setpoint(), 5.0);
    QVERIFY(pid->control() > 0);
    QCOMPARE(l.output.value().toDouble(), pid->control());
    QCOMPARE(l.output.valueUpdateTime(), 1001.0);
}

// Three reasons for a tick to leave the input alone: no expression, one that does not compile, and
// a missing setpoint. None of them may print a warning either, since init makes warnings fail the
// test.
void tst_Controller::simulationNeedsRolesAndFunction()
{
    ControllerFixture f;
    Loop l(&f.context, "L");
    l.input.assignValue(1.0, Parameter::WfUpdateValue, 1000);
    simStep(&l.controller); // no expression yet
    QCOMPARE(l.input.value(), QVariant(1.0));

    l.controller.setSimExpression("1 +");
    simStep(&l.controller); // does not compile
    QCOMPARE(l.input.value(), QVariant(1.0));

    l.controller.setSimExpression("4");
    l.controller.setSetpoint(nullptr);
    simStep(&l.controller);
    QCOMPARE(l.input.value(), QVariant(1.0));
}

// An expression that never returns must be stopped by the engine's time limit, leave the input
// unchanged and not flood the log.
void tst_Controller::runawaySimulationIsInterrupted()
{
    ControllerFixture f;
    f.context.scriptEngine()->setCallTimeLimit(100);
    Loop l(&f.context, "L");
    l.input.assignValue(1.0, Parameter::WfUpdateValue, 1000);
    JsonContext reader(&f.factories);
    reader.fromJson(&l.controller,
                    QJsonObject {{"simExpression", "(function(){while(true){}})()"}});

    // One announcement covers one message. If the second tick warned again, that warning would
    // fail the test.
    QTest::ignoreMessage(QtWarningMsg,
                         "Warning: Simulation expression interrupted after 100 ms: L");
    simStep(&l.controller);
    QCOMPARE(l.input.value(), QVariant(1.0));
    simStep(&l.controller); // told once
    QCOMPARE(l.input.value(), QVariant(1.0));

    // A new expression has to work after the interrupted one. With a time constant of 0 there is
    // no lag, so the input takes the full 10 in one tick although the clock was not moved.
    l.controller.setSimExpression("10");
    l.controller.setSimSystemRcTime(0);
    simStep(&l.controller);
    QCOMPARE(l.input.value(), QVariant(10.0));
}

void tst_Controller::jsonKeys_data()
{
    QTest::addColumn<Controller::StoreFlags>("flags");
    QTest::addColumn<QStringList>("roleKeys");
    // A data column accepts only a value of exactly its declared type, so a single enumerator is
    // wrapped in StoreFlags. Combining two with | already gives that type.
    QTest::newRow("none") << Controller::StoreFlags(Controller::StoreNone) << QStringList {};
    QTest::newRow("setpoint and input")
            << (Controller::StoreSetpoint | Controller::StoreInput)
            << QStringList {"input", "setpoint"};
    QTest::newRow("output") << Controller::StoreFlags(Controller::StoreOutput)
                            << QStringList {"output"};
    QTest::newRow("all") << Controller::StoreFlags(Controller::StoreAll)
                         << QStringList {"input", "output", "setpoint"};
}

// The store flags decide which roles are written and, in the second half, which are read. The key
// list is compared as a whole, so a newly stored property has to be added here too.
void tst_Controller::jsonKeys()
{
    QFETCH(Controller::StoreFlags, flags);
    QFETCH(QStringList, roleKeys);
    ControllerFixture f;
    Loop l(&f.context, "L", flags);
    JsonContext writer(&f.factories);
    const QJsonObject json = writer.toJson(&l.controller).toObject();
    QStringList expected = roleKeys;
    // "@id" names the controller on every instance that mirrors it.
    expected << "@id" << "@type" << "batchControlEnabled" << "enabled" << "simEnabled" << "simExpression"
             << "simPIDController" << "simSystemRcTime";
    // QJsonObject returns its keys sorted, so the expected list is sorted before the comparison.
    expected.sort();
    QCOMPARE(json.keys(), expected);
    QCOMPARE(json["@type"].toString(), QString("zel::Controller"));
    QCOMPARE(json["simPIDController"]["@type"].toString(), QString("zel::PIDController"));
    const QList<std::pair<QString, Parameter *>> roles {
            {"input", &l.input}, {"output", &l.output}, {"setpoint", &l.setpoint}};
    for (const auto &[key, param] : roles) {
        if (roleKeys.contains(key))
            QCOMPARE(json[key].toInt(), writer.objectToId(param));
    }

    // Reading only looks at the stored roles.
    Parameter p(&f.context);
    JsonContext reader(&f.factories);
    reader.registerObjectId(&p, 77);
    Loop m(&f.context, "M", flags);
    // One object may fill several roles. All three keys name p, but only the roles allowed by the
    // flags may take it, and the others keep the loop's own parameter.
    reader.fromJson(&m.controller,
                    QJsonObject {{"input", 77}, {"output", 77}, {"setpoint", 77}});
    QCOMPARE(m.controller.input() == &p, roleKeys.contains("input"));
    QCOMPARE(m.controller.output() == &p, roleKeys.contains("output"));
    QCOMPARE(m.controller.setpoint() == &p, roleKeys.contains("setpoint"));
}

// Roles are stored as ids, which may name an object that is read later. Id 1 is known and fills
// the input at once; id 2 leaves the output empty until it is registered, and the reader then sets
// the role, including the entry as value source.
void tst_Controller::jsonRolesResolved()
{
    ControllerFixture f;
    Controller c(nullptr, Controller::StoreAll, &f.context);
    Parameter in(&f.context), out(&f.context), sp(&f.context);
    // The setpoint is set beforehand so that a null in the JSON would have something to clear.
    c.setSetpoint(&sp);
    JsonContext reader(&f.factories);
    reader.registerObjectId(&in, 1);
    reader.fromJson(&c, QJsonObject {{"input", 1}, {"output", 2}, {"setpoint", QJsonValue()}});
    QCOMPARE(c.input(), &in); // known at once
    QCOMPARE(c.output(), nullptr);
    QCOMPARE(c.setpoint(), &sp); // null leaves the role unchanged
    reader.registerObjectId(&out, 2); // read later
    QCOMPARE(c.output(), &out);
    QCOMPARE(out.valueSources(), (QObjectList {&c}));

    // Without a role the key is written as null.
    c.setSetpoint(nullptr);
    JsonContext writer(&f.factories);
    QCOMPARE(writer.toJson(&c)["setpoint"], QJsonValue(QJsonValue::Null));
}

// An id that leads to an object other than a Parameter empties the role, even though the loop had
// filled it. The output has no key in this JSON and so keeps its parameter.
void tst_Controller::jsonRolesOfWrongType()
{
    ControllerFixture f;
    Loop l(&f.context, "L", Controller::StoreAll);
    QObject notAParameter;
    JsonContext reader(&f.factories);
    reader.registerObjectId(&notAParameter, 4);
    reader.fromJson(&l.controller, QJsonObject {{"input", 4}});
    QCOMPARE(l.controller.input(), nullptr);
    QCOMPARE(l.controller.output(), &l.output);
}

// Writes settings that differ from the defaults and reads them into a second controller. State and
// accumulator mode are set too, to show that neither is written.
void tst_Controller::jsonSettings()
{
    ControllerFixture f;
    Controller c(nullptr, Controller::StoreNone, &f.context);
    c.setEnabled(false);
    c.setSimExpression("3");
    c.setSimSystemRcTime(4.5);
    c.simPIDController()->setKp(2.5);
    c.setState(Controller::Safe);
    c.setAccumulatorMode(Controller::Off);
    JsonContext writer(&f.factories);
    const QJsonValue json = writer.toJson(&c);
    QCOMPARE(json["enabled"], QJsonValue(false));
    QCOMPARE(json["simExpression"], QJsonValue("3"));
    QCOMPARE(json["simEnabled"], QJsonValue(false));
    QCOMPARE(json["simSystemRcTime"], QJsonValue(4.5));
    QVERIFY(!json.toObject().contains("state"));
    QVERIFY(!json.toObject().contains("accumulatorMode"));

    Controller d(nullptr, Controller::StoreNone, &f.context);
    QSignalSpy expression(&d, &Controller::simExpressionChanged);
    QSignalSpy sim(&d, &Controller::simEnabledChanged);
    JsonContext reader(&f.factories);
    QJsonObject object = json.toObject();
    // Switched on only in the JSON, so that reading has to start the timer and not just set the
    // flag.
    object["simEnabled"] = true;
    reader.fromJson(&d, object);
    QVERIFY(!d.enabled());
    QCOMPARE(d.simExpression(), QString("3"));
    QCOMPARE(d.simSystemRcTime(), 4.5);
    QCOMPARE(d.simPIDController()->kp(), 2.5);
    QVERIFY(d.simEnabled());
    QVERIFY(d.simTimer().isActive());
    QCOMPARE(d.state(), Controller::Idle); // never stored
    QCOMPARE(expression.count(), 1);
    QCOMPARE(sim.count(), 1);

    // Missing keys keep the current values.
    reader.fromJson(&d, QJsonObject {});
    QVERIFY(!d.enabled());
    QCOMPARE(d.simExpression(), QString("3"));
    QVERIFY(d.simEnabled());
    QCOMPARE(d.simSystemRcTime(), 4.5);
    // Reading an empty object is no change, so the count stays at 1.
    QCOMPARE(expression.count(), 1);
}

void tst_Controller::batchControlSurvivesReload_data()
{
    QTest::addColumn<QString>("device");
    QTest::addColumn<bool>("enabled");
    // madeWith is what a newly made device chooses by itself, and enabled is what gets saved. The
    // rows where they differ show whether the saved value wins; the other two show that storing
    // does not flip it.
    QTest::addColumn<bool>("madeWith");
    // A Bronkhorst device switches batch control on when it makes its controller, so switching
    // it off is the setting that must survive; a soft PID controller starts without it.
    QTest::newRow("Bronkhorst switched off") << "zel::BronkhorstDevice" << false << true;
    QTest::newRow("Bronkhorst on") << "zel::BronkhorstDevice" << true << true;
    QTest::newRow("soft PID switched on") << "zel::SoftPIDController" << true << false;
    QTest::newRow("soft PID off") << "zel::SoftPIDController" << false << false;
}

// A device's controller saved with the device and read into a device made afresh, as a reload
// of the project does.
void tst_Controller::batchControlSurvivesReload()
{
    QFETCH(QString, device);
    QFETCH(bool, enabled);
    QFETCH(bool, madeWith);
    ControllerFixture f;
    // The two device classes are told apart by cast. Any other object gives null, which the caller
    // checks before the first use.
    const auto controllerOf = [](QObject *o) -> Controller * {
        if (auto *bronkhorst = qobject_cast<BronkhorstDevice *>(o))
            return bronkhorst->controller();
        if (auto *pid = qobject_cast<SoftPIDController *>(o))
            return pid->controller();
        return nullptr;
    };
    JsonContext writer(&f.factories, &f.names);
    // The JSON holds nothing but the type name, so the device is built with its own settings and
    // makes its controller itself.
    std::unique_ptr<QObject> saved(
            writer.constructFromJson(QString(), QJsonObject {{"@type", device}}, nullptr));
    QVERIFY(saved);
    Controller *controller = controllerOf(saved.get());
    QVERIFY(controller);
    QCOMPARE(controller->batchControlEnabled(), madeWith);
    controller->setBatchControlEnabled(enabled);
    const QJsonObject json = writer.toJson(saved.get()).toObject();
    QCOMPARE(json["controller"]["batchControlEnabled"], QJsonValue(enabled));
    // The first device is gone before the second is built, so the setting can reach it only
    // through the JSON.
    saved.reset();

    JsonContext reader(&f.factories, &f.names);
    std::unique_ptr<QObject> loaded(reader.constructFromJson(QString(), json, nullptr));
    QVERIFY(loaded);
    QCOMPARE(controllerOf(loaded.get())->batchControlEnabled(), enabled);

    // A file from before the setting was stored: the device's own choice stays.
    QJsonObject old = json;
    // toObject() returns a copy, so the edited controller has to be put back into the outer
    // object. A missing key must not be read as false: the Bronkhorst device would then lose the
    // batch control it switched on itself.
    QJsonObject oldController = old["controller"].toObject();
    oldController.remove("batchControlEnabled");
    old["controller"] = oldController;
    JsonContext oldReader(&f.factories, &f.names);
    std::unique_ptr<QObject> older(oldReader.constructFromJson(QString(), old, nullptr));
    QVERIFY(older);
    QCOMPARE(controllerOf(older.get())->batchControlEnabled(), madeWith);
}

// A QCoreApplication is enough for these tests. The include after it is needed because classes
// with Q_OBJECT are defined in this source file, not in a header.
QTEST_GUILESS_MAIN(tst_Controller)
#include "tst_controller.moc"
