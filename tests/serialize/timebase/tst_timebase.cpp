#include "zel/serialize/timebase.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QtTest>

#include <cmath>

using zel::TimeBase;

namespace {

// Ends the current event-loop pass: delivers the queued call that drops the cached time.
void nextPass()
{
    QCoreApplication::processEvents();
}

// Within double precision: at present-day magnitudes one ulp of the seconds is about 0.2 µs.
bool isWholeMillisecond(double seconds)
{
    const double ms = seconds * 1000.0;
    return std::abs(ms - std::round(ms)) < 1e-3;
}

} // namespace

class tst_TimeBase : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void oneReadingPerPass();
    void handlersOfOnePassShareItsTime();
    void nestedLoopEndsThePass();
    void waitingPassReadsTheClockAfresh();
    void passesEndAfterAnyStretchWithoutReadings_data();
    void passesEndAfterAnyStretchWithoutReadings();
    void systemClockIsUnixTimeInMilliseconds();
    void testClockRoundsToMilliseconds_data();
    void testClockRoundsToMilliseconds();
    void clockSteppingBackIsReported();
    void monotonicClockIgnoresWallClockSteps();
    void monotonicClockFollowsALoneTestClock();
    void replacingTheClockDropsTheCachedValue();
    void freeFunctionMatches();
};

void tst_TimeBase::init()
{
    TimeBase::resetTestClock();
    nextPass();
}

void tst_TimeBase::cleanup()
{
    TimeBase::resetTestClock();
    nextPass();
}

void tst_TimeBase::oneReadingPerPass()
{
    double clock = 1000.0;
    int readings = 0;
    TimeBase::setTestClock([&] {
        ++readings;
        return clock;
    });

    QCOMPARE(TimeBase::now(), 1000.0);
    clock = 1000.25; // time passes within the pass: callers still see one stamp
    QCOMPARE(TimeBase::now(), 1000.0);
    QCOMPARE(TimeBase::now(), 1000.0);
    QCOMPARE(readings, 1);

    nextPass();
    QCOMPARE(TimeBase::now(), 1000.25);
    QCOMPARE(TimeBase::now(), 1000.25);
    QCOMPARE(readings, 2);

    // Queued work is handled in a later pass and reads that pass's time, whether it was queued
    // before or after the first call of the pass that queued it.
    clock = 1001.0;
    nextPass();
    double seenBefore = 0;
    double seenAfter = 0;
    auto *app = QCoreApplication::instance();
    QMetaObject::invokeMethod(
        app, [&] { seenBefore = TimeBase::now(); }, Qt::QueuedConnection);
    QCOMPARE(TimeBase::now(), 1001.0);
    QMetaObject::invokeMethod(
        app, [&] { seenAfter = TimeBase::now(); }, Qt::QueuedConnection);
    clock = 1002.0;
    nextPass();
    QCOMPARE(seenBefore, 1002.0);
    QCOMPARE(seenAfter, 1002.0);
    QCOMPARE(TimeBase::now(), 1002.0);
}

void tst_TimeBase::handlersOfOnePassShareItsTime()
{
    double clock = 2000.0;
    TimeBase::setTestClock([&] { return clock; });
    nextPass();
    double seenQueued = 0;
    double seenTimer = 0;
    double seenNextPass = 0;
    auto *app = QCoreApplication::instance();
    QMetaObject::invokeMethod(
        app,
        [&] {
            seenQueued = TimeBase::now();
            clock = 2000.5;
            QMetaObject::invokeMethod(
                app, [&] { seenNextPass = TimeBase::now(); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    // A timer of its own, not a queued call: its event comes from another source of the loop.
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, app, [&] { seenTimer = TimeBase::now(); });
    timer.start(0);
    QTRY_VERIFY(seenTimer != 0 && seenNextPass != 0);
    QCOMPARE(seenQueued, 2000.0);
    QCOMPARE(seenTimer, 2000.0);
    QCOMPARE(seenNextPass, 2000.5);
}

void tst_TimeBase::nestedLoopEndsThePass()
{
    double clock = 3000.0;
    TimeBase::setTestClock([&] { return clock; });
    nextPass();
    double before = 0;
    double inside = 0;
    double after = 0;
    QTimer::singleShot(0, QCoreApplication::instance(), [&] {
        before = TimeBase::now();
        clock = 3001.0;
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            inside = TimeBase::now();
            clock = 3002.0;
            loop.quit();
        });
        loop.exec();
        after = TimeBase::now();
    });
    QTRY_VERIFY(after != 0);
    QCOMPARE(before, 3000.0);
    QCOMPARE(inside, 3001.0);
    QCOMPARE(after, 3002.0);
}

void tst_TimeBase::waitingPassReadsTheClockAfresh()
{
    // A pass that may wait for events starts afresh, also when the caller read the time just
    // before it.
    double clock = 4000.0;
    TimeBase::setTestClock([&] { return clock; });
    QCOMPARE(TimeBase::now(), 4000.0);
    clock = 4000.25;
    double seen = 0;
    QTimer::singleShot(0, QCoreApplication::instance(), [&] { seen = TimeBase::now(); });
    QElapsedTimer waited;
    waited.start();
    while (seen == 0 && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCOMPARE(seen, 4000.25);
}

void tst_TimeBase::passesEndAfterAnyStretchWithoutReadings_data()
{
    QTest::addColumn<int>("unusedPasses");
    QTest::addColumn<QString>("end");
    for (const int passes : { 0, 1, 2, 15, 16, 17, 40 }) {
        for (const char *end : { "pass", "waiting pass", "nested loop" })
            QTest::addRow("%d unused, %s", passes, end) << passes << QString::fromLatin1(end);
    }
}

// However long the loop ran without anyone reading the time, the next reading is held for its
// pass only: the pass after it, of whatever kind, reads the clock again.
void tst_TimeBase::passesEndAfterAnyStretchWithoutReadings()
{
    QFETCH(int, unusedPasses);
    QFETCH(QString, end);
    double clock = 6000.0;
    int readings = 0;
    TimeBase::setTestClock([&] {
        ++readings;
        return clock;
    });
    QCOMPARE(TimeBase::now(), 6000.0);
    nextPass();
    for (int i = 0; i < unusedPasses; ++i) {
        nextPass();
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 0);
    }
    clock = 6001.0;
    QCOMPARE(TimeBase::now(), 6001.0);
    clock = 6002.0;
    QCOMPARE(TimeBase::now(), 6001.0);
    QCOMPARE(readings, 2);

    double seen = 0;
    if (end == QLatin1String("pass")) {
        nextPass();
        seen = TimeBase::now();
    } else if (end == QLatin1String("waiting pass")) {
        QTimer::singleShot(0, QCoreApplication::instance(), [&] { seen = TimeBase::now(); });
        QElapsedTimer waited;
        waited.start();
        while (seen == 0 && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    } else {
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            seen = TimeBase::now();
            loop.quit();
        });
        loop.exec();
    }
    QCOMPARE(seen, 6002.0);
    QCOMPARE(readings, 3);
    clock = 6003.0;
    nextPass();
    QCOMPARE(TimeBase::now(), 6003.0);
    QCOMPARE(TimeBase::now(), 6003.0);
    QCOMPARE(readings, 4);
}

void tst_TimeBase::systemClockIsUnixTimeInMilliseconds()
{
    QVERIFY(!TimeBase::hasTestClock());
    double previous = 0;
    for (int pass = 0; pass < 3; ++pass) {
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const double stamp = TimeBase::now();
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        QVERIFY2(stamp >= before * 0.001 && stamp <= after * 0.001,
                 qPrintable(QString::number(stamp, 'f', 6)));
        QVERIFY(isWholeMillisecond(stamp));
        QVERIFY(stamp >= previous);
        // Seconds since 1970-01-01 00:00:00 UTC, not local time.
        const QDateTime asDate
            = QDateTime::fromMSecsSinceEpoch(std::llround(stamp * 1000.0), QTimeZone::utc());
        QVERIFY(qAbs(asDate.msecsTo(QDateTime::currentDateTimeUtc())) < 60000);
        previous = stamp;
        nextPass();
    }
}

void tst_TimeBase::testClockRoundsToMilliseconds_data()
{
    QTest::addColumn<double>("clock");
    QTest::addColumn<double>("expected");

    QTest::newRow("whole-ms") << 12.345 << 12.345;
    QTest::newRow("below-half") << 12.3454 << 12.345;
    QTest::newRow("above-half") << 12.3456 << 12.346;
    QTest::newRow("epoch") << 0.0 << 0.0;
    QTest::newRow("before-epoch") << -1.0006 << -1.001;
    QTest::newRow("present-day") << 1765990000.1234 << 1765990000.123;
}

void tst_TimeBase::testClockRoundsToMilliseconds()
{
    QFETCH(double, clock);
    QFETCH(double, expected);
    TimeBase::setTestClock([clock] { return clock; });
    const double stamp = TimeBase::now();
    QCOMPARE(stamp, expected);
    QVERIFY(isWholeMillisecond(stamp));
}

void tst_TimeBase::clockSteppingBackIsReported()
{
    // Callers decide what a step back means; the time base hands it on unchanged.
    double clock = 500.0;
    TimeBase::setTestClock([&] { return clock; });
    QCOMPARE(TimeBase::now(), 500.0);
    clock = 499.5;
    nextPass();
    QCOMPARE(TimeBase::now(), 499.5);
}

void tst_TimeBase::replacingTheClockDropsTheCachedValue()
{
    const double systemStamp = TimeBase::now();
    QVERIFY(systemStamp > 1.0e9);

    double clock = 10.0;
    TimeBase::setTestClock([&] { return clock; });
    QVERIFY(TimeBase::hasTestClock());
    QCOMPARE(TimeBase::now(), 10.0); // same pass, yet the new clock is read at once
    clock = 20.0;
    QCOMPARE(TimeBase::now(), 10.0);
    nextPass();
    QCOMPARE(TimeBase::now(), 20.0);

    TimeBase::resetTestClock();
    QVERIFY(!TimeBase::hasTestClock());
    const double back = TimeBase::now();
    QVERIFY(back >= systemStamp);
    QVERIFY(back - systemStamp < 60.0);

    // An empty function is the same as a reset.
    TimeBase::setTestClock([] { return 1.0; });
    TimeBase::setTestClock({});
    QVERIFY(!TimeBase::hasTestClock());
    QVERIFY(TimeBase::now() >= systemStamp);
}

void tst_TimeBase::monotonicClockIgnoresWallClockSteps()
{
    // The system clocks: the monotonic one runs on its own scale and keeps its pace.
    const double systemStart = TimeBase::readMonotonic();
    QCOMPARE(TimeBase::monotonic(), TimeBase::monotonic());
    QVERIFY(TimeBase::readMonotonic() >= systemStart);

    double wall = 1'800'000'000.0;
    double mono = 50.0;
    int monoReadings = 0;
    TimeBase::setTestClock([&] { return wall; },
                           [&] {
                               ++monoReadings;
                               return mono;
                           });
    QCOMPARE(TimeBase::monotonic(), 50.0);
    mono = 50.25;
    QCOMPARE(TimeBase::monotonic(), 50.0); // one reading per pass, as now()
    QCOMPARE(monoReadings, 1);
    QCOMPARE(TimeBase::readMonotonic(), 50.25);

    // The wall clock is set back an hour while the monotonic clock runs on.
    wall -= 3600.0;
    mono = 51.0;
    nextPass();
    QCOMPARE(TimeBase::now(), 1'800'000'000.0 - 3600.0);
    QCOMPARE(TimeBase::monotonic(), 51.0);

    TimeBase::resetTestClock();
    const double back = TimeBase::monotonic();
    QVERIFY(back >= systemStart);
    QVERIFY(back - systemStart < 60.0);
}

void tst_TimeBase::monotonicClockFollowsALoneTestClock()
{
    // Tests that only move their one clock forward move what decides on the monotonic clock.
    double clock = 1000.0;
    TimeBase::setTestClock([&] { return clock; });
    QCOMPARE(TimeBase::monotonic(), 1000.0);
    clock = 1000.0004;
    nextPass();
    QCOMPARE(TimeBase::monotonic(), 1000.0);
    clock = 1002.5;
    QCOMPARE(TimeBase::readMonotonic(), 1002.5);
}

void tst_TimeBase::freeFunctionMatches()
{
    TimeBase::setTestClock([] { return 42.5; });
    QCOMPARE(zel::now(), 42.5);
    QCOMPARE(zel::now(), TimeBase::now());
}

QTEST_GUILESS_MAIN(tst_TimeBase)

#include "tst_timebase.moc"
