/*
 * Gathers stored parameter values in a mutex-guarded map and moves them to the SQL table in jobs
 * on the connection's thread. A store adds to the map and posts a flush job unless one is already
 * queued; the job swaps the map out, tries one transaction, then row by row, and puts back what
 * has to wait. Its result returns to the provider, which starts or stops the retry timer. A load
 * flushes and selects within one job. Jobs share the state through a shared_ptr, so the
 * destructor's last job can run while the provider is being taken down.
 */
#include "app/core/settings/dbpersistenceprovider.h"

#include "app/core/settings/sqlrefusal.h"

#include "zel/core/io/continuation.h"
#include "zel/drivers/db/sqldialect.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/utils/file.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPair>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

const zel::JsonTypeRegistration<DBPersistenceProvider>
        s_type(QStringLiteral("DBPersistenceProvider"));

// Tried before InsertStatement for each row; the affected row count decides whether the INSERT is
// needed. All three statements use the same placeholder names, which writeRow and loadParameter
// bind by name.
const QString UpdateStatement = QStringLiteral(
        "UPDATE parameters SET data = :data WHERE systemid = :systemid AND name = :name");
const QString InsertStatement = QStringLiteral(
        "INSERT INTO parameters (systemid, name, data) VALUES (:systemid, :name, :data)");
const QString SelectStatement =
        QStringLiteral("SELECT data FROM parameters WHERE systemid = :systemid AND name = :name");

using Key = QPair<QString, QString>; // (system id, parameter name)
using ValueMap = QHash<Key, QVariant>;

// The wrapping object is needed because a QJsonDocument holds only an object or an array at its
// top level: the number 5 becomes {"raw":5}. What JSON cannot express loses its type here, so a
// date comes back from rawValue as a string.
QString dataText(const QVariant &value)
{
    const QJsonObject object { { QStringLiteral("raw"), QJsonValue::fromVariant(value) } };
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Reverses dataText. Text that is no JSON object, or an object without "raw", gives an invalid
// QVariant, the same answer loadParameter gives for a missing row.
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
    // isOpen only reflects the local handle and can stay true after the server has gone, hence the
    // real query below.
    if (!db.isOpen())
        return false;
    QSqlQuery probe(db);
    return probe.exec(QStringLiteral("SELECT 1"));
}

} // namespace

struct DBPersistenceProvider::Pending
{
    // Guards values, flushPosted and inFlight, which both the provider's thread and the
    // connection's thread use. QMutex is not recursive, so the helpers below that lock it must not
    // be called with it held.
    QMutex mutex;
    ValueMap values;
    // A flush job is queued and has not yet taken the map.
    bool flushPosted = false;
    // Values a running flush has taken and not yet written or given back.
    int inFlight = 0;
    // Atomic because writeRow counts on the connection's thread while writeCount reads from
    // another.
    std::atomic<quint64> writes = 0;
    // Connection's thread only: why the last values had to wait ("" while none waits), so that
    // an outage is reported once and its end once; and the file of values kept from an earlier
    // run, read by the first flush and removed once everything is written.
    QString waitReason;
    // Read by postFlush without being on the connection's thread: until it is true, a flush is
    // posted even when the map is empty, so that the kept file gets read.
    std::atomic<bool> keptRead = false;
    // The file was unreadable and a new store took its place at the last open.
    std::atomic<bool> replaced = false;
    // The store identity for which the kept file was last looked up; a connection pointed at
    // another database makes readKept look again.
    QString keptReadFor;
    // Empty while there is no file to remove.
    QString keptFile;

    // Values taken for a flush that could not be written; what was stored meanwhile is newer.
    void mergeBack(const ValueMap &batch)
    {
        QMutexLocker lock(&mutex);
        for (auto it = batch.cbegin(); it != batch.cend(); ++it) {
            // If the batch held A=1 and A=2 was stored during the flush, the map already has A and
            // the 1 is discarded.
            if (!values.contains(it.key()))
                values.insert(it.key(), it.value());
        }
    }

    void flushEnded()
    {
        // Runs after wait has put values back into the map, so pendingCount does not miss them
        // between the two steps.
        QMutexLocker lock(&mutex);
        inFlight = 0;
    }

    bool waiting()
    {
        QMutexLocker lock(&mutex);
        return !values.isEmpty();
    }

    // The values wait for a cause that can pass (full disk, read-only file, locked or busy
    // database, server down).
    void wait(const ValueMap &batch, const QString &reason)
    {
        // Done before the early return below, since the values must be put back whether or not a
        // line is logged.
        mergeBack(batch);
        // One line per outage, whatever it shows next (refused, closed, not reopened).
        const bool reported = !waitReason.isEmpty();
        waitReason = reason;
        if (reported)
            return;
        qWarning().noquote() << "[dbpersistenceprovider] The store cannot take" << batch.size()
                             << "persisted values now (" + reason
                                        + "); they wait and are written once it can";
    }

    // Reached when nothing of the batch is left to write, which includes an empty batch and rows
    // that were dropped. It ends the outage, so the next wait logs again.
    void written()
    {
        if (!waitReason.isEmpty()) {
            waitReason.clear();
            qInfo().noquote() << "[dbpersistenceprovider] The persisted values that waited are "
                                 "written";
        }
        // A value stored while the flush ran keeps the map non-empty and puts the removal off to a
        // later flush.
        if (!keptFile.isEmpty() && !waiting()) {
            QFile::remove(keptFile);
            keptFile.clear();
        }
    }

    // One row: UPDATE, then INSERT when that did not hit exactly one row. On a failure
    // `forContent` tells whether the row itself was refused.
    bool writeRow(QSqlDatabase &db, QSqlQuery &update, QSqlQuery &insert, const Key &key,
                  const QVariant &value, QString *error, bool *forContent)
    {
        const QString data = dataText(value);
        // The order matters: the first store of a parameter finds no row, so UPDATE affects 0 rows
        // and INSERT adds it, raising writes by 2. A later store hits 1 row with UPDATE and
        // returns, raising it by 1.
        for (QSqlQuery *query : { &update, &insert }) {
            query->bindValue(QStringLiteral(":systemid"), key.first);
            query->bindValue(QStringLiteral(":name"), key.second);
            query->bindValue(QStringLiteral(":data"), data);
            // Counted before the execution, so refused statements are included.
            ++writes;
            if (!query->exec()) {
                *error = query->lastError().text();
                *forContent = zel::refusedForContent(*query, db);
                return false;
            }
            if (query == &update && query->numRowsAffected() == 1)
                return true;
        }
        return true;
    }

    // Both statements are prepared once and then bound again for each row of a batch. A failure
    // here leaves the caller's forContent false, so flush lets the values wait instead of dropping
    // them.
    bool prepare(QSqlQuery &update, QSqlQuery &insert, QString *error)
    {
        if (update.prepare(UpdateStatement) && insert.prepare(InsertStatement))
            return true;
        *error = update.lastError().isValid() ? update.lastError().text()
                                              : insert.lastError().text();
        return false;
    }

    // Writes the whole batch or nothing. The error is not passed on: on false, flush probes the
    // connection and repeats the rows singly, which shows the cause and the row it belongs to.
    bool writeInOneTransaction(QSqlDatabase &db, const ValueMap &batch)
    {
        if (!db.transaction())
            return false;
        {
            // The inner block destroys both queries before the rollback, because a statement that
            // is still active can make a rollback fail.
            QSqlQuery update(db);
            QSqlQuery insert(db);
            QString error;
            bool forContent = false;
            bool ok = prepare(update, insert, &error);
            for (auto it = batch.cbegin(); ok && it != batch.cend(); ++it)
                ok = writeRow(db, update, insert, it.key(), it.value(), &error, &forContent);
            if (ok && db.commit())
                return true;
        }
        // Also reached when the commit itself failed, so no transaction is left open for the
        // single-row attempts that follow.
        db.rollback();
        return false;
    }

    // The values an earlier run could not write, older than anything stored since.
    void readKept(const QString &identity)
    {
        // Later flushes for the same store return here without touching the disk.
        if (keptRead && keptReadFor == identity)
            return;
        // Set even if no file turns up; otherwise postFlush would go on posting flushes for an
        // empty map.
        keptRead = true;
        keptReadFor = identity;
        const QString path = keptFilePath(identity);
        if (!QFile::exists(path))
            return;
        keptFile = path;
        const QJsonArray rows =
                zel::File::loadJson(path).toObject().value(QLatin1String("values")).toArray();
        ValueMap kept;
        for (const QJsonValue &row : rows) {
            const QJsonObject object = row.toObject();
            kept.insert(Key(object.value(QLatin1String("systemid")).toString(),
                            object.value(QLatin1String("name")).toString()),
                        rawValue(object.value(QLatin1String("data")).toString()));
        }
        // An entry lacking both system id and name was read as a pair of empty strings, which is
        // no parameter.
        kept.remove(Key());
        // Merged rather than assigned, so a value stored since the start wins over the kept one.
        mergeBack(kept);
        qInfo().noquote() << "[dbpersistenceprovider]" << kept.size()
                          << "persisted values kept from the last run are written now, from"
                          << path;
    }

    // At exit: what is still waiting goes to a file beside the program log, for the next start.
    void keepForNextStart(const QString &identity)
    {
        ValueMap rest;
        {
            QMutexLocker lock(&mutex);
            // Taken under the lock but written to disk outside it. flush with the same identity
            // has to come first: it puts its unwritten batch back into the map and reads in an
            // earlier kept file, which is then overwritten at the same path.
            rest.swap(values);
        }
        if (rest.isEmpty())
            return;
        QJsonArray rows;
        for (auto it = rest.cbegin(); it != rest.cend(); ++it) {
            // The value is saved in the same text form as the data column, so readKept can decode
            // it with rawValue.
            rows.append(QJsonObject { { QStringLiteral("systemid"), it.key().first },
                                      { QStringLiteral("name"), it.key().second },
                                      { QStringLiteral("data"), dataText(it.value()) } });
        }
        const QString path = keptFilePath(identity);
        QDir().mkpath(QFileInfo(path).absolutePath());
        const QJsonObject document { { QStringLiteral("store"), identity },
                                     { QStringLiteral("values"), rows } };
        if (zel::File::secureSave(path, QString::fromUtf8(QJsonDocument(document).toJson()))) {
            qWarning().noquote() << "[dbpersistenceprovider]" << rest.size()
                                 << "persisted values could not be written to the store; they "
                                    "are kept in"
                                 << path << "and written at the next start";
            return;
        }
        // Last resort: each value is logged in full, one line per parameter.
        for (auto it = rest.cbegin(); it != rest.cend(); ++it) {
            qCritical().noquote() << "[dbpersistenceprovider] Lost the value of parameter"
                                  << it.key().second << "for system" << it.key().first << ":"
                                  << dataText(it.value()) << "(neither the store nor" << path
                                  << "could take it)";
        }
    }

    static QString keptFilePath(const QString &identity)
    {
        // The identity can contain characters that a file name cannot, such as path separators.
        // The first 12 hex digits of its digest replace it, and the same store gives the same name
        // at every start.
        const QByteArray digest =
                QCryptographicHash::hash(identity.toUtf8(), QCryptographicHash::Sha1).toHex();
        return QDir::cleanPath(zel::File::appConfigPath() + QStringLiteral("/persistence-pending-")
                               + QString::fromLatin1(digest.left(12)) + QStringLiteral(".json"));
    }

    // An SQLite file that is no database or a damaged one (random bytes, half a file) would only
    // fail every read and write: it is kept aside as "<file>.unreadable-<UTC time>" and a new
    // store is started in its place. Connection's thread, within the open.
    void keepBrokenFileAside(QSqlDatabase &db)
    {
        const QString file = db.databaseName();
        // An in-memory database has no file to move, and a size of 0 means a new or not yet
        // existing file, which SQLite fills itself.
        if (file.isEmpty() || file == QLatin1String(":memory:") || QFileInfo(file).size() == 0)
            return;
        QString problem;
        {
            // The block ends the query before the database is closed and its file renamed.
            QSqlQuery check(db);
            if (!check.exec(QStringLiteral("PRAGMA quick_check"))) {
                // Only damage counts: a busy, locked or unreachable file is kept as it is.
                const int code = check.lastError().nativeErrorCode().toInt() & 0xff;
                // The mask above reduces an extended result code to its primary one: 779 & 0xff is
                // 11, so all variants of corruption match.
                if (code == 11 /* SQLITE_CORRUPT */ || code == 26 /* SQLITE_NOTADB */)
                    problem = check.lastError().text();
            } else if (check.next() && check.value(0).toString() != QLatin1String("ok")) {
                // A sound file yields a single row "ok"; otherwise the rows describe damage, and
                // the first is enough for the message.
                problem = check.value(0).toString();
            }
        }
        if (problem.isEmpty())
            return;
        // The time down to the millisecond gives each copy a name of its own, so an earlier copy
        // is not replaced.
        const QString copy = file + QStringLiteral(".unreadable-")
                + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmsszzzZ"));
        // An open handle would block the rename on Windows, and elsewhere would keep pointing at
        // the moved file.
        db.close();
        if (::rename(QFile::encodeName(file).constData(), QFile::encodeName(copy).constData())
            != 0) {
            qWarning().noquote() << "[dbpersistenceprovider] The store" << file
                                 << "could not be read (" + problem + ") nor kept aside:"
                                 << strerror(errno);
            // The old file is opened again, as initialize goes on using this connection.
            db.open();
            return;
        }
        // SQLite creates an empty database at the old path, and initialize then adds the table to
        // it.
        db.open();
        replaced = true;
        qWarning().noquote() << "[dbpersistenceprovider] The store" << file << "could not be read ("
                                    + problem + "); it is kept as"
                             << copy
                             << "and a new store is started. Persisted values come from the "
                                "project until they are stored again.";
    }

    // Connection's thread. True while values wait for the store.
    bool flush(QSqlDatabase db, const QString &identity)
    {
        // Comes before the swap so that values from the kept file are part of this very batch.
        readKept(identity);
        ValueMap batch;
        {
            QMutexLocker lock(&mutex);
            // Swapping the map and clearing flushPosted under one lock leaves no gap: a value
            // stored earlier is in this batch, a later one finds the flag false and posts its own
            // job.
            batch.swap(values);
            flushPosted = false;
            inFlight = int(batch.size());
        }
        if (batch.isEmpty()) {
            written();
            return false;
        }
        // Covers every return below, so inFlight cannot stay above 0 after the flush.
        const auto ended = qScopeGuard([this] { flushEnded(); });
        if (!db.isOpen()) {
            wait(batch, QStringLiteral("database not open"));
            return true;
        }
        if (writeInOneTransaction(db, batch)) {
            written();
            // Values stored while the transaction ran make this true although the whole batch was
            // written.
            return waiting();
        }
        if (!reachable(db)) {
            // Closed, so that the next job reopens it.
            db.close();
            wait(batch, QStringLiteral("database not reachable"));
            return true;
        }
        // Some row is refused: each on its own, so that only that one is lost.
        for (auto it = batch.begin(); it != batch.end();) {
            // Without a surrounding transaction each row stands by itself, so a refused row cannot
            // undo the ones before it. With rows A, B and C and B refused for its content, A is
            // written, B is dropped with a warning and C is written.
            QSqlQuery update(db);
            QSqlQuery insert(db);
            QString error;
            bool forContent = false;
            if (prepare(update, insert, &error)
                && writeRow(db, update, insert, it.key(), it.value(), &error, &forContent)) {
                // Written rows leave the batch, so a later wait puts back only the rest.
                it = batch.erase(it);
                continue;
            }
            // Asked before forContent is looked at: a connection lost midway must make the row
            // wait, not drop it.
            if (!reachable(db)) {
                db.close();
                wait(batch, QStringLiteral("database not reachable"));
                return true;
            }
            if (!forContent) {
                // Full, read-only, locked, busy: every row behind it would meet the same.
                wait(batch, error);
                return true;
            }
            qWarning().noquote() << "[dbpersistenceprovider] Dropped the value of parameter"
                                 << it.key().second << "for system" << it.key().first << ":"
                                 << error;
            it = batch.erase(it);
        }
        written();
        return waiting();
    }
};

DBPersistenceProvider::DBPersistenceProvider(QObject *parent, zel::SystemIdProvider *config)
    : zel::PersistenceProvider(parent, config)
    , m_pending(std::make_shared<Pending>())
    , m_db(this, nullptr)
    , m_retry(this)
{
    // Direct, so that the slot runs on the emitting thread within the open. A queued call would
    // use the QSqlDatabase from the wrong thread, and only after other jobs could have met a store
    // without its table.
    connect(&m_db, &zel::DbConnection::initialize, this, &DBPersistenceProvider::initialize,
            Qt::DirectConnection);
    connect(&m_db, &zel::DbConnection::connectedChanged, this,
            &DBPersistenceProvider::connectedChangedHandler);
    m_retry.setObjectName(QStringLiteral("retryTimer"));
    m_retry.setInterval(DefaultRetryInterval);
    // The timer repeats; it stops once a flush reports that nothing waits or postFlush finds
    // nothing to do.
    connect(&m_retry, &QTimer::timeout, this, &DBPersistenceProvider::postFlush);
}

DBPersistenceProvider::~DBPersistenceProvider()
{
    // An open still queued must not reach a provider being destroyed.
    disconnect(&m_db, &zel::DbConnection::initialize, this, &DBPersistenceProvider::initialize);
    disconnect(&m_db, &zel::DbConnection::connectedChanged, this,
               &DBPersistenceProvider::connectedChangedHandler);
    // The last chance of what waits; what the store still cannot take is kept for the next
    // start. The connection's destructor waits for this job.
    m_db.runOnDb([pending = m_pending, identity = storeIdentity()](QSqlDatabase db) {
        // Works only on the captured state and identity, since the provider's own members may be
        // going away while it runs.
        if (pending->flush(db, identity))
            pending->keepForNextStart(identity);
    });
}

QString DBPersistenceProvider::storeIdentity() const
{
    // Has the form type|host|port|database. The kept file is found through a digest of this text,
    // so changing its form would leave files from earlier runs unfound.
    return QStringList { m_db.type(), m_db.host(), QString::number(m_db.port()),
                         m_db.databaseName() }
            .join(QLatin1Char('|'));
}

int DBPersistenceProvider::retryInterval() const
{
    return m_retry.interval();
}

void DBPersistenceProvider::setRetryInterval(int msecs)
{
    // Setting the interval of a running timer starts its period anew.
    m_retry.setInterval(msecs);
}

bool DBPersistenceProvider::retrying() const
{
    return m_retry.isActive();
}

void DBPersistenceProvider::initialize(QSqlDatabase db)
{
    qDebug() << "DBPersistenceProvider::initialize" << db.driverName();
    // Comes first because the steps below would fail on a damaged file. Other drivers have no
    // local file to move.
    if (db.driverName() == QLatin1String("QSQLITE"))
        m_pending->keepBrokenFileAside(db);
    const zel::SqlDialect dialect = zel::SqlDialect::forDatabase(db);
    QString error;
    // A failure is only logged, and the table is still looked for.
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
        // The job already queued will take the newest values when it runs, so a burst of stores
        // needs just one.
        if (m_pending->flushPosted)
            return;
        if (m_pending->values.isEmpty() && m_pending->keptRead) {
            m_retry.stop();
            return;
        }
        m_pending->flushPosted = true;
    }
    // Posted after the lock is released, since flush takes the same mutex. The identity is read
    // here, not on the connection's thread.
    QFuture<bool> waits =
            m_db.runOnDb([pending = m_pending, identity = storeIdentity()](QSqlDatabase db) {
                return pending->flush(db, identity);
            });
    // The provider is the context because a QTimer may be started and stopped only from its own
    // thread.
    zel::onFinished(waits, this, [this](bool stillWaiting) { retryWhile(stillWaiting); });
}

void DBPersistenceProvider::retryWhile(bool waiting)
{
    // A running timer is left alone; restarting it after every failed flush would let frequent
    // stores keep pushing the next try away.
    if (!waiting)
        m_retry.stop();
    else if (!m_retry.isActive())
        m_retry.start();
}

void DBPersistenceProvider::connectedChangedHandler()
{
    // Only coming up matters; on a loss the values simply stay in the map.
    if (m_db.connected())
        postFlush();
}

void DBPersistenceProvider::storeParameter(const QString &name, const QVariant &value)
{
    qDebug() << "DBPersistenceProvider::storeParameter" << name << value;
    // Taken at the time of the store, so the value stays with that system even if the id changes
    // before the flush.
    const QString systemId = systemIdProvider() ? systemIdProvider()->systemId() : QString();
    {
        QMutexLocker lock(&m_pending->mutex);
        // Replaces a value still waiting under the same key: storing 1, 2 and 3 before a flush
        // writes only 3.
        m_pending->values.insert(Key(systemId, name), value);
    }
    postFlush();
}

QFuture<QVariant> DBPersistenceProvider::loadParameter(const QString &name)
{
    const QString systemId = systemIdProvider() ? systemIdProvider()->systemId() : QString();
    return m_db.runOnDb([pending = m_pending, systemId, name,
                         identity = storeIdentity()](QSqlDatabase db) -> QVariant {
        // Shares a job with the SELECT, so no other job on the connection comes between them.
        pending->flush(db, identity);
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
        if (!query.next()) {
            // In an ordinary store a missing row is normal and stays silent; after a replacement
            // it may mean a lost value.
            if (pending->replaced) {
                qWarning().noquote() << "[dbpersistenceprovider]" << name
                                     << "has no persisted value in the new store: the project's "
                                        "value is used";
            }
            return QVariant();
        }
        return rawValue(query.value(0).toString());
    });
}

void DBPersistenceProvider::createTables()
{
    // The job answers with an empty string for success and the error text otherwise; the
    // continuation below tells them apart by that.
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
    // Both numbers are read under one lock, the one under which flush moves values from the map to
    // inFlight, so a batch being taken is counted once.
    return int(m_pending->values.size()) + m_pending->inFlight;
}

QJsonValue DBPersistenceProvider::toJson(zel::JsonContext *context)
{
    if (!context) {
        // Without a caller's context, a temporary registry and context are built that live just
        // for the nested call.
        zel::ObjectFactoryRegistry factories;
        zel::JsonContext local(&factories);
        return toJson(&local);
    }
    return QJsonObject { { QStringLiteral("db"), m_db.toJson(context) } };
}

void DBPersistenceProvider::fromJson(const QJsonValue &json, zel::JsonContext *context)
{
    // A missing "db" gives an undefined value, which is passed on to the connection as it is.
    const QJsonValue db = json.toObject().value(QStringLiteral("db"));
    if (context)
        context->fromJson(&m_db, db);
    else
        m_db.fromJson(db, nullptr);
}
