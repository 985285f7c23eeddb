#pragma once

#include "app_core_export.h"

#include "zel/drivers/db/sqldialect.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>

class QSqlQuery;
class RoleProxy;
class UserProxy;

// A role as the SQL login provider stores it: plain values, safe to carry to another thread.
struct APP_CORE_EXPORT RoleValues
{
    QString name;
    bool grantPrivileges = false;
    bool hardwareConfiguration = false;
    bool manualControl = false;
    bool editPrograms = false;
    bool editDashboard = false;
    bool editUserProfile = false;
    QJsonObject roleData;

    static RoleValues from(const RoleProxy &role);
};

// A user as the SQL login provider stores it, with the proxy's change marks; `password` is the
// typed plain password (hashed on the database thread).
struct APP_CORE_EXPORT UserValues
{
    QString name;
    QString password;
    QString role;
    bool locked = false;
    QJsonObject preferences;
    bool forcePwChange = false;
    bool pwExpires = true;
    bool passwordModified = false;
    bool roleModified = false;
    bool lockedModified = false;
    bool preferencesModified = false;
    bool forcePwChangeModified = false;
    bool pwExpiresModified = false;

    static UserValues from(const UserProxy &user);
    bool anyModified() const;
};

// The statements of the SQL login provider in one dialect, each with the values it binds. Pure:
// no database is touched, so every text can be checked without a server. The texts hold no
// caller data; names, hashes, flags and JSON travel only as bound values. SQL Server gets the
// T-SQL texts; PostgreSQL and SQLite differ only in table definitions and time expressions.
class APP_CORE_EXPORT LoginSql
{
public:
    struct Statement
    {
        QString text;
        // In the order they are bound.
        QList<QPair<QString, QVariant>> values;
    };

    explicit LoginSql(zel::SqlDialect dialect)
        : m_dialect(dialect)
    {
    }

    // The dialect of an open database from its driver's dbmsType(); any other server gets the
    // SQL Server texts, with an info line.
    static zel::SqlDialect dialectOf(const QSqlDatabase &db);

    // roles first, then users.
    QStringList createTables() const;

    Statement addRole(const QString &name) const;
    Statement fetchRole(const QString &name) const;
    Statement fetchRoleNames() const;
    Statement storeRole(const RoleValues &role) const;
    Statement removeRole(const QString &name) const;

    Statement addUser(const QString &name, const QByteArray &pwhash, const QString &role,
                      bool locked) const;
    Statement fetchUser(const QString &name) const;
    Statement loginUser(const QString &name) const;
    Statement fetchUserNames(bool includeLocked) const;
    // Only the marked columns; empty text when nothing is marked. `pwhash` is the hash of the
    // new password when the password is marked.
    Statement storeUser(const UserValues &user, const QByteArray &pwhash) const;
    Statement removeUser(const QString &name) const;
    Statement readPasswords(const QString &name) const;
    Statement writePassword(const QString &name, const QByteArray &pwhash) const;

    // Prepares, binds and runs the statement on `query`.
    static bool exec(QSqlQuery &query, const Statement &statement);

    // Whether a name may be stored: 1 to 50 characters, none of them a control character.
    static bool validName(const QString &name);
    static QString jsonText(const QJsonObject &object);
    // NULL, empty or unparsable text: an empty object.
    static QJsonObject jsonObject(const QVariant &value);
    // NULL: empty.
    static QByteArray hash(const QVariant &value);
    // Seconds since the epoch of a stored UTC time (a date-time taken as UTC, or ISO text).
    static double utcSeconds(const QVariant &value);

private:
    zel::SqlDialect m_dialect;
};
