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

// What the log view cases need beyond the tile view fixture: the real audit log on an SQLite
// file of its own per log, entries written behind the log's back (as another instance would),
// the table model's poll called at once instead of after its 2 s, and the exported file read
// back with the CSV parser.
class LogSeams : public QObject
{
    Q_OBJECT

public:
    zel::NameRegistry *names = nullptr;
    // A log with entries 1 to `count`; each description holds a comma, quotes, a line break
    // and markup. Returns once the table exists and the connection is open.
    Q_INVOKABLE QObject *log(int count)
    {
        const QString file = m_dir.filePath(QStringLiteral("audit%1.sqlite").arg(++m_logs));
        auto *provider = new DbAuditLogProvider(nullptr, &m_systemId, names);
        QQmlEngine::setObjectOwnership(provider, QQmlEngine::CppOwnership);
        m_made.append(provider);
        provider->db()->setType(QStringLiteral("QSQLITE"));
        provider->db()->setDatabase(file);
        provider->createTables();
        QFuture<zel::LogReadResult> read = provider->browseLast(1);
        if (!QTest::qWaitFor([&] { return read.isFinished() && provider->db()->connected(); },
                             30000))
            qWarning("the audit log did not open");
        m_files.insert(provider, file);
        append(provider, count);
        return provider;
    }

    // `count` more entries, written past the log as another instance would.
    Q_INVOKABLE void append(QObject *log, int count)
    {
        if (count <= 0)
            return;
        const QString connection = QStringLiteral("seams");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
            db.setDatabaseName(m_files.value(log));
            db.open();
            QSqlQuery query(db);
            const QString statement
                = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM "
                                 "n WHERE i < %1) INSERT INTO audit_log (ts_create_utc, "
                                 "ts_host_utc, hostname, systemid, username, description) "
                                 "SELECT '2026-01-01T00:00:00.000', '2026-01-01T00:00:00.000', "
                                 "'host', 'SYS', 'user', 'Entry ' || i || ', \"q\" <b>x</b>' "
                                 "|| char(10) || 'next' FROM n")
                          .arg(count);
            if (!query.exec(statement))
                qWarning("insert failed: %s", qPrintable(query.lastError().text()));
        }
        QSqlDatabase::removeDatabase(connection);
    }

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

    // The records of a CSV file, each a list of field texts; empty when it cannot be read.
    Q_INVOKABLE QVariantList readCsv(const QString &path) const
    {
        QFile file(path);
        QVariantList result;
        if (!file.open(QIODevice::ReadOnly))
            return result;
        for (const QStringList &record : zel::parseCsv(QString::fromUtf8(file.readAll())))
            result.append(QVariant(record));
        return result;
    }

    Q_INVOKABLE void clear()
    {
        const QList<QPointer<QObject>> made(m_made.cbegin(), m_made.cend());
        m_made.clear();
        for (const QPointer<QObject> &object : made)
            delete object.data();
    }

private:
    QTemporaryDir m_dir;
    ztest::MutableSystemId m_systemId;
    QHash<QObject *, QString> m_files;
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
        engine->rootContext()->setContextProperty(QStringLiteral("seams"), &m_seams);
    }

private:
    TileViewSetup m_tiles;
    LogSeams m_seams;
};

QUICK_TEST_MAIN_WITH_SETUP(tst_log_view, Setup)

#include "tst_log_view.moc"
