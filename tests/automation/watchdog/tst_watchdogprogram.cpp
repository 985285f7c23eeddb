#include "../programtestsupport.h"

#include "zel/automation/userthread.h"
#include "zel/core/script/scriptengine.h"
#include "zel/serialize/timebase.h"

#include <QElapsedTimer>
#include <QJSEngine>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <atomic>

using namespace zel;
using programtest::Programs;

namespace {

// The time base's test clock, moved by the scripts themselves, which also have the watchdog
// look at once; the watchdog's own thread reads the same clock.
class TestClock : public QObject
{
    Q_OBJECT

public:
    Q_INVOKABLE void advance(double ms) { s_seconds = s_seconds + ms / 1000.0; }
    Q_INVOKABLE void check() { UserThread::watchdog()->checkAlive(); }

    inline static std::atomic<double> s_seconds { 1000.0 };
};

void giveClock(Program *program, TestClock *clock)
{
    QObject::connect(program, &Program::started, program, [program, clock] {
        QJSEngine *js = program->userThread()->engine()->jsEngine();
        QJSEngine::setObjectOwnership(clock, QJSEngine::CppOwnership);
        js->globalObject().setProperty(QStringLiteral("Clock"), js->newQObject(clock));
    });
}

} // namespace

// The watchdog against a real program run on the real clock: a script that never waits keeps
// the GUI thread until its slice has outlived the program's limit.
class tst_WatchdogProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<ProgramResult>(); }
    void runawayProgramIsStopped();
    void calledProgramIsTimedByItsOwnSlice_data();
    void calledProgramIsTimedByItsOwnSlice();
};

void tst_WatchdogProgram::runawayProgramIsStopped()
{
    Programs programs;
    Program *p = programs.program("Runaway", { "var i = 0", "for (;;) { ++i }" });
    p->setTimeout(500);
    QSignalSpy stopped(p, &Program::stopped);
    QElapsedTimer clock;
    clock.start();
    p->start();
    QVERIFY(UserThread::watchdog());
    QVERIFY(stopped.wait(20000));
    // Never before the limit: the slice is judged on the time since it began.
    QVERIFY2(clock.elapsed() >= 500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(stopped.first().first().value<ProgramResult>().exception,
             QString("Used too much CPU time"));
    // The last run's end takes the watchdog with it.
    QTRY_COMPARE(UserThread::liveThreads(), 0);
    QVERIFY(!UserThread::watchdog());
}

void tst_WatchdogProgram::calledProgramIsTimedByItsOwnSlice_data()
{
    QTest::addColumn<QString>("callee");
    QTest::addColumn<QString>("calleeException");
    QTest::addColumn<QVariant>("callerResult");
    QTest::newRow("400 ms under 500 after a caller's 300 ms")
        << "Clock.advance(400); Clock.check(); return 'done'" << QString()
        << QVariant(QStringLiteral("done"));
    QTest::newRow("501 ms under 500 stops only the callee")
        << "Clock.advance(501); Clock.check(); return 'done'"
        << QString("Used too much CPU time") << QVariant(QStringLiteral("Used too much CPU time"));
}

// A program called synchronously is judged on its own slice, and the caller, resumed after it,
// on the slice that the resume began.
void tst_WatchdogProgram::calledProgramIsTimedByItsOwnSlice()
{
    QFETCH(QString, callee);
    QFETCH(QString, calleeException);
    QFETCH(QVariant, callerResult);
    TimeBase::setTestClock([] { return TestClock::s_seconds.load(); });
    const auto restore = qScopeGuard([] { TimeBase::resetTestClock(); });
    Programs programs;
    TestClock clock;
    Program *called = programs.program(QStringLiteral("Callee"), { callee });
    Program *caller = programs.program(
        QStringLiteral("Caller"),
        { QStringLiteral("Clock.advance(300); Clock.check()"),
          QStringLiteral("const r = Automation.run('Callee', true, [])"),
          QStringLiteral("Clock.advance(450); Clock.check()"),
          QStringLiteral("return r.exception || r.result") });
    called->setTimeout(500);
    caller->setTimeout(500);
    giveClock(called, &clock);
    giveClock(caller, &clock);
    QSignalSpy calleeStopped(called, &Program::stopped);
    QSignalSpy callerStopped(caller, &Program::stopped);
    caller->start();
    QVERIFY(callerStopped.wait(20000));
    const ProgramResult result = callerStopped.first().first().value<ProgramResult>();
    QCOMPARE(result.exception, QString());
    QCOMPARE(result.result, callerResult);
    QCOMPARE(calleeStopped.count(), 1);
    QCOMPARE(calleeStopped.first().first().value<ProgramResult>().exception, calleeException);
}

QTEST_MAIN(tst_WatchdogProgram)

#include "tst_watchdogprogram.moc"
