/*
 * Drives a timer through its two properties and counts its signals with QSignalSpy. Each test owns
 * a fresh timer and spy, so the order of the tests does not matter. Triggers arrive only while the
 * event loop runs, which QTRY_VERIFY, wait() and processEvents() take care of.
 */
#include "zel/utils/precisetimer.h"

#include <QSignalSpy>
#include <QTest>

using namespace zel;

class tst_PreciseTimer : public QObject
{
    Q_OBJECT

private slots:
    void initialState();
    void equalValuesEmitNothing();
    void triggersWhileRunning();
    void intervalChangeRestarts();
};

void tst_PreciseTimer::initialState()
{
    PreciseTimer timer;
    QCOMPARE(timer.interval(), 0);
    QVERIFY(!timer.running());
}

void tst_PreciseTimer::equalValuesEmitNothing()
{
    PreciseTimer timer;
    QSignalSpy interval(&timer, &PreciseTimer::intervalChanged);
    QSignalSpy running(&timer, &PreciseTimer::runningChanged);
    timer.setInterval(0);
    timer.setRunning(false);
    QCOMPARE(interval.size(), 0);
    QCOMPARE(running.size(), 0);
    timer.setInterval(1000);
    timer.setInterval(1000);
    // The interval went 0, 1000, 1000 and so signalled once; running goes false, true, true and
    // must do the same.
    timer.setRunning(true);
    timer.setRunning(true);
    QCOMPARE(interval.size(), 1);
    QCOMPARE(running.size(), 1);
    timer.setRunning(false);
    QCOMPARE(running.size(), 2);
    QVERIFY(!timer.running());
}

void tst_PreciseTimer::triggersWhileRunning()
{
    PreciseTimer timer;
    timer.setInterval(5);
    QSignalSpy triggered(&timer, &PreciseTimer::triggered);
    timer.setRunning(true);
    QTRY_VERIFY(triggered.size() >= 3); // repeats
    timer.setRunning(false);
    const int count = triggered.size();
    // Delivers whatever was still queued at the stop, so that a late trigger would raise the
    // count.
    QCoreApplication::processEvents();
    QCOMPARE(triggered.size(), count);
}

void tst_PreciseTimer::intervalChangeRestarts()
{
    PreciseTimer timer;
    timer.setInterval(60000);
    timer.setRunning(true);
    QSignalSpy triggered(&timer, &PreciseTimer::triggered);
    // With 60000 ms still in force, the wait of 10000 ms would run out.
    timer.setInterval(20);
    QVERIFY(timer.running());
    // The next trigger follows the new interval, not the minute of the old one.
    QVERIFY(triggered.wait(10000));
}

QTEST_GUILESS_MAIN(tst_PreciseTimer)
#include "tst_precisetimer.moc"
