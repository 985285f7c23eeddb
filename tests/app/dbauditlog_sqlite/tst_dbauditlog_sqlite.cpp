#include "../dbauditlogsupport.h"
#include "../dbpersistencesupport.h"
#include "../../support/smalldisk.h"

#include "app/core/accounts/dbauditlogprovider.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QDir>
#include <QJsonObject>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <memory>

using ztest::ConnectionLines;
using ztest::SwallowLog;

// The SQL audit log on SQLite files: the table, reads and their edges, the shortening of
// entries, refused entries, a database that is missing for a while, destruction with entries
// unwritten, and the provider's JSON.
class tst_DbAuditLogSqlite : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void entriesAreWrittenAndReadBack();
    void browseLastAndBrowseEdges_data();
    void browseLastAndBrowseEdges();
    void entriesAreShortenedToTheColumns();
    void missingTableHoldsEveryEntryUntilItIsCreated();
    void readOnlyDatabaseHoldsEntries();
    void contentRefusalIsSetAsideLocally();
    void entriesWaitForAMissingDatabase();
    void destroyedWithEntriesUnwritten_data();
    void destroyedWithEntriesUnwritten();
    void fullQueueDropsNewEntries();
    void entriesRefusedByAFullDiskAreNeverLost_data();
    void entriesRefusedByAFullDiskAreNeverLost();
    void jsonThroughTheFactories();

private:
    std::unique_ptr<DbAuditLogProvider> provider(const QString &file);
    // A provider on a fresh file with its table, connected.
    std::unique_ptr<DbAuditLogProvider> providerWithTable(const QString &file);
    // A second connection on the same file, for looking behind the provider.
    QSqlDatabase peek(const QString &file);

    std::unique_ptr<QTemporaryDir> m_dir;
    ztest::MutableSystemId m_systemId;
};

void tst_DbAuditLogSqlite::initTestCase()
{
    // Five hours east of UTC, so that a time read back as local time shows.
    qputenv("TZ", "ZEL-5");
}

void tst_DbAuditLogSqlite::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_systemId.id = QStringLiteral("sys-a");
    // The local file of entries set aside lies beside the program log, here in the test's own
    // folder.
    qputenv("XDG_CONFIG_HOME", m_dir->filePath("config").toLocal8Bit());
    QTest::failOnWarning(QRegularExpression(".*"));
}

void tst_DbAuditLogSqlite::cleanup()
{
    if (QSqlDatabase::contains("peek"))
        QSqlDatabase::removeDatabase("peek");
}

std::unique_ptr<DbAuditLogProvider> tst_DbAuditLogSqlite::provider(const QString &file)
{
    auto p = std::make_unique<DbAuditLogProvider>(nullptr, &m_systemId, nullptr);
    p->db()->setType(QStringLiteral("QSQLITE"));
    p->db()->setDatabase(file);
    return p;
}

std::unique_ptr<DbAuditLogProvider> tst_DbAuditLogSqlite::providerWithTable(const QString &file)
{
    auto p = provider(file);
    QTest::ignoreMessage(QtInfoMsg, "[auditlogprovider] Created the table audit_log");
    p->createTables();
    [&] {
        zel::LogRows rows;
        ZTEST_ROWS(p->browseLast(1), rows);
        QTRY_VERIFY(p->db()->connected());
    }();
    // The read ran after the table was made, but the table's report waits in this thread's
    // queue when nothing above had to wait; a case that drops the provider at once would take
    // the report with it.
    QCoreApplication::sendPostedEvents();
    return p;
}

QSqlDatabase tst_DbAuditLogSqlite::peek(const QString &file)
{
    QSqlDatabase db = QSqlDatabase::contains("peek") ? QSqlDatabase::database("peek", false)
                                                     : QSqlDatabase::addDatabase("QSQLITE", "peek");
    db.setDatabaseName(file);
    if (!db.isOpen())
        db.open();
    return db;
}

void tst_DbAuditLogSqlite::entriesAreWrittenAndReadBack()
{
    SwallowLog quiet(ConnectionLines);
    const QString file = m_dir->filePath("a.sqlite");
    auto p = providerWithTable(file);
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    // The host time is cut toward zero to whole milliseconds; the system id is read per entry.
    p->log(1700000000.1239, "alice", "host-1", "Logged in");
    m_systemId.id = QStringLiteral("sys-b");
    p->log(-0.0019, "bob", "host-2", "Changed 'x'; DROP TABLE audit_log; --");
    QTRY_COMPARE(p->pendingCount(), 0);

    zel::LogRows rows;
    ZTEST_ROWS(p->browseLast(5), rows);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0][0].metaType(), QMetaType::fromType<qint64>());
    QCOMPARE(rows[0][0].toLongLong(), 1);
    QCOMPARE(rows[1][0].toLongLong(), 2);
    QCOMPARE(rows[0].mid(2), QVariantList({ "sys-a", "alice", "Logged in" }));
    QCOMPARE(rows[1].mid(2),
             QVariantList({ "sys-b", "bob", "Changed 'x'; DROP TABLE audit_log; --" }));
    // Column 1 is the database's insertion time, as UTC.
    for (const QVariantList &row : rows) {
        const QDateTime created = row[1].toDateTime();
        QCOMPARE(created.timeSpec(), Qt::UTC);
        QVERIFY2(created >= before && created <= QDateTime::currentDateTimeUtc().addSecs(1),
                 qPrintable(created.toString(Qt::ISODateWithMs)));
    }

    QSqlQuery query(peek(file));
    QVERIFY(query.exec("SELECT ts_host_utc, hostname FROM audit_log ORDER BY id"));
    QVERIFY(query.next());
    QCOMPARE(
        QDateTime::fromString(query.value(0).toString(), Qt::ISODateWithMs).toMSecsSinceEpoch(),
        Q_INT64_C(1700000000123));
    QCOMPARE(query.value(1).toString(), QStringLiteral("host-1"));
    QVERIFY(query.next());
    QCOMPARE(
        QDateTime::fromString(query.value(0).toString(), Qt::ISODateWithMs).toMSecsSinceEpoch(),
        Q_INT64_C(-1));

    // Ids are never reused, not even the newest one's after it is deleted.
    QVERIFY(query.exec("DELETE FROM audit_log WHERE id = 2"));
    p->log(1.0, "carol", "host-3", "Third");
    QTRY_COMPARE(p->pendingCount(), 0);
    ZTEST_ROWS(p->browseLast(5), rows);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1][0].toLongLong(), 3);
}

void tst_DbAuditLogSqlite::browseLastAndBrowseEdges_data()
{
    QTest::addColumn<bool>("last");
    QTest::addColumn<qint64>("a");
    QTest::addColumn<qint64>("b");
    QTest::addColumn<QList<qint64>>("ids");

    QTest::newRow("last 2") << true << 2LL << 0LL << QList<qint64> { 4, 5 };
    QTest::newRow("last 1") << true << 1LL << 0LL << QList<qint64> { 5 };
    QTest::newRow("last more than stored") << true << 9LL << 0LL << QList<qint64> { 1, 2, 3, 4, 5 };
    QTest::newRow("last 0") << true << 0LL << 0LL << QList<qint64> {};
    QTest::newRow("last negative") << true << -3LL << 0LL << QList<qint64> {};
    QTest::newRow("range") << false << 2LL << 4LL << QList<qint64> { 2, 3 };
    QTest::newRow("range beyond") << false << 0LL << 100LL << QList<qint64> { 1, 2, 3, 4, 5 };
    QTest::newRow("range of one") << false << 5LL << 6LL << QList<qint64> { 5 };
    QTest::newRow("empty range") << false << 3LL << 3LL << QList<qint64> {};
    QTest::newRow("reversed range") << false << 4LL << 2LL << QList<qint64> {};
    QTest::newRow("range after the end") << false << 6LL << 9LL << QList<qint64> {};
}

void tst_DbAuditLogSqlite::browseLastAndBrowseEdges()
{
    QFETCH(bool, last);
    QFETCH(qint64, a);
    QFETCH(qint64, b);
    QFETCH(QList<qint64>, ids);
    SwallowLog quiet(ConnectionLines);
    auto p = providerWithTable(m_dir->filePath("b.sqlite"));
    for (int i = 1; i <= 5; ++i)
        p->log(i, "u", "h", QStringLiteral("entry %1").arg(i));
    QTRY_COMPARE(p->pendingCount(), 0);

    zel::LogRows rows;
    ZTEST_ROWS(last ? p->browseLast(int(a)) : p->browse(a, b), rows);
    QList<qint64> got;
    for (const QVariantList &row : rows) {
        QCOMPARE(row.size(), 5);
        QCOMPARE(row[4].toString(), QStringLiteral("entry %1").arg(row[0].toLongLong()));
        got.append(row[0].toLongLong());
    }
    QCOMPARE(got, ids);
}

void tst_DbAuditLogSqlite::entriesAreShortenedToTheColumns()
{
    SwallowLog quiet(ConnectionLines);
    const QString file = m_dir->filePath("c.sqlite");
    auto p = providerWithTable(file);
    const QString user = ztest::userNameWithSurrogates();
    QString description;
    for (int i = 0; i < 5000; ++i)
        description += QChar(u'a' + i % 26);
    m_systemId.id = QString(60, QLatin1Char('s'));
    p->log(1, user, QString(51, QLatin1Char('h')), description);
    // At the limit nothing is cut; a pair at the end of the description is kept whole.
    const QString exactDescription
        = QString(998, QLatin1Char('d')) + QString::fromUcs4(U"\U0001F600");
    m_systemId.id = QString(50, QLatin1Char('t'));
    p->log(2, QString(50, QLatin1Char('v')), "h", exactDescription);
    QTRY_COMPARE(p->pendingCount(), 0);

    QSqlQuery query(peek(file));
    QVERIFY(query.exec("SELECT systemid, username, hostname, description FROM audit_log "
                       "ORDER BY id"));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QString(50, QLatin1Char('s')));
    QCOMPARE(query.value(1).toString(), user.left(49));
    QCOMPARE(query.value(2).toString(), QString(50, QLatin1Char('h')));
    QCOMPARE(query.value(3).toString(), description.left(1000));
    QVERIFY(query.next());
    QCOMPARE(query.value(0).toString(), QString(50, QLatin1Char('t')));
    QCOMPARE(query.value(1).toString(), QString(50, QLatin1Char('v')));
    QCOMPARE(query.value(3).toString(), exactDescription);
}

void tst_DbAuditLogSqlite::missingTableHoldsEveryEntryUntilItIsCreated()
{
    SwallowLog quiet(ConnectionLines);
    auto p = provider(m_dir->filePath("d.sqlite"));
    // Open first, so that no flush on the change to connected adds a refusal.
    QString error;
    ZTEST_READ_ERROR(p->browseLast(1), error);
    QVERIFY2(error.contains("no such table"), qPrintable(error));
    QTRY_VERIFY(p->db()->connected());

    // A fresh database: the entries of the start wait for "Create Database Tables", however
    // often they are refused.
    const QRegularExpression refused("^\\[auditlogprovider\\] no such table: audit_log$");
    for (int i = 0; i < 5; ++i)
        QTest::ignoreMessage(QtWarningMsg, refused);
    p->log(1, "alice", "host", "Project loaded: Signature: s1 Path: /p");
    p->log(2, "bob", "host", "B");
    p->log(3, "carol", "host", "C");
    p->log(4, "carol", "host", "D");
    p->log(5, "carol", "host", "E");
    QTRY_COMPARE(p->pendingCount(), 5);

    QTest::ignoreMessage(QtInfoMsg, "[auditlogprovider] Created the table audit_log");
    p->createTables();
    p->log(6, "dave", "host", "F");
    QTRY_COMPARE(p->pendingCount(), 0);
    zel::LogRows rows;
    ZTEST_ROWS(p->browseLast(10), rows);
    QStringList descriptions;
    for (const QVariantList &row : rows)
        descriptions << row[4].toString();
    QCOMPARE(descriptions, QStringList({ "Project loaded: Signature: s1 Path: /p", "B", "C", "D",
                                         "E", "F" }));
    QVERIFY(!QFile::exists(DbAuditLogProvider::undeliveredFilePath()));

    // A second creation meets the table and says so.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^\\[auditlogprovider\\] Creating the table "
                                            "audit_log failed: .*already exists"));
    p->createTables();
    ZTEST_ROWS(p->browseLast(1), rows);
    QCoreApplication::processEvents();
}

void tst_DbAuditLogSqlite::readOnlyDatabaseHoldsEntries()
{
    SwallowLog quiet(ConnectionLines);
    const QString file = m_dir->filePath("ro.sqlite");
    {
        auto p = providerWithTable(file);
    }
    QFile::setPermissions(file, QFile::ReadOwner | QFile::ReadUser);
    auto p = provider(file);
    p->db()->setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
    zel::LogRows rows;
    ZTEST_ROWS(p->browseLast(1), rows);
    QTRY_VERIFY(p->db()->connected());
    const QRegularExpression refused("^\\[auditlogprovider\\] attempt to write a readonly database");
    for (int i = 0; i < 4; ++i)
        QTest::ignoreMessage(QtWarningMsg, refused);
    for (int i = 1; i <= 4; ++i)
        p->log(i, "u", "h", QStringLiteral("e%1").arg(i));
    QTRY_COMPARE(p->pendingCount(), 4);
    ZTEST_ROWS(p->browseLast(1), rows);
    QCOMPARE(p->pendingCount(), 4);
    QVERIFY(!QFile::exists(DbAuditLogProvider::undeliveredFilePath()));
    // Entries still waiting when the provider ends get one more try, then wait in the local
    // file; the next start on a writable database writes them, oldest first.
    QTest::ignoreMessage(QtWarningMsg, refused);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^\\[auditlogprovider\\] 4 audit entries could not "
                                            "be written to the database; they wait in .*"
                                            "audit-pending.csv and are written at the next "
                                            "start$"));
    p.reset();
    QVERIFY(QFile::exists(DbAuditLogProvider::pendingFilePath()));
    QVERIFY(!QFile::exists(DbAuditLogProvider::undeliveredFilePath()));
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    auto next = provider(file);
    next->log(5, "u", "h", "e5");
    QTRY_COMPARE(next->pendingCount(), 0);
    ZTEST_ROWS(next->browseLast(10), rows);
    QStringList descriptions;
    for (const QVariantList &row : rows)
        descriptions << row[4].toString();
    QCOMPARE(descriptions, QStringList({ "e1", "e2", "e3", "e4", "e5" }));
    QVERIFY(!QFile::exists(DbAuditLogProvider::pendingFilePath()));
}

// An entry the server refuses for what it holds (here a missing description, which the column
// does not allow) is tried three times and then set aside in the local file, in CSV with the
// same fields; the entries behind it are written.
void tst_DbAuditLogSqlite::contentRefusalIsSetAsideLocally()
{
    SwallowLog quiet(ConnectionLines);
    auto p = providerWithTable(m_dir->filePath("c.sqlite"));
    const QRegularExpression refused("^\\[auditlogprovider\\] NOT NULL constraint failed");
    for (int i = 0; i < 3; ++i)
        QTest::ignoreMessage(QtWarningMsg, refused);
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression("^\\[auditlogprovider\\] The database refused an "
                                            "audit entry 3 times; it is set aside in .*"
                                            "audit-undelivered.csv: 1970-01-01T00:00:01.000Z,"
                                            "sys-a,alice,\"ho,st\",$"));
    p->log(1, "alice", "ho,st", QString());
    p->log(2, "bob", "host", "after \"quoted\"");
    p->log(3, "carol", "host", "last");
    QTRY_COMPARE(p->pendingCount(), 0);
    zel::LogRows rows;
    ZTEST_ROWS(p->browseLast(10), rows);
    QStringList descriptions;
    for (const QVariantList &row : rows)
        descriptions << row[4].toString();
    QCOMPARE(descriptions, QStringList({ "after \"quoted\"", "last" }));
    QFile file(DbAuditLogProvider::undeliveredFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("ts_host_utc,systemid,username,hostname,description\n"
                                        "1970-01-01T00:00:01.000Z,sys-a,alice,\"ho,st\",\n"));
}

void tst_DbAuditLogSqlite::entriesWaitForAMissingDatabase()
{
    SwallowLog quiet(ConnectionLines);
    const QString folder = m_dir->filePath("later");
    auto p = provider(folder + "/e.sqlite");
    p->log(10.5, "alice", "h", "first");
    p->log(11.5, "bob", "h", "second");
    QString error;
    ZTEST_READ_ERROR(p->browse(0, 10), error);
    QCOMPARE(error, QStringLiteral("DB connection not open"));
    ZTEST_READ_ERROR(p->browseLast(10), error);
    QCOMPARE(error, QStringLiteral("DB connection not open"));
    QCOMPARE(p->pendingCount(), 2);
    QVERIFY(!p->db()->connected());
    QVERIFY(quiet.swallowed() > 0);

    // The folder appears: the creation opens the database, and the change to connected writes
    // what waited, in the order logged, with the host times of logging.
    // The connection's own retry may find the folder before createTables() does: the table is
    // made once either way, so the line is expected before the folder appears.
    QTest::ignoreMessage(QtInfoMsg, "[auditlogprovider] Created the table audit_log");
    QVERIFY(QDir().mkpath(folder));
    p->createTables();
    QTRY_COMPARE(p->pendingCount(), 0);
    QVERIFY(p->db()->connected());
    QSqlQuery query(peek(folder + "/e.sqlite"));
    QVERIFY(query.exec("SELECT id, ts_host_utc, description FROM audit_log ORDER BY id"));
    QStringList rows;
    while (query.next()) {
        rows << QStringLiteral("%1 %2 %3")
                    .arg(query.value(0).toString(), query.value(1).toString(),
                         query.value(2).toString());
    }
    QCOMPARE(
        rows,
        QStringList({ "1 1970-01-01T00:00:10.500Z first", "2 1970-01-01T00:00:11.500Z second" }));
}

void tst_DbAuditLogSqlite::destroyedWithEntriesUnwritten_data()
{
    QTest::addColumn<bool>("configured");
    QTest::newRow("never asked to open") << false;
    QTest::newRow("database missing") << true;
}

void tst_DbAuditLogSqlite::destroyedWithEntriesUnwritten()
{
    QFETCH(bool, configured);
    SwallowLog quiet(ConnectionLines);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^\\[auditlogprovider\\] 2 audit entries could not "
                                            "be written to the database; they wait in "));
    {
        DbAuditLogProvider p(nullptr, &m_systemId, nullptr);
        if (configured) {
            p.db()->setType(QStringLiteral("QSQLITE"));
            p.db()->setDatabase(m_dir->filePath("missing/f.sqlite"));
        }
        p.log(1, "alice", "h", "one");
        p.log(2, "alice", "h", "two");
        if (configured) {
            QString error;
            ZTEST_READ_ERROR(p.browseLast(1), error);
            QCOMPARE(p.pendingCount(), 2);
        }
    }
    QFile kept(DbAuditLogProvider::pendingFilePath());
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("ts_host_utc,systemid,username,hostname,description\n"
                                        "1970-01-01T00:00:01.000Z,sys-a,alice,h,one\n"
                                        "1970-01-01T00:00:02.000Z,sys-a,alice,h,two\n"));
}

void tst_DbAuditLogSqlite::fullQueueDropsNewEntries()
{
    SwallowLog quiet(ConnectionLines);
    const QString folder = m_dir->filePath("later");
    auto p = provider(folder + "/g.sqlite");
    p->setQueueLimit(2);
    QTest::ignoreMessage(QtCriticalMsg,
                         QRegularExpression("^\\[auditlogprovider\\] Audit queue full \\( 2 "
                                            "entries waiting for the database\\): dropped the "
                                            "entry of 1970-01-01T00:00:03.000Z by carol : C$"));
    p->log(1, "alice", "h", "A");
    p->log(2, "bob", "h", "B");
    p->log(3, "carol", "h", "C");
    QTRY_COMPARE(p->pendingCount(), 2);

    // The connection's own retry may find the folder before createTables() does: the table is
    // made once either way, so the line is expected before the folder appears.
    QTest::ignoreMessage(QtInfoMsg, "[auditlogprovider] Created the table audit_log");
    QVERIFY(QDir().mkpath(folder));
    p->createTables();
    QTRY_COMPARE(p->pendingCount(), 0);
    zel::LogRows rows;
    ZTEST_ROWS(p->browseLast(10), rows);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1][4].toString(), QStringLiteral("B"));
}

void tst_DbAuditLogSqlite::entriesRefusedByAFullDiskAreNeverLost_data()
{
    QTest::addColumn<bool>("freedBeforeExit");
    QTest::newRow("space back, retry timer") << true;
    QTest::newRow("still full at exit") << false;
}

// Entries refused while the disk is full wait; the retry timer writes them once space is back,
// without another audited action. Still refused at exit, they wait in the local file and the
// next start writes them.
void tst_DbAuditLogSqlite::entriesRefusedByAFullDiskAreNeverLost()
{
    QFETCH(bool, freedBeforeExit);
    SwallowLog quiet(ConnectionLines);
    ztest::SmallDisk disk(512 * 1024);
    QVERIFY2(disk.isValid(), qPrintable(disk.errorString()));
    const QString file = disk.filePath("a.sqlite");
    const QRegularExpression full("^\\[auditlogprovider\\] database or disk is full");
    {
        auto p = providerWithTable(file);
        p->log(1, "alice", "h", "before");
        QTRY_COMPARE(p->pendingCount(), 0);
        QVERIFY(!p->retrying());
        QVERIFY(disk.fill());
        QTest::ignoreMessage(QtWarningMsg, full);
        QTest::ignoreMessage(QtWarningMsg, full);
        p->log(2, "alice", "h", "Setpoint changed");
        p->log(3, "bob", "h", "Program started");
        QTRY_VERIFY(p->retrying());
        // The first refusal starts the retries; a read queued behind both entries comes back
        // once the second has been refused too, before the disk has room again.
        zel::LogRows tried;
        ZTEST_ROWS(p->browseLast(1), tried);
        QCOMPARE(p->pendingCount(), 2);
        QTimer *retry = p->findChild<QTimer *>("retryTimer");
        QVERIFY(retry);
        if (freedBeforeExit) {
            QVERIFY(disk.free());
            QVERIFY(QMetaObject::invokeMethod(retry, "timeout"));
            QTRY_COMPARE(p->pendingCount(), 0);
            QTRY_VERIFY(!p->retrying());
        } else {
            // One more try at exit, then the local file.
            QTest::ignoreMessage(QtWarningMsg, full);
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression("^\\[auditlogprovider\\] 2 audit entries "
                                                    "could not be written to the database"));
        }
    }
    QCOMPARE(QFile::exists(DbAuditLogProvider::pendingFilePath()), !freedBeforeExit);
    QVERIFY(disk.free());
    auto next = provider(file);
    next->log(4, "carol", "h", "after");
    QTRY_COMPARE(next->pendingCount(), 0);
    zel::LogRows rows;
    ZTEST_ROWS(next->browseLast(10), rows);
    QStringList entries;
    for (const QVariantList &row : rows)
        entries << row[3].toString() + " " + row[4].toString();
    QCOMPARE(entries, QStringList({ "alice before", "alice Setpoint changed", "bob Program started",
                                    "carol after" }));
    QVERIFY(!QFile::exists(DbAuditLogProvider::pendingFilePath()));
    QSqlQuery check(peek(file));
    QVERIFY(check.exec("PRAGMA integrity_check"));
    QVERIFY(check.next());
    QCOMPARE(check.value(0).toString(), QStringLiteral("ok"));
}

void tst_DbAuditLogSqlite::jsonThroughTheFactories()
{
    SwallowLog quiet(ConnectionLines);
    zel::NameRegistry names;
    zel::ObjectFactoryRegistry factories;
    factories
        .registerDefaultFactory<AuditLogProvider, zel::SystemIdProvider *, zel::NameRegistry *>(
            &m_systemId, &names);
    const QString file = m_dir->filePath("h.sqlite");
    auto original = providerWithTable(file);
    original->setObjectName("Audit");
    original->db()->setUser("u");
    QJsonObject json;
    {
        zel::JsonContext context(&factories);
        json = context.toJson(original.get()).toObject();
    }
    QCOMPARE(json.value("@type").toString(), QStringLiteral("DbAuditLogProvider"));
    QCOMPARE(json.keys(), QStringList({ "@type", "db", "objectName" }));
    QCOMPARE(json.value("objectName").toString(), QStringLiteral("Audit"));
    const QJsonObject db = json.value("db").toObject();
    QCOMPARE(db.value("@type").toString(), QStringLiteral("zel::DbConnection"));
    QCOMPARE(db.value("type").toString(), QStringLiteral("QSQLITE"));
    QCOMPARE(db.value("database").toString(), file);
    QCOMPARE(db.value("user").toString(), QStringLiteral("u"));

    zel::JsonContext context(&factories);
    std::unique_ptr<QObject> made(context.constructFromJson(QString(), json, nullptr));
    auto *copy = qobject_cast<DbAuditLogProvider *>(made.get());
    QVERIFY(copy);
    QCOMPARE(copy->objectName(), QStringLiteral("Audit"));
    QCOMPARE(copy->systemIdProvider(), &m_systemId);
    QCOMPARE(names.category<zel::LogModel>()->lookup("Audit"), copy);
    QCOMPARE(copy->db()->databaseName(), file);
    // Read from JSON, the connection opens by itself and the entry logged meanwhile is written.
    copy->log(1, "alice", "h", "through JSON");
    QTRY_COMPARE(copy->pendingCount(), 0);
    zel::LogRows rows;
    ZTEST_ROWS(copy->browseLast(1), rows);
    QCOMPARE(rows.value(0).value(4).toString(), QStringLiteral("through JSON"));
}

QTEST_GUILESS_MAIN(tst_DbAuditLogSqlite)
#include "tst_dbauditlog_sqlite.moc"
