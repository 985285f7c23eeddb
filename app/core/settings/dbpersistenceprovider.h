#pragma once

#include "zel/core/param/persistenceprovider.h"
#include "zel/drivers/db/dbconnection.h"

#include <QFuture>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>

#include <memory>

// Keeps persisted parameter values in the SQL table "parameters", one row per (system id,
// parameter name) holding the compact JSON {"raw": value}, in an SQLite file or on a server
// reached through ODBC. All SQL runs on the connection's own thread; the GUI thread never waits.
//
// Stores are coalesced: the newest value per (system id, name) waits in a pending map until the
// next flush job takes the map and writes it in one transaction. Values that could not be written
// because the database was unreachable go back into the map (newer values win) and are retried
// by the next store or load and when the connection comes back; a row the database refuses is
// dropped with a warning naming the parameter. A load flushes first, so it reads what was stored
// before it. Created by type name with the installation's SystemIdProvider (not owned, must
// outlive the provider); owns its connection. GUI thread, except initialize.
class DBPersistenceProvider : public zel::PersistenceProvider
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

    // {"db": the connection's object}
    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

private slots:
    // On the connection's thread, within every successful open.
    void initialize(QSqlDatabase db);

private:
    struct Pending;

    void postFlush();
    void connectedChangedHandler();

    std::shared_ptr<Pending> m_pending;
    zel::DbConnection m_db;
};
