#include "app/core/settings/sqlrefusal.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <QStringList>
#include <QVariant>

#include <sql.h>
#include <sqlext.h>

namespace zel {

namespace {

// The SQLSTATEs of the last failure of an ODBC statement, read from its handle; empty for
// other drivers.
QStringList odbcStates(const QSqlQuery &query)
{
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    // SQLHANDLE is a void pointer; the meta type may carry either name.
    if (qstrcmp(handle.typeName(), "SQLHANDLE") != 0 && qstrcmp(handle.typeName(), "void*") != 0)
        return {};
    const SQLHANDLE statement = *static_cast<const SQLHANDLE *>(handle.constData());
    QStringList states;
    for (SQLSMALLINT record = 1; statement && record <= 8; ++record) {
        SQLCHAR state[SQL_SQLSTATE_SIZE + 1] = {};
        SQLINTEGER native = 0;
        SQLCHAR text[2] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN result = SQLGetDiagRec(SQL_HANDLE_STMT, statement, record, state, &native,
                                               text, SQLSMALLINT(sizeof text), &length);
        if (result != SQL_SUCCESS && result != SQL_SUCCESS_WITH_INFO)
            break;
        states.append(QString::fromLatin1(reinterpret_cast<const char *>(state)));
    }
    return states;
}

} // namespace

bool refusedForContent(const QSqlQuery &query, const QSqlDatabase &db)
{
    const QSqlError error = query.lastError();
    if (db.driverName() == QLatin1String("QSQLITE")) {
        switch (error.nativeErrorCode().toInt() & 0xff) {
        case 18: // SQLITE_TOOBIG
        case 19: // SQLITE_CONSTRAINT
        case 20: // SQLITE_MISMATCH
        case 25: // SQLITE_RANGE
            return true;
        default:
            return false;
        }
    }
    QStringList states;
    if (db.driverName() == QLatin1String("QODBC"))
        states = odbcStates(query);
    // The PostgreSQL driver reports the SQLSTATE itself.
    if (states.isEmpty() && db.driverName() == QLatin1String("QPSQL"))
        states.append(error.nativeErrorCode());
    for (const QString &state : std::as_const(states)) {
        if (state.startsWith(QLatin1String("22")) || state.startsWith(QLatin1String("23")))
            return true;
    }
    return false;
}

} // namespace zel
