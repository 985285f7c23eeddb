#include "../dbauditlogsupport.h"
#include "../dbpersistencesupport.h"

#include "app/core/accounts/dbauditlogprovider.h"
#include "pg/pgpeer.h"
#include "pg/tcprelay.h"
#include "zel/crypto/scrambler.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest/QtTest>

#include <memory>

using ztest::SwallowLog;

// Qt's ODBC driver warns of every statement the server refuses.
const QString ConnectionLines = ztest::ConnectionLines + QStringLiteral("|^QODBCResult::");
// During an outage the INSERT that meets the dead connection warns with whatever the driver says.
const QString OutageLines
    = ConnectionLines + QStringLiteral("|^\\[auditlogprovider\\] (?!Dropped|\\d+ audit entries)");

// The SQL audit log on PostgreSQL through unixODBC and psqlODBC: the server's table form,
// shortening against the server's column limits, UTC times, read edges, and an outage made by a
// relay that is switched off and on.
class tst_DbAuditLogOdbc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void freshServerKeepsEntriesUntilTheTableExists();
    void tableAndEntriesOnTheServer();
    void orderingAcrossAnOutage();
    void destroyedWhileTheServerIsDown();

private:
    std::unique_ptr<DbAuditLogProvider> provider(int port);
    QSqlDatabase peek();
    // Descriptions and host times of the rows from `firstId` on, in id order.
    QStringList rowsFrom(qint64 firstId);

    ztest::PgPeer m_pg;
    ztest::MutableSystemId m_systemId;
    QTemporaryDir m_config;
};

void tst_DbAuditLogOdbc::initTestCase()
{
    // Five hours east of UTC, so that a time read back as local time shows.
    qputenv("TZ", "ZEL-5");
    // Entries set aside go beside the program log, here in the test's own folder.
    QVERIFY(m_config.isValid());
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    ZTEST_REQUIRE_POSTGRES(m_pg);
    QSqlQuery query(peek());
    QVERIFY2(query.exec("DROP TABLE IF EXISTS audit_log"), qPrintable(query.lastError().text()));
}

void tst_DbAuditLogOdbc::init()
{
    m_systemId.id = QString::fromLatin1(QTest::currentTestFunction());
    QTest::failOnWarning(QRegularExpression(".*"));
}

void tst_DbAuditLogOdbc::cleanupTestCase()
{
    if (QSqlDatabase::contains("peek"))
        QSqlDatabase::removeDatabase("peek");
}

std::unique_ptr<DbAuditLogProvider> tst_DbAuditLogOdbc::provider(int port)
{
    auto p = std::make_unique<DbAuditLogProvider>(nullptr, &m_systemId, nullptr);
    p->db()->setDatabase(QStringLiteral("Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=%1;"
                                        "Database=%2;")
                             .arg(port)
                             .arg(m_pg.databaseName()));
    p->db()->setUser(m_pg.user());
    p->db()->setPassword(zel::Scrambler::scramble(m_pg.password()));
    return p;
}

QSqlDatabase tst_DbAuditLogOdbc::peek()
{
    QSqlDatabase db = QSqlDatabase::contains("peek") ? QSqlDatabase::database("peek", false)
                                                     : QSqlDatabase::addDatabase("QODBC", "peek");
    if (!db.isOpen()) {
        db.setDatabaseName(m_pg.connectionString());
        db.open();
    }
    return db;
}

QStringList tst_DbAuditLogOdbc::rowsFrom(qint64 firstId)
{
    QSqlQuery query(peek());
    query.prepare("SELECT description, ts_host_utc FROM audit_log WHERE id >= ? ORDER BY id");
    query.addBindValue(firstId);
    QStringList rows;
    if (!query.exec())
        return { query.lastError().text() };
    while (query.next()) {
        // The driver hands the stored UTC time over without a zone.
        const QDateTime host = query.value(1).toDateTime();
        rows << query.value(0).toString() + " "
                + QDateTime(host.date(), host.time(), Qt::UTC).toString(Qt::ISODateWithMs);
    }
    return rows;
}

// The first entries of a run on a database without the table ("Project loaded", ...) wait for
// "Create Database Tables" and then arrive in order; the server's refusal of an entry for its
// content (a missing description) sets that one entry aside in the local file.
void tst_DbAuditLogOdbc::freshServerKeepsEntriesUntilTheTableExists()
{
    SwallowLog quiet(OutageLines);
    auto p = provider(m_pg.port());
    p->log(1700000000, "alice", "host", "Project loaded: Signature: s Path: /p");
    p->log(1700000001, "alice", "host", QString());
    p->log(1700000002, "bob", "host", "second");
    QTRY_VERIFY_WITH_TIMEOUT(p->db()->connected(), 30000);
    QString error;
    ZTEST_READ_ERROR(p->browseLast(1), error); // every job before it has run
    QVERIFY2(error.contains("audit_log"), qPrintable(error));
    QCOMPARE(p->pendingCount(), 3);

    p->createTables();
    for (int i = 0; i < 3; ++i)
        p->log(1700000003 + i, "carol", "host", QStringLiteral("after %1").arg(i));
    QTRY_COMPARE_WITH_TIMEOUT(p->pendingCount(), 0, 30000);
    QStringList descriptions;
    for (const QString &row : rowsFrom(1))
        descriptions << row.section(' ', 0, -2);
    QCOMPARE(descriptions, QStringList({ "Project loaded: Signature: s Path: /p", "second",
                                         "after 0", "after 1", "after 2" }));
    QFile undelivered(DbAuditLogProvider::undeliveredFilePath());
    QVERIFY(undelivered.open(QIODevice::ReadOnly));
    QCOMPARE(undelivered.readAll(),
             QByteArray("ts_host_utc,systemid,username,hostname,description\n"
                        "2023-11-14T22:13:21.000Z,freshServerKeepsEntriesUntilTheTableExists,"
                        "alice,host,\n"));
    QSqlQuery query(peek());
    p.reset();
    QVERIFY(query.exec("DROP TABLE audit_log"));
}

void tst_DbAuditLogOdbc::tableAndEntriesOnTheServer()
{
    SwallowLog quiet(ConnectionLines);
    auto p = provider(m_pg.port());
    QTest::ignoreMessage(QtInfoMsg, "[auditlogprovider] Created the table audit_log");
    p->createTables();
    zel::LogRows rows;
    ZTEST_ROWS(p->browseLast(1), rows);
    QVERIFY(rows.isEmpty());

    QSqlQuery query(peek());
    QVERIFY(query.exec("SELECT column_name, data_type, COALESCE(character_maximum_length, -1), "
                       "is_nullable, is_identity FROM information_schema.columns "
                       "WHERE table_name = 'audit_log' AND table_schema = current_schema() "
                       "ORDER BY ordinal_position"));
    QStringList columns;
    while (query.next()) {
        QStringList fields;
        for (int i = 0; i < 5; ++i)
            fields << query.value(i).toString();
        columns << fields.join(' ');
    }
    QCOMPARE(columns,
             QStringList(
                 { "id bigint -1 NO YES", "ts_create_utc timestamp without time zone -1 NO NO",
                   "ts_host_utc timestamp without time zone -1 YES NO",
                   "hostname character varying 50 YES NO", "systemid character varying 50 YES NO",
                   "username character varying 50 YES NO",
                   "description character varying 1000 NO NO" }));

    // Values longer than the columns are cut before they reach the server, which would refuse
    // them; a surrogate pair at the cut is not split.
    const QString user = ztest::userNameWithSurrogates();
    const QString description = QString(5000, QLatin1Char('d'));
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    p->log(1700000000.1239, user, QString(80, QLatin1Char('h')), description);
    p->log(1700000001, "bob", "host", "Changed 'x'; DROP TABLE audit_log; --");
    p->log(1700000002, "carol", "host", "third");
    QTRY_COMPARE_WITH_TIMEOUT(p->pendingCount(), 0, 30000);

    ZTEST_ROWS(p->browseLast(3), rows);
    QCOMPARE(rows.size(), 3);
    const qint64 first = rows[0][0].toLongLong();
    QCOMPARE(rows[0][0].metaType(), QMetaType::fromType<qint64>());
    QCOMPARE(rows[1][0].toLongLong(), first + 1);
    QCOMPARE(rows[0].mid(2),
             QVariantList({ "tableAndEntriesOnTheServer", user.left(49), description.left(1000) }));
    QCOMPARE(rows[1][4].toString(), QStringLiteral("Changed 'x'; DROP TABLE audit_log; --"));
    for (const QVariantList &row : std::as_const(rows)) {
        const QDateTime created = row[1].toDateTime();
        QCOMPARE(created.timeSpec(), Qt::UTC);
        QVERIFY2(created >= before && created <= QDateTime::currentDateTimeUtc().addSecs(1),
                 qPrintable(created.toString(Qt::ISODateWithMs)));
    }
    QCOMPARE(rowsFrom(first).value(0).right(24), QStringLiteral("2023-11-14T22:13:20.123Z"));

    ZTEST_ROWS(p->browseLast(2), rows);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0][0].toLongLong(), first + 1);
    ZTEST_ROWS(p->browseLast(-1), rows);
    QVERIFY(rows.isEmpty());
    ZTEST_ROWS(p->browse(first, first + 2), rows);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[1][0].toLongLong(), first + 1);
    ZTEST_ROWS(p->browse(first + 1, first + 1), rows);
    QVERIFY(rows.isEmpty());
    ZTEST_ROWS(p->browse(first + 2, first), rows);
    QVERIFY(rows.isEmpty());

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^\\[auditlogprovider\\] Creating the table "
                                            "audit_log failed: .*already exists"));
    p->createTables();
    ZTEST_ROWS(p->browseLast(1), rows);
    QCoreApplication::processEvents();
}

void tst_DbAuditLogOdbc::orderingAcrossAnOutage()
{
    SwallowLog quiet(OutageLines);
    ztest::TcpRelay relay(m_pg.host(), m_pg.port());
    QVERIFY(relay.switchOn());
    auto p = provider(relay.port());
    p->log(100.001, "alice", "h", "A");
    QTRY_COMPARE_WITH_TIMEOUT(p->pendingCount(), 0, 30000);
    zel::LogRows rows;
    ZTEST_ROWS(p->browseLast(1), rows);
    const qint64 first = rows.value(0).value(0).toLongLong();
    QTRY_VERIFY(p->db()->connected());

    relay.switchOff();
    p->log(101.002, "bob", "h", "B");
    p->log(102.003, "carol", "h", "C");
    QString error;
    ZTEST_READ_ERROR(p->browseLast(1), error);
    QCOMPARE(error, QStringLiteral("DB connection not open"));
    QCOMPARE(p->pendingCount(), 2);
    QTRY_VERIFY(!p->db()->connected());

    // Back: the change to connected alone writes what waited, in the order logged, with the
    // host times of logging.
    QVERIFY(relay.switchOn());
    p->db()->reconnect();
    QTRY_COMPARE_WITH_TIMEOUT(p->pendingCount(), 0, 30000);
    QCOMPARE(rowsFrom(first),
             QStringList({ "A 1970-01-01T00:01:40.001Z", "B 1970-01-01T00:01:41.002Z",
                           "C 1970-01-01T00:01:42.003Z" }));
}

void tst_DbAuditLogOdbc::destroyedWhileTheServerIsDown()
{
    SwallowLog quiet(OutageLines);
    ztest::TcpRelay relay(m_pg.host(), m_pg.port());
    QVERIFY(relay.switchOn());
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^\\[auditlogprovider\\] 2 audit entries could not "
                                            "be written to the database; they wait in .*"
                                            "audit-pending.csv and are written at the next "
                                            "start$"));
    {
        auto p = provider(relay.port());
        p->log(1, "alice", "h", "written");
        QTRY_COMPARE_WITH_TIMEOUT(p->pendingCount(), 0, 30000);
        relay.switchOff();
        p->log(2, "alice", "h", "kept");
        p->log(3, "alice", "h", "kept too");
        // The jobs meet the dead connection while the provider goes.
    }
    QVERIFY(QFile::exists(DbAuditLogProvider::pendingFilePath()));

    // The server is back at the next start: the kept entries go first.
    QVERIFY(relay.switchOn());
    auto next = provider(relay.port());
    next->log(4, "alice", "h", "next start");
    QTRY_COMPARE_WITH_TIMEOUT(next->pendingCount(), 0, 30000);
    zel::LogRows rows;
    ZTEST_ROWS(next->browseLast(3), rows);
    QStringList descriptions;
    for (const QVariantList &row : rows)
        descriptions << row[4].toString();
    QCOMPARE(descriptions, QStringList({ "kept", "kept too", "next start" }));
    QVERIFY(!QFile::exists(DbAuditLogProvider::pendingFilePath()));
}

QTEST_GUILESS_MAIN(tst_DbAuditLogOdbc)
#include "tst_dbauditlog_odbc.moc"
