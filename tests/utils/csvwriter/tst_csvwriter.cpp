/*
 * Checks the CSV writer both as a plain formatter of rows and as a writer of real files. The file
 * tests follow its life cycle: setting a name opens nothing, the first row or open() does, and
 * close() or a new name ends it. Log messages are part of what is checked. init() makes any
 * unannounced warning a failure, so a message has to be announced before the call that logs it,
 * and an announced one that does not come fails the test too.
 */
#include "zel/utils/csvwriter.h"

#include <QDateTime>
#include <QFile>
#include <QFloat16>
#include <QLocale>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <csignal>
#include <sys/resource.h>

using zel::CsvWriter;

namespace {

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // The marker keeps a file that cannot be opened apart from an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// The file is closed on return, so the bytes are on disk before a writer opens it. A failing
// QVERIFY leaves this helper but not the test that called it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void expectOpened(const QString &path)
{
    // One call covers one message. Placed before a row, it therefore also checks that this row
    // opens the file.
    QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("Opened log file: %1").arg(path)));
}

} // namespace

class tst_CsvWriter : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void formatRow_data();
    void formatRow();
    void lineOnDisk();
    void numbersIgnoreTheLocale();
    void clearTruncatesAtEachOpening_data();
    void clearTruncatesAtEachOpening();
    void fileNameChangeClosesTheFile();
    void unopenableFileIsLoggedEveryRow_data();
    void unopenableFileIsLoggedEveryRow();
    void writeFailuresReportedOncePerEpisode();
    void partialRowIsTakenBack();
    void syncStoresAndReportsOncePerEpisode();
    void propertiesNotifyOnlyOnChange();

private:
    // Made anew for each test and each table row, so no file is left over from an earlier one.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_CsvWriter::init()
{
    // The pattern holds for the running test alone, which is why it is set here. Messages
    // announced with ignoreMessage() are taken out first and do not count.
    QTest::failOnWarning(QRegularExpression(".*"));
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void tst_CsvWriter::cleanup()
{
    // The default locale belongs to the whole process. It is reset here and not in the test that
    // changes it, because cleanup() also runs after a failed check.
    QLocale::setDefault(QLocale::c());
    m_dir.reset();
}

void tst_CsvWriter::formatRow_data()
{
    QTest::addColumn<QVariantList>("row");
    QTest::addColumn<QString>("delimiter");
    QTest::addColumn<QString>("line");

    // Numbers stand bare, text is quoted with inner quotes doubled, a bool counts as text, and an
    // invalid value leaves its field empty after the last comma.
    QTest::newRow("mixed") << QVariantList { 1, 2.5, QStringLiteral("a\"b"), true, QVariant() }
                           << ","
                           << "1,2.5,\"a\"\"b\",\"true\",";
    QTest::newRow("empty-row") << QVariantList {} << ","
                               << "";
    // Two empty fields need one delimiter between them, so the line is a single comma.
    QTest::newRow("only-invalid") << QVariantList { QVariant(), QVariant() } << ","
                                  << ",";
    QTest::newRow("semicolon") << QVariantList { QStringLiteral("x;y"), 3 } << ";"
                               << "\"x;y\";3";
    // Nothing separates the fields then; the line is still written.
    QTest::newRow("empty-delimiter") << QVariantList { QStringLiteral("a"), 1, 2 } << ""
                                     << "\"a\"12";
    QTest::newRow("long-delimiter") << QVariantList { 1, 2 } << " | "
                                    << "1 | 2";
    // The quotes protect both the delimiter and the line break, which stays in the line as it is.
    QTest::newRow("text-with-delimiter-and-newline")
        << QVariantList { QStringLiteral("a,b\nc") } << ","
        << "\"a,b\nc\"";
    // The first value is one beyond 2 to the power of 53 and the second is the largest quint64. A
    // detour through double would change the first, and one through qint64 the second.
    QTest::newRow("integer-kinds")
        << QVariantList { QVariant::fromValue<qint64>(-9007199254740993LL),
                          QVariant::fromValue<quint64>(18446744073709551615ULL),
                          QVariant::fromValue<short>(-3), QVariant::fromValue<uint>(7u) }
        << ","
        << "-9007199254740993,18446744073709551615,-3,7";
    // Doubles get the fewest digits that read back as the same value, and negative zero loses its
    // sign.
    QTest::newRow("shortest-doubles") << QVariantList { 0.1, 1e-20, 1.0 / 3, 100.0, -0.0 } << ","
                                      << "0.1,1e-20,0.3333333333333333,100,0";
    // A float is written with the digits a float needs: 0.1f widened to double would read
    // 0.10000000149011612.
    QTest::newRow("float") << QVariantList { QVariant::fromValue(0.1f), QVariant::fromValue(3e38f),
                                             QVariant::fromValue(qfloat16(1.5)) }
                           << ","
                           << "0.1,3e+38,1.5";
    QTest::newRow("datetime-utc") << QVariantList { QDateTime(QDate(2024, 5, 1),
                                                              QTime(13, 45, 30, 123), Qt::UTC) }
                                  << ","
                                  << "2024-05-01T13:45:30.123Z";
    // Milliseconds are padded to three digits, so 5 becomes .005, and the 7200 seconds of the zone
    // become +02:00.
    QTest::newRow("datetime-offset")
        << QVariantList { QDateTime(QDate(2024, 5, 1), QTime(13, 45, 30, 5), QTimeZone(7200)) }
        << ","
        << "2024-05-01T13:45:30.005+02:00";
    QTest::newRow("bool-false-and-char-quoted")
        << QVariantList { false, QVariant::fromValue(QChar(u'x')) } << ","
        << "\"false\",\"x\"";
    // A list has no text form, so it gives an empty quoted text. An invalid value gives nothing at
    // all, not even quotes.
    QTest::newRow("value-without-text") << QVariantList { QVariant(QVariantList { 1, 2 }) } << ","
                                        << "\"\"";
}

void tst_CsvWriter::formatRow()
{
    QFETCH(QVariantList, row);
    QFETCH(QString, delimiter);
    QFETCH(QString, line);
    QCOMPARE(CsvWriter::formatRow(row, delimiter), line);
}

void tst_CsvWriter::lineOnDisk()
{
    // The file holds exactly the UTF-8 of the line and the line end, without byte-order mark,
    // and is complete after each row (flushed), before the writer closes.
    const QString path = m_dir->filePath(QStringLiteral("a.csv"));
    CsvWriter writer;
    writer.setFileName(QUrl::fromLocalFile(path));
    expectOpened(path);
    writer.writeRow({ QStringLiteral("Grüße"), 1 });
    // The literal is split after \x9f because the e that follows is a hex digit and would be read
    // as part of the escape.
    QCOMPARE(readFile(path),
             QByteArray("\"Gr\xc3\xbc\xc3\x9f"
                        "e\",1\n"));
    // An empty row still writes its line end. The file is open already, so no second message is
    // announced.
    writer.writeRow({});
    QCOMPARE(readFile(path),
             QByteArray("\"Gr\xc3\xbc\xc3\x9f"
                        "e\",1\n\n"));
}

void tst_CsvWriter::numbersIgnoreTheLocale()
{
    // German writes a decimal comma and groups thousands with dots, so a number formatted by the
    // default locale would show up as 2,5 or 1.234.567.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(CsvWriter::formatRow({ 2.5, 1234567.0, 1.5f }, QStringLiteral(";")),
             QStringLiteral("2.5;1234567;1.5"));
}

void tst_CsvWriter::clearTruncatesAtEachOpening_data()
{
    QTest::addColumn<bool>("clear");
    QTest::addColumn<QByteArray>("content");
    // Both openings truncate: the first drops the old line, the second drops rows 1 and 2, and row
    // 3 is left.
    QTest::newRow("clear") << true << QByteArray("3\n");
    QTest::newRow("append") << false << QByteArray("old\n1\n2\n3\n");
}

void tst_CsvWriter::clearTruncatesAtEachOpening()
{
    QFETCH(bool, clear);
    QFETCH(QByteArray, content);
    const QString path = m_dir->filePath(QStringLiteral("log.csv"));
    writeFile(path, "old\n");

    CsvWriter writer;
    writer.setClear(clear);
    writer.setFileName(QUrl::fromLocalFile(path));
    expectOpened(path);
    writer.writeRow({ 1 });
    writer.writeRow({ 2 });
    writer.close();
    writer.close(); // closing a closed file does nothing
    // The row after close() opens the file again by itself, which logs the message a second time.
    expectOpened(path);
    writer.writeRow({ 3 });
    QCOMPARE(readFile(path), content);
}

void tst_CsvWriter::fileNameChangeClosesTheFile()
{
    const QString first = m_dir->filePath(QStringLiteral("first.csv"));
    const QString second = m_dir->filePath(QStringLiteral("second.csv"));
    CsvWriter writer;
    QSignalSpy localFile(&writer, &CsvWriter::localFileChanged);

    writer.setFileName(QUrl::fromLocalFile(first));
    // The name is announced when it is set, before any file exists.
    QCOMPARE(localFile.count(), 1);
    QCOMPARE(localFile.last().at(0).toString(), first);
    expectOpened(first);
    writer.writeRow({ 1 });

    writer.setFileName(QUrl::fromLocalFile(second));
    QCOMPARE(localFile.last().at(0).toString(), second);
    QCOMPARE(writer.localFile(), second);
    // The first file is closed: removing it now leaves nothing that could write into it.
    QVERIFY(QFile::remove(first));
    expectOpened(second);
    writer.writeRow({ 2 });
    // Had the writer kept the old name, the second row would have created the first file again.
    QVERIFY(!QFile::exists(first));
    QCOMPARE(readFile(second), QByteArray("2\n"));

    // Setting the same name again sends no signal: the count stays at the two real changes.
    writer.setFileName(QUrl::fromLocalFile(second));
    QCOMPARE(localFile.count(), 2);
}

void tst_CsvWriter::unopenableFileIsLoggedEveryRow_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing-folder") << QUrl::fromLocalFile(QStringLiteral("/nonexistent-zel/a.csv"))
                                    << "Couldn't open file /nonexistent-zel/a.csv: "
                                       "No such file or directory";
    // A URL that is not a local file has an empty local path, so the message shows no name.
    QTest::newRow("not-a-local-file") << QUrl(QStringLiteral("http://example.org/a.csv"))
                                      << "Couldn't open file : No file name specified";
    QTest::newRow("empty") << QUrl() << "Couldn't open file : No file name specified";
}

void tst_CsvWriter::unopenableFileIsLoggedEveryRow()
{
    // Every row tries to open the file again; one warning per episode says why, and failure()
    // keeps the reason until a row gets through.
    QFETCH(QUrl, url);
    QFETCH(QString, message);
    CsvWriter writer;
    writer.setFileName(url);
    // Announced once for three attempts, open() and two rows. A second warning would fail the
    // test.
    QTest::ignoreMessage(QtWarningMsg, qPrintable(message));
    QVERIFY(!writer.open());
    writer.writeRow({ 1 });
    writer.writeRow({ 2 });
    QCOMPARE(writer.failure(), message);
    // The call to open() failed as well but carried no row, so it is not counted.
    QCOMPARE(writer.refusedRows(), 2);
}

void tst_CsvWriter::writeFailuresReportedOncePerEpisode()
{
    // On Linux this device can be opened, but each write to it fails as if the disk were full.
    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("needs /dev/full");
    const QString full = QStringLiteral("/dev/full");
    const QByteArray failure = "Couldn't write file /dev/full: No space left on device";
    CsvWriter writer;
    writer.setClear(true); // a device cannot be appended to
    writer.setFileName(QUrl::fromLocalFile(full));
    expectOpened(full);
    QTest::ignoreMessage(QtWarningMsg, failure.constData());
    // The first refused row logs the warning. The next two must still return false, but silently.
    QVERIFY(!writer.writeRow({ 1 }));
    QVERIFY(!writer.writeRow({ 2 }));
    QVERIFY(!writer.writeRow({ 3 }));

    // Reopening starts a new episode.
    writer.close();
    expectOpened(full);
    // The same text is announced again: after the reopening, row 4 warns and row 5 is silent.
    QTest::ignoreMessage(QtWarningMsg, failure.constData());
    writer.writeRow({ 4 });
    writer.writeRow({ 5 });
}

void tst_CsvWriter::partialRowIsTakenBack()
{
    // A file-size limit makes the kernel take only the first bytes of a row, as a disk that
    // fills up in the middle of it does.
    const QString path = m_dir->filePath(QStringLiteral("limited.csv"));
    CsvWriter writer;
    writer.setFileName(QUrl::fromLocalFile(path));
    expectOpened(path);
    QVERIFY(writer.writeRow({ 1, 2 }));

    struct sigaction ignore = {}, previous = {};
    ignore.sa_handler = SIG_IGN;
    // The default action of SIGXFSZ ends the process. With the signal ignored, the write fails
    // with an error instead.
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    // Just the soft limit is lowered, so the process may raise it again. Of the 10 bytes 4 are
    // taken, so 6 of the 17 bytes of the next row fit.
    limited.rlim_cur = 10;
    setrlimit(RLIMIT_FSIZE, &limited);
    // The kernel takes part of the row and then refuses the rest: the line names that reason,
    // not "Unknown error".
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Couldn't write file .*limited.csv: "
                                                           "File too large$")));
    const bool written = writer.writeRow({ QStringLiteral("a longer row"), 3 });
    // A row that fits starts a line of its own: the cut-off part is gone.
    const bool fitting = writer.writeRow({ 4 });
    // Limit and signal are restored before the checks, because a failing QVERIFY returns at once
    // and would leave them in force for the tests that follow.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);

    QVERIFY(!written);
    QVERIFY(fitting);
    QCOMPARE(readFile(path), QByteArray("1,2\n4\n"));
    // The writer goes on with the same open file: no further opening is announced.
    QVERIFY(writer.writeRow({ 5 }));
    QCOMPARE(readFile(path), QByteArray("1,2\n4\n5\n"));
}

void tst_CsvWriter::syncStoresAndReportsOncePerEpisode()
{
    const QString path = m_dir->filePath(QStringLiteral("synced.csv"));
    CsvWriter writer;
    // With no file open there is nothing to store, and that counts as success.
    QVERIFY(writer.sync()); // nothing open
    writer.setFileName(QUrl::fromLocalFile(path));
    expectOpened(path);
    QVERIFY(writer.writeRow({ 1 }));
    QVERIFY(writer.sync());

    if (!QFile::exists(QStringLiteral("/dev/full")))
        QSKIP("needs /dev/full");
    // A character device cannot be synchronised: the failure shows once per episode.
    writer.setClear(true);
    writer.setFileName(QUrl::fromLocalFile(QStringLiteral("/dev/full")));
    expectOpened(QStringLiteral("/dev/full"));
    // Opened without a row, so that the one failure to come is that of sync() and not of a write.
    QVERIFY(writer.open());
    // The pattern stops after the colon and leaves the system's reason open.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^Couldn't sync file /dev/full: ")));
    QVERIFY(!writer.sync());
    // The failure is still returned, but a second warning would fail the test.
    QVERIFY(!writer.sync());
}

void tst_CsvWriter::propertiesNotifyOnlyOnChange()
{
    CsvWriter writer;
    QCOMPARE(writer.delimiter(), QStringLiteral(","));
    QCOMPARE(writer.clear(), false);
    QSignalSpy delimiter(&writer, &CsvWriter::delimiterChanged);
    QSignalSpy clear(&writer, &CsvWriter::clearChanged);
    QSignalSpy fileName(&writer, &CsvWriter::fileNameChanged);
    // These are the values the writer starts with, so none of the three calls is a change.
    writer.setDelimiter(QStringLiteral(","));
    writer.setClear(false);
    writer.setFileName(QUrl());
    // Counts cannot be negative, so a sum of zero means that none of the three signals was sent.
    QCOMPARE(delimiter.count() + clear.count() + fileName.count(), 0);
    writer.setDelimiter(QStringLiteral("\t"));
    writer.setClear(true);
    QCOMPARE(delimiter.count(), 1);
    QCOMPARE(clear.count(), 1);
}

QTEST_GUILESS_MAIN(tst_CsvWriter)
#include "tst_csvwriter.moc"
