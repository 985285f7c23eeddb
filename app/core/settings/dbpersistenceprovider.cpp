#include "app/core/settings/dbpersistenceprovider.h"

#include "zel/core/io/continuation.h"
#include "zel/drivers/db/sqldialect.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QDebug>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

namespace {

const zel::JsonTypeRegistration<DBPersistenceProvider>
        s_type(QStringLiteral("DBPersistenceProvider"));

const QString UpdateStatement = QStringLiteral(
        "UPDATE parameters SET data = :data WHERE systemid = :systemid AND name = :name");
const QString InsertStatement = QStringLiteral(
        "INSERT INTO parameters (systemid, name, data) VALUES (:systemid, :name, :data)");
const QString SelectStatement =
        QStringLiteral("SELECT data FROM parameters WHERE systemid = :systemid AND name = :name");

using Key = QPair<QString, QString>; // (system id, parameter name)
using ValueMap = QHash<Key, QVariant>;

QString dataText(const QVariant &value)
{
    const QJsonObject object { { QStringLiteral("raw"), QJsonValue::fromVariant(value) } };
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QVariant rawValue(const QString &data)
{
    const QJsonDocument document = QJsonDocument::fromJson(data.toUtf8());
    if (!document.isObject())
        return QVariant();
    const QJsonValue raw = document.object().value(QStringLiteral("raw"));
    if (raw.isUndefined())
        return QVariant();
    return raw.toVariant();
}

// Whether the server still answers: tells a refused statement from a lost connection.
bool reachable(QSqlDatabase &db)
{
    if (!db.isOpen())
        return false;
    QSqlQuery probe(db);
    return probe.exec(QStringLiteral("SELECT 1"));
}

} // namespace

struct DBPersistenceProvider::Pending
{
    QMutex mutex;
    ValueMap values;
    // A flush job is queued and has not yet taken the map.
    bool flushPosted = false;
    // Values a running flush has taken and not yet written or given back.
    int inFlight = 0;
    std::atomic<quint64> writes = 0;

    // Values taken for a flush that could not be written; what was stored meanwhile is newer.
    void mergeBack(const ValueMap &batch)
    {
        QMutexLocker lock(&mutex);
        for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
            if (!values.contains(it.key()))
                values.insert(it.key(), it.value());
        }
    }

    void flushEnded()
    {
        QMutexLocker lock(&mutex);
        inFlight = 0;
    }

    // One row: UPDATE, then INSERT when that did not hit exactly one row.
    bool writeRow(QSqlQuery &update, QSqlQuery &insert, const Key &key, const QVariant &value,
                  QString *error)
    {
        const QString data = dataText(value);
        for (QSqlQuery *query : { &update, &insert }) {
            query->bindValue(QStringLiteral(":systemid"), key.first);
            query->bindValue(QStringLiteral(":name"), key.second);
            query->bindValue(QStringLiteral(":data"), data);
            ++writes;
            if (!query->exec()) {
                *error = query->lastError().text();
                return false;
            }
            if (query == &update && query->numRowsAffected() == 1)
                return true;
        }
        return true;
    }

    bool prepare(QSqlDatabase &db, QSqlQuery &update, QSqlQuery &insert, QString *error)
    {
        if (update.prepare(UpdateStatement) && insert.prepare(InsertStatement))
            return true;
        *error = update.lastError().isValid() ? update.lastError().text()
                                              : insert.lastError().text();
        Q_UNUSED(db)
        return false;
    }

    bool writeInOneTransaction(QSqlDatabase &db, const ValueMap &batch)
    {
        if (!db.transaction())
            return false;
        {
            QSqlQuery update(db);
            QSqlQuery insert(db);
            QString error;
            bool ok = prepare(db, update, insert, &error);
            for (auto it = batch.cbegin(); ok && it != batch.cend(); ++it)
                ok = writeRow(update, insert, it.key(), it.value(), &error);
            if (ok && db.commit())
                return true;
        }
        db.rollback();
        return false;
    }

    // Connection's thread.
    void flush(QSqlDatabase db)
    {
        ValueMap batch;
        {
            QMutexLocker lock(&mutex);
            batch.swap(values);
            flushPosted = false;
            inFlight = int(batch.size());
        }
        if (batch.isEmpty())
            return;
        const auto ended = qScopeGuard([this] { flushEnded(); });
        if (!db.isOpen()) {
            mergeBack(batch);
            return;
        }
        if (writeInOneTransaction(db, batch))
            return;
        if (!reachable(db)) {
            // Closed, so that the next job reopens it.
            db.close();
            mergeBack(batch);
            return;
        }
        // Some row is refused: each on its own, so that only that one is lost.
        for (auto it = batch.begin(); it != batch.end();) {
            QSqlQuery update(db);
            QSqlQuery insert(db);
            QString error;
            if (prepare(db, update, insert, &error)
                && writeRow(update, insert, it.key(), it.value(), &error)) {
                it = batch.erase(it);
                continue;
            }
            if (!reachable(db)) {
                db.close();
                mergeBack(batch);
                return;
            }
            qWarning().noquote() << "[dbpersistenceprovider] Dropped the value of parameter"
                                 << it.key().second << "for system" << it.key().first << ":"
                                 << error;
            it = batch.erase(it);
        }
    }
};

DBPersistenceProvider::DBPersistenceProvider(QObject *parent, zel::SystemIdProvider *config)
    : zel::PersistenceProvider(parent, config)
    , m_pending(std::make_shared<Pending>())
    , m_db(this, nullptr)
{
    connect(&m_db, &zel::DbConnection::initialize, this, &DBPersistenceProvider::initialize,
            Qt::DirectConnection);
    connect(&m_db, &zel::DbConnection::connectedChanged, this,
            &DBPersistenceProvider::connectedChangedHandler);
}

DBPersistenceProvider::~DBPersistenceProvider()
{
    // An open still queued must not reach a provider being destroyed.
    disconnect(&m_db, &zel::DbConnection::initialize, this, &DBPersistenceProvider::initialize);
    disconnect(&m_db, &zel::DbConnection::connectedChanged, this,
               &DBPersistenceProvider::connectedChangedHandler);
}

void DBPersistenceProvider::initialize(QSqlDatabase db)
{
    qDebug() << "DBPersistenceProvider::initialize" << db.driverName();
    const zel::SqlDialect dialect = zel::SqlDialect::forDatabase(db);
    QString error;
    if (!dialect.prepareConnection(db, &error))
        qDebug() << "DBPersistenceProvider::initialize" << error;
    if (db.tables().contains(QStringLiteral("parameters")))
        return;
    const QString statement = dialect.createParametersTable();
    QSqlQuery query(db);
    if (!query.exec(statement))
        qDebug() << statement << ":" << query.lastError().text();
}

void DBPersistenceProvider::postFlush()
{
    {
        QMutexLocker lock(&m_pending->mutex);
        if (m_pending->flushPosted || m_pending->values.isEmpty())
            return;
        m_pending->flushPosted = true;
    }
    m_db.runOnDb([pending = m_pending](QSqlDatabase db) { pending->flush(db); });
}

void DBPersistenceProvider::connectedChangedHandler()
{
    if (m_db.connected())
        postFlush();
}

void DBPersistenceProvider::storeParameter(const QString &name, const QVariant &value)
{
    qDebug() << "DBPersistenceProvider::storeParameter" << name << value;
    const QString systemId = systemIdProvider() ? systemIdProvider()->systemId() : QString();
    {
        QMutexLocker lock(&m_pending->mutex);
        m_pending->values.insert(Key(systemId, name), value);
    }
    postFlush();
}

QFuture<QVariant> DBPersistenceProvider::loadParameter(const QString &name)
{
    const QString systemId = systemIdProvider() ? systemIdProvider()->systemId() : QString();
    return m_db.runOnDb([pending = m_pending, systemId, name](QSqlDatabase db) -> QVariant {
        pending->flush(db);
        if (!db.isOpen())
            return QVariant();
        QSqlQuery query(db);
        query.prepare(SelectStatement);
        query.bindValue(QStringLiteral(":systemid"), systemId);
        query.bindValue(QStringLiteral(":name"), name);
        if (!query.exec()) {
            qDebug() << Q_FUNC_INFO << query.lastQuery() << query.lastError().text();
            return QVariant();
        }
        if (!query.next())
            return QVariant();
        return rawValue(query.value(0).toString());
    });
}

void DBPersistenceProvider::createTables()
{
    QFuture<QString> outcome = m_db.runOnDb([](QSqlDatabase db) -> QString {
        if (!db.isOpen())
            return QStringLiteral("DB connection not open");
        QSqlQuery query(db);
        if (query.exec(zel::SqlDialect::forDatabase(db).createParametersTable()))
            return QString();
        const QString error = query.lastError().databaseText();
        return error.isEmpty() ? query.lastError().text() : error;
    });
    zel::onFinished(outcome, this, [](const QString &error) {
        if (error.isEmpty())
            qInfo() << "[dbpersistenceprovider] initialized DB";
        else
            qWarning() << "[dbpersistenceprovider initialization failed" << error;
    });
}

quint64 DBPersistenceProvider::writeCount() const
{
    return m_pending->writes.load();
}

int DBPersistenceProvider::pendingCount() const
{
    QMutexLocker lock(&m_pending->mutex);
    return int(m_pending->values.size()) + m_pending->inFlight;
}

QJsonValue DBPersistenceProvider::toJson(zel::JsonContext *context)
{
    if (!context) {
        zel::ObjectFactoryRegistry factories;
        zel::JsonContext local(&factories);
        return toJson(&local);
    }
    return QJsonObject { { QStringLiteral("db"), m_db.toJson(context) } };
}

void DBPersistenceProvider::fromJson(const QJsonValue &json, zel::JsonContext *context)
{
    const QJsonValue db = json.toObject().value(QStringLiteral("db"));
    if (context)
        context->fromJson(&m_db, db);
    else
        m_db.fromJson(db, nullptr);
}
