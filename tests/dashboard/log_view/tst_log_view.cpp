#include "../../app/dbpersistencesupport.h"
#include "../tileviewfixture.h"

#include "app/core/accounts/dbauditlogprovider.h"
#include "zel/core/tables/csvparser.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QtQuickTest>

#include <memory>

#ifdef ZEL_LOG_VIEW_POSTGRES
#include "pg/pgpeer.h"
#include "zel/crypto/scrambler.h"
#endif

// What the log view cases need beyond the tile view fixture: the real audit log, on an SQLite
// file of its own per log or (built with ZEL_LOG_VIEW_POSTGRES) in a fresh table of the
// PostgreSQL fixture's database; entries written, deleted or the table dropped behind the log's
// back (as another instance or an administrator would); the table model's poll called at once
// instead of after its 2 s; and the exported file read back with the CSV parser.
class LogSeams : public QObject
{
    Q_OBJECT
    // Set when the database the cases need is missing: a package (skip) or the fixture (fail).
    Q_PROPERTY(QString skipReason MEMBER m_skipReason CONSTANT)
    Q_PROPERTY(QString setupError MEMBER m_setupError CONSTANT)

public:
    zel::NameRegistry *names = nullptr;

    // Once the application exists: the SQL drivers need it.
    void prepare()
    {
#ifdef ZEL_LOG_VIEW_POSTGRES
        if (!m_pg.load(&m_skipReason, &m_setupError))
            return;
        // A database of its own, so that the other PostgreSQL tests keep their tables.
        {
            QSqlDatabase admin = QSqlDatabase::addDatabase(QStringLiteral("QODBC"),
                                                           QStringLiteral("admin"));
            admin.setDatabaseName(m_pg.connectionString());
            if (!admin.open()) {
                m_setupError = admin.lastError().text();
            } else {
                QSqlQuery query(admin);
                if (!query.exec(QStringLiteral("DROP DATABASE IF EXISTS zel_log_view"))
                    || !query.exec(QStringLiteral("CREATE DATABASE zel_log_view")))
                    m_setupError = query.lastError().text();
            }
        }
        QSqlDatabase::removeDatabase(QStringLiteral("admin"));
#endif
    }

    // A log with entries 1 to `count`; each description holds a comma, quotes, a line break
    // and markup. Returns once the table exists and the connection is open.
    Q_INVOKABLE QObject *log(int count)
    {
        auto *provider = made();
#ifdef ZEL_LOG_VIEW_POSTGRES
        // One table at a time: the logs of earlier cases are gone by now.
        exec(QStringLiteral("DROP TABLE IF EXISTS audit_log"));
        provider->db()->setDatabase(connectionString());
        provider->db()->setUser(m_pg.user());
        provider->db()->setPassword(zel::Scrambler::scramble(m_pg.password()));
#else
        m_file = m_dir.filePath(QStringLiteral("audit%1.sqlite").arg(++m_logs));
        provider->db()->setType(QStringLiteral("QSQLITE"));
        provider->db()->setDatabase(m_file);
#endif
        provider->createTables();
        QFuture<zel::LogReadResult> read = provider->browseLast(1);
        if (!QTest::qWaitFor([&] { return read.isFinished() && provider->db()->connected(); },
                             30000))
            qWarning("the audit log did not open");
        append(provider, count);
        return provider;
    }

    // A log on an SQLite file in a folder that does not exist: never connected.
    Q_INVOKABLE QObject *unreachableLog()
    {
        auto *provider = made();
        provider->db()->setType(QStringLiteral("QSQLITE"));
        provider->db()->setDatabase(m_dir.filePath(QStringLiteral("missing/audit.sqlite")));
        return provider;
    }

    // `count` more entries after those there, written past the log as another instance would;
    // `log` is the last one made, the only one whose table the cases change.
    Q_INVOKABLE void append(QObject *log, int count)
    {
        Q_UNUSED(log)
        if (count <= 0)
            return;
#ifdef ZEL_LOG_VIEW_POSTGRES
        exec(QStringLiteral(
                     "INSERT INTO audit_log (ts_create_utc, ts_host_utc, hostname, systemid, "
                     "username, description) SELECT timestamp '2026-01-01 00:00:00', "
                     "timestamp '2026-01-01 00:00:00', 'host', 'SYS', 'user', 'Entry ' || i || "
                     "', \"q\" <b>x</b>' || chr(10) || 'next' FROM generate_series(1, %1) AS i "
                     "ORDER BY i")
                     .arg(count));
#else
        exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM "
                            "n WHERE i < %1) INSERT INTO audit_log (ts_create_utc, "
                            "ts_host_utc, hostname, systemid, username, description) "
                            "SELECT '2026-01-01T00:00:00.000', '2026-01-01T00:00:00.000', "
                            "'host', 'SYS', 'user', 'Entry ' || i || ', \"q\" <b>x</b>' "
                            "|| char(10) || 'next' FROM n")
                     .arg(count));
#endif
    }

    // The entries with ids `from` to `to` gone from the log's table.
    Q_INVOKABLE void deleteIds(int from, int to)
    {
        exec(QStringLiteral("DELETE FROM audit_log WHERE id BETWEEN %1 AND %2").arg(from).arg(to));
    }

    Q_INVOKABLE void dropTable() { exec(QStringLiteral("DROP TABLE audit_log")); }

    // The table model's poll for newer entries, now.
    Q_INVOKABLE void poll(QObject *model)
    {
        QMetaObject::invokeMethod(model, "fetchMoreData");
    }

    Q_INVOKABLE void destroyLog(QObject *log)
    {
        m_made.removeAll(log);
        delete log;
    }

    Q_INVOKABLE QString path(const QString &name) const { return m_dir.filePath(name); }
    Q_INVOKABLE bool exists(const QString &path) const { return QFile::exists(path); }

    // What a large export holds, without handing every record to QML: "count", "idsInOrder"
    // (the first fields run 1, 2, 3, ...), "first" and "last" (the records).
    Q_INVOKABLE QVariantMap csvSummary(const QString &path) const
    {
        const QList<QStringList> all = records(path);
        bool inOrder = true;
        for (qsizetype i = 0; i < all.size() && inOrder; ++i)
            inOrder = all[i].value(0) == QString::number(i + 1);
        return { { QStringLiteral("count"), int(all.size()) },
                 { QStringLiteral("idsInOrder"), inOrder },
                 { QStringLiteral("first"), all.isEmpty() ? QStringList() : all.first() },
                 { QStringLiteral("last"), all.isEmpty() ? QStringList() : all.last() } };
    }

    Q_INVOKABLE void clear()
    {
        const QList<QPointer<QObject>> made(m_made.cbegin(), m_made.cend());
        m_made.clear();
        for (const QPointer<QObject> &object : made)
            delete object.data();
        if (QSqlDatabase::contains(Peek))
            QSqlDatabase::removeDatabase(Peek);
    }

private:
    inline static const QString Peek = QStringLiteral("seams");

    DbAuditLogProvider *made()
    {
        auto *provider = new DbAuditLogProvider(nullptr, &m_systemId, names);
        QQmlEngine::setObjectOwnership(provider, QQmlEngine::CppOwnership);
        m_made.append(provider);
        return provider;
    }

    static QList<QStringList> records(const QString &path)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QStringList> result = zel::parseCsv(QString::fromUtf8(file.readAll()));
        while (!result.isEmpty() && result.last().size() == 1 && result.last().first().isEmpty())
            result.removeLast();
        return result;
    }

    // A statement on the last log's database, past the log.
    void exec(const QString &statement)
    {
        QSqlDatabase db;
#ifdef ZEL_LOG_VIEW_POSTGRES
        db = QSqlDatabase::contains(Peek) ? QSqlDatabase::database(Peek, false)
                                          : QSqlDatabase::addDatabase(QStringLiteral("QODBC"),
                                                                      Peek);
        if (!db.isOpen()) {
            db.setDatabaseName(connectionString()
                               + QStringLiteral("Uid=%1;Pwd=%2;").arg(m_pg.user(),
                                                                      m_pg.password()));
            db.open();
        }
#else
        db = QSqlDatabase::contains(Peek) ? QSqlDatabase::database(Peek, false)
                                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"),
                                                                      Peek);
        if (db.databaseName() != m_file) {
            db.close();
            db.setDatabaseName(m_file);
        }
        if (!db.isOpen())
            db.open();
#endif
        QSqlQuery query(db);
        if (!query.exec(statement))
            qWarning("statement failed: %s", qPrintable(query.lastError().text()));
    }

#ifdef ZEL_LOG_VIEW_POSTGRES
    QString connectionString() const
    {
        return QStringLiteral("Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=%1;"
                              "Database=zel_log_view;")
                .arg(m_pg.port());
    }
    ztest::PgPeer m_pg;
#endif
    QTemporaryDir m_dir;
    QString m_file;
    QString m_skipReason;
    QString m_setupError;
    ztest::MutableSystemId m_systemId;
    QList<QPointer<QObject>> m_made;
    int m_logs = 0;
};

class Setup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable() { m_tiles.applicationAvailable(); }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        m_tiles.qmlEngineAvailable(engine);
        m_seams.names = engine->rootContext()->contextProperty(QStringLiteral("fixture"))
                                .value<TileViewFixture *>()->context->nameRegistry();
        m_seams.prepare();
        engine->rootContext()->setContextProperty(QStringLiteral("seams"), &m_seams);
    }

private:
    TileViewSetup m_tiles;
    LogSeams m_seams;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_log_view, Setup)

#include "tst_log_view.moc"
