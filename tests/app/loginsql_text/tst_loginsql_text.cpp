// The statements of the SQL login provider as texts with their bound names, per dialect: the
// exact T-SQL texts (no SQL Server runs here), the PostgreSQL and SQLite forms, the column lists
// built from change marks, and the value encodings.

#include "app/core/accounts/loginsql.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTest>

using zel::SqlDialect;

// LoginSql is asked for its statements and their texts and bound names are compared; no database
// is opened. A statement carries its text and an ordered list of name and value pairs, which the
// two helpers below read. The T-SQL texts are compared whole, the other dialects mostly by the
// parts in which they differ, and the last cases cover name checks and the decoding of stored
// values. The time cases depend on the time zone that main sets before the application object
// exists. The declaration here lets a statement travel as a column of test data.
Q_DECLARE_METATYPE(LoginSql::Statement)

namespace {

// Names come in the order they were bound, repeats included, so a comparison checks order and
// number as well as spelling.
QStringList boundNames(const LoginSql::Statement &statement)
{
    QStringList result;
    for (const auto &value : statement.values)
        result << value.first;
    return result;
}

// Gives the value of the first pair with this name.
QVariant bound(const LoginSql::Statement &statement, const QString &name)
{
    for (const auto &value : statement.values) {
        if (value.first == name)
            return value.second;
    }
    // A name that was never bound gives a text and not an empty variant. Otherwise the isNull
    // checks in boundValues would pass for a value that is missing altogether.
    return QStringLiteral("<unbound>");
}

} // namespace

class tst_LoginSqlText : public QObject
{
    Q_OBJECT

private slots:
    // The statements are built here, while the table is filled; the test function only compares
    // them with the text and names beside them.
    void tsqlStatements_data()
    {
        QTest::addColumn<LoginSql::Statement>("statement");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("bound");
        const LoginSql sql { SqlDialect(SqlDialect::TSql) };
        // Only the name is set. The flags keep their defaults, as the text and the bound names do
        // not depend on their values.
        RoleValues role;
        role.name = QStringLiteral("op");

        QTest::newRow("addRole") << sql.addRole("op")
                                 << "INSERT INTO roles (rolename) VALUES (:rolename)"
                                 << QStringList { ":rolename" };
        QTest::newRow("fetchRole")
                << sql.fetchRole("op")
                << "SELECT grant_privileges, hardware_config, manual_control, edit_programs, "
                   "edit_dashboard, edit_user_preferences, role_data FROM roles WHERE rolename = "
                   ":rolename"
                << QStringList { ":rolename" };
        QTest::newRow("fetchRoleNames") << sql.fetchRoleNames() << "SELECT rolename FROM roles"
                                        << QStringList();
        // Assignments are joined by a bare comma and the key is bound last, after the columns. The
        // change time is set by the server's clock in the text, so it has no bound name.
        QTest::newRow("storeRole")
                << sql.storeRole(role)
                << "UPDATE roles SET grant_privileges = :grant_privileges,hardware_config = "
                   ":hardware_config,manual_control = :manual_control,edit_programs = "
                   ":edit_programs,edit_dashboard = :edit_dashboard,edit_user_preferences = "
                   ":edit_user_preferences,role_data = :role_data,ts_change_utc = "
                   "SYSUTCDATETIME() WHERE rolename = :rolename"
                << QStringList { ":grant_privileges", ":hardware_config", ":manual_control",
                                 ":edit_programs", ":edit_dashboard", ":edit_user_preferences",
                                 ":role_data", ":rolename" };
        QTest::newRow("removeRole") << sql.removeRole("op")
                                    << "DELETE FROM roles WHERE rolename = :rolename"
                                    << QStringList { ":rolename" };
        // The placeholder for the role is ":role" here, although the column is rolename and
        // storeUser binds ":rolename". Code that looks values up by name has to follow the
        // statement.
        QTest::newRow("addUser")
                << sql.addUser("bob", "$2b$x", "op", false)
                << "INSERT INTO users (username, pwhash, rolename, locked) VALUES (:username, "
                   ":pwhash, :role, :locked)"
                << QStringList { ":username", ":pwhash", ":role", ":locked" };
        QTest::newRow("fetchUser")
                << sql.fetchUser("bob")
                << "SELECT pwhash, rolename, locked, preferences, force_pwchange, pwexpires FROM "
                   "users WHERE username = :username"
                << QStringList { ":username" };
        // Reads what fetchUser reads plus the time of the password, which stands in the middle of
        // the list: columns from force_pwchange on lie one place further than in fetchUser.
        QTest::newRow("loginUser")
                << sql.loginUser("bob")
                << "SELECT pwhash, rolename, locked, preferences, ts_pwhash_utc, force_pwchange, "
                   "pwexpires FROM users WHERE username = :username"
                << QStringList { ":username" };
        QTest::newRow("fetchUserNames unlocked")
                << sql.fetchUserNames(false)
                << "SELECT username FROM users WHERE locked = 0 ORDER BY username ASC"
                << QStringList();
        // The two blanks mark the place of the left-out condition on locked. The text is compared
        // exactly, so both belong to it.
        QTest::newRow("fetchUserNames all")
                << sql.fetchUserNames(true) << "SELECT username FROM users  ORDER BY username ASC"
                << QStringList();
        QTest::newRow("removeUser") << sql.removeUser("bob")
                                    << "DELETE FROM users WHERE username = :username"
                                    << QStringList { ":username" };
        QTest::newRow("changePassword read")
                << sql.readPasswords("bob")
                << "SELECT pwhash, pwhash_historic1, pwhash_historic2 FROM users WHERE username "
                   "= :username"
                << QStringList { ":username" };
        // The right-hand sides of an UPDATE read the row as it was before. With hash A and history
        // B, C, writing N leaves N and history A, B; C drops out. The same statement clears the
        // forced change.
        QTest::newRow("changePassword write")
                << sql.writePassword("bob", "$2b$x")
                << "UPDATE users SET pwhash_historic2 = pwhash_historic1, pwhash_historic1 = "
                   "pwhash, pwhash = :pwhash, ts_pwhash_utc = SYSUTCDATETIME(), force_pwchange "
                   "= 0 WHERE username = :username"
                << QStringList { ":pwhash", ":username" };
    }

    // The fetched list "bound" hides the helper function of that name inside this function, so
    // only boundNames can be called here.
    void tsqlStatements()
    {
        QFETCH(LoginSql::Statement, statement);
        QFETCH(QString, text);
        QFETCH(QStringList, bound);
        QCOMPARE(statement.text, text);
        QCOMPARE(boundNames(statement), bound);
    }

    // Each table is compared as one whole text, line breaks included, so a changed type, default
    // or column order shows at once.
    void tsqlTables()
    {
        const QStringList tables = LoginSql(SqlDialect(SqlDialect::TSql)).createTables();
        QCOMPARE(tables.size(), 2);
        // The roles table comes first because the users table refers to it; run in the other
        // order, the foreign key would name a table that does not exist yet. The 50 characters of
        // rolename are also the limit that names() checks.
        QCOMPARE(tables.at(0),
                 "CREATE TABLE [roles](\n"
                 "[rolename] [nvarchar](50) NOT NULL,\n"
                 "[grant_privileges] [bit] NULL,\n"
                 "[hardware_config] [bit] NULL,\n"
                 "[manual_control] [bit] NULL,\n"
                 "[edit_programs] [bit] NULL,\n"
                 "[edit_dashboard] [bit] NULL,\n"
                 "[edit_user_preferences] [bit] NULL,\n"
                 "[role_data] [nvarchar](max) NULL,\n"
                 "[ts_change_utc] [datetime2](7) NULL DEFAULT (sysutcdatetime()),\n"
                 "[ts_create_utc] [datetime2](7) NULL DEFAULT (sysutcdatetime()),\n"
                 "PRIMARY KEY ([rolename])\n"
                 ")");
        // The role name may be NULL, which is how a user without a role is stored; a name that is
        // given has to exist in roles.
        QCOMPARE(tables.at(1),
                 "CREATE TABLE [users](\n"
                 "[username] [nvarchar](50) NOT NULL,\n"
                 "[rolename] [nvarchar](50) NULL,\n"
                 "[pwhash] [varchar](100) NULL,\n"
                 "[pwhash_historic1] [varchar](100) NULL,\n"
                 "[pwhash_historic2] [varchar](100) NULL,\n"
                 "[locked] [bit] NOT NULL DEFAULT (0),\n"
                 "[force_pwchange] [bit] NULL DEFAULT (1),\n"
                 "[pwexpires] [bit] NULL DEFAULT (1),\n"
                 "[preferences] [nvarchar](max) NULL,\n"
                 "[ts_create_utc] [datetime2](7) NOT NULL DEFAULT (sysutcdatetime()),\n"
                 "[ts_change_utc] [datetime2](7) NOT NULL DEFAULT (sysutcdatetime()),\n"
                 "[ts_pwhash_utc] [datetime2](7) NOT NULL DEFAULT (sysutcdatetime()),\n"
                 "PRIMARY KEY ([username]),\n"
                 "CONSTRAINT [FK_users_roles] FOREIGN KEY([rolename]) REFERENCES [roles] "
                 "([rolename])\n"
                 ")");
    }

    // For these dialects the rows list fragments of the CREATE statements, chosen where types,
    // quoting or time expressions differ, and not whole tables.
    void otherDialects_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QStringList>("tableParts");
        QTest::addColumn<QString>("loginTime");
        // The expression for the present time has parentheses of its own and DEFAULT adds a pair,
        // hence the doubled ones in the fragment. The login time is cast to text, the form that
        // utcTimes parses for PostgreSQL.
        QTest::newRow("PostgreSQL")
                << int(SqlDialect::PostgreSql) << "(now() AT TIME ZONE 'utc')"
                << QStringList { "CREATE TABLE roles(\nrolename varchar(50) NOT NULL,\n",
                                 "grant_privileges smallint NULL,\n", "role_data text NULL,\n",
                                 "ts_change_utc timestamp(6) NULL DEFAULT ((now() AT TIME ZONE "
                                 "'utc')),\n",
                                 "pwhash varchar(100) NULL,\n",
                                 "locked smallint NOT NULL DEFAULT (0),\n",
                                 "PRIMARY KEY (username),\nCONSTRAINT FK_users_roles FOREIGN "
                                 "KEY (rolename) REFERENCES roles (rolename)\n)" }
                << "CAST(ts_pwhash_utc AS text)";
        // Times are stored as ISO text with milliseconds and a closing Z, so loginUser can select
        // the column without a cast.
        QTest::newRow("SQLite")
                << int(SqlDialect::Sqlite) << "strftime('%Y-%m-%dT%H:%M:%fZ','now')"
                << QStringList { "CREATE TABLE roles(\nrolename TEXT NOT NULL,\n",
                                 "grant_privileges INTEGER NULL,\n", "role_data TEXT NULL,\n",
                                 "ts_pwhash_utc TEXT NOT NULL DEFAULT "
                                 "(strftime('%Y-%m-%dT%H:%M:%fZ','now')),\n",
                                 "locked INTEGER NOT NULL DEFAULT (0),\n",
                                 "CONSTRAINT FK_users_roles FOREIGN KEY (rolename) REFERENCES "
                                 "roles (rolename)\n)" }
                << "ts_pwhash_utc";
    }

    // One LoginSql per dialect answers for the table, password, role and login statements, so a
    // dialect that is right in one and wrong in another still fails.
    void otherDialects()
    {
        QFETCH(int, kind);
        QFETCH(QString, now);
        QFETCH(QStringList, tableParts);
        QFETCH(QString, loginTime);
        const LoginSql sql { SqlDialect(SqlDialect::Kind(kind)) };
        // Both tables are joined into one text, so a fragment may come from either.
        const QString tables = sql.createTables().join(QLatin1Char('\n'));
        for (const QString &part : tableParts)
            QVERIFY2(tables.contains(part), qPrintable(part));
        // Square brackets quote names in T-SQL only; one left over here would be a T-SQL text that
        // slipped through.
        QVERIFY(!tables.contains(QLatin1Char('[')));
        // The comma after the time is part of the check: the expression must end there, with the
        // next assignment following.
        QVERIFY(sql.writePassword("bob", "h").text.contains("ts_pwhash_utc = " + now + ","));
        // Default role values are enough, since only the end of the text matters: the change time
        // comes last, directly before the condition.
        QVERIFY(sql.storeRole({}).text.endsWith(",ts_change_utc = " + now
                                               + " WHERE rolename = :rolename"));
        QCOMPARE(sql.loginUser("bob").text,
                 "SELECT pwhash, rolename, locked, preferences, " + loginTime
                         + ", force_pwchange, pwexpires FROM users WHERE username = :username");
        // Shared texts stay as SQL Server has them.
        QCOMPARE(sql.fetchUserNames(true).text,
                 "SELECT username FROM users  ORDER BY username ASC");
    }

    // Marks are given in any order, but the statement has a fixed column order, so the last two
    // rows list them differently from the expected text.
    void storeUserColumns_data()
    {
        QTest::addColumn<QStringList>("marks");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("bound");
        // Without a mark there is no statement at all: text and bound names are empty, and not
        // even the change time is written.
        QTest::newRow("nothing") << QStringList() << QString() << QStringList();
        QTest::newRow("locked only")
                << QStringList { "locked" }
                << "UPDATE users SET locked = :locked,ts_change_utc = SYSUTCDATETIME() WHERE "
                   "username = :username"
                << QStringList { ":locked", ":username" };
        // A password mark writes two columns, the hash and its time. Only the hash is bound, so
        // the three names stand for five pieces of SQL: two bound columns, two times and the
        // condition.
        QTest::newRow("password and preferences")
                << QStringList { "preferences", "password" }
                << "UPDATE users SET pwhash = :pwhash,ts_pwhash_utc = SYSUTCDATETIME(),"
                   "preferences = :preferences,ts_change_utc = SYSUTCDATETIME() WHERE username "
                   "= :username"
                << QStringList { ":pwhash", ":preferences", ":username" };
        // Here force_pwchange is written from a bound value, unlike writePassword, which sets it
        // to 0 in its text.
        QTest::newRow("all")
                << QStringList { "pwExpires", "forcePwChange", "preferences", "locked", "role",
                                 "password" }
                << "UPDATE users SET pwhash = :pwhash,ts_pwhash_utc = SYSUTCDATETIME(),rolename "
                   "= :rolename,locked = :locked,preferences = :preferences,force_pwchange = "
                   ":force_pwchange,pwexpires = :pwexpires,ts_change_utc = SYSUTCDATETIME() "
                   "WHERE username = :username"
                << QStringList { ":pwhash", ":rolename", ":locked", ":preferences",
                                 ":force_pwchange", ":pwexpires", ":username" };
    }

    // Turns the list of marks into flags and lets storeUser choose the columns from them. Values
    // without a mark stay out, even when they are filled.
    void storeUserColumns()
    {
        QFETCH(QStringList, marks);
        QFETCH(QString, text);
        QFETCH(QStringList, bound);
        UserValues user;
        user.name = QStringLiteral("bob");
        user.passwordModified = marks.contains("password");
        user.roleModified = marks.contains("role");
        user.lockedModified = marks.contains("locked");
        user.preferencesModified = marks.contains("preferences");
        user.forcePwChangeModified = marks.contains("forcePwChange");
        user.pwExpiresModified = marks.contains("pwExpires");
        // Each row is also checked against anyModified. In "locked only" a single flag is set, so
        // the answer must not depend on the password or preferences.
        QCOMPARE(user.anyModified(), !marks.isEmpty());
        // The hash is an argument of its own and is passed in every row; without the password mark
        // it must appear neither in the text nor among the bound names.
        const LoginSql::Statement statement =
                LoginSql(SqlDialect(SqlDialect::TSql)).storeUser(user, "$2b$h");
        QCOMPARE(statement.text, text);
        QCOMPARE(boundNames(statement), bound);
    }

    // Names, hashes, flags and JSON only ever travel as bound values, in their encodings.
    void boundValues()
    {
        const LoginSql sql { SqlDialect(SqlDialect::PostgreSql) };
        // Put into the text between quotes, this name would close the literal and begin a
        // statement of its own.
        const QString hostile = QStringLiteral("x'); DROP TABLE users; --");
        for (const LoginSql::Statement &statement :
             { sql.addUser(hostile, "$2b$h", hostile, true), sql.fetchUser(hostile),
               sql.removeRole(hostile), sql.readPasswords(hostile) }) {
            QVERIFY(!statement.text.contains(QLatin1String("DROP")));
        }
        // The hash ends in the single byte 0xE9, which is not valid UTF-8 alone. It is expected as
        // U+00E9, so each byte becomes the character with the same number.
        const LoginSql::Statement add = sql.addUser("bob", "$2b$\xe9", QString(), true);
        // Flags are bound as bool, also for PostgreSQL, whose columns are smallint.
        QCOMPARE(bound(add, ":locked"), QVariant(true));
        QCOMPARE(bound(add, ":pwhash"), QVariant(QStringLiteral("$2b$\u00e9")));
        // No role and no password are NULL.
        QVERIFY(bound(add, ":role").isNull());
        // An empty hash is bound as NULL and not as an empty text.
        QVERIFY(bound(sql.addUser("bob", QByteArray(), "op", false), ":pwhash").isNull());

        RoleValues role;
        role.name = QStringLiteral("op");
        role.manualControl = true;
        role.roleData = QJsonObject { { "näme", 1 } };
        const LoginSql::Statement store = sql.storeRole(role);
        QCOMPARE(bound(store, ":manual_control"), QVariant(true));
        QCOMPARE(bound(store, ":grant_privileges"), QVariant(false));
        // The JSON is bound as compact text, without blanks or line breaks, and the letter outside
        // ASCII stays a letter instead of an escape.
        QCOMPARE(bound(store, ":role_data"), QVariant(QStringLiteral("{\"näme\":1}")));
    }

    // The rows stand on both sides of each rule: 50 characters pass and 51 fail, a blank is
    // allowed, control characters are not.
    void names_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "bob" << true;
        QTest::newRow("blank inside") << "Bob Smith" << true;
        QTest::newRow("50 characters") << QString(50, 'a') << true;
        QTest::newRow("51 characters") << QString(51, 'a') << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("newline") << "bo\nb" << false;
        // The length of 4 is needed: without it the text would end at the zero byte, leaving the
        // valid name "bo".
        QTest::newRow("nul") << QString::fromUtf8("bo\0b", 4) << false;
        QTest::newRow("delete") << "bob\x7f" << false;
    }

    void names()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        QCOMPARE(LoginSql::validName(name), valid);
    }

    // The counterpart of boundValues: what a query returns is turned back into JSON objects and
    // hash bytes.
    void readEncodings()
    {
        QCOMPARE(LoginSql::jsonObject(QVariant(QStringLiteral("{\"a\":[1]}"))),
                 (QJsonObject { { "a", QJsonArray { 1 } } }));
        // NULL, an empty text, JSON cut short and JSON that is an array all read as an empty
        // object, so callers get no error for a damaged column.
        for (const QVariant &broken :
             { QVariant(), QVariant(QString()), QVariant(QStringLiteral("{\"a\":")),
               QVariant(QStringLiteral("[1]")) }) {
            QCOMPARE(LoginSql::jsonObject(broken), QJsonObject());
        }
        // A null variant that still has the type QString; it must give an empty hash.
        QCOMPARE(LoginSql::hash(QVariant(QMetaType::fromType<QString>())), QByteArray());
        // The reverse of the binding above: U+00E9 becomes the byte 0xE9 again, so a hash survives
        // storing and reading byte for byte.
        QCOMPARE(LoginSql::hash(QVariant(QStringLiteral("$2b$\u00e9"))), QByteArray("$2b$\xe9"));
    }

    // Stored times are UTC whatever the local zone, also inside its daylight-saving gap.
    void utcTimes_data()
    {
        // The column is a QVariant because a stored time may arrive as text or as a QDateTime, and
        // utcSeconds takes both.
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<double>("seconds");
        // 2026-03-29 02:30 is skipped by the clocks in Berlin.
        const double gap = double(QDateTime(QDate(2026, 3, 29), QTime(2, 30, 0, 125), Qt::UTC)
                                          .toMSecsSinceEpoch())
                * 0.001;
        QTest::newRow("SQLite text") << QVariant("2026-03-29T02:30:00.125Z") << gap;
        // No zone is given in this text. Read as local time it would name a moment that does not
        // exist in Berlin, where the clocks go from 02:00 to 03:00 that night.
        QTest::newRow("PostgreSQL text") << QVariant("2026-03-29 02:30:00.125") << gap;
        // Six digits of fraction mean the same 125 milliseconds as three; read as a count of
        // milliseconds they would add 125 seconds.
        QTest::newRow("PostgreSQL microseconds") << QVariant("2026-03-29 02:30:00.125000") << gap;
        // The value is in local time, as no zone is given, yet its date and clock fields have to
        // be taken as UTC. Converting it from Berlin time would give 02:04:05, which is 3600
        // seconds too few.
        QTest::newRow("date-time")
                << QVariant(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)))
                << double(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC).toSecsSinceEpoch());
        // A text that is no time gives 0 and no error.
        QTest::newRow("garbage") << QVariant("yesterday") << 0.0;
    }

    void utcTimes()
    {
        QFETCH(QVariant, value);
        QFETCH(double, seconds);
        // QCOMPARE allows doubles a relative difference of about 1e-12. For these times, near
        // 1.77e9 seconds, that is under 2 milliseconds, so a lost fraction of 0.125 still fails.
        QCOMPARE(LoginSql::utcSeconds(value), seconds);
    }
};

// A main of its own replaces the QTest macro because the zone has to be set before anything asks
// for the local time.
int main(int argc, char **argv)
{
    // The daylight-saving case needs a zone with a gap.
    qputenv("TZ", "Europe/Berlin");
    // Created after the variable is set, so that neither the application nor a date-time made in
    // the cases sees the machine's own zone.
    QCoreApplication app(argc, argv);
    tst_LoginSqlText test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loginsql_text.moc"
