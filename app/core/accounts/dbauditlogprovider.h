#pragma once

#include "app/core/accounts/auditlogprovider.h"
#include "zel/drivers/db/dbconnection.h"

#include <QFuture>
#include <QString>

#include <memory>

// Keeps the audit log in the SQL table "audit_log" (SQL Server or PostgreSQL through ODBC,
// or an SQLite file), on a connection of its own. log never waits: the entry, shortened to the
// column widths, is queued on the connection's thread and written there, oldest first, one
// INSERT per entry; entries that cannot be written yet wait in memory and are written when the
// database can be reached again (next log, or the connection reporting connected). A refusal
// that names the table, the connection or the database (missing table, read-only database)
// keeps the entry at the head until its cause is gone; only an entry the server refuses for its
// own content three times is set aside, with a critical line, in undeliveredFilePath() so that
// it cannot hold back the rest; the queue holds at most queueLimit() entries. Reads return the server's insertion time as UTC.
// Created by type name with the installation's SystemIdProvider (not owned, must outlive the
// provider) and the name registry. GUI thread, except the reads.
class DbAuditLogProvider : public AuditLogProvider
{
    Q_OBJECT
    Q_PROPERTY(zel::DbConnection *db READ db CONSTANT FINAL)

public:
    Q_INVOKABLE DbAuditLogProvider(QObject *parent, zel::SystemIdProvider *config,
                                   zel::NameRegistry *nameRegistry);
    // Lets only the running job end: jobs still queued skip the database. Entries not written
    // by then are lost, with a warning that counts them.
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

    // Entries logged and neither written nor dropped yet.
    int pendingCount() const;
    static constexpr int DefaultQueueLimit = 100000;
    int queueLimit() const;
    // Beyond the limit new entries are dropped with a critical line.
    void setQueueLimit(int limit);

    // {"objectName": ..., "db": the connection's object}
    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

private slots:
    void connectedChangedHandler();

private:
    struct State;

    std::shared_ptr<State> m_state;
    zel::DbConnection m_db;
};
