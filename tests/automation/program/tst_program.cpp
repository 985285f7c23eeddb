/*
 * Checks one Program at a time: its defaults, starting and stopping, removal, arguments, the state
 * text and its mirroring over the network. Most tests use a script that loops until stopped, so
 * the run surely exists while they look at it. Stopping takes effect before the call returns, and
 * its reason arrives as the exception in the ProgramResult of the stopped signal. Only the test of
 * the arguments needs a script to run to its end and therefore waits for the signal.
 */
#include "../programtestsupport.h"

#include "zel/automation/userthread.h"
#include "zel/serialize/timebase.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace zel;
using programtest::Programs;

class TestProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<ProgramResult>(); }
    // QTest runs this after each test, failed ones included, so a test clock cannot leak into the
    // next test.
    void cleanup() { TimeBase::setTestClock(nullptr); }
    void defaults();
    void secondStartIsIgnored();
    void stopAllSparesTheInstigatorChain();
    void emptyReasonReadsUnknown();
    void destroyingARunningProgram();
    void defaultArguments();
    void stateShowsTheRemainingWait_data();
    void stateShowsTheRemainingWait();
    void networkStateMirrors();
};

void TestProgram::defaults()
{
    Programs programs;
    Program *p = programs.manager->newProgram();
    QVERIFY(p->idleOnStop());
    QVERIFY(!p->concurrent());
    QCOMPARE(p->timeout(), 500);
    QCOMPARE(p->programRole(), int(PrRegular));
    // Handles are positive because start() takes 0 as the instigator when no program is calling.
    QVERIFY(p->handle() > 0);
    QCOMPARE(p->sequence()->size(), 0);
    QCOMPARE(programs.manager->programByHandle(p->handle()), p);
    QVERIFY(!p->running());
    QCOMPARE(QDebug::toString(p), QStringLiteral("Program(Program1)"));
}

// Starting a running program is ignored: there is no second started signal, and the manager's
// counts stay at 1, so a single stop brings them back to 0.
void TestProgram::secondStartIsIgnored()
{
    Programs programs;
    Program *p = programs.program("P", {"while (true) Automation.yield()"});
    QSignalSpy started(p, &Program::started);
    p->start();
    p->start();
    QCOMPARE(started.count(), 1);
    QCOMPARE(programs.manager->runningPrograms(), 1);
    QCOMPARE(programs.manager->exclusivePrograms(), 1);
    p->stop("end");
    QCOMPARE(programs.manager->runningPrograms(), 0);
}

// stopAllProcesses spares its sender and the programs that called it. Otherwise a called program
// that clears the way for itself would end the caller waiting for it.
void TestProgram::stopAllSparesTheInstigatorChain()
{
    Programs programs;
    const QStringList endless{"while (true) Automation.yield()"};
    Program *caller = programs.program("Caller", endless);
    Program *callee = programs.program("Callee", endless);
    Program *other = programs.program("Other", endless);
    QSignalSpy otherStopped(other, &Program::stopped);
    caller->start();
    callee->start(caller->handle()); // as a waiting call would start it
    other->start();
    // Sent by hand with Callee as the sender. Caller is spared as its instigator, while Other
    // belongs to no such chain and ends with the given text.
    emit programs.manager->stopAllProcesses(callee, "Callee");
    QVERIFY(caller->running());
    QVERIFY(callee->running());
    QVERIFY(!other->running());
    QCOMPARE(otherStopped.first().first().value<ProgramResult>().exception, QString("Callee"));
    // Without a sender there is no chain to spare, so both remaining programs end.
    programs.manager->stopAll(nullptr);
    QVERIFY(!caller->running());
    QVERIFY(!callee->running());
}

// An empty exception is how a normal end reads, so a stop without a reason gets the text "Unknown"
// to stay recognisable as a stop.
void TestProgram::emptyReasonReadsUnknown()
{
    Programs programs;
    Program *p = programs.program("P", {"while (true) Automation.yield()"});
    QSignalSpy stopped(p, &Program::stopped);
    p->start();
    p->stopAllProcessesHandler(nullptr, QString());
    QCOMPARE(stopped.first().first().value<ProgramResult>().exception, QString("Unknown"));
}

// The two ways to lose a running program differ: removeProgram() stops it as usual, which starts
// the idle program, while deleting it ends the run without that step. Both send stopped with their
// own reason.
void TestProgram::destroyingARunningProgram()
{
    Programs programs;
    Program *idle = programs.program("Idle");
    idle->setProgramRole(PrIdle);
    idle->setIdleOnStop(false);
    Program *p = programs.program("P", {"while (true) Automation.yield()"});
    QSignalSpy stopped(p, &Program::stopped);
    QSignalSpy idleStarted(idle, &Program::started);
    p->start();
    // Taken before the removal, since p must not be used after it.
    const int handle = p->handle();
    programs.manager->removeProgram(p);
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(stopped.first().first().value<ProgramResult>().exception,
             QString("Program removed"));
    QCOMPARE(idleStarted.count(), 1); // removing stops it the ordinary way
    QVERIFY(!programs.manager->programByHandle(handle));

    Program *q = programs.program("Q", {"while (true) Automation.yield()"});
    QSignalSpy qStopped(q, &Program::stopped);
    // A start of a running program sends no signal, so the idle program has to be at rest;
    // otherwise the unchanged count below would prove nothing.
    idle->stop("x");
    q->start();
    delete q;
    // The spy holds copies of the signal's arguments, so they can still be read after q is gone.
    QCOMPARE(qStopped.first().first().value<ProgramResult>().exception,
             QString("Program destroyed"));
    QCOMPARE(idleStarted.count(), 1); // destruction never starts the idle program
    // A new program never gets the handle of a removed one.
    QVERIFY(programs.manager->newProgram()->handle() > handle);
}

// Default values are expressions and get evaluated: "2*3" gives 6. An argument without a default
// still takes its place in the list, as an invalid value, so that positions match the argument
// names.
void TestProgram::defaultArguments()
{
    Programs programs;
    Program *p = programs.program("P");
    QVERIFY(p->defaultArguments().isEmpty());
    auto *a = new ProgramArgument(nullptr, nullptr);
    a->setName("a");
    a->setDefaultValue("2*3");
    auto *b = new ProgramArgument(nullptr, nullptr);
    b->setName("b");
    p->arguments()->append(a);
    p->arguments()->append(b);
    const QVariantList values = p->defaultArguments();
    QCOMPARE(values.size(), 2);
    QCOMPARE(values.at(0).toDouble(), 6.0);
    QVERIFY(!values.at(1).isValid());

    // The arguments reach the program function by name.
    Programs::addEval(p, "return a + '/' + b");
    QSignalSpy stopped(p, &Program::stopped);
    // Passes its own values, 1 for a and "x" for b, so the script returns "1/x" and not the
    // default 6.
    p->start(0, {}, {1, "x"});
    QVERIFY(stopped.wait());
    QCOMPARE(stopped.first().first().value<ProgramResult>().result.toString(), QString("1/x"));
}

// "remaining" is the time left in seconds, and "wallStep" is how far the wall clock is set off
// from the monotonic one.
void TestProgram::stateShowsTheRemainingWait_data()
{
    QTest::addColumn<double>("remaining");
    QTest::addColumn<QString>("state");
    QTest::addColumn<double>("wallStep");
    // Seconds are cut off, not rounded: 1.9 shows as 1. In the next row 3725 is 3600 + 2 * 60 + 5,
    // hence 01:02:05. Once the time is over, the brackets disappear altogether.
    QTest::newRow("1.9 s") << 1.9 << "waiting (00:00:01)" << 0.0;
    QTest::newRow("3725 s") << 3725.0 << "waiting (01:02:05)" << 0.0;
    QTest::newRow("over") << -1.0 << "waiting" << 0.0;
    // The wait runs on the monotonic clock; setting the wall clock changes nothing shown.
    QTest::newRow("1.9 s, wall clock back an hour") << 1.9 << "waiting (00:00:01)" << -3600.0;
    QTest::newRow("over, wall clock back an hour") << -1.0 << "waiting" << -3600.0;
    QTest::newRow("1.9 s, wall clock forward a day") << 1.9 << "waiting (00:00:01)" << 86400.0;
}

void TestProgram::stateShowsTheRemainingWait()
{
    QFETCH(double, remaining);
    QFETCH(QString, state);
    QFETCH(double, wallStep);
    // Static, because the clock functions are lambdas without captures and can reach only
    // variables of static storage.
    static double now;
    static double monotonic;
    now = 5000;
    TimeBase::setTestClock([] { return now; });
    Programs programs;
    Program *p = programs.program("P", {"while (true) Automation.yield()"});
    p->start();
    UserThread *thread = p->userThread();
    thread->setStateText("waiting");
    thread->beginTimedState(10000);
    // The timed state began at 5000 and ends at 15000. With 1.9 s remaining, the monotonic clock
    // is set to 14998.1.
    monotonic = 5000 + 10000 - remaining;
    // With a step of -3600 the wall clock reads 11398.1; a state text computed from it would show
    // 01:00:01 instead of 00:00:01.
    now = monotonic + wallStep;
    // Also ends the cached pass.
    TimeBase::setTestClock([] { return now; }, [] { return monotonic; });
    p->updateState();
    QCOMPARE(p->state(), state);
    p->stop("end");
    // The state text belongs to the run, so nothing of it may remain after the stop.
    QCOMPARE(p->state(), QString());
}

// First applies state messages, which set the flags without a script being run here, then sends
// commands, which do start, pause and stop a run.
void TestProgram::networkStateMirrors()
{
    Programs programs;
    Program *p = programs.program("P");
    QSignalSpy running(p, &Program::runningChanged);
    // The message has no "paused" entry, which must read as not paused. The message built from
    // this state below always carries both flags.
    p->applyStateMessage({{"running", true}});
    QVERIFY(p->running());
    QVERIFY(!p->paused());
    QCOMPARE(running.count(), 1);
    QCOMPARE(p->stateMessage(), QJsonObject({{"running", true}, {"paused", false}}));
    p->applyStateMessage({{"running", false}});
    QVERIFY(!p->running());

    // Commands arrive as the network delivers them.
    Programs::addEval(p, "while (true) Automation.yield()");
    p->receiveMessage(nullptr, nullptr, {{"@c", "start"}, {"arguments", QJsonArray()}});
    QVERIFY(p->running());
    p->receiveMessage(nullptr, nullptr, {{"@c", "pause"}});
    QVERIFY(p->paused());
    p->receiveMessage(nullptr, nullptr, {{"@c", "Stop"}}); // commands are case-sensitive
    QVERIFY(p->running());
    p->receiveMessage(nullptr, nullptr, {{"@c", "stop"}, {"reason", "remote"}});
    QVERIFY(!p->running());
}

QTEST_MAIN(TestProgram)
#include "tst_program.moc"
