#pragma once

#include "app_core_export.h"

#include "zel/core/param/persistenceprovider.h"
#include "zel/drivers/db/dbconnection.h"

#include <QFuture>
#include <QSqlDatabase>
#include <QTimer>
#include <QString>
#include <QVariant>

#include <memory>

// Keeps persisted parameter values in the SQL table "parameters", one row per (system id,
// parameter name) holding the compact JSON {"raw": value}, in an SQLite file or on a server
// reached through ODBC. All SQL runs on the connection's own thread; the GUI thread never waits.
//
// Stores are coalesced: the newest value per (system id, name) waits in a pending map until the
// next flush job takes the map and writes it in one transaction. Values that could not be written
// for a cause that can pass (database unreachable, disk full, file read-only, database locked or
// busy) go back into the map (newer values win), with one warning per outage, and are retried by
// the next store or load, when the connection comes back and on a timer that runs only while
// values wait; only a row the database refuses for its content is dropped, with a warning naming
// the parameter. At destruction what still waits gets one more try and is then kept in a file
// beside the program log, which the next provider on the same store writes first. A load
// flushes first, so it reads what was stored before it. Created by type name with the installation's SystemIdProvider (not owned, must
// outlive the provider); owns its connection. GUI thread, except initialize.
class APP_CORE_EXPORT DBPersistenceProvider : public zel::PersistenceProvider
{
    Q_OBJECT
    Q_PROPERTY(zel::DbConnection *db READ db CONSTANT)

public:
    Q_INVOKABLE DBPersistenceProvider(QObject *parent, zel::SystemIdProvider *config);
    // Lets the queued jobs end (the pending values get their last chance), then closes the
    // connection.
    ~DBPersistenceProvider() override;

    zel::DbConnection *db() { return &m_db; }

    void storeParameter(const QString &name, const QVariant &value) override;
    QFuture<QVariant> loadParameter(const QString &name) override;

    // Creates the table in the form of the connected server's dialect and logs the outcome.
    Q_INVOKABLE void createTables();

    // Rows written so far (UPDATE and INSERT statements executed), for diagnostics.
    quint64 writeCount() const;
    // Values not written yet: waiting, or taken by a flush that has not ended.
    int pendingCount() const;

    static constexpr int DefaultRetryInterval = 5000;
    // Milliseconds between tries while values wait.
    int retryInterval() const;
    void setRetryInterval(int msecs);
    // Whether the retry timer runs (values wait for the store).
    bool retrying() const;

    // {"db": the connection's object}
    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

private slots:
    // On the connection's thread, within every successful open.
    void initialize(QSqlDatabase db);

private:
    struct Pending;

    void postFlush();
    void retryWhile(bool waiting);
    void connectedChangedHandler();
    // Type, host, port and database: names the file of values kept for the next start.
    QString storeIdentity() const;

    std::shared_ptr<Pending> m_pending;
    zel::DbConnection m_db;
    QTimer m_retry;
};
