// The SQL login provider on PostgreSQL through unixODBC and psqlODBC: the shared scenarios on
// the server's own tables, types and failure texts.

#include "../dbloginprovidersupport.h"

#include "pg/pgpeer.h"
#include "zel/crypto/scrambler.h"

// Runs the inherited login scenarios against a PostgreSQL server by overriding how providers are
// made and tables are inspected and dropped. Both provider factories go through connectedTo() and
// differ only in the port. The separate connection "peek" is opened on first use and removed at
// the end.
class tst_DbLoginProviderOdbc : public ztest::LoginScenarios
{
    Q_OBJECT

protected:
    std::unique_ptr<DbLoginProvider> connectedTo(int port)
    {
        auto provider = std::make_unique<DbLoginProvider>(nullptr, m_engine.accounts);
        // Each arg() fills the lowest marker left, so port 1 gives "Port=1;" and the database name
        // then takes %2.
        provider->db()->setDatabase(QStringLiteral("Driver={PostgreSQL Unicode};"
                                                   "Server=127.0.0.1;Port=%1;Database=%2;")
                                            .arg(port)
                                            .arg(m_pg.databaseName()));
        provider->db()->setUser(m_pg.user());
        provider->db()->setPassword(zel::Scrambler::scramble(m_pg.password()));
        provider->db()->reconnect();
        return provider;
    }

    std::unique_ptr<DbLoginProvider> makeProvider() override { return connectedTo(m_pg.port()); }

    // Nothing listens on port 1.
    std::unique_ptr<DbLoginProvider> makeUnreachableProvider() override { return connectedTo(1); }

    QSqlDatabase peek() override
    {
        // Passing false stops Qt from opening the connection during lookup; the check below opens
        // it once its name is set.
        QSqlDatabase db = QSqlDatabase::contains("peek")
                ? QSqlDatabase::database("peek", false)
                : QSqlDatabase::addDatabase("QODBC", "peek");
        if (!db.isOpen()) {
            db.setDatabaseName(m_pg.connectionString());
            db.open();
        }
        return db;
    }

    void dropTables() override
    {
        QSqlQuery query(peek());
        // IF EXISTS lets this run when no scenario has created the tables.
        query.exec(QStringLiteral("DROP TABLE IF EXISTS users"));
        query.exec(QStringLiteral("DROP TABLE IF EXISTS roles"));
    }

    QString oldTime() const override { return QStringLiteral("'2000-01-01 00:00:00'"); }

private slots:
    void initTestCase() { ZTEST_REQUIRE_POSTGRES(m_pg); }

    void cleanupTestCase()
    {
        // Must precede the removal: dropTables() would register "peek" again, and its local query
        // and handle are gone once it returns.
        dropTables();
        QSqlDatabase::removeDatabase("peek");
    }

private:
    ztest::PgPeer m_pg;
};

QTEST_MAIN(tst_DbLoginProviderOdbc)
#include "tst_dbloginprovider_odbc.moc"
