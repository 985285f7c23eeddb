/*
 * Builds the SQL texts and bound values for the roles and users tables, runs them, and converts
 * stored columns back to Qt types. A caller picks the dialect with dialectOf, copies a proxy into
 * plain values with RoleValues::from or UserValues::from, asks a LoginSql object for a Statement
 * and passes it to exec. What the helpers write has a counterpart for reading: hashValue with
 * hash, jsonText with jsonObject. The only state is the dialect, which matters just for table
 * definitions and time expressions. Texts refer to values by placeholder, so a name in a text and
 * its entry in the value list must stay identical.
 */
#include "app/core/accounts/loginsql.h"

#include "app/core/accounts/roleproxy.h"
#include "app/core/accounts/userproxy.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QSqlDriver>
#include <QSqlQuery>

namespace {

QVariant text(const QString &value)
{
    return QVariant(value);
}

// A role name of a user: none is NULL, which the foreign key accepts.
QVariant roleValue(const QString &role)
{
    // A QVariant built from a type alone is null but still typed as text, so the driver binds
    // NULL. Both a null and an empty string end here; an empty text bound as it is would be looked
    // up as a role with an empty name.
    return role.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(role);
}

// No password is NULL rather than the hash of an empty text.
QVariant hashValue(const QByteArray &pwhash)
{
    if (pwhash.isEmpty())
        return QVariant(QMetaType::fromType<QString>());
    // Bound as text, since Qt would send a QByteArray as binary data. Latin-1 maps each byte to
    // one character, so hash() gets the same bytes back when it reads the column.
    return QVariant(QString::fromLatin1(pwhash));
}

} // namespace

// Reads the proxy once; later changes to the proxy do not reach the copy. There are no change
// marks for a role, so storeRole writes the full set taken here.
RoleValues RoleValues::from(const RoleProxy &role)
{
    RoleValues values;
    values.name = role.name();
    values.grantPrivileges = role.grantPrivileges();
    values.hardwareConfiguration = role.hardwareConfiguration();
    values.manualControl = role.manualControl();
    values.editPrograms = role.editPrograms();
    values.editDashboard = role.editDashboard();
    values.editUserProfile = role.editUserProfile();
    values.roleData = role.roleData();
    return values;
}

UserValues UserValues::from(const UserProxy &user)
{
    UserValues values;
    values.name = user.name();
    // Still the plain text. storeUser never binds this field: the caller hashes it first and
    // passes the hash as a separate argument.
    values.password = user.password();
    values.role = user.role();
    values.locked = user.locked();
    values.preferences = user.preferences();
    values.forcePwChange = user.forcePwChange();
    values.pwExpires = user.pwExpires();
    values.passwordModified = user.passwordModified();
    values.roleModified = user.roleModified();
    values.lockedModified = user.lockedModified();
    values.preferencesModified = user.preferencesModified();
    values.forcePwChangeModified = user.forcePwChangeModified();
    values.pwExpiresModified = user.pwExpiresModified();
    return values;
}

// Tests the same six marks as storeUser, so false here means that storeUser would return an empty
// text. A new mark has to be added in both places. The name has no mark because it is the key of
// the row, not a column to change.
bool UserValues::anyModified() const
{
    return passwordModified || roleModified || lockedModified || preferencesModified
            || forcePwChangeModified || pwExpiresModified;
}

zel::SqlDialect LoginSql::dialectOf(const QSqlDatabase &db)
{
    // The server type is asked for rather than the driver name, because one driver such as ODBC
    // can stand in front of different servers. A missing driver counts as unknown and takes the
    // default branch.
    const QSqlDriver *driver = db.driver();
    switch (driver ? driver->dbmsType() : QSqlDriver::UnknownDbms) {
    case QSqlDriver::MSSqlServer:
        return zel::SqlDialect(zel::SqlDialect::TSql);
    case QSqlDriver::PostgreSQL:
        return zel::SqlDialect(zel::SqlDialect::PostgreSql);
    case QSqlDriver::SQLite:
        return zel::SqlDialect(zel::SqlDialect::Sqlite);
    default:
        break;
    }
    qInfo().noquote() << "[dbloginprovider] Unknown database server behind driver"
                      << db.driverName() << "- using SQL Server's statements";
    return zel::SqlDialect(zel::SqlDialect::TSql);
}

QStringList LoginSql::createTables() const
{
    // The order matters: users.rolename is a foreign key to roles, so that table has to exist
    // first. These are two separate texts, to be run one after the other.
    return { m_dialect.createLoginRolesTable(), m_dialect.createLoginUsersTable() };
}

// Inserts the name alone; the remaining columns get whatever defaults the table defines. The
// rights are written afterwards with storeRole.
LoginSql::Statement LoginSql::addRole(const QString &name) const
{
    return { QStringLiteral("INSERT INTO roles (rolename) VALUES (:rolename)"),
             { { QStringLiteral(":rolename"), text(name) } } };
}

LoginSql::Statement LoginSql::fetchRole(const QString &name) const
{
    // The column order is the contract for a reader that goes by index: grant_privileges is 0 and
    // role_data is 6. An unknown name is not an SQL error, the result just has no row.
    return { QStringLiteral("SELECT grant_privileges, hardware_config, manual_control, "
                            "edit_programs, edit_dashboard, edit_user_preferences, role_data "
                            "FROM roles WHERE rolename = :rolename"),
             { { QStringLiteral(":rolename"), text(name) } } };
}

LoginSql::Statement LoginSql::fetchRoleNames() const
{
    return { QStringLiteral("SELECT rolename FROM roles"), {} };
}

// Overwrites every right and the role data, whether changed or not, so the values must be
// complete: a flag left at its default of false takes that right away. An unknown name updates no
// row and is still no SQL error.
LoginSql::Statement LoginSql::storeRole(const RoleValues &role) const
{
    const QStringList columns {
        QStringLiteral("grant_privileges = :grant_privileges"),
        QStringLiteral("hardware_config = :hardware_config"),
        QStringLiteral("manual_control = :manual_control"),
        QStringLiteral("edit_programs = :edit_programs"),
        QStringLiteral("edit_dashboard = :edit_dashboard"),
        QStringLiteral("edit_user_preferences = :edit_user_preferences"),
        QStringLiteral("role_data = :role_data"),
        QStringLiteral("ts_change_utc = ") + m_dialect.loginUtcNow(),
    };
    return { QStringLiteral("UPDATE roles SET ") + columns.join(QLatin1Char(','))
                     + QStringLiteral(" WHERE rolename = :rolename"),
             {
                     { QStringLiteral(":grant_privileges"), role.grantPrivileges },
                     { QStringLiteral(":hardware_config"), role.hardwareConfiguration },
                     { QStringLiteral(":manual_control"), role.manualControl },
                     { QStringLiteral(":edit_programs"), role.editPrograms },
                     { QStringLiteral(":edit_dashboard"), role.editDashboard },
                     { QStringLiteral(":edit_user_preferences"), role.editUserProfile },
                     { QStringLiteral(":role_data"), jsonText(role.roleData) },
                     { QStringLiteral(":rolename"), text(role.name) },
             } };
}

LoginSql::Statement LoginSql::removeRole(const QString &name) const
{
    return { QStringLiteral("DELETE FROM roles WHERE rolename = :rolename"),
             { { QStringLiteral(":rolename"), text(name) } } };
}

// An empty hash or role is stored as NULL. Preferences, the password time and the expiry flags are
// not named, so they start with the table's defaults.
LoginSql::Statement LoginSql::addUser(const QString &name, const QByteArray &pwhash,
                                      const QString &role, bool locked) const
{
    return { QStringLiteral("INSERT INTO users (username, pwhash, rolename, locked) "
                            "VALUES (:username, :pwhash, :role, :locked)"),
             {
                     { QStringLiteral(":username"), text(name) },
                     { QStringLiteral(":pwhash"), hashValue(pwhash) },
                     { QStringLiteral(":role"), roleValue(role) },
                     { QStringLiteral(":locked"), locked },
             } };
}

LoginSql::Statement LoginSql::fetchUser(const QString &name) const
{
    // Without the time of the password, so force_pwchange is column 4 and pwexpires column 5; in
    // loginUser they are 5 and 6. Code that reads by index must not mix up the two results.
    return { QStringLiteral("SELECT pwhash, rolename, locked, preferences, force_pwchange, "
                            "pwexpires FROM users WHERE username = :username"),
             { { QStringLiteral(":username"), text(name) } } };
}

// Takes no password: the row comes back for any existing name, and the caller has to compare the
// typed password with pwhash. The time column goes through the dialect because its expression
// differs between servers; utcSeconds turns the value it yields into seconds.
LoginSql::Statement LoginSql::loginUser(const QString &name) const
{
    return { QStringLiteral("SELECT pwhash, rolename, locked, preferences, ")
                     + m_dialect.loginTimeColumn(QStringLiteral("ts_pwhash_utc"))
                     + QStringLiteral(", force_pwchange, pwexpires FROM users "
                                      "WHERE username = :username"),
             { { QStringLiteral(":username"), text(name) } } };
}

LoginSql::Statement LoginSql::fetchUserNames(bool includeLocked) const
{
    // With false the text becomes SELECT username FROM users WHERE locked = 0 ORDER BY username
    // ASC. With true the filter is empty and only a doubled space remains, which SQL ignores.
    const QString filter = includeLocked ? QString() : QStringLiteral("WHERE locked = 0");
    return { QStringLiteral("SELECT username FROM users ") + filter
                     + QStringLiteral(" ORDER BY username ASC"),
             {} };
}

// Collects one assignment per marked column and its value side by side, so that unmarked columns
// keep what another client may have stored meanwhile. With only the lock marked, the text sets
// locked = :locked and ts_change_utc, and the values are :locked and :username.
LoginSql::Statement LoginSql::storeUser(const UserValues &user, const QByteArray &pwhash) const
{
    Statement statement;
    QStringList columns;
    const QString now = m_dialect.loginUtcNow();
    if (user.passwordModified) {
        // The hash and its time change together, so the stored time always belongs to the stored
        // hash. The historic hashes are not touched here; writePassword is the one that shifts
        // them.
        columns << QStringLiteral("pwhash = :pwhash") << QStringLiteral("ts_pwhash_utc = ") + now;
        statement.values.append({ QStringLiteral(":pwhash"), hashValue(pwhash) });
    }
    if (user.roleModified) {
        columns << QStringLiteral("rolename = :rolename");
        statement.values.append({ QStringLiteral(":rolename"), roleValue(user.role) });
    }
    if (user.lockedModified) {
        columns << QStringLiteral("locked = :locked");
        statement.values.append({ QStringLiteral(":locked"), user.locked });
    }
    if (user.preferencesModified) {
        columns << QStringLiteral("preferences = :preferences");
        statement.values.append({ QStringLiteral(":preferences"), jsonText(user.preferences) });
    }
    if (user.forcePwChangeModified) {
        columns << QStringLiteral("force_pwchange = :force_pwchange");
        statement.values.append({ QStringLiteral(":force_pwchange"), user.forcePwChange });
    }
    if (user.pwExpiresModified) {
        columns << QStringLiteral("pwexpires = :pwexpires");
        statement.values.append({ QStringLiteral(":pwexpires"), user.pwExpires });
    }
    // Has to come before ts_change_utc is added, otherwise the list would never be empty and an
    // unchanged user would get a new change time. The caller should test the text before calling
    // exec, because Qt refuses to prepare an empty query.
    if (columns.isEmpty())
        return {};
    columns << QStringLiteral("ts_change_utc = ") + now;
    statement.text = QStringLiteral("UPDATE users SET ") + columns.join(QLatin1Char(','))
            + QStringLiteral(" WHERE username = :username");
    statement.values.append({ QStringLiteral(":username"), text(user.name) });
    return statement;
}

LoginSql::Statement LoginSql::removeUser(const QString &name) const
{
    return { QStringLiteral("DELETE FROM users WHERE username = :username"),
             { { QStringLiteral(":username"), text(name) } } };
}

LoginSql::Statement LoginSql::readPasswords(const QString &name) const
{
    return { QStringLiteral("SELECT pwhash, pwhash_historic1, pwhash_historic2 FROM users "
                            "WHERE username = :username"),
             { { QStringLiteral(":username"), text(name) } } };
}

// All right-hand sides of an UPDATE see the row as it was before, so the hashes shift by one: A
// with history B and C becomes the new hash with history A and B, and C is dropped. The same
// statement clears force_pwchange, so a password cannot be changed while the demand for a change
// stays.
LoginSql::Statement LoginSql::writePassword(const QString &name, const QByteArray &pwhash) const
{
    return { QStringLiteral("UPDATE users SET pwhash_historic2 = pwhash_historic1, "
                            "pwhash_historic1 = pwhash, pwhash = :pwhash, ts_pwhash_utc = ")
                     + m_dialect.loginUtcNow()
                     + QStringLiteral(", force_pwchange = 0 WHERE username = :username"),
             {
                     { QStringLiteral(":pwhash"), hashValue(pwhash) },
                     { QStringLiteral(":username"), text(name) },
             } };
}

bool LoginSql::exec(QSqlQuery &query, const Statement &statement)
{
    // On failure the reason is left in the query's lastError() for the caller. Values are bound by
    // placeholder name, so their place in the list need not match their place in the text.
    if (!query.prepare(statement.text))
        return false;
    for (const auto &[name, value] : statement.values)
        query.bindValue(name, value);
    return query.exec();
}

bool LoginSql::validName(const QString &name)
{
    // size() counts UTF-16 units: 50 plain letters pass and 51 do not, while a character outside
    // the basic plane, such as an emoji, counts as two.
    if (name.isEmpty() || name.size() > 50)
        return false;
    for (const QChar ch : name) {
        if (ch.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// An empty object becomes the text {} and not NULL; jsonObject reads both as an empty object.
QString LoginSql::jsonText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QJsonObject LoginSql::jsonObject(const QVariant &value)
{
    if (value.isNull())
        return {};
    // object() is also empty when the text is valid JSON but holds an array at the top, so the
    // caller cannot tell broken data from no data.
    return QJsonDocument::fromJson(value.toString().toUtf8()).object();
}

QByteArray LoginSql::hash(const QVariant &value)
{
    if (value.isNull())
        return {};
    return value.toString().toLatin1();
}

// Drivers deliver the time either as a date-time or as text, and both are read as UTC whatever the
// machine's time zone is. The result is 0.0 for NULL or for text that cannot be read, which is the
// same as the epoch itself.
double LoginSql::utcSeconds(const QVariant &value)
{
    QDateTime time;
    if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate) {
        const QDateTime read = value.toDateTime();
        // Rebuilt from its date and clock parts instead of converted: the driver may label the
        // value as local time, and a conversion would then shift it by the zone's offset.
        time = QDateTime(read.date(), read.time(), Qt::UTC);
    } else {
        // "2026-03-29T02:30:00.123Z" (SQLite) or "2026-03-29 02:30:00.123456" (PostgreSQL).
        // Date and time are read apart: a local date-time would move out of a DST gap.
        const QString iso = value.toString().trimmed();
        // The date takes positions 0 to 9 and the separator position 10, so the clock starts at
        // 11. For the SQLite example this leaves 02:30:00.123Z, and the Z is cut off because the
        // clock is parsed as a bare time.
        QString clock = iso.mid(11);
        if (clock.endsWith(QLatin1Char('Z')))
            clock.chop(1);
        const QDate date = QDate::fromString(iso.left(10), Qt::ISODate);
        const QTime timeOfDay = QTime::fromString(clock, Qt::ISODateWithMs);
        // The size test guards at(10). A text with only a date, 10 characters long, leaves the
        // time invalid and gives 0.0.
        if (iso.size() > 10 && (iso.at(10) == QLatin1Char('T') || iso.at(10) == QLatin1Char(' ')))
            time = QDateTime(date, timeOfDay, Qt::UTC);
    }
    if (!time.isValid())
        return 0.0;
    // Milliseconds to seconds, with the fraction kept: 1500 becomes 1.5.
    return double(time.toMSecsSinceEpoch()) * 0.001;
}
