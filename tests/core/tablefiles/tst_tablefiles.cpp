/*
 * Tests how tables are kept in JSON files of their own and how they are exported to and imported
 * from CSV. The usual path is to make a table from the fixture, change it, let settle() run the
 * deferred save, and then read the file back from the tables folder or from a scratch folder.
 * Loading goes the other way: a file is put in place, a project JSON is read, and the table has to
 * show either the file's content or the project's. Two tests run over folders of broken input and
 * tie each file name to a written outcome. Since the tables folder is shared by the whole run, it
 * is emptied before each test, and expected log messages are announced before the call that causes
 * them.
 */
#include "../tablesupport.h"

#include "zel/serialize/jsoncontext.h"
#include "zel/utils/file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaEnum>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

#include <signal.h>
#include <sys/resource.h>

using namespace zel;
using ztest::settle;
using ztest::TableFixture;

namespace {

// The marker keeps a file that cannot be opened apart from an empty one, which gives an empty
// array.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
}

// A failed check leaves just this function: the failure is recorded, but the calling test goes on.
// The data is flushed when the QFile is destroyed on return.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(bytes);
}

// A missing or unreadable file gives an empty object, so a test that counts the rows in it sees 0
// and fails on the comparison rather than crashing.
QJsonObject readJson(const QString &path)
{
    return QJsonDocument::fromJson(readFile(path)).object();
}

// Project JSON of a table: two columns a, b and one row, with the persisted flag.
QJsonObject projectJson(const QString &name, bool persisted)
{
    // JSON knows a single number type, so this row comes back as 1.0 and 2.0. The headers are
    // plain texts here, while the table file uses column objects.
    return QJsonObject {
        { "name", name },
        { "model",
          QJsonObject { { "@type", "zel::BasicTableModel" },
                        { "data", QJsonArray { QJsonArray { 1, 2 } } },
                        { "headers", QJsonArray { "a", "b" } },
                        { "persisted", persisted } } },
    };
}

// Table-file JSON with other data than the project: one column z, two rows.
QByteArray fileJson()
{
    // The flag is false here on purpose of the comparison: a table whose project says true must
    // still report true after taking rows and columns from this file.
    const QJsonObject json {
        { "@type", "zel::BasicTableModel" },
        { "data", QJsonArray { QJsonArray { 7 }, QJsonArray { 8 } } },
        { "headers",
          QJsonArray {
              QJsonObject { { "@type", "zel::TableColumn" }, { "name", "z" }, { "unit", "K" } } } },
        { "persisted", false },
    };
    return QJsonDocument(json).toJson();
}

} // namespace

// The home folder lasts for the whole run, while the fixture and the scratch folder are made anew
// for each test function and data row.
class tst_TableFiles : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Table files
    void tableFileBesideTheConfigFolder();
    void namesLeavingTheFolderHaveNoFile_data();
    void namesLeavingTheFolderHaveNoFile();
    void savesAreCoalesced();
    void onlyPersistedTablesAreSaved();
    void fileContent();
    void destroyingWritesPendingSave();
    void columnChangesAreSaved();
    void silentWritesDoNotSave();
    void load_data();
    void load();
    void malformedTableFiles_data();
    void malformedTableFiles();
    void headersOfEveryKind();
    void unwritableFileIsRetried();
    void failedSaveKeepsTheStoredFile();

    // CSV
    void exportWritesUnitHeader();
    void exportAppends();
    void exportToUnopenablePath();
    void importMergesColumns();
    void importHeaderField_data();
    void importHeaderField();
    void importEdgeFiles_data();
    void importEdgeFiles();
    void importFromUnopenablePath();
    void malformedCsvFiles_data();
    void malformedCsvFiles();
    void exportImportRoundTrip();
    void textSurvivesRoundTrip();

private:
    QString tablesFolder() const;
    // Worked out without asking the table: BasicTableModel::tableFilePath() creates the folder
    // when it is missing, which would spoil checks that nothing was written.
    QString tableFile(const QString &name) const { return tablesFolder() + "/" + name + ".json"; }

    // HOME points into this folder, so it has to live as long as the test object.
    QTemporaryDir m_home;
    // Scratch folder for the CSV files of one test; its content goes with it.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Supplies the context and the factories that tables and JSON reading need. Tables are locals
    // of the test functions, so they are gone before cleanup() drops the fixture.
    std::unique_ptr<TableFixture> m_fixture;
};

void tst_TableFiles::initTestCase()
{
    // The per-user folders of this run lie in a temporary home, never the real one.
    QVERIFY(m_home.isValid());
    // Set before the first path is asked for. XDG_CONFIG_HOME would take precedence over HOME, so
    // it must not be inherited from the caller's environment.
    qputenv("HOME", m_home.path().toUtf8());
    qunsetenv("XDG_CONFIG_HOME");
    QStandardPaths::setTestModeEnabled(true);
    // A failure here stops the run before init(), which deletes the tables folder below this path
    // with everything in it.
    QVERIFY(File::appConfigPath().startsWith(m_home.path() + "/"));
}

void tst_TableFiles::init()
{
    QTest::failOnWarning(QRegularExpression(".*"));
    // A file saved by an earlier test would otherwise be found by this one, either as a save that
    // did not happen or as content to load.
    QDir(tablesFolder()).removeRecursively();
    m_dir = std::make_unique<QTemporaryDir>();
    m_fixture = std::make_unique<TableFixture>();
}

void tst_TableFiles::cleanup()
{
    m_fixture.reset();
    m_dir.reset();
}

QString tst_TableFiles::tablesFolder() const
{
    // cleanPath() resolves the ".." in the text alone, so the folders need not exist. With a
    // config path of /h/x the result is /h/ZEL/tables, in the same form as the path the model
    // reports.
    return QDir::cleanPath(File::appConfigPath() + "/../ZEL/tables");
}

void tst_TableFiles::tableFileBesideTheConfigFolder()
{
    auto table = m_fixture->makeTable("T1", { "a" });
    // init() has removed the folder and making a table does not bring it back, so it is the
    // question for the path below that creates it.
    QVERIFY(!QDir(tablesFolder()).exists());
    const QString path = table->basicModel()->tableFilePath();
    QCOMPARE(path, QDir::cleanPath(File::appConfigPath() + "/../ZEL/tables/T1.json"));
    QVERIFY(path.startsWith(m_home.path() + "/"));
    QVERIFY(QDir(tablesFolder()).exists()); // made when missing
}

void tst_TableFiles::namesLeavingTheFolderHaveNoFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("parent-steps") << "../evil";
    QTest::newRow("deep-parent-steps") << "../../../../../../tmp/evil";
    // This one would stay below the tables folder, yet it has no file either: a name with a folder
    // part is not accepted.
    QTest::newRow("subfolder") << "sub/t";
    QTest::newRow("absolute") << "/tmp/evil";
    // Put together with arg() because a plain C string would end at the NUL, leaving the name "a".
    QTest::newRow("nul") << QStringLiteral("a%1b").arg(QChar(u'\0'));
    // Resolves to ZEL/tables-x.json, whose path begins with the same characters as the tables
    // folder. A prefix comparison that leaves out the separating slash would take it for a file
    // inside.
    QTest::newRow("folder-name-prefix") << "../tables-x";
    QTest::newRow("empty") << "";
}

void tst_TableFiles::namesLeavingTheFolderHaveNoFile()
{
    QFETCH(QString, name);
    // The row "../evil" leads exactly here. The planted file would show both mistakes: changed
    // bytes if the table were saved through it, a column z if it were loaded.
    const QString outside = QDir::cleanPath(tablesFolder() + "/../evil.json");
    QDir().mkpath(tablesFolder());
    writeFile(outside, fileJson());

    auto table = m_fixture->makeTable(name, { "a" });
    BasicTableModel *model = table->basicModel();
    // An empty path stands for "no file". The flag can still be set, and the change below then has
    // nowhere to be saved.
    QCOMPARE(model->tableFilePath(), QString());
    model->setPersisted(true);
    table->insert(QVariantList { 1 });
    settle();
    // Hidden files aside, folders count as well, so a "sub" made for the name "sub/t" would show
    // up.
    QCOMPARE(QDir(tablesFolder()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList {});
    QCOMPARE(readFile(outside), fileJson());

    // A project load takes rows and columns from the project alone.
    JsonContext context(&m_fixture->factories);
    // The project says persisted, so this is the case in which a table file would take precedence
    // if the name had one.
    context.fromJson(table.get(), projectJson(name, true));
    QCOMPARE(table->fields(), (QStringList { "a", "b" }));
    QCOMPARE(table->rows(), (QList<QVariantList> { { 1.0, 2.0 } }));
}

void tst_TableFiles::savesAreCoalesced()
{
    auto table = m_fixture->makeTable("Log", { "a" });
    table->basicModel()->setPersisted(true);
    // Ten inserts and one change of a column are eleven reasons to save, but a single write has to
    // follow.
    for (int i = 0; i < 10; ++i)
        table->insert(QVariantList { i });
    table->tableColumns().at(0)->setUnit("s");
    // Nothing is written during the change itself; the save waits for the event loop.
    QVERIFY(!QFile::exists(tableFile("Log")));
    // Deferred saves have been carried out when this returns.
    settle();
    QCOMPARE(readJson(tableFile("Log")).value("data").toArray().size(), 10);

    // No second save was pending.
    QVERIFY(QFile::remove(tableFile("Log")));
    // The file was just deleted, so a further save would show by creating it again.
    settle();
    QVERIFY(!QFile::exists(tableFile("Log")));
}

void tst_TableFiles::onlyPersistedTablesAreSaved()
{
    auto table = m_fixture->makeTable("Plain", { "a" });
    table->insert(QVariantList { 1 });
    settle();
    QVERIFY(!QFile::exists(tableFile("Plain")));

    // Setting the flag writes nothing until the next change.
    table->basicModel()->setPersisted(true);
    settle();
    QVERIFY(!QFile::exists(tableFile("Plain")));
    table->insert(QVariantList { 2 });
    settle();
    QVERIFY(QFile::exists(tableFile("Plain")));

    // Clearing the flag leaves the file where it is and writes no more.
    table->basicModel()->setPersisted(false);
    table->insert(QVariantList { 3 });
    settle();
    // Rows 1 and 2 were saved while the flag was set; row 3 came after it was cleared and must be
    // missing.
    QCOMPARE(readJson(tableFile("Plain")).value("data").toArray().size(), 2);
}

void tst_TableFiles::fileContent()
{
    // The bracketed part becomes the unit, so the saved header has name "a" and unit "mbar".
    auto table = m_fixture->makeTable("Content", { "a [mbar]", "b" });
    table->basicModel()->setPersisted(true);
    table->insert(QVariantList { 1, "x" });
    // Three cells for two columns: the surplus cell is kept and saved, and the invalid variant is
    // written as JSON null.
    table->insert(QVariantList { QVariant(), true, 2.5 });
    settle();
    const QJsonObject expected {
        { "@type", "zel::BasicTableModel" },
        { "data", QJsonArray { QJsonArray { 1, "x" }, QJsonArray { QJsonValue(), true, 2.5 } } },
        { "headers",
          QJsonArray { QJsonObject { { "@type", "zel::TableColumn" },
                                     { "name", "a" },
                                     { "type", 0 },
                                     { "unit", "mbar" },
                                     { "displayDecimals", 2 },
                                     { "notation", 0 } },
                       QJsonObject { { "@type", "zel::TableColumn" },
                                     { "name", "b" },
                                     { "type", 0 },
                                     { "unit", "" },
                                     { "displayDecimals", 2 },
                                     { "notation", 0 } } } },
        { "persisted", true },
    };
    // Objects compare by key, so the order of keys in the file does not matter here, while a
    // missing or additional key does.
    QCOMPARE(readJson(tableFile("Content")), expected);
    // Indented form.
    QVERIFY(readFile(tableFile("Content")).contains("\n    \"@type\""));
}

void tst_TableFiles::destroyingWritesPendingSave()
{
    auto table = m_fixture->makeTable("Brief", { "a" });
    table->basicModel()->setPersisted(true);
    table->insert(QVariantList { 42 });
    // The event loop has not run since the insert, so the deferred save has had no turn.
    // Destroying the table has to write it, or the row 42 would be lost.
    table.reset();
    QCOMPARE(readJson(tableFile("Brief")).value("data").toArray(),
             QJsonArray { QJsonArray { 42 } });
}

void tst_TableFiles::columnChangesAreSaved()
{
    auto table = m_fixture->makeTable("Cols", { "a" });
    table->basicModel()->setPersisted(true);
    // No row is touched here: a change of a column's property has to start a save by itself.
    table->tableColumns().at(0)->setDisplayDecimals(5);
    settle();
    QCOMPARE(readJson(tableFile("Cols"))
                 .value("headers")
                 .toArray()
                 .at(0)
                 .toObject()
                 .value("displayDecimals")
                 .toInt(),
             5);

    // A rename through the column's own property is saved as well.
    table->tableColumns().at(0)->setName("renamed");
    settle();
    QCOMPARE(readJson(tableFile("Cols"))
                 .value("headers")
                 .toArray()
                 .at(0)
                 .toObject()
                 .value("name")
                 .toString(),
             QStringLiteral("renamed"));
}

void tst_TableFiles::silentWritesDoNotSave()
{
    // The row is there before the flag is set, so the write below is the first thing that could
    // cause a save.
    auto table = m_fixture->makeTable("Silent", { "a" }, { { 2 } });
    BasicTableModel *model = table->basicModel();
    model->setPersisted(true);
    // Writing the value that is already there succeeds, but it counts as no change and must not
    // start a save.
    QVERIFY(model->setData(model->index(0, 0), 2, BasicTableModel::ValueRole));
    settle();
    QVERIFY(!QFile::exists(tableFile("Silent")));

    // The same number typed as text is stored and saved.
    QVERIFY(model->setData(model->index(0, 0), "2", BasicTableModel::DisplayRole));
    settle();
    QVERIFY(QFile::exists(tableFile("Silent")));
}

void tst_TableFiles::load_data()
{
    QTest::addColumn<bool>("persisted");
    QTest::addColumn<QByteArray>("file"); // "<none>" for no file
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<QString>("fault"); // of a file that exists but is passed over

    // The file and the project hold different columns and rows, so the result tells which of them
    // was read.
    QTest::newRow("file-wins") << true << fileJson() << true << "";
    QTest::newRow("no-file") << true << QByteArray("<none>") << false << "";
    // A file that exists but cannot be used is reported and passed over, whereas a file that does
    // not exist is passed over without a word.
    QTest::newRow("empty-file") << true << QByteArray() << false << "the file is empty";
    // The text is 13 bytes long, so the position in the message is the end of the input, where the
    // closing bracket is missing.
    QTest::newRow("corrupt-file") << true << QByteArray("{\"data\": [[1,") << false
                                  << "unterminated array at byte 13";
    QTest::newRow("array-file") << true << QByteArray("[[7], [8]]") << false
                                << "it holds no JSON object";
    // The file is valid but must not even be opened for its content, since it is the project's
    // flag that decides.
    QTest::newRow("not-persisted-ignores-file") << false << fileJson() << false << "";
}

void tst_TableFiles::load()
{
    QFETCH(bool, persisted);
    QFETCH(QByteArray, file);
    QFETCH(bool, fromFile);
    QFETCH(QString, fault);

    QDir().mkpath(tablesFolder());
    const QString path = tableFile("Loaded");
    if (file != "<none>")
        writeFile(path, file);
    // An announced message that does not arrive fails the test, so the two announcements also
    // prove which way the load went: a warning when the file is passed over, the debug line when
    // it is read.
    if (!fault.isEmpty()) {
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("[table] %1 : %2 - the table is read from "
                                                       "the project")
                                            .arg(path, fault)));
    }
    if (fromFile) {
        QTest::ignoreMessage(QtDebugMsg,
                             qPrintable(QStringLiteral("zel::BasicTableModel::fromJson Loading "
                                                       "persistent table from:  \"%1\"")
                                            .arg(path)));
    }

    auto table = std::make_unique<BasicTable>(nullptr, &m_fixture->context);
    // Connected before loading, so that signals sent while the JSON is read are counted.
    QSignalSpy persistedChanged(table->basicModel(), &BasicTableModel::persistedChanged);
    QSignalSpy reset(table->model(), &QAbstractItemModel::modelReset);
    JsonContext context(&m_fixture->factories);
    context.fromJson(table.get(), projectJson("Loaded", persisted));

    QCOMPARE(table->name(), QStringLiteral("Loaded"));
    // One reset even when the file takes over: the project's rows must not be put into the model
    // first and then be replaced.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(table->basicModel()->persisted(), persisted);
    // The flag starts as false, so reading false into it is no change and sends no signal.
    QCOMPARE(persistedChanged.count(), persisted ? 1 : 0);
    if (fromFile) {
        QCOMPARE(table->fields(), QStringList { "z" });
        QCOMPARE(table->tableColumns().at(0)->unit(), QStringLiteral("K"));
        QCOMPARE(table->rows(), (QList<QVariantList> { { 7.0 }, { 8.0 } }));
    } else {
        QCOMPARE(table->fields(), (QStringList { "a", "b" }));
        QCOMPARE(table->rows(), (QList<QVariantList> { { 1.0, 2.0 } }));
    }

    // Loading writes nothing, not even later.
    QFile::remove(path);
    // The file has been removed, so a save left over from loading would show as a new file.
    settle();
    QVERIFY(!QFile::exists(path));
}

void tst_TableFiles::malformedTableFiles_data()
{
    // The bytes travel with the row and are written into the temporary home by the test, so the
    // stored input is left alone.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("fault"); // the warning's reason for passing the file over
    QTest::addColumn<QStringList>("fields"); // read from the file, or the project's "a", "b"
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("warnings"); // further warnings, as patterns

    // What one input must give. An empty fault means that the file is read, and fields and rows
    // are then its own; otherwise they are those of the project. The default for the warnings lets
    // an entry leave them out.
    struct Outcome
    {
        QString fault;
        QStringList fields;
        int rows = 0;
        QStringList warnings = {};
    };
    // The project's copy has one row, so an entry with these fields goes with a row count of 1.
    const QStringList project { "a", "b" };
    const QStringList file { "z", "w" };
    const QString notRows = "\"data\" is not a list of rows";
    const QString notColumns = "\"headers\" is not a list of columns";
    // Keyed by file name. The rows are made from the folder's listing, not from this table, so a
    // file added to the folder is run even before it has an entry here.
    const QHash<QString, Outcome> outcomes {
        // Passed over whole: the project's copy is read.
        { "truncated-json.json", { "unterminated object at byte 299", project, 1 } },
        { "empty-file.json", { "the file is empty", project, 1 } },
        { "not-an-object.json", { "it holds no JSON object", project, 1 } },
        { "wrong-type.json",
          { "\"@type\" is \"zel::Parameter\", not \"zel::BasicTableModel\"", project, 1 } },
        { "type-not-text.json", { "\"@type\" is \"\", not \"zel::BasicTableModel\"", project, 1 } },
        { "missing-data.json", { notRows, project, 1 } },
        { "data-not-rows.json", { notRows, project, 1 } },
        { "data-an-object.json", { notRows, project, 1 } },
        { "missing-headers.json", { notColumns, project, 1 } },
        { "headers-not-columns.json", { notColumns, project, 1 } },
        { "headers-an-object.json", { notColumns, project, 1 } },
        { "invalid-utf8.json", { "invalid UTF8 string at byte 93", project, 1 } },
        { "garbage.json", { "illegal value at byte 1", project, 1 } },
        { "deeply-nested-cell.json",
          { "too deeply nested document at byte 1084", project, 1 } },
        // Read: what the reader does not know is left alone.
        { "future-version.json", { {}, file, 2 } },
        { "no-type-key.json", { {}, file, 2 } },
        { "column-of-other-type.json", { {}, file, 2 } },
        { "ids-of-its-own.json", { {}, file, 2 } },
        { "cells-of-every-kind.json", { {}, file, 3 } },
        { "nul-bytes.json", { {}, file, 2 } }, // a NUL in a text is part of the text
        { "column-settings-out-of-range.json",
          { {}, file, 1, { "^\\[table\\] Column z has no type 99$" } } },
    };

    const QDir folder(QStringLiteral(ZEL_TEST_DATA_DIR "/malformed/tablefiles"));
    const QStringList names = folder.entryList(QDir::Files, QDir::Name);
    // A wrong or empty folder would leave the test without rows and thus without anything to
    // check. Fewer files than entries is noticed here as well.
    QVERIFY(names.size() >= outcomes.size());
    for (const QString &name : names) {
        QFile in(folder.filePath(name));
        QVERIFY(in.open(QIODevice::ReadOnly));
        // A file without an outcome fails its row: every broken input says what it must give.
        const Outcome outcome = outcomes.value(name, { "<no outcome written down>", {}, -1, {} });
        QTest::newRow(qPrintable(name)) << in.readAll() << outcome.fault << outcome.fields
                                        << outcome.rows << outcome.warnings;
    }
}

void tst_TableFiles::malformedTableFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, fault);
    QFETCH(QStringList, fields);
    QFETCH(int, rows);
    QFETCH(QStringList, warnings);
    // The -1 comes from the fallback outcome for a file name that has no entry.
    QVERIFY2(rows >= 0, "no outcome written down for this file");

    QDir().mkpath(tablesFolder());
    const QString path = tableFile("Loaded");
    writeFile(path, content);
    // One of two messages is expected, matching the two ways a load can go; the other one would
    // leave an announced message unanswered.
    if (fault.isEmpty()) {
        QTest::ignoreMessage(QtDebugMsg,
                             qPrintable(QStringLiteral("zel::BasicTableModel::fromJson Loading "
                                                       "persistent table from:  \"%1\"")
                                            .arg(path)));
    } else {
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("[table] %1 : %2 - the table is read from "
                                                       "the project")
                                            .arg(path, fault)));
    }
    for (const QString &warning : warnings)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(warning));

    // The project waits for objects of its own ids while it is read.
    JsonContext context(&m_fixture->factories);
    QList<int> delivered;
    // These callbacks wait for ids that objects in the table file may carry too. Were the file
    // read with the project's registry, its objects would answer for the project's and the
    // callbacks would run.
    for (int id : { 1, 2, std::numeric_limits<int>::max() })
        context.objectRegistry()->objectFromId(id, [&, id](QObject *) { delivered.append(id); },
                                               false);
    auto table = std::make_unique<BasicTable>(nullptr, &m_fixture->context);
    context.fromJson(table.get(), projectJson("Loaded", true));

    // Read whole or passed over whole.
    QCOMPARE(table->fields(), fields);
    // Mixed results are what these comparisons rule out, such as the columns of the file above the
    // row of the project.
    QCOMPARE(table->count(), rows);
    if (!fault.isEmpty())
        QCOMPARE(table->rows(), (QList<QVariantList> { { 1.0, 2.0 } }));
    // The flag stays set after a file is passed over, so the next change saves the table and
    // replaces the broken file.
    QVERIFY(table->basicModel()->persisted());

    // Ids in the file are not the project's.
    QCOMPARE(delivered, QList<int> {});
    // Not even an entry may be left behind, or a later object of the project with the same id
    // would clash with it.
    QVERIFY(context.objectRegistry()->idTable().empty());

    // Every column is usable: a type of the enumeration, cells and headers shown with bounded
    // text.
    const QMetaEnum types = QMetaEnum::fromType<DataType::Type>();
    QAbstractItemModel *model = table->model();
    for (int c = 0; c < model->columnCount(); ++c) {
        // valueToKey() gives null for a number outside the enumeration, so a type such as 99 must
        // have been replaced while reading.
        QVERIFY(types.valueToKey(table->tableColumns().at(c)->type()));
        QVERIFY(model->headerData(c, Qt::Horizontal).toString().size() < 100);
        // Asks for each pair of row and column, so a row with fewer cells than there are columns
        // has to give an answer too.
        for (int r = 0; r < model->rowCount(); ++r)
            QVERIFY(model->index(r, c).data().toString().size() <= 1100);
    }

    // Loading writes nothing: the file stays for the user to mend, until the next change.
    settle();
    // Compared byte for byte, also for the files that were read without complaint: loading must
    // not rewrite them in the program's own form.
    QCOMPARE(readFile(path), content);
}

void tst_TableFiles::headersOfEveryKind()
{
    auto table = m_fixture->makeTable("H", { "old" });
    // Turns null when the column is deleted, which tells a replaced column from one that was
    // renamed.
    QPointer<TableColumn> old = table->tableColumns().at(0);
    const QJsonObject json {
        { "name", "H" },
        { "model",
          QJsonObject { { "headers",
                          QJsonArray { "a",
                                       QJsonObject { { "@type", "zel::TableColumn" },
                                                     { "name", "b" },
                                                     { "type", 3 },
                                                     { "unit", "m" } },
                                       5, QJsonValue() } } } },
    };
    JsonContext context(&m_fixture->factories);
    // The four entries are a text, a column object, a number and null. Each gives one column, the
    // last two without a name, so that columns keep their positions above the cells.
    context.fromJson(table.get(), json);
    // Already null here, without a turn of the event loop: the old column is deleted during the
    // load.
    QVERIFY(old.isNull());
    const QList<TableColumn *> columns = table->tableColumns();
    QCOMPARE(table->fields(), (QStringList { "a", "b", "", "" }));
    QCOMPARE(columns.at(0)->unit(), QString());
    QCOMPARE(columns.at(0)->displayDecimals(), 2);
    // The 3 in the JSON is the number of this enumeration value.
    QCOMPARE(columns.at(1)->type(), DataType::Number);
    QCOMPARE(columns.at(1)->unit(), QStringLiteral("m"));
    QCOMPARE(columns.at(2)->type(), DataType::Generic);
    // The JSON has no "data", which gives a table without rows.
    QCOMPARE(table->count(), 0);
}

void tst_TableFiles::unwritableFileIsRetried()
{
    auto table = m_fixture->makeTable("Blocked", { "a" });
    table->basicModel()->setPersisted(true);
    // A folder standing where the file goes makes the write fail.
    QVERIFY(QDir().mkpath(tableFile("Blocked")));
    // The write to a new file succeeds, but moving it over the folder fails; the row stays in the
    // table.
    table->insert(QVariantList { 1 });
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^zel::File::secureSave \".*/Blocked\\.json\" "
                                            "Failed to move newly written file"));
    settle();

    QVERIFY(QDir(tableFile("Blocked")).removeRecursively());
    // The next change starts the next save. It writes the whole table, so the row whose save
    // failed is included and the file holds 2 rows.
    table->insert(QVariantList { 2 });
    settle();
    QCOMPARE(readJson(tableFile("Blocked")).value("data").toArray().size(), 2);
}

// A save that fails half-way (here: the file-size limit cuts the write off, as a full disk or a
// crash would) leaves the table file as it was; the next save that succeeds brings it up to date.
void tst_TableFiles::failedSaveKeepsTheStoredFile()
{
    auto table = m_fixture->makeTable("Kept", { "a" });
    table->basicModel()->setPersisted(true);
    table->insert(QVariantList { 1 });
    settle();
    // The reference for the comparison after the failed save: the complete file with one row.
    const QByteArray stored = readFile(tableFile("Kept"));
    QVERIFY(!stored.isEmpty());

    // Fifty rows of text need far more than the 16 bytes that the limit below leaves above the
    // size of the stored file.
    for (int i = 0; i < 50; ++i)
        table->insert(QVariantList { QStringLiteral("a longer row that no longer fits") });
    rlimit original {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &original), 0);
    rlimit limited = original;
    // Just the soft limit is lowered. A lowered hard limit could not be raised again by an
    // ordinary process, and the rest of the run would be stuck with it.
    limited.rlim_cur = rlim_t(stored.size() + 16);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. When it is
    // ignored, the write returns an error instead, and that is the case to be tested.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    // Holds for each file the process writes, so it is set just before the save and taken back
    // right after it.
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limited), 0);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^zel::File::saveBinary \".*/Kept\\.json"));
    settle();
    // Restored before the handler: as long as the limit is in force, the signal has to stay
    // ignored.
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &original), 0);
    signal(SIGXFSZ, oldHandler);
    QCOMPARE(readFile(tableFile("Kept")), stored);

    table->insert(QVariantList { 2 });
    settle();
    // 1 row stored at first, 50 from the failed save and 1 new one make 52.
    QCOMPARE(readJson(tableFile("Kept")).value("data").toArray().size(), 52);
}

void tst_TableFiles::exportWritesUnitHeader()
{
    auto table = m_fixture->makeTable("E", { "a [mbar]", "b", "t" });
    table->insert(QVariantList { 1, 2.5, "x\"y" });
    // Cells by kind: an invalid value becomes an empty field, a boolean a quoted text, a date and
    // time bare ISO text with milliseconds.
    table->insert(QVariantList { QVariant(), true,
                                 QDateTime(QDate(2024, 5, 1), QTime(13, 45, 30, 123), Qt::UTC) });
    // One cell in a table of three columns gives the line "7"; short rows are not padded with
    // commas.
    table->insert(QVariantList { 7 });
    const QString path = m_dir->filePath("e.csv");
    // Without the append option the earlier content has to be gone.
    writeFile(path, "old content\n");
    QTest::ignoreMessage(QtInfoMsg, qPrintable("Opened log file: " + path));
    table->exportCsv(path, {});
    QCOMPARE(readFile(path),
             QByteArray("\"a [mbar]\",\"b\",\"t\"\n"
                        "1,2.5,\"x\"\"y\"\n"
                        ",\"true\",2024-05-01T13:45:30.123Z\n"
                        "7\n"));
}

void tst_TableFiles::exportAppends()
{
    auto table = m_fixture->makeTable("E", { "a" }, { { 1 }, { 2 } });
    const QString existing = m_dir->filePath("existing.csv");
    writeFile(existing, "\"a\"\n0\n");
    QTest::ignoreMessage(QtInfoMsg, qPrintable("Opened log file: " + existing));
    // Appending leaves the header out, so the new lines continue the rows that are already there.
    table->exportCsv(existing, { { "append", true } });
    QCOMPARE(readFile(existing), QByteArray("\"a\"\n0\n1\n2\n"));

    const QString missing = m_dir->filePath("missing.csv");
    QTest::ignoreMessage(QtInfoMsg, qPrintable("Opened log file: " + missing));
    // The option may also be given as the text "true". A file that has to be created gets no
    // header either.
    table->exportCsv(missing, { { "append", "true" } });
    QCOMPARE(readFile(missing), QByteArray("1\n2\n"));
}

void tst_TableFiles::exportToUnopenablePath()
{
    // Three rows, so that a warning given per row would come three times; the second one is not
    // announced and would fail the test.
    auto table = m_fixture->makeTable("E", { "a" }, { { 1 }, { 2 }, { 3 } });
    // One line for the export, not one per row.
    QTest::ignoreMessage(QtWarningMsg,
                         "Couldn't open file /nonexistent-zel/e.csv: "
                         "No such file or directory");
    table->exportCsv("/nonexistent-zel/e.csv", {});
}

void tst_TableFiles::importMergesColumns()
{
    auto table = m_fixture->makeTable("I", { "Old", "Flow [m3/h]" }, { { 1, 2 } });
    // Held as guarded pointers to see which column objects survive the import and which are
    // deleted.
    QPointer<TableColumn> flow = table->tableColumns().at(1);
    QPointer<TableColumn> old = table->tableColumns().at(0);
    const QString path = m_dir->filePath("i.csv");
    // "Flow" exists and "Temp" is new, while "Old" does not occur. In the last line the field
    // after the comma is empty.
    writeFile(path, "Flow [l/min],Temp\n12,1.5\nabc,\n");

    QSignalSpy fields(table.get(), &Table::fieldsChanged);
    QSignalSpy reset(table->model(), &QAbstractItemModel::modelReset);
    table->importCsv(path, {});
    QCOMPARE(reset.count(), 1);
    QCOMPARE(fields.count(), 1);
    QCOMPARE(table->fields(), (QStringList { "Flow", "Temp" }));
    // Same object, now at the first position: columns are matched by name, so its settings and
    // whatever refers to it survive the import.
    QCOMPARE(table->tableColumns().at(0), flow.data());
    // The number is not converted either: 12 under a header in l/min is stored as 12 in a column
    // shown in m3/h.
    QCOMPARE(flow->unit(), QStringLiteral("m3/h")); // the header's unit is not applied
    QVERIFY(old.isNull());
    QCOMPARE(table->tableColumns().at(1)->parent(), table.get());

    const QList<QVariantList> rows = table->rows();
    QCOMPARE(rows.size(), 2);
    // The type is compared separately because a QVariant holding 12 equals one holding 12.0.
    QCOMPARE(rows.at(0).at(0).typeId(), QMetaType::Int);
    QCOMPARE(rows.at(0).at(0).toInt(), 12);
    QCOMPARE(rows.at(0).at(1).typeId(), QMetaType::Double);
    QCOMPARE(rows.at(0).at(1).toDouble(), 1.5);
    // The empty field at the end of "abc," is dropped, so the row has one cell.
    QCOMPARE(rows.at(1), QVariantList { "abc" });
}

void tst_TableFiles::importHeaderField_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("unit");
    // The last pair of brackets at the end of the field is the unit, and what stands before it is
    // the name.
    QTest::newRow("name-unit") << QByteArray("Flow [l/min]") << "Flow"
                               << "l/min";
    // Splitting at the first bracket instead would give the name "a".
    QTest::newRow("greedy-name") << QByteArray("a [b] [c]") << "a [b]"
                                 << "c";
    QTest::newRow("unclosed-bracket") << QByteArray("Flow [") << "Flow ["
                                      << "";
    QTest::newRow("trimmed-parts") << QByteArray("x  [ m ]") << "x"
                                   << "m";
    // Something after the closing bracket, even a blank, means that there is no unit. The whole
    // field is then the name and is not trimmed.
    QTest::newRow("trailing-space-no-match") << QByteArray("x [m] ") << "x [m] "
                                             << "";
    QTest::newRow("empty-unit") << QByteArray("a []") << "a"
                                << "";
    QTest::newRow("unit-only") << QByteArray("[m]") << ""
                               << "m";
    // The quotes are taken off first, then name and unit are split, so the comma stays in the
    // name.
    QTest::newRow("quoted") << QByteArray("\"p, abs [bar]\"") << "p, abs"
                            << "bar";
    // Names that would read as a name and a unit by themselves.
    QTest::newRow("name-ends-as-unit") << QByteArray("Flow [l/min)Tem p][]")
                                       << "Flow [l/min)Tem p]" << "";
    // Written without the empty brackets, this name would be read as "a" with unit "b". The export
    // has to mark the missing unit for the way back to succeed.
    QTest::newRow("bracket-in-name") << QByteArray("a[b] []") << "a[b]"
                                     << "";
    QTest::newRow("unit-after-bracket-name") << QByteArray("a [b] []") << "a [b]"
                                             << "";
}

void tst_TableFiles::importHeaderField()
{
    QFETCH(QByteArray, field);
    QFETCH(QString, name);
    QFETCH(QString, unit);
    // With no columns to match, the import makes a new one, and a new column does take the unit
    // from the header.
    auto table = m_fixture->makeTable("I", {});
    const QString path = m_dir->filePath("h.csv");
    writeFile(path, field + "\n");
    table->importCsv(path, {});
    QCOMPARE(table->fields(), QStringList { name });
    QCOMPARE(table->tableColumns().at(0)->unit(), unit);

    // Exported and read again, the header gives the same column.
    const QString out = m_dir->filePath("h-out.csv");
    QTest::ignoreMessage(QtInfoMsg, qPrintable("Opened log file: " + out));
    table->exportCsv(out, {});
    // A second, empty table, so that nothing can be left over from the first import.
    auto again = m_fixture->makeTable("J", {});
    again->importCsv(out, {});
    QCOMPARE(again->fields(), QStringList { name });
    QCOMPARE(again->tableColumns().at(0)->unit(), unit);
}

void tst_TableFiles::importEdgeFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QList<QVariantList>>("rows");

    // Without a header line there is nothing to match columns with, so they stay; the rows are
    // cleared all the same.
    QTest::newRow("empty-file") << QByteArray() << QStringList { "a", "b" }
                                << QList<QVariantList> {};
    QTest::newRow("header-only") << QByteArray("x,y\n") << QStringList { "x", "y" }
                                 << QList<QVariantList> {};
    // The empty field after the last comma is dropped, and the line "3" stays a row of one cell.
    QTest::newRow("crlf-trailing-commas")
        << QByteArray("x,y\r\n1,2,\r\n3\r\n") << QStringList { "x", "y" }
        << QList<QVariantList> { { 1, 2 }, { 3 } };
    // The open quote swallows the comma, and the text ends with the file, without the final line
    // break.
    QTest::newRow("unclosed-quote") << QByteArray("x\n\"abc,def\n") << QStringList { "x" }
                                    << QList<QVariantList> { { "abc,def" } };
    // The length is given because the constructor would stop at the NUL. "\0002" is the NUL
    // followed by the digit 2, which makes 8 bytes. The NUL separates fields here: 1 and 2 become
    // two cells.
    QTest::newRow("nul") << QByteArray("x,y\n1\0002\n", 8) << QStringList { "x", "y" }
                         << QList<QVariantList> { { 1, 2 } };
    // The first "a" takes over the existing column and the second gets a new one, as one object
    // cannot stand at two positions.
    QTest::newRow("duplicate-names-reuse-once")
        << QByteArray("a,a\n1,2\n") << QStringList { "a", "a" } << QList<QVariantList> { { 1, 2 } };
    // The literals are split because a hex escape takes in every hex digit that follows: "\xb0C"
    // would be read as one escape.
    QTest::newRow("utf8") << QByteArray("T [\xc2\xb0"
                                        "C]\n\"Gr\xc3\xbc\xc3\x9f"
                                        "e\"\n")
                          << QStringList { "T" } << QList<QVariantList> { { "Grüße" } };
    // Whole numbers become int, also with a sign or a leading blank, and 1e3 becomes double. The
    // hexadecimal form is not read as a number and stays text.
    QTest::newRow("numbers") << QByteArray("n\n-3\n1e3\n0x10\n 7\n") << QStringList { "n" }
                             << QList<QVariantList> { { -3 }, { 1000.0 }, { "0x10" }, { 7 } };
}

void tst_TableFiles::importEdgeFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, fields);
    QFETCH(QList<QVariantList>, rows);
    // Starts with columns and a row of its own, so that the rows also show what an import keeps
    // and what it replaces.
    auto table = m_fixture->makeTable("I", { "a", "b" }, { { 9, 9 } });
    QPointer<TableColumn> a = table->tableColumns().at(0);
    const QString path = m_dir->filePath("edge.csv");
    writeFile(path, content);
    table->importCsv(path, {});
    QCOMPARE(table->fields(), fields);
    QCOMPARE(table->rows(), rows);
    for (int r = 0; r < rows.size(); ++r) {
        // Equal variants may differ in type, as 1000 and 1000.0 do, so the types are compared as
        // well.
        for (int c = 0; c < rows.at(r).size(); ++c)
            QCOMPARE(table->rows().at(r).at(c).typeId(), rows.at(r).at(c).typeId());
    }
    // True for the inputs that name "a" and for the empty file; in both cases the first column has
    // to be the same object as before.
    if (fields.first() == "a")
        QCOMPARE(table->tableColumns().at(0), a.data());
}

void tst_TableFiles::importFromUnopenablePath()
{
    auto table = m_fixture->makeTable("I", { "a" }, { { 1 } });
    QSignalSpy reset(table->model(), &QAbstractItemModel::modelReset);
    QTest::ignoreMessage(QtWarningMsg,
                         "[table] /nonexistent-zel/i.csv : No such file or directory");
    table->importCsv("/nonexistent-zel/i.csv", {});
    // The file is opened before the model is touched, so a failure leaves the table and its views
    // undisturbed.
    QCOMPARE(reset.count(), 0);
    QCOMPARE(table->rows(), QList<QVariantList> { { 1 } });
}

void tst_TableFiles::malformedCsvFiles_data()
{
    // The file is imported where it lies, since an import just reads it, unlike a table file that
    // may be saved over.
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QStringList>("units");
    QTest::addColumn<QList<QVariantList>>("rows"); // the first rows, as read
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<bool>("notUtf8"); // read with a warning, bad bytes as U+FFFD
    QTest::addColumn<QString>("refused"); // why nothing is imported
    QTest::addColumn<QString>("unitFault"); // why a header's unit cannot be shown

    // Leaving out the last members means UTF-8 text that is imported and whose units can be shown.
    // Rows keep the number of cells that their line has, so the expected rows may be shorter or
    // longer than the header.
    struct Outcome
    {
        QStringList fields;
        QStringList units;
        QList<QVariantList> rows;
        int rowCount = 0;
        bool notUtf8 = false;
        QString refused = {};
        QString unitFault = {};
    };
    // What each unreadable byte turns into, so the number of these characters in an expected text
    // tells how many bytes were replaced.
    const QString bad(QChar::ReplacementCharacter);
    const QString nested = QString(10000, u'(');
    // 6 characters repeated 131072 times give a cell of 786432 characters, with commas and quotes
    // in it that must not split it.
    const QString longText = QStringLiteral("x,\"y\" ").repeated(131072);
    // Every file but one is read: what a text editor would show, with the reader's rules for
    // quotes and NUL characters; a file without a first line keeps the table's columns.
    const QHash<QString, Outcome> outcomes {
        { "truncated-quoted-field.csv",
          { { "name", "note" }, { "", "" }, { { 1, "first line" }, { "second line" } }, 2 } },
        { "unterminated-quote-at-eof.csv", { { "a", "b" }, { "", "" }, { { 1, "x" } }, 1 } },
        { "invalid-utf8.csv",
          { { "T", "name" },
            { bad + "C", "" },
            { { 20, "Gr" + bad + bad + "e" } },
            1,
            true,
            {},
            "Unknown token:" + bad } },
        // Whatever the bytes make of it: two columns and two rows of text.
        { "garbage.csv", { { "?", "?" }, {}, {}, 2, true } },
        { "nul-bytes.csv",
          { { "x", "y" }, { "", "" }, { { 1, 2 }, {}, { "a", "b\"", "c" } }, 3 } },
        { "long-line.csv", { { "a", "b" }, { "", "" }, { { 1, longText } }, 1 } },
        { "wrong-column-counts.csv",
          { { "a", "b", "c" },
            { "", "", "" },
            { { 1 }, { 1, 2, 3, 4, 5 }, {}, { "", "" }, { "x" } },
            5 } },
        { "unit-unclosed.csv",
          { { "Flow [l/min", "Temp", "[", "]" }, { "", "K", "", "" }, { { 1, 2, 3, 4 } }, 1 } },
        { "unit-deeply-nested.csv",
          { { "x" }, { nested }, { { 1 } }, 1, false, {}, "Too deeply nested" } },
        { "empty-file.csv", { { "a", "b" }, { "", "" }, {}, 0 } },
        { "only-line-breaks.csv", { {}, {}, { {}, {} }, 2 } },
        { "stray-quotes.csv", { { "a", "b" }, { "", "" }, { { "x," }, { "z" } }, 2 } },
        { "byte-order-mark.csv", { { "a", "b" }, { "", "" }, { { 1, 2 } }, 1 } },
        { "utf16.csv", { { bad + bad + "a", "" }, { "", "" }, { {}, {} }, 2, true } },
        { "most-columns.csv",
          { QStringList(16384, "c"), QStringList(16384, ""), { { 1, 2 } }, 1 } },
        // Refused: the table stays as it was.
        { "too-many-columns.csv",
          { { "a", "b" }, { "", "" }, { { 9, 9 } }, 1, false,
            "16385 columns, more than 16384 - nothing is imported" } },
    };

    const QDir folder(QStringLiteral(ZEL_TEST_DATA_DIR "/malformed/csv"));
    const QStringList names = folder.entryList(QDir::Files, QDir::Name);
    // Guards against a wrong or empty folder, which would leave the test without a single row.
    QVERIFY(names.size() >= outcomes.size());
    for (const QString &name : names) {
        // A file without an outcome fails its row: every broken input says what it must give.
        const Outcome outcome = outcomes.value(name, { {}, {}, {}, -1, false, {}, {} });
        QTest::newRow(qPrintable(name)) << folder.filePath(name) << outcome.fields
                                        << outcome.units << outcome.rows << outcome.rowCount
                                        << outcome.notUtf8 << outcome.refused
                                        << outcome.unitFault;
    }
}

void tst_TableFiles::malformedCsvFiles()
{
    QFETCH(QString, path);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, units);
    QFETCH(QList<QVariantList>, rows);
    QFETCH(int, rowCount);
    QFETCH(bool, notUtf8);
    QFETCH(QString, refused);
    QFETCH(QString, unitFault);
    QVERIFY2(rowCount >= 0, "no outcome written down for this file");

    // The row 9, 9 shows the difference between the two outcomes: an import replaces it, a refusal
    // leaves it.
    auto table = m_fixture->makeTable("I", { "a", "b" }, { { 9, 9 } });
    QSignalSpy reset(table->model(), &QAbstractItemModel::modelReset);
    if (notUtf8) {
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable("[table] " + path
                                        + " : not UTF-8 text; unreadable bytes are read as "
                                          "U+FFFD"));
    }
    // The limit lies between two inputs: 16384 columns are imported, 16385 are refused.
    if (!refused.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, qPrintable("[table] " + path + " : " + refused));
    table->importCsv(path, {});
    // A refusal has to come before the model is reset, so views of the table notice nothing.
    QCOMPARE(reset.count(), refused.isEmpty() ? 1 : 0);

    // "?" stands for any name.
    const QStringList read = table->fields();
    const QList<TableColumn *> columns = table->tableColumns();
    // Compared before the loop, which uses the same index for both lists.
    QCOMPARE(read.size(), fields.size());
    for (int c = 0; c < fields.size(); ++c) {
        if (fields.at(c) != "?")
            QCOMPARE(read.at(c), fields.at(c));
        // An entry may list fewer units than fields; the columns beyond the list are not checked
        // for their unit.
        if (c < units.size())
            QCOMPARE(columns.at(c)->unit(), units.at(c));
        // Reused and new columns alike have to belong to the table, which then deletes them.
        QCOMPARE(columns.at(c)->parent(), table.get());
    }
    // Each header shows, a unit that cannot be read as it was written.
    if (!unitFault.isEmpty()) {
        // Announced after the import because the unit is stored as plain text and parsed when the
        // header is shown. One announcement covers one message, so the loop below asks for each
        // header once.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^zel::UnitsPrivate::parseUnit \".*\" \""
                                                + QRegularExpression::escape(unitFault) + "\"$"));
    }
    for (int c = 0; c < columns.size(); ++c) {
        const QString unit = columns.at(c)->unit();
        // A unit that cannot be parsed still appears as it was written: the warning does not cost
        // the user the text.
        QCOMPARE(table->model()->headerData(c, Qt::Horizontal).toString(),
                 unit.isEmpty() ? read.at(c) : read.at(c) + " [" + unit + "]");
    }

    QCOMPARE(table->count(), rowCount);
    // An entry lists the leading rows it cares about; the count above covers the rest.
    for (int r = 0; r < rows.size(); ++r) {
        const QVariantList row = table->rows().at(r);
        // Also keeps the loop below from reading past the end of the expected row.
        QCOMPARE(row.size(), rows.at(r).size());
        for (int c = 0; c < row.size(); ++c) {
            QCOMPARE(row.at(c).typeId(), rows.at(r).at(c).typeId());
            QCOMPARE(row.at(c), rows.at(r).at(c));
        }
    }
}

void tst_TableFiles::exportImportRoundTrip()
{
    auto source = m_fixture->makeTable("S", { "a [mbar]", "b", "c" });
    const QDateTime when(QDate(2024, 5, 1), QTime(13, 45, 30, 123), Qt::UTC);
    // A number, a text that looks like one, and a boolean: each is written differently, and just
    // the first is written bare.
    source->insert(QVariantList { 1, "2.5", true });
    source->insert(QVariantList { 1.5, "text, \"quoted\"", when });
    const QString path = m_dir->filePath("round.csv");
    QTest::ignoreMessage(QtInfoMsg, qPrintable("Opened log file: " + path));
    source->exportCsv(path, {});

    auto target = m_fixture->makeTable("T", {});
    target->importCsv(path, {});
    // Export writes the unit into the header and import takes it out again, so the bare names are
    // equal on both sides.
    QCOMPARE(target->fields(), source->fields());
    QCOMPARE(target->tableColumns().at(0)->unit(), QStringLiteral("mbar"));
    // A text that reads like a number stays text: only numbers are written bare.
    const QList<QVariantList> expected { { 1, "2.5", "true" },
                                         { 1.5, "text, \"quoted\"", "2024-05-01T13:45:30.123Z" } };
    QCOMPARE(target->rows(), expected);
    QCOMPARE(target->rows().at(0).at(1).typeId(), QMetaType::QString);
}

void tst_TableFiles::textSurvivesRoundTrip()
{
    // The second header holds a line break and a unit, so it spans two lines of the file.
    // makeTable() splits off the unit, which is why the name is expected without it below.
    const QStringList fields { "plain", "two\nlines [m]", "say \"x\", y" };
    // Covers what CSV gives a meaning to: line breaks of each kind, quotes, commas and blanks at
    // the start. "007", "-3" and "1e3" must stay text, and the empty text in the middle must come
    // back as text rather than as a missing value.
    const QList<QVariantList> rows {
        { "line\nbreak", 1, "007" },
        { "windows\r\nline end", 2.5, "-3" },
        { "\"quoted\"", -3, "1e3" },
        { "a,b", "", "\n" },
        { "\r", " lead, \"in\"\n", "x\n\"y\",\r\nz" },
        { 0, "0", "line\n" },
    };
    auto source = m_fixture->makeTable("S", fields, rows);
    const QString path = m_dir->filePath("text.csv");
    QTest::ignoreMessage(QtInfoMsg, qPrintable("Opened log file: " + path));
    source->exportCsv(path, {});

    auto target = m_fixture->makeTable("T", {});
    target->importCsv(path, {});
    QCOMPARE(target->fields(), (QStringList { "plain", "two\nlines", "say \"x\", y" }));
    QCOMPARE(target->tableColumns().at(1)->unit(), QStringLiteral("m"));
    QCOMPARE(target->rows().size(), rows.size());
    // Types are compared along with values, so that -3 stays a number while "-3" stays a text.
    for (int r = 0; r < rows.size(); ++r) {
        const QVariantList row = target->rows().at(r);
        QCOMPARE(row.size(), rows.at(r).size());
        for (int c = 0; c < row.size(); ++c) {
            QCOMPARE(row.at(c).typeId(), rows.at(r).at(c).typeId());
            QCOMPARE(row.at(c), rows.at(r).at(c));
        }
    }
}

// Runs on a QCoreApplication: the deferred saves need an event loop, but no windows.
QTEST_GUILESS_MAIN(tst_TableFiles)
#include "tst_tablefiles.moc"
