// The SQL login provider on an SQLite file: the shared scenarios, foreign keys switched on for
// every connection, and the provider's JSON.

#include "../dbloginprovidersupport.h"

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QTemporaryDir>

// The provider and the "peek" connection open the same file in m_dir, so SQL can check what the
// provider wrote without going through it. The directory lasts as long as the test object, so
// tables outlive a scenario until init() drops them.
class tst_DbLoginProviderSqlite : public ztest::LoginScenarios
{
    Q_OBJECT

protected:
    std::unique_ptr<DbLoginProvider> makeProvider() override
    {
        // Type and file have to be set before reconnect(), which opens with the settings it finds.
        // Nothing is waited for here; callers poll ready() or just queue jobs.
        auto provider = std::make_unique<DbLoginProvider>(nullptr, m_engine.accounts);
        provider->db()->setType(QStringLiteral("QSQLITE"));
        provider->db()->setDatabase(m_dir.filePath(QStringLiteral("accounts.sqlite")));
        provider->db()->reconnect();
        return provider;
    }

    std::unique_ptr<DbLoginProvider> makeUnreachableProvider() override
    {
        // SQLite creates a missing file but not a missing directory, so the path below "missing/"
        // makes the open fail.
        auto provider = std::make_unique<DbLoginProvider>(nullptr, m_engine.accounts);
        provider->db()->setType(QStringLiteral("QSQLITE"));
        provider->db()->setDatabase(m_dir.filePath(QStringLiteral("missing/accounts.sqlite")));
        provider->db()->reconnect();
        return provider;
    }

    QSqlDatabase peek() override
    {
        // The name is looked up first because addDatabase() with a name in use would replace that
        // connection. The false keeps database() from opening it before the path is set.
        QSqlDatabase db = QSqlDatabase::contains("peek")
                ? QSqlDatabase::database("peek", false)
                : QSqlDatabase::addDatabase("QSQLITE", "peek");
        db.setDatabaseName(m_dir.filePath(QStringLiteral("accounts.sqlite")));
        if (!db.isOpen())
            db.open();
        return db;
    }

    void dropTables() override
    {
        QSqlQuery query(peek());
        query.exec(QStringLiteral("DROP TABLE IF EXISTS users"));
        query.exec(QStringLiteral("DROP TABLE IF EXISTS roles"));
    }

    // The quotes belong to the value, since it is pasted into the UPDATE statement as an SQL
    // literal.
    QString oldTime() const override { return QStringLiteral("'2000-01-01T00:00:00.000Z'"); }

private slots:
    // Without PRAGMA foreign_keys SQLite would take a user of an unknown role.
    void foreignKeysHoldOnEveryConnection()
    {
        auto provider = filled();
        // SQLite keeps the foreign_keys setting per connection and not in the file, so a reopened
        // connection has to get it again.
        provider->db()->reconnect();
        LoginOutcome outcome;
        ZTEST_AWAIT(provider->addUser(ztest::newUser("ann", QString(), "nowhere")), outcome);
        QVERIFY2(outcome.error.contains(QLatin1String("FOREIGN KEY")), qPrintable(outcome.error));
        // SQLite writes times as ISO text in UTC.
        QVERIFY(userColumn(QStringLiteral("ts_pwhash_utc")).toString().endsWith(QLatin1Char('Z')));
    }

    void jsonCarriesTheConnection()
    {
        zel::ObjectFactoryRegistry factories;
        zel::JsonContext context(&factories);
        // No connection is requested in this test, so the path is only a value to carry through
        // the JSON.
        DbLoginProvider provider(nullptr, m_engine.accounts);
        provider.setObjectName(QStringLiteral("site"));
        provider.db()->setType(QStringLiteral("QSQLITE"));
        provider.db()->setDatabase(QStringLiteral("/tmp/a.sqlite"));
        const QJsonObject json = provider.toJson(&context).toObject();
        QCOMPARE(json.value("objectName").toString(), QStringLiteral("site"));
        QVERIFY(json.contains("allowDeleteUser"));
        QCOMPARE(json.value("db").toObject().value("@type").toString(),
                 QStringLiteral("zel::DbConnection"));

        DbLoginProvider copy(nullptr, m_engine.accounts);
        copy.fromJson(json, &context);
        QCOMPARE(copy.objectName(), QStringLiteral("site"));
        QCOMPARE(copy.db()->type(), QStringLiteral("QSQLITE"));
        QCOMPARE(copy.db()->databaseName(), QStringLiteral("/tmp/a.sqlite"));
    }

    void cleanupTestCase() { QSqlDatabase::removeDatabase("peek"); }

private:
    QTemporaryDir m_dir;
};

QTEST_MAIN(tst_DbLoginProviderSqlite)
#include "tst_dbloginprovider_sqlite.moc"
