/*
 * Checks the SQL text that SqlDialect produces for each kind of server and how a dialect is chosen
 * from a database handle. The text checks are table-driven and compare whole strings, so a changed
 * space or column type fails them, and no server is needed. SQLite statements are also run against
 * a real database file, which shows that the engine accepts them and not only that their wording
 * is stable.
 */
#include "zel/drivers/db/sqldialect.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest/QtTest>

using zel::SqlDialect;

class tst_SqlDialect : public QObject
{
    Q_OBJECT

private slots:
    void texts_data();
    void texts();
    void unknownServerFallsBackToTSql();
    void sqliteStatementsRun();
};

void tst_SqlDialect::texts_data()
{
    // The enum travels as a plain int and is cast back to SqlDialect::Kind in texts().
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("parametersTable");
    QTest::addColumn<QString>("now");
    QTest::newRow("t-sql") << int(SqlDialect::TSql)
                           << "CREATE TABLE [parameters] ([systemid] [nvarchar](50) NOT NULL, "
                              "[name] [nvarchar](50) NOT NULL, [data] [nvarchar](max) NULL, "
                              "PRIMARY KEY ([systemid], [name]))"
                           << "sysutcdatetime()";
    QTest::newRow("postgresql")
            << int(SqlDialect::PostgreSql)
            << "CREATE TABLE parameters (systemid varchar(50) NOT NULL, name varchar(50) NOT "
               "NULL, data text NULL, PRIMARY KEY (systemid, name))"
            << "(now() AT TIME ZONE 'utc')";
    QTest::newRow("sqlite") << int(SqlDialect::Sqlite)
                            << "CREATE TABLE parameters (systemid TEXT NOT NULL, name TEXT NOT "
                               "NULL, data TEXT NULL, PRIMARY KEY (systemid, name))"
                            << "strftime('%Y-%m-%dT%H:%M:%fZ','now')";
}

void tst_SqlDialect::texts()
{
    QFETCH(int, kind);
    QFETCH(QString, parametersTable);
    QFETCH(QString, now);
    const SqlDialect dialect { SqlDialect::Kind(kind) };
    QCOMPARE(dialect.createParametersTable(), parametersTable);
    QCOMPARE(dialect.currentUtcTime(), now);
}

void tst_SqlDialect::unknownServerFallsBackToTSql()
{
    // Must come before the call that warns. The test also fails if the warning never appears, so
    // the fallback may not become silent.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^\\[db\\] Unknown database server behind driver"));
    QCOMPARE(SqlDialect::forDatabase(QSqlDatabase()).kind(), SqlDialect::TSql);
}

void tst_SqlDialect::sqliteStatementsRun()
{
    QTest::failOnWarning(QRegularExpression(".*"));
    // Declared outside the block below so that the directory outlives the open database file in
    // it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "dialect");
        db.setDatabaseName(dir.filePath("d.sqlite"));
        QVERIFY(db.open());
        const SqlDialect dialect = SqlDialect::forDatabase(db);
        QCOMPARE(dialect.kind(), SqlDialect::Sqlite);
        QVERIFY(dialect.prepareConnection(db));
        QSqlQuery query(db);
        // SQLite holds this setting per connection, normally off, so reading 1 shows that
        // prepareConnection reached this one.
        QVERIFY(query.exec("PRAGMA foreign_keys"));
        QVERIFY(query.next());
        QCOMPARE(query.value(0).toInt(), 1);
        QVERIFY2(query.exec(dialect.createParametersTable()), qPrintable(query.lastError().text()));
        QVERIFY(db.tables().contains("parameters"));
        // The key holds: a second row for the same (systemid, name) is refused.
        QVERIFY(query.exec("INSERT INTO parameters VALUES ('s', 'n', 'x')"));
        QVERIFY(!query.exec("INSERT INTO parameters VALUES ('s', 'n', 'y')"));
        QVERIFY(query.exec("SELECT " + dialect.currentUtcTime()));
        QVERIFY(query.next());
        const QDateTime t = QDateTime::fromString(query.value(0).toString(), Qt::ISODateWithMs);
        QVERIFY(t.isValid());
        // The trailing Z in the text is what makes Qt parse it as UTC.
        QCOMPARE(t.timeSpec(), Qt::UTC);
        // The hour of slack absorbs a slow run but still catches local time labelled as UTC: at
        // UTC+2 the difference would be 7200 seconds.
        QVERIFY(qAbs(t.secsTo(QDateTime::currentDateTimeUtc())) < 3600);
    }
    // Runs after the block has destroyed the handle and the query. Removing a connection still in
    // use makes Qt warn, and failOnWarning turns that into a failure.
    QSqlDatabase::removeDatabase("dialect");
}

QTEST_MAIN(tst_SqlDialect)
#include "tst_sqldialect.moc"
