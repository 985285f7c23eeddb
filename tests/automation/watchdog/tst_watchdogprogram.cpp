#include "../programtestsupport.h"

#include "zel/automation/userthread.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace zel;
using programtest::Programs;

// The watchdog against a real program run on the real clock: a script that never waits keeps
// the GUI thread until its slice has outlived the program's limit.
class tst_WatchdogProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<ProgramResult>(); }
    void runawayProgramIsStopped();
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

QTEST_MAIN(tst_WatchdogProgram)

#include "tst_watchdogprogram.moc"
