/*
 * Steps a fake clock by hand and checks when a trigger's condition starts its action program, how
 * triggers pass through JSON, and what the manager and scripts see of them. Rig ties together a
 * program manager, a parameter the condition reads and a spy on the action's starts; its step()
 * moves the clock, writes the value, forces an evaluation and waits for the run to end. The
 * table-driven tests feed values one after another and compare the total of starts so far. The
 * clock is shared by the whole process, so Rig installs it on construction and takes it out again
 * on destruction.
 */
#include "../programtestsupport.h"

#include "zel/automation/trigger.h"
#include "zel/automation/userthread.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/script/scriptengine.h"
#include "zel/net/net.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/timebase.h"

#include <QJSEngine>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <memory>

using namespace zel;
using programtest::Programs;

namespace {

// Atomic: the watchdog thread of the programs the triggers start reads the clock too.
std::atomic<double> g_time { 1000.0 };

// The next step of the time base: far enough for the adaptive cycle to evaluate again.
void nextSecond()
{
    // Load and store are two separate steps, which is enough because only the test thread writes.
    // The value is not reset between tests, so time keeps growing over the whole run.
    g_time = g_time.load() + 1.0;
    // Installed again on every call, since ~Rig removes it. The lambda captures nothing and reads
    // the global, so the clock follows each later increment.
    TimeBase::setTestClock([] { return g_time.load(); });
}

// A trigger in the manager's list whose condition reads the parameter "level".
struct Rig
{
    Rig()
    {
        // The clock has to be in place before the first now() below.
        nextSecond();
        level = std::make_unique<Parameter>(programs.manager->context());
        level->setName("level");
        level->setValueInternal(0, now());
        programs.manager->init(); // triggers enabled
    }
    ~Rig()
    {
        // Runs before any member is destroyed, so the triggers go while the parameter their
        // condition reads still exists. Left to the members, level would go before the manager
        // that holds the triggers.
        programs.manager->triggers()->clear();
        TimeBase::resetTestClock();
    }

    // The manager's list owns the new trigger: the returned pointer is valid only until the list
    // or the manager is cleared.
    Trigger *trigger(Trigger::Type type, const QString &expression = "level")
    {
        auto *t = new Trigger(nullptr, programs.manager);
        programs.manager->triggers()->append(t);
        t->setName("T");
        t->setType(type);
        t->setExpression(expression);
        // Each call replaces the spy, so starts counts for the trigger made last. switchedOff()
        // needs this to count its second trigger from zero.
        starts = std::make_unique<QSignalSpy>(t->action(), &Program::started);
        return t;
    }

    // One evaluation with `value` as the condition's value: by the change when there is one,
    // else by the periodic cycle; then the action's run ends.
    void step(Trigger *t, const QVariant &value)
    {
        nextSecond();
        level->setValueInternal(value, now());
        // The name is resolved at run time, so it must match the spelling of the method. The call
        // runs directly, as the trigger lives in the calling thread.
        QMetaObject::invokeMethod(t, "updatePeriodic");
        // Spins the event loop while it waits, which lets the action's run proceed. An action that
        // does not end by itself cannot be used with step().
        QTRY_VERIFY(!t->action()->running());
    }

    // Declared first and so destroyed last: level is built on this object's context.
    Programs programs;
    std::unique_ptr<Parameter> level;
    std::unique_ptr<QSignalSpy> starts;
};

// For places with no state to wait on. Several rounds, because an event handled in one round may
// queue the next.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

} // namespace

class TestTrigger : public QObject
{
    Q_OBJECT

private slots:
    // The type must be registered before a spy can store it as a signal argument.
    void initTestCase() { qRegisterMetaType<ProgramResult>(); }
    void newTriggerAndItsName();
    void decisions_data();
    void decisions();
    void conditionWithoutAValueStartsNothing_data();
    void conditionWithoutAValueStartsNothing();
    void nothingIsDecidedWhileTheActionRuns();
    void switchedOff();
    void networkClientStartsNothing();
    void json();
    void jsonReading_data();
    void jsonReading();
    void managerListAndFactory();
    void scriptsSeeTriggers();
};

void TestTrigger::newTriggerAndItsName()
{
    Programs programs;
    Trigger t(nullptr, programs.manager);
    QVERIFY(t.enabled());
    QCOMPARE(t.type(), Trigger::LevelHigh);
    QCOMPARE(t.expression(), QString());
    QVERIFY(t.action()->concurrent());
    QVERIFY(!t.action()->idleOnStop());
    // The action exists with a handle from construction on, before the trigger has a name or an
    // expression.
    QVERIFY(t.action()->handle() > 0);
    // Being a child, the action is deleted together with its trigger.
    QCOMPARE(t.action()->parent(), &t);

    QSignalSpy named(&t, &Trigger::nameChanged);
    t.setName("P1");
    // Setting the same name again must not emit: the spy sees one change for two calls.
    t.setName("P1");
    QCOMPARE(named.count(), 1);
    QCOMPARE(t.action()->name(), QString("Trigger_P1"));
    NameRegistry *names = programs.manager->nameRegistry();
    QCOMPARE(names->lookup("zel::Trigger", "P1"), &t);
    QCOMPARE(programs.manager->getProgram("Trigger_P1"), t.action());
    // Renaming has to release the old name in the registry as well as enter the new one.
    t.setName("P2");
    QCOMPARE(names->lookup("zel::Trigger", "P1"), nullptr);
    QCOMPARE(names->lookup("zel::Trigger", "P2"), &t);

    QSignalSpy typed(&t, &Trigger::typeChanged);
    // The expected warning is also a check: the test fails if it does not appear.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("unknown type 9"));
    t.setType(Trigger::Type(9));
    // The rejected 9 left LevelHigh in place, so this is no change either and the spy stays at 0.
    t.setType(Trigger::LevelHigh);
    QCOMPARE(t.type(), Trigger::LevelHigh);
    QCOMPARE(typed.count(), 0);
}

void TestTrigger::decisions_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QVariantList>("values");
    // Total of starts after each value, not starts per value, so both lists need the same length.
    // In the first row 1, 1, 0, 1 gives 1, 2, 2, 3: each evaluation at 1 starts a run and the 0
    // adds none.
    QTest::addColumn<QList<int>>("starts");
    // The first value is the condition's first evaluation, after it compiled.
    QTest::newRow("level high restarts while it holds")
        << int(Trigger::LevelHigh) << QVariantList { 1, 1, 0, 1 } << QList<int> { 1, 2, 2, 3 };
    QTest::newRow("level low") << int(Trigger::LevelLow) << QVariantList { 0, 1, 0 }
                               << QList<int> { 1, 1, 2 };
    // Only the steps from 0 to 1 count, at the second and the fifth value; the repeated 1 between
    // them adds nothing.
    QTest::newRow("rising edge") << int(Trigger::EdgeRising) << QVariantList { 0, 1, 1, 0, 1 }
                                 << QList<int> { 0, 1, 1, 1, 2 };
    // Without an earlier value there is no edge, even when the condition is already true at the
    // first evaluation.
    QTest::newRow("first value only recorded")
        << int(Trigger::EdgeRising) << QVariantList { 1, 1 } << QList<int> { 0, 0 };
    QTest::newRow("falling edge") << int(Trigger::EdgeFalling) << QVariantList { 1, 0, 0, 1, 0 }
                                  << QList<int> { 0, 1, 1, 1, 2 };
    // Two starts, for 1 to 2 and 2 to 3; the first value has nothing to differ from.
    QTest::newRow("value change") << int(Trigger::ValueChange) << QVariantList { 1, 1, 2, 2, 3 }
                                  << QList<int> { 0, 0, 1, 1, 2 };
}

void TestTrigger::decisions()
{
    QFETCH(int, type);
    QFETCH(QVariantList, values);
    QFETCH(QList<int>, starts);
    Rig rig;
    // Written before the trigger exists, so that its first evaluation already sees the row's first
    // value and not the 0 set by Rig.
    rig.level->setValueInternal(values.first(), now());
    Trigger *t = rig.trigger(Trigger::Type(type));
    QTRY_VERIFY(t->previousValue().isValid()); // the first evaluation after the compile
    QTRY_VERIFY(!t->action()->running());
    QCOMPARE(rig.starts->count(), starts.first());
    for (int i = 1; i < values.size(); ++i) {
        rig.step(t, values.at(i));
        QCOMPARE(t->value(), values.at(i));
        // The message is the index of the value, which tells the failing step within the row.
        QVERIFY2(rig.starts->count() == starts.at(i), qPrintable(QString::number(i)));
    }
}

void TestTrigger::conditionWithoutAValueStartsNothing_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("expression");
    QTest::addColumn<int>("starts");
    // LevelLow makes these rows strict: if a missing value were taken for low, the action would
    // start and the count would rise above 0.
    QTest::newRow("never evaluated") << int(Trigger::LevelLow) << ""
                                     << "" << 0;
    QTest::newRow("does not compile") << int(Trigger::LevelLow) << ""
                                      << "level +" << 0;
    // The value of the working expression stays, but no longer decides.
    QTest::newRow("broken after working") << int(Trigger::LevelHigh) << "level"
                                          << "level +" << 1;
}

// The starts column covers the whole test. In the last row the working expression starts the
// action once with level at 1; the three steps after the break must add none.
void TestTrigger::conditionWithoutAValueStartsNothing()
{
    QFETCH(int, type);
    QFETCH(QString, before);
    QFETCH(QString, expression);
    QFETCH(int, starts);
    Rig rig;
    rig.level->setValueInternal(1, now());
    Trigger *t = rig.trigger(Trigger::Type(type), before);
    settle();
    QTRY_VERIFY(!t->action()->running());
    // An empty expression gives no warning, and expecting one that never comes would fail the
    // test.
    if (!expression.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Binding"));
    t->setExpression(expression);
    for (int i = 0; i < 3; ++i)
        rig.step(t, 1);
    QVERIFY(!t->valid());
    QCOMPARE(rig.starts->count(), starts);
}

void TestTrigger::nothingIsDecidedWhileTheActionRuns()
{
    Rig rig;
    Trigger *t = rig.trigger(Trigger::EdgeRising);
    // Keeps the run going until stop() is called, so the test can change the level meanwhile.
    Programs::addEval(t->action(), "Automation.wait(Number.MAX_VALUE)");
    settle();
    // Records 0 as the previous value; without it the 1 below would be the first value and no
    // edge.
    rig.step(t, 0);
    nextSecond();
    // Written directly and not through step(), which would wait for this run to end.
    rig.level->setValueInternal(1, now());
    QCOMPARE(rig.starts->count(), 1);
    QVERIFY(t->action()->running());
    // Changes during the run are not seen one by one.
    nextSecond();
    rig.level->setValueInternal(0, now());
    // The level is 0 by now, but the recorded value is still the 1 that started the run.
    QCOMPARE(t->previousValue(), QVariant(1));
    nextSecond();
    rig.level->setValueInternal(1, now());
    t->action()->stop("done");
    rig.step(t, 1); // compared with the value at the start: no edge
    QCOMPARE(rig.starts->count(), 1);
}

void TestTrigger::switchedOff()
{
    Rig rig;
    Trigger *t = rig.trigger(Trigger::EdgeRising);
    settle();
    rig.step(t, 0);
    QCOMPARE(t->previousValue(), QVariant(0));

    // A disabled trigger keeps evaluating, but neither starts nor records.
    t->setEnabled(false);
    // The value follows the level to 1 while the recorded one stays at 0. This gap is what makes
    // the edge after enabling.
    rig.step(t, 1);
    QCOMPARE(t->value(), QVariant(1));
    QCOMPARE(t->previousValue(), QVariant(0));
    t->setEnabled(true);
    rig.step(t, 1); // the edge seen across the disabled time
    QCOMPARE(rig.starts->count(), 1);

    // Triggers switched off as a whole.
    rig.programs.manager->clear();
    // clear() has emptied the list too, so t must not be used from here on.
    QVERIFY(!rig.programs.manager->triggersEnabled());
    Trigger *u = rig.trigger(Trigger::LevelHigh);
    settle();
    rig.step(u, 1);
    QCOMPARE(rig.starts->count(), 0);
    QVERIFY(!u->previousValue().isValid());
}

void TestTrigger::networkClientStartsNothing()
{
    Rig rig;
    Net *net = rig.programs.manager->context()->net();
    QVERIFY(net);
    Trigger *t = rig.trigger(Trigger::LevelHigh);
    // The level is still 0 here, so nothing starts before the role changes.
    settle();
    net->setRole(Net::Client);
    rig.step(t, 1);
    rig.step(t, 1);
    QCOMPARE(t->value(), QVariant(1));
    QCOMPARE(rig.starts->count(), 0);
    net->setRole(Net::Standalone);
    // LevelHigh looks at the level and not at a change, so the 1 that held all along starts the
    // action once the role allows it.
    rig.step(t, 1);
    QCOMPARE(rig.starts->count(), 1);
}

void TestTrigger::json()
{
    Programs programs;
    auto *t = new Trigger(nullptr, programs.manager);
    programs.manager->triggers()->append(t);
    t->setName("Hot");
    t->setExpression("level > 3");
    t->setType(Trigger::EdgeFalling);
    t->setEnabled(false);
    Programs::addEval(t->action(), "Automation.print('hot')");
    JsonContext writer(programs.manager->context()->objectFactoryRegistry());
    const QJsonObject json = writer.toJson(programs.manager).toObject();
    const QJsonObject written = json["triggers"].toArray().first().toObject();
    QCOMPARE(written["@type"], QJsonValue("zel::Trigger"));
    QCOMPARE(written["name"], QJsonValue("Hot"));
    QCOMPARE(written["expression"], QJsonValue("level > 3"));
    // The type is saved as its number, so the enum values are part of the file format and must not
    // be renumbered.
    QCOMPARE(written["type"], QJsonValue(3));
    QCOMPARE(written["enabled"], QJsonValue(false));
    QCOMPARE(written["action"]["@type"], QJsonValue("zel::Program"));

    Programs other;
    JsonContext reader(other.manager->context()->objectFactoryRegistry());
    reader.fromJson(other.manager, json);
    QCOMPARE(other.manager->triggers()->rowCount(), 1);
    auto *copy = qobject_cast<Trigger *>(other.manager->triggers()->get(0));
    QVERIFY(copy);
    QCOMPARE(copy->name(), QString("Hot"));
    QCOMPARE(copy->expression(), QString("level > 3"));
    QCOMPARE(copy->type(), Trigger::EdgeFalling);
    QVERIFY(!copy->enabled());
    // The action's name is derived from the trigger's name on reading too.
    QCOMPARE(copy->action()->name(), QString("Trigger_Hot"));
    QCOMPARE(copy->action()->sequence()->size(), 1);
    JsonContext again(other.manager->context()->objectFactoryRegistry());
    // Writing the copy again must give the same JSON, which also covers fields not compared above.
    QCOMPARE(again.toJson(other.manager).toObject(), json);
}

void TestTrigger::jsonReading_data()
{
    QTest::addColumn<QJsonObject>("json");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("statement"); // the command and "program" of the only statement
    QTest::addColumn<QString>("warning");
    // A program with an empty sequence: if "program" were used in spite of it, a CALL statement
    // would show up.
    const QJsonObject action { { "@type", "zel::Program" },
                               { "sequence", QJsonObject { { "@type", "zel::Sequence" } } } };
    // The program name becomes one asynchronous CALL in the action. With no "enabled" key the
    // trigger comes out disabled here, although a newly made one is enabled.
    QTest::newRow("older program form")
        << QJsonObject { { "name", "Old" }, { "expression", "1" }, { "program", "P" } } << false
        << 0 << "CALL P async" << QString();
    QTest::newRow("action wins over program") << QJsonObject {
        { "name", "Both" }, { "enabled", true }, { "action", action }, { "program", "P" }
    } << true << 0 << QString() << QString();
    QTest::newRow("type kept") << QJsonObject { { "enabled", true }, { "type", 4 } } << true << 4
                               << QString() << QString();
    // An unknown number falls back to 0 and also switches the trigger off, overriding the
    // "enabled": true in the JSON.
    QTest::newRow("type out of range")
        << QJsonObject { { "enabled", true }, { "type", 7 } } << false << 0 << QString()
        << "unknown type 7 read as LevelHigh";
    QTest::newRow("negative type") << QJsonObject { { "enabled", true }, { "type", -1 } } << false
                                   << 0 << QString() << "unknown type -1";
}

void TestTrigger::jsonReading()
{
    QFETCH(QJsonObject, json);
    QFETCH(bool, enabled);
    QFETCH(int, type);
    QFETCH(QString, statement);
    QFETCH(QString, warning);
    Programs programs;
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    JsonContext context(programs.manager->context()->objectFactoryRegistry());
    QJsonObject typed = json;
    typed["@type"] = "zel::Trigger";
    // Declared after programs, so the trigger is destroyed before the manager it was built with.
    std::unique_ptr<QObject> object(
        context.constructFromJson("zel::Trigger", typed, programs.manager));
    auto *t = qobject_cast<Trigger *>(object.get());
    QVERIFY(t);
    QCOMPARE(t->enabled(), enabled);
    QCOMPARE(int(t->type()), type);
    Sequence *sequence = t->action()->sequence();
    if (statement.isEmpty()) {
        QCOMPARE(sequence->size(), 0);
    } else {
        QCOMPARE(sequence->size(), 1);
        auto *s = qobject_cast<Statement *>(sequence->get(0));
        QCOMPARE(QString("%1 %2 %3")
                     .arg(s->command(), s->parameter("program").toString(),
                          s->parameter("async").toBool() ? "async" : "sync"),
                 statement);
        QVERIFY(!t->action()->history()->records().isEmpty()); // its creation is recorded
    }
}

void TestTrigger::managerListAndFactory()
{
    Programs programs;
    ObjectListModel *list = programs.manager->triggers();
    JsonContext context(programs.manager->context()->objectFactoryRegistry());
    list->fromJson(QJsonArray { QJsonObject { { "@type", "zel::Trigger" }, { "name", "A" } },
                                QJsonObject { { "@type", "zel::Trigger" }, { "name", "B" } } },
                   &context);
    QCOMPARE(list->rowCount(), 2);
    // A QPointer turns null when its object is deleted, so it can tell deletion from mere removal
    // from the list.
    QPointer<Program> action = qobject_cast<Trigger *>(list->get(0))->action();
    QCOMPARE(action->name(), QString("Trigger_A"));
    programs.manager->clear();
    QCOMPARE(list->rowCount(), 0);
    QVERIFY(action.isNull());
    QCOMPARE(programs.manager->nameRegistry()->lookup("zel::Trigger", "A"), nullptr);
}

void TestTrigger::scriptsSeeTriggers()
{
    Rig rig;
    Trigger *t = rig.trigger(Trigger::LevelHigh, "level * 2");
    // Disabled triggers still evaluate, so the value below becomes 21 * 2 = 42 without a start.
    t->setEnabled(false);
    settle();
    rig.step(t, 21);
    ScriptEngine *engine = rig.programs.manager->context()->scriptEngine();
    QJSEngine *js = engine->jsEngine();
    QCOMPARE(js->evaluate("$triggers.T.value").toInt(), 42);
    QCOMPARE(js->evaluate("$triggers.T.enabled").toBool(), false);
    // The script variable outlives the trigger: it is used again after the list has been cleared.
    js->evaluate("var kept = $triggers.T; kept.enabled = true");
    QVERIFY(t->enabled());
    // Deletes t. The kept script object must then answer with undefined and false instead of
    // reaching into the deleted trigger.
    rig.programs.manager->triggers()->clear();
    QVERIFY(js->evaluate("kept.value === undefined").toBool());
    QCOMPARE(js->evaluate("kept.enabled").toBool(), false);
    js->evaluate("kept.enabled = true"); // does nothing
    QVERIFY(js->evaluate("$triggers.T === undefined").toBool());
}

QTEST_MAIN(TestTrigger)
#include "tst_trigger.moc"
