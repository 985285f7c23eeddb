/*
 * Checks the conversion between seconds since 1970 and ISO 8601 text in both directions, called
 * from C++ and from a script engine. Most cases are tables of stamps and exact texts. The results
 * depend on the time zone of the process, which is shared by all cases, so init() puts it back to
 * Berlin before each function and each table row. A case that switches the zone therefore needs no
 * clean-up of its own.
 */
#include "zel/time/timesubr.h"

#include <QJSEngine>
#include <QtTest>

#include <cmath>
#include <ctime>
#include <limits>

using zel::TimeSubr;

namespace {
// NaN equals nothing, itself included, so it marks a failed parse in the tables and is checked
// with std::isnan().
const double kNaN = std::numeric_limits<double>::quiet_NaN();

void setTimeZone(const QByteArray &tz)
{
    // Changing the variable alone is not enough: tzset() makes the C library read it again.
    qputenv("TZ", tz);
    tzset();
}
} // namespace

// CTest runs this with TZ=Europe/Berlin; the fixture pins it anyway and switches zones where
// a case needs another offset.
class tst_TimeSubr : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();

    // Qt Test calls a slot ending in _data first to fill the table, then runs the slot of the same
    // name without the suffix once per row.
    void format_data();
    void format();
    void formatUTC_data();
    void formatUTC();
    void formatFollowsZone_data();
    void formatFollowsZone();
    void formatBadStamps_data();
    void formatBadStamps();
    void formatFarStamps();
    void formatInterval_data();
    void formatInterval();
    void parse_data();
    void parse();
    void parseRoundTrip();
    void dateTimes();
    void scriptObject();
};

void tst_TimeSubr::init()
{
    setTimeZone("Europe/Berlin");
}

void tst_TimeSubr::cleanupTestCase()
{
    setTimeZone("Europe/Berlin");
}

void tst_TimeSubr::format_data()
{
    QTest::addColumn<double>("timestamp");
    QTest::addColumn<QString>("withOffset");
    QTest::addColumn<QString>("local");

    // Berlin is one hour ahead of UTC in winter, so stamp 0 reads 01:00.
    QTest::newRow("epoch") << 0.0 << "1970-01-01T01:00:00+01:00"
                           << "1970-01-01T01:00:00";
    QTest::newRow("summer") << 1719835200.0 << "2024-07-01T14:00:00+02:00"
                            << "2024-07-01T14:00:00";
    // The fraction .999 is cut, not rounded: the text stays at 13:00:00.
    QTest::newRow("winter-fraction-dropped") << 1705320000.999 << "2024-01-15T13:00:00+01:00"
                                             << "2024-01-15T13:00:00";
    // 2024-03-31 00:59:59 UTC is the last second of winter time, one second later it is summer.
    QTest::newRow("before-dst") << 1711846799.0 << "2024-03-31T01:59:59+01:00"
                                << "2024-03-31T01:59:59";
    // The local hour from 02:00 to 03:00 does not exist on this day: one second after 01:59:59
    // comes 03:00:00, and the offset changes with it.
    QTest::newRow("after-dst") << 1711846800.0 << "2024-03-31T03:00:00+02:00"
                               << "2024-03-31T03:00:00";
    // Half a second before 01:00:00 local time. The text shows the second that contains the
    // instant, 00:59:59, and not the next one.
    QTest::newRow("before-epoch") << -86400.5 << "1969-12-31T00:59:59+01:00"
                                  << "1969-12-31T00:59:59";
}

void tst_TimeSubr::format()
{
    QFETCH(double, timestamp);
    QFETCH(QString, withOffset);
    QFETCH(QString, local);
    QCOMPARE(TimeSubr::format(timestamp), withOffset);
    QCOMPARE(TimeSubr::formatLocal(timestamp), local);
}

void tst_TimeSubr::formatUTC_data()
{
    QTest::addColumn<double>("timestamp");
    QTest::addColumn<QString>("expected");

    QTest::newRow("epoch") << 0.0 << "1970-01-01T00:00:00Z";
    QTest::newRow("truncated-not-rounded") << 1.9999 << "1970-01-01T00:00:01Z";
    // This is 23:59:59.500 of the day before, and dropping the milliseconds leaves 23:59:59.
    QTest::newRow("negative-half") << -0.5 << "1969-12-31T23:59:59Z";
    // Minus 0.4 ms becomes 0 ms before any text is made, so the date does not slip into 1969.
    QTest::newRow("sub-millisecond-negative") << -0.0004 << "1970-01-01T00:00:00Z";
    // 2 to the power of 31, the first second that a signed 32-bit count cannot hold.
    QTest::newRow("y2038") << 2147483648.0 << "2038-01-19T03:14:08Z";
    QTest::newRow("far-future") << 32503680000.0 << "3000-01-01T00:00:00Z";
}

void tst_TimeSubr::formatUTC()
{
    QFETCH(double, timestamp);
    QFETCH(QString, expected);
    QCOMPARE(TimeSubr::formatUTC(timestamp), expected);
}

void tst_TimeSubr::formatFollowsZone_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("expected");

    QTest::newRow("new-york") << QByteArray("America/New_York") << "1969-12-31T19:00:00-05:00";
    QTest::newRow("kolkata") << QByteArray("Asia/Kolkata") << "1970-01-01T05:30:00+05:30";
    // An offset of zero is written as Z, not as +00:00.
    QTest::newRow("utc") << QByteArray("UTC") << "1970-01-01T00:00:00Z";
}

void tst_TimeSubr::formatFollowsZone()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, expected);
    setTimeZone(zone);
    QCOMPARE(TimeSubr::format(0), expected);
    // The first 19 characters are the date, the T and the time; what follows is the offset or Z,
    // which formatLocal() leaves out.
    QCOMPARE(TimeSubr::formatLocal(0), expected.left(19));
    QCOMPARE(TimeSubr::formatUTC(0), QStringLiteral("1970-01-01T00:00:00Z"));
}

void tst_TimeSubr::formatBadStamps_data()
{
    QTest::addColumn<double>("timestamp");

    QTest::newRow("nan") << kNaN;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    QTest::newRow("minus-infinity") << -std::numeric_limits<double>::infinity();
    QTest::newRow("huge") << 1e300;
    // 9.3e18 ms is just above the largest qint64, about 9.22e18, though the count of seconds
    // itself would fit.
    QTest::newRow("beyond-int64-ms") << 9.3e15;
}

// Stamps that no date-time can hold give the empty text of an invalid date-time.
void tst_TimeSubr::formatBadStamps()
{
    QFETCH(double, timestamp);
    // QString compares null and empty as equal, so this asks for no text and not for a null
    // string.
    QCOMPARE(TimeSubr::format(timestamp), QString());
    QCOMPARE(TimeSubr::formatLocal(timestamp), QString());
    QCOMPARE(TimeSubr::formatUTC(timestamp), QString());
    QVERIFY(!zel::toLocalDateTime(timestamp).isValid());
    QVERIFY(!zel::toUtcDateTime(timestamp).isValid());
}

// Far from today but still a 64-bit millisecond count: whatever QDateTime makes of it, the
// text (possibly empty) parses back to the same instant or to NaN.
void tst_TimeSubr::formatFarStamps()
{
    // 8.9e15 s is 8.9e18 ms, just inside the qint64 range.
    for (double t : { 1e15, -1e15, 8.9e15, -8.9e15 }) {
        const QString utc = TimeSubr::formatUTC(t);
        // The results are not compared; these two calls just have to return for such stamps.
        TimeSubr::format(t);
        TimeSubr::formatLocal(t);
        const double back = TimeSubr::parse(utc);
        // An exact comparison works because these whole numbers lie below 2 to the power of 53,
        // where a double holds every integer.
        QVERIFY2(std::isnan(back) || back == t, qPrintable(utc));
    }
}

void tst_TimeSubr::formatInterval_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero") << 0 << "00:00:00";
    // 3725 is 1 * 3600 + 2 * 60 + 5.
    QTest::newRow("hms") << 3725 << "01:02:05";
    QTest::newRow("negative") << -3725 << "-01:02:05";
    // Hours are not carried into days; the field simply grows wider than two digits.
    QTest::newRow("hundred-hours") << 360000 << "100:00:00";
    // The magnitude 2147483648 does not fit in an int, so negating the argument as an int would
    // overflow. It is 596523 * 3600 + 14 * 60 + 8.
    QTest::newRow("int-min") << std::numeric_limits<int>::min() << "-596523:14:08";
}

void tst_TimeSubr::formatInterval()
{
    QFETCH(int, seconds);
    QFETCH(QString, expected);
    QCOMPARE(TimeSubr::formatInterval(seconds), expected);
}

void tst_TimeSubr::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected"); // NaN: not a date-time

    QTest::newRow("utc-ms") << "1970-01-01T00:00:01.250Z" << 1.25;
    QTest::newRow("utc") << "2024-07-01T12:00:00Z" << 1719835200.0;
    QTest::newRow("offset") << "2024-07-01T14:00:00+02:00" << 1719835200.0;
    QTest::newRow("offset-kolkata") << "1970-01-01T05:30:00+05:30" << 0.0;
    // Text without an offset is taken as local time: 13:00 in Berlin is 12:00 UTC in January,
    // while the summer row needs 14:00 for the same UTC hour.
    QTest::newRow("local-winter") << "2024-01-15T13:00:00" << 1705320000.0;
    QTest::newRow("local-summer") << "2024-07-01T14:00:00" << 1719835200.0;
    QTest::newRow("local-minutes") << "2024-07-01T14:00" << 1719835200.0;
    // A bare date means local midnight: 86400 less the hour that Berlin is ahead gives 82800.
    QTest::newRow("date-only") << "1970-01-02" << 82800.0;
    QTest::newRow("empty") << "" << kNaN;
    QTest::newRow("word") << "yesterday" << kNaN;
    QTest::newRow("bad-month") << "2024-13-01T00:00:00Z" << kNaN;
    QTest::newRow("bad-time") << "2024-01-01T25:00:00Z" << kNaN;
    // The whole text has to match; a valid beginning is not enough.
    QTest::newRow("trailing-garbage") << "2024-01-01T00:00:00Zx" << kNaN;
}

void tst_TimeSubr::parse()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    const double t = TimeSubr::parse(text);
    if (std::isnan(expected))
        QVERIFY2(std::isnan(t), qPrintable(QString::number(t, 'f', 3)));
    else
        QCOMPARE(t, expected);
}

void tst_TimeSubr::parseRoundTrip()
{
    // The samples are not negative on purpose of the check: -0.5 is written as second 23:59:59,
    // while std::trunc() would give 0.
    for (double t : { 0.0, 1.9999, 86399.5, 1711846799.25, 1711846800.0, 1719835200.75 }) {
        QCOMPARE(TimeSubr::parse(TimeSubr::formatUTC(t)), std::trunc(t));
        QCOMPARE(TimeSubr::parse(TimeSubr::format(t)), std::trunc(t));
        // Text without an offset names one instant for these samples, although two of them lie
        // right at the change to summer time.
        QCOMPARE(TimeSubr::parse(TimeSubr::formatLocal(t)), std::trunc(t));
    }
}

void tst_TimeSubr::dateTimes()
{
    const QDateTime utc = zel::toUtcDateTime(1.2345);
    QCOMPARE(utc.timeSpec(), Qt::UTC);
    QCOMPARE(utc.toMSecsSinceEpoch(), qint64(1234));
    // -1234.5 ms becomes -1234, where rounding down would give -1235.
    const QDateTime local = zel::toLocalDateTime(-1.2345);
    QCOMPARE(local.timeSpec(), Qt::LocalTime);
    QCOMPARE(local.toMSecsSinceEpoch(), qint64(-1234)); // toward zero
}

// What a script sees once "Time" is installed on its engine.
void tst_TimeSubr::scriptObject()
{
    QJSEngine engine;
    // The engine is the parent, so it deletes the object.
    engine.globalObject().setProperty(QStringLiteral("Time"),
                                      engine.newQObject(new TimeSubr(&engine)));
    QCOMPARE(engine.evaluate(QStringLiteral("Time.formatUTC(0)")).toString(),
             QStringLiteral("1970-01-01T00:00:00Z"));
    QCOMPARE(engine.evaluate(QStringLiteral("Time.format(0)")).toString(),
             QStringLiteral("1970-01-01T01:00:00+01:00"));
    // formatInterval takes an int: the engine drops the fraction.
    QCOMPARE(engine.evaluate(QStringLiteral("Time.formatInterval(3725.9)")).toString(),
             QStringLiteral("01:02:05"));
    QCOMPARE(engine.evaluate(QStringLiteral("Time.parse('1970-01-01T00:00:01.250Z')")).toNumber(),
             1.25);
    QVERIFY(engine.evaluate(QStringLiteral("isNaN(Time.parse('yesterday'))")).toBool());
    // A missing method or a thrown error would turn into some text here, so the empty string also
    // shows that the call went through.
    QCOMPARE(engine.evaluate(QStringLiteral("Time.formatUTC(NaN)")).toString(), QString());
}

QTEST_GUILESS_MAIN(tst_TimeSubr)
#include "tst_timesubr.moc"
