/*
 * Checks what a DebugLogFile leaves on disk. Rows are appended to the process-wide DebugLogModel,
 * whose rowAppended signal carries them to the file object, and the tests then read the logs, the
 * generation file and the link back by name. A test gets its own temporary folder and file object
 * from init and loses them in cleanup, but the model is shared, so a setting changed on it has to
 * be restored. The first row after a folder is set opens the next generation there.
 */
#include "../../support/smalldisk.h"
#include "zel/utils/debuglogfile.h"
#include "zel/utils/debuglogmodel.h"
#include "zel/utils/timeutils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace zel;

class tst_DebugLogFile : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void firstRunInEmptyFolder();
    void sizeLimitStartsNextGeneration();
    void twelfthGenerationRemovesTheFirst();
    void generationNumbersWrap();
    void brokenGenerationFile_data();
    void brokenGenerationFile();
    void folderThatCannotBeCreated();
    void changingTheFolderClosesTheFile();
    void onlyAcceptedRowsAreWritten();
    void multiLineAndLargeMessages();
    void fullDiskIsSaidOnceAndRowsWait();

private:
    // Hands a row to the model as the message handler would, so the file gets it through
    // rowAppended.
    void log(const QString &text, double time = 1741940813.589, int type = QtInfoMsg)
    {
        auto *row = new DebugLogRow;
        row->time = time;
        row->type = type;
        row->text = text;
        DebugLogModel::instance()->append(row);
    }
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QByteArray read(const QString &name) const
    {
        QFile f(path(name));
        // The marker tells a file that cannot be opened from an empty one and shows up readably in
        // a failed comparison.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    void writeGenerations(int head, int tail)
    {
        QFile f(path("log.gen.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject { { "head", head }, { "tail", tail } }).toJson());
    }
    QPair<int, int> generations() const
    {
        // Text that is no JSON object gives an empty object, and a missing or non-numeric value
        // becomes -1, a number no real generation has.
        const QJsonObject json = QJsonDocument::fromJson(read("log.gen.txt")).object();
        return { json.value("head").toInt(-1), json.value("tail").toInt(-1) };
    }
    QStringList logFiles() const
    {
        // The three question marks match the three-digit numbers and leave out log.gen.txt and
        // log-cur.txt.lnk.
        return QDir(m_dir->path())
                .entryList({ "log-???.txt" }, QDir::Files, QDir::Name);
    }

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<DebugLogFile> m_file;
};

void tst_DebugLogFile::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_file = std::make_unique<DebugLogFile>();
    m_file->setLogDirectory(m_dir->path());
}

void tst_DebugLogFile::cleanup()
{
    // The file object goes first, so it is gone before QTemporaryDir deletes the folder it writes
    // to.
    m_file.reset();
    m_dir.reset();
    // Runs after a failed test too, so the filter set by onlyAcceptedRowsAreWritten cannot leak
    // into later tests.
    DebugLogModel::instance()->setLogDebug(true);
}

void tst_DebugLogFile::firstRunInEmptyFolder()
{
    log("first line");
    QCOMPARE(logFiles(), QStringList { "log-001.txt" });
    QCOMPARE(read("log-001.txt"),
             Time::toStringMillis(1741940813.589).toUtf8() + "\tfirst line\n");
    QCOMPARE(read("log.gen.txt"), QByteArray("{\n    \"head\": 1,\n    \"tail\": 1\n}\n"));
    const QFileInfo link(path("log-cur.txt.lnk"));
    QVERIFY(link.isSymLink());
    QCOMPARE(link.symLinkTarget(), QFileInfo(path("log-001.txt")).absoluteFilePath());
    log("second line");
    QVERIFY(read("log-001.txt").endsWith("\tsecond line\n"));
    QCOMPARE(logFiles().size(), 1);
}

void tst_DebugLogFile::sizeLimitStartsNextGeneration()
{
    // Both rows add 9 bytes of tabs, newlines and "small" to MaximumSize - 10, which leaves 1 byte
    // to the limit; the two time stamps take the file past it.
    const QString big(DebugLogFile::MaximumSize - 10, QLatin1Char('x'));
    log("small");
    log(big, 2.0);
    const QByteArray first = read("log-001.txt");
    const QByteArray time = Time::toStringMillis(2.0).toUtf8();
    QVERIFY(first.endsWith(time + "\t" + big.toUtf8() + "\n" + time
                           + "\tLog size capacity reached.\n"));
    // Reaching the limit closes the generation with a note stamped with the last row's time, but
    // the next file is not created until another row arrives.
    QCOMPARE(logFiles(), QStringList { "log-001.txt" });
    log("next");
    QCOMPARE(logFiles(), QStringList({ "log-001.txt", "log-002.txt" }));
    QVERIFY(read("log-002.txt").endsWith("\tnext\n"));
    QCOMPARE(generations(), qMakePair(2, 1));
    // The link follows every rotation.
    QCOMPARE(QFileInfo(path("log-cur.txt.lnk")).symLinkTarget(),
             QFileInfo(path("log-002.txt")).absoluteFilePath());
}

void tst_DebugLogFile::twelfthGenerationRemovesTheFirst()
{
    for (int g = 1; g <= 11; ++g) {
        QFile f(path(QStringLiteral("log-%1.txt").arg(g, 3, 10, QLatin1Char('0'))));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    // Head is the newest generation and tail the oldest one kept. Opening 12 leaves 2 to 12, which
    // is 11 files, so generation 1 has to go.
    writeGenerations(11, 1);
    log("twelve");
    QCOMPARE(generations(), qMakePair(12, 2));
    QVERIFY(!QFile::exists(path("log-001.txt")));
    QCOMPARE(logFiles().size(), DebugLogFile::KeptFiles);
    QVERIFY(read("log-012.txt").endsWith("\ttwelve\n"));
}

void tst_DebugLogFile::generationNumbersWrap()
{
    writeGenerations(999, 990);
    log("thousand");
    QVERIFY(read("log-000.txt").endsWith("\tthousand\n"));
    // The file name takes the number modulo 1000, while the generation file keeps counting: 1000
    // is stored but written to log-000.txt. From 990 to 1000 there are 11 generations, so tail
    // stays.
    QCOMPARE(generations(), qMakePair(1000, 990));
    // Setting the current folder again changes nothing, so the detour is needed to make the next
    // row open a new generation, 1001, in log-001.txt.
    m_file->setLogDirectory(QString());
    m_file->setLogDirectory(m_dir->path());
    log("thousand and one");
    QVERIFY(read("log-001.txt").endsWith("\tthousand and one\n"));
}

void tst_DebugLogFile::brokenGenerationFile_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: a folder in the file's place
    QTest::addColumn<int>("head");
    QTest::addColumn<int>("tail");
    // Unusable content counts as head 0 and tail 0, and opening a file moves head to 1. A folder
    // without a generation file ends with tail 1 instead, as firstRunInEmptyFolder expects.
    QTest::newRow("invalid JSON") << QByteArray("{ head: 3") << 1 << 0;
    QTest::newRow("not numbers") << QByteArray("{\"head\": \"7\", \"tail\": []}") << 1 << 0;
    QTest::newRow("array") << QByteArray("[5, 2]") << 1 << 0;
    QTest::newRow("unreadable and unwritable") << QByteArray() << -1 << -1;
}

void tst_DebugLogFile::brokenGenerationFile()
{
    QFETCH(QByteArray, content);
    QFETCH(int, head);
    QFETCH(int, tail);
    if (content.isEmpty()) {
        // A folder of that name can be neither read nor written as a file, yet the row must still
        // reach log-001.txt.
        QVERIFY(QDir(m_dir->path()).mkdir("log.gen.txt"));
    } else {
        QFile f(path("log.gen.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QFile old(path("log-001.txt"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("from before\n");
    old.close();

    log("after");
    // A log already present under the chosen number is appended to, not truncated; "from before"
    // and its newline are 12 bytes.
    QCOMPARE(read("log-001.txt").left(12), QByteArray("from before\n"));
    QVERIFY(read("log-001.txt").endsWith("\tafter\n"));
    QCOMPARE(generations(), qMakePair(head, tail));
}

void tst_DebugLogFile::folderThatCannotBeCreated()
{
    // A plain file in the place of the parent folder makes creating "plain/sub" fail whatever the
    // user's rights are.
    QFile plain(path("plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    m_file->setLogDirectory(path("plain/sub"));
    log("dropped");
    QVERIFY(!QFileInfo::exists(path("plain/sub")));
    m_file->setLogDirectory(path("good"));
    log("kept");
    QVERIFY(read("good/log-001.txt").endsWith("\tkept\n"));
}

void tst_DebugLogFile::changingTheFolderClosesTheFile()
{
    QSignalSpy changed(m_file.get(), &DebugLogFile::logDirectoryChanged);
    log("in the first folder");
    m_file->setLogDirectory(m_dir->path());
    QCOMPARE(changed.size(), 0);
    m_file->setLogDirectory(path("second"));
    QCOMPARE(changed.size(), 1);
    log("in the second folder");
    QVERIFY(read("second/log-001.txt").endsWith("\tin the second folder\n"));
    QVERIFY(!read("log-001.txt").contains("second"));
}

void tst_DebugLogFile::onlyAcceptedRowsAreWritten()
{
    DebugLogModel::instance()->setLogDebug(false);
    log("a debug line", 1.0, QtDebugMsg);
    log("a warning", 1.0, QtWarningMsg);
    // Comparing the whole content shows that the debug row left no trace, not even an empty line.
    QCOMPARE(read("log-001.txt"), Time::toStringMillis(1.0).toUtf8() + "\ta warning\n");
}

void tst_DebugLogFile::multiLineAndLargeMessages()
{
    log("line one\nline two");
    const QString megabyte(1 << 20, QChar(0x00e9)); // two bytes each in UTF-8
    // The text alone is 2 x 1048576 = 2097152 bytes. It goes whole into the current file, and the
    // limit takes effect after it.
    log(megabyte);
    const QByteArray first = read("log-001.txt");
    QVERIFY(first.contains("\tline one\nline two\n"));
    QVERIFY(first.contains(megabyte.toUtf8()));
    QVERIFY(first.endsWith("\tLog size capacity reached.\n"));
    log("after");
    QVERIFY(read("log-002.txt").endsWith("\tafter\n"));
}

// The disk fills up: one warning names the file and the system's reason, the rows wait in
// memory, and once space is back they reach the file in order and the failure is gone.
void tst_DebugLogFile::fullDiskIsSaidOnceAndRowsWait()
{
    ztest::SmallDisk disk(256 * 1024);
    QVERIFY2(disk.isValid(), qPrintable(disk.errorString()));
    m_file->setLogDirectory(disk.path());
    // Written while there is space, so log-001.txt is already open when the disk fills up.
    log("before");
    QVERIFY(disk.fill());
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^\\[log\\] The program log cannot be written to .*"
                                            "log-001\\.txt: No space left on device$"));
    // Longer than a page: the last page of the file has room for short rows.
    const QString during(6000, QLatin1Char('d'));
    log(during + "1");
    log(during + "2");
    // Runs pending events, so a row posted for the warning itself would show up in the final
    // comparison.
    QCoreApplication::processEvents();
    QVERIFY(m_file->failure().endsWith(QLatin1String("No space left on device")));
    QVERIFY(disk.free());
    // This row triggers the retry: the two waiting rows are written before it, and failure()
    // becomes empty again.
    log("after");
    QCOMPARE(m_file->failure(), QString());
    QFile file(disk.filePath("log-001.txt"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList texts;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty())
            texts.append(QString::fromUtf8(line.mid(line.indexOf('\t') + 1)));
    }
    QCOMPARE(texts, QStringList({ "before", during + "1", during + "2", "after" }));
}

QTEST_GUILESS_MAIN(tst_DebugLogFile)
#include "tst_debuglogfile.moc"
