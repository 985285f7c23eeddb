/*
 * Records series through a HistoryManager, reads them back from CSV and JSON, and feeds the same
 * readers broken files. Each test builds its own Fixture, runs an import or load against it and
 * compares the histories of the parameter "a" and of the parameters the import created. Messages
 * have to be announced before the call that causes them, since an unexpected warning fails the
 * test. The test clock and the TZ variable belong to the whole process, so cleanup() and a scope
 * guard put them back. An imported CSV series ends in a NaN gap, which the expected lists show as
 * -1.
 */
#include "../../core/scripttestsupport.h"

#include "zel/core/param/paramguidata.h"
#include "zel/history/historycomponent.h"
#include "zel/history/historymanager.h"
#include "zel/serialize/objectlistmodel.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>

using namespace zel;

namespace {

// Epoch seconds of a time on 2 May 2025, the day used in the unit and round-trip tests. Dividing
// by 1000.0 keeps the milliseconds: utc(14, 3, 8, 500) lies half a second after utc(14, 3, 8).
double utc(int hour, int minute, int second, int ms = 0)
{
    return QDateTime(QDate(2025, 5, 2), QTime(hour, minute, second, ms), Qt::UTC)
                   .toMSecsSinceEpoch()
            / 1000.0;
}

double utcOn(QDate date, int hour, int minute, int second, int ms = 0)
{
    return QDateTime(date, QTime(hour, minute, second, ms), Qt::UTC).toMSecsSinceEpoch() / 1000.0;
}

// Sets the zone for the rest of the scope, and back to UTC after it.
auto zoneFor(const char *zone)
{
    // Changing the variable is not enough; tzset() makes the C library read it again.
    qputenv("TZ", zone);
    tzset();
    // The caller has to keep the returned guard in a named variable; a discarded one would switch
    // back to UTC at once.
    return qScopeGuard([] {
        qputenv("TZ", "UTC");
        tzset();
    });
}

// Looking at a history this way creates it if there is none, so a test that wants to prove a
// history is absent has to use getComponent() instead.
HistoryComponent *historyOf(Parameter *parameter)
{
    return qobject_cast<HistoryComponent *>(
            parameter->getOrCreateComponent(Parameter::CID_History));
}

// Finite values in order; NaN shows as -1 so that lists compare.
QList<double> valuesOf(const HistoryComponent *history)
{
    // NaN never equals itself, so lists holding it could not match. A recorded -1 would look just
    // like a gap; keep that value out of the sample data.
    QList<double> result;
    for (double v : history->values())
        result << (std::isnan(v) ? -1.0 : v);
    return result;
}

// The file is closed when the function returns, so its bytes are on hand for the reader that
// follows. A failed check here returns from this helper only, not from the test calling it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A context with "a" (unit "bar", one sample of 99 at 5 s), a manager and a device tree that
// owns what the import creates.
struct Fixture
{
    Fixture()
    {
        // The clock is set before anything is recorded; tests that log move it on to their own
        // times.
        stest::setTime(1.0);
        manager.setConfirmedFolders({ dir.path() });
        manager.setLoggingPath(dir.path());
        deviceTree.setObjectOwnership(true);
        a = scripts.parameter(QStringLiteral("a"), 0);
        a->guiData()->setUnit(QStringLiteral("bar"));
        // This sample is a marker: a history still holding just 99 after an import was left alone,
        // while an accepted column replaces it.
        historyOf(a.get())->append(5.0, 99.0);
    }
    // Finds a parameter the import made, by its final name, which can differ from the header's.
    // Null means that none was made; malformedCsv() compares that as an empty list.
    Parameter *created(const QString &name)
    {
        for (int i = 0; i < deviceTree.length(); ++i) {
            auto *p = qobject_cast<Parameter *>(deviceTree.get(i));
            if (p && p->name() == name)
                return p;
        }
        return nullptr;
    }
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.filePath(name);
        writeFile(path, bytes);
        return path;
    }

    // The order of the members matters: the manager is built on the context in scripts, and
    // destruction runs backwards, so the parameter, the device tree and the manager are gone
    // before that context, and the folder goes last.
    QTemporaryDir dir;
    stest::ScriptFixture scripts;
    HistoryManager manager { nullptr, &scripts.context };
    ObjectListModel deviceTree;
    std::unique_ptr<Parameter> a;
};

} // namespace

// Re-reading recorded data: the CSV tokenizer, the import into the parameters' histories, the
// JSON series files, and every broken input kept under tests/data/malformed.
class tst_HistoryImport : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // The lookahead matches each message that does not begin with "zel::Units", so warnings of the
    // unit code, "zel::UnitsPrivate" included, do not fail a test by themselves.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("^(?!zel::Units)"))); }
    // Runs after each data row, a failed one too, so that no row starts on the clock another one
    // left behind.
    void cleanup() { TimeBase::resetTestClock(); }

    void loadCsv_data();
    void loadCsv();
    void loggedFileReimports();
    void logAcrossZoneSwitchReadsBack_data();
    void logAcrossZoneSwitchReadsBack();
    void timesWithAndWithoutOffset();
    void headersUnitsAndRowLengths();
    void jsonRoundTrip();
    void malformedCsv_data();
    void malformedCsv();
    void repeatedInvalidName();
    void malformedJson_data();
    void malformedJson();
};

// Times without an offset are read as local time, so the values from utc() match them only while
// the process runs in UTC.
void tst_HistoryImport::initTestCase()
{
    qputenv("TZ", "UTC");
    tzset();
}

// Each row pairs the raw bytes of a file with the fields expected from it. The header is returned
// like any other row.
void tst_HistoryImport::loadCsv_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<QStringList>>("rows");
    using Rows = QList<QStringList>;
    QTest::newRow("plain") << QByteArray("a,b,c\n1,2,3\n") << Rows { { "a", "b", "c" }, { "1", "2", "3" } };
    QTest::newRow("no final line feed") << QByteArray("a,b,c") << Rows { { "a", "b", "c" } };
    // A byte order mark is dropped in the middle of the file as well: the second one stands right
    // before the 2.
    QTest::newRow("CR LF and BOM") << QByteArray("\xEF\xBB\xBF" "a,b,c\r\n1,\xEF\xBB\xBF" "2,3\r\n")
                                  << Rows { { "a", "b", "c" }, { "1", "2", "3" } };
    QTest::newRow("spaces trimmed") << QByteArray("  a , b b ,c  \n")
                                    << Rows { { "a", "b b", "c" } };
    // Inside quotes a doubled quote stands for one, and commas and line feeds are data; the blanks
    // around the closing quote of "1,2" are not.
    QTest::newRow("quoted") << QByteArray(R"("x ""y""", "1,2" ,"line)" "\n" R"(two")")
                            << Rows { { R"(x "y")", "1,2", "line\ntwo" } };
    // A row needs at least three non-empty fields to be kept: "t,r," has two and ",,," has none,
    // so only 1,2,3 remains.
    QTest::newRow("two non-empty fields dropped") << QByteArray("t,r,\n1,2,3\n,,,\n")
                                                  << Rows { { "1", "2", "3" } };
    // The first line chooses the separator and is not returned itself. From then on a comma is
    // data, so 1,5 stays one field.
    QTest::newRow("sep=;") << QByteArray("sep=;\na;b;c\n1,5;2;3\n")
                           << Rows { { "a", "b", "c" }, { "1,5", "2", "3" } };
    // The directive spells the tab as a backslash and a t; the fields below it are parted by real
    // tabs.
    QTest::newRow("sep=\\t") << QByteArray("sep=\\t\na\tb\tc\n")
                             << Rows { { "a", "b", "c" } };
    // Beyond the first line the directive has no effect: the comma still separates, which gives
    // three fields and so a normal row.
    QTest::newRow("sep later is data") << QByteArray("a,b,c\nsep=;,x,y\n")
                                       << Rows { { "a", "b", "c" }, { "sep=;", "x", "y" } };
    // Here the late directive is a row of a single field, dropped for having fewer than three.
    QTest::newRow("sep later too short") << QByteArray("a,b,c\nsep=;\n") << Rows { { "a", "b", "c" } };
}

void tst_HistoryImport::loadCsv()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<QStringList>, rows);
    Fixture f;
    const QString path = f.file(QStringLiteral("in.csv"), text);
    QCOMPARE(HistoryManager::loadCsv(path), rows);
    // A missing file gives an empty list and no warning, since an unannounced one would fail the
    // test through init().
    QCOMPARE(HistoryManager::loadCsv(f.dir.filePath(QStringLiteral("missing.csv"))),
             QList<QStringList>());
}

// Logs three rows on the test clock, clears the history and imports the file, so that the writer
// and the reader are checked against each other.
void tst_HistoryImport::loggedFileReimports()
{
    Fixture f;
    auto b = f.scripts.parameter(QStringLiteral("b"), true);
    const double start = utc(14, 3, 7);
    stest::setTime(start);
    const QString path = f.dir.filePath(QStringLiteral("roundtrip.csv"));
    // An announced message that never comes fails the test, so this also checks the path: the
    // logging folder, the name given to startLogging() and ".csv".
    QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("Opened log file: %1").arg(path)));
    f.manager.startLogging(false, { f.a->handle(), b->handle() }, QStringLiteral("roundtrip"),
                           1.0);
    const double values[] = { 1.25, 1e6, 0.001 };
    for (int i = 0; i < 3; ++i) {
        // The extra 0.4 ms is finer than the file's resolution: the first row is taken at
        // 14:03:08.5004 and has to come back as 14:03:08.500.
        stest::setTime(start + 1.5 * (i + 1) + 0.0004);
        f.a->setValueInternal(values[i], now());
        // The manager lives in this thread, so the slot runs directly and the row is taken before
        // the clock moves on; no event loop is needed.
        QVERIFY(QMetaObject::invokeMethod(&f.manager, "pollCompleteHandler"));
    }
    f.manager.stopLogging();

    HistoryComponent *history = historyOf(f.a.get());
    // Recording may have filled the history too; once it is empty, whatever is found later came
    // from the file.
    history->clear();
    QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("Import CSV \"%1\"").arg(path)));
    f.manager.importCsv(path, &f.deviceTree);
    QCOMPARE(f.deviceTree.length(), 0); // both existed
    // Absolute times to the millisecond, values as they were, a gap at the end.
    QCOMPARE(history->times(), (std::vector<double> { utc(14, 3, 8, 500), utc(14, 3, 10),
                                                      utc(14, 3, 11, 500), utc(14, 3, 11, 500) }));
    // Three rows give four entries: the closing gap repeats the time of the last row,
    // 14:03:11.500.
    QCOMPARE(valuesOf(history), (QList<double> { 1.25, 1e6, 0.001, -1 }));
    // Booleans are logged as quoted text, which is no number.
    QCOMPARE(historyOf(b.get())->count(), 0);
}

void tst_HistoryImport::logAcrossZoneSwitchReadsBack_data()
{
    QTest::addColumn<QList<double>>("times");
    QTest::addColumn<QStringList>("written");
    // Summer time ends at 01:00 UTC: 02:00-02:59 local comes twice.
    const QDate autumn(2026, 10, 25);
    // 00:30 and 01:30 UTC both read 02:30 on a local clock; only the offsets, +02:00 and then
    // +01:00, keep the two rows apart.
    QTest::newRow("03:00 CEST to 02:00 CET")
            << QList<double> { utcOn(autumn, 0, 30, 0), utcOn(autumn, 0, 59, 59, 500),
                               utcOn(autumn, 1, 0, 0), utcOn(autumn, 1, 0, 0, 500),
                               utcOn(autumn, 1, 30, 0) }
            << QStringList { "2026-10-25T02:30:00.000+02:00", "2026-10-25T02:59:59.500+02:00",
                             "2026-10-25T02:00:00.000+01:00", "2026-10-25T02:00:00.500+01:00",
                             "2026-10-25T02:30:00.000+01:00" };
    // Summer time starts at 01:00 UTC: 02:00-02:59 local never comes.
    const QDate spring(2026, 3, 29);
    // Half a second after 01:59:59.500+01:00 comes 03:00:00.000+02:00, so the local times jump by
    // an hour while the instants do not.
    QTest::newRow("02:00 CET to 03:00 CEST")
            << QList<double> { utcOn(spring, 0, 30, 0), utcOn(spring, 0, 59, 59, 500),
                               utcOn(spring, 1, 0, 0), utcOn(spring, 1, 30, 0) }
            << QStringList { "2026-03-29T01:30:00.000+01:00", "2026-03-29T01:59:59.500+01:00",
                             "2026-03-29T03:00:00.000+02:00", "2026-03-29T03:30:00.000+02:00" };
}

// A log written in Berlin across a switch of daylight saving, read back by Python's csv and
// datetime and by the program's own import: every row at its own instant, in order in UTC.
void tst_HistoryImport::logAcrossZoneSwitchReadsBack()
{
    QFETCH(QList<double>, times);
    QFETCH(QStringList, written);
    const auto zone = zoneFor("Europe/Berlin");
    Fixture f;
    // Logging starts a second before the first row, so the start of the log and the first sample
    // are different instants.
    stest::setTime(times.first() - 1.0);
    const QString path = f.dir.filePath(QStringLiteral("switch.csv"));
    QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("Opened log file: %1").arg(path)));
    f.manager.startLogging(false, { f.a->handle() }, QStringLiteral("switch"), 1.0);
    for (qsizetype i = 0; i < times.size(); ++i) {
        stest::setTime(times[i]);
        f.a->setValueInternal(double(i), now());
        QVERIFY(QMetaObject::invokeMethod(&f.manager, "pollCompleteHandler"));
    }
    f.manager.stopLogging();

    // With a single parameter a row has three fields (absolute time, relative time, value), just
    // enough for loadCsv() to keep it.
    const QList<QStringList> rows = HistoryManager::loadCsv(path);
    // One more than the samples, because the header is row 0; the loop below therefore looks at i
    // + 1.
    QCOMPARE(rows.size(), times.size() + 1);
    for (qsizetype i = 0; i < written.size(); ++i)
        QCOMPARE(rows[i + 1].first(), written[i]);

    QProcess python;
    // An independent reader: each time string carries its offset, so timestamp() does not depend
    // on the zone. Whole milliseconds are printed to keep rounding noise out of the text.
    python.start(QStringLiteral("/usr/bin/python3"),
                 { QStringLiteral("-c"),
                   QStringLiteral("import csv, datetime, sys\n"
                                  "rows = list(csv.reader(open(sys.argv[1], newline='')))\n"
                                  "for row in rows[1:]:\n"
                                  "    t = datetime.datetime.fromisoformat(row[0])\n"
                                  "    print(round(t.timestamp() * 1000))\n"),
                   path });
    QVERIFY(python.waitForFinished(60000));
    QCOMPARE(python.exitCode(), 0);
    QList<double> read;
    // Dividing whole milliseconds by 1000.0 is the same step utcOn() takes, so the doubles can be
    // compared as they are.
    for (const QByteArray &line : python.readAllStandardOutput().trimmed().split('\n'))
        read << line.toLongLong() / 1000.0;
    QCOMPARE(read, times);

    HistoryComponent *history = historyOf(f.a.get());
    history->clear();
    QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("Import CSV \"%1\"").arg(path)));
    f.manager.importCsv(path, &f.deviceTree);
    std::vector<double> expected(times.begin(), times.end());
    expected.push_back(times.last()); // the gap that ends an imported series
    QCOMPARE(history->times(), expected);
    // Looks for a neighbour that is not later than the one before it. The range stops short of the
    // last entry because the gap repeats the final time and would count as a find.
    QVERIFY(std::adjacent_find(expected.begin(), expected.end() - 1, std::greater_equal<double>())
            == expected.end() - 1);
}

// Files of earlier versions have no offset: their times are local, as they always were read;
// a time with an offset or "Z" stands for itself whatever the zone.
void tst_HistoryImport::timesWithAndWithoutOffset()
{
    const auto zone = zoneFor("Europe/Berlin");
    Fixture f;
    // Berlin is at +02:00 in July, so 12:00:00 without an offset is 10:00:00 UTC. The "Z" row
    // already is 10:00:02 UTC, and 06:00:03-04:00 gives 10:00:03, so the four rows stay in order.
    const QString path = f.file(
            QStringLiteral("old.csv"),
            "\"Time (Absolute)\",\"Time (Relative)\",\"a [bar]\"\n"
            "2026-07-01T12:00:00.000,0,1\n"
            "2026-07-01T12:00:01.500,1.5,2\n"
            "2026-07-01T10:00:02.000Z,2,3\n"
            "2026-07-01T06:00:03.000-04:00,3,4\n");
    QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("Import CSV \"%1\"").arg(path)));
    f.manager.importCsv(path, &f.deviceTree);
    const QDate day(2026, 7, 1);
    QCOMPARE(historyOf(f.a.get())->times(),
             (std::vector<double> { utcOn(day, 10, 0, 0), utcOn(day, 10, 0, 1, 500),
                                    utcOn(day, 10, 0, 2), utcOn(day, 10, 0, 3),
                                    utcOn(day, 10, 0, 3) }));
    QCOMPARE(valuesOf(historyOf(f.a.get())), (QList<double> { 1, 2, 3, 4, -1 }));
}

void tst_HistoryImport::headersUnitsAndRowLengths()
{
    Fixture f;
    f.a->guiData()->setUnit(QStringLiteral("kPa"));
    // The header names five columns. The first row has two fields too many, which are ignored; the
    // second ends after "a", so the other columns get no sample from it; empty fields add none
    // either.
    const QString path = f.file(
            QStringLiteral("units.csv"),
            "\"Time (Absolute)\",\"Time (Relative)\",\"a [bar]\",\"new.name x [mbar]\",plain\n"
            "2025-05-02T14:03:08.000,1,1.5,2,3,99,99\n"
            "2025-05-02T14:03:09.000,2,\" +2.5 \"\n"
            "2025-05-02T14:03:10.000,3,,,4\n"
            "2025-05-02T14:03:11,4,\"true\",,5\n"
            "2025-05-02T14:03:12,5,0x10,1e400,nan\n");
    QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("Import CSV \"%1\"").arg(path)));
    QTest::ignoreMessage(QtWarningMsg, "Name changed to a valid identifier: \"new_name\"");
    f.manager.importCsv(path, &f.deviceTree);

    // bar into the parameter's kPa; the earlier sample was cleared.
    QCOMPARE(valuesOf(historyOf(f.a.get())), (QList<double> { 150, 250, -1 }));
    // Made in the device tree with the header's unit; a name that is no identifier is mended.
    QCOMPARE(f.deviceTree.length(), 2);
    // Reached by name, while the mended parameter below is taken by position: it belongs to the
    // earlier column and so was created first.
    Parameter *plain = f.created(QStringLiteral("plain"));
    QVERIFY(plain);
    QCOMPARE(plain->guiData()->unit(), QString());
    // Hexadecimal and out-of-range numbers are no numbers; "nan" is one (a gap).
    QCOMPARE(valuesOf(historyOf(plain)), (QList<double> { 3, 4, 5, -1 }));
    // The "nan" of the last row and the closing gap share the time 14:03:12 and show up as one
    // entry, not two.
    QCOMPARE(historyOf(plain)->times().back(), utc(14, 3, 12));
    auto *other = qobject_cast<Parameter *>(f.deviceTree.get(0));
    QCOMPARE(other->guiData()->unit(), QStringLiteral("mbar"));
    // Only the first row has a usable number in this column: the next fields are missing or empty,
    // and 1e400 exceeds the range of a double.
    QCOMPARE(valuesOf(historyOf(other)), (QList<double> { 2, -1 }));
    QCOMPARE(historyOf(plain)->times().front(), utc(14, 3, 8));
}

void tst_HistoryImport::jsonRoundTrip()
{
    Fixture f;
    auto b = f.scripts.parameter(QStringLiteral("b"), 0);
    auto none = f.scripts.parameter(QStringLiteral("none"), 0);
    HistoryComponent *history = historyOf(f.a.get());
    history->clear();
    history->append(10.5, 1.0);
    // JSON has no NaN; the gap is written as null and has to come back as a gap at the same time.
    history->append(11.0, qQNaN());
    history->append(12.25, -3.0e-7);
    historyOf(b.get())->append(1, 2);
    const QString path = f.dir.filePath(QStringLiteral("series.json"));
    // The null pointer is skipped, and the parameter without a history is left out of the file.
    QVERIFY(f.manager.saveSampleDataJson(path, { f.a.get(), nullptr, b.get(), none.get() }));
    QVERIFY(!none->getComponent(Parameter::CID_History)); // never starts a history
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(text.contains("null"));
    QVERIFY(!text.contains("\"none\""));

    history->clear();
    historyOf(b.get())->clear();
    // A marker again: the file does hold a series for "b", but as "b" is not in the list passed
    // for loading, this 7 has to survive.
    historyOf(b.get())->append(7, 7);
    // Only the listed parameters are filled.
    QVERIFY(f.manager.loadSampleDataJson(path, { f.a.get(), nullptr }));
    // Unlike a CSV import, loading JSON adds no closing gap: three samples were saved and three
    // return.
    QCOMPARE(history->times(), (std::vector<double> { 10.5, 11.0, 12.25 }));
    QCOMPARE(valuesOf(history), (QList<double> { 1.0, -1, -3.0e-7 }));
    QCOMPARE(valuesOf(historyOf(b.get())), (QList<double> { 7 }));
}

// Each row names a file, the warnings it causes and the values then found in "a" and "b". An empty
// list for "b" means that no parameter of that name was created or that it has no samples.
void tst_HistoryImport::malformedCsv_data()
{
    QTest::addColumn<QString>("file");
    // Regular expressions, split at each "|" into separate warnings; a pattern can therefore not
    // contain that character for itself, and brackets from a header have to be escaped.
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QList<double>>("a");
    QTest::addColumn<QList<double>>("b");
    using V = QList<double>;
    const QList<double> untouched { 99 };
    QTest::newRow("bom-crlf.csv") << "bom-crlf.csv" << "" << V { 1.5, 2.5, -1 } << V { 2, 3, -1 };
    QTest::newRow("unterminated-quote.csv")
            << "unterminated-quote.csv"
            << "^zel::HistoryManager::loadCsv Unterminated quoted field in line 3 of "
            << V { 1.5, 2.5, -1 } << V { 2, -1 };
    QTest::newRow("truncated-last-line.csv") << "truncated-last-line.csv" << ""
                                             << V { 1.5, 2.5, -1 } << V { 2, 3, -1 };
    QTest::newRow("second-header.csv") << "second-header.csv" << "" << V { 1.5, 3.5, -1 }
                                       << V { 2, 30, -1 };
    // Rows with unreadable times are left out and counted in a single warning; the others are
    // still imported.
    QTest::newRow("unparsable-times.csv")
            << "unparsable-times.csv"
            << "^zel::HistoryManager::importCsvData Skipped 2 rows whose time could not be read$"
            << V { 1.5, 4.5, -1 } << V { 2, 5, -1 };
    QTest::newRow("newest-first.csv") << "newest-first.csv" << "" << V { 1.5, 2.5, 3.5, -1 }
                                      << V { 2, 3, 4, -1 };
    // Columns are judged one by one: "a" keeps its 99 because its header is refused, while "b"
    // from the same file is filled.
    QTest::newRow("header-mismatch.csv")
            << "header-mismatch.csv"
            << "^zel::HistoryManager::importCsvData Couldn't parse column header: \"a \\[bar\\] "
               "extra\"$"
            << untouched << V { 2, -1 };
    // A unit that does not convert to the parameter's leaves the values as written.
    QTest::newRow("unknown-unit.csv")
            << "unknown-unit.csv"
            << "^zel::UnitsPrivate::baseUnit Couldn't convert to SI base units: "
               "\"furlong\\*fortnight\"$|^zel::HistoryManager::importCsvData Unit "
               "\"furlong\\*fortnight\" of column \"a\" does not convert to \"bar\" - values "
               "imported unconverted$"
            << V { 1.5, -1 } << V { 2, -1 };
    // This unit is known but measures something else than pressure, so there is one warning
    // instead of the two for the unknown unit, and 1.5 stays 1.5.
    QTest::newRow("unrelated-unit.csv")
            << "unrelated-unit.csv"
            << "^zel::HistoryManager::importCsvData Unit \"l/min\" of column \"a\" does not "
               "convert to \"bar\" - values imported unconverted$"
            << V { 1.5, -1 } << V { 2, -1 };
    // The list for "b" is empty because the created parameter is called "b_x";
    // repeatedInvalidName() looks at its values.
    QTest::newRow("repeated-invalid-name.csv")
            << "repeated-invalid-name.csv" << "^Name changed to a valid identifier: \"b_x\"$"
            << V { 1.5, 2.5, -1 } << V {};
    // With no usable column nothing is cleared, so "a" still has its marker, and no warning is
    // given.
    QTest::newRow("garbage.csv") << "garbage.csv" << "" << untouched << V {};
    QTest::newRow("empty.csv") << "empty.csv" << "" << untouched << V {};
}

void tst_HistoryImport::malformedCsv()
{
    QFETCH(QString, file);
    QFETCH(QString, warning);
    QFETCH(QList<double>, a);
    QFETCH(QList<double>, b);
    Fixture f;
    const QString path = QStringLiteral(ZEL_TEST_DATA_DIR "/malformed/historycsv/") + file;
    // loadCsv() returns no rows for a missing file, just as for an empty one, so a mistyped name
    // could otherwise pass unnoticed.
    QVERIFY(QFile::exists(path));
    // Alternatives of one pattern are warnings expected one after the other.
    for (const QString &expected : warning.isEmpty() ? QStringList() : warning.split(u'|'))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(expected));
    QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("Import CSV \"%1\"").arg(path)));
    f.manager.importCsv(path, &f.deviceTree);
    QCOMPARE(valuesOf(historyOf(f.a.get())), a);
    Parameter *created = f.created(QStringLiteral("b"));
    QCOMPARE(created ? valuesOf(historyOf(created)) : QList<double>(), b);
    // Every file of the folder has its row above.
    if (file == QStringLiteral("bom-crlf.csv")) {
        // Done in one row only, as the folder is the same for all. A file added there needs a row
        // in malformedCsv_data() and a higher count here.
        const QStringList all = QDir(QStringLiteral(ZEL_TEST_DATA_DIR "/malformed/historycsv"))
                                        .entryList(QDir::Files);
        QCOMPARE(all.size(), 12);
    }
}

// A header name that is no identifier is changed when its parameter is made; a column that
// repeats it goes to that parameter instead of a second one of the same name, whose series an
// export by name would lose.
void tst_HistoryImport::repeatedInvalidName()
{
    Fixture f;
    const QString path
            = QStringLiteral(ZEL_TEST_DATA_DIR "/malformed/historycsv/repeated-invalid-name.csv");
    // Covers a single message: if the second column were renamed as well, its warning would fail
    // the test through init().
    QTest::ignoreMessage(QtWarningMsg, "Name changed to a valid identifier: \"b_x\"");
    f.manager.importCsv(path, &f.deviceTree);
    QCOMPARE(f.deviceTree.length(), 1);
    Parameter *created = f.created(QStringLiteral("b_x"));
    QVERIFY(created);
    // Of two samples at one time the later column's is kept.
    QCOMPARE(valuesOf(historyOf(created)), (QList<double> { 20, 30, -1 }));
    QCOMPARE(valuesOf(historyOf(f.a.get())), (QList<double> { 1.5, 2.5, -1 }));
}

void tst_HistoryImport::malformedJson_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("warning");
    QTest::addColumn<QList<double>>("a");
    using V = QList<double>;
    // Not anchored at the front, so whatever precedes the parameter's name in the message does not
    // matter.
    const QString unchanged = QStringLiteral(": a %1; left unchanged$");
    QTest::newRow("nulls.json") << "nulls.json" << "" << V { 1, -1, 3 };
    // A text in place of a number is treated like null: the sample keeps its time and becomes a
    // gap.
    QTest::newRow("string-value.json") << "string-value.json" << "" << V { 1, -1, 3 };
    QTest::newRow("string-time.json") << "string-time.json"
                                      << unchanged.arg("has times that are not numbers in order")
                                      << V { 99 };
    QTest::newRow("times-out-of-order.json")
            << "times-out-of-order.json"
            << unchanged.arg("has times that are not numbers in order") << V { 99 };
    QTest::newRow("unequal-arrays.json")
            << "unequal-arrays.json"
            << unchanged.arg("has a different number of times and values") << V { 99 };
    QTest::newRow("members-not-arrays.json")
            << "members-not-arrays.json"
            << unchanged.arg("has no arrays \"times\" and \"values\"") << V { 99 };
    // An entry of the wrong kind is passed over without a warning, and the load still counts as
    // successful.
    QTest::newRow("entry-not-object.json") << "entry-not-object.json" << "" << V { 99 };
    // malformedJson() expects false exactly when the pattern ends in "nothing loaded$", so
    // changing this ending also changes the result it asks for.
    QTest::newRow("truncated.json") << "truncated.json" << "holds no JSON object; nothing loaded$"
                                    << V { 99 };
    QTest::newRow("top-level-array.json") << "top-level-array.json"
                                          << "holds no JSON object; nothing loaded$" << V { 99 };
}

void tst_HistoryImport::malformedJson()
{
    QFETCH(QString, file);
    QFETCH(QString, warning);
    QFETCH(QList<double>, a);
    Fixture f;
    const QString path = QStringLiteral(ZEL_TEST_DATA_DIR "/malformed/historyjson/") + file;
    QVERIFY(QFile::exists(path));
    // Alternatives of one pattern are warnings expected one after the other.
    for (const QString &expected : warning.isEmpty() ? QStringList() : warning.split(u'|'))
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(expected));
    // Whether the file held an object, refused entries and all.
    QCOMPARE(f.manager.loadSampleDataJson(path, { f.a.get() }),
             !warning.endsWith(QLatin1String("nothing loaded$")));
    // A refused series must leave the history as it was, the 99 included, and not a cleared or
    // half-filled one.
    QCOMPARE(valuesOf(historyOf(f.a.get())), a);
    if (file == QStringLiteral("nulls.json")) {
        const QStringList all = QDir(QStringLiteral(ZEL_TEST_DATA_DIR "/malformed/historyjson"))
                                        .entryList(QDir::Files);
        // One for each row of malformedJson_data(); a new file in the folder fails this until it
        // has a row and is counted.
        QCOMPARE(all.size(), 9);
    }
}

QTEST_MAIN(tst_HistoryImport)
#include "tst_history_import.moc"
