/*
 * Runs small script programs and checks how a run ends: with a result, with an error marked on a
 * statement, with a refused or failed SET, by a stop from outside or inside, or by the watchdog.
 * runToEnd() starts a program, spins the event loop until the stop is signalled and hands back the
 * result; tests that act during a run start the program themselves. Scripts advance only through
 * the event loop, which is why two runs can take turns in one thread. The number of live threads
 * and the watchdog are static state, so tests wait for them to settle.
 */
#include "../programtestsupport.h"
#include "../../core/paramtestsupport.h"

#include "zel/automation/userthread.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace zel;
using programtest::Programs;


class TestUserThread : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<ProgramResult>(); }
    void runsToTheEnd_data();
    void runsToTheEnd();
    void errorsEndTheRunAndMarkTheStatement();
    void setRefusesACommaSequence_data();
    void setRefusesACommaSequence();
    void setToAnAbsentDeviceEndsTheRun();
    void yieldInterleavesTwoRuns();
    void stopWhilePausedAndBeforeTheFirstSlice();
    void stopFromInsideTheScript();
    void endlessLoopIsStoppedByTheWatchdog();
    void endlessRecursionEndsInRangeError();
    void watchdogLivesWithTheRuns();
};

// Runs `program` to its end and returns the result its `stopped` carried.
static ProgramResult runToEnd(Program *program, const QVariantList &arguments = {})
{
    // Connected before the start, so the signal cannot be missed.
    QSignalSpy stopped(program, &Program::stopped);
    program->start(0, {}, arguments);
    // wait() returns true only for a signal that arrives while it waits, so this relies on start()
    // returning before the run ends. After ten seconds the placeholder text stands in as the
    // exception and makes a comparison fail readably.
    if (!stopped.wait(10000))
        return {QStringLiteral("<no stop>"), {}};
    return stopped.first().first().value<ProgramResult>();
}

void TestUserThread::runsToTheEnd_data()
{
    QTest::addColumn<QStringList>("scripts");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QVariant>("result");
    // A run without a return gives an invalid QVariant, not an empty text or 0.
    QTest::newRow("empty") << QStringList() << QVariantList() << QVariant();
    QTest::newRow("return") << QStringList{"return 6 * 7"} << QVariantList() << QVariant(42);
    // The variable declared by the first statement is visible in the second: 2 + 1 = 3.
    QTest::newRow("statements share scope")
            << QStringList{"var a = 2", "return a + 1"} << QVariantList() << QVariant(3);
    // Local variables must survive the pause: s is 'a' before the yield and 'ab' after it.
    QTest::newRow("yield keeps state")
            << QStringList{"var s = 'a'", "Automation.yield()", "s += 'b'", "return s"}
            << QVariantList() << QVariant(QStringLiteral("ab"));
}

void TestUserThread::runsToTheEnd()
{
    QFETCH(QStringList, scripts);
    QFETCH(QVariantList, arguments);
    QFETCH(QVariant, result);
    Programs programs;
    Program *p = programs.program("P", scripts);
    QSignalSpy started(p, &Program::started);
    const ProgramResult r = runToEnd(p, arguments);
    QCOMPARE(started.count(), 1);
    QCOMPARE(r.exception, QString());
    QCOMPARE(r.result, result);
    QVERIFY(!p->running());
    // By the time the stop has been signalled and handled, the manager no longer counts the run.
    QCOMPARE(programs.manager->runningPrograms(), 0);
}

void TestUserThread::errorsEndTheRunAndMarkTheStatement()
{
    struct Case
    {
        QString script;
        // Expected both as the run's exception and as the statement's error. Empty means that the
        // wording is not compared, only that there is an exception.
        QString reason;
        // Whether the failing statement carries the error. False for the script that does not
        // compile.
        bool marks;
    };
    const Case cases[] = {
        {"throw new Error('boom')", "Error: boom", true},
        // Thrown values that are no Error carry no line of their own: the statement that
        // threw them is marked all the same.
        {"throw 42", "42", true},
        {"throw { code: 1 }", "[object Object]", true},
        {"throw ''", "Unknown error", true}, // an empty text is no normal end
        {"Automation.print({ toString() { throw 'from toString' } })", "from toString", true},
        {"undefinedFunction()", "ReferenceError: undefinedFunction is not defined", true},
        {"return (", "", false}, // does not compile
    };
    for (const Case &c : cases) {
        // Built anew for each case, so no error or name is left over from the one before.
        Programs programs;
        Program *p = programs.program("Broken");
        Statement *first = Programs::addEval(p, "var x = 1");
        // A leftover error on a statement that succeeds, to show that starting a run clears it.
        first->setError("stale");
        Statement *bad = Programs::addEval(p, c.script);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(
                                                   "Broken : An error occurred during execution:"));
        const ProgramResult r = runToEnd(p);
        QVERIFY2(!r.exception.isEmpty(), qPrintable(c.script));
        if (!c.reason.isEmpty())
            QCOMPARE(r.exception, c.reason);
        QCOMPARE(first->error(), QString()); // cleared when the run starts
        if (c.marks)
            QCOMPARE(bad->error(), c.reason);
    }
}

void TestUserThread::setRefusesACommaSequence_data()
{
    QTest::addColumn<QString>("expr");
    // The value the run returns; invalid when the program is refused before it runs.
    QTest::addColumn<QVariant>("result");
    // An invalid QVariant marks a refused row; the test chooses its branch by it.
    const QVariant refused;
    QTest::newRow("decimal comma") << "1,5" << refused;
    QTest::newRow("grouped decimal comma") << "1.234,5" << refused;
    QTest::newRow("trailing comma") << "2," << refused;
    // The comma stands outside any bracket, so the assignment before it does not make the
    // expression one value.
    QTest::newRow("sequence") << "x = 3, 5" << refused;
    QTest::newRow("expression") << "2*0.75" << QVariant(1.5);
    // From here on the comma lies inside parentheses, brackets, quotes or a comment and does not
    // split the expression, so these rows must run.
    QTest::newRow("comma in a call") << "Math.max(1, 5)" << QVariant(5);
    QTest::newRow("comma in an array") << "[1,5][0]" << QVariant(1);
    QTest::newRow("comma in a text") << "'1,5'" << QVariant(QStringLiteral("1,5"));
    QTest::newRow("comma in a comment") << "4 /* 1,5 */" << QVariant(4);
}

// "SET x = 1,5" would run as the comma operator and write 5: the program is refused before its
// first statement runs, with the SET statement named and marked.
void TestUserThread::setRefusesACommaSequence()
{
    QFETCH(QString, expr);
    QFETCH(QVariant, result);
    Programs programs;
    Program *p = programs.program("Setpoints");
    // Starts x at 7, so an accepted SET is seen by the new value that the last statement returns,
    // such as 1.5 for 2*0.75.
    Statement *first = Programs::addEval(p, "var x = 7");
    auto *set = new Statement(p->sequence(), p->history());
    set->setCommand(QStringLiteral("SET"));
    set->setParameter(QStringLiteral("param"), QStringLiteral("x"));
    set->setParameter(QStringLiteral("expr"), expr);
    p->sequence()->append(set);
    Programs::addEval(p, "return x");

    // The warning is expected only for refused rows, as waiting for one that never comes would
    // fail the others.
    if (!result.isValid()) {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("Setpoints : An error occurred during execution:"));
    }
    const ProgramResult r = runToEnd(p);
    if (result.isValid()) {
        QCOMPARE(r.exception, QString());
        QCOMPARE(r.result, result);
        QCOMPARE(set->error(), QString());
        return;
    }
    QVERIFY2(r.exception.startsWith(QStringLiteral("SET x: \"%1\" is not one number").arg(expr)),
             qPrintable(r.exception));
    QVERIFY2(r.exception.contains(QStringLiteral("comma")), qPrintable(r.exception));
    QCOMPARE(set->error(), r.exception);
    // The refusal marks the SET alone; the statement before it stays clean.
    QCOMPARE(first->error(), QString());
}

// A recipe must not go on as if the plant held a setpoint that never reached it: the SET fails
// with the reason on its line, the statements after it do not run, and nothing is written later.
void TestUserThread::setToAnAbsentDeviceEndsTheRun()
{
    Programs programs;
    Context *context = programs.manager->context();
    // Order matters: sp, device and poller are destroyed in reverse, each before the objects it
    // was built on, and all of them before the context.
    AutoPoller poller(nullptr, context);
    ztest::TestDevice device(context, &poller);
    device.setObjectName(QStringLiteral("Bath"));
    Parameter sp(&device, 0, 0, QStringLiteral("SP"));
    sp.setName(QStringLiteral("Bath_SP"));
    // Gives the parameter a known value while the device is still ready; the failed SET has to
    // leave this 12.5 in place.
    sp.assignValue(12.5);
    QTRY_COMPARE(device.writes.count(), 1);
    // Completing the write takes it out of the list, so the count of 0 at the end means that no
    // new write was issued.
    device.completeWrite(0);
    device.setReady(false);

    Program *p = programs.program("Recipe");
    auto *set = new Statement(p->sequence(), p->history());
    set->setCommand(QStringLiteral("SET"));
    set->setParameter(QStringLiteral("param"), QStringLiteral("$parameters.Bath_SP.value"));
    set->setParameter(QStringLiteral("expr"), QStringLiteral("40"));
    p->sequence()->append(set);
    // If the run went on after the failed SET, this text would be its result.
    Statement *after = Programs::addEval(p, "return 'went on'");

    QTest::ignoreMessage(QtWarningMsg, "[param] Bath_SP: not written: Bath not connected");
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("Recipe : An error occurred during execution:"));
    const ProgramResult r = runToEnd(p);
    QVERIFY2(r.exception.contains(QStringLiteral("Bath_SP: not written: Bath not connected")),
             qPrintable(r.exception));
    QVERIFY2(set->error().contains(QStringLiteral("not written: Bath not connected")),
             qPrintable(set->error()));
    QCOMPARE(after->error(), QString());
    QCOMPARE(r.result, QVariant());
    QCOMPARE(sp.value(), QVariant(12.5));

    device.setReady(true);
    // Gives a write held back until the device returned the chance to go out; none may appear.
    QCoreApplication::processEvents();
    QCOMPARE(device.writes.count(), 0);
}

void TestUserThread::yieldInterleavesTwoRuns()
{
    Programs programs;
    QStringList log;
    programs.engine.globalObject().setProperty("unused", 0);
    Program *a = programs.program("A", {"Automation.print('a1')", "Automation.yield()",
                                        "Automation.print('a2')"});
    Program *b = programs.program("B", {"Automation.print('b1')", "Automation.yield()",
                                        "Automation.print('b2')"});
    // Both must be concurrent to be running at the same time; neither then counts as exclusive.
    a->setConcurrent(true);
    b->setConcurrent(true);
    connect(programs.manager, &ProcessManager::lastMessageChanged, this,
            [&] { log.append(programs.manager->lastMessage()); });
    QSignalSpy stoppedB(b, &Program::stopped);
    a->start();
    b->start();
    // start() counts a run at once, before the event loop has executed any of its script.
    QCOMPARE(programs.manager->runningPrograms(), 2);
    QCOMPARE(programs.manager->exclusivePrograms(), 0);
    QVERIFY(stoppedB.wait());
    QTRY_VERIFY(!a->running());
    // Each yield hands over to the other run: a1, then b1, then a2, then b2. Without the yields
    // both texts of A would come first.
    QCOMPARE(log, QStringList({"a1", "b1", "a2", "b2"}));
}

void TestUserThread::stopWhilePausedAndBeforeTheFirstSlice()
{
    Programs programs;
    // Stopped before its first slice ran.
    Program *p = programs.program("P", {"while (true) Automation.yield()"});
    QSignalSpy stopped(p, &Program::stopped);
    p->start();
    // No event loop ran since start(), so the script has not begun. The stop is signalled within
    // the call, hence the count of 1 right after it.
    p->stop("early");
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(stopped.first().first().value<ProgramResult>().exception, QString("early"));
    QVERIFY(!p->running());

    // Stopped while paused between slices.
    QSignalSpy changed(p, &Program::stateChanged);
    // The same program can be started again after a stop. The spy keeps counting, so the second
    // stop is the last of two entries.
    p->start();
    QTRY_VERIFY(p->userThread() && p->userThread()->timedStateStart() == 0
                && !p->userThread()->finished());
    p->pause();
    QVERIFY(p->paused());
    // Stopping must also end the pause: both paused() and running() are false afterwards.
    p->stop("paused stop");
    QCOMPARE(stopped.count(), 2);
    QCOMPARE(stopped.last().first().value<ProgramResult>().exception, QString("paused stop"));
    QVERIFY(!p->paused());
    QVERIFY(!p->running());
}

void TestUserThread::stopFromInsideTheScript()
{
    Programs programs;
    // The text given to stop() becomes the exception, and the return after it must not supply a
    // result.
    Program *p = programs.program("P", {"Automation.stop('done early')", "return 1"});
    const ProgramResult r = runToEnd(p);
    QCOMPARE(r.exception, QString("done early"));
    QVERIFY(!r.result.isValid());
    // The run goes away with the next pass of the event loop; nothing else is stopped twice.
    QTRY_COMPARE(UserThread::liveThreads(), 0);
}

void TestUserThread::endlessLoopIsStoppedByTheWatchdog()
{
    Programs programs;
    // This loop never yields, so the event loop of its thread cannot step in and the run has to be
    // interrupted from another thread.
    Program *p = programs.program("Loop", {"var i = 0", "while (true) { ++i }"});
    p->setTimeout(200);
    const ProgramResult r = runToEnd(p);
    QCOMPARE(r.exception, QString("Used too much CPU time"));
}

void TestUserThread::endlessRecursionEndsInRangeError()
{
    Programs programs;
    // The + 1 is still to be done after the inner call, so every level needs its own frame and the
    // stack limit is reached. The run must end as an ordinary script error.
    Program *p = programs.program("Deep", {"function f(n) { return f(n + 1) + 1 }", "f(0)"});
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("Deep : An error occurred during execution:"));
    const ProgramResult r = runToEnd(p);
    QVERIFY2(r.exception.startsWith("RangeError"), qPrintable(r.exception));
}

void TestUserThread::watchdogLivesWithTheRuns()
{
    Programs programs;
    QCOMPARE(UserThread::liveThreads(), 0);
    // There is no watchdog before the first run; start() brings it up at once, as checked below.
    QVERIFY(!UserThread::watchdog());
    Program *p = programs.program("P", {"Automation.yield()"});
    p->start();
    QVERIFY(UserThread::watchdog());
    QCOMPARE(UserThread::liveThreads(), 1);
    QTRY_VERIFY(!p->running());
    // A second wait, because the program stops running before its thread object is gone. The
    // watchdog goes with the last live thread.
    QTRY_COMPARE(UserThread::liveThreads(), 0);
    QVERIFY(!UserThread::watchdog());
}

// The generated moc code is included below because the class with Q_OBJECT is defined in this
// source file and not in a header.
QTEST_MAIN(TestUserThread)
#include "tst_userthread.moc"
