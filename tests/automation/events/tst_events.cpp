/*
 * Drives events, timers, waits and program calls of a run, mostly from inside scripts. A test
 * builds programs with Programs and starts them through start() or runToEnd(), which put the run's
 * UserThread into the script as "Thread". The script's own return value, or the reason it was
 * stopped for, then comes back in the ProgramResult carried by Program::stopped. Tests that act on
 * a run in mid-wait first poll waiting(), since start() returns before the script's first slice. A
 * stop, in contrast, has taken full effect when stop() returns, so its outcome is compared without
 * turning the event loop.
 */
#include "../eventtestsupport.h"

#include "zel/automation/events.h"
#include "zel/core/param/parameter.h"
#include "zel/core/script/binding.h"

#include <QRegularExpression>

#include <climits>

using namespace zel;
using eventtest::runToEnd;
using eventtest::start;
using programtest::Programs;

// Every test builds its own Programs, but Probe::lastResult is static and outlives them;
// Probe::wait therefore resets it to -1 before it waits.
class TestEvents : public QObject
{
    Q_OBJECT

private slots:
    // QSignalSpy stores signal arguments as QVariant, so the type has to be registered before the
    // first spy on Program::stopped.
    void initTestCase() { qRegisterMetaType<ProgramResult>(); }
    void idsAndUnknownIds();
    void waits_data();
    void waits();
    void longTimeOutsArmTheTimerAgain();
    void pausedWaitCompletesNothing();
    void stopEndsTheWaitInterrupted();
    void skip_data();
    void skip();
    void waitUntil_data();
    void waitUntil();
    void calls_data();
    void calls();
    void synchronousCallRunsInTheCallersChain();
    void destroyingACallEvent_data();
    void destroyingACallEvent();
    void callingARunningProgram();
    void callCycleWaitsUntilStopped();
    void conditionBindingsGoWithTheirEvents();
};

// Works on the UserThread directly instead of through a script. The program's wait of
// Number.MAX_VALUE only keeps the run, and with it the thread, alive until the stop at the end.
void TestEvents::idsAndUnknownIds()
{
    Programs programs;
    Program *p = programs.program("P", { "Automation.wait(Number.MAX_VALUE)" });
    p->start();
    UserThread *t = p->userThread();
    QVERIFY(t);
    // Ids count up from 1 within a run: a is 1, b is 2, and after b is destroyed the next is 3, so
    // a stale id cannot hit a newer event.
    const int a = t->createEvent();
    const int b = t->createTimerEvent(1000);
    QCOMPARE(a, 1);
    QCOMPARE(b, 2);
    t->destroyEvent(b);
    QCOMPARE(t->createEvent(), 3); // never reused within the run

    t->signalEvent(a);
    QVERIFY(t->eventIsSignaled(a));
    // Four ways to be unknown: 0 is below the first id, b was destroyed, 999 was not handed out,
    // -1 is negative. Signalling or destroying them must do nothing, and reading them must give
    // empty values.
    for (int unknown : { 0, b, 999, -1 }) {
        t->signalEvent(unknown);
        t->destroyEvent(unknown);
        QVERIFY(!t->eventIsSignaled(unknown));
        QCOMPARE(t->getCallResult(unknown).exception, QString());
        QVERIFY(!t->getCallResult(unknown).result.isValid());
        QVERIFY(t->asyncProcedureCallResults(unknown).isNull());
    }
    // Ids of the wrong kind read as empty.
    QVERIFY(!t->getCallResult(a).result.isValid());
    QVERIFY(t->asyncProcedureCallResults(a).isNull());

    // A wait outside the run's slices is refused.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("A wait outside the slices"));
    // The refused wait names an event that is already signalled. It still must not report success,
    // and it must leave the signal in place for a later wait.
    QCOMPARE(t->waitForMultipleEvents({ a }), UserThread::WaitInterrupted);
    QVERIFY(t->eventIsSignaled(a));
    p->stop("end");
}

// In the results 0 is a completed wait and 1 a time-out. The second argument of
// waitForMultipleEvents chooses between all and any, the third is the time-out in seconds. An
// empty warning column means that no message is expected.
void TestEvents::waits_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<QString>("warning");
    const QString none;
    // Array elements are evaluated left to right, so eventIsSignaled runs after the wait and shows
    // that completing it consumed the signal.
    QTest::newRow("signalled before the wait")
        << "var e = Thread.createEvent(); Thread.signalEvent(e);"
           "return [Thread.waitForMultipleEvents([e]), Thread.eventIsSignaled(e)]"
        << QVariant(QVariantList { 0, false }) << none;
    // There is no time-out here, so if an unknown id counted as pending, the run would hang until
    // runToEnd gives up.
    QTest::newRow("unknown id counts as signalled")
        << "return Thread.waitForMultipleEvents([999])" << QVariant(0) << none;
    QTest::newRow("id 0 counts as signalled")
        << "return Thread.waitForMultipleEvents([0])" << QVariant(0) << none;
    // "All of nothing" is not taken as fulfilled: even with waitAll set, an empty list runs into
    // its time-out and gives 1.
    QTest::newRow("empty list times out")
        << "return Thread.waitForMultipleEvents([], true, 0.02)" << QVariant(1) << none;
    QTest::newRow("timer event")
        << "var t = Thread.createTimerEvent(0.02); return Thread.waitForMultipleEvents([t])"
        << QVariant(0) << none;
    // Signals are looked at before the time-out, which makes a time-out of 0 usable as a poll: 0
    // if the event was signalled, 1 if not.
    QTest::newRow("a signalled event wins over a time-out of 0")
        << "var e = Thread.createEvent(); Thread.signalEvent(e);"
           "return Thread.waitForMultipleEvents([e], true, 0)"
        << QVariant(0) << none;
    QTest::newRow("time-out before the event")
        << "var t = Thread.createTimerEvent(1000);"
           "return [Thread.waitForMultipleEvents([t], true, 0.01), Thread.eventIsSignaled(t)]"
        << QVariant(QVariantList { 1, false }) << none;
    // Only a can have fired, after 0.01 s, and its signal is consumed; b reads false because its
    // 1000 s are far from over.
    QTest::newRow("any of two")
        << "var a = Thread.createTimerEvent(0.01), b = Thread.createTimerEvent(1000);"
           "return [Thread.waitForMultipleEvents([a, b], false), Thread.eventIsSignaled(a),"
           "        Thread.eventIsSignaled(b)]"
        << QVariant(QVariantList { 0, false, false }) << none;
    // One signal would be enough for this wait, yet both are reset. A script that needs to know
    // which event ended the wait cannot ask eventIsSignaled afterwards.
    QTest::newRow("any consumes every signalled one")
        << "var a = Thread.createEvent(), b = Thread.createEvent();"
           "Thread.signalEvent(a); Thread.signalEvent(b);"
           "return [Thread.waitForMultipleEvents([a, b], false), Thread.eventIsSignaled(a),"
           "        Thread.eventIsSignaled(b)]"
        << QVariant(QVariantList { 0, false, false }) << none;
    // Signals arriving in different passes are all kept until the wait completes.
    QTest::newRow("all of two signalled at different times")
        << "var a = Thread.createTimerEvent(0.01), b = Thread.createTimerEvent(0.05);"
           "return [Thread.waitForMultipleEvents([a, b], true, 5), Thread.eventIsSignaled(a),"
           "        Thread.eventIsSignaled(b)]"
        << QVariant(QVariantList { 0, false, false }) << none;
    // 77 counts as signalled from the start, so the wait depends on a alone and ends well before
    // the 5 s are up.
    QTest::newRow("all with an unknown id")
        << "var a = Thread.createTimerEvent(0.01);"
           "return Thread.waitForMultipleEvents([a, 77], true, 5)"
        << QVariant(0) << none;
    // A bad time-out is reported and then treated as no waiting at all. As e is not signalled, the
    // result is 1.
    QTest::newRow("negative time-out does not wait")
        << "var e = Thread.createEvent(); return Thread.waitForMultipleEvents([e], true, -1)"
        << QVariant(1) << "Invalid wait time";
    // NaN compares false with every number, so a plain "less than zero" check would let it
    // through; this row keeps it on the same path as -1.
    QTest::newRow("NaN time-out does not wait")
        << "var e = Thread.createEvent(); return Thread.waitForMultipleEvents([e], true, NaN)"
        << QVariant(1) << "Invalid wait time";
    // Unlike a negative time-out, which gives 1, a negative timer duration signals its event, so
    // the wait completes with 0.
    QTest::newRow("negative timer event fires at once")
        << "var t = Thread.createTimerEvent(-5); return Thread.waitForMultipleEvents([t])"
        << QVariant(0) << "Invalid wait time";
    QTest::newRow("Automation.wait")
        << "Automation.wait(0.01); return 'done'" << QVariant("done") << none;
}

void TestEvents::waits()
{
    QFETCH(QString, script);
    QFETCH(QVariant, result);
    QFETCH(QString, warning);
    Programs programs;
    Program *p = programs.program("P", { script });
    // QTest matches expected messages as they are printed, so this has to come before the run. A
    // message that is expected but does not come fails the test.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    const ProgramResult r = runToEnd(p);
    // runToEnd reports "<not started>" and, after 10 s, "<no stop>" in this field, so a hung wait
    // fails here and not in the comparison of results.
    QCOMPARE(r.exception, QString());
    QCOMPARE(r.result, result);
}

// Calls elapsed() by hand where the timer would fire, since 3e9 ms are more than 34 days.
void TestEvents::longTimeOutsArmTheTimerAgain()
{
    // Beyond the 32-bit millisecond range the timer is armed for the longest it can, again and
    // again, until the whole time has passed.
    QList<int> fired;
    // The callbacks capture fired by reference; it is declared before both timer events and so
    // outlives them.
    TimerEvent event;
    event.start(3e6, [&] { fired.append(1); }); // 3e9 ms
    // 3e9 ms are split as 2147483647 now and 852516353 pending. The first elapsed() arms the timer
    // for the 852516353 and leaves 0 pending.
    QCOMPARE(event.timer.interval(), INT_MAX);
    QVERIFY(event.timer.isActive());
    QCOMPARE(event.pendingMilliseconds(), 3e9 - INT_MAX);
    event.elapsed();
    QCOMPARE(event.timer.interval(), int(3e9 - INT_MAX));
    QCOMPARE(event.pendingMilliseconds(), 0.0);
    QVERIFY(fired.isEmpty());
    // With nothing pending any more, this call is the real end and runs the callback, once.
    event.elapsed();
    QCOMPARE(fired.size(), 1);

    // The largest double is no time-out at all; the timer keeps re-arming.
    TimerEvent never;
    // Taking INT_MAX off a number of this size does not change it in double arithmetic, so the
    // pending time does not run out and the callback that appends 2 is not reached.
    never.start(DBL_MAX, [&] { fired.append(2); });
    QCOMPARE(never.timer.interval(), INT_MAX);
    never.elapsed();
    QVERIFY(never.timer.isActive());
    QCOMPARE(fired.size(), 1);

    // A run waiting very long is still waiting after a pass and is skipped out of it.
    Programs programs;
    Program *p = programs.program("P", { "Automation.wait(1e12)", "return 'after'" });
    QSignalSpy stopped(p, &Program::stopped);
    start(p);
    QTRY_VERIFY(p->userThread()->waiting());
    // An interval that had overflowed to zero or less would fire in this pass and end the run too
    // early.
    QCoreApplication::processEvents();
    QVERIFY(p->running());
    p->skip();
    QVERIFY(stopped.wait());
    QCOMPARE(stopped.first().first().value<ProgramResult>().result, QVariant("after"));
}

// Pausing must not lose a signal that arrives meanwhile: it is kept, and the wait completes with
// it only after unpause().
void TestEvents::pausedWaitCompletesNothing()
{
    Programs programs;
    Program *p = programs.program(
        "P", { "var t = Thread.createTimerEvent(0.01); return Thread.waitForMultipleEvents([t])" });
    QSignalSpy stopped(p, &Program::stopped);
    UserThread *t = start(p);
    QTRY_VERIFY(t->waiting());
    p->pause();
    // The timer fires and schedules a pass; the pass neither consumes nor completes anything.
    QTRY_VERIFY(t->eventIsSignaled(1));
    // Several turns of the event loop give the scheduled pass ample chance to run before the state
    // is checked again.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QVERIFY(p->running());
    QVERIFY(t->eventIsSignaled(1));
    // The timer has already fired and will not do so again, so the result 0 can only come from the
    // signal kept during the pause.
    p->unpause();
    QVERIFY(stopped.wait());
    QCOMPARE(stopped.first().first().value<ProgramResult>().result, QVariant(0));
}

// A stopped run has no return value, so the script waits through Probe, which records what the
// wait returned even though the script goes no further.
void TestEvents::stopEndsTheWaitInterrupted()
{
    Programs programs;
    Program *p = programs.program("P", { "Probe.wait([Thread.createEvent()])", "return 1" });
    QSignalSpy stopped(p, &Program::stopped);
    UserThread *t = start(p);
    QTRY_VERIFY(t->waiting());
    p->stop("halt");
    // No event loop turn lies between stop() and these checks: the wait has been unwound and the
    // signal sent by the time stop() returns.
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(eventtest::Probe::lastResult, int(UserThread::WaitInterrupted));
    const ProgramResult r = stopped.first().first().value<ProgramResult>();
    // The reason given to stop() becomes the exception, and the result stays invalid because
    // "return 1" was not reached.
    QCOMPARE(r.exception, QString("halt"));
    QVERIFY(!r.result.isValid());
}

// Each wait would last 1e6 s, so only the skip can end it. The run then goes on as if the time had
// passed.
void TestEvents::skip_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QVariant>("result");
    // The plain event is still unsignalled, so the skip uses up the time-out and the script sees
    // 1.
    QTest::newRow("timed wait ends with a time-out")
        << "return Thread.waitForMultipleEvents([Thread.createEvent()], true, 1e6)" << QVariant(1);
    // Here the time lies in the event and not in the wait: the skip lets the timer event complete,
    // so the result is 0, not 1.
    QTest::newRow("wait on an own timer ends ok")
        << "return Thread.waitForMultipleEvents([Thread.createTimerEvent(1e6)])" << QVariant(0);
    QTest::newRow("Automation.wait") << "Automation.wait(1e6); return 'on'" << QVariant("on");
}

void TestEvents::skip()
{
    QFETCH(QString, script);
    QFETCH(QVariant, result);
    Programs programs;
    Program *p = programs.program("P", { script });
    QSignalSpy stopped(p, &Program::stopped);
    UserThread *t = start(p);
    // skip() acts on the wait in progress, so the script must have reached it first.
    QTRY_VERIFY(t->waiting());
    p->skip();
    QVERIFY(stopped.wait());
    QCOMPARE(stopped.first().first().value<ProgramResult>().result, result);

    // A skip does not end a wait on a plain event.
    Program *q
        = programs.program("Q", { "return Thread.waitForMultipleEvents([Thread.createEvent()])" });
    QSignalSpy stoppedQ(q, &Program::stopped);
    UserThread *tq = start(q);
    QTRY_VERIFY(tq->waiting());
    // This wait has neither a time-out nor a timer event, hence no time that could be brought
    // forward. Only a signal or a stop can end it, which is why the test stops it at the end.
    q->skip();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    QVERIFY(q->running());
    QCOMPARE(stoppedQ.count(), 0);
    q->stop("end");
}

// waitUntil returns true when the condition held and false when the time ran out; the latter also
// logs a warning.
void TestEvents::waitUntil_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<QString>("warning");
    QTest::newRow("already true")
        << "return Automation.waitUntil(function () { return 1 + 1 == 2 }, 5)" << QVariant(true)
        << QString();
    QTest::newRow("time-out") << "return Automation.waitUntil(function () { return false }, 0.01)"
                              << QVariant(false) << "Wait until timeout reached";
    // A string is not evaluated, even if it reads like a condition. The call warns and reports
    // true, so the script carries on as if the condition had been met.
    QTest::newRow("not callable") << "return Automation.waitUntil('x > 1', 5)" << QVariant(true)
                                  << "Condition isn't callable";
    // Reading eventIsSignaled does not consume the signal, so the condition stays true once the
    // timer has fired. Number.MAX_VALUE sets no limit in practice, which leaves the condition as
    // the only way to end the wait.
    QTest::newRow("becomes true")
        << "var t = Thread.createTimerEvent(0.01);"
           "return Automation.waitUntil(function () { return Thread.eventIsSignaled(t) },"
           "                           Number.MAX_VALUE)"
        << QVariant(true) << QString();
}

void TestEvents::waitUntil()
{
    QFETCH(QString, script);
    QFETCH(QVariant, result);
    QFETCH(QString, warning);
    Programs programs;
    Program *p = programs.program("P", { script });
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    const ProgramResult r = runToEnd(p);
    QCOMPARE(r.exception, QString());
    QCOMPARE(r.result, result);
}

// "callee" is the body of program B and "call" that of program A; A returns the parts of the call
// result that the row compares.
void TestEvents::calls_data()
{
    QTest::addColumn<QString>("callee");
    QTest::addColumn<QString>("call");
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<QString>("warning");
    QTest::newRow("result") << "return 6 * 7"
                            << "var r = Automation.run('B'); return [r.exception, r.result]"
                            << QVariant(QVariantList { "", 42 }) << QString();
    // An exception in the callee is handed over as data, here "Error: bad", and is not thrown
    // again in the caller, whose own run ends normally.
    QTest::newRow("exception")
        << "throw new Error('bad')"
        << "var r = Automation.run('B'); return [r.exception, r.result === undefined]"
        << QVariant(QVariantList { "Error: bad", true }) << "An error occurred during execution";
    // The call returns before there is an outcome to report, so both parts read as empty although
    // B returns 1.
    QTest::newRow("without waiting")
        << "return 1"
        << "var r = Automation.run('B', false); return [r.exception, r.result]"
        << QVariant(QVariantList { "", QVariant() }) << QString();
    // An unknown name is only logged. The caller gets an empty exception, so from the result alone
    // it cannot tell this from a call that did not wait.
    QTest::newRow("unknown program")
        << "return 1"
        << "var r = Automation.run('Nope'); return [r.exception, r.result]"
        << QVariant(QVariantList { "", QVariant() }) << "Program not found: \"Nope\"";
    // A exists and is running, but a program does not find itself by name; the call is turned down
    // with the same message as an unknown program.
    QTest::newRow("itself") << "return 1"
                            << "var r = Automation.run('A'); return r.exception" << QVariant("")
                            << "Program not found: \"A\"";
}

void TestEvents::calls()
{
    QFETCH(QString, callee);
    QFETCH(QString, call);
    QFETCH(QVariant, result);
    QFETCH(QString, warning);
    Programs programs;
    programs.program("B", { callee })->setConcurrent(true);
    Program *a = programs.program("A", { call });
    a->setConcurrent(true);
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));
    const ProgramResult r = runToEnd(a);
    QCOMPARE(r.exception, QString());
    QCOMPARE(r.result, result);
    // In the row that does not wait, B can outlast A. Its run is given time to finish before
    // Programs goes out of scope.
    QTRY_COMPARE(programs.manager->runningPrograms(), 0);
}

// B is started by A's waiting call, which links the two runs: B knows A as its instigator,
// inherits A's environment, and ends when A ends.
void TestEvents::synchronousCallRunsInTheCallersChain()
{
    Programs programs;
    Program *b = programs.program(
            "B", { "Automation.print('inner')", "Automation.wait(Number.MAX_VALUE)" });
    Program *a = programs.program("A", { "Automation.print('calling')", "Automation.run('B')" });
    QSignalSpy stoppedA(a, &Program::stopped);
    QSignalSpy stoppedB(b, &Program::stopped);
    // The value 7 is given to A only. Finding it in B below, instead of the fallback 0, shows that
    // the environment is passed on.
    start(a, { { "dashboardViewHandle", 7 } });
    QTRY_VERIFY(b->running() && a->userThread()->waiting());
    UserThread *tb = b->userThread();
    QCOMPARE(tb->instigator(), a->handle());
    QCOMPARE(tb->environmentValue("dashboardViewHandle", 0), QVariant(7));
    QCOMPARE(a->userThread()->syncCallee(), b->handle());
    QCOMPARE(a->userThread()->timedStateDuration(), 0.0);
    // The caller shows what its callee shows; a wait without time-out shows no time left.
    // A print replaces the state text; the waits and the call set their own.
    QTRY_COMPARE(b->userThread()->stateText(), QString("WAIT"));
    QCOMPARE(b->userThread()->printedText(), QString("inner"));
    QCOMPARE(a->userThread()->printedText(), QString("calling"));
    b->updateState();
    a->updateState();
    // B shows its own wait, and A puts the callee's name in front of the same text, giving "B:
    // WAIT".
    QCOMPARE(b->state(), QString("WAIT"));
    QCOMPARE(a->state(), QString("B: WAIT"));

    // The caller's end stops the callee.
    a->stop("user");
    QCOMPARE(stoppedA.count(), 1);
    QCOMPARE(stoppedB.count(), 1);
    // B does not get the reason "user" but a text of its own, so a callee's result shows that the
    // end came from its caller.
    QCOMPARE(stoppedB.first().first().value<ProgramResult>().exception,
             QString("Caller was stopped"));
}

void TestEvents::destroyingACallEvent_data()
{
    QTest::addColumn<bool>("synchronous");
    QTest::addColumn<bool>("calleeRuns");
    QTest::newRow("synchronous") << true << false;
    QTest::newRow("asynchronous") << false << true;
}

// The script destroys the event right after making the call. That ends a synchronous callee, as
// its caller no longer waits for it, but leaves an asynchronous one running.
void TestEvents::destroyingACallEvent()
{
    QFETCH(bool, synchronous);
    QFETCH(bool, calleeRuns);
    Programs programs;
    Program *b = programs.program("B", { "Automation.wait(Number.MAX_VALUE)" });
    b->setConcurrent(true);
    Program *a = programs.program(
        "A",
        { QString("var e = Thread.createCallEvent('B', %1, []); Thread.destroyEvent(e);"
                  "return Thread.getCallResult(e).exception")
              .arg(synchronous ? "true" : "false") });
    QSignalSpy stoppedB(b, &Program::stopped);
    const ProgramResult r = runToEnd(a);
    // The id is already destroyed when getCallResult reads it, so both rows give an empty
    // exception, even where B was stopped with a reason.
    QCOMPARE(r.result, QVariant(""));
    QCOMPARE(b->running(), calleeRuns);
    if (!calleeRuns)
        QCOMPARE(stoppedB.first().first().value<ProgramResult>().exception,
                 QString("Caller was stopped"));
    // Needed for the asynchronous row, where B would otherwise wait on without end.
    b->stop("end");
}

// A call to a program that already runs joins that run: the caller waits for its end and receives
// its outcome, whoever brings it about.
void TestEvents::callingARunningProgram()
{
    Programs programs;
    Program *b = programs.program("B", { "Automation.wait(Number.MAX_VALUE)" });
    b->setConcurrent(true);
    Program *a = programs.program("A", { "var r = Automation.run('B'); return r.exception" });
    b->start();
    // Created after b->start(), so the spy counts only a further start that A's call might cause.
    QSignalSpy started(b, &Program::started);
    QSignalSpy stoppedA(a, &Program::stopped);
    start(a);
    QTRY_VERIFY(a->userThread()->waiting());
    QCOMPARE(started.count(), 0); // not started a second time
    b->stop("ended elsewhere");
    QVERIFY(stoppedA.wait());
    QCOMPARE(stoppedA.first().first().value<ProgramResult>().result, QVariant("ended elsewhere"));
}

// A waits for B, and B's call finds A already running and waits for it in turn. Neither can finish
// by itself; the cycle is logged, and stopping one of them ends both.
void TestEvents::callCycleWaitsUntilStopped()
{
    Programs programs;
    Program *a = programs.program("A", { "Automation.run('B')" });
    Program *b = programs.program("B", { "Automation.run('A')" });
    QSignalSpy stoppedA(a, &Program::stopped);
    QSignalSpy stoppedB(b, &Program::stopped);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Call cycle: B calls A"));
    start(a);
    QTRY_VERIFY(b->running() && b->userThread()->waiting());
    QVERIFY(a->userThread()->waiting());
    a->stop("cycle");
    QCOMPARE(stoppedA.count(), 1);
    QCOMPARE(stoppedB.count(), 1);
    QVERIFY(!a->running());
    QVERIFY(!b->running());
    // The thread objects may go only after further turns of the event loop, so their number is
    // polled.
    QTRY_COMPARE(UserThread::liveThreads(), 0);
}

// A condition's binding lives exactly as long as its event: none is left after destroyEvent,
// however often, nor after the end of a run that still held some.
void TestEvents::conditionBindingsGoWithTheirEvents()
{
    Programs programs;
    // The first two statements make bindings that must be gone again; the third leaves two behind.
    // Printing "held" marks that point, because waiting() alone could also be true inside
    // waitUntil. The last wait has an event that is not signalled, so the run stays there with
    // both bindings.
    Program *p = programs.program(
        "P", { "for (let i = 0; i < 10000; ++i)"
               " Thread.destroyEvent(Thread.createTriggerEvent(() => false))",
               "Automation.waitUntil(() => true, 10)",
               "Thread.createTriggerEvent(() => false); Thread.createTriggerEvent(() => false)",
               "Automation.print('held')", "Probe.wait([Thread.createEvent()])" });
    QSignalSpy stopped(p, &Program::stopped);
    // The thread may go away with its run, so it is held by a guarded pointer that turns null
    // instead of dangling.
    QPointer<UserThread> thread = start(p);
    // Ten thousand cycles take far longer than the default wait under the sanitizers on a
    // loaded machine; the bound only keeps a hung run from waiting forever.
    QTRY_VERIFY_WITH_TIMEOUT(thread && thread->waiting() && thread->printedText() == "held",
                             120000);
    const QList<Binding *> held = thread->findChildren<Binding *>();
    // Bindings are found as children of the thread. Exactly 2 means that neither the 10000 cycles
    // nor waitUntil left one.
    QCOMPARE(held.size(), 2);
    // The plain pointers in held must not be followed after the stop; a QPointer turns null when
    // its object is destroyed, and that is what the last loop checks.
    const QList<QPointer<Binding>> guards(held.cbegin(), held.cend());
    p->stop("end");
    QCOMPARE(stopped.count(), 1);
    for (const QPointer<Binding> &binding : guards)
        QVERIFY(!binding);
}

QTEST_MAIN(TestEvents)
#include "tst_events.moc"
