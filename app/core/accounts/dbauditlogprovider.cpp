/*
 * Writes audit entries to the table audit_log on the connection's own thread, so that log returns
 * without waiting. An entry joins a queue in the shared State and leaves it once it is written,
 * given up or kept in a local file. flush works from the oldest entry on and stops at a failure
 * worth retrying; its answer, whether entries still wait, starts or stops the retry timer back in
 * the provider's thread. Reads and table creation are jobs on the same connection. The destructor
 * queues one last flush and saves the remainder for the next start.
 */
#include "app/core/accounts/dbauditlogprovider.h"

#include "app/core/settings/sqlrefusal.h"

#include "zel/core/io/continuation.h"
#include "zel/core/param/systemidprovider.h"
#include "zel/drivers/db/sqldialect.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/utils/file.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QJsonObject>
#include <QQueue>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <cmath>

namespace {

const zel::JsonTypeRegistration<DbAuditLogProvider> s_type(QStringLiteral("DbAuditLogProvider"));

const QString InsertStatement = QStringLiteral(
    "INSERT INTO audit_log (ts_host_utc, systemid, username, hostname, description) "
    "VALUES (:ts_host_utc, :systemid, :username, :hostname, :description)");
// The answer of a read or of createTables that finds the connection closed or the provider
// shutting down.
const QString NotOpen = QStringLiteral("DB connection not open");

// Column widths of the table, in UTF-16 units (SQL Server's nvarchar counts those).
constexpr int NameWidth = 50;
constexpr int DescriptionWidth = 1000;
// Refusals of one entry by a server that is otherwise answering, before it is given up.
constexpr int MaxRefusals = 3;

// One audit line as it is queued, written and kept in the files: the time is UTC, and log has
// already cut the texts to the column widths.
struct Entry
{
    QDateTime hostTime;
    QString systemId;
    QString userName;
    QString hostName;
    QString description;
};

// Cut at a code-point boundary: never half of a surrogate pair.
QString shortened(const QString &text, int width)
{
    if (text.size() <= width)
        return text;
    int end = width;
    // The text is longer than width here, so at(end) exists. With width 50 and a pair on units 50
    // and 51, end drops to 49 and the whole pair goes.
    if (text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate())
        --end;
    return text.left(end);
}

QString databaseText(const QSqlError &error)
{
    const QString text = error.databaseText();
    return text.isEmpty() ? error.text() : text;
}

QString csvField(const QString &text)
{
    static const QRegularExpression special(QStringLiteral("[\",\r\n]"));
    if (!text.contains(special))
        return text;
    // replace changes a string in place, hence the copy: a"b becomes "a""b".
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\""))
            + QLatin1Char('"');
}

QString csvLine(const QStringList &fields)
{
    QStringList quoted;
    for (const QString &field : fields)
        quoted.append(csvField(field));
    return quoted.join(QLatin1Char(','));
}

// The records of a CSV text written by csvLine: quoted fields may hold commas, quotes and line
// breaks.
QList<QStringList> csvRecords(const QString &text)
{
    QList<QStringList> records;
    QStringList fields;
    QString field;
    bool quoted = false;
    // Whether the current line holds anything yet, so that a last record without its line break is
    // still returned, while a text that ends in a line break adds no empty record.
    bool any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // A doubled quote inside a quoted field stands for one quote. The index skips the
            // second, which would otherwise end the field: "a""b",c gives a"b and c.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            quoted = true;
            any = true;
        } else if (c == QLatin1Char(',')) {
            fields.append(field);
            field.clear();
            any = true;
        } else if (c == QLatin1Char('\n')) {
            fields.append(field);
            records.append(fields);
            fields.clear();
            field.clear();
            any = false;
        } else if (c != QLatin1Char('\r')) {
            // A carriage return outside quotes never gets here, so lines ending in CR LF read like
            // those ending in LF; inside quotes it is kept.
            field += c;
            any = true;
        }
    }
    if (any) {
        fields.append(field);
        records.append(fields);
    }
    return records;
}

// Whether the server still answers: tells a refused statement from a lost connection.
bool reachable(QSqlDatabase &db)
{
    if (!db.isOpen())
        return false;
    QSqlQuery probe(db);
    return probe.exec(QStringLiteral("SELECT 1"));
}

// Drivers hand the stored UTC time back as a local time without a zone.
QDateTime asUtc(const QVariant &value)
{
    const QDateTime time = value.toDateTime();
    if (!time.isValid())
        return time;
    // Relabels the clock reading as UTC without shifting it: a stored 10:00 stays 10:00, where
    // toUTC would move it by the machine's offset.
    if (time.timeSpec() == Qt::LocalTime)
        return QDateTime(time.date(), time.time(), Qt::UTC);
    return time.toUTC();
}

// Must run on the connection's thread. The statement comes as a member pointer because its dialect
// is taken from the open connection. The result holds either the rows, possibly none, or the error
// as a string.
zel::LogReadResult readRows(QSqlDatabase db, QString (zel::SqlDialect::*statement)() const,
                            const QList<QPair<QString, QVariant>> &bindings)
{
    if (!db.isOpen())
        return NotOpen;
    QSqlQuery query(db);
    // Has to be set before the query runs. The rows are walked once from first to last, so the
    // driver need not cache them.
    query.setForwardOnly(true);
    if (!query.prepare((zel::SqlDialect::forDatabase(db).*statement)()))
        return query.lastError().text();
    for (const auto &[name, value] : bindings)
        query.bindValue(name, value);
    if (!query.exec())
        return query.lastError().text();
    zel::LogRows rows;
    while (query.next()) {
        // Columns are read by position: the statement has to select the id first, the time second
        // and then the three texts.
        rows.append(QVariantList { query.value(0).toLongLong(), asUtc(query.value(1)),
                                   query.value(2).toString(), query.value(3).toString(),
                                   query.value(4).toString() });
    }
    return rows;
}

} // namespace

// What the provider's thread and the connection's thread share; each job holds a shared pointer to
// it. The atomics may be used from both sides, while the queue and the fields after it have no
// lock and rely on the jobs running one after another.
struct DbAuditLogProvider::State
{
    // Set by the destructor: queued reads end without touching the database, queued entries are
    // only taken into the queue.
    std::atomic<bool> closing = false;
    // Logged, and neither written nor dropped.
    std::atomic<int> pending = 0;
    std::atomic<int> limit = DefaultQueueLimit;
    // Connection's thread only.
    QQueue<Entry> queue;
    // Belongs to the entry at the head and goes back to 0 whenever that entry leaves, so that the
    // next one gets its own three tries.
    int headRefusals = 0;
    bool undeliveredRead = false;

    // A full queue drops the new entry, not a waiting one: with a limit of 3 and three waiting,
    // the fourth only reaches the program log. The entry was counted in log, hence the decrement.
    void append(const Entry &entry)
    {
        if (queue.size() >= limit.load()) {
            --pending;
            qCritical().noquote() << "[auditlogprovider] Audit queue full (" << queue.size()
                                  << "entries waiting for the database): dropped the entry of"
                                  << entry.hostTime.toString(Qt::ISODateWithMs) << "by"
                                  << entry.userName << ":" << entry.description;
            return;
        }
        queue.enqueue(entry);
    }

    // True while entries wait for the database.
    bool flush(QSqlDatabase db)
    {
        if (!db.isOpen())
            return !queue.isEmpty();
        // Comes before the loop and runs even with an empty queue, so that the entries of an
        // earlier run are written by this same call, ahead of newer ones.
        readUndelivered();
        while (!queue.isEmpty()) {
            // A reference into the queue, not to be used after dequeue. The entry stays at the
            // head until its insert has succeeded, so a failure loses nothing and keeps the order.
            const Entry &entry = queue.head();
            QSqlQuery query(db);
            bool ok = query.prepare(InsertStatement);
            if (ok) {
                query.bindValue(QStringLiteral(":ts_host_utc"), entry.hostTime);
                query.bindValue(QStringLiteral(":systemid"), entry.systemId);
                query.bindValue(QStringLiteral(":username"), entry.userName);
                query.bindValue(QStringLiteral(":hostname"), entry.hostName);
                query.bindValue(QStringLiteral(":description"), entry.description);
                ok = query.exec();
            }
            if (ok) {
                queue.dequeue();
                headRefusals = 0;
                --pending;
                continue;
            }
            const QSqlError error = query.lastError();
            qWarning().noquote() << "[auditlogprovider]" << databaseText(error);
            // Read before anything else runs on the connection.
            const bool forContent = zel::refusedForContent(query, db);
            // Checked before the refusal is counted, so a connection lost during the insert costs
            // the entry none of its tries. Copies of a QSqlDatabase share one connection, so
            // closing this copy closes it for the next job as well.
            if (!reachable(db)) {
                // Closed, so that the next job reopens it; a lost connection is no refusal.
                db.close();
                return true;
            }
            // A missing table, a read-only database, missing rights: the entry waits, with all
            // behind it, until the cause is gone.
            if (!forContent) {
                // Starts the count again: after two content refusals and then a missing right, the
                // entry has three tries once more.
                headRefusals = 0;
                return true;
            }
            // Refusals 1 and 2 leave the entry at the head for the next flush; the third goes on
            // to set it aside.
            if (++headRefusals < MaxRefusals)
                return true;
            QString fileError;
            const QString line = csvLine(fields(entry));
            if (appendTo(undeliveredFilePath(), { entry }, &fileError)) {
                qCritical().noquote() << "[auditlogprovider] The database refused an audit entry"
                                      << MaxRefusals << "times; it is set aside in"
                                      << undeliveredFilePath() + ":" << line;
            } else {
                qCritical().noquote() << "[auditlogprovider] The database refused an audit entry"
                                      << MaxRefusals << "times and it could not be set aside in"
                                      << undeliveredFilePath() << "(" + fileError + "); it is lost:"
                                      << line;
            }
            // Taken off whether or not the file could be written, because a head that stays would
            // block the entries behind it. The loop then goes on with the next one.
            queue.dequeue();
            headRefusals = 0;
            --pending;
        }
        return false;
    }

    // The order has to match the header line in appendTo and the indexes in readUndelivered.
    static QStringList fields(const Entry &entry)
    {
        return { entry.hostTime.toString(Qt::ISODateWithMs), entry.systemId, entry.userName,
                 entry.hostName, entry.description };
    }

    // Entries that the database could not take go to a local file beside the program log: one
    // that no retry can write, so that it does not hold back the rest for good, and at exit
    // every one still waiting, in a file of its own that the next start writes.
    static bool appendTo(const QString &path, const QList<Entry> &entries, QString *error)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // Only a new or empty file gets the header line; later appends add bare records, so the
        // file still parses as one table.
        const bool fresh = !file.exists() || file.size() == 0;
        QByteArray text;
        if (fresh)
            text = "ts_host_utc,systemid,username,hostname,description\n";
        for (const Entry &entry : entries)
            text += csvLine(fields(entry)).toUtf8() + '\n';
        // QFile buffers its writes, so a full disk may show only at the flush; success needs all
        // three steps.
        if (file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(text) == text.size()
            && file.flush())
            return true;
        *error = file.errorString();
        return false;
    }

    // At the first open: what an earlier run could not write is older than anything logged
    // since, so it goes first.
    void readUndelivered()
    {
        if (undeliveredRead)
            return;
        // Set before the file is tried, so one run reads it at most once; a file that cannot be
        // opened stays for a later start.
        undeliveredRead = true;
        const QString path = pendingFilePath();
        QFile file(path);
        if (!file.exists() || !file.open(QIODevice::ReadOnly))
            return;
        const QList<QStringList> records = csvRecords(QString::fromUtf8(file.readAll()));
        file.close();
        QList<Entry> entries;
        // Record 0 is the header line. A record without exactly five fields is passed over.
        for (qsizetype i = 1; i < records.size(); ++i) {
            const QStringList &r = records.at(i);
            if (r.size() != 5)
                continue;
            entries.append(Entry { QDateTime::fromString(r[0], Qt::ISODateWithMs), r[1], r[2],
                                   r[3], r[4] });
        }
        // Removed before anything is queued, because entries left in the file would be written a
        // second time at the next start. If the removal fails, nothing is queued and the file
        // stays as it is.
        if (!QFile::remove(path))
            return;
        // Goes backwards because each prepend lands in front: A and B from the file and a queued C
        // end up as A, B, C. The queue limit is not applied here.
        for (auto it = entries.crbegin(); it != entries.crend(); ++it)
            queue.prepend(*it);
        // These entries were counted by an earlier run, not by this one, and flush will count each
        // of them off.
        pending += int(entries.size());
        if (!entries.isEmpty()) {
            qInfo().noquote() << "[auditlogprovider]" << entries.size()
                              << "audit entries from" << path << "are written to the database";
        }
    }

    // At exit: every entry still waiting is kept in the local file for the next start.
    void keepForNextStart()
    {
        if (queue.isEmpty())
            return;
        const QList<Entry> entries(queue.cbegin(), queue.cend());
        QString error;
        // Appends instead of replacing: if the database never opened in this run, the file still
        // holds older entries, and the new ones must follow them.
        if (appendTo(pendingFilePath(), entries, &error)) {
            qWarning().noquote() << "[auditlogprovider]" << entries.size()
                                 << "audit entries could not be written to the database; they "
                                    "wait in"
                                 << pendingFilePath() << "and are written at the next start";
        } else {
            qCritical().noquote() << "[auditlogprovider]" << entries.size()
                                  << "audit entries were not written to the database and could "
                                     "not be kept in"
                                  << pendingFilePath() << "(" + error + ")";
        }
        pending -= int(entries.size());
        queue.clear();
    }
};

DbAuditLogProvider::DbAuditLogProvider(QObject *parent, zel::SystemIdProvider *config,
                                       zel::NameRegistry *nameRegistry)
    : AuditLogProvider(parent, config, nameRegistry)
    , m_state(std::make_shared<State>())
    , m_db(this, nullptr)
    , m_retry(this)
{
    connect(&m_db, &zel::DbConnection::connectedChanged, this,
            &DbAuditLogProvider::connectedChangedHandler);
    m_retry.setObjectName(QStringLiteral("retryTimer"));
    m_retry.setInterval(DefaultRetryInterval);
    connect(&m_retry, &QTimer::timeout, this, &DbAuditLogProvider::retry);
}

DbAuditLogProvider::~DbAuditLogProvider()
{
    // A connectedChanged sent while the members are being destroyed would otherwise call retry on
    // a half-destroyed provider.
    disconnect(&m_db, &zel::DbConnection::connectedChanged, this,
               &DbAuditLogProvider::connectedChangedHandler);
    // Set before the job below is handed over, so that log jobs still ahead of it just append and
    // return, which leaves one flush for all of them.
    m_state->closing = true;
    // Runs once the running job has ended and the queued ones have taken their entries: the last
    // try, then what still waits goes to the local file. The connection's destructor waits for it.
    m_db.runOnThread([state = m_state, db = &m_db] {
        // With an empty queue the flush is skipped, so the file of an earlier run is not pulled in
        // during shutdown.
        if (!state->queue.isEmpty())
            state->flush(db->database());
        state->keepForNextStart();
    });
}

void DbAuditLogProvider::log(double time, const QString &userName, const QString &hostName,
                             const QString &description)
{
    // Seconds become whole milliseconds: 1.5 gives 1500. A NaN or infinite time has no integer
    // value and is stored as the epoch itself.
    const qint64 msecs = std::isfinite(time) ? qint64(time * 1000.0) : 0;
    Entry entry { QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC),
                  shortened(systemIdProvider()->systemId(), NameWidth),
                  shortened(userName, NameWidth), shortened(hostName, NameWidth),
                  shortened(description, DescriptionWidth) };
    // Counted before the job is handed over, since the job may already have counted the entry off
    // when runOnThread returns.
    ++m_state->pending;
    QFuture<bool> waits =
            m_db.runOnThread([state = m_state, db = &m_db, entry = std::move(entry)] {
                state->append(entry);
                if (state->closing)
                    return true;
                return state->flush(db->database());
            });
    zel::onFinished(waits, this, [this](bool waiting) { retryWhile(waiting); });
}

// A flush without a new entry, started by the timer and by a new connection. If nothing is left
// waiting, its answer stops the timer.
void DbAuditLogProvider::retry()
{
    QFuture<bool> waits = m_db.runOnThread([state = m_state, db = &m_db] {
        if (state->closing)
            return true;
        return state->flush(db->database());
    });
    zel::onFinished(waits, this, [this](bool waiting) { retryWhile(waiting); });
}

// Keeps the timer running while entries wait. A running timer is left alone, because QTimer::start
// would begin its interval anew and a steady stream of log calls could put the retry off again and
// again.
void DbAuditLogProvider::retryWhile(bool waiting)
{
    if (!waiting)
        m_retry.stop();
    else if (!m_retry.isActive())
        m_retry.start();
}

bool DbAuditLogProvider::retrying() const
{
    return m_retry.isActive();
}

void DbAuditLogProvider::setRetryInterval(int msecs)
{
    m_retry.setInterval(msecs);
}

// Acts only when the connection was gained, without waiting for the next timer tick. This also
// brings in an earlier run's file when nothing has been logged yet.
void DbAuditLogProvider::connectedChangedHandler()
{
    if (m_db.connected())
        retry();
}

QFuture<zel::LogReadResult> DbAuditLogProvider::browseLast(int count)
{
    // Answered at once with a finished future that holds no rows, so a zero or negative count
    // never reaches the database.
    if (count <= 0) {
        QPromise<zel::LogReadResult> none;
        none.start();
        none.addResult(zel::LogRows());
        none.finish();
        return none.future();
    }
    // Runs behind the log jobs handed over earlier, so an entry logged just before has had its
    // first try by the time the rows are read.
    return m_db.runOnThread([state = m_state, db = &m_db, count]() -> zel::LogReadResult {
        if (state->closing)
            return NotOpen;
        return readRows(db->database(), &zel::SqlDialect::selectLastAuditEntries,
                        { { QStringLiteral(":count"), count } });
    });
}

QFuture<zel::LogReadResult> DbAuditLogProvider::browse(qint64 idFrom, qint64 idTo)
{
    return m_db.runOnThread([state = m_state, db = &m_db, idFrom, idTo]() -> zel::LogReadResult {
        if (state->closing)
            return NotOpen;
        return readRows(
            db->database(), &zel::SqlDialect::selectAuditEntryRange,
            { { QStringLiteral(":id_from"), idFrom }, { QStringLiteral(":id_to"), idTo } });
    });
}

void DbAuditLogProvider::createTables()
{
    // An empty string stands for success, anything else is the reason. Entries that were waiting
    // for the missing table are written by the next flush.
    QFuture<QString> outcome = m_db.runOnThread([state = m_state, db = &m_db]() -> QString {
        if (state->closing)
            return NotOpen;
        QSqlDatabase database = db->database();
        if (!database.isOpen())
            return NotOpen;
        QSqlQuery query(database);
        if (query.exec(zel::SqlDialect::forDatabase(database).createAuditLogTable()))
            return QString();
        return databaseText(query.lastError());
    });
    zel::onFinished(outcome, this, [](const QString &error) {
        if (error.isEmpty())
            qInfo() << "[auditlogprovider] Created the table audit_log";
        else
            qWarning().noquote() << "[auditlogprovider] Creating the table audit_log failed:"
                                 << error;
    });
}

// Holds the entries given up after repeated refusals. Unlike the pending file, readUndelivered
// does not take it back in.
QString DbAuditLogProvider::undeliveredFilePath()
{
    return QDir::cleanPath(zel::File::appConfigPath() + QStringLiteral("/audit-undelivered.csv"));
}

QString DbAuditLogProvider::pendingFilePath()
{
    return QDir::cleanPath(zel::File::appConfigPath() + QStringLiteral("/audit-pending.csv"));
}

int DbAuditLogProvider::pendingCount() const
{
    return m_state->pending.load();
}

int DbAuditLogProvider::queueLimit() const
{
    return m_state->limit.load();
}

void DbAuditLogProvider::setQueueLimit(int limit)
{
    // Takes effect at the next append; entries already waiting beyond a lowered limit stay queued.
    m_state->limit = limit;
}

QJsonValue DbAuditLogProvider::toJson(zel::JsonContext *context)
{
    // Builds a context for this one call. The recursion ends after one step, since the local
    // context is not null.
    if (!context) {
        zel::ObjectFactoryRegistry factories;
        zel::JsonContext local(&factories);
        return toJson(&local);
    }
    return QJsonObject { { QStringLiteral("objectName"), objectName() },
                         { QStringLiteral("db"), context->toJson(&m_db) } };
}

void DbAuditLogProvider::fromJson(const QJsonValue &json, zel::JsonContext *context)
{
    // A value that is not an object reads as an empty one: the name becomes empty and the
    // connection is given an undefined value.
    const QJsonObject object = json.toObject();
    setObjectName(object.value(QStringLiteral("objectName")).toString());
    const QJsonValue db = object.value(QStringLiteral("db"));
    if (context)
        context->fromJson(&m_db, db);
    else
        m_db.fromJson(db, nullptr);
}
