/*
 * Drives a HistoryManager with a test clock and compares the CSV files it writes, byte for byte,
 * with expected text. A test builds a Fixture, sets the clock, registers the messages it expects,
 * starts logging, then calls tick() for each row and reads the file back. No test waits for the
 * log timer: the row handler is invoked directly, so row times are exact. The test clock, the TZ
 * environment variable and the file-size limit are shared by the whole process, so whatever
 * changes them has to put them back. Other tests cover the meta-object, the folders, the script
 * object and the field formatter without looking at rows.
 */
#include "../../support/smalldisk.h"
#include "../../core/scripttestsupport.h"

#include "zel/core/param/paramguidata.h"
#include "zel/history/historycomponent.h"
#include "zel/history/historymanager.h"
#include "../../support/savedfilemessage.h"
#include "zel/history/shistory.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/utils/file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <QRandomGenerator>
#include <QFloat16>

#include <cmath>
#include <csignal>
#include <ctime>
#include <sys/resource.h>

using namespace zel;

namespace {

// Returns a marker text instead of an empty array when the file can't be opened, so a comparison
// tells a missing file from an empty one and shows which it was.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// Gives seconds since the epoch as a double, the unit the test clock takes. The arguments are read
// as UTC whatever TZ says, so the zone tests can name an instant independently of the local time
// in force.
double utc(int year, int month, int day, int hour, int minute, int second)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC)
                   .toMSecsSinceEpoch()
            / 1000.0;
}

// Has to be called before the start that opens the file. QTest fails a test when a message
// registered this way never arrives, so this also asserts that exactly this path was opened.
void expectOpened(const QString &path)
{
    QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("Opened log file: %1").arg(path)));
}

// Stands for one timeout of the log timer: the clock is set first because the row takes its times
// from it. The handler is found by name through the meta-object, and as the manager lives in the
// calling thread it runs before this returns, so the row can be checked at once. A failed QVERIFY
// here leaves only this helper; the calling test runs on but is marked as failed.
void tick(HistoryManager &manager, double time)
{
    stest::setTime(time);
    QVERIFY(QMetaObject::invokeMethod(&manager, "pollCompleteHandler"));
}

// A manager over a real Context in a temporary log directory.
struct Fixture
{
    Fixture()
    {
        // The folder is entered as confirmed before it becomes the logging path. A test that logs
        // elsewhere, such as the small-disk one, keeps the same order.
        manager.setConfirmedFolders({ dir.path() });
        manager.setLoggingPath(dir.path());
    }
    // Makes a parameter that logging picks up by its own flag, without being listed in the call.
    // The unit ends up in the column title, as in "P1 [bar]"; without one the title is the bare
    // name. The caller owns the parameter and, by declaring it after the fixture, destroys it
    // first.
    std::unique_ptr<Parameter> flagged(const QString &name, const QVariant &value,
                                       const QString &unit = QString())
    {
        auto p = scripts.parameter(name, value);
        p->guiData()->setLog(true);
        p->guiData()->setUnit(unit);
        return p;
    }
    // The order of these members matters. The manager is built last because it takes the context
    // out of scripts, and it is destroyed first, while both the context and the log folder still
    // exist.
    QTemporaryDir dir;
    stest::ScriptFixture scripts;
    HistoryManager manager { nullptr, &scripts.context };
};

} // namespace

// CSV logging through the history manager: file names and places, the header and the rows as
// they stand on disk, the columns and their order, intervals, failures of the file system and
// the manager's own properties.
class tst_HistoryManagerCsv : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Runs after each test function and each data row, also after a failed one, so that a clock
    // set by one test can't reach the next.
    void cleanup() { TimeBase::resetTestClock(); }

    void metaObjectOrderAndJsonType();
    void logButtonWritesHeaderAndRows();
    void fieldsOnDisk();
    void columnsSortedWithDuplicates();
    void restartAppendsAndNamesFiles();
    void appendAfterTornLastLine_data();
    void appendAfterTornLastLine();
    void directoriesAndOverrides();
    void startWithoutNameWritesInsideTheFolder_data();
    void startWithoutNameWritesInsideTheFolder();
    void stopWhileIdleStillStamps();
    void intervals_data();
    void intervals();
    void unopenableFileRetriesWithHeader();
    void fullDiskDropsRowsAndCountsThem();
    void fullFileSystemGivesTheSystemsReason();
    void secondStartInTheSameSecondTakesANewName();
    void clearKeepsLogAndClearAllDataEmptiesHistories();
    void scriptEnginesGetHistory();
    void fieldsAsTheWriterFormatsThem_data();
    void fieldsAsTheWriterFormatsThem();
    void elapsedFromWholeMilliseconds();
    void zoneChangeFollowsWithinASecond();
    void elapsedRunsOnThroughWallClockSteps();
    void logButtonNamesTheRepeatedHourApart();
};

void tst_HistoryManagerCsv::initTestCase()
{
    // Expected rows and file names carry the offset +00:00, so the local zone must be UTC whatever
    // the machine uses. tzset() makes the C library read the variable again.
    qputenv("TZ", "UTC");
    tzset();
}

void tst_HistoryManagerCsv::metaObjectOrderAndJsonType()
{
    // Counting starts at the offset, so only the members HistoryManager declares itself are
    // listed, not those of its base classes. The comparison is on order as well as on names:
    // moving or inserting a declaration fails here.
    const QMetaObject &mo = HistoryManager::staticMetaObject;
    QStringList properties;
    for (int i = mo.propertyOffset(); i < mo.propertyCount(); ++i)
        properties << QString::fromLatin1(mo.property(i).name());
    QCOMPARE(properties,
             QStringList({ "logging", "defaultLogInterval", "loggingPath", "report",
                           "logStartTime", "logStopTime", "systemLogDirectory",
                           "systemReportDirectory", "effectiveLogDirectory",
                           "effectiveReportDirectory", "logFault", "confirmedFolders",
                           "mirrored", "loggingPathNote", "loggingPathConfirmable" }));
    QStringList methods;
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i)
        methods << QString::fromLatin1(mo.method(i).methodSignature());
    // Signals come first, then slots and invokable methods. A default argument adds a signature of
    // its own, which is why startLogging stands here five times, from four arguments down to none.
    QCOMPARE(methods,
             QStringList({ "loggingChanged()", "loggingPathChanged()", "logStartTimeChanged()",
                           "logStopTimeChanged()", "defaultLogIntervalChanged()",
                           "systemLogDirectoryChanged()", "systemReportDirectoryChanged()",
                           "effectiveLogDirectoryChanged()", "effectiveReportDirectoryChanged()",
                           "logFaultChanged()", "confirmedFoldersChanged()",
                           "mirroredChanged()", "loggingPathNoteChanged()",
                           "loggingPathConfirmed(QString)",
                           "pollCompleteHandler()",
                           "startLogging(bool,QList<zel::ParamHandle>,QString,double)",
                           "startLogging(bool,QList<zel::ParamHandle>,QString)",
                           "startLogging(bool,QList<zel::ParamHandle>)", "startLogging(bool)",
                           "startLogging()", "stopLogging()",
                           "importCsv(QString,zel::ObjectListModel*)", "clearAllData()",
                           "clear()", "confirmLoggingPath()" }));
    QCOMPARE(JsonTypeMapper::instance()->typeName(&mo), QStringLiteral("zel::HistoryManager"));
}

void tst_HistoryManagerCsv::logButtonWritesHeaderAndRows()
{
    Fixture f;
    const double start = utc(2025, 5, 2, 14, 3, 7);
    // The parameter gets its value a minute before logging starts. The first row still has to show
    // 2.5, so a row takes the value currently held, not just changes since the start.
    stest::setTime(start - 60);
    auto p = f.flagged(QStringLiteral("P1"), 2.5, QStringLiteral("bar"));
    auto quiet = f.scripts.parameter(QStringLiteral("notLogged"), 1);
    stest::setTime(start);
    // The name is the start time in local time with its offset: 14:03:07 in UTC gives
    // T140307+0000.
    const QString path = f.dir.filePath(QStringLiteral("log_2025-05-02T140307+0000.csv"));
    QSignalSpy logging(&f.manager, &HistoryManager::loggingChanged);
    QSignalSpy started(&f.manager, &HistoryManager::logStartTimeChanged);
    QTest::ignoreMessage(QtInfoMsg, "Logging \"P1\"");
    expectOpened(path);
    QTest::ignoreMessage(QtInfoMsg, qPrintable("[history] Logging data to " + path));
    ztest::SavedFileMessages messages;
    f.manager.setLogging(true);
    QVERIFY(f.manager.logging());
    QCOMPARE(f.manager.logFile(), path);
    // The person who pressed LOG is told where the log goes, with the way to its folder.
    const DebugLogRow *row = nullptr;
    // The message row may arrive only after the event loop has run, so it is polled for. The
    // pointer is set within the condition, and the path check keeps an older row from being taken
    // for this one.
    QTRY_VERIFY((row = ztest::SavedFileMessages::newest()) && row->path == path);
    QCOMPARE(row->text, "[history] Logging data to " + path);
    ztest::SavedFileMessages::openFolderOf(*row);
    QTRY_COMPARE(messages.opened, QList<QUrl>({ QUrl::fromLocalFile(f.dir.path()) }));
    QCOMPARE(f.manager.logStartTime(), start);
    QCOMPARE(f.manager.logTimerInterval(), 1000);
    QCOMPARE(logging.count(), 1);
    QCOMPARE(started.count(), 1);
    QVERIFY(p->getComponent(Parameter::CID_History)); // logging starts the history
    // A parameter that is neither flagged nor listed gets no history component from the start.
    QVERIFY(!quiet->getComponent(Parameter::CID_History));
    // The file is there with its header before the first row.
    QCOMPARE(readFile(path), QByteArray("\"Time (Absolute)\",\"Time (Relative)\",\"P1 [bar]\"\n"));

    // Writing true again does nothing.
    f.manager.setLogging(true);
    // The count is still the one from the first start, so a repeated true emits nothing. It
    // registers no further "Opened log file" message either, as none is expected.
    QCOMPARE(logging.count(), 1);

    tick(f.manager, start + 1);
    // Changed between the two ticks, so the first row holds 2.5 and the second 3.25. The second
    // tick at start + 2.5 shows that rows carry the real time of the tick and not a multiple of
    // the interval: 14:03:09.500 and 2.5.
    p->setValueInternal(3.25, now());
    tick(f.manager, start + 2.5);
    stest::setTime(start + 3);
    f.manager.setLogging(false);
    QCOMPARE(f.manager.logStopTime(), start + 3);
    // The second signal is the one for the stop.
    QCOMPARE(logging.count(), 2);
    tick(f.manager, start + 4); // not logging: nothing
    QCOMPARE(readFile(path),
             QByteArray("\"Time (Absolute)\",\"Time (Relative)\",\"P1 [bar]\"\n"
                        "2025-05-02T14:03:08.000+00:00,1,2.5\n"
                        "2025-05-02T14:03:09.500+00:00,2.5,3.25\n"));
}

void tst_HistoryManagerCsv::fieldsOnDisk()
{
    Fixture f;
    stest::setTime(1000.0);
    // The columns are sorted by name, so the prefixes a_ to g_ keep them in the order of
    // declaration and the expected lines can be read from left to right.
    auto flag = f.scripts.parameter(QStringLiteral("a_flag"), true);
    auto text = f.scripts.parameter(QStringLiteral("b_text"), QStringLiteral("say \"hi\", Grüße"));
    auto big = f.scripts.parameter(QStringLiteral("c_big"), 1e6);
    auto small = f.scripts.parameter(QStringLiteral("d_small"), 0.001);
    auto tiny = f.scripts.parameter(QStringLiteral("e_tiny"), 0.00001);
    auto gone = f.scripts.parameter(QStringLiteral("f_gone"), 5);
    auto integer = f.scripts.parameter(QStringLiteral("g_int"), qint64(-42));
    const QList<ParamHandle> handles { flag->handle(), text->handle(), big->handle(),
                                       small->handle(), tiny->handle(), gone->handle(),
                                       integer->handle() };
    // The name goes to startLogging without its ending; ".csv" is added there.
    const QString path = f.dir.filePath(QStringLiteral("fields.csv"));
    expectOpened(path);
    f.manager.startLogging(false, handles, QStringLiteral("fields"), 1.0);
    tick(f.manager, 1001.0);
    // The list holds handles, which don't keep a parameter alive. Once it is gone its field is
    // empty, seen as two commas in a row before -42, so later columns stay under their titles.
    gone.reset(); // its column stays, empty
    tick(f.manager, 1002.0);
    f.manager.stopLogging();

    const QByteArray bytes = readFile(path);
    // The file is plain UTF-8: no byte order mark in front, and lines end in a line feed alone.
    QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
    QVERIFY(!bytes.contains('\r'));
    const QList<QByteArray> lines = bytes.split('\n');
    // Header, two rows and the empty piece that split() leaves behind the last line feed. That
    // fourth, empty entry proves that the last row was ended.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0],
             QByteArray("\"Time (Absolute)\",\"Time (Relative)\",\"a_flag\",\"b_text\","
                        "\"c_big\",\"d_small\",\"e_tiny\",\"f_gone\",\"g_int\""));
    // 1001 s after the epoch is 00:16:41, one second after the start at 1000. Text and booleans
    // are quoted, with quotes inside doubled; numbers stand bare, and a large or small one takes
    // an exponent, as in 1e+06 and 1e-05.
    QCOMPARE(lines[1], QByteArray("1970-01-01T00:16:41.000+00:00,1,\"true\",\"say \"\"hi\"\", "
                                  "Grüße\",1e+06,0.001,1e-05,5,-42"));
    QCOMPARE(lines[2], QByteArray("1970-01-01T00:16:42.000+00:00,2,\"true\",\"say \"\"hi\"\", "
                                  "Grüße\",1e+06,0.001,1e-05,,-42"));
    QCOMPARE(lines[3], QByteArray());
}

void tst_HistoryManagerCsv::columnsSortedWithDuplicates()
{
    Fixture f;
    stest::setTime(50.0);
    auto lower = f.flagged(QStringLiteral("b"), 1);
    auto upper = f.flagged(QStringLiteral("B"), 2);
    auto umlaut = f.scripts.parameter(QStringLiteral("\u00c4"), 3);
    auto first = f.scripts.parameter(QStringLiteral("a"), 4);
    const QString path = f.dir.filePath(QStringLiteral("order.csv"));
    // Only the two flagged parameters are announced by a message; those passed in the list are
    // not.
    QTest::ignoreMessage(QtInfoMsg, "Logging \"b\"");
    QTest::ignoreMessage(QtInfoMsg, "Logging \"B\"");
    expectOpened(path);
    // "b" is flagged and listed: two identical columns. A handle of no parameter is left out.
    f.manager.startLogging(true,
                           { umlaut->handle(), lower->handle(), first->handle(),
                             ParamHandle(999999) },
                           QStringLiteral("order"), 1.0);
    // Two flagged ones, b and B, and three listed ones, Ä, b and a, make five. The unknown handle
    // adds none, and b isn't merged with its double.
    QCOMPARE(f.manager.loggedParameters().size(), 5);
    tick(f.manager, 51.0);
    f.manager.stopLogging();
    // The order is by character code, not by the rules of a language: B (0x42), a (0x61), b
    // (0x62), Ä (0xC4). The values follow their titles: 2, 4, 1, 1, 3.
    QCOMPARE(readFile(path),
             QByteArray("\"Time (Absolute)\",\"Time (Relative)\",\"B\",\"a\",\"b\",\"b\","
                        "\"\xC3\x84\"\n1970-01-01T00:00:51.000+00:00,1,2,4,1,1,3\n"));
}

void tst_HistoryManagerCsv::restartAppendsAndNamesFiles()
{
    Fixture f;
    stest::setTime(10.0);
    auto p = f.scripts.parameter(QStringLiteral("x"), 1);
    const QString path = f.dir.filePath(QStringLiteral("run.csv"));
    expectOpened(path);
    f.manager.startLogging(false, { p->handle() }, QStringLiteral("run"), 1.0);
    tick(f.manager, 11.0);

    // A second start ends the first log and begins again: new start time, new header row,
    // appended to the same file.
    QSignalSpy started(&f.manager, &HistoryManager::logStartTimeChanged);
    stest::setTime(20.0);
    // Registered again because the second start opens the file anew, even though the path is the
    // same.
    expectOpened(path);
    f.manager.startLogging(false, { p->handle() }, QStringLiteral("run"), 1.0);
    QCOMPARE(started.count(), 1);
    QCOMPARE(f.manager.logStartTime(), 20.0);
    tick(f.manager, 21.0);
    // The relative time begins again with the second start: the row at 21 s reads 1, counted from
    // 20 s, not 11 from the first start.
    QCOMPARE(readFile(path),
             QByteArray("\"Time (Absolute)\",\"Time (Relative)\",\"x\"\n"
                        "1970-01-01T00:00:11.000+00:00,1,1\n"
                        "\"Time (Absolute)\",\"Time (Relative)\",\"x\"\n"
                        "1970-01-01T00:00:21.000+00:00,1,1\n"));

    // ".csv" is appended whatever the name ends with; an empty name takes the log button's
    // name, inside the folder.
    const QString twice = f.dir.filePath(QStringLiteral("named.csv.csv"));
    expectOpened(twice);
    f.manager.startLogging(false, { p->handle() }, QStringLiteral("named.csv"), 1.0);
    QCOMPARE(f.manager.logFile(), twice);
    // The clock still stands at 21 s from the last tick, hence T000021 in the name.
    const QString unnamed = f.dir.filePath(QStringLiteral("log_1970-01-01T000021+0000.csv"));
    expectOpened(unnamed);
    f.manager.startLogging(false, {});
    QCOMPARE(f.manager.logFile(), unnamed);
    f.manager.stopLogging();
    // Folder path and ending joined without a name between them would give this file beside the
    // folder; it must not appear.
    QVERIFY(!QFile::exists(QDir(f.dir.path()).absolutePath() + QStringLiteral(".csv")));
}

void tst_HistoryManagerCsv::appendAfterTornLastLine_data()
{
    // "before" is the file as found at the start, "kept" what must be left of it: everything up to
    // and including the last line feed, or nothing if there is none.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("kept");
    const QByteArray header = "\"Time (Absolute)\",\"Time (Relative)\",\"x\"\n";
    const QByteArray row = "1970-01-01T00:00:11.000+00:00,1,1\n";
    // The tail "1970-01-01T00:00:1" has no line feed, so its 18 bytes go and the header and the
    // row before it stay.
    QTest::newRow("half a row") << header + row + "1970-01-01T00:00:1" << header + row;
    // The row is complete to the eye, but without its line feed it can't be told from one cut
    // inside the last number, so it is dropped too.
    QTest::newRow("a row without its line break") << header + row + "1970-01-01T00:00:12.000+00:00,2,1"
                                                  << header + row;
    // A carriage return doesn't end a line: this one byte is cut.
    QTest::newRow("ends in carriage return") << header + row + "\r" << header + row;
    QTest::newRow("half a header alone") << QByteArray("\"Time (Abs") << QByteArray();
    // A row cut in the middle of a long text value: the search goes back over many blocks.
    QTest::newRow("long torn text") << header + row + "\"" + QByteArray(10000, 'a')
                                    << header + row;
    // The last two rows are the cases with nothing to cut: no warning is registered for them.
    QTest::newRow("whole lines") << header + row << header + row;
    QTest::newRow("empty file") << QByteArray() << QByteArray();
}

// A log that a power loss cut in the middle of a row: the next start appends on a fresh line,
// and the cut is reported with its size.
void tst_HistoryManagerCsv::appendAfterTornLastLine()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, kept);
    Fixture f;
    stest::setTime(20.0);
    auto p = f.scripts.parameter(QStringLiteral("x"), 1);
    const QString path = f.dir.filePath(QStringLiteral("run.csv"));
    {
        // The inner block closes the file, and so writes it out to disk, before the manager opens
        // the same path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(before), before.size());
    }
    // Registered only when something is cut, because a registered message that doesn't come fails
    // the test. The size in it is the difference of the two lengths, for instance 10001 for the
    // long torn text with its opening quote.
    if (kept.size() != before.size())
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("Cut %1 bytes of a torn last line from log "
                                                       "file %2")
                                                .arg(before.size() - kept.size())
                                                .arg(path)));
    expectOpened(path);
    f.manager.startLogging(false, { p->handle() }, QStringLiteral("run"), 1.0);
    tick(f.manager, 21.0);
    f.manager.stopLogging();
    // A new header follows what was kept, even after whole lines, since each start writes its own.
    QCOMPARE(readFile(path),
             kept
                     + QByteArray("\"Time (Absolute)\",\"Time (Relative)\",\"x\"\n"
                                  "1970-01-01T00:00:21.000+00:00,1,1\n"));
}

void tst_HistoryManagerCsv::directoriesAndOverrides()
{
    Fixture f;
    QTemporaryDir logs;
    QTemporaryDir reports;
    QSignalSpy effectiveLog(&f.manager, &HistoryManager::effectiveLogDirectoryChanged);
    QSignalSpy effectiveReport(&f.manager, &HistoryManager::effectiveReportDirectoryChanged);
    // Setting the same folder twice emits one signal: a call that changes nothing stays silent.
    // The log override leaves the report directory on the logging path.
    f.manager.setSystemLogDirectory(logs.path());
    f.manager.setSystemLogDirectory(logs.path());
    QCOMPARE(effectiveLog.count(), 1);
    QCOMPARE(effectiveReport.count(), 0);
    QCOMPARE(f.manager.effectiveLogDirectory(), logs.path());
    QCOMPARE(f.manager.effectiveReportDirectory(), f.dir.path());

    // A sub-folder in the name is made in both directories.
    const QString path = QDir(logs.path()).filePath(QStringLiteral("batch/7/run.csv"));
    expectOpened(path);
    // The start itself creates the file, with no parameter listed and no row written.
    f.manager.startLogging(false, {}, QStringLiteral("batch/7/run"), 1.0);
    QVERIFY(QFile::exists(path));
    // The report directory is still the fixture's folder at this point, so the sub-folder is
    // looked for there.
    QVERIFY(QFileInfo(f.dir.filePath(QStringLiteral("batch/7"))).isDir());
    f.manager.stopLogging();

    f.manager.setSystemReportDirectory(reports.path());
    QCOMPARE(effectiveReport.count(), 1);
    QCOMPARE(f.manager.makeReportPath(QStringLiteral("a/b"), QStringLiteral(".pdf")),
             QDir(reports.path()).filePath(QStringLiteral("a/b.pdf")));
    QVERIFY(QFileInfo(QDir(reports.path()).filePath(QStringLiteral("a"))).isDir());
    // makeLogPath doesn't double an ending the name already has. That differs from startLogging,
    // which turns "named.csv" into "named.csv.csv".
    QCOMPARE(f.manager.makeLogPath(QStringLiteral("t.csv"), QStringLiteral(".csv")),
             QDir(logs.path()).filePath(QStringLiteral("t.csv")));
    // An absolute name stays where it points.
    const QString absolute = f.dir.filePath(QStringLiteral("abs/x"));
    // The logs override doesn't apply to an absolute name. Its parent folder is made all the same,
    // but not the file.
    QCOMPARE(f.manager.makeLogPath(absolute, QString()), absolute);
    QVERIFY(QFileInfo(f.dir.filePath(QStringLiteral("abs"))).isDir());

    // The project path moves both effective directories.
    effectiveLog.clear();
    effectiveReport.clear();
    f.manager.setLoggingPath(logs.path());
    QCOMPARE(effectiveLog.count(), 1);
    QCOMPARE(effectiveReport.count(), 1);
}

void tst_HistoryManagerCsv::startWithoutNameWritesInsideTheFolder_data()
{
    QTest::addColumn<bool>("withDefaults");
    QTest::newRow("startLogging()") << false;
    QTest::newRow("startLogging(true)") << true;
}

// A log started without a name gets the name the log button gives, inside the log folder;
// nothing is written beside the folder.
void tst_HistoryManagerCsv::startWithoutNameWritesInsideTheFolder()
{
    QFETCH(bool, withDefaults);
    Fixture f;
    // The log folder lies one level down so that a file written beside it lands in the temporary
    // directory, where it can be seen and is removed at the end.
    const QString folder = f.dir.filePath(QStringLiteral("logs"));
    QVERIFY(QDir().mkpath(folder));
    f.manager.setLoggingPath(folder);
    const double start = utc(2025, 5, 2, 14, 3, 7);
    stest::setTime(start);
    const QString path = QDir(folder).filePath(QStringLiteral("log_2025-05-02T140307+0000.csv"));
    expectOpened(path);
    if (withDefaults)
        f.manager.startLogging(true);
    else
        f.manager.startLogging();
    QCOMPARE(f.manager.logFile(), path);
    QVERIFY(QFile::exists(path));
    f.manager.stopLogging();
    // Lists files only, so the folder "logs" itself doesn't count.
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::Files), QStringList());
    QCOMPARE(QDir(folder).entryList(QDir::Files),
             QStringList { QStringLiteral("log_2025-05-02T140307+0000.csv") });
}

void tst_HistoryManagerCsv::stopWhileIdleStillStamps()
{
    Fixture f;
    QSignalSpy logging(&f.manager, &HistoryManager::loggingChanged);
    QSignalSpy stopped(&f.manager, &HistoryManager::logStopTimeChanged);
    stest::setTime(77.0);
    // A stop without a running log still sets the stop time and emits loggingChanged, though the
    // state was false before and after. The stop time's own signal comes only when its value
    // changes, so the second stop at 77 s adds to one count and not to the other.
    f.manager.stopLogging();
    QCOMPARE(f.manager.logStopTime(), 77.0);
    QCOMPARE(logging.count(), 1);
    QCOMPARE(stopped.count(), 1);
    f.manager.stopLogging(); // same time: no new stamp
    QCOMPARE(stopped.count(), 1);
    QCOMPARE(logging.count(), 2);
}

void tst_HistoryManagerCsv::intervals_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<int>("milliseconds");
    QTest::addColumn<bool>("warns");
    // Anything below 10 ms, and also NaN, which compares false with every number, has to end at 10
    // ms with a warning. Exactly 10 ms is allowed and silent.
    QTest::newRow("NaN") << qQNaN() << 10 << true;
    QTest::newRow("zero") << 0.0 << 10 << true;
    QTest::newRow("negative") << -1.0 << 10 << true;
    QTest::newRow("5 ms") << 0.005 << 10 << true;
    QTest::newRow("10 ms") << 0.01 << 10 << false;
    // 2.5009 s is 2500.9 ms; the fraction is dropped, not rounded, which gives 2500.
    QTest::newRow("truncated") << 2.5009 << 2500 << false;
    // A value beyond the range of int is held at the largest int rather than wrapping round to a
    // short or negative interval.
    QTest::newRow("huge") << 1e300 << std::numeric_limits<int>::max() << false;
}

void tst_HistoryManagerCsv::intervals()
{
    QFETCH(double, seconds);
    QFETCH(int, milliseconds);
    QFETCH(bool, warns);
    Fixture f;
    expectOpened(f.dir.filePath(QStringLiteral("i.csv")));
    // As a registered warning must come, registering it only for the marked rows checks both the
    // warning and, in the table, which intervals are meant to raise it.
    if (warns)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                     "^\\[history\\] Log interval .* is below the shortest of "
                                     "0.01 s; logging every 0.01 s$")));
    f.manager.startLogging(false, {}, QStringLiteral("i"), seconds);
    QCOMPARE(f.manager.logTimerInterval(), milliseconds);
    f.manager.stopLogging();
}

void tst_HistoryManagerCsv::unopenableFileRetriesWithHeader()
{
    Fixture f;
    stest::setTime(100.0);
    auto p = f.scripts.parameter(QStringLiteral("x"), 1);
    // A regular file where the folder should be: nothing can be made below it.
    const QString blocker = f.dir.filePath(QStringLiteral("blocked"));
    // The temporary QFile creates an empty file and closes it at the end of the statement.
    QVERIFY(QFile(blocker).open(QIODevice::WriteOnly));
    const QString path = blocker + QStringLiteral("/run.csv");
    // The path is escaped because it holds characters such as the dot that mean something in a
    // pattern. The pattern stops at the colon, so the reason is checked separately below.
    const QRegularExpression couldNotOpen(
            QStringLiteral("^Couldn't open file %1: ").arg(QRegularExpression::escape(path)));
    // Every row tries again; one warning says so, and the LOG lamp's fault names the file and
    // the reason until a row gets through.
    QSignalSpy fault(&f.manager, &HistoryManager::logFaultChanged);
    QTest::ignoreMessage(QtWarningMsg, couldNotOpen);
    f.manager.startLogging(false, { p->handle() }, QStringLiteral("blocked/run"), 1.0);
    // The failed open doesn't end logging; that is what lets later rows try again.
    QVERIFY(f.manager.logging());
    for (double t : { 101.0, 102.0 })
        tick(f.manager, t);
    QVERIFY2(couldNotOpen.match(f.manager.logFault()).hasMatch(), qPrintable(f.manager.logFault()));
    QVERIFY(f.manager.logFault().endsWith(QLatin1String(": Not a directory")));
    QVERIFY(fault.count() > 0);

    // The folder becomes possible: the header comes first, then the row; the dropped rows
    // are counted once.
    QVERIFY(QFile::remove(blocker));
    QVERIFY(QDir().mkpath(blocker));
    expectOpened(path);
    // The two rows at 101 and 102 are counted. The header that couldn't be written at the start
    // isn't a row and isn't in the number.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("[history] 2 rows could not be written to "
                                                   "log file %1")
                                            .arg(path)));
    tick(f.manager, 103.0);
    // The first row that gets through clears the fault.
    QCOMPARE(f.manager.logFault(), QString());
    tick(f.manager, 104.0);
    f.manager.stopLogging();
    // The relative time counts from the start at 100 s, not from the moment the file could be
    // opened, so the first row on disk reads 3.
    QCOMPARE(readFile(path), QByteArray("\"Time (Absolute)\",\"Time (Relative)\",\"x\"\n"
                                        "1970-01-01T00:01:43.000+00:00,3,1\n"
                                        "1970-01-01T00:01:44.000+00:00,4,1\n"));
}

void tst_HistoryManagerCsv::fullDiskDropsRowsAndCountsThem()
{
    // The file-size limit refuses every byte past the current end, as a full disk does.
    Fixture f;
    stest::setTime(100.0);
    auto p = f.scripts.parameter(QStringLiteral("x"), 1);
    const QString path = f.dir.filePath(QStringLiteral("full.csv"));
    expectOpened(path);
    f.manager.startLogging(false, { p->handle() }, QStringLiteral("full"), 1.0);
    // One row is written while there is room, so the file has a header and a row that the failure
    // must leave as they are.
    tick(f.manager, 101.0);

    struct sigaction ignore = {}, previous = {};
    // A write beyond the limit raises SIGXFSZ, which by default ends the process. With the signal
    // ignored, the write fails with an error that the logger can handle.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    // Only the soft limit is lowered, to the file's present size. The hard limit stays, so the
    // process can raise the soft one again afterwards.
    limited.rlim_cur = rlim_t(QFileInfo(path).size());
    setrlimit(RLIMIT_FSIZE, &limited);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Couldn't write file .*full.csv: ")));
    for (double t : { 102.0, 103.0, 104.0 })
        tick(f.manager, t);
    // The limit is lifted before the old signal action returns; the other way round, a write in
    // between could end the process. Both apply to the whole process, so they are restored before
    // anything else is expected or written.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);

    // The rows at 102, 103 and 104 were dropped. Their number is reported when the row at 105 is
    // written, not when they fail.
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("[history] 3 rows could not be written to "
                                                   "log file %1")
                                            .arg(path)));
    tick(f.manager, 105.0);
    f.manager.stopLogging();
    // The same file goes on: no second header.
    QCOMPARE(readFile(path), QByteArray("\"Time (Absolute)\",\"Time (Relative)\",\"x\"\n"
                                        "1970-01-01T00:01:41.000+00:00,1,1\n"
                                        "1970-01-01T00:01:45.000+00:00,5,1\n"));
}

// A log folder on a disk filled to the last block: one warning with the system's reason (also
// for a row of which the disk took a part), the fault on the LOG lamp, no torn row, and the
// dropped rows counted once space is back.
void tst_HistoryManagerCsv::fullFileSystemGivesTheSystemsReason()
{
    // Declared before the fixture, so the manager is gone before the disk is taken away.
    ztest::SmallDisk disk(256 * 1024);
    QVERIFY2(disk.isValid(), qPrintable(disk.errorString()));
    Fixture f;
    // The disk lies outside the fixture's folder, so the list is set anew with both before the
    // path moves there.
    f.manager.setConfirmedFolders({ f.dir.path(), disk.path() });
    f.manager.setLoggingPath(disk.path());
    stest::setTime(100.0);
    // A value of 3000 characters makes rows long enough that a nearly full disk can accept the
    // beginning of one and refuse the rest.
    auto p = f.scripts.parameter(QStringLiteral("x"), QString(3000, QLatin1Char('v')));
    const QString path = disk.filePath(QStringLiteral("full.csv"));
    expectOpened(path);
    f.manager.startLogging(false, { p->handle() }, QStringLiteral("full"), 1.0);
    tick(f.manager, 101.0);
    // Taken after a good row and before the disk is filled. While the disk is full the file must
    // equal this exactly: a partly written row has to be taken back.
    const QByteArray before = readFile(path);
    QVERIFY(disk.fill());

    const QString failure = QStringLiteral("Couldn't write file %1: No space left on device").arg(path);
    QTest::ignoreMessage(QtWarningMsg, qPrintable(failure));
    for (double t : { 102.0, 103.0, 104.0 })
        tick(f.manager, t);
    QCOMPARE(f.manager.logFault(), failure);
    QCOMPARE(readFile(path), before);

    QVERIFY(disk.free());
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("[history] 3 rows could not be written to "
                                                   "log file %1")
                                            .arg(path)));
    tick(f.manager, 105.0);
    QCOMPARE(f.manager.logFault(), QString());
    f.manager.stopLogging();
    // The value is too long to be worth writing out as a whole line, so the start and the end are
    // checked. The relative time 5 shows that the row at 105 s is the last one.
    QVERIFY(readFile(path).startsWith(before));
    QVERIFY(readFile(path).endsWith(",5,\"" + QByteArray(3000, 'v') + "\"\n"));
}

void tst_HistoryManagerCsv::secondStartInTheSameSecondTakesANewName()
{
    Fixture f;
    auto p = f.flagged(QStringLiteral("P1"), 1.0);
    stest::setTime(utc(2025, 5, 2, 14, 3, 7));
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        QTest::ignoreMessage(QtInfoMsg, "Logging \"P1\"");
        // The file name is what this test finds out, so the message is matched by its beginning
        // only.
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Opened log file: "));
        // The clock stands still, so all three starts ask for the same default name. An existing
        // file isn't appended to here, unlike with a name given by the caller: "-2" and then "-3"
        // goes before the ending.
        f.manager.setLogging(true);
        files.append(f.manager.logFile());
        f.manager.setLogging(false);
    }
    QVERIFY(files[0].endsWith(QLatin1String(".csv")));
    // Takes off the four characters of ".csv".
    const QString stem = files[0].chopped(4);
    QCOMPARE(files, QStringList({ files[0], stem + "-2.csv", stem + "-3.csv" }));
    for (const QString &file : std::as_const(files))
        QVERIFY(readFile(file).startsWith("\"Time (Absolute)\",\"Time (Relative)\",\"P1\"\n"));
}

void tst_HistoryManagerCsv::clearKeepsLogAndClearAllDataEmptiesHistories()
{
    Fixture f;
    stest::setTime(10.0);
    auto p = f.scripts.parameter(QStringLiteral("x"), 1);
    auto without = f.scripts.parameter(QStringLiteral("y"), 1);
    expectOpened(f.dir.filePath(QStringLiteral("c.csv")));
    f.manager.startLogging(false, { p->handle() }, QStringLiteral("c"), 1.0);
    // Starting the log has given the parameter its history component; the pointer is used to the
    // end of the test, so neither clear() nor clearAllData() may delete it.
    auto *history = qobject_cast<HistoryComponent *>(p->getComponent(Parameter::CID_History));
    QVERIFY(history);
    stest::setTime(11.0);
    p->setValueInternal(2, now());
    QCOMPARE(history->count(), 1);

    const QString documents = File::documentsPath();
    // The warning names the documents folder, so clear() moves the logging path there. It is
    // registered only on a machine without that folder, as it wouldn't come elsewhere and the test
    // would fail.
    if (!QFileInfo(documents).isDir())
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("Logging path %1 doesn't exist.")
                                                .arg(QDir::toNativeSeparators(documents))));
    f.manager.clear();
    QVERIFY(f.manager.logging());
    // clear() touches neither the running log nor the samples; only clearAllData() removes them.
    QCOMPARE(history->count(), 1);

    f.manager.clearAllData();
    QCOMPARE(history->count(), 0);
    // Emptying all histories mustn't create one for a parameter that had none.
    QVERIFY(!without->getComponent(Parameter::CID_History)); // none made
    f.manager.stopLogging();
}

void tst_HistoryManagerCsv::scriptEnginesGetHistory()
{
    stest::BareScripts scripts;
    // One engine each from before, during and after the manager's life. Only the one created while
    // the manager exists gets a History object; the manager doesn't add it to engines that are
    // already there.
    const std::unique_ptr<ScriptEngine> before = scripts.newEngine();
    auto manager = std::make_unique<HistoryManager>(nullptr, &scripts.context);
    const std::unique_ptr<ScriptEngine> during = scripts.newEngine();
    QCOMPARE(stest::eval(*before, "typeof History").toString(), QStringLiteral("undefined"));
    auto *history = qobject_cast<SHistory *>(
            during->jsEngine()->globalObject().property(QStringLiteral("History")).toQObject());
    QVERIFY(history);
    // The engine owns the object, not the manager, which is why it is still there for the last
    // check.
    QCOMPARE(history->parent(), during.get());
    stest::setTime(12.0);
    // Stopping an idle manager stamps the stop time, which gives the script a known value to read.
    manager->stopLogging();
    QCOMPARE(stest::eval(*during, "History.logStopTime()").toNumber(), 12.0);

    manager.reset();
    const std::unique_ptr<ScriptEngine> after = scripts.newEngine();
    QCOMPARE(stest::eval(*after, "typeof History").toString(), QStringLiteral("undefined"));
    // The object of an engine made earlier outlives the manager without harm.
    QCOMPARE(stest::eval(*during, "History.logStopTime()").toNumber(), 0.0);
}


void tst_HistoryManagerCsv::fieldsAsTheWriterFormatsThem_data()
{
    QTest::addColumn<QVariant>("value");
    // Picked for the places where number formatting changes: both zeros, the switch to an
    // exponent, the smallest and largest doubles, NaN and the infinities. 9007199254740993 is 2^53
    // + 1, which a double can't hold, so the value tested is 9007199254740992.
    const double doubles[] = { 0.0, -0.0, 1.0, -1.5, 0.1, 1.0 / 3.0, 100000.0, 123456.0, 1e6,
                               1234567.0, 1e15, 1e16, 1.2345678901234567e16, 1e21, 1e-3,
                               1e-4, 1.5e-4, 1e-5, 2.5e-7, 5e-324, 1.7976931348623157e308,
                               4.9e-320, 9007199254740993.0, qQNaN(), qInf(), -qInf() };
    for (const double d : doubles)
        QTest::addRow("double %.17g", d) << QVariant(d);
    QTest::newRow("float 0.1") << QVariant(0.1f);
    QTest::newRow("float 1e10") << QVariant(1e10f);
    QTest::newRow("float inf") << QVariant(float(qInf()));
    QTest::newRow("qfloat16") << QVariant::fromValue(qfloat16(0.3f));
    // The smallest int is written as a difference because 2147483648 by itself doesn't fit an int;
    // the long long below does the same.
    QTest::newRow("int") << QVariant(-2147483647 - 1);
    QTest::newRow("uint") << QVariant(4294967295u);
    QTest::newRow("long long") << QVariant(qint64(-9223372036854775807LL - 1));
    QTest::newRow("unsigned long long") << QVariant(quint64(18446744073709551615ULL));
    QTest::newRow("short") << QVariant::fromValue(short(-7));
    QTest::newRow("bool") << QVariant(false);
    QTest::newRow("text") << QVariant(QStringLiteral("a \"b\", Grüße"));
    QTest::newRow("list") << QVariant(QVariantList { 1.0, 2.0 });
    QTest::newRow("date-time")
            << QVariant(QDateTime::fromMSecsSinceEpoch(1234567890123, Qt::LocalTime));
    QTest::newRow("empty") << QVariant();
}

// A data row is formatted straight into bytes; each field is the one the writer's own row
// formatting gives, so that the files read as before.
void tst_HistoryManagerCsv::fieldsAsTheWriterFormatsThem()
{
    QFETCH(QVariant, value);
    QByteArray field;
    CsvWriter::appendField(field, value);
    // formatRow with a single value gives the bare field, with no separator and no line break, so
    // the two can be compared directly.
    QCOMPARE(field, CsvWriter::formatRow({ value }, QStringLiteral(",")).toUtf8());

    // The long loop below depends on no data row, so it is tied to one of them and runs once
    // instead of once per value.
    if (QTest::currentDataTag() != QByteArray("empty"))
        return;
    // Doubles over the whole range of exponents and digit counts.
    QRandomGenerator random(3);
    for (int i = 0; i < 200000; ++i) {
        // The exponent runs from -1100 to 1099, past both ends of the range of double, so
        // subnormal numbers, zeros and infinities come up as well. Every second value is negative.
        const double d = std::ldexp(random.generateDouble(), int(random.bounded(-1100, 1100)))
                * (i % 2 ? -1 : 1);
        // Gives values with few decimals, as 123.456789 becomes 123.457. Together with the full
        // double and the one narrowed to float, each draw is tested with long and short digit
        // strings.
        const double rounded = std::round(d * 1000.0) / 1000.0;
        for (const double v : { d, rounded, double(float(d)) }) {
            QByteArray bytes;
            CsvWriter::appendField(bytes, v);
            const QByteArray expected = CsvWriter::formatRow({ v }, QString()).toUtf8();
            if (bytes != expected)
                QFAIL(qPrintable(QStringLiteral("%1: %2 instead of %3")
                                         .arg(v, 0, 'g', 17)
                                         .arg(QString::fromLatin1(bytes),
                                              QString::fromLatin1(expected))));
        }
    }
}

// The relative time is a count of milliseconds, not the difference of two epoch doubles
// ("0.10699987411499023"); the absolute time is the same millisecond as before.
void tst_HistoryManagerCsv::elapsedFromWholeMilliseconds()
{
    Fixture f;
    const double start = 1766150000.123;
    stest::setTime(start);
    auto p = f.scripts.parameter(QStringLiteral("x"), 0.5);
    const QString path = f.dir.filePath(QStringLiteral("elapsed.csv"));
    expectOpened(path);
    f.manager.startLogging(false, { p->handle() }, QStringLiteral("elapsed"), 1.0);
    // Checks the premise: at this size, adding 0.107 and subtracting again doesn't give 0.107, so
    // a plain difference of doubles would show in the file.
    QVERIFY(start + 0.107 - start != 0.107);
    tick(f.manager, start + 0.107);
    tick(f.manager, start + 1.0);
    // 20 days are 1728000 s. The extra 0.4 ms is less than a whole millisecond and must show in
    // neither column: the row reads .123 and 1728000.
    tick(f.manager, start + 86400 * 20 + 0.0004);
    // The wall clock went back while the monotonic clock ran on.
    stest::setClocks(start - 2.25, start + 86400 * 20 + 0.5);
    // tick() can't be used here, as it would set both clocks to one time again.
    QVERIFY(QMetaObject::invokeMethod(&f.manager, "pollCompleteHandler"));
    f.manager.stopLogging();
    QCOMPARE(readFile(path), QByteArray("\"Time (Absolute)\",\"Time (Relative)\",\"x\"\n"
                                        "2025-12-19T13:13:20.230+00:00,0.107,0.5\n"
                                        "2025-12-19T13:13:21.123+00:00,1,0.5\n"
                                        "2026-01-08T13:13:20.123+00:00,1728000,0.5\n"
                                        "2025-12-19T13:13:17.873+00:00,1728000.5,0.5\n"));
}

// The local time's offset is looked up once per second of rows, so a change of the zone while
// logging shows from the next second on.
void tst_HistoryManagerCsv::zoneChangeFollowsWithinASecond()
{
    const QByteArray zone = qgetenv("TZ");
    // The guard also runs when a failed comparison leaves the test early. Standing before the
    // fixture, it restores the zone only after the manager is gone.
    auto restore = qScopeGuard([&] {
        qputenv("TZ", zone);
        tzset();
    });
    Fixture f;
    const double start = utc(2025, 3, 30, 0, 59, 58);
    stest::setTime(start);
    auto p = f.scripts.parameter(QStringLiteral("x"), 1);
    const QString path = f.dir.filePath(QStringLiteral("zone.csv"));
    expectOpened(path);
    f.manager.startLogging(false, { p->handle() }, QStringLiteral("zone"), 1.0);
    // Changed after the start but before the first row, so that row already shows the new zone:
    // 00:59:58.250 UTC as 01:59:58.250+01:00.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    tick(f.manager, start + 0.25);
    tick(f.manager, start + 0.5);
    // Daylight saving starts at 01:00 UTC: 02:00 local becomes 03:00.
    tick(f.manager, start + 2.0);
    // The next tick falls in a new second, so the new offset must be in force at once. 01:00:01
    // UTC is 21:00:01 of the day before in New York; the elapsed time goes on from 2 to 3.
    qputenv("TZ", "America/New_York");
    tzset();
    tick(f.manager, start + 3.0);
    tick(f.manager, start + 3.5);
    f.manager.stopLogging();
    QCOMPARE(readFile(path), QByteArray("\"Time (Absolute)\",\"Time (Relative)\",\"x\"\n"
                                        "2025-03-30T01:59:58.250+01:00,0.25,1\n"
                                        "2025-03-30T01:59:58.500+01:00,0.5,1\n"
                                        "2025-03-30T03:00:00.000+02:00,2,1\n"
                                        "2025-03-29T21:00:01.000-04:00,3,1\n"
                                        "2025-03-29T21:00:01.500-04:00,3.5,1\n"));
}

// The elapsed-time column is counted on the monotonic clock: the wall clock set back an hour
// and then forward a day moves the absolute times alone.
void tst_HistoryManagerCsv::elapsedRunsOnThroughWallClockSteps()
{
    Fixture f;
    const double start = utc(2026, 6, 1, 12, 0, 0);
    // Chosen far from the wall time, so an elapsed time computed from a mix of the two clocks
    // would stand out. Only differences of this value matter.
    const double mono = 7000.0;
    stest::setClocks(start, mono);
    auto p = f.scripts.parameter(QStringLiteral("x"), 1);
    const QString path = f.dir.filePath(QStringLiteral("steps.csv"));
    expectOpened(path);
    f.manager.startLogging(false, { p->handle() }, QStringLiteral("steps"), 1.0);
    const struct
    {
        double wall;
        double mono;
    } rows[] = { { start + 1, mono + 1 },
                 { start + 2 - 3600, mono + 2 },
                 { start + 3 - 3600, mono + 3 },
                 { start + 4 - 3600 + 86400, mono + 4 } };
    for (const auto &row : rows) {
        stest::setClocks(row.wall, row.mono);
        QVERIFY(QMetaObject::invokeMethod(&f.manager, "pollCompleteHandler"));
    }
    f.manager.stopLogging();
    QCOMPARE(readFile(path), QByteArray("\"Time (Absolute)\",\"Time (Relative)\",\"x\"\n"
                                        "2026-06-01T12:00:01.000+00:00,1,1\n"
                                        "2026-06-01T11:00:02.000+00:00,2,1\n"
                                        "2026-06-01T11:00:03.000+00:00,3,1\n"
                                        "2026-06-02T11:00:04.000+00:00,4,1\n"));
}

// The log button at 02:30:01 summer time and again at 02:30:01 winter time, an hour later on
// the last Sunday of October: two files, each with one header.
void tst_HistoryManagerCsv::logButtonNamesTheRepeatedHourApart()
{
    const QByteArray zone = qgetenv("TZ");
    auto restore = qScopeGuard([&] {
        qputenv("TZ", zone);
        tzset();
    });
    // Set before the fixture and the first start, because the file name is built from the local
    // time.
    qputenv("TZ", "Europe/Berlin");
    tzset();
    Fixture f;
    auto p = f.flagged(QStringLiteral("x"), 1);
    const QStringList names { QStringLiteral("log_2026-10-25T023001+0200.csv"),
                              QStringLiteral("log_2026-10-25T023001+0100.csv") };
    for (int i = 0; i < 2; ++i) {
        // 00:30:01 UTC is 02:30:01 at +0200, and 3600 s later 01:30:01 UTC is 02:30:01 at +0100.
        // The local times are equal; only the offset in the name keeps the files apart.
        const double start = utc(2026, 10, 25, 0, 30, 1) + 3600 * i;
        stest::setTime(start);
        // The default name has no ending, so ".csv" is taken off before comparing.
        QCOMPARE(HistoryManager::defaultLogName(start), QFileInfo(names[i]).completeBaseName());
        QTest::ignoreMessage(QtInfoMsg, "Logging \"x\"");
        expectOpened(f.dir.filePath(names[i]));
        f.manager.setLogging(true);
        tick(f.manager, start + 1);
        f.manager.setLogging(false);
    }
    const QByteArray summer = readFile(f.dir.filePath(names[0]));
    const QByteArray winter = readFile(f.dir.filePath(names[1]));
    QCOMPARE(summer, QByteArray("\"Time (Absolute)\",\"Time (Relative)\",\"x\"\n"
                                "2026-10-25T02:30:02.000+02:00,1,1\n"));
    QCOMPARE(winter, QByteArray("\"Time (Absolute)\",\"Time (Relative)\",\"x\"\n"
                                "2026-10-25T02:30:02.000+01:00,1,1\n"));
    // A plain winter day as well: 08:00 UTC is 09:00 at +0100.
    QCOMPARE(HistoryManager::defaultLogName(utc(2026, 1, 5, 8, 0, 0)),
             QStringLiteral("log_2026-01-05T090000+0100"));
}

// The .moc include after this is needed because the Q_OBJECT class is defined in a .cpp file;
// without it the class's meta-object code wouldn't be linked.
QTEST_MAIN(tst_HistoryManagerCsv)
#include "tst_historymanager_csv.moc"
