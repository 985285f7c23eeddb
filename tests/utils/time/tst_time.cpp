/*
 * Tests the conversion between seconds since the epoch and text, calendar fields and durations,
 * then the process start time and the script timeouts. The same program is run in two time zones,
 * so expectations that depend on the zone are chosen by berlin() or built with local(). Clock
 * tests replace the clock of TimeBase, and cleanup() takes it away again. Timeout tests let a
 * QJSEngine record its calls in a global property, which is read back from C++ while the event
 * loop runs.
 */
#include "zel/serialize/timebase.h"
#include "zel/utils/timeutils.h"

#include <QJSEngine>
#include <QTest>

#include <chrono>
#include <cmath>

using namespace zel;

// Runs under TZ=Europe/Berlin (tst_time) and TZ=UTC (tst_time_utc).
class tst_Time : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void isoTexts_data();
    void isoTexts();
    void millisecondsAgainstChrono();
    void calendarFields();
    void durations_data();
    void durations();
    void parseTime_data();
    void parseTime();
    void startTimeAndNow();
    void setTimeoutCallsOnceInOrder();
    void setTimeoutRefusals();
    void setDateTimeChangesNothing();

private:
    static bool berlin() { return qgetenv("TZ") != "UTC"; }
    // Seconds since the epoch of a local date-time.
    static double local(int y, int mo, int d, int h, int mi, int s, int ms = 0)
    {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms)).toMSecsSinceEpoch() * 0.001;
    }
};

// berlin() takes every zone other than UTC for Berlin, so another value of TZ is refused here. A
// failure in initTestCase() keeps the test functions from running.
void tst_Time::initTestCase()
{
    const QByteArray tz = qgetenv("TZ");
    QVERIFY2(tz == "UTC" || tz == "Europe/Berlin", tz.constData());
}

void tst_Time::cleanup()
{
    // The clock in startTimeAndNow() reads a local variable by reference, so it has to be replaced
    // once that function has ended, even after a failure.
    TimeBase::setTestClock({});
}

void tst_Time::isoTexts_data()
{
    QTest::addColumn<double>("time");
    QTest::addColumn<QString>("berlinText");
    QTest::addColumn<QString>("utcText");
    QTest::addColumn<bool>("millis");

    QTest::newRow("epoch, millis") << 0.0 << "1970-01-01T01:00:00.000+01:00"
                                   << "1970-01-01T00:00:00.000Z" << true;
    QTest::newRow("epoch") << 0.0 << "1970-01-01T01:00:00+01:00" << "1970-01-01T00:00:00Z"
                           << false;
    QTest::newRow("summer, millis rounded")
            << 1751364245.5899 << "2025-07-01T12:04:05.590+02:00" << "2025-07-01T10:04:05.590Z"
            << true;
    // Cutting off instead of rounding would print .149. The offset is +01:00 although it is July,
    // because Germany had no summer time in 1978.
    QTest::newRow("a hair below a whole millisecond")
            << 268848248.150 << "1978-07-09T17:04:08.150+01:00" << "1978-07-09T16:04:08.150Z"
            << true;
    // 59999.6 ms rounds to 60000 ms. The carry must reach the minute, even though this format
    // prints no milliseconds.
    QTest::newRow("rounds up into the next second")
            << 59.9996 << "1970-01-01T01:01:00+01:00" << "1970-01-01T00:01:00Z" << false;
    // Half a second before the epoch belongs to the previous second: 59.500, not a negative
    // fraction of second 0.
    QTest::newRow("before the epoch") << -0.5 << "1970-01-01T00:59:59.500+01:00"
                                      << "1969-12-31T23:59:59.500Z" << true;
}

void tst_Time::isoTexts()
{
    QFETCH(double, time);
    QFETCH(QString, berlinText);
    QFETCH(QString, utcText);
    QFETCH(bool, millis);
    const QString text = millis ? Time::toStringMillis(time) : Time::toString(time);
    QCOMPARE(text, berlin() ? berlinText : utcText);
    // The text carries its offset, so reading it back gives the same instant in both zones, to the
    // nearest millisecond: 1751364245.5899 comes back as 1751364245.590.
    QCOMPARE(Time::parseTime(Time::toStringMillis(time)), std::round(time * 1000) / 1000);
}

// Whole milliseconds k, as k / 1000.0 seconds, printed as std::chrono prints k itself: UTC
// date, time of day and milliseconds; the local offset is checked apart.
void tst_Time::millisecondsAgainstChrono()
{
    using namespace std::chrono;
    // Collects the mismatches, so that one failure message can show several of them.
    QStringList wrong;
    const auto check = [&wrong](qint64 k) {
        const sys_time<milliseconds> at { milliseconds(k) };
        // Splits the instant into a whole day, which gives the date, and the rest, which gives the
        // time of day.
        const auto day = floor<days>(at);
        const year_month_day date { day };
        const hh_mm_ss<milliseconds> clock { at - day };
        const QString expected = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                                         .arg(int(date.year()), 4, 10, QLatin1Char('0'))
                                         .arg(unsigned(date.month()), 2, 10, QLatin1Char('0'))
                                         .arg(unsigned(date.day()), 2, 10, QLatin1Char('0'))
                                         .arg(clock.hours().count(), 2, 10, QLatin1Char('0'))
                                         .arg(clock.minutes().count(), 2, 10, QLatin1Char('0'))
                                         .arg(clock.seconds().count(), 2, 10, QLatin1Char('0'))
                                         .arg(clock.subseconds().count(), 3, 10, QLatin1Char('0'));
        // Parsed with its offset and moved to UTC, the text can be compared with the same expected
        // string in both zones.
        const QDateTime utc = QDateTime::fromString(Time::toStringMillis(double(k) / 1000.0),
                                                    Qt::ISODateWithMs)
                                      .toUTC();
        const QString printed = utc.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
        // At most five mismatches are kept to hold the message short; the checks themselves go on.
        if (printed != expected && wrong.size() < 5)
            wrong.append(QStringLiteral("%1: %2, not %3").arg(k).arg(printed, expected));
    };
    // 10,000 time stamps spread over fifty years, each with its own millisecond digits, and the
    // time stamp the fault was found with.
    quint64 state = 88172645463325252ull;
    for (int i = 0; i < 9999; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // The remainder is taken while the value is unsigned and so cannot be negative. It spans
        // 18262 days, and the offset moves the start to 1980-01-01 UTC.
        check(qint64(state % 1577836800000ull) + 315532800000);
    }
    check(268848248150);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1String("; "))));
    // The text carries the local offset of that instant.
    const QString text = Time::toStringMillis(268848248.150);
    // "+01:00" takes the last 6 characters, "Z" the last one.
    QCOMPARE(text.right(berlin() ? 6 : 1), berlin() ? QStringLiteral("+01:00") : "Z");
}

void tst_Time::calendarFields()
{
    const double t = local(2025, 3, 14, 9, 5, 3, 250);
    QCOMPARE(Time::toStringForFilename(t), QStringLiteral("20250314_090503"));
    QCOMPARE(Time::toStringForFilename(local(2025, 3, 14, 21, 0, 0)),
             QStringLiteral("20250314_210000"));
    QCOMPARE(Time::toStringFmt(QStringLiteral("dd.MM.yyyy HH:mm"), t),
             QStringLiteral("14.03.2025 09:05"));
    const QVariantMap fields = Time::expand(t);
    const QVariantMap expected = {
        { "year", 2025 }, { "month", 3 },  { "day", 14 },   { "hour", 9 },
        { "minute", 5 },  { "second", 3 }, { "msec", 250 },
    };
    QCOMPARE(fields, expected);
    // QVariant can compare numbers of different types as equal, so the map comparison alone would
    // not show that month is an int.
    QCOMPARE(fields.value("month").typeId(), QMetaType::Int);
    QCOMPARE(localDateTimeFromSeconds(t).time(), QTime(9, 5, 3, 250));
    // To the nearest millisecond.
    QCOMPARE(localDateTimeFromSeconds(0.0019).time().msec(), 2);
    // 1.9 ms became 2 above and 1.4 ms becomes 1 here; cutting off would give 1 for both.
    QCOMPARE(localDateTimeFromSeconds(0.0014).time().msec(), 1);

    // The offset belongs to the instant passed in, not to today: in Berlin 3600 s in January and
    // 7200 s in July.
    QCOMPARE(Time::localTimeOffset(local(2025, 1, 15, 12, 0, 0)), berlin() ? 3600.0 : 0.0);
    QCOMPARE(Time::localTimeOffset(local(2025, 7, 15, 12, 0, 0)), berlin() ? 7200.0 : 0.0);
}

void tst_Time::durations_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << "00:00:00";
    // 1 * 3600 + 2 * 60 + 5 = 3725.
    QTest::newRow("hour minute second") << 3725 << "01:02:05";
    QTest::newRow("negative") << -5 << "-00:00:05";
    // Hours do not wrap into days, and the field grows beyond two digits.
    QTest::newRow("hundred hours") << 360000 << "100:00:00";
}

void tst_Time::durations()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(Time::secondsToString(seconds), text);
}

void tst_Time::parseTime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected"); // NaN: refused
    const double nan = std::nan("");
    QTest::newRow("UTC") << "2025-03-14T08:26:53.589Z" << 1741940813.589;
    QTest::newRow("explicit offset") << "2025-03-14T09:26:53.589+01:00" << 1741940813.589;
    QTest::newRow("whole seconds") << "2025-03-14T08:26:53Z" << 1741940813.0;
    // Without an offset the text is local time. 09:26:53 is 08:26:53 UTC in Berlin, but stays
    // 09:26:53 in the UTC run, which is 3600 s later.
    QTest::newRow("local") << "2025-03-14T09:26:53" << (berlin() ? 1741940813.0 : 1741944413.0);
    QTest::newRow("empty") << "" << nan;
    QTest::newRow("not a time") << "yesterday" << nan;
    QTest::newRow("month 13") << "2025-13-01T00:00:00Z" << nan;
    QTest::newRow("German date") << "14.03.2025 09:26" << nan;
}

void tst_Time::parseTime()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    const double parsed = Time::parseTime(text);
    // A refused text gives NaN. If a number comes back instead, the failure message shows it.
    if (std::isnan(expected))
        QVERIFY2(std::isnan(parsed), qPrintable(QString::number(parsed)));
    else
        QCOMPARE(parsed, expected);
}

void tst_Time::startTimeAndNow()
{
    double clock = 1000.25;
    // The test clock must be in place before the first startTime(), which fixes the start for the
    // whole process. A call to it in an earlier test function would fix the start to the real
    // clock.
    TimeBase::setTestClock([&clock] { return clock; });
    const double start = Time::startTime(); // first call in this process: fixed now
    QCOMPARE(start, 1000.25);
    QCOMPARE(Time::sinceStart(start), 0.0);
    QCOMPARE(Time::now(), TimeBase::now());
    clock = 1010.25;
    TimeBase::setTestClock([&clock] { return clock; });
    // 1010.25 - 1000.25; without an argument the current time of the clock is used.
    QCOMPARE(Time::sinceStart(), 10.0);
    QCOMPARE(Time::startTime(), start);
    Time time; // a singleton made later does not move the start
    QCOMPARE(Time::startTime(), start);
}

void tst_Time::setTimeoutCallsOnceInOrder()
{
    QJSEngine engine;
    Time time;
    engine.globalObject().setProperty("calls", engine.newArray());
    const QJSValue first = engine.evaluate("(function() { calls.push('first') })");
    const QJSValue second = engine.evaluate("(function() { calls.push('second') })");
    const QJSValue third = engine.evaluate("(function() { calls.push('third') })");
    const QJSValue cleared = engine.evaluate("(function() { calls.push('cleared') })");
    const auto calls = [&engine] {
        return engine.globalObject().property("calls").toVariant().toStringList();
    };

    // The delays are chosen so that the order of firing, 0, 20 and 40 ms, is the reverse of the
    // order of the calls. An implementation that simply queued the functions would fail.
    const int id1 = time.setTimeout(first, 40);
    const int id2 = time.setTimeout(second, 20);
    const int id3 = time.setTimeout(third, 0);
    const int id4 = time.setTimeout(cleared, 30);
    QVERIFY(id1 && id2 && id3 && id4);
    time.clearTimeout(id4);
    // Even a delay of 0 has to wait for the event loop, which has not run yet.
    QCOMPARE(calls(), QStringList()); // never during setTimeout itself

    QTRY_COMPARE(calls(), QStringList({ "third", "second", "first" }));
    // Qt timers repeat: by the time a later call has fired, the earlier ones would have run again.
    const QJSValue marker = engine.evaluate("(function() { calls.push('marker') })");
    // 60 ms is longer than each of the earlier delays, so a timer that was not stopped after its
    // first call would have added entries before the marker.
    time.setTimeout(marker, 60);
    QTRY_COMPARE(calls().size(), 4);
    QCOMPARE(calls(), QStringList({ "third", "second", "first", "marker" }));
}

void tst_Time::setTimeoutRefusals()
{
    QJSEngine engine;
    Time time;
    engine.globalObject().setProperty("calls", 0);
    const QJSValue marker = engine.evaluate("(function() { calls++ })");
    QTest::ignoreMessage(QtWarningMsg, "QObject::startTimer: Timers cannot have negative intervals");
    // An id of 0 means that no timer was started, and the marker must not be called for it.
    QCOMPARE(time.setTimeout(marker, -1), 0);

    // A value that cannot be called is not refused: it gets a real id, and its timer fires without
    // effect.
    const int notCallable = time.setTimeout(engine.evaluate("42"), 0);
    QVERIFY(notCallable != 0);
    // Due 10 ms later than the timer before it. Once the marker has been counted, notCallable has
    // therefore fired and its id is no longer in use.
    time.setTimeout(marker, 10);
    QTRY_COMPARE(engine.globalObject().property("calls").toInt(), 1);

    // Clearing an id that has already fired: Qt's warning, nothing else.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("QObject::killTimer.*not valid")));
    time.clearTimeout(notCallable);
    QCOMPARE(engine.globalObject().property("calls").toInt(), 1);
}

void tst_Time::setDateTimeChangesNothing()
{
    const QDateTime before = QDateTime::currentDateTime();
    Time::setDateTime(2030, 1, 1, 0, 0, 0);
    // Had the call taken effect, the system clock would now show 2030.
    QVERIFY(QDateTime::currentDateTime().date().year() < 2030);
    QVERIFY(before.isValid());
}

// Timers and QTRY_COMPARE need an event loop but no window system, so a QCoreApplication is
// enough.
QTEST_GUILESS_MAIN(tst_Time)
#include "tst_time.moc"
