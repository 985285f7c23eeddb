#pragma once

#include "app_core_export.h"

#include "app/core/accounts/auditlogprovider.h"
#include "zel/drivers/db/dbconnection.h"

#include <QFuture>
#include <QString>
#include <QTimer>

#include <memory>

// Keeps the audit log in the SQL table "audit_log" (SQL Server or PostgreSQL through ODBC,
// or an SQLite file), on a connection of its own. log never waits: the entry, shortened to the
// column widths, is queued on the connection's thread and written there, oldest first, one
// INSERT per entry; entries that cannot be written yet wait in memory and are written when the
// database can be reached again (next log, the connection reporting connected, or the retry
// timer, which runs only while entries wait). A refusal
// that names the table, the connection or the database (missing table, read-only database)
// keeps the entry at the head until its cause is gone; only an entry the server refuses for its
// own content three times is set aside, with a critical line, in undeliveredFilePath() so that
// it cannot hold back the rest; the queue holds at most queueLimit() entries. Reads return the server's insertion time as UTC.
// Created by type name with the installation's SystemIdProvider (not owned, must outlive the
// provider) and the name registry. GUI thread, except the reads.
class APP_CORE_EXPORT DbAuditLogProvider : public AuditLogProvider
{
    Q_OBJECT
    Q_PROPERTY(zel::DbConnection *db READ db CONSTANT FINAL)

public:
    Q_INVOKABLE DbAuditLogProvider(QObject *parent, zel::SystemIdProvider *config,
                                   zel::NameRegistry *nameRegistry);
    // Lets the running job end; queued entries join the queue without touching the database.
    // Then one last try, and what is still not written goes to pendingFilePath(), with a
    // warning that counts the entries; the next provider that opens its database writes that
    // file's entries first and removes it.
    ~DbAuditLogProvider() override;

    zel::DbConnection *db() { return &m_db; }

    void log(double time, const QString &userName, const QString &hostName,
             const QString &description) override;
    QFuture<zel::LogReadResult> browseLast(int count) override;
    QFuture<zel::LogReadResult> browse(qint64 idFrom, qint64 idTo) override;

    // Creates the table in the form of the connected server's dialect and logs the outcome.
    Q_INVOKABLE void createTables();

    // "audit-undelivered.csv" beside the program log: a header line, then one CSV line per
    // entry set aside (ts_host_utc, systemid, username, hostname, description).
    static QString undeliveredFilePath();
    // "audit-pending.csv" in the same place and form: the entries still waiting at exit, which
    // the next provider to open its database writes first.
    static QString pendingFilePath();

    // Entries logged and neither written nor dropped yet.
    int pendingCount() const;
    static constexpr int DefaultQueueLimit = 100000;
    int queueLimit() const;
    // Beyond the limit new entries are dropped with a critical line.
    void setQueueLimit(int limit);

    static constexpr int DefaultRetryInterval = 5000;
    void setRetryInterval(int msecs);
    // Whether the retry timer runs (entries wait for the database).
    bool retrying() const;

    // {"objectName": ..., "db": the connection's object}
    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

private slots:
    void connectedChangedHandler();
    void retry();

private:
    struct State;

    void retryWhile(bool waiting);

    std::shared_ptr<State> m_state;
    zel::DbConnection m_db;
    QTimer m_retry;
};
