/*
 * Stores parameters through the provider and checks them both by loading them back and by reading
 * the table over a second connection, "peek". That connection goes straight to the server, while
 * the outage tests lead the provider through a relay, so cutting the relay hits the provider
 * alone. The table is dropped once at the start and then shared, with rows kept apart by a system
 * id that init() sets to the test function's name. Values that cannot be written wait in the
 * provider and, if it is destroyed meanwhile, are kept on disk for the next one.
 */
#include "../dbpersistencesupport.h"

#include "app/core/settings/dbpersistenceprovider.h"
#include "pg/pgpeer.h"
#include "pg/tcprelay.h"
#include "zel/crypto/scrambler.h"
#include "zel/drivers/db/sqldialect.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <memory>

// Qt's ODBC driver warns of every statement the server refuses.
const QString ConnectionLines = ztest::ConnectionLines + QStringLiteral("|^QODBCResult::");
using ztest::SwallowLog;

using Relay = ztest::TcpRelay;

// The SQL persistence provider on PostgreSQL through unixODBC and psqlODBC: the server's table
// form, a row the server refuses, and an outage made by a relay that is switched off and on.
class tst_DbPersistenceOdbc : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void tableAndValuesOnTheServer();
    void overlongNameIsDroppedAlone();
    void valuesSurviveAnOutage();
    void destroyedWhileTheServerIsDown();

private:
    // The port decides the route: the server's own, or that of a relay which the test can cut.
    std::unique_ptr<DBPersistenceProvider> provider(int port);
    QSqlDatabase peek();

    ztest::PgPeer m_pg;
    // Providers are given the address of this member, so it has to outlive them, and its id must
    // be set before a test stores anything.
    ztest::MutableSystemId m_systemId;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void tst_DbPersistenceOdbc::initTestCase()
{
    ZTEST_REQUIRE_POSTGRES(m_pg);
    // Dropped once and not before each test, so the first provider has to create the table itself
    // and the later ones find it in place.
    QSqlQuery query(peek());
    QVERIFY2(query.exec("DROP TABLE IF EXISTS parameters"), qPrintable(query.lastError().text()));
}

void tst_DbPersistenceOdbc::init()
{
    // Every test writes under its own system id.
    m_systemId.id = QString::fromLatin1(QTest::currentTestFunction());
    // Values kept for the next start lie beside the program log, here in the test's own folder.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Set before a provider is made. With a new folder for each test, values kept by one test are
    // not picked up by the next.
    qputenv("XDG_CONFIG_HOME", m_dir->filePath("config").toLocal8Bit());
    QTest::failOnWarning(QRegularExpression(".*"));
}

void tst_DbPersistenceOdbc::cleanupTestCase()
{
    // Without a peek() call there is no such connection, and removing an unknown one would make Qt
    // warn.
    if (QSqlDatabase::contains("peek"))
        QSqlDatabase::removeDatabase("peek");
}

std::unique_ptr<DBPersistenceProvider> tst_DbPersistenceOdbc::provider(int port)
{
    auto p = std::make_unique<DBPersistenceProvider>(nullptr, &m_systemId);
    // The type is never set here: the test relies on QODBC being the provider's default, and the
    // assertion says so in debug builds.
    Q_ASSERT(p->db()->type() == QStringLiteral("QODBC"));
    p->db()->setDatabase(QStringLiteral("Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=%1;"
                                        "Database=%2;")
                             .arg(port)
                             .arg(m_pg.databaseName()));
    p->db()->setUser(m_pg.user());
    // The connection expects the password in scrambled form, not as plain text.
    p->db()->setPassword(zel::Scrambler::scramble(m_pg.password()));
    return p;
}

QSqlDatabase tst_DbPersistenceOdbc::peek()
{
    QSqlDatabase db = QSqlDatabase::contains("peek") ? QSqlDatabase::database("peek", false)
                                                     : QSqlDatabase::addDatabase("QODBC", "peek");
    // An open connection is reused as it is; its settings are filled in only before it is opened.
    if (!db.isOpen()) {
        db.setDatabaseName(m_pg.connectionString());
        db.open();
    }
    return db;
}

void tst_DbPersistenceOdbc::tableAndValuesOnTheServer()
{
    SwallowLog quiet(ConnectionLines);
    auto p = provider(m_pg.port());
    // The lambda is handed the provider's own database, so the dialect is detected on the
    // connection under test and not on "peek". The enum is returned as an int for the comparison.
    QFuture<int> kind = p->db()->runOnDb(
        [](QSqlDatabase db) { return int(zel::SqlDialect::forDatabase(db).kind()); });
    QTRY_VERIFY_WITH_TIMEOUT(kind.isFinished(), 30000);
    QCOMPARE(kind.result(), int(zel::SqlDialect::PostgreSql));

    const QList<QPair<QString, QVariant>> values {
        { "double", 12.5 },
        { "bool", true },
        { "text", QStringLiteral("Ventil 'A'; --") },
    };
    for (const auto &[name, value] : values)
        p->storeParameter(name, value);
    for (const auto &[name, value] : values) {
        QVariant loaded;
        ZTEST_LOAD(*p, name, loaded);
        QCOMPARE(loaded.toString(), value.toString());
    }
    QSqlQuery query(peek());
    // A text column has no maximum length and reports NULL, which COALESCE turns into -1; hence
    // "data text -1 YES". The schema condition keeps out tables of the same name elsewhere.
    QVERIFY(query.exec("SELECT column_name, data_type, COALESCE(character_maximum_length, -1), "
                       "is_nullable "
                       "FROM information_schema.columns WHERE table_name = 'parameters' "
                       "AND table_schema = current_schema() ORDER BY ordinal_position"));
    QStringList columns;
    while (query.next()) {
        columns << QStringLiteral("%1 %2 %3 %4")
                       .arg(query.value(0).toString(), query.value(1).toString(),
                            query.value(2).toString(), query.value(3).toString());
    }
    QCOMPARE(columns,
             QStringList({ "systemid character varying 50 NO", "name character varying 50 NO",
                           "data text -1 YES" }));
    QVERIFY(query.exec("SELECT data FROM parameters WHERE systemid = "
                       "'tableAndValuesOnTheServer' AND name = 'bool'"));
    QVERIFY(query.next());
    // The value is stored as JSON, wrapped in an object under "raw", so that true stays a boolean
    // and not a text.
    QCOMPARE(query.value(0).toString(), QStringLiteral(R"({"raw":true})"));

    // The table exists now: created once, so an explicit creation fails with the server's text.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^\\[dbpersistenceprovider initialization failed "
                                            ".*already exists"));
    p->createTables();
    QVariant loaded;
    // The announced warning has to arrive before the test ends; the load and processEvents() give
    // it the time and the event loop turns for that.
    ZTEST_LOAD(*p, "double", loaded);
    QCoreApplication::processEvents();
}

void tst_DbPersistenceOdbc::overlongNameIsDroppedAlone()
{
    SwallowLog quiet(ConnectionLines);
    auto p = provider(m_pg.port());
    // One character more than the 50 of the name column, so the server itself refuses the row.
    const QString longName = QString(51, QLatin1Char('n'));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^\\[dbpersistenceprovider\\] Dropped the value of "
                                            "parameter "
                                            + longName
                                            + " for system "
                                              "overlongNameIsDroppedAlone : .+"));
    // The refused value stands between two good ones, so a fault that took its neighbours along
    // would lose "before" or "after".
    p->storeParameter("before", 1);
    p->storeParameter(longName, 2);
    p->storeParameter("after", 3);
    QVariant loaded;
    ZTEST_LOAD(*p, "before", loaded);
    QCOMPARE(loaded, QVariant(1));
    ZTEST_LOAD(*p, "after", loaded);
    QCOMPARE(loaded, QVariant(3));
    // The refused value must not stay waiting, or it would be tried and refused again with each
    // later write.
    QCOMPARE(p->pendingCount(), 0);
}

void tst_DbPersistenceOdbc::valuesSurviveAnOutage()
{
    SwallowLog quiet(ConnectionLines);
    Relay relay(m_pg.host(), m_pg.port());
    QVERIFY(relay.switchOn());
    auto p = provider(relay.port());
    p->storeParameter("a", 1);
    QVariant loaded;
    // The load brings the connection up and confirms the first value, so the outage below hits a
    // working connection.
    ZTEST_LOAD(*p, "a", loaded);
    QCOMPARE(loaded, QVariant(1));
    QTRY_VERIFY(p->db()->connected());

    // One or two values may be waiting when the write fails, depending on whether "b" was stored
    // in time, so the pattern takes both counts.
    const QRegularExpression waits("^\\[dbpersistenceprovider\\] The store cannot take [12] "
                                   "persisted values now \\(.+\\); they wait");
    QTest::ignoreMessage(QtWarningMsg, waits);
    relay.switchOff();
    p->storeParameter("a", 2);
    p->storeParameter("b", 3);
    ZTEST_LOAD(*p, "b", loaded);
    // A load during the outage gives an invalid value even though 3 is waiting for "b"; pending
    // values are not served from memory.
    QVERIFY(!loaded.isValid());
    QCOMPARE(p->pendingCount(), 2);
    QTRY_VERIFY(!p->db()->connected());

    // Back: the reopen alone writes what waited.
    QVERIFY(relay.switchOn());
    p->db()->reconnect();
    QTRY_VERIFY_WITH_TIMEOUT(p->pendingCount() == 0, 30000);
    QSqlQuery query(peek());
    QVERIFY(query.exec("SELECT name, data FROM parameters WHERE systemid = "
                       "'valuesSurviveAnOutage' ORDER BY name"));
    QStringList rows;
    while (query.next())
        rows << query.value(0).toString() + "=" + query.value(1).toString();
    // "a" held 1 before the outage. One row with 2 shows that the waiting value replaced it and
    // added no second row.
    QCOMPARE(rows, QStringList({ R"(a={"raw":2})", R"(b={"raw":3})" }));

    // A store and a load during a second outage, then the load after it.
    QTest::ignoreMessage(QtWarningMsg, waits);
    relay.switchOff();
    p->storeParameter("a", 4);
    ZTEST_LOAD(*p, "a", loaded);
    QVERIFY(!loaded.isValid());
    QVERIFY(relay.switchOn());
    // No reconnect() this time: the load itself has to get the connection going again, and reading
    // 4 shows that the waiting value was written before it was read.
    ZTEST_LOAD(*p, "a", loaded);
    QCOMPARE(loaded, QVariant(4));
}

void tst_DbPersistenceOdbc::destroyedWhileTheServerIsDown()
{
    SwallowLog quiet(ConnectionLines);
    Relay relay(m_pg.host(), m_pg.port());
    QVERIFY(relay.switchOn());
    {
        auto p = provider(relay.port());
        QVariant loaded;
        // Loading first makes sure that the connection is open, so the store below meets a broken
        // connection and not one that was never made.
        ZTEST_LOAD(*p, "x", loaded);
        relay.switchOff();
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^\\[dbpersistenceprovider\\] The store cannot "
                                                "take 1 persisted values now"));
        // This second warning comes as the provider is destroyed at the end of the block, so both
        // are announced beforehand.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^\\[dbpersistenceprovider\\] 1 persisted values "
                                                "could not be written to the store; they are "
                                                "kept in .*persistence-pending-"));
        p->storeParameter("x", 1);
        // The flush job meets the dead connection while the provider goes.
    }
    QVERIFY(!QTest::currentTestFailed());

    // The server is back at the next start: the kept value is written before anything else.
    QVERIFY(relay.switchOn());
    // init() has not run in between, so system id and config folder are the same and the new
    // provider finds the kept value.
    auto again = provider(relay.port());
    QVariant loaded;
    ZTEST_LOAD(*again, "x", loaded);
    QCOMPARE(loaded, QVariant(1));
}

QTEST_GUILESS_MAIN(tst_DbPersistenceOdbc)
#include "tst_dbpersistence_odbc.moc"
