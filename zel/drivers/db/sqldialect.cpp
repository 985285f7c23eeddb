/*
 * Chooses SQL texts by database server. forDatabase() turns the server type the driver reports
 * into a kind, and each text method switches on that kind, with the T-SQL text as the return after
 * the switch. prepareConnection() runs a statement only for SQLite; for the other kinds it
 * succeeds at once.
 */
#include "zel/drivers/db/sqldialect.h"

#include <QLoggingCategory>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

namespace zel {

namespace {
Q_LOGGING_CATEGORY(lcDialect, "zel.drivers.db")
}

SqlDialect SqlDialect::forDatabase(const QSqlDatabase &db)
{
    const QSqlDriver *driver = db.driver();
    // A database without a driver counts as unknown, so it takes the default path: a warning, then
    // T-SQL.
    switch (driver ? driver->dbmsType() : QSqlDriver::UnknownDbms) {
    case QSqlDriver::MSSqlServer:
        return SqlDialect(TSql);
    case QSqlDriver::PostgreSQL:
        return SqlDialect(PostgreSql);
    case QSqlDriver::SQLite:
        return SqlDialect(Sqlite);
    default:
        break;
    }
    qCWarning(lcDialect).noquote() << "[db] Unknown database server behind driver"
                                   << db.driverName() << "- using SQL Server's statements";
    return SqlDialect(TSql);
}

bool SqlDialect::prepareConnection(QSqlDatabase db, QString *error) const
{
    if (m_kind != Sqlite)
        return true;
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("PRAGMA foreign_keys = ON")))
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

QString SqlDialect::createParametersTable() const
{
    switch (m_kind) {
    case PostgreSql:
        return QStringLiteral("CREATE TABLE parameters (systemid varchar(50) NOT NULL, "
                              "name varchar(50) NOT NULL, data text NULL, "
                              "PRIMARY KEY (systemid, name))");
    case Sqlite:
        return QStringLiteral("CREATE TABLE parameters (systemid TEXT NOT NULL, "
                              "name TEXT NOT NULL, data TEXT NULL, "
                              "PRIMARY KEY (systemid, name))");
    case TSql:
        break;
    }
    return QStringLiteral("CREATE TABLE [parameters] ([systemid] [nvarchar](50) NOT NULL, "
                          "[name] [nvarchar](50) NOT NULL, [data] [nvarchar](max) NULL, "
                          "PRIMARY KEY ([systemid], [name]))");
}

// The PostgreSQL and SQL Server expressions give a timestamp without a zone; SQLite's gives text
// with milliseconds and a trailing Z. PostgreSQL's now() stays the same throughout a transaction.
QString SqlDialect::currentUtcTime() const
{
    switch (m_kind) {
    case PostgreSql:
        return QStringLiteral("(now() AT TIME ZONE 'utc')");
    case Sqlite:
        return QStringLiteral("strftime('%Y-%m-%dT%H:%M:%fZ','now')");
    case TSql:
        break;
    }
    return QStringLiteral("sysutcdatetime()");
}

} // namespace zel
