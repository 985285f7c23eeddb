/*
 * Follows a binding from its expression to the parameter it drives: when it updates, what it
 * writes and when it leaves the parameter alone. Counting has no target and just counts, so the
 * update modes can be tested by themselves; the later tests use Binding with real parameters. A
 * compile or a change of the parameter map updates on a later pass of the event loop, which settle
 * provides, whereas a dependency's change updates inside the write. Timer updates are made by hand
 * with tick, on a test clock that moves when setTime is called.
 */
#include "../scripttestsupport.h"

#include "zel/core/script/adaptivebinding.h"
#include "zel/core/script/binding.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace zel;
using stest::ScriptFixture;
using stest::setTime;
using stest::settle;

namespace {

// Counts updates and evaluates, so that the policy can be watched without a target.
class Counting : public AdaptiveBinding
{
    Q_OBJECT

public:
    using AdaptiveBinding::AdaptiveBinding;
    // The evaluation is needed for more than the value: it records what the expression read, and
    // without it no later change would reach the binding.
    void valueUpdated() override
    {
        ++updates;
        evaluate();
    }
    int updates = 0;
};

// Calls the timer's slot by name, so a test can make it fire at a chosen clock time and even while
// the timer is stopped. The check catches a slot that is not found; a failure returns from this
// helper and not from the calling test.
void tick(QObject *binding)
{
    QVERIFY(QMetaObject::invokeMethod(binding, "updatePeriodic"));
}

} // namespace

// Bindings created with new have the parameter as their parent, which deletes them. The exception
// is the one in deleteOnDeactivate, which has no parent and is to delete itself.
class tst_Bindings : public QObject
{
    Q_OBJECT

private slots:
    // Times in the checks are absolute and count from this 100 s.
    void init() { setTime(100.0); }
    void cleanup() { TimeBase::resetTestClock(); }

    void construction();
    void adaptiveMode();
    void intervalChangeAndNeverModes();
    void modeAndIntervalFromJson();
    void intervalFromJsonAboveZero_data();
    void intervalFromJsonAboveZero();
    void compilesCoalesce();
    void timeOnlyExpression();
    void recursionIsCutOff();

    void factoryBindingDrivesRaw();
    void valueTarget();
    void failedEvaluationWritesNothing();
    void inactiveBindingWritesNothing();
    void valueSourceSwitching();
    void deleteOnDeactivate();
    void bindingWithoutParameter();
    void setFunction();
    void json();
    void runawayExpressionIsInterrupted();
};

// A new binding is adaptive with its timer running, before it has any expression. A lastUpdate of
// 0 means that there was no update yet, and the 3 in the JSON is Adaptive.
void tst_Bindings::construction()
{
    ScriptFixture f;
    Counting b(nullptr, f.engine());
    QCOMPARE(b.updateMode(), int(AdaptiveBinding::Adaptive));
    QCOMPARE(b.interval(), 1000);
    QVERIFY(b.isTimerActive());
    QCOMPARE(b.lastUpdate(), 0.0);
    QCOMPARE(b.toJson(nullptr).toObject(),
             (QJsonObject {{"interval", 1000}, {"updateMode", 3}}));
}

// Adaptive mode listens to changes and to the timer, but a tick is skipped when the last update is
// less than half an interval old. With 1000 ms that window is 0.5 s.
void tst_Bindings::adaptiveMode()
{
    ScriptFixture f;
    auto x = f.parameter("X", 1);
    Counting b(nullptr, f.engine());
    b.compile("X * 2", {});
    QCOMPARE(b.updates, 0); // never inside the compile
    settle();
    QCOMPARE(b.updates, 1);
    QCOMPARE(b.lastUpdate(), 100.0);

    setTime(100.2);
    x->setValueInternal(2, now());
    QCOMPARE(b.updates, 2); // at once, inside the change
    QCOMPARE(b.lastUpdate(), 100.2);

    setTime(100.6);
    tick(&b); // 0.4 s after the last update: skipped
    QCOMPARE(b.updates, 2);
    // 0.51 s after the update at 100.2, so just outside the window. This update starts a new
    // window, and the tick at 101.71 comes a full second after it.
    setTime(100.71);
    tick(&b);
    QCOMPARE(b.updates, 3);
    setTime(101.71);
    tick(&b);
    QCOMPARE(b.updates, 4);
    // A clock that stepped back counts as time passed: updated.
    setTime(90.0);
    tick(&b);
    QCOMPARE(b.updates, 5);
}

// Takes one binding through the other three modes. The update count runs on, so each check
// includes the steps before it.
void tst_Bindings::intervalChangeAndNeverModes()
{
    ScriptFixture f;
    auto x = f.parameter("X", 1);
    Counting b(nullptr, f.engine());
    QSignalSpy modes(&b, &AdaptiveBinding::updateModeChanged);
    b.compile("X * 2", {});
    settle();
    QCOMPARE(b.updates, 1);

    b.setUpdateMode(AdaptiveBinding::Interval);
    QCOMPARE(modes.count(), 1);
    QVERIFY(b.isTimerActive());
    // In Interval mode the write to X starts no update; the new value is picked up at the next
    // tick.
    x->setValueInternal(3, now());
    QCOMPARE(b.updates, 1);
    tick(&b); // no skip window in Interval mode
    tick(&b);
    QCOMPARE(b.updates, 3);

    // Change is the opposite case: the timer stops and the write alone updates.
    b.setUpdateMode(AdaptiveBinding::Change);
    QVERIFY(!b.isTimerActive());
    x->setValueInternal(4, now());
    QCOMPARE(b.updates, 4);

    // Never shuts out the timer and the dependencies but not a compile. Otherwise a binding in
    // this mode would not get a value from its new expression.
    b.setUpdateMode(AdaptiveBinding::Never);
    QVERIFY(!b.isTimerActive());
    x->setValueInternal(5, now());
    QCOMPARE(b.updates, 4);
    b.compile("X * 3", {});
    settle();
    QCOMPARE(b.updates, 5);
    // A change of the parameter map updates too (deferred).
    auto y = f.parameter("Y", 1);
    settle();
    QCOMPARE(b.updates, 6);
    // Setting the mode it already has emits nothing, so the count stays at three: Interval,
    // Change, Never.
    b.setUpdateMode(AdaptiveBinding::Never);
    QCOMPARE(modes.count(), 3);
}

void tst_Bindings::modeAndIntervalFromJson()
{
    ScriptFixture f;
    Counting b(nullptr, f.engine());
    QSignalSpy intervals(&b, &AdaptiveBinding::intervalChanged);
    // Mode 1 is Change. The interval is missing from the object and keeps its 1000 ms.
    b.fromJson(QJsonObject {{"updateMode", 1}}, nullptr);
    QCOMPARE(b.updateMode(), int(AdaptiveBinding::Change));
    QVERIFY(!b.isTimerActive());
    QCOMPARE(b.interval(), 1000);

    b.fromJson(QJsonObject {{"updateMode", 3}, {"interval", 200}}, nullptr);
    QVERIFY(b.isTimerActive());
    QCOMPARE(b.interval(), 200);
    QCOMPARE(intervals.count(), 1);
    // The same interval again is no change and gives no signal.
    b.setInterval(200);
    QCOMPARE(intervals.count(), 1);

    // With 200 ms the adaptive skip window is 0.1 s.
    b.compile("1", {});
    settle();
    QCOMPARE(b.updates, 1);
    // The last update was at 100.0: 0.09 s is inside the window and 0.11 s outside. Both times
    // keep clear of 0.1 itself, where the rounding of doubles would decide.
    setTime(100.09);
    tick(&b);
    QCOMPARE(b.updates, 1);
    setTime(100.11);
    tick(&b);
    QCOMPARE(b.updates, 2);
}

// The test sets 200 ms before it reads the JSON, so an expected 200 means that the old interval
// was kept. 1 is the smallest value accepted. A missing key keeps the old interval too, but
// without a warning.
void tst_Bindings::intervalFromJsonAboveZero_data()
{
    QTest::addColumn<QJsonValue>("interval");
    QTest::addColumn<int>("expected");
    QTest::addColumn<bool>("warns");

    QTest::newRow("zero") << QJsonValue(0) << 200 << true;
    QTest::newRow("negative") << QJsonValue(-1) << 200 << true;
    QTest::newRow("far-below") << QJsonValue(-2147483647) << 200 << true;
    QTest::newRow("one") << QJsonValue(1) << 1 << false;
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 200 << false;
}

void tst_Bindings::intervalFromJsonAboveZero()
{
    QFETCH(QJsonValue, interval);
    QFETCH(int, expected);
    QFETCH(bool, warns);

    // Makes any warning not announced with ignoreMessage a failure, which is how the rows without
    // a warning are checked.
    QTest::failOnWarning(QRegularExpression(".*"));
    ScriptFixture f;
    // Both kinds read their timer through AdaptiveBinding.
    Binding binding(nullptr, f.engine(), nullptr, 0);
    binding.setInterval(200);
    Counting counting(nullptr, f.engine());
    counting.setInterval(200);
    // Mode 2 is Interval, which depends on the timer. The check at the end shows that a refused
    // interval does not leave it stopped.
    QJsonObject json {{"updateMode", 2}};
    if (!interval.isUndefined())
        json.insert("interval", interval);
    // The casts give both list elements one type, which the loop needs to deduce its list.
    for (AdaptiveBinding *b : {static_cast<AdaptiveBinding *>(&binding),
                               static_cast<AdaptiveBinding *>(&counting)}) {
        // Announced anew for each binding, since one call covers one message.
        if (warns)
            QTest::ignoreMessage(QtWarningMsg,
                                 qPrintable("[binding] Invalid interval, kept 200 ms: "
                                            + QString::number(interval.toInt())));
        b->fromJson(json, nullptr);
        QCOMPARE(b->interval(), expected);
        QVERIFY(b->isTimerActive());
    }
}

// Two compiles and a setFunction before the event loop runs end in one update and not in three.
void tst_Bindings::compilesCoalesce()
{
    ScriptFixture f;
    Counting b(nullptr, f.engine());
    b.compile("1", {});
    b.compile("2", {});
    b.setFunction(f.eval("(() => 3)"));
    settle();
    QCOMPARE(b.updates, 1);
}

// NOW leaves no dependency behind, so after the first update the timer is the one thing that
// brings this value up to date.
void tst_Bindings::timeOnlyExpression()
{
    ScriptFixture f;
    Binding b(nullptr, f.engine(), nullptr, 0);
    b.setExpression("NOW");
    settle();
    QCOMPARE(b.value(), QVariant(100.0));
    QCOMPARE(b.parameterDependencies(), QList<ParamHandle>());
    setTime(101.0);
    tick(&b); // a whole interval later
    QCOMPARE(b.value(), QVariant(101.0));
    b.setUpdateMode(AdaptiveBinding::Change);
    setTime(105.0);
    tick(&b); // a stray tick would update; the timer no longer delivers any
    QVERIFY(!b.isTimerActive());
}

// The binding writes the parameter it reads. P is 1, so the update writes 2; that write is itself
// a change of P and would start another update inside the running one. It is refused with a
// warning, or P would go on growing.
void tst_Bindings::recursionIsCutOff()
{
    ScriptFixture f;
    auto p = f.parameter("P", 1);
    auto *b = new Binding(p.get(), f.engine(), p.get(), 0);
    b->setTarget(Binding::Value);
    b->setExpression("P + 1");
    QTest::ignoreMessage(QtWarningMsg,
                         "[binding] Recursion detected:  \"(() => ValueOf(P + 1))\"");
    settle();
    // One update: the write fed back once and was cut off.
    QCOMPARE(p->value(), QVariant(2));
    QCOMPARE(b->value(), QVariant(2));
    QTest::ignoreMessage(QtWarningMsg,
                         "[binding] Recursion detected:  \"(() => ValueOf(P + 1))\"");
    // Shows that the guard is released after a cut-off: the new 10 gets its one update to 11, with
    // a warning of its own.
    p->setValueInternal(10, now());
    QCOMPARE(p->value(), QVariant(11));
}

// A binding made by the parameter's factory is active at once and drives the raw side, even though
// it has no valid expression yet.
void tst_Bindings::factoryBindingDrivesRaw()
{
    ScriptFixture f;
    auto x = f.parameter("X", 2);
    auto y = f.parameter("Y", 0);
    auto *b = qobject_cast<Binding *>(y->createComponent(Parameter::CID_Binding));
    QVERIFY(b);
    QCOMPARE(b->parent(), y.get());
    QCOMPARE(b->parameter(), y.get());
    QCOMPARE(b->target(), int(Binding::Raw));
    QVERIFY(b->active());
    QCOMPARE(y->valueSource(), b);
    QVERIFY(!b->valid());
    QSignalSpy valid(b, &Binding::validChanged);
    QSignalSpy values(b, &Binding::valueChanged);
    b->setExpression("X * 2");
    QCOMPARE(valid.count(), 1);
    QVERIFY(b->valid());
    QCOMPARE(y->raw(), QVariant()); // not before the next pass of the event loop
    // The clock moves between setExpression and the deferred update, so the stamp of 200 shows
    // that the time is taken at the write.
    setTime(200.0);
    settle();
    QCOMPARE(y->raw(), QVariant(4));
    QCOMPARE(y->value(), QVariant(4)); // WfUpdateValue
    QCOMPARE(y->valueUpdateTime(), 200.0);
    QCOMPARE(values.count(), 1);
    x->setValueInternal(5, now());
    QCOMPARE(y->raw(), QVariant(10));
    QCOMPARE(values.count(), 2);
    // The write happens on every update, also without a change; only the raw side is written.
    y->setRaw(0);
    // The clock still stands at the last update, so an adaptive binding would skip this tick.
    b->setUpdateMode(AdaptiveBinding::Interval);
    tick(b);
    QCOMPARE(y->raw(), QVariant(10));
    // The raw value was written again, but the binding's own value stayed 10, so there is no
    // signal.
    QCOMPARE(values.count(), 2);
}

void tst_Bindings::valueTarget()
{
    ScriptFixture f;
    auto y = f.parameter("Y", 0);
    auto *b = new Binding(y.get(), f.engine(), y.get(), 0);
    QSignalSpy targets(b, &Binding::targetChanged);
    b->setTarget(Binding::Value);
    // Setting the same target twice gives one signal.
    b->setTarget(Binding::Value);
    QCOMPARE(targets.count(), 1);
    b->setExpression("'on'");
    settle();
    QCOMPARE(y->value(), QVariant(QStringLiteral("on")));
    // Any other target number: evaluated, not written.
    b->setTarget(7);
    b->setExpression("'off'");
    settle();
    QCOMPARE(b->value(), QVariant(QStringLiteral("off")));
    QCOMPARE(y->value(), QVariant(QStringLiteral("on")));
}

void tst_Bindings::failedEvaluationWritesNothing()
{
    ScriptFixture f;
    auto y = f.parameter("Y", 3);
    auto *b = new Binding(y.get(), f.engine(), y.get(), 0);
    b->setTarget(Binding::Value);
    b->setExpression("noSuchName + 1");
    // An unknown name is no syntax error: the script looks it up when it runs, so the binding is
    // valid until its first update fails.
    QVERIFY(b->valid());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Binding: ReferenceError: noSuchName"));
    settle();
    QVERIFY(!b->error().isEmpty());
    // The failure leaves the binding without a value and both sides of Y as they were.
    QCOMPARE(b->value(), QVariant());
    QCOMPARE(y->value(), QVariant(3));
    QCOMPARE(y->raw(), QVariant());

    // Not compiling: not valid, nothing written.
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[eval\\]"));
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[eval\\] Code: "));
    QTest::ignoreMessage(QtDebugMsg, "[eval] Stacktrace:");
    QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^\\[eval\\]\\t:1:"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Binding: SyntaxError"));
    b->setExpression("1 +");
    QVERIFY(!b->valid());
    // valid changed inside setExpression; the event loop must still run, because a wrong write
    // would come with the deferred update.
    settle();
    QCOMPARE(y->value(), QVariant(3));
}

// Follows control over Y as it passes from the binding to a manual write and back. An inactive
// binding is no longer Y's value source, and changes of X no longer get through to Y.
void tst_Bindings::inactiveBindingWritesNothing()
{
    ScriptFixture f;
    auto x = f.parameter("X", 1);
    auto y = f.parameter("Y", 0);
    auto *b = new Binding(y.get(), f.engine(), y.get(), 0);
    b->setTarget(Binding::Value);
    b->setExpression("X * 10");
    settle();
    QCOMPARE(y->value(), QVariant(10));
    // A manual write that takes control releases the binding.
    y->assignValue(-1, Parameter::WfDefault, now());
    QVERIFY(!b->active());
    QCOMPARE(y->valueSource(), nullptr);
    // Would write 20 if the binding still had control.
    x->setValueInternal(2, now());
    QCOMPARE(y->value(), QVariant(-1));
    QSignalSpy active(b, &Binding::activeChanged);
    // Makes the binding Y's value source again, so the next change of X writes 3 * 10.
    b->setActive(true);
    QCOMPARE(active.count(), 1);
    QCOMPARE(y->valueSource(), b);
    x->setValueInternal(3, now());
    QCOMPARE(y->value(), QVariant(30));
    b->setActive(false);
    QCOMPARE(y->valueSource(), nullptr);
    x->setValueInternal(4, now());
    QCOMPARE(y->value(), QVariant(30));
}

void tst_Bindings::valueSourceSwitching()
{
    ScriptFixture f;
    auto y = f.parameter("Y", 0);
    auto *first = new Binding(y.get(), f.engine(), y.get(), 0);
    auto *second = new Binding(y.get(), f.engine(), y.get(), 0);
    // The newest binding took over; the first was deactivated through the interface.
    QCOMPARE(y->valueSource(), second);
    QVERIFY(!first->active());
    QVERIFY(second->active());
    // Works in the other direction too: activating one source deactivates the one in charge.
    first->activate();
    QCOMPARE(y->valueSource(), first);
    QVERIFY(!second->active());
    // A deactivated source stays registered and can be activated again. Destroying it takes it off
    // the list.
    QCOMPARE(y->valueSources().size(), 2);
    delete first;
    QCOMPARE(y->valueSources(), (QObjectList {second}));
}

void tst_Bindings::deleteOnDeactivate()
{
    ScriptFixture f;
    auto y = f.parameter("Y", 0);
    // The 1 at the end asks for deletion on deactivation. The QPointer turns null when that has
    // happened.
    QPointer<Binding> b = new Binding(nullptr, f.engine(), y.get(), 1);
    QCOMPARE(y->valueSource(), b.data());
    b->deactivate();
    // The object outlives the call, because its deletion is posted and not carried out inside
    // deactivate.
    QVERIFY(b);
    QVERIFY(!b->active());
    // No event loop is running here that would carry out the posted deletion, so it is sent
    // explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!b);
    QVERIFY(y->valueSources().isEmpty());

    // deleteOnDeactivate 0 keeps it.
    auto *kept = new Binding(y.get(), f.engine(), y.get(), 0);
    QPointer<Binding> guard(kept);
    kept->deactivate();
    // Sent here as well, so that a deletion posted by mistake would be noticed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(guard);
}

// Without a parameter the binding works as a plain condition whose result is read from value().
void tst_Bindings::bindingWithoutParameter()
{
    ScriptFixture f;
    auto x = f.parameter("X", 1);
    Binding condition(nullptr, f.engine(), nullptr, 0);
    condition.setExpression("X > 2");
    settle();
    QCOMPARE(condition.value(), QVariant(false));
    x->setValueInternal(3, now());
    QCOMPARE(condition.value(), QVariant(true));
    // Inactive, it keeps its last result; X at 1 would otherwise turn it to false.
    condition.setActive(false);
    x->setValueInternal(1, now());
    QCOMPARE(condition.value(), QVariant(true));
}

void tst_Bindings::setFunction()
{
    ScriptFixture f;
    auto x = f.parameter("X", 4);
    Binding b(nullptr, f.engine(), nullptr, 0);
    QSignalSpy expressions(&b, &Binding::expressionChanged);
    QSignalSpy valid(&b, &Binding::validChanged);
    // A function replaces the expression, so both signals come at once, while the value of 4 * 1 +
    // 1 = 5 has to wait for the event loop.
    b.setFunction(f.eval("(function () { return X * 1 + 1; })"));
    QCOMPARE(expressions.count(), 1);
    QCOMPARE(valid.count(), 1);
    settle();
    QCOMPARE(b.value(), QVariant(5));
}

void tst_Bindings::json()
{
    ScriptFixture f;
    auto y = f.parameter("Y", 0);
    Binding b(nullptr, f.engine(), y.get(), 0);
    // Without an expression a Binding is saved as null and not as an object holding its defaults.
    QCOMPARE(b.toJson(nullptr), QJsonValue(QJsonValue::Null));
    b.fromJson(QJsonObject {{"expression", "1 + 1"}, {"target", 0}, {"updateMode", 2},
                            {"interval", 250}, {"active", false}},
               nullptr);
    QCOMPARE(b.expression(), QStringLiteral("1 + 1"));
    QCOMPARE(b.target(), int(Binding::Value));
    QVERIFY(b.active()); // not stored
    QCOMPARE(b.toJson(nullptr).toObject(),
             (QJsonObject {{"expression", "1 + 1"}, {"target", 0}, {"updateMode", 2},
                           {"interval", 250}}));
    // Missing keys: the expression becomes empty, the others keep their values.
    b.fromJson(QJsonObject {}, nullptr);
    QCOMPARE(b.expression(), QString());
    QVERIFY(!b.valid());
    QCOMPARE(b.target(), int(Binding::Value));
    QCOMPARE(b.updateMode(), int(AdaptiveBinding::Interval));
    QCOMPARE(b.interval(), 250);
    // Null again, although target, mode and interval still differ from a new binding: the empty
    // expression alone decides.
    QCOMPARE(b.toJson(nullptr), QJsonValue(QJsonValue::Null));
}

// An expression that does not end is stopped by the engine's time limit. The binding treats it as
// a failed update and recovers with the next expression.
void tst_Bindings::runawayExpressionIsInterrupted()
{
    // A second warning for the same cut-off would fail the test, which announces just one.
    QTest::failOnWarning(QRegularExpression(".*"));
    ScriptFixture f;
    // In milliseconds. Without a limit the first settle would not return.
    f.engine()->setCallTimeLimit(100);
    auto p = f.parameter("Flow");
    JsonContext json(&f.factories);
    // The raw string needs its own delimiter, because the expression contains a closing
    // parenthesis followed by a quote, which would end a plain one.
    json.fromJson(p.get(), QJsonDocument::fromJson(R"json({"name": "Flow", "components":
        {"CID_Binding": {"@type": "zel::Binding", "target": 0, "updateMode": 1,
                         "expression": "(function(){while(true){}})()"}}})json").object());
    auto *b = qobject_cast<Binding *>(p->getComponent(Parameter::CID_Binding));
    QVERIFY(b);
    const QVariant before = p->value();

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^Binding: Flow interrupted after 100 ms in "));
    settle(); // the update after the compile
    QVERIFY(!b->value().isValid());
    QCOMPARE(p->value(), before);
    QVERIFY(b->error().startsWith("Flow interrupted after 100 ms"));
    // Told once: the next cut-off update adds no warning.
    b->valueUpdated();
    QVERIFY(!b->value().isValid());

    // Shows that the interruption does not stick to the engine: the next script runs normally and
    // clears the error.
    b->setExpression("6 * 7");
    settle();
    QCOMPARE(b->value(), QVariant(42));
    QCOMPARE(p->value(), QVariant(42));
    QCOMPARE(b->error(), QString());
}

QTEST_GUILESS_MAIN(tst_Bindings)
#include "tst_bindings.moc"
