#include "zel/utils/file.h"

#include "../../support/smalldisk.h"

#include <QAbstractListModel>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QMetaEnum>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using zel::File;

namespace {

// Returns a marker instead of an empty array when the file cannot be opened, so that a comparison
// tells a missing file from an empty one.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// Creates or truncates the file. QVERIFY2 returns from this helper only: a failure is recorded,
// but the calling test runs on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
    file.write(bytes);
}

// Gives the form in which QDebug prints a QString, as long as the text holds nothing that QDebug
// would escape.
QString quoted(const QString &text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

// Messages logged while it lives, in order, as "<type> <text>".
class MessageCapture
{
public:
    // Takes over the message handler of the whole process. While the object lives, messages go
    // only into the list and not to Qt Test, so neither ignoreMessage nor failOnWarning sees them.
    MessageCapture()
    {
        s_messages.clear();
        m_previous = qInstallMessageHandler(&MessageCapture::handler);
    }
    ~MessageCapture() { qInstallMessageHandler(m_previous); }
    // Returns a copy, which outlives the capture and the next one's clearing of the list.
    QStringList messages() const { return s_messages; }

private:
    // Static because Qt takes a plain function pointer here.
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &text)
    {
        // Indexed by QtMsgType, whose values run debug 0, warning 1, critical 2, fatal 3, info 4;
        // the order of the names must stay like that.
        static const char *const names[] = { "debug", "warning", "critical", "fatal", "info" };
        s_messages.append(QString::fromLatin1(names[type]) + QLatin1Char(' ') + text);
    }

    // Shared by all captures because the static handler has no object to write to. Two captures
    // alive at once would mix their messages, and the second would clear those of the first.
    static inline QStringList s_messages;
    QtMessageHandler m_previous;
};

// A list model as QML's ListModel makes one: roles numbered from 0, one column.
class RowModel : public QAbstractListModel
{
public:
    RowModel(QHash<int, QByteArray> roles, QList<QVariantList> rows)
        : m_roles(std::move(roles))
        , m_rows(std::move(rows))
    {
    }
    // A valid parent is a row, and the rows of a list have no children.
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (index.column() != 0 || index.row() >= m_rows.size())
            return QVariant();
        // The role is the position in the row. QList::value gives an invalid QVariant for a
        // position outside it, so a row may be shorter than the list of roles and unknown roles do
        // no harm.
        return m_rows.at(index.row()).value(role);
    }
    QHash<int, QByteArray> roleNames() const override { return m_roles; }

private:
    QHash<int, QByteArray> m_roles;
    // One list per row; the value at position n belongs to the role numbered n.
    QList<QVariantList> m_rows;
};

// Receives what QDesktopServices would hand to the desktop for "file" URLs.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    QList<QUrl> urls;

public slots:
    // QDesktopServices calls this slot by its name, given as a string to setUrlHandler, so a
    // renamed slot would be missed only at run time.
    void open(const QUrl &url) { urls.append(url); }
};

// Reads the time with stat because QFileInfo gives milliseconds only, while the touch test
// compares nanoseconds. Both fields are zero if the file cannot be examined.
timespec fileTimes(const QString &path, bool access)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return timespec {};
    return access ? info.st_atim : info.st_mtim;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data
// supplies the rows for the slot of the same name without that ending, and init and cleanup run
// around each row.
class tst_File : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pathsAndUrls();
    void indent_data();
    void indent();
    void standardLocations();
    void dumpStandardPathsListsEveryLocation();

    void textRoundTripIsUtf8WithoutMark();
    void loadOfMissingFile();
    void loadJsonOfDocuments();
    void loadJsonOfMalformedFiles_data();
    void loadJsonOfMalformedFiles();
    void saveJsonWritesIndentedDocument();
    void saveJsonRefusesOtherValues_data();
    void saveJsonRefusesOtherValues();
    void saveBinaryToUnwritableTarget();
    void secureSave();
    void secureSaveFailures();
    void savingOnAFaultyDiskKeepsTheOldFile_data();
    void savingOnAFaultyDiskKeepsTheOldFile();
    void savingKeepsModeAndOwner();
    void saveCsvWritesHighestRoleFirst();
    void saveCsvWithoutModelOrRows();
    void saveXlsxIsRefused();

    void folders();
    void copyPathCopiesTopLevelFilesWithoutOverwriting();
    void listFilesIsSortedAndPlain();
    void findAvailableFilename_data();
    void findAvailableFilename();
    void removeDoesNotFollowLinks();

    void backupName();
    void rotateBackupsThinsByAge();
    void rotateBackupsMatchesNamesExactly();
    void touchSetsOnlyTheModificationTime();
    void touchOfImpossiblePath();

    void updateRunsTheScriptWithOneArgument_data();
    void updateRunsTheScriptWithOneArgument();

    void openFolderAndSelectWithoutFileManager();
    void openFolderAndSelectAsksTheFileManager();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    void makeBackups(const QString &baseName, const QDateTime &now);

    // Lives as long as the test object, so files that one test leaves in the home folder are seen
    // by later ones.
    QTemporaryDir m_home;
    // Replaced by init for each test or row, hence a pointer; path() may be used only between init
    // and cleanup.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_File::initTestCase()
{
    // The per-user folders of a user of our own, and a runtime folder that Qt accepts (0700).
    QVERIFY(m_home.isValid());
    // Must happen before a test asks for a location, since QStandardPaths builds the per-user
    // folders from HOME.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_home.path()));
    // Values inherited from the caller's session would win over HOME and lead the tests to the
    // real user's folders. Without them Qt falls back to its defaults, such as .config below HOME.
    for (const char *name : { "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                              "XDG_CONFIG_DIRS", "XDG_DATA_DIRS" }) {
        qunsetenv(name);
    }
}

void tst_File::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The pattern matches any text. It holds for the current test only, so it has to be set again
    // each time here.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
}

void tst_File::cleanup()
{
    // Deleting the object removes the folder with its content, before the next init creates
    // another.
    m_dir.reset();
}

void tst_File::pathsAndUrls()
{
    // The %20 must come out as a space, and the qrc scheme becomes the ":" prefix under which
    // QFile finds resources.
    const QUrl help(QStringLiteral("qrc:/doc/help/x%20y.md"));
    QCOMPARE(File::urlToPath(help), QStringLiteral(":/doc/help/x y.md"));
    QCOMPARE(File::urlScheme(help), QStringLiteral("qrc"));
    QCOMPARE(File::urlPath(help), QStringLiteral("/doc/help/x y.md"));
    QCOMPARE(File::urlToPath(QUrl::fromLocalFile(QStringLiteral("/tmp/a b.txt"))),
             QStringLiteral("/tmp/a b.txt"));
    // A URL that names neither a local file nor a resource has no path to offer, so the result is
    // empty.
    QCOMPARE(File::urlToPath(QUrl(QStringLiteral("http://example.com/a"))), QString());
    QCOMPARE(File::pathToUrl(QStringLiteral("/tmp/a b.txt")),
             QUrl(QStringLiteral("file:///tmp/a%20b.txt")));
    // The last part of the base, index.md, is dropped first; ".." then leads from /doc/help to
    // /doc, and img/p.png is added there.
    QCOMPARE(File::resolveUrl(QUrl(QStringLiteral("qrc:/doc/help/index.md")),
                              QUrl(QStringLiteral("../img/p.png"))),
             QUrl(QStringLiteral("qrc:/doc/img/p.png")));

    QCOMPARE(File::fileName(QStringLiteral("/a/b/c.txt")), QStringLiteral("c.txt"));
    QCOMPARE(File::fileDirectory(QStringLiteral("/a/b/c.txt")), QStringLiteral("/a/b"));
    QCOMPARE(File::fileDirectory(QStringLiteral("c.txt")), QStringLiteral("."));
    // The path comes back as given: "a/.." is not folded away.
    QCOMPARE(File::filePath(QStringLiteral("a/../b")), QStringLiteral("a/../b"));
    QCOMPARE(File::fromNativeSeparators(File::toNativeSeparators(QStringLiteral("/a/b"))),
             QStringLiteral("/a/b"));

    writeFile(path(QStringLiteral("f")), "x");
    QVERIFY(File::exists(path(QStringLiteral("f"))));
    QVERIFY(File::exists(m_dir->path()));
    QVERIFY(!File::exists(path(QStringLiteral("missing"))));
    QVERIFY(File::dirExists(m_dir->path()));
    QVERIFY(!File::dirExists(path(QStringLiteral("f"))));
    // The empty path must not be taken for the current folder, which does exist.
    QVERIFY(!File::dirExists(QString()));
    QCOMPARE(File::fileSize(path(QStringLiteral("f"))), 1);
    // Missing files and folders give -1, which keeps 0 free for a file that is really empty.
    QCOMPARE(File::fileSize(path(QStringLiteral("missing"))), -1);
    QCOMPARE(File::fileSize(m_dir->path()), -1);
}

void tst_File::indent_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("three lines, one empty") << "a\n\nb" << "  a\n  \n  b";
    QTest::newRow("empty text") << "" << "  ";
    // The prefix also follows a final line break, because the empty text behind it counts as a
    // line. Likewise the empty text is one line and becomes the bare prefix.
    QTest::newRow("final line break") << "a\n" << "  a\n  ";
}

void tst_File::indent()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(File::indent(text, QStringLiteral("  ")), expected);
}

void tst_File::standardLocations()
{
    // Two folders are listed and the last one is expected, the one with the lowest priority in the
    // search order.
    qputenv("XDG_CONFIG_DIRS", "/opt/site/xdg:/etc/zel-machine");
    QCOMPARE(File::readOnlyConfigLocation(), QStringLiteral("/etc/zel-machine"));
    // Needed for the default checked next, and also because the environment outlives this test and
    // would change what later tests see.
    qunsetenv("XDG_CONFIG_DIRS");
    QCOMPARE(File::readOnlyConfigLocation(), QStringLiteral("/etc/xdg"));

    // The last part is the application name, which Qt takes from the name of the executable.
    // Renaming the test program changes this path.
    QCOMPARE(File::appConfigPath(), m_home.path() + "/.config/tst_file");
    QCOMPARE(File::documentsPath(), m_home.path() + "/Documents");
    QCOMPARE(File::userConfigPath(), m_home.path() + "/.config");
    QCOMPARE(File::applicationPath(), QCoreApplication::applicationDirPath());
}

void tst_File::dumpStandardPathsListsEveryLocation()
{
    // Declared outside the block so that the lines survive the capture. The block ends before the
    // checks, which puts Qt Test's own handler back for any warning logged while the expected
    // values are worked out.
    QStringList messages;
    {
        MessageCapture capture;
        File::dumpStandardPaths();
        messages = capture.messages();
    }
    const QMetaEnum keys = QMetaEnum::fromType<QStandardPaths::StandardLocation>();
    // One line per enum key is expected; this check also keeps messages.at(i) in the loop within
    // range.
    QCOMPARE(messages.size(), keys.keyCount());
    for (int i = 0; i < keys.keyCount(); ++i) {
        const auto location = QStandardPaths::StandardLocation(keys.value(i));
        QStringList folders;
        for (const QString &folder : QStandardPaths::standardLocations(location))
            folders.append(quoted(folder));
        QCOMPARE(messages.at(i),
                 QStringLiteral("info %1 QList(%2)")
                         .arg(QLatin1String(keys.key(i)), folders.join(QStringLiteral(", "))));
    }
    // Compares one line with a fixed text, since the loop takes its expected folders from
    // QStandardPaths itself.
    QCOMPARE(messages.first(),
             QStringLiteral("info DesktopLocation QList(\"%1/Desktop\")").arg(m_home.path()));
}

void tst_File::textRoundTripIsUtf8WithoutMark()
{
    // Characters such as ü and µ take two bytes in UTF-8 but one in Latin-1, so a wrong encoding
    // changes the bytes. toUtf8 adds no byte order mark, and the file must equal its result
    // exactly.
    const QString text = QStringLiteral("Grüße, µ°C\nzweite Zeile");
    QVERIFY(File::save(path(QStringLiteral("a.txt")), text));
    // The optional third argument is false here and left out above; the bytes must be the same
    // either way.
    QVERIFY(File::save(path(QStringLiteral("b.txt")), text, false));
    QCOMPARE(readFile(path(QStringLiteral("a.txt"))), text.toUtf8());
    QCOMPARE(readFile(path(QStringLiteral("b.txt"))), text.toUtf8());
    QCOMPARE(File::load(path(QStringLiteral("a.txt"))), text);
    QCOMPARE(File::loadBinary(path(QStringLiteral("b.txt"))), text.toUtf8());

    // An existing file is truncated, not overwritten in place.
    QVERIFY(File::saveBinary(path(QStringLiteral("a.txt")), "short"));
    QCOMPARE(readFile(path(QStringLiteral("a.txt"))), QByteArray("short"));
}

void tst_File::loadOfMissingFile()
{
    const QString missing = path(QStringLiteral("missing.json"));
    const QString line = QStringLiteral("zel::File::loadBinary %1 Error: No such file or directory")
                                 .arg(quoted(missing));
    // An announcement is used up by one message, so it is repeated before each call. The three
    // calls log the same line, naming loadBinary, even when load or loadJson was called.
    QTest::ignoreMessage(QtDebugMsg, qPrintable(line));
    QCOMPARE(File::load(missing), QString());
    QTest::ignoreMessage(QtDebugMsg, qPrintable(line));
    QCOMPARE(File::loadBinary(missing), QByteArray());
    QTest::ignoreMessage(QtDebugMsg, qPrintable(line));
    // A missing file gives null, the same value as a malformed one; only the log tells them apart.
    QCOMPARE(File::loadJson(missing), QJsonValue(QJsonValue::Null));
}

void tst_File::loadJsonOfDocuments()
{
    writeFile(path(QStringLiteral("o.json")), "{\"a\": [1, \"x\"]}");
    // White space around the document is allowed by JSON and must not count as garbage.
    writeFile(path(QStringLiteral("a.json")), " [ {}, 2 ] ");
    QCOMPARE(File::loadJson(path(QStringLiteral("o.json"))),
             QJsonValue(QJsonObject { { "a", QJsonArray { 1, "x" } } }));
    QCOMPARE(File::loadJson(path(QStringLiteral("a.json"))),
             QJsonValue(QJsonArray { QJsonObject(), 2 }));
}

void tst_File::loadJsonOfMalformedFiles_data()
{
    // Each file of the folder is one row; the parser's complaint, or none when the content is
    // passed over without parsing.
    const QHash<QString, QString> complaints {
        { QStringLiteral("empty.json"), QString() },
        { QStringLiteral("garbage-bytes.json"), QStringLiteral("illegal value") },
        { QStringLiteral("top-level-null.json"), QStringLiteral("illegal value") },
        { QStringLiteral("top-level-number.json"), QStringLiteral("illegal value") },
        { QStringLiteral("top-level-string.json"), QStringLiteral("illegal value") },
        { QStringLiteral("trailing-comma.json"), QStringLiteral("object is missing after a comma") },
        { QStringLiteral("truncated.json"), QStringLiteral("unterminated array") },
        { QStringLiteral("two-documents.json"), QStringLiteral("garbage at the end of the document") },
    };
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("complaint");
    const QDir corpus(QStringLiteral(ZEL_TEST_DATA_DIR "/malformed/json"));
    const QStringList files = corpus.entryList(QDir::Files, QDir::Name);
    // A wrong folder would give an empty list and so no rows, and nothing would be tested.
    QVERIFY(!files.isEmpty());
    for (const QString &name : files) {
        // A file added to the folder needs an entry in the table above. Without this check value()
        // would return an empty string for it, which stands for "no complaint expected".
        QVERIFY2(complaints.contains(name), qPrintable(name + " has no expected complaint"));
        QTest::newRow(qPrintable(name)) << corpus.filePath(name) << complaints.value(name);
    }
}

void tst_File::loadJsonOfMalformedFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, complaint);
    // A row without a complaint announces nothing, because an announced message that does not
    // arrive fails the test.
    if (!complaint.isEmpty()) {
        QTest::ignoreMessage(QtDebugMsg, qPrintable(QStringLiteral("zel::File::loadJson %1 Error: %2")
                                                            .arg(quoted(file), complaint)));
    }
    // The rows all end in null, so it is the announced line that shows why a file was turned down.
    QCOMPARE(File::loadJson(file), QJsonValue(QJsonValue::Null));
}

void tst_File::saveJsonWritesIndentedDocument()
{
    const QString target = path(QStringLiteral("o.json"));
    QVERIFY(File::saveJson(target, QJsonObject { { "a", QJsonArray { 1, 2 } }, { "b", "x" } }));
    // The exact text is compared: four spaces per level, one value per line and a line break at
    // the end.
    QCOMPARE(readFile(target),
             QByteArray("{\n    \"a\": [\n        1,\n        2\n    ],\n    \"b\": \"x\"\n}\n"));
    // The second document is shorter than the first, so remains of the old one would show up in
    // the comparison.
    QVERIFY(File::saveJson(target, QJsonArray { true }));
    QCOMPARE(readFile(target), QByteArray("[\n    true\n]\n"));
    QCOMPARE(File::loadJson(target), QJsonValue(QJsonArray { true }));
}

void tst_File::saveJsonRefusesOtherValues_data()
{
    QTest::addColumn<QJsonValue>("value");
    QTest::newRow("number") << QJsonValue(5);
    QTest::newRow("string") << QJsonValue(QStringLiteral("Reactor"));
    QTest::newRow("null") << QJsonValue(QJsonValue::Null);
    QTest::newRow("undefined") << QJsonValue(QJsonValue::Undefined);
}

void tst_File::saveJsonRefusesOtherValues()
{
    QFETCH(QJsonValue, value);
    const QString target = path(QStringLiteral("users.json"));
    // The target has content so that the test notices a file truncated before the value is
    // checked. A refused value must leave it as it is.
    writeFile(target, "{\"kept\": true}");
    QTest::ignoreMessage(QtCriticalMsg,
                         qPrintable(QStringLiteral("JSON stored to %1 is not an object or an array")
                                            .arg(quoted(target))));
    QVERIFY(!File::saveJson(target, value));
    QCOMPARE(readFile(target), QByteArray("{\"kept\": true}"));

    // The same refusal for a target that does not exist yet: no empty file may be left behind.
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^JSON stored to ")));
    QVERIFY(!File::saveJson(path(QStringLiteral("new.json")), value));
    QVERIFY(!QFile::exists(path(QStringLiteral("new.json"))));
}

void tst_File::saveBinaryToUnwritableTarget()
{
    const QString inMissingFolder = path(QStringLiteral("no/such/folder/x.txt"));
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("zel::File::saveBinary %1 Error opening file: "
                                                   "\"No such file or directory\"")
                                            .arg(quoted(inMissingFolder))));
    // save is expected to log under the name saveBinary, with the system's reason in quotes.
    QVERIFY(!File::save(inMissingFolder, QStringLiteral("x")));

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^zel::File::saveBinary \".*\" Error "
                                                           "opening file: ")));
    // The target is the test's own folder, which cannot be opened for writing. The pattern leaves
    // the reason open and fixes only the step that fails.
    QVERIFY(!File::saveJson(m_dir->path(), QJsonObject()));

    // A full device: the bytes cannot all be written or flushed.
    if (QFileInfo::exists(QStringLiteral("/dev/full"))) {
        // Buffering decides which step notices that the device takes no bytes, so writing,
        // counting and flushing are each accepted as the place of the error.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral(
                                     "^zel::File::saveBinary \"/dev/full\" (Error while writing "
                                     "file:|Not all bytes written:|Error while flushing) ")));
        QVERIFY(!File::saveBinary(QStringLiteral("/dev/full"), QByteArray(100000, 'x')));
    }
}

void tst_File::secureSave()
{
    const QString target = path(QStringLiteral("settings.json"));
    QVERIFY(File::secureSave(target, QStringLiteral("{\"v\": 1}")));
    QCOMPARE(readFile(target), QByteArray("{\"v\": 1}"));
    // The content is written under the target's name plus ".new" and then renamed; after a success
    // that name must be free again.
    QVERIFY(!QFile::exists(target + ".new"));

    // The old file is replaced by renaming over it: a reader that holds the old file keeps its
    // content, and the path never goes missing in between.
    QFile old(target);
    // The open handle stays bound to the old file. Had the save written into that file, the handle
    // would read the new content below.
    QVERIFY(old.open(QIODevice::ReadOnly));
    // A leftover ".new" file must neither stop the save nor leave its tail behind: the content is
    // longer than the new text, so a missing truncation would show.
    writeFile(target + ".new", "left over from a crash, longer than the new content");
    QVERIFY(File::secureSave(target, QStringLiteral("{\"v\": 2}")));
    QCOMPARE(readFile(target), QByteArray("{\"v\": 2}"));
    QCOMPARE(old.readAll(), QByteArray("{\"v\": 1}"));
    QVERIFY(!QFile::exists(target + ".new"));
}

void tst_File::secureSaveFailures()
{
    // The temporary file cannot be written: the target stays as it was.
    const QString inMissingFolder = path(QStringLiteral("missing/settings.json"));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^zel::File::saveBinary \".*/missing/"
                                                           "settings.json.new\" Error opening")));
    QVERIFY(!File::secureSave(inMissingFolder, QStringLiteral("x")));

    // The rename fails (the target is a folder that holds something): the new content stays in
    // the ".new" file and the folder is untouched.
    const QString folder = path(QStringLiteral("busy"));
    // A file cannot be renamed over a folder, so writing "busy.new" works and only the last step
    // fails.
    QVERIFY(QDir().mkpath(folder + "/inside"));
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("zel::File::secureSave %1 Failed to move newly "
                                                   "written file: \"Is a directory\"")
                                            .arg(quoted(folder))));
    QVERIFY(!File::secureSave(folder, QStringLiteral("new")));
    // Here the ".new" file is complete and is kept, unlike after a failed write.
    QCOMPARE(readFile(folder + ".new"), QByteArray("new"));
    QVERIFY(QFileInfo(folder + "/inside").isDir());
}

void tst_File::savingOnAFaultyDiskKeepsTheOldFile_data()
{
    QTest::addColumn<bool>("secure");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("reason");
    // The rows combine both ways of saving with both causes. The reason is the system's own text
    // for the error, as it appears in the log line.
    QTest::newRow("export, disk full") << false << false << "No space left on device";
    QTest::newRow("settings, disk full") << true << false << "No space left on device";
    QTest::newRow("export, read-only") << false << true << "Read-only file system";
    QTest::newRow("settings, read-only") << true << true << "Read-only file system";
}

void tst_File::savingOnAFaultyDiskKeepsTheOldFile()
{
    QFETCH(bool, secure);
    QFETCH(bool, readOnly);
    QFETCH(QString, reason);
    // 256 KiB are 262144 bytes, so the old 20000 and the new 60000 bytes fit side by side. That
    // leaves the second save at the end room to succeed even while both files exist.
    ztest::SmallDisk disk(256 * 1024);
    QVERIFY2(disk.isValid(), qPrintable(disk.errorString()));
    const QString target = disk.filePath(QStringLiteral("program.json"));
    const QByteArray old(20000, 'o');
    const QByteArray next(60000, 'n');
    QVERIFY(File::saveBinary(target, old));
    // The fault is set up only after the old file is stored, because the save above needs a
    // working disk.
    QVERIFY(readOnly ? disk.setReadOnly(true) : disk.fill());

    // The log names the file being written, which is the ".new" file for secureSave and the target
    // itself for saveBinary.
    const QString shown = secure ? target + QStringLiteral(".new") : target;
    // On a read-only disk opening already fails; on a full one the file can be opened and the
    // first error comes with the bytes.
    const QString step = readOnly ? QStringLiteral("Error opening file:")
                                  : QStringLiteral("Error while writing file:");
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("zel::File::saveBinary %1 %2 \"%3\"")
                                            .arg(quoted(shown), step, reason)));
    QVERIFY(!(secure ? File::secureSave(target, QString::fromLatin1(next))
                     : File::saveBinary(target, next)));
    // Holds for saveBinary too, which writes under the target's own name: a save that fails must
    // not cost the old 20000 bytes.
    QCOMPARE(readFile(target), old);
    // After a failed write no partial ".new" file may remain.
    QVERIFY(!QFile::exists(target + QStringLiteral(".new")));

    // Once the cause is gone the same save goes through.
    QVERIFY(readOnly ? disk.setReadOnly(false) : disk.free());
    QVERIFY(secure ? File::secureSave(target, QString::fromLatin1(next))
                   : File::saveBinary(target, next, false));
    QCOMPARE(readFile(target), next);
    QVERIFY(!QFile::exists(target + QStringLiteral(".new")));
}

void tst_File::savingKeepsModeAndOwner()
{
    const QString target = path(QStringLiteral("config.json"));
    writeFile(target, "old");
    // 0640 is neither the usual 0644 of a new file nor the 0600 of a temporary one, so a file
    // created afresh would give itself away.
    QVERIFY(::chmod(QFile::encodeName(target).constData(), 0640) == 0);
    // Only root may give a file to another user, so the owner is checked in that case alone. The
    // ids need no account behind them.
    const bool root = ::geteuid() == 0;
    if (root)
        QVERIFY(::chown(QFile::encodeName(target).constData(), 4321, 4322) == 0);
    // Both ways of saving run one after the other on the same file. The check after them fails if
    // either one lost the mode or the owner.
    QVERIFY(File::saveBinary(target, "new"));
    QVERIFY(File::secureSave(target, QStringLiteral("newer")));
    QCOMPARE(readFile(target), QByteArray("newer"));
    struct stat info = {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
    // The mask drops the file type, which st_mode holds beside the permission bits.
    QCOMPARE(info.st_mode & 07777, mode_t(0640));
    if (root) {
        QCOMPARE(info.st_uid, uid_t(4321));
        QCOMPARE(info.st_gid, gid_t(4322));
    }
}

void tst_File::saveCsvWritesHighestRoleFirst()
{
    // The second row covers a text with quotes in it and a missing unit.
    RowModel model({ { 0, "name" }, { 1, "value" }, { 2, "unit" } },
                   {
                           { QStringLiteral("Flow"), 1.5, QStringLiteral("l/min") },
                           { QStringLiteral("Say \"hi\""), 42, QVariant() },
                   });
    const QString target = path(QStringLiteral("export.csv"));
    writeFile(target, "old content that must go\n");
    // The headings are looked up by role name. Only "value" has an entry, so the other two columns
    // keep their role names.
    const QVariantMap metaData { { "headers", QVariantMap { { "value", "Value [SI]" } } } };
    QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("Opened log file: ") + target));
    QVERIFY(File::saveCsv(target, QVariant::fromValue<QObject *>(&model), metaData));
    // Roles 2, 1, 0 give the columns from left to right. Texts are quoted with inner quotes
    // doubled, so Say "hi" becomes "Say ""hi""", while numbers stay bare and an invalid value
    // leaves its field empty.
    QCOMPARE(readFile(target),
             QByteArray("\"unit\",\"Value [SI]\",\"name\"\n"
                        "\"l/min\",1.5,\"Flow\"\n"
                        ",42,\"Say \"\"hi\"\"\"\n"));
}

void tst_File::saveCsvWithoutModelOrRows()
{
    const QString none = path(QStringLiteral("none.csv"));
    // A number holds no object, and the test object in the next line is no model. Both calls
    // return true without creating the file.
    QVERIFY(File::saveCsv(none, QVariant(5)));
    QVERIFY(File::saveCsv(none, QVariant::fromValue<QObject *>(this)));
    QVERIFY(!QFile::exists(none));

    // Roles without rows still give a file, holding the heading alone.
    RowModel empty({ { 0, "a" }, { 1, "b" } }, {});
    const QString headingOnly = path(QStringLiteral("empty.csv"));
    QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("Opened log file: ") + headingOnly));
    QVERIFY(File::saveCsv(headingOnly, QVariant::fromValue<QObject *>(&empty)));
    QCOMPARE(readFile(headingOnly), QByteArray("\"b\",\"a\"\n"));

    // A file that cannot be opened: the writer's line is the only trace, the result stays true.
    const QString unopenable = path(QStringLiteral("missing/x.csv"));
    QTest::ignoreMessage(QtWarningMsg,
                         qPrintable(QStringLiteral("Couldn't open file %1: No such file or directory")
                                            .arg(unopenable)));
    QVERIFY(File::saveCsv(unopenable, QVariant::fromValue<QObject *>(&empty)));
}

void tst_File::saveXlsxIsRefused()
{
    RowModel model({ { 0, "a" } }, { { 1 } });
    QTest::ignoreMessage(QtWarningMsg,
                         "zel::File::saveXlsx Is deprecated in this version of LibZEL");
    // The model is a valid one, so the refusal cannot come from the data.
    QVERIFY(!File::saveXlsx(path(QStringLiteral("x.xlsx")), QVariant::fromValue<QObject *>(&model)));
    QVERIFY(!QFile::exists(path(QStringLiteral("x.xlsx"))));
}

void tst_File::folders()
{
    const QString nested = path(QStringLiteral("a/b/c"));
    QVERIFY(File::createFolder(nested));
    // A folder that is already there counts as success.
    QVERIFY(File::createFolder(nested));
    QVERIFY(QFileInfo(nested).isDir());

    writeFile(path(QStringLiteral("src.txt")), "source");
    writeFile(path(QStringLiteral("dst.txt")), "kept");
    QVERIFY(File::copyFile(path(QStringLiteral("src.txt")), path(QStringLiteral("new.txt"))));
    QCOMPARE(readFile(path(QStringLiteral("new.txt"))), QByteArray("source"));
    // An existing destination is refused and keeps its content.
    QVERIFY(!File::copyFile(path(QStringLiteral("src.txt")), path(QStringLiteral("dst.txt"))));
    QCOMPARE(readFile(path(QStringLiteral("dst.txt"))), QByteArray("kept"));
    QVERIFY(!File::copyFile(path(QStringLiteral("missing")), path(QStringLiteral("x"))));

    // With a file three levels down, remove has to clear the tree from the inside, as a folder
    // with content cannot be deleted directly.
    writeFile(nested + "/deep.txt", "x");
    File::remove(path(QStringLiteral("a")));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("a"))));
    File::remove(path(QStringLiteral("src.txt")));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("src.txt"))));
    // Removing what does not exist has to pass quietly; a warning would fail the test.
    File::remove(path(QStringLiteral("missing")));
}

void tst_File::copyPathCopiesTopLevelFilesWithoutOverwriting()
{
    const QString src = path(QStringLiteral("src"));
    const QString dst = path(QStringLiteral("out/dst"));
    QVERIFY(QDir().mkpath(src + "/sub"));
    writeFile(src + "/a.txt", "a");
    writeFile(src + "/b.txt", "b");
    writeFile(src + "/c.txt", "c");
    writeFile(src + "/sub/d.txt", "d");
    QVERIFY(QDir().mkpath(dst));
    // One of the three names is taken in the destination, which sets up the partial failure below.
    writeFile(dst + "/b.txt", "kept");

    // The result is false because b.txt could not be copied, yet a.txt and c.txt arrive: one
    // refusal does not stop the rest.
    QVERIFY(!File::copyPath(src, dst));
    QCOMPARE(readFile(dst + "/a.txt"), QByteArray("a"));
    QCOMPARE(readFile(dst + "/b.txt"), QByteArray("kept"));
    QCOMPARE(readFile(dst + "/c.txt"), QByteArray("c"));
    QVERIFY(!QFileInfo::exists(dst + "/sub"));

    // Neither "fresh" nor "copy" exists, so the call has to create both levels.
    QVERIFY(File::copyPath(src, path(QStringLiteral("fresh/copy"))));
    QCOMPARE(File::listFiles(path(QStringLiteral("fresh/copy"))),
             QStringList({ "a.txt", "b.txt", "c.txt" }));
    QVERIFY(QDir().mkpath(path(QStringLiteral("emptysrc"))));
    // Nothing to copy is a success; a missing source, or a file in place of a folder, is a
    // failure.
    QVERIFY(File::copyPath(path(QStringLiteral("emptysrc")), path(QStringLiteral("emptydst"))));
    QVERIFY(!File::copyPath(path(QStringLiteral("nosrc")), path(QStringLiteral("nodst"))));
    QVERIFY(!File::copyPath(src + "/a.txt", path(QStringLiteral("nodst"))));
}

void tst_File::listFilesIsSortedAndPlain()
{
    for (const char *name : { "b.txt", "B.txt", "a.txt", "A10", "A9", ".hidden" })
        writeFile(path(QString::fromLatin1(name)), "x");
    QVERIFY(QDir().mkdir(path(QStringLiteral("afolder"))));
    // Names are ordered by character code: "A10" comes before "A9" because 1 sorts before 9, and
    // capitals come before small letters. The hidden file and the folder are left out.
    QCOMPARE(File::listFiles(m_dir->path()),
             QStringList({ "A10", "A9", "B.txt", "a.txt", "b.txt" }));
    QCOMPARE(File::listFiles(path(QStringLiteral("missing"))), QStringList());
}

void tst_File::findAvailableFilename_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("expected");
    // The number follows the highest one in use and does not fill gaps: run1 and run7 give run8,
    // not run2. "X" is no number, "Run9" differs in case and run3.txt has another suffix.
    QTest::newRow("gaps, non-numbers and other case")
            << QStringList({ "run1.csv", "run7.csv", "runX.csv", "Run9.csv", "run3.txt" })
            << "run8.csv";
    QTest::newRow("empty folder") << QStringList() << "run1.csv";
    QTest::newRow("only a non-number") << QStringList({ "run.csv", "runX.csv" }) << "run1.csv";
    // Counting the folder would give run41 and counting the hidden file run51, but run2 alone
    // counts.
    QTest::newRow("hidden files and folders do not count")
            << QStringList({ "run2.csv", "run40.csv/", ".run50.csv" }) << "run3.csv";
}

void tst_File::findAvailableFilename()
{
    QFETCH(QStringList, files);
    QFETCH(QString, expected);
    for (const QString &name : std::as_const(files)) {
        // A trailing slash in the test data asks for a folder of that name instead of a file.
        if (name.endsWith(QLatin1Char('/')))
            QVERIFY(QDir().mkpath(path(name)));
        else
            writeFile(path(name), "x");
    }
    QCOMPARE(File::findAvailableFilename(m_dir->path(), QStringLiteral("run"),
                                         QStringLiteral(".csv")),
             m_dir->path() + "/" + expected);
}

void tst_File::removeDoesNotFollowLinks()
{
    const QString target = path(QStringLiteral("precious"));
    QVERIFY(QDir().mkpath(target));
    writeFile(target + "/data.txt", "keep me");
    QVERIFY(QFile::link(target, path(QStringLiteral("link"))));
    File::remove(path(QStringLiteral("link")));
    // isSymLink looks at the link itself. A plain existence check follows links and would judge
    // the folder behind it.
    QVERIFY(!QFileInfo(path(QStringLiteral("link"))).isSymLink());
    QCOMPARE(readFile(target + "/data.txt"), QByteArray("keep me"));
}

void tst_File::backupName()
{
    // Month, day, minute and second have one digit here, so each shows whether it is padded with a
    // zero.
    QCOMPARE(File::backupName(QStringLiteral("Plant"), QStringLiteral(".zelp"),
                              QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9))),
             QStringLiteral("Plant.20240305_140709.zelp"));
}

// Creates eight empty backups, oldest first, whose name and modification time carry the same
// moment. It relies on File::touch to create a missing file.
void tst_File::makeBackups(const QString &baseName, const QDateTime &now)
{
    // The ages of the example: what is kept and what goes is named in the tests.
    const qint64 minute = 60;
    const qint64 hour = 60 * minute;
    const qint64 day = 24 * hour;
    const QList<qint64> ages { 400 * day,          42 * day,  40 * day,
                               3 * day + 20 * minute, 3 * day, 2 * hour + 30 * minute,
                               2 * hour,           10 * minute };
    for (qint64 age : ages) {
        const QDateTime modified = now.addSecs(-age);
        const QString name = path(File::backupName(baseName, QStringLiteral(".zelp"), modified));
        File::touch(name, modified);
    }
}

void tst_File::rotateBackupsThinsByAge()
{
    const QDateTime now(QDate(2024, 6, 15), QTime(12, 0, 0));
    makeBackups(QStringLiteral("Plant"), now);
    QCOMPARE(File::listFiles(m_dir->path()).size(), 8);

    // The result is the number of files removed, here three of eight. The moment is passed in, so
    // the outcome does not depend on the clock.
    QCOMPARE(File::rotateBackups(QDir(m_dir->path()), QStringLiteral("Plant"),
                                 QStringLiteral(".zelp"), now),
             3);
    const auto name = [&](qint64 secondsBefore) {
        return File::backupName(QStringLiteral("Plant"), QStringLiteral(".zelp"),
                                now.addSecs(-secondsBefore));
    };
    // The files aged 42 days, 3 days 20 minutes, 2.5 hours, 2 hours and 10 minutes stay; those of
    // 400, 40 and 3 days go. Near 3 days the older of two files 20 minutes apart stays, while near
    // 2 hours both remain although they are 30 minutes apart.
    QStringList kept { name(42 * 86400), name(3 * 86400 + 1200), name(9000), name(7200),
                       name(600) };
    // listFiles returns sorted names, so the expected list has to be in the same order.
    kept.sort();
    QCOMPARE(File::listFiles(m_dir->path()), kept);

    // A second pass finds nothing more to thin.
    QCOMPARE(File::rotateBackups(QDir(m_dir->path()), QStringLiteral("Plant"),
                                 QStringLiteral(".zelp"), now),
             0);
}

void tst_File::rotateBackupsMatchesNamesExactly()
{
    const QDateTime now(QDate(2024, 6, 15), QTime(12, 0, 0));
    makeBackups(QStringLiteral("Reactor"), now);
    // The second base name begins with the first, so a search by prefix would take its backups for
    // those of "Reactor".
    makeBackups(QStringLiteral("Reactor.A"), now);
    // Near misses of a backup name, all very old: none of them is a backup of "Reactor".
    const QStringList strangers { "Reactor.zelp",
                                  "Reactor.2023_0101_000000.zelp",
                                  "Reactor.20230101_000000.zelp.bak",
                                  "reactor.20230101_000000.zelp",
                                  "Reactor.20230101_00000x.zelp",
                                  "Reactor.A.B.20230101_000000.zelp" };
    for (const QString &stranger : strangers)
        File::touch(path(stranger), now.addYears(-3));
    // Two sets of eight make 16, and the six strangers bring it to 22; three fewer are expected
    // after the first rotation.
    QCOMPARE(File::listFiles(m_dir->path()).size(), 16 + strangers.size());

    QCOMPARE(File::rotateBackups(QDir(m_dir->path()), QStringLiteral("Reactor"),
                                 QStringLiteral(".zelp"), now),
             3);
    QCOMPARE(File::listFiles(m_dir->path()).size(), 13 + strangers.size());
    for (const QString &stranger : strangers)
        QVERIFY2(QFile::exists(path(stranger)), qPrintable(stranger));
    // Counts with a pattern of its own for the whole name: base, eight digits, underscore, six
    // digits, suffix. The base is escaped because the dot in "Reactor.A" would otherwise match any
    // character.
    const auto backupsOf = [&](const QString &base) {
        const QRegularExpression pattern(QRegularExpression::anchoredPattern(
                QRegularExpression::escape(base) + "\\.\\d{8}_\\d{6}\\.zelp"));
        return File::listFiles(m_dir->path()).filter(pattern).size();
    };
    QCOMPARE(backupsOf(QStringLiteral("Reactor")), 5);
    QCOMPARE(backupsOf(QStringLiteral("Reactor.A")), 8);

    QCOMPARE(File::rotateBackups(QDir(m_dir->path()), QStringLiteral("Reactor.A"),
                                 QStringLiteral(".zelp"), now),
             3);
    // The second rotation must leave the first set at five, just as the first one left the other
    // set at eight.
    QCOMPARE(backupsOf(QStringLiteral("Reactor")), 5);
    QCOMPARE(backupsOf(QStringLiteral("Reactor.A")), 5);
    for (const QString &stranger : strangers)
        QVERIFY2(QFile::exists(path(stranger)), qPrintable(stranger));
}

void tst_File::touchSetsOnlyTheModificationTime()
{
    const QString missing = path(QStringLiteral("new.txt"));
    // The 123 milliseconds at the end would be lost if the time were set in whole seconds.
    const QDateTime then = QDateTime::fromMSecsSinceEpoch(1709647629123);
    File::touch(missing, then);
    QVERIFY(QFile::exists(missing));
    QCOMPARE(QFileInfo(missing).size(), 0);
    QCOMPARE(QFileInfo(missing).lastModified(), then);

    // An existing file keeps its content and its access time.
    const QString existing = path(QStringLiteral("old.txt"));
    writeFile(existing, "content");
    // The first entry is the access time and the second the modification time. The 5 nanoseconds
    // reveal an access time that was read and written back in milliseconds.
    const timespec access[2] = { { 1000000000, 5 }, { 1000000000, 5 } };
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(existing).constData(), access, 0), 0);
    // This is 365 days and 250 ms before 1970, so the value is negative. The system counts
    // nanoseconds forward from a whole second: -0.25 s is stored as second -1 plus 750000000 ns,
    // which is the fraction expected below.
    const QDateTime before = QDateTime::fromMSecsSinceEpoch(-86400000LL * 365 - 250);
    File::touch(existing, before);
    // Checked before anything reads the file, which may move its access time.
    const timespec accessed = fileTimes(existing, true);
    QCOMPARE(qint64(accessed.tv_sec), qint64(1000000000));
    QCOMPARE(qint64(accessed.tv_nsec), qint64(5));
    QCOMPARE(qint64(fileTimes(existing, false).tv_nsec), qint64(750000000));
    QCOMPARE(QFileInfo(existing).lastModified(), before);
    QCOMPARE(readFile(existing), QByteArray("content"));
}

void tst_File::touchOfImpossiblePath()
{
    const QString impossible = path(QStringLiteral("missing/x.txt"));
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("zel::File::touch CreateFileW 2 %1")
                                                          .arg(quoted(impossible))));
    // touch creates a missing file but not a missing folder. What shows the failure here is the
    // warning and the absent file.
    File::touch(impossible, QDateTime::currentDateTime());
    QVERIFY(!QFileInfo::exists(impossible));
}

void tst_File::updateRunsTheScriptWithOneArgument_data()
{
    QTest::addColumn<QString>("scriptName");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<bool>("result");
    QTest::newRow("success") << "update.sh" << 0 << true;
    QTest::newRow("failure") << "update.sh" << 3 << false;
    // A shell given this name as part of a command line would end the command at ";", run "touch
    // injected" and take the rest as a comment. The name must arrive in one piece.
    QTest::newRow("name a shell would split") << "fw 2; touch injected #.sh" << 0 << true;
}

void tst_File::updateRunsTheScriptWithOneArgument()
{
    QFETCH(QString, scriptName);
    QFETCH(int, exitCode);
    QFETCH(bool, result);
    // The script records how it was called: $0 is the path the shell was given.
    const QString script = path(scriptName);
    // The script stores its own path and the number of its arguments beside itself, then ends with
    // the exit code of the row. It gets no execute permission and needs none, since /bin/sh reads
    // it as a file.
    writeFile(script,
              QStringLiteral("printf '%s\\n' \"$0\" \"$#\" > \"$(dirname \"$0\")/called.txt\"\n"
                             "exit %1\n")
                      .arg(exitCode)
                      .toUtf8());
    QTest::ignoreMessage(QtInfoMsg,
                         qPrintable(QStringLiteral("Updating firmware to  ") + quoted(script)));
    // The log joins program and path into one text; only the recorded $0 shows that they were
    // passed separately.
    QTest::ignoreMessage(QtDebugMsg,
                         qPrintable(QStringLiteral("zel::File::update Running  ")
                                    + quoted(QStringLiteral("/bin/sh ") + script)));
    QCOMPARE(File::update(script), result);
    // The full path in $0 and a count of 0 mean that the name was neither split nor followed by
    // further arguments.
    QCOMPARE(readFile(path(QStringLiteral("called.txt"))), (script + "\n0\n").toUtf8());
    // A relative "touch" would create its file in the working folder of the process that runs it,
    // so both likely folders are checked.
    QVERIFY(!QFileInfo::exists(QDir::current().filePath(QStringLiteral("injected"))));
    QVERIFY(!QFileInfo::exists(path(QStringLiteral("injected"))));
}

void tst_File::openFolderAndSelectWithoutFileManager()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(), "run under dbus-run-session");
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QStringLiteral("org.freedesktop.FileManager1")));
    UrlRecorder desktop;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
    const QString file = path(QStringLiteral("report 1.pdf"));
    writeFile(file, "x");
    File::openFolderAndSelect(file);
    // The fallback opens the folder that holds the file, not the file. QTRY_COMPARE keeps the
    // event loop running, since the URL may arrive after the call has returned.
    QTRY_COMPARE(desktop.urls, QList<QUrl>({ QUrl::fromLocalFile(m_dir->path()) }));
    // The recorder is a local object, so the handler has to be withdrawn before it goes out of
    // scope.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

void tst_File::openFolderAndSelectAsksTheFileManager()
{
    QProcess manager;
    manager.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    manager.start(QStringLiteral(FILEMANAGER1_STANDIN), QStringList());
    QVERIFY(manager.waitForStarted());
    // "ready" is printed once the name is owned. Calling earlier could find no file manager and
    // take the fallback.
    QTRY_VERIFY(manager.canReadLine());
    QCOMPARE(manager.readLine(), QByteArray("ready\n"));

    UrlRecorder desktop;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
    const QString file = path(QStringLiteral("report 1.pdf"));
    writeFile(file, "x");
    File::openFolderAndSelect(file);
    QTRY_VERIFY(manager.canReadLine());
    const QByteArray uri = QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded).toUtf8();
    // The startup id is empty, so nothing stands between the last space and the line break.
    QCOMPARE(manager.readLine(), "ShowItems " + uri + " | \n");
    QVERIFY(uri.contains("report%201.pdf"));

    // Everything sent before this call has been handled by the stand-in when it answers, and
    // the reply to ShowItems has arrived; no second call and no fallback follow.
    const QDBusMessage ping = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping"));
    QCOMPARE(QDBusConnection::sessionBus().call(ping).type(), QDBusMessage::ReplyMessage);
    // Waits until no watcher of a pending call is left below the application object; until then a
    // late reply could still set off the fallback.
    QTRY_VERIFY(qApp->findChildren<QDBusPendingCallWatcher *>().isEmpty());
    QVERIFY(!manager.canReadLine());
    QCOMPARE(desktop.urls, QList<QUrl>());
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    manager.closeWriteChannel();
    QVERIFY(manager.waitForFinished());
    QCOMPARE(manager.exitCode(), 0);
    // Nothing further was printed up to the end of the process, which rules out a late second
    // call.
    QCOMPARE(manager.readAll(), QByteArray());
}

// Creates the application object before the tests run; the application paths, the D-Bus replies
// and the QTRY waits depend on it.
QTEST_MAIN(tst_File)
#include "tst_file.moc"
