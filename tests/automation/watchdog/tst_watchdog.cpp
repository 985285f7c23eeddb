#include <zel/automation/watchdog.h>
#include <zel/serialize/timebase.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <atomic>
#include <cstring>
#include <memory>

#include <pthread.h>

using namespace zel;

namespace {

// The time base's test clock, in seconds; read by the watchdog's thread as well.
std::atomic<double> s_clock { 1000.0 };
std::atomic<int> s_interruptSerial { 0 };

void advanceMs(double ms)
{
    s_clock = s_clock + ms / 1000.0;
}

struct Run : ScriptInterruptible
{
    std::atomic<int> interrupts { 0 };
    std::atomic<int> serial { 0 }; // order of the first interruption among all runs
    // Written by the first interruption before it counts: a test that has seen the count reads
    // the name that came with it.
    QByteArray threadName;
    std::atomic<bool> claimed { false };

    void interrupt() override
    {
        if (!claimed.exchange(true)) {
            serial = ++s_interruptSerial;
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            threadName = name;
        }
        ++interrupts;
    }
};

int watchdogThreads()
{
    int count = 0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "ScriptWatchdog")
            ++count;
    }
    return count;
}

int runChild(const char *mode)
{
    Run a;
    Run b;
    Watchdog watchdog;
    if (std::strcmp(mode, "pop-other") == 0) {
        watchdog.push(&a, 500);
        watchdog.push(&b, 500);
        watchdog.pop(&a);
    } else {
        watchdog.pop(&a);
    }
    return 0; // not reached
}

} // namespace

class tst_Watchdog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void nestedSliceIsTimedOnItsOwn();
    void slicesOverTheirLimitsAreInterruptedOutermostFirst();
    void limitIsStrict_data();
    void limitIsStrict();
    void limitOfZeroOrBelowStopsAtFirstTick_data();
    void limitOfZeroOrBelowStopsAtFirstTick();
    void newSliceRestartsClock();
    void threadLivesWithWatchdog();
    void popAssertions_data();
    void popAssertions();
};

void tst_Watchdog::initTestCase()
{
    // Set before any watchdog thread reads the clock.
    TimeBase::setTestClock([] { return s_clock.load(); });
}

void tst_Watchdog::cleanupTestCase()
{
    TimeBase::resetTestClock();
}

void tst_Watchdog::init()
{
    s_clock = 1000.0;
    s_interruptSerial = 0;
}

// Run B was resumed inside run A's slice: B is charged from its own start, and A's clock stands
// still while B runs, so neither pays for the other.
void tst_Watchdog::nestedSliceIsTimedOnItsOwn()
{
    Run a;
    Run b;
    Watchdog watchdog;
    watchdog.push(&a, 500);
    advanceMs(300);
    watchdog.push(&b, 500);
    advanceMs(400); // 700 ms since A began, 400 ms of B
    watchdog.checkAlive();
    QCOMPARE(a.interrupts.load(), 0);
    QCOMPARE(b.interrupts.load(), 0);

    advanceMs(101);
    QTRY_VERIFY(b.interrupts > 0); // the watchdog's own 100 ms check
    QCOMPARE(b.threadName, QByteArray("ScriptWatchdog"));
    QCOMPARE(a.interrupts.load(), 0);

    // A continues where it stood: 300 ms used, 200 ms left.
    watchdog.pop(&b);
    advanceMs(200);
    watchdog.checkAlive();
    QCOMPARE(a.interrupts.load(), 0);
    advanceMs(1);
    watchdog.checkAlive();
    QVERIFY(a.interrupts > 0);
    watchdog.pop(&a);

    // The check removes nothing and an empty stack is never charged.
    const int beforeA = a.interrupts;
    const int beforeB = b.interrupts;
    advanceMs(10000);
    watchdog.checkAlive();
    QCOMPARE(a.interrupts.load(), beforeA);
    QCOMPARE(b.interrupts.load(), beforeB);
}

void tst_Watchdog::slicesOverTheirLimitsAreInterruptedOutermostFirst()
{
    Run a;
    Run b;
    Run idle;
    Watchdog watchdog;
    watchdog.push(&a, 500);
    advanceMs(501); // over before any check saw it
    watchdog.push(&b, 500);
    advanceMs(501);
    watchdog.checkAlive();
    QCOMPARE(a.serial.load(), 1);
    QCOMPARE(b.serial.load(), 2);
    QCOMPARE(idle.interrupts.load(), 0);
    watchdog.pop(&b);
    watchdog.pop(&a);
}

void tst_Watchdog::limitIsStrict_data()
{
    QTest::addColumn<int>("timeout");
    QTest::addColumn<int>("elapsed");
    QTest::addColumn<bool>("interrupted");
    QTest::newRow("at-limit") << 500 << 500 << false;
    QTest::newRow("past-limit") << 500 << 501 << true;
    // A limit of 0 or below holds at the first check, even one in the instant the slice began.
    QTest::newRow("zero-at-start") << 0 << 0 << true;
    QTest::newRow("zero-after-1ms") << 0 << 1 << true;
    QTest::newRow("negative-at-start") << -1 << 0 << true;
}

void tst_Watchdog::limitIsStrict()
{
    QFETCH(int, timeout);
    QFETCH(int, elapsed);
    QFETCH(bool, interrupted);
    Run run;
    Watchdog watchdog;
    watchdog.push(&run, timeout);
    advanceMs(elapsed);
    watchdog.checkAlive();
    QCOMPARE(run.interrupts > 0, interrupted);
    watchdog.pop(&run);
}

void tst_Watchdog::limitOfZeroOrBelowStopsAtFirstTick_data()
{
    QTest::addColumn<int>("timeout");
    QTest::newRow("zero") << 0;
    QTest::newRow("minus-one") << -1;
}

// On the monotonic clock, as in a program run: a check that comes right after the slice began,
// within the same millisecond, must already stop it.
void tst_Watchdog::limitOfZeroOrBelowStopsAtFirstTick()
{
    QFETCH(int, timeout);
    TimeBase::resetTestClock();
    const auto restore
        = qScopeGuard([] { TimeBase::setTestClock([] { return s_clock.load(); }); });
    Run run;
    {
        Watchdog watchdog;
        watchdog.push(&run, timeout);
        watchdog.checkAlive();
        QCOMPARE(run.interrupts.load(), 1);
        QTRY_VERIFY(run.interrupts > 1); // and again at the watchdog's own tick
        watchdog.pop(&run);
    }
}

// A run that waits before its limit starts a new measurement with each resume.
void tst_Watchdog::newSliceRestartsClock()
{
    Run run;
    Watchdog watchdog;
    for (int slice = 0; slice < 5; ++slice) {
        watchdog.push(&run, 500);
        advanceMs(400);
        watchdog.checkAlive();
        watchdog.pop(&run);
        advanceMs(1000); // waiting: no slice is active
        watchdog.checkAlive();
    }
    QCOMPARE(run.interrupts.load(), 0);
    watchdog.push(&run, 500);
    advanceMs(501);
    watchdog.checkAlive();
    QCOMPARE(run.interrupts.load(), 1);
    watchdog.pop(&run);
}

// QThread::wait() returns once the thread has finished its work; the kernel drops the task a
// moment later, hence the waits for the count to reach 0.
void tst_Watchdog::threadLivesWithWatchdog()
{
    QTRY_COMPARE(watchdogThreads(), 0); // the earlier tests' watchdogs are gone
    for (int round = 0; round < 2; ++round) {
        auto watchdog = std::make_unique<Watchdog>();
        QTRY_COMPARE(watchdogThreads(), 1);
        watchdog.reset();
        QTRY_COMPARE(watchdogThreads(), 0);
    }
}

void tst_Watchdog::popAssertions_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("assertion");
    QTest::newRow("empty-stack") << "pop-empty"
                                 << "!m_activeCoroutine.empty()";
    QTest::newRow("other-run-on-top") << "pop-other"
                                      << "actual.userThread == ts";
}

void tst_Watchdog::popAssertions()
{
    QFETCH(QString, mode);
    QFETCH(QString, assertion);
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), { "--child", mode });
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    const QString err = QString::fromUtf8(child.readAllStandardError());
    QVERIFY2(err.contains("ASSERT: \"" + assertion + "\""), qPrintable(err));
}

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        QCoreApplication app(argc, argv);
        return runChild(argv[2]);
    }
    QCoreApplication app(argc, argv);
    tst_Watchdog test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_watchdog.moc"
