/*
 * Runs short scripts against the Automation object and checks what they return, which warnings
 * they raise and what state they leave in programs, triggers and parameters. Tests that run
 * scripts build their own Rig, whose destructor stops the programs started through start() before
 * it drops the parameters. A script that has to be observed midway is started and polled until its
 * thread waits; the others go through runToEnd. Expected warnings are announced before the run,
 * because QtTest fails a test whose announced message never arrives.
 */
#include "sautomationtestsupport.h"

#include "zel/automation/trigger.h"
#include "zel/core/param/timercomponent.h"
#include "zel/history/historycomponent.h"
#include "zel/sampleplot/sampleannotation.h"
#include "zel/sampleplot/sampledata.h"

#include <QMetaMethod>
#include <QRegularExpression>

using namespace zel;
using sautomationtest::Rig;

class TestSAutomationFlow : public QObject
{
    Q_OBJECT

private slots:
    // The registration lets QSignalSpy keep the argument of Program::stopped, which the tests
    // later take out with value<ProgramResult>().
    void initTestCase() { qRegisterMetaType<ProgramResult>(); }
    // QtTest calls this after every test and data row, also after a failed one, so a clock set by
    // timers() or print(), which reads a local variable by reference, is not used by the next
    // test.
    void cleanup() { TimeBase::resetTestClock(); }
    void methodTable();
    void waitShowsItsStateAndEndsOnStop();
    void badWaitTimes_data();
    void badWaitTimes();
    void waitUntil_data();
    void waitUntil();
    void waitInsideAConditionIsRefused();
    void runCallsAndStopsTheCallee();
    void stops_data();
    void stops();
    void triggers();
    void timers();
    void print();
    void dump();
    void parameterArgumentsOfOtherTypes_data();
    void parameterArgumentsOfOtherTypes();
};

// Pins the order, names and parameter counts of the methods in the meta-object. A name can repeat
// with falling counts, as run does with 3, 2 and 1, because moc lists a method with default
// arguments once for each count it can be called with. Adding, removing or moving an invokable
// method means changing this table and the count of 62.
void TestSAutomationFlow::methodTable()
{
    const QList<std::pair<const char *, int>> expected = {
        { "popupData", 0 },
        { "popupSetTitle", 1 },
        { "popupSetMode", 1 },
        { "popupSetSeverity", 1 },
        { "popupSetResultHandler", 1 },
        { "cmdPopupEnter", 0 },
        { "cmdPopupLeave", 0 },
        { "cmdPopupText", 1 },
        { "cmdPopupSeparator", 0 },
        { "cmdPopupInput", 3 },
        { "popupDashboard", 2 },
        { "showDashboard", 1 },
        { "cmdLogParameter", 1 },
        { "cmdLogStart", 4 },
        { "cmdLogStop", 0 },
        { "waitUntil", 2 },
        { "wait", 1 },
        { "run", 3 },
        { "run", 2 },
        { "run", 1 },
        { "stop", 1 },
        { "stopCallers", 1 },
        { "stopOtherPrograms", 1 },
        { "stopAllPrograms", 1 },
        { "enableTriggerTimeout", 2 },
        { "enableTriggerUntilProgramEnd", 1 },
        { "enableTrigger", 1 },
        { "disableTrigger", 1 },
        { "yield", 0 },
        { "resetAccumulator", 1 },
        { "control", 3 },
        { "control", 2 },
        { "controlRamp", 5 },
        { "reportData", 4 },
        { "reportTitle", 1 },
        { "reportNamedObject", 3 },
        { "reportNamedObject", 2 },
        { "reportSave", 2 },
        { "reportSave", 1 },
        { "reportClear", 0 },
        { "createReportObject", 3 },
        { "createReportObject", 2 },
        { "report", 2 },
        { "startTimer", 1 },
        { "stopTimer", 1 },
        { "httpPost", 5 },
        { "httpPost", 4 },
        { "httpGet", 5 },
        { "httpGet", 4 },
        { "httpStatus", 0 },
        { "httpError", 0 },
        { "dump", 1 },
        { "bind", 3 },
        { "resetAll", 1 },
        { "resetFilter", 1 },
        { "resetBinding", 1 },
        { "resetValue", 1 },
        { "print", 2 },
        { "print", 1 },
        { "calibrationReset", 1 },
        { "calibrationAdd", 3 },
        { "calibrationFit", 1 },
    };
    const QMetaObject &mo = SAutomation::staticMetaObject;
    // Subtracting methodOffset() leaves out the inherited methods. QCOMPARE leaves the function on
    // a mismatch, so the two count checks also keep the loop below from indexing past either list.
    QCOMPARE(mo.methodCount() - mo.methodOffset(), 62);
    QCOMPARE(expected.size(), 62);
    for (int i = 0; i < 62; ++i) {
        const QMetaMethod m = mo.method(mo.methodOffset() + i);
        QCOMPARE(m.name(), QByteArray(expected[i].first));
        QCOMPARE(m.parameterCount(), expected[i].second);
        // Method is the type of a plain invokable; a signal or slot in the same place would fail
        // here even with the right name and count.
        QCOMPARE(m.methodType(), QMetaMethod::Method);
    }
    // Equal count and offset mean that the class declares no property of its own.
    QCOMPARE(mo.propertyCount(), mo.propertyOffset());
}

void TestSAutomationFlow::waitShowsItsStateAndEndsOnStop()
{
    Rig rig;
    Program *p = rig.program("P", { "Automation.wait(1000)", "return 'after'" });
    QSignalSpy stopped(p, &Program::stopped);
    UserThread *t = rig.start(p);
    QTRY_VERIFY(t->waiting());
    // The state text is refreshed by hand, so the check does not depend on when it would otherwise
    // be updated.
    p->updateState();
    QVERIFY2(p->state().startsWith("WAIT ("), qPrintable(p->state()));
    QCOMPARE(t->timedStateDuration(), 1000.0);
    p->stop("user");
    // stop() has to emit stopped before it returns, since no event loop turn comes between. Its
    // reason arrives as the exception of the result, and 'after' is never returned.
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(stopped.first().first().value<ProgramResult>().exception, QString("user"));
    QVERIFY(!p->running());

    Program *q = rig.program("Q", { "Automation.wait(0.02)", "return 'after'" });
    QCOMPARE(rig.runToEnd(q).result, QVariant("after"));
}

void TestSAutomationFlow::badWaitTimes_data()
{
    // The time is pasted into the script as source text, so NaN reaches wait() as the JavaScript
    // constant and -1 as a number.
    QTest::addColumn<QString>("time");
    QTest::addColumn<bool>("warns");
    QTest::newRow("NaN") << "NaN" << true;
    QTest::newRow("negative") << "-1" << true;
    QTest::newRow("zero") << "0" << false;
}

void TestSAutomationFlow::badWaitTimes()
{
    QFETCH(QString, time);
    QFETCH(bool, warns);
    Rig rig;
    Program *p = rig.program("P", { "Automation.wait(" + time + ")", "return 'on'" });
    if (warns)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Invalid wait time"));
    // An invalid time must not end the script: the statement after the wait still runs and returns
    // 'on', with no exception.
    const ProgramResult r = rig.runToEnd(p);
    QCOMPARE(r.exception, QString());
    QCOMPARE(r.result, QVariant("on"));
}

void TestSAutomationFlow::waitUntil_data()
{
    // A condition that cannot be called counts as met, so 5 gives true with a warning, and only
    // the time-out gives false. The result is a boolean and not the condition's own value: () => 1
    // yields true.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<QString>("warning");
    QTest::newRow("not callable") << "return Automation.waitUntil(5, 10)" << QVariant(true)
                                  << "Condition isn't callable \"5\"";
    QTest::newRow("true at once") << "return Automation.waitUntil(() => 1, 10)" << QVariant(true)
                                  << "";
    QTest::newRow("becomes true") << "return Automation.waitUntil(() => Number(level) > 2, 10)"
                                  << QVariant(true) << "";
    QTest::newRow("time-out") << "return Automation.waitUntil(() => 0, 0.02)" << QVariant(false)
                              << "Wait until timeout reached";
}

void TestSAutomationFlow::waitUntil()
{
    QFETCH(QString, script);
    QFETCH(QVariant, result);
    QFETCH(QString, warning);
    Rig rig;
    Parameter *level = rig.parameter("level", 0);
    Program *p = rig.program("P", { script });
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    // The spy exists before the start so that it also catches a run that ends on the first turns
    // of the event loop. runToEnd would not do here, because one row has to change a parameter in
    // the middle of the run.
    QSignalSpy stopped(p, &Program::stopped);
    UserThread *t = rig.start(p);
    // With level at 0 the condition 0 > 2 is false and the script stays waiting; the change to 3
    // has to wake it well before the 10 given as time-out, which the thread reports as its
    // duration.
    if (QTest::currentDataTag() == QByteArray("becomes true")) {
        QTRY_VERIFY(t->waiting());
        QCOMPARE(t->stateText(), QString("WAIT UNTIL"));
        QCOMPARE(t->timedStateDuration(), 10.0);
        level->setValueInternal(3, TimeBase::now());
    }
    QVERIFY(stopped.wait(5000));
    const ProgramResult r = stopped.first().first().value<ProgramResult>();
    QCOMPARE(r.exception, QString());
    QCOMPARE(r.result, result);
}

// The condition calls wait() only from its second evaluation on. The first sets seen to 1 and
// finds level 0, so the script waits. Setting level to 1 evaluates it again with seen at 2: the
// inner wait is refused with a warning, the function carries on and returns 1 > 0, and the script
// gives [true, true].
void TestSAutomationFlow::waitInsideAConditionIsRefused()
{
    Rig rig;
    Parameter *level = rig.parameter("level", 0);
    Program *p = rig.program("P",
                             { "var seen = 0",
                               "var ok = Automation.waitUntil(function() { seen++; if (seen > 1)"
                               " Automation.wait(5); return Number(level) > 0 }, 10)",
                               "return [ok, seen > 1]" });
    QSignalSpy stopped(p, &Program::stopped);
    UserThread *t = rig.start(p);
    QTRY_VERIFY(t->waiting());
    // The condition is first evaluated on the next turn of the event loop; a change before
    // that would be its first (and only) evaluation.
    QCoreApplication::processEvents();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("A wait outside the slices"));
    level->setValueInternal(1, TimeBase::now());
    QVERIFY(stopped.wait(5000));
    const ProgramResult r = stopped.first().first().value<ProgramResult>();
    QCOMPARE(r.exception, QString());
    QCOMPARE(r.result, QVariant(QVariantList { true, true }));
}

void TestSAutomationFlow::runCallsAndStopsTheCallee()
{
    Rig rig;
    Program *sub = rig.program("Sub", { "Automation.wait(0.02)", "return 42" });
    Program *a
        = rig.program("A", { "var r = Automation.run('Sub'); return [r.exception, r.result]" });
    // run() hands the caller an object: the callee's exception, empty here, and its return value,
    // 42.
    QCOMPARE(rig.runToEnd(a).result, QVariant(QVariantList { "", 42 }));

    // Not waiting: an empty result at once while the callee runs on.
    sub->sequence()->remove(1);
    // The statement at index 1 goes first, because removing index 0 first would have moved it down
    // to 0. Sub is then left with one long wait, which the rest of this test relies on.
    sub->sequence()->remove(0);
    programtest::Programs::addEval(sub, "Automation.wait(1000)");
    Program *b = rig.program(
        "B",
        { "var r = Automation.run('Sub', false); return [r.exception, r.result === undefined]" });
    QCOMPARE(rig.runToEnd(b).result, QVariant(QVariantList { "", true }));
    QVERIFY(sub->running());
    // B has ended, but Sub is still in its long wait and was not started through the Rig, whose
    // destructor stops only programs passed to start(). D also needs to start it afresh below.
    sub->stop("done");

    // Unknown and own names.
    for (const char *name : { "Nope", "C" }) {
        // In the second round C asks for itself and gets the same warning and undefined result as
        // for an unknown name. Removing C at the end of each round frees the name for the next.
        Program *c = rig.program("C",
                                 { QString("var r = Automation.run('%1');"
                                           "return r.result === undefined")
                                       .arg(name) });
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QString("Program not found: \"%1\"").arg(name)));
        QCOMPARE(rig.runToEnd(c).result, QVariant(true));
        rig.programs.manager->removeProgram(c);
    }

    // Stopping the caller while it waits stops the callee with the reason.
    Program *d = rig.program("D", { "Automation.run('Sub')" });
    QSignalSpy subStopped(sub, &Program::stopped);
    UserThread *t = rig.start(d);
    // Both threads must be waiting before the states are read. Sub is refreshed before D, because
    // D's text is made of the callee's name and state.
    QTRY_VERIFY(sub->running() && sub->userThread()->waiting() && t->waiting());
    sub->updateState();
    d->updateState();
    QVERIFY2(d->state().startsWith("Sub: WAIT"), qPrintable(d->state()));
    d->stop("user");
    // The spy was created after the earlier stop("done"), so the single emission belongs to this
    // run, and it has arrived by the time d->stop() returns.
    QCOMPARE(subStopped.count(), 1);
    QCOMPARE(subStopped.first().first().value<ProgramResult>().exception,
             QString("Caller was stopped"));
}

void TestSAutomationFlow::stops_data()
{
    // Each row names the exception that A, B, C and D must end with. "<running>" means the program
    // has to be still running, and "*" that it has to end with whatever reason. After a plain
    // stop, for example, only C ends: run() returns in B, which goes on to its own wait, while A
    // keeps waiting for B.
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("stoppedA");
    QTest::addColumn<QString>("stoppedB");
    QTest::addColumn<QString>("stoppedC");
    QTest::addColumn<QString>("stoppedD");
    const QString running = "<running>";
    QTest::newRow("stop") << "Automation.stop('r')" << running << running << "r" << running;
    QTest::newRow("stopCallers") << "Automation.stopCallers('r')"
                                 << "r"
                                 << "r"
                                 << "r" << running;
    QTest::newRow("stopOtherPrograms")
        << "Automation.stopOtherPrograms('r')" << running << running << running << "r";
    // An empty reason is replaced by "Unknown", so the stopped program still reports an exception.
    QTest::newRow("stopOtherPrograms, empty reason")
        << "Automation.stopOtherPrograms('')" << running << running << running << "Unknown";
    QTest::newRow("stopAllPrograms") << "Automation.stopAllPrograms('r')"
                                     << "r"
                                     << "*"
                                     << "*"
                                     << "r";
}

// A calls B calls C; D runs alone. C, told by the test, makes the call.
void TestSAutomationFlow::stops()
{
    QFETCH(QString, call);
    Rig rig;
    Program *a = rig.program("A", { "Automation.run('B')", "Automation.wait(1000)" });
    Program *b = rig.program("B", { "Automation.run('C')", "Automation.wait(1000)" });
    // C holds back its call until go is set, so the whole chain of callers is in place first. The
    // last wait keeps C alive when the call under test does not stop it.
    Program *c = rig.program(
        "C", { "Automation.waitUntil(() => Number(go) > 0, 1000)", call, "Automation.wait(1000)" });
    Program *d = rig.program("D", { "Automation.wait(1000)" });
    Parameter *go = rig.parameter("go", 0);
    QList<Program *> all { a, b, c, d };
    QList<std::shared_ptr<QSignalSpy>> spies;
    for (Program *p : all)
        spies.append(std::make_shared<QSignalSpy>(p, &Program::stopped));
    rig.start(d);
    rig.start(a);
    QTRY_VERIFY(c->running() && c->userThread()->waiting());
    // Each callee knows the handle of the program that ran it; A was started by the test and has
    // 0.
    QCOMPARE(c->callerHandle(), b->handle());
    QCOMPARE(b->callerHandle(), a->handle());
    QCOMPARE(a->callerHandle(), 0);
    go->setValueInternal(1, TimeBase::now());
    QFETCH(QString, stoppedA);
    QFETCH(QString, stoppedB);
    QFETCH(QString, stoppedC);
    QFETCH(QString, stoppedD);
    const QStringList want { stoppedA, stoppedB, stoppedC, stoppedD };
    // C's own stop takes effect after its call returns: wait until C has gone past the call.
    QTRY_VERIFY(!c->running() || c->userThread()->waiting());
    for (int i = 0; i < 4; ++i) {
        if (want[i] == "<running>") {
            QVERIFY2(all[i]->running(), qPrintable(all[i]->name()));
        } else {
            // The programs may end on different turns of the event loop, so each count is polled
            // and not read once.
            QTRY_COMPARE(spies[i]->count(), 1);
            // A callee may end first through its caller's end.
            if (want[i] != "*")
                QCOMPARE(spies[i]->first().first().value<ProgramResult>().exception, want[i]);
        }
    }
}

void TestSAutomationFlow::triggers()
{
    Rig rig;
    auto *t = new Trigger(nullptr, rig.programs.manager);
    // Scripts find a trigger by its name in the manager's list, so it has to be appended before
    // the first run.
    rig.programs.manager->triggers()->append(t);
    t->setName("T");
    t->setEnabled(false);
    QSignalSpy enabled(t, &Trigger::enabledChanged);

    Program *p = rig.program("P", { "Automation.enableTrigger('T')" });
    rig.runToEnd(p);
    QVERIFY(t->enabled());
    p = rig.program("P2", { "Automation.disableTrigger('T')", "Automation.disableTrigger('X')" });
    QTest::ignoreMessage(QtWarningMsg, "Trigger \"X\" not found");
    rig.runToEnd(p);
    QVERIFY(!t->enabled());

    // A time-out disables it again; a negative one as soon as the event loop runs.
    for (const char *time : { "0.02", "-5" }) {
        p = rig.program(QString("T") + time,
                        { QString("Automation.enableTriggerTimeout('T', %1)").arg(time) });
        rig.runToEnd(p);
        enabled.clear();
        // The run is over and the trigger is still enabled, so this time-out does not depend on
        // the program, unlike enableTriggerUntilProgramEnd below.
        QVERIFY(t->enabled());
        QVERIFY(enabled.wait(5000));
        QVERIFY(!t->enabled());
    }

    // Until the end of the run.
    p = rig.program("U",
                    { "Automation.enableTriggerUntilProgramEnd('T')", "Automation.wait(1000)" });
    UserThread *run = rig.start(p);
    QTRY_VERIFY(run->waiting());
    QVERIFY(t->enabled());
    p->stop("end");
    // Read straight after stop(), without a turn of the event loop: the trigger has to be disabled
    // as part of the stop.
    QVERIFY(!t->enabled());
    rig.programs.manager->triggers()->clear();
}

void TestSAutomationFlow::timers()
{
    // Declared before the Rig and so destroyed after it, because stopping programs in the Rig's
    // destructor may still read the clock.
    double clock = 5000;
    TimeBase::setTestClock([&clock] { return clock; });
    Rig rig;
    Parameter *sw = rig.parameter("sw", 0);
    Program *p = rig.program(
        "P", { "Automation.startTimer(sw)", "Automation.wait(1000)", "Automation.stopTimer(sw)" });
    UserThread *t = rig.start(p);
    QTRY_VERIFY(t->waiting());
    QVERIFY(qobject_cast<TimerComponent *>(sw->valueSource()));
    // Only the test clock moves, from 5000 to 5007; cancelWaits() then ends the long wait at once.
    // stopTimer must leave the difference, 7, as the value of sw and take the timer component off
    // again.
    clock += 7;
    t->cancelWaits();
    QTRY_VERIFY(!p->running());
    QCOMPARE(sw->value().toDouble(), 7.0);
    QVERIFY(!qobject_cast<TimerComponent *>(sw->valueSource()));
}

void TestSAutomationFlow::print()
{
    double clock = 5000;
    TimeBase::setTestClock([&clock] { return clock; });
    Rig rig;
    Parameter *ev = rig.parameter("ev", 1);
    Program *fill
        = rig.program("Fill",
                      { "Automation.wait(0.01)", "Automation.print('done', {event_param: ev})",
                        "Automation.print(7)", "Automation.print('x', {event_param: 3})",
                        "Automation.wait(1000)" });
    // The log line carries the program's name as a prefix, while printedText() and lastMessage()
    // below hold the bare text.
    QTest::ignoreMessage(QtInfoMsg, "Fill: done");
    QTest::ignoreMessage(QtInfoMsg, "Fill: 7");
    QTest::ignoreMessage(QtInfoMsg, "Fill: x");
    UserThread *t = rig.start(fill);
    // The script also waits briefly at its start with the same state text, so the duration of 1000
    // tells that all three prints are done.
    QTRY_VERIFY(t->stateText() == "WAIT" && t->timedStateDuration() == 1000);
    QCOMPARE(t->printedText(), QString("x"));
    QCOMPARE(rig.programs.manager->lastMessage(), QString("x"));

    auto *history = qobject_cast<HistoryComponent *>(ev->getComponent(Parameter::CID_History));
    QVERIFY(history);
    QList<const SampleAnnotation *> found;
    history->annotations()->findOverlapping(0, 1e9,
                                            [&](const SampleAnnotation *a) { found.append(a); });
    // Three prints leave one annotation: only the first names a parameter as event_param. The
    // number 3 in the last one is printed like plain text and marks nothing.
    QCOMPARE(found.size(), 1);
    auto *bar = dynamic_cast<const SampleAnnotationVerticalBar *>(found.first());
    QVERIFY(bar);
    QCOMPARE(bar->label(), QString("done"));
    QCOMPARE(bar->x(), 5000.0);
    QCOMPARE(bar->timestampBegin(), 5000.0);
    QCOMPARE(bar->timestampEnd(), 5000.0);
    QVERIFY(!bar->style().valid);
    QVERIFY(!bar->style().color.isValid());
    QCOMPARE(bar->style().lineWidth, 1.0f);
    fill->stop("x");
}

void TestSAutomationFlow::dump()
{
    Rig rig;
    Program *p = rig.program("P", { "Automation.dump('abc')" });
    // The message is compared as one string, so the space before each line break belongs to the
    // expected text.
    QTest::ignoreMessage(QtInfoMsg,
                         "IsObject: false \nIsQObject: false \nIsQMetaObject: false \nIsVariant: "
                         "false \nToVariant: QVariant(QString, \"abc\") \nToString: \"abc\"");
    QCOMPARE(rig.runToEnd(p).exception, QString());
}

void TestSAutomationFlow::parameterArgumentsOfOtherTypes_data()
{
    QTest::addColumn<QString>("argument");
    QTest::newRow("undefined") << "undefined";
    QTest::newRow("number") << "3";
    QTest::newRow("string") << "'sw'";
    QTest::newRow("object") << "({})";
}

// Passes something other than a parameter to nine calls in one program. None may raise an
// exception, or the final 'on' would not be returned, and sw must keep 5 with no value source. For
// the row 'sw' this also shows that a name is not taken for the parameter: the bind would
// otherwise have given it a source.
void TestSAutomationFlow::parameterArgumentsOfOtherTypes()
{
    QFETCH(QString, argument);
    Rig rig;
    Parameter *sw = rig.parameter("sw", 5);
    QStringList calls;
    for (const char *method : { "startTimer", "stopTimer", "resetAll", "resetAccumulator",
                                "calibrationFit", "cmdLogParameter" })
        calls << QString("Automation.%1(%2)").arg(method, argument);
    calls << QString("Automation.bind(%1, () => 1, 10)").arg(argument);
    calls << QString("Automation.controlRamp(%1, 0, 10, 1, 1)").arg(argument);
    calls << QString("Automation.control(%1, 1, 4)").arg(argument);
    calls << "return 'on'";
    Program *p = rig.program("P", calls);
    const ProgramResult r = rig.runToEnd(p);
    QCOMPARE(r.exception, QString());
    QCOMPARE(r.result, QVariant("on"));
    QCOMPARE(sw->value(), QVariant(5));
    QCOMPARE(sw->valueSource(), nullptr);
}

QTEST_GUILESS_MAIN(TestSAutomationFlow)
#include "tst_sautomation_flow.moc"
