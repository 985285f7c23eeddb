#pragma once

#include "zel_drivers_export.h"

#include <QSqlDatabase>
#include <QString>

namespace zel {

// The SQL texts that differ between the database servers the system talks to: table
// definitions and the current UTC time. SQL Server (and any ODBC server the system does not
// know) gets T-SQL, PostgreSQL through ODBC its own forms, SQLite its own; every other statement
// is shared and lives with its user. Caller data never enters these texts: it travels as bound
// values. Plain value type, safe on any thread.
class ZEL_DRIVERS_EXPORT SqlDialect
{
public:
    enum Kind {
        TSql,
        PostgreSql,
        Sqlite,
    };

    explicit SqlDialect(Kind kind = TSql)
        : m_kind(kind)
    {
    }

    // The dialect of an open database, from the server its driver reports. An unknown server
    // gets T-SQL, with a warning.
    static SqlDialect forDatabase(const QSqlDatabase &db);

    Kind kind() const { return m_kind; }

    // Runs what a fresh connection of this dialect needs before any other statement (SQLite:
    // foreign keys on). False, with the database's error, when that fails.
    bool prepareConnection(QSqlDatabase db, QString *error = nullptr) const;

    // The table of persisted parameter values: (systemid, name) -> data.
    QString createParametersTable() const;
    // An SQL expression for the server's current time in UTC.
    QString currentUtcTime() const;

    // The audit log table: server-numbered ids (never reused), the server's insertion time in
    // UTC, and the host's time stamp, host name, system id, user name and description.
    QString createAuditLogTable() const;
    // The newest :count audit entries (id, creation time, system id, user name, description),
    // oldest first.
    QString selectLastAuditEntries() const;
    // The audit entries with :id_from <= id < :id_to, in ascending id order.
    QString selectAuditEntryRange() const;

    // The login tables: `roles`, then `users`, whose rolename refers to it (FK_users_roles).
    QString createLoginRolesTable() const;
    QString createLoginUsersTable() const;
    // The current UTC time as the login statements write it into a time column.
    QString loginUtcNow() const;
    // A SELECT item that reads the time column `column` in a form that survives the driver:
    // PostgreSQL's timestamps come through ODBC as local times, which a daylight-saving gap
    // would shift, so there they are read as text.
    QString loginTimeColumn(const QString &column) const;

private:
    Kind m_kind;
};

} // namespace zel
