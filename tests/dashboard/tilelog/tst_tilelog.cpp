#include "../../app/dbauditlogsupport.h"
#include "../../app/dbpersistencesupport.h"
#include "../../app/infolinerecorder.h"
#include "../tilefixture.h"

#include "app/core/accounts/dbauditlogprovider.h"
#include "app/dashboard/tilelog.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#ifdef ZEL_TILELOG_POSTGRES
#include "pg/pgpeer.h"
#include "zel/crypto/scrambler.h"
#endif

#include <atomic>
#include <memory>

using namespace zel;
using ztest::SwallowLog;

namespace {

// The first bulk entry's creation time; entry i was made i ms later.
const QDateTime BulkEpoch(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);

QDateTime bulkTime(qint64 id)
{
    return BulkEpoch.addMSecs(id);
}

// Texts that a spreadsheet would take for formulas, and ones that need CSV quoting; the export
// must give them back as they stand.
const QStringList AwkwardDescriptions {
    QStringLiteral("=HYPERLINK(\"http://example.invalid\")"),
    QStringLiteral("+1+2"),
    QStringLiteral("-3"),
    QStringLiteral("@SUM(A1:A9)"),
    QStringLiteral("Line one\nline \"two\", three"),
    QStringLiteral("Ventil \u00d6ffnen \U0001F600"),
};

// The records of a CSV text: fields separated by ",", quoted fields with doubled inner quotes
// and line breaks kept. Reads from `*pos` to the end of one record.
bool nextRecord(const QByteArray &text, qsizetype *pos, QList<QByteArray> *fields)
{
    fields->clear();
    qsizetype i = *pos;
    const qsizetype end = text.size();
    if (i >= end)
        return false;
    QByteArray field;
    bool quoted = false;
    while (i < end) {
        const char c = text.at(i);
        if (quoted) {
            if (c == '"') {
                if (i + 1 < end && text.at(i + 1) == '"') {
                    field += '"';
                    i += 2;
                    continue;
                }
                quoted = false;
            } else {
                field += c;
            }
            ++i;
            continue;
        }
        if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields->append(field);
            field.clear();
        } else if (c == '\n') {
            ++i;
            break;
        } else {
            field += c;
        }
        ++i;
    }
    fields->append(field);
    *pos = i;
    return true;
}

// The thread that logged the export's "[dashboard] Log exported to ...", and how often it was
// logged.
class CompletionWatch
{
public:
    CompletionWatch()
    {
        s_self = this;
        m_previous = qInstallMessageHandler(handler);
    }
    ~CompletionWatch()
    {
        qInstallMessageHandler(m_previous);
        s_self = nullptr;
    }
    int count() const { return m_count.load(); }
    QThread *thread() const { return m_thread.load(); }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (type == QtInfoMsg && text.startsWith(QLatin1String("[dashboard] Log exported to "))) {
            s_self->m_thread = QThread::currentThread();
            ++s_self->m_count;
        }
        s_self->m_previous(type, context, text);
    }

    static inline CompletionWatch *s_self = nullptr;
    std::atomic<int> m_count = 0;
    std::atomic<QThread *> m_thread = nullptr;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

// The log tile over the SQL audit log, on an SQLite file or (built with ZEL_TILELOG_POSTGRES)
// on PostgreSQL through ODBC.
class tst_TileLog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

#ifndef ZEL_TILELOG_POSTGRES
    void defaults();
    void logModelsAndTheirTableModels();
    void deletedLogClearsBoth();
    void json_data();
    void json();
    void settingsAreNotRecordedAndDeletionIsUndoable();
#endif
    void tableModelOverTheRealLog();
    void exportsTheNewestMillionOldestFirst();
    void secondExportReplacesTheFirst();
    void exportFailures_data();
    void exportFailures();
    void providerGoneDuringExport();

private:
    enum class Table { Missing, Present };
    // A provider on the test's database, named `name` when not empty; with the table it waits
    // until a read succeeds.
    std::unique_ptr<DbAuditLogProvider> provider(Table table, const QString &name = QString());
    // A provider whose database cannot be reached.
    std::unique_ptr<DbAuditLogProvider> unreachableProvider();
    // Adds `count` entries in one statement: entry i made at bulkTime(i) by "user<i % 7>" of
    // system "SYS", described "Entry <i>".
    void bulkInsert(qint64 count);
    QSqlDatabase peek();
    TileLog *addTile()
    {
        auto *tile = qobject_cast<TileLog *>(
            m_dashboard->createTile(tiletest::tileJson(QStringLiteral("TileLog"))));
        m_dashboard->history()->clear();
        return tile;
    }
    int records() const
    {
        return int(m_dashboard->history()->records().size());
    }
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        return file.readAll();
    }

    tiletest::Fixture m_program;
    std::unique_ptr<Dashboard> m_dashboard;
    std::unique_ptr<QTemporaryDir> m_dir;
    ztest::MutableSystemId m_systemId;
    QTemporaryDir m_config;
#ifdef ZEL_TILELOG_POSTGRES
    QString connectionString(int port) const
    {
        return QStringLiteral("Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=%1;"
                              "Database=zel_tilelog;")
            .arg(port);
    }
    ztest::PgPeer m_pg;
#endif
};

// Qt's ODBC driver warns of every statement the server refuses.
const QString ConnectionLines = ztest::ConnectionLines + QStringLiteral("|^QODBCResult::");

void tst_TileLog::initTestCase()
{
    // Entries set aside go beside the program log, here in the test's own folder.
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
#ifdef ZEL_TILELOG_POSTGRES
    ZTEST_REQUIRE_POSTGRES(m_pg);
    // A database of its own, so that the tests of the audit log itself can drop their table.
    {
        QSqlDatabase admin = QSqlDatabase::addDatabase("QODBC", "admin");
        admin.setDatabaseName(m_pg.connectionString());
        QVERIFY2(admin.open(), qPrintable(admin.lastError().text()));
        QSqlQuery query(admin);
        QVERIFY2(query.exec("DROP DATABASE IF EXISTS zel_tilelog"),
                 qPrintable(query.lastError().text()));
        QVERIFY2(query.exec("CREATE DATABASE zel_tilelog"), qPrintable(query.lastError().text()));
    }
    QSqlDatabase::removeDatabase("admin");
#endif
}

void tst_TileLog::init()
{
    // Beside the test rather than in /tmp: the export test's database and file are large.
    m_dir = std::make_unique<QTemporaryDir>(QDir::current().filePath("tst_tilelog-XXXXXX"));
    QVERIFY(m_dir->isValid());
    m_dashboard = m_program.dashboard();
    m_systemId.id = QStringLiteral("SYS");
#ifdef ZEL_TILELOG_POSTGRES
    QSqlQuery query(peek());
    QVERIFY2(query.exec("DROP TABLE IF EXISTS audit_log"), qPrintable(query.lastError().text()));
#endif
    QTest::failOnWarning(QRegularExpression(".*"));
}

void tst_TileLog::cleanup()
{
    m_dashboard.reset();
    if (QSqlDatabase::contains("peek"))
        QSqlDatabase::removeDatabase("peek");
}

void tst_TileLog::cleanupTestCase()
{
    if (QSqlDatabase::contains("peek"))
        QSqlDatabase::removeDatabase("peek");
}

QSqlDatabase tst_TileLog::peek()
{
    QSqlDatabase db;
#ifdef ZEL_TILELOG_POSTGRES
    db = QSqlDatabase::contains("peek") ? QSqlDatabase::database("peek", false)
                                        : QSqlDatabase::addDatabase("QODBC", "peek");
    if (!db.isOpen()) {
        db.setDatabaseName(connectionString(m_pg.port())
                           + QStringLiteral("Uid=%1;Pwd=%2;").arg(m_pg.user(), m_pg.password()));
        db.open();
    }
#else
    db = QSqlDatabase::contains("peek") ? QSqlDatabase::database("peek", false)
                                        : QSqlDatabase::addDatabase("QSQLITE", "peek");
    db.setDatabaseName(m_dir->filePath("audit.sqlite"));
    if (!db.isOpen())
        db.open();
#endif
    return db;
}

std::unique_ptr<DbAuditLogProvider> tst_TileLog::provider(Table table, const QString &name)
{
    auto p = std::make_unique<DbAuditLogProvider>(nullptr, &m_systemId, &m_program.names);
    if (!name.isEmpty())
        p->setObjectName(name);
#ifdef ZEL_TILELOG_POSTGRES
    p->db()->setDatabase(connectionString(m_pg.port()));
    p->db()->setUser(m_pg.user());
    p->db()->setPassword(zel::Scrambler::scramble(m_pg.password()));
#else
    p->db()->setType(QStringLiteral("QSQLITE"));
    p->db()->setDatabase(m_dir->filePath("audit.sqlite"));
#endif
    if (table == Table::Present) {
        p->createTables();
        [&] {
            zel::LogRows rows;
            ZTEST_ROWS(p->browseLast(1), rows);
            QTRY_VERIFY(p->db()->connected());
        }();
    }
    return p;
}

std::unique_ptr<DbAuditLogProvider> tst_TileLog::unreachableProvider()
{
    auto p = std::make_unique<DbAuditLogProvider>(nullptr, &m_systemId, &m_program.names);
#ifdef ZEL_TILELOG_POSTGRES
    // A port that was free a moment ago: nothing listens there.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const int port = probe.serverPort();
    probe.close();
    p->db()->setDatabase(connectionString(port));
    p->db()->setUser(m_pg.user());
    p->db()->setPassword(zel::Scrambler::scramble(m_pg.password()));
#else
    p->db()->setType(QStringLiteral("QSQLITE"));
    p->db()->setDatabase(m_dir->filePath("missing/audit.sqlite"));
#endif
    return p;
}

void tst_TileLog::bulkInsert(qint64 count)
{
    QSqlQuery query(peek());
#ifdef ZEL_TILELOG_POSTGRES
    const QString statement
        = QStringLiteral(
              "INSERT INTO audit_log (ts_create_utc, ts_host_utc, hostname, systemid, username, "
              "description) SELECT t, t, 'host', 'SYS', 'user' || (i % 7), 'Entry ' || i FROM "
              "(SELECT i, timestamp '2026-01-01 00:00:00' + i * interval '1 millisecond' AS t "
              "FROM generate_series(1, ")
        + QString::number(count) + QStringLiteral(") AS i ORDER BY i) AS n");
#else
    // Whole seconds from the epoch, then the milliseconds: exact, where a fraction of a double
    // might round.
    const QString statement
        = QStringLiteral(
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ")
        + QString::number(count)
        + QStringLiteral("), t(i, ts) AS (SELECT i, strftime('%Y-%m-%dT%H:%M:%S', ")
        + QString::number(BulkEpoch.toSecsSinceEpoch())
        + QStringLiteral(
              " + i / 1000, 'unixepoch') || printf('.%03d', i % 1000) FROM n) "
              "INSERT INTO audit_log (ts_create_utc, ts_host_utc, hostname, systemid, username, "
              "description) SELECT ts, ts, 'host', 'SYS', 'user' || (i % 7), 'Entry ' || i FROM t");
#endif
    QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
}

#ifndef ZEL_TILELOG_POSTGRES

void tst_TileLog::defaults()
{
    TileLog *tile = addTile();
    QVERIFY(tile);
    QVERIFY(!tile->logModel());
    QVERIFY(!tile->dataModel());
    QVERIFY(!tile->hasTitlebar());
    QCOMPARE(tile->titlebarColor(), QStringLiteral("Titlebar"));
    QCOMPARE(tile->titleTextColor(), QStringLiteral("Titlebar Text"));
    JsonContext context(&m_program.factories, &m_program.names);
    QCOMPARE(context.jsonType(tile), QStringLiteral("TileLog"));
    const QJsonObject json = context.toJson(tile).toObject();
    QCOMPARE(json.value("logModel"), QJsonValue(""));
    QCOMPARE(json.value("titlebarColor"), QJsonValue("Titlebar"));
    QCOMPARE(json.value("titleTextColor"), QJsonValue("Titlebar Text"));
    // Without a log an export asks nothing and writes nothing.
    const QString file = m_dir->filePath("none.csv");
    tile->exportAsCsv(file);
    QCoreApplication::processEvents();
    QVERIFY(!QFile::exists(file));
}

void tst_TileLog::logModelsAndTheirTableModels()
{
    // The receiver goes before the list it fills, and before the tile.
    QStringList signalOrder;
    QObject receiver;
    auto first = provider(Table::Missing);
    auto second = provider(Table::Missing);
    QObject notALog;
    TileLog *tile = addTile();
    connect(tile, &TileLog::tableModelChanged, &receiver, [&] { signalOrder << "table"; });
    connect(tile, &TileLog::logModelChanged, &receiver, [&] { signalOrder << "log"; });

    tile->setLogModel(first.get());
    QCOMPARE(signalOrder, QStringList({ "table", "log" }));
    QPointer<QAbstractTableModel> model = tile->dataModel();
    QVERIFY(model);
    QCOMPARE(model->rowCount(), 0);

    signalOrder.clear();
    tile->setLogModel(first.get());
    QCOMPARE(signalOrder, QStringList());
    QCOMPARE(tile->dataModel(), model.data());

    // Another log: a fresh, empty model, the old one gone.
    tile->setLogModel(second.get());
    QCOMPARE(signalOrder, QStringList({ "table", "log" }));
    QVERIFY(!model);
    model = tile->dataModel();
    QVERIFY(model);
    QCOMPARE(tile->logModel(), second.get());

    // An object that is no log is held, but offers no table.
    signalOrder.clear();
    tile->setLogModel(&notALog);
    QCOMPARE(signalOrder, QStringList({ "table", "log" }));
    QVERIFY(!model);
    QVERIFY(!tile->dataModel());
    QCOMPARE(tile->logModel(), &notALog);
    tile->exportAsCsv(m_dir->filePath("not-a-log.csv"));
    QVERIFY(!QFile::exists(m_dir->filePath("not-a-log.csv")));

    // From no table to no table: only the log changes.
    signalOrder.clear();
    tile->setLogModel(nullptr);
    QCOMPARE(signalOrder, QStringList({ "log" }));
    QVERIFY(!tile->logModel());

    // Nothing of these is an edit.
    QCOMPARE(records(), 0);

    // A log no longer shown does not reach the tile when it goes.
    tile->setLogModel(first.get());
    tile->setLogModel(&notALog);
    signalOrder.clear();
    first.reset();
    QCOMPARE(signalOrder, QStringList());
    QCOMPARE(tile->logModel(), &notALog);
}

void tst_TileLog::deletedLogClearsBoth()
{
    auto log = provider(Table::Missing);
    TileLog *tile = addTile();
    tile->setLogModel(log.get());
    QPointer<QAbstractTableModel> model = tile->dataModel();
    QStringList signalOrder;
    QObject receiver;
    connect(tile, &TileLog::tableModelChanged, &receiver, [&] { signalOrder << "table"; });
    connect(tile, &TileLog::logModelChanged, &receiver, [&] { signalOrder << "log"; });
    log.reset();
    QCOMPARE(signalOrder, QStringList({ "table", "log" }));
    QVERIFY(!tile->logModel());
    QVERIFY(!tile->dataModel());
    QVERIFY(!model);
}

void tst_TileLog::json_data()
{
    QTest::addColumn<QJsonValue>("logModel");
    QTest::addColumn<QString>("nameBefore");
    QTest::addColumn<QString>("nameAfter");
    QTest::addColumn<QString>("bound"); // "", "log" or "connection"

    const QString id = QStringLiteral("audit@DbAuditLogProvider");
    QTest::newRow("registered") << QJsonValue(id) << QString("audit") << QString("")
                                << QString("log");
    QTest::newRow("registered later")
        << QJsonValue(id) << QString("") << QString("audit") << QString("log");
    QTest::newRow("never registered")
        << QJsonValue(id) << QString("other") << QString("") << QString("");
    QTest::newRow("name alone") << QJsonValue("audit") << QString("audit") << QString("")
                                << QString("");
    QTest::newRow("three parts") << QJsonValue("audit@DbAuditLogProvider@x") << QString("audit")
                                 << QString("") << QString("");
    QTest::newRow("empty") << QJsonValue("") << QString("audit") << QString("") << QString("");
    QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << QString("audit") << QString("")
                             << QString("");
    QTest::newRow("a number") << QJsonValue(3) << QString("audit") << QString("") << QString("");
    QTest::newRow("another kind") << QJsonValue("audit@zel::DbConnection") << QString("audit")
                                  << QString("") << QString("connection");
}

void tst_TileLog::json()
{
    QFETCH(QJsonValue, logModel);
    QFETCH(QString, nameBefore);
    QFETCH(QString, nameAfter);
    QFETCH(QString, bound);

    auto log = provider(Table::Missing, nameBefore);
    // A named object of another kind.
    DbConnection connection(nullptr, &m_program.names);
    connection.setObjectName(QStringLiteral("audit"));
    QJsonObject json { { "titlebarColor", "#102030" }, { "titleTextColor", 7 } };
    if (!logModel.isUndefined())
        json.insert("logModel", logModel);

    JsonContext reader(m_dashboard->factoryRegistry(), &m_program.names);
    std::unique_ptr<TileLog> tile(qobject_cast<TileLog *>(reader.constructFromJson(
        QString(), tiletest::tileJson(QStringLiteral("TileLog"), json), m_dashboard->tiles())));
    QVERIFY(tile);
    QCOMPARE(tile->titlebarColor(), QStringLiteral("#102030"));
    // A colour of the wrong type keeps the current one.
    QCOMPARE(tile->titleTextColor(), QStringLiteral("Titlebar Text"));
    if (!nameAfter.isEmpty()) {
        QVERIFY(!tile->logModel());
        log->setObjectName(nameAfter);
    }
    QObject *expected = bound == "log" ? static_cast<QObject *>(log.get())
        : bound == "connection"        ? &connection
                                       : nullptr;
    QTRY_COMPARE(tile->logModel(), expected);
    QCOMPARE(tile->dataModel() != nullptr, bound == "log");

    JsonContext writer(&m_program.factories, &m_program.names);
    const QJsonObject written = writer.toJson(tile.get()).toObject();
    const QString writtenId = bound == "log" ? QStringLiteral("audit@DbAuditLogProvider")
        : bound == "connection"              ? QStringLiteral("audit@zel::DbConnection")
                                             : QString();
    QCOMPARE(written.value("logModel"), QJsonValue(writtenId));
    QCOMPARE(written.value("titlebarColor"), QJsonValue("#102030"));
}

void tst_TileLog::settingsAreNotRecordedAndDeletionIsUndoable()
{
    auto log = provider(Table::Missing);
    TileLog *tile = addTile();
    tile->setTitle(QStringLiteral("Audit"));
    m_dashboard->history()->clear();
    tile->setLogModel(log.get());
    tile->setTitlebarColor(QStringLiteral("#abcdef"));
    tile->setTitlebarColor(QStringLiteral("#abcdef"));
    tile->setTitleTextColor(QStringLiteral("Highlight"));
    QCOMPARE(records(), 0);

    tile->setSelected(true);
    m_dashboard->deleteSelection();
    QCOMPARE(m_dashboard->tiles()->size(), 0);
    m_dashboard->history()->rewindCluster();
    auto *back = qobject_cast<TileLog *>(m_dashboard->tiles()->get(0));
    QVERIFY(back);
    QCOMPARE(back->logModel(), log.get());
    QVERIFY(back->dataModel());
    QCOMPARE(back->titlebarColor(), QStringLiteral("#abcdef"));
    QCOMPARE(back->titleTextColor(), QStringLiteral("Highlight"));
    QCOMPARE(back->title(), QStringLiteral("Audit"));

    // Redo and a second undo give the same.
    m_dashboard->history()->forwardCluster();
    QCOMPARE(m_dashboard->tiles()->size(), 0);
    m_dashboard->history()->rewindCluster();
    back = qobject_cast<TileLog *>(m_dashboard->tiles()->get(0));
    QVERIFY(back);
    QCOMPARE(back->logModel(), log.get());
    QCOMPARE(back->titleTextColor(), QStringLiteral("Highlight"));
    m_dashboard.reset();
}

#endif // ZEL_TILELOG_POSTGRES

// The view's table over a real log: the first page, a blank row filled in the background, and
// entries logged later appearing through the poll; under the model tester throughout.
void tst_TileLog::tableModelOverTheRealLog()
{
    auto log = provider(Table::Present);
    bulkInsert(1234);
    TileLog *tile = addTile();
    tile->setLogModel(log.get());
    QAbstractTableModel *model = tile->dataModel();
    QVERIFY(model);

    // First without the tester, whose own reads would fetch rows ahead of the test.
    model->fetchMore(QModelIndex());
    QTRY_COMPARE(model->rowCount(), 1234);
    for (int r = 1184; r < 1234; ++r) {
        QCOMPARE(model->data(model->index(r, 0)), QVariant(qint64(r + 1)));
        QCOMPARE(model->data(model->index(r, 4)).toString(), QStringLiteral("Entry %1").arg(r + 1));
    }
    QCOMPARE(model->data(model->index(1233, 1)).toDateTime(), bulkTime(1234));

    // Rows far from the first page are blank until their query has answered.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QCOMPARE(model->data(model->index(600, 3)), QVariant(QString()));
    QCOMPARE(model->data(model->index(601, 3)), QVariant(QString()));
    QCOMPARE(model->data(model->index(0, 3)), QVariant(QString()));
    QTRY_COMPARE(model->data(model->index(600, 3)).toString(), QStringLiteral("user6"));
    QTRY_COMPARE(model->data(model->index(0, 3)).toString(), QStringLiteral("user1"));
    QCOMPARE(model->data(model->index(601, 3)).toString(), QStringLiteral("user0"));
    QCOMPARE(model->data(model->index(601, 2)).toString(), QStringLiteral("SYS"));
    QCOMPARE(model->data(model->index(601, 1)).toDateTime(), bulkTime(602));
    // Rows 0 and 600 to 601 are two runs: two answers.
    QCOMPARE(changed.count(), 2);

    // Entries written later come in with the poll, under the tester.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    for (int i = 0; i < 6; ++i)
        log->log(1767225600.0 + i, QStringLiteral("operator"), QStringLiteral("host"),
                 QStringLiteral("Later %1").arg(i));
    QTRY_COMPARE(log->pendingCount(), 0);
    QVERIFY(QMetaObject::invokeMethod(model, "fetchMoreData"));
    QTRY_COMPARE(model->rowCount(), 1240);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.first().at(1).toInt(), 1234);
    QCOMPARE(inserted.first().at(2).toInt(), 1239);
    model->data(model->index(1239, 4));
    QTRY_COMPARE(model->data(model->index(1239, 4)).toString(), QStringLiteral("Later 5"));
    QCOMPARE(model->data(model->index(1239, 3)).toString(), QStringLiteral("operator"));
}

// 1.5 million entries: the file holds the newest million, oldest first, one line each and no
// header, the awkward texts as they stand; the writing runs on the database's thread.
void tst_TileLog::exportsTheNewestMillionOldestFirst()
{
    constexpr qint64 Total = 1500000;
    const qint64 bulk = Total - AwkwardDescriptions.size();
    auto log = provider(Table::Present);
    bulkInsert(bulk);
    for (const QString &description : AwkwardDescriptions)
        log->log(1767225600.5, QStringLiteral("=cmd|' /C calc'!A0"), QStringLiteral("host"),
                 description);
    QTRY_COMPARE_WITH_TIMEOUT(log->pendingCount(), 0, 30000);

    TileLog *tile = addTile();
    tile->setLogModel(log.get());
    const QString path = m_dir->filePath("audit.csv");
    CompletionWatch completion;
    ztest::InfoLineRecorder::start();
    tile->exportAsCsv(path);
    QTRY_COMPARE_WITH_TIMEOUT(completion.count(), 1, 120000);
    ztest::InfoLineRecorder::stop();
    QVERIFY(completion.thread() != QThread::currentThread());
    QCOMPARE(ztest::InfoLineRecorder::lines().count("[dashboard] Log exported to " + path), 1);

    const QByteArray text = readFile(path);
    qsizetype pos = 0;
    QList<QByteArray> fields;
    qint64 id = Total - TileLog::ExportRows + 1;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (; nextRecord(text, &pos, &fields); ++id) {
        QCOMPARE(fields.size(), 5);
        QCOMPARE(fields.at(0), QByteArray::number(id));
        const QDateTime created
            = QDateTime::fromString(QString::fromUtf8(fields.at(1)), Qt::ISODateWithMs);
        QCOMPARE(created.timeSpec(), Qt::UTC);
        QCOMPARE(fields.at(2), QByteArray("SYS"));
        if (id <= bulk) {
            QCOMPARE(created, bulkTime(id));
            QCOMPARE(fields.at(3), QByteArray("user") + QByteArray::number(id % 7));
            QCOMPARE(fields.at(4), QByteArray("Entry ") + QByteArray::number(id));
        } else {
            // Made by the database as they were written.
            QVERIFY(qAbs(created.secsTo(now)) < 600);
            QCOMPARE(QString::fromUtf8(fields.at(3)), QStringLiteral("=cmd|' /C calc'!A0"));
            QCOMPARE(QString::fromUtf8(fields.at(4)), AwkwardDescriptions.at(int(id - bulk - 1)));
        }
    }
    QCOMPARE(id, Total + 1);
}

void tst_TileLog::secondExportReplacesTheFirst()
{
    auto log = provider(Table::Present);
    bulkInsert(3);
    TileLog *tile = addTile();
    tile->setLogModel(log.get());
    const QString path = m_dir->filePath("audit.csv");
    {
        // Older and longer than what follows.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(5000, 'x') + "\n");
    }
    CompletionWatch completion;
    tile->exportAsCsv(path);
    QTRY_COMPARE(completion.count(), 1);
    QCOMPARE(readFile(path).count('\n'), 3);

    log->log(1767225600.0, QStringLiteral("operator"), QStringLiteral("host"),
             QStringLiteral("Fourth"));
    QTRY_COMPARE(log->pendingCount(), 0);
    tile->exportAsCsv(path);
    QTRY_COMPARE(completion.count(), 2);
    const QList<QByteArray> lines = readFile(path).split('\n');
    QCOMPARE(lines.size(), 5);
    QVERIFY(lines.at(0).startsWith("1,"));
    QVERIFY(lines.at(3).startsWith("4,"));
    QVERIFY(lines.at(3).endsWith(",\"operator\",\"Fourth\""));
    QCOMPARE(lines.at(4), QByteArray());
}

void tst_TileLog::exportFailures_data()
{
    QTest::addColumn<QString>("kind"); // of log: "good", "no table", "unreachable"
    QTest::addColumn<QString>("path"); // "<dir>" is the test's folder
    QTest::addColumn<QString>("message");

    QTest::newRow("folder missing") << QString("good") << QString("<dir>/missing/audit.csv")
                                    << QString("^Couldn't open file .*missing/audit.csv: ");
    QTest::newRow("read-only file system") << QString("good") << QString("/proc/zel-audit.csv")
                                           << QString("^Couldn't open file /proc/zel-audit.csv: ");
    // Opens, but takes no byte: the export stops at its first row.
    QTest::newRow("full disk") << QString("good") << QString("/dev/full")
                               << QString("^Couldn't write file /dev/full: ");
    QTest::newRow("no table") << QString("no table") << QString("<dir>/audit.csv")
                              << QString("^\\[dashboard\\] Log export failed: .*audit_log");
    QTest::newRow("database unreachable") << QString("unreachable") << QString("<dir>/audit.csv")
                                          << QString("^\\[dashboard\\] Log export failed: "
                                                     "DB connection not open$");
}

void tst_TileLog::exportFailures()
{
    QFETCH(QString, kind);
    QFETCH(QString, path);
    QFETCH(QString, message);

    // The expected warning comes from the log's thread: taken out of the test's log, and seen
    // by the recorder in front.
    SwallowLog quiet(ConnectionLines + QLatin1Char('|') + message);
    path.replace(QLatin1String("<dir>"), m_dir->path());
    std::unique_ptr<DbAuditLogProvider> log;
    if (kind == "good") {
        log = provider(Table::Present);
        bulkInsert(5);
    } else if (kind == "no table") {
        log = provider(Table::Missing);
    } else {
        log = unreachableProvider();
    }
    TileLog *tile = addTile();
    tile->setLogModel(log.get());
    CompletionWatch completion;
    ztest::LogLineRecorder::start();
    const QRegularExpression expected(message);
    tile->exportAsCsv(path);
    const auto reported = [&] {
        for (const QString &line : ztest::LogLineRecorder::lines()) {
            if (expected.match(line.section(QLatin1String(": "), 1, -1)).hasMatch())
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(reported(), 30000);
    // The log's thread is done with the export once a read queued behind it has answered.
    [&] {
        QFuture<zel::LogReadResult> behind = log->browseLast(1);
        QTRY_VERIFY_WITH_TIMEOUT(behind.isFinished(), 30000);
    }();
    ztest::LogLineRecorder::stop();
    QCOMPARE(completion.count(), 0);
    if (!path.startsWith(QLatin1String("/dev/")))
        QVERIFY(!QFile::exists(path));
}

// A log going away while its export is queued or running: the file is whole or absent, and
// the message that names the exported file comes exactly when it is whole.
void tst_TileLog::providerGoneDuringExport()
{
    SwallowLog quiet(ConnectionLines
                     + QStringLiteral("|^\\[dashboard\\] Log export failed: "
                                      "DB connection not open$"));
    auto log = provider(Table::Present);
    bulkInsert(20000);
    TileLog *tile = addTile();
    tile->setLogModel(log.get());
    const QString path = m_dir->filePath("audit.csv");
    CompletionWatch completion;
    tile->exportAsCsv(path);
    log.reset();
    QVERIFY(!tile->logModel());
    QVERIFY(!tile->dataModel());
    // The connection's destructor waited for the export's read; its writing ran with it.
    if (completion.count() == 1) {
        QCOMPARE(readFile(path).count('\n'), 20000);
    } else {
        QCOMPARE(completion.count(), 0);
        QCOMPARE(quiet.swallowed() >= 1, true);
        QVERIFY(!QFile::exists(path));
    }
}

QTEST_MAIN(tst_TileLog)
#include "tst_tilelog.moc"
