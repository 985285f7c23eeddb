/*
 * Drives the provider's role, user, login and password operations and compares what its futures
 * deliver with what the tables hold. A scenario usually starts with filled(), which takes a
 * provider from makeProvider() and seeds it, then waits on futures with ZTEST_AWAIT and reads or
 * alters rows with userColumn() and exec() over the peek() connection. init() drops the tables
 * before every scenario and makes warnings fail it, so a warning that belongs to a scenario is
 * announced with ignoreMessage() before the call that causes it. Jobs run in the order they were
 * started, so waiting for a later one also waits for those before it.
 */
#pragma once

// The scenarios of the SQL login provider, shared by the SQLite and the PostgreSQL tests: each
// test class supplies a provider on a fresh, empty database and a second connection for looking
// behind it; the scenarios run through the provider's futures and check the rows themselves.
// Failure texts are matched per server on neutral keywords.

#include "accountstestsupport.h"
#include "dbpersistencesupport.h"

#include "app/core/accounts/dbloginprovider.h"
#include "app/core/accounts/roleproxy.h"
#include "app/core/accounts/userproxy.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtTest/QtTest>

#include <memory>

namespace ztest {

// The result of a provider's future, after at most 60 s (a deadlock otherwise).
#define ZTEST_AWAIT(future, out)                                                                   \
    do {                                                                                           \
        auto zAwait_ = (future);                                                                   \
        QTRY_VERIFY_WITH_TIMEOUT(zAwait_.isFinished(), 60000);                                     \
        (out) = zAwait_.result();                                                                  \
    } while (false)

// Like ZTEST_AWAIT, this returns from the enclosing function when a check fails, so it fits only
// functions returning void. Others, such as filled(), wrap the macro in a lambda.
#define ZTEST_OK(future)                                                                           \
    do {                                                                                           \
        LoginOutcome zOutcome_;                                                                    \
        ZTEST_AWAIT(future, zOutcome_);                                                            \
        QVERIFY2(zOutcome_.ok, qPrintable(zOutcome_.error));                                       \
    } while (false)

// The pattern goes on from ConnectionLines, so the added part starts with a bar to open a new
// alternative. A missing user is listed because several scenarios ask for one on purpose.
inline const QString LoginConnectionLines = ConnectionLines
        + QStringLiteral("|^QODBCResult::|^\\[dbloginprovider\\] (User not found|DB connection)|"
                         "^DbLoginProvider::");

// The object has no parent. The scenarios hand it to addUser() or storeUser() and do not touch it
// afterwards. The setters leave change marks, which a caller has to clear if storeUser() is to
// write a single field.
inline UserProxy *newUser(const QString &name, const QString &password, const QString &role,
                          bool locked = false)
{
    auto *user = new UserProxy;
    user->setName(name);
    user->setPassword(password);
    user->setRole(role);
    user->setLocked(locked);
    return user;
}

// Parentless like newUser(): the receiving provider call takes the role over, and storeRole() has
// already freed it when it returns.
inline RoleProxy *newRole(const QString &name)
{
    auto *role = new RoleProxy;
    role->setName(name);
    return role;
}

class LoginScenarios : public QObject
{
    Q_OBJECT

protected:
    // A provider on the test's empty database, its connection requested.
    virtual std::unique_ptr<DbLoginProvider> makeProvider() = 0;
    // A provider whose database cannot be opened.
    virtual std::unique_ptr<DbLoginProvider> makeUnreachableProvider() = 0;
    // A second connection on the same database.
    virtual QSqlDatabase peek() = 0;
    // Removes the login tables, so that the next scenario starts without them.
    virtual void dropTables() = 0;
    // Whether a server's failure text names the fault: any keyword matches.
    static bool names(const QString &text, const QStringList &keywords)
    {
        // The comparison is case-sensitive, so keyword lists carry both spellings where servers
        // differ. An empty list matches nothing, which is why refusals() asks only when it has
        // keywords.
        for (const QString &keyword : keywords) {
            if (text.contains(keyword))
                return true;
        }
        return false;
    }

    // A ready provider with the two tables, role "op" and user "bob" (password "pw1", role "op").
    std::unique_ptr<DbLoginProvider> filled()
    {
        // filled() returns a value, so the checking macros, which leave by a plain return, sit in
        // lambdas. A failed wait therefore ends only its lambda: the failure is recorded, but the
        // function runs on and still returns the provider.
        auto provider = makeProvider();
        [&] { QTRY_VERIFY_WITH_TIMEOUT(provider->ready(), 30000); }();
        // Announced before createTables(), for the line may come at any later turn of the event
        // loop. An announced message that never arrives fails the test, hence the processEvents()
        // before the return.
        QTest::ignoreMessage(QtInfoMsg, "[dbloginprovider] initialized DB");
        provider->createTables();
        // One variable serves both calls, and only the last outcome is looked at. That is enough:
        // if adding "op" failed, the foreign key would refuse "bob" as well.
        LoginOutcome outcome;
        [&] { ZTEST_AWAIT(provider->addRole(newRole("op")), outcome); }();
        [&] { ZTEST_AWAIT(provider->addUser(newUser("bob", "pw1", "op")), outcome); }();
        // QVERIFY cannot be used in a function that returns a value, so the failure is reported as
        // a warning, which init() has asked to count as a failure.
        if (!outcome.ok)
            qWarning() << "filling failed:" << outcome.error;
        // The tables' log line is posted before the later jobs ended.
        QCoreApplication::processEvents();
        return provider;
    }

    // The statement needs a :name placeholder, and the first column of the first row is the
    // result. Without a row the result is a text such as "<no row: ...>" and not a null value, so
    // an isNull() check passes only for a row that exists and holds NULL.
    QVariant column(const QString &select, const QString &name)
    {
        QSqlQuery query(peek());
        query.prepare(select);
        query.bindValue(QStringLiteral(":name"), name);
        if (!query.exec() || !query.next())
            return QStringLiteral("<no row: %1>").arg(query.lastError().text());
        return query.value(0);
    }

    // A column name cannot be bound as a parameter, so it is pasted into the text, while the user
    // name is bound. userColumn("locked") runs SELECT locked FROM users WHERE username = :name
    // with "bob". The parameter hides the method of the same name, hence this->.
    QVariant userColumn(const QString &column, const QString &name = QStringLiteral("bob"))
    {
        return this->column(QStringLiteral("SELECT %1 FROM users WHERE username = :name")
                                    .arg(column),
                            name);
    }

    // A failing statement marks the test as failed but returns only from this helper; the calling
    // scenario runs on.
    void exec(const QString &statement)
    {
        QSqlQuery query(peek());
        QVERIFY2(query.exec(statement), qPrintable(query.lastError().text()));
    }

private slots:
    void init()
    {
        // The log filter is in place before the tables are dropped, so it also covers lines caused
        // by the drop. failOnWarning() lasts for one test function only and has to be called again
        // for each.
        m_quiet = std::make_unique<SwallowLog>(LoginConnectionLines);
        dropTables();
        QTest::failOnWarning(QRegularExpression(".*"));
    }

    void cleanup()
    {
        // The scenarios keep their provider in a local variable, so it is destroyed before this
        // runs and its last log lines still meet the filter.
        m_quiet.reset();
    }

    void readyFollowsTheConnectionAndTablesAreMadeOnce()
    {
        std::unique_ptr<DbLoginProvider> provider = makeProvider();
        QTRY_VERIFY_WITH_TIMEOUT(provider->ready(), 30000);
        QTest::ignoreMessage(QtInfoMsg, "[dbloginprovider] initialized DB");
        provider->createTables();
        // An empty list alone would prove little, as an unopened connection gives one too. The
        // fetch matters here as a job queued behind the creation: when it has ended, so has the
        // creation.
        QStringList names;
        ZTEST_AWAIT(provider->fetchRoleNames(), names);
        QCOMPARE(names, QStringList());
        // The creation's outcome is logged by its continuation, queued before the fetch's end but
        // not run when the fetch was already finished at the first look.
        QCoreApplication::processEvents();

        // The tables exist: the first CREATE fails and nothing is made.
        exec(QStringLiteral("DROP TABLE users"));
        // Only "users" was dropped, so the creation fails at "roles", which is still there.
        // Servers differ in the case of the name, so the pattern takes both.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^\\[dbloginprovider\\] initialization failed .*"
                                                "(roles|ROLES).*already exists"));
        provider->createTables();
        // The fetch only waits for the creation to end; its names are not looked at, since its
        // table is gone.
        ZTEST_AWAIT(provider->fetchUserNames(true), names);
        QSqlQuery probe(peek());
        // The statement has to fail: had the creation gone on after the error at "roles", "users"
        // would exist again.
        QVERIFY(!probe.exec(QStringLiteral("SELECT username FROM users")));
    }

    void rolesAreStoredAndReadBack()
    {
        auto provider = filled();
        RoleProxy *role = nullptr;
        ZTEST_AWAIT(provider->fetchRole(QStringLiteral("op")), role);
        QVERIFY(role);
        // A fetched role belongs to the caller, who has to delete it.
        std::unique_ptr<RoleProxy> fetched(role);
        // The object must live on the calling thread, where it is used and deleted, whichever
        // thread the job ran on.
        QCOMPARE(fetched->thread(), QThread::currentThread());
        QCOMPARE(fetched->name(), QStringLiteral("op"));
        QVERIFY(!fetched->grantPrivileges() && !fetched->editUserProfile());
        QCOMPARE(fetched->roleData(), QJsonObject());
        QVERIFY(userColumn(QStringLiteral("rolename")).toString() == QStringLiteral("op"));

        auto *store = newRole(QStringLiteral("op"));
        // Two flags are set and two others are checked to be still false further down, so a mix-up
        // of columns would show.
        store->setManualControl(true);
        store->setEditUserProfile(true);
        // Umlaut, check mark, a nested list and a fraction test that text encoding and JSON
        // structure both survive the trip through the column.
        const QJsonObject data { { "label", "Bühne ✓" }, { "list", QJsonArray { 1, 2.5 } } };
        store->setRoleData(data);
        // A QPointer turns null when its object is deleted, so it shows whether storeRole() has
        // freed the role by the time it returns.
        QPointer<RoleProxy> handed(store);
        QFuture<LoginOutcome> stored = provider->storeRole(store);
        QVERIFY(!handed); // copied and freed on this thread
        ZTEST_OK(stored);
        ZTEST_AWAIT(provider->fetchRole(QStringLiteral("op")), role);
        fetched.reset(role);
        QVERIFY(fetched->manualControl() && fetched->editUserProfile());
        QVERIFY(!fetched->grantPrivileges() && !fetched->editDashboard());
        QCOMPARE(fetched->roleData(), data);

        // Malformed role data reads as an empty object.
        exec(QStringLiteral("UPDATE roles SET role_data = '{\"a\":' WHERE rolename = 'op'"));
        ZTEST_AWAIT(provider->fetchRole(QStringLiteral("op")), role);
        fetched.reset(role);
        QCOMPARE(fetched->roleData(), QJsonObject());

        ZTEST_OK(provider->addRole(newRole(QStringLiteral("admin"))));
        QStringList names;
        ZTEST_AWAIT(provider->fetchRoleNames(), names);
        // Sorted here so that the check does not depend on the order in which the server returns
        // rows.
        names.sort();
        QCOMPARE(names, (QStringList { "admin", "op" }));
        // This role can go because no user has it; removing "op" while "bob" has it is refused, as
        // refusals() checks.
        ZTEST_OK(provider->removeRole(QStringLiteral("admin")));
        ZTEST_AWAIT(provider->fetchRole(QStringLiteral("admin")), role);
        // A role that does not exist comes back as a null pointer, so callers have to test the
        // result before using it.
        QCOMPARE(role, nullptr);
    }

    void addedUserTakesTheDefaults()
    {
        auto provider = filled();
        // newUser() sets neither of the first two flags, yet the row holds 1 for both: a new user
        // must change the password, and the password expires.
        QCOMPARE(userColumn(QStringLiteral("force_pwchange")).toInt(), 1);
        QCOMPARE(userColumn(QStringLiteral("pwexpires")).toInt(), 1);
        QCOMPARE(userColumn(QStringLiteral("locked")).toInt(), 0);
        QVERIFY(userColumn(QStringLiteral("preferences")).isNull());
        QVERIFY(userColumn(QStringLiteral("pwhash_historic1")).isNull());
        // In a bcrypt hash "2b" names the variant and "04" the cost, here 2^4 = 16 rounds, which
        // keeps the tests quick.
        QVERIFY(userColumn(QStringLiteral("pwhash")).toString().startsWith(QLatin1String("$2b$04$")));

        UserProxy *user = nullptr;
        ZTEST_AWAIT(provider->fetchUser(QStringLiteral("bob")), user);
        QVERIFY(user);
        std::unique_ptr<UserProxy> fetched(user);
        QCOMPARE(fetched->thread(), QThread::currentThread());
        // Neither password nor hash comes back with a user; a fixed row of asterisks stands in,
        // even when the password is empty.
        QCOMPARE(fetched->password(), QStringLiteral("********"));
        QCOMPARE(fetched->role(), QStringLiteral("op"));
        // fetchUser() leaves the password time at 0, whereas loginUser() fills it in, as logins()
        // checks.
        QCOMPARE(fetched->passwordTime(), 0.0);
        QVERIFY(fetched->forcePwChange() && fetched->pwExpires() && !fetched->locked());
        // Filling the object from the row must not leave change marks, or storeUser() would write
        // back fields nobody touched.
        QVERIFY(!fetched->passwordModified() && !fetched->roleModified()
                && !fetched->preferencesModified() && !fetched->forcePwChangeModified()
                && !fetched->pwExpiresModified() && !fetched->lockedModified());

        // A user without role or password: no role (NULL), and the empty password hashed like
        // any other, for a NULL hash opens nothing.
        ZTEST_OK(provider->addUser(newUser(QStringLiteral("guest"), QString(), QString())));
        // The empty role has to be stored as NULL: a foreign key lets NULL pass, but an empty text
        // would need a role of that name.
        QVERIFY(userColumn(QStringLiteral("rolename"), QStringLiteral("guest")).isNull());
        QVERIFY(userColumn(QStringLiteral("pwhash"), QStringLiteral("guest"))
                        .toString()
                        .startsWith(QLatin1String("$2b$04$")));
        ZTEST_AWAIT(provider->fetchUser(QStringLiteral("guest")), user);
        fetched.reset(user);
        QCOMPARE(fetched->password(), QStringLiteral("********"));
        ZTEST_AWAIT(provider->fetchUser(QStringLiteral("nobody")), user);
        QCOMPARE(user, nullptr);
    }

    void logins()
    {
        auto provider = filled();
        ZTEST_OK(provider->addUser(newUser(QStringLiteral("guest"), QString(), QString())));
        // Three accounts cover the cases: "bob" with a normal password, "guest" with the hash of
        // the empty password, and "eve", whose hash is replaced by an empty text below.
        ZTEST_OK(provider->addUser(newUser(QStringLiteral("eve"), QStringLiteral("pw"),
                                           QString())));
        exec(QStringLiteral("UPDATE users SET preferences = '{\"x\":' WHERE username = 'guest'"));
        exec(QStringLiteral("UPDATE users SET pwhash = '' WHERE username = 'eve'"));
        // Taken after the users were added, so the password time lies slightly before it; qAbs()
        // allows for either sign. A local time one hour off UTC would differ by about 3600 s, far
        // beyond the 120 s allowed.
        const double before = double(QDateTime::currentSecsSinceEpoch());

        UserProxy *user = nullptr;
        ZTEST_AWAIT(provider->loginUser(QStringLiteral("bob"), QStringLiteral("pw1")), user);
        QVERIFY(user);
        std::unique_ptr<UserProxy> bob(user);
        QCOMPARE(bob->thread(), QThread::currentThread());
        // The server's UTC time of the password, not the local one.
        QVERIFY2(qAbs(bob->passwordTime() - before) < 120, qPrintable(QString::number(
                         bob->passwordTime() - before)));
        QVERIFY(bob->forcePwChange() && !bob->passwordModified());
        QCOMPARE(bob->password(), QStringLiteral("********"));

        // The empty password, hashed, opens its account; malformed preferences read as empty.
        ZTEST_AWAIT(provider->loginUser(QStringLiteral("guest"), QString()), user);
        QVERIFY(user);
        std::unique_ptr<UserProxy> guest(user);
        QCOMPARE(guest->preferences(), QJsonObject());
        QCOMPARE(guest->password(), QStringLiteral("********"));
        // An empty stored hash, and a NULL one, open nothing, the empty password included.
        ZTEST_AWAIT(provider->loginUser(QStringLiteral("eve"), QString()), user);
        QVERIFY(!user);
        exec(QStringLiteral("UPDATE users SET pwhash = NULL WHERE username = 'guest'"));
        ZTEST_AWAIT(provider->loginUser(QStringLiteral("guest"), QString()), user);
        QVERIFY(!user);

        struct Refused
        {
            const char *name;
            const char *password;
        };
        // By now the hash of "guest" is NULL and that of "eve" is empty. The rows thus cover a
        // wrong password, an unknown user, both kinds of missing hash with a password given, and
        // an empty name; each has to yield a null user.
        for (const Refused &refused : { Refused { "bob", "pw2" }, Refused { "nobody", "pw1" },
                                        Refused { "guest", "x" }, Refused { "eve", "pw" },
                                        Refused { "", "" } }) {
            ZTEST_AWAIT(provider->loginUser(QString::fromUtf8(refused.name),
                                            QString::fromUtf8(refused.password)),
                        user);
            QVERIFY2(!user, refused.name);
        }
        // Locked: refused with the right password.
        exec(QStringLiteral("UPDATE users SET locked = 1 WHERE username = 'bob'"));
        ZTEST_AWAIT(provider->loginUser(QStringLiteral("bob"), QStringLiteral("pw1")), user);
        QVERIFY(!user);
        // A stored text that is no bcrypt hash never matches.
        exec(QStringLiteral("UPDATE users SET locked = 0, pwhash = 'plain' WHERE username = 'bob'"));
        // The statement above also unlocks "bob", so the refusal comes from the hash and not from
        // the lock. The password offered equals the stored text, which would open the account if
        // the two were compared directly.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("malformed stored hash"));
        ZTEST_AWAIT(provider->loginUser(QStringLiteral("bob"), QStringLiteral("plain")), user);
        QVERIFY(!user);
    }

    void storeUserWritesOnlyWhatChanged()
    {
        auto provider = filled();
        // The change time is moved far into the past, so that any write shows as a difference even
        // when it falls within the clock's resolution.
        exec(QStringLiteral("UPDATE users SET ts_change_utc = %1 WHERE username = 'bob'")
                     .arg(oldTime()));
        const QVariant hash = userColumn(QStringLiteral("pwhash"));
        // Read back through the same query as later, so that both sides of the comparison have the
        // form the driver gives them.
        const QVariant old = userColumn(QStringLiteral("ts_change_utc"));
        UserProxy *user = nullptr;
        ZTEST_AWAIT(provider->fetchUser(QStringLiteral("bob")), user);
        QVERIFY(user);
        // The provider takes over the object it is given, so it gets a clone and the original
        // stays usable. Nothing is marked as changed, so the row, its change time included, stays
        // as it was.
        ZTEST_OK(provider->storeUser(user->clone()));
        QCOMPARE(userColumn(QStringLiteral("ts_change_utc")), old);

        user->setLocked(true);
        // The clone has to carry the change marks along, as they decide which columns are written.
        ZTEST_OK(provider->storeUser(user->clone()));
        QCOMPARE(userColumn(QStringLiteral("locked")).toInt(), 1);
        QVERIFY(userColumn(QStringLiteral("ts_change_utc")) != old);
        // The password field of the fetched user holds only asterisks. An unchanged hash shows
        // that this placeholder was not hashed and stored.
        QCOMPARE(userColumn(QStringLiteral("pwhash")), hash);
        QStringList names;
        ZTEST_OK(provider->addUser(newUser(QStringLiteral("ann"), QString(), QString())));
        ZTEST_AWAIT(provider->fetchUserNames(false), names);
        // "bob" has just been locked, and false leaves locked users out; true lists them too.
        QCOMPARE(names, QStringList { "ann" });
        ZTEST_AWAIT(provider->fetchUserNames(true), names);
        QCOMPARE(names, (QStringList { "ann", "bob" }));

        // Everything else, with the role removed (NULL) and a new password.
        user->setPassword(QStringLiteral("pw9"));
        user->setRole(QString());
        user->setPreferences(QJsonObject { { "theme", "dark" } });
        user->setForcePwChange(false);
        user->setPwExpires(false);
        ZTEST_OK(provider->storeUser(user->clone()));
        delete user;
        QVERIFY(userColumn(QStringLiteral("rolename")).isNull());
        QCOMPARE(userColumn(QStringLiteral("preferences")).toString(),
                 QStringLiteral("{\"theme\":\"dark\"}"));
        // A password set through storeUser() leaves the history empty, unlike changePassword(),
        // which moves the old hash there.
        QVERIFY(userColumn(QStringLiteral("pwhash_historic1")).isNull());
        // The original user still has locked set, so the last store left the row locked and the
        // login below would be refused.
        exec(QStringLiteral("UPDATE users SET locked = 0 WHERE username = 'bob'"));
        ZTEST_AWAIT(provider->loginUser(QStringLiteral("bob"), QStringLiteral("pw9")), user);
        QVERIFY(user);
        QVERIFY(!user->forcePwChange() && !user->pwExpires());
        QCOMPARE(user->preferences().value("theme").toString(), QStringLiteral("dark"));
        delete user;
    }

    void passwordChanges()
    {
        auto provider = filled();
        LoginOutcome outcome;
        const auto change = [&](const char *current, const char *next) {
            return provider->changePassword(QStringLiteral("bob"), QString::fromUtf8(current),
                                            QString::fromUtf8(next));
        };
        ZTEST_AWAIT(change("wrong", "pw2"), outcome);
        // An unknown user, tried next, gets the same text as a wrong password, so the answer does
        // not tell whether the name exists.
        QCOMPARE(outcome.error, QStringLiteral("Invalid credentials"));
        ZTEST_AWAIT(provider->changePassword(QStringLiteral("nobody"), "pw1", "pw2"), outcome);
        QCOMPARE(outcome.error, QStringLiteral("Invalid credentials"));
        // The current password counts as used too, though it is not yet in the history. The
        // refused change leaves force_pwchange at 1.
        ZTEST_AWAIT(change("pw1", "pw1"), outcome);
        QCOMPARE(outcome.error, QStringLiteral("Password previously used"));
        QCOMPARE(userColumn(QStringLiteral("force_pwchange")).toInt(), 1);

        // The hash of pw1 is kept to follow it through the history: after the change to pw2 it is
        // in pwhash_historic1, after pw3 in pwhash_historic2.
        const QVariant first = userColumn(QStringLiteral("pwhash"));
        ZTEST_OK(change("pw1", "pw2"));
        QCOMPARE(userColumn(QStringLiteral("force_pwchange")).toInt(), 0);
        QCOMPARE(userColumn(QStringLiteral("pwhash_historic1")), first);
        ZTEST_OK(change("pw2", "pw3"));
        QCOMPARE(userColumn(QStringLiteral("pwhash_historic2")), first);
        // At this point pw3 is current and the history holds pw2 and pw1, so all three are
        // refused. Each refusal leaves pw3 in force, so every round can give it as the current
        // password.
        for (const char *used : { "pw3", "pw2", "pw1" }) {
            ZTEST_AWAIT(change("pw3", used), outcome);
            QCOMPARE(outcome.error, QStringLiteral("Password previously used"));
        }
        // With pw4 current the history holds pw3 and pw2; the hash of pw1 has been pushed out.
        ZTEST_OK(change("pw3", "pw4"));
        // The oldest hash has left the history: pw1 is accepted again.
        ZTEST_OK(change("pw4", "pw1"));
        UserProxy *user = nullptr;
        ZTEST_AWAIT(provider->loginUser(QStringLiteral("bob"), QStringLiteral("pw1")), user);
        QVERIFY(user);
        QVERIFY(!user->forcePwChange());
        delete user;
    }

    void refusals_data()
    {
        QTest::addColumn<int>("op");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("keywords");
        // refusals() switches on the bare numbers 0 to 3 and takes the rest as StoreUserRole, so
        // the order here must match its cases.
        enum { AddUser, AddRole, RemoveRole, RemoveUser, StoreUserRole };
        // One keyword per server: SQLite reports a UNIQUE constraint, PostgreSQL a duplicate key.
        const QStringList duplicate { "UNIQUE", "duplicate" };
        const QStringList foreign { "FOREIGN KEY", "foreign key" };
        // No keywords means that the operation is expected to succeed: removing a user or role
        // that does not exist is no error.
        const QStringList none;
        QTest::newRow("duplicate user") << int(AddUser) << "bob" << "op" << duplicate;
        QTest::newRow("duplicate role") << int(AddRole) << "op" << "" << duplicate;
        QTest::newRow("unknown role") << int(AddUser) << "ann" << "nowhere" << foreign;
        QTest::newRow("store unknown role") << int(StoreUserRole) << "bob" << "nowhere" << foreign;
        QTest::newRow("role in use") << int(RemoveRole) << "op" << "" << foreign;
        // These texts are the same for every server, since the provider itself turns down empty
        // names, names of 51 characters and names with a control character.
        QTest::newRow("empty user") << int(AddUser) << "" << "op"
                                    << QStringList { "Invalid user name" };
        QTest::newRow("long user") << int(AddUser) << QString(51, 'u') << ""
                                   << QStringList { "Invalid user name" };
        QTest::newRow("control user") << int(AddUser) << "a\tb" << ""
                                      << QStringList { "Invalid user name" };
        QTest::newRow("long role") << int(AddUser) << "ann" << QString(51, 'r')
                                   << QStringList { "Invalid role name" };
        QTest::newRow("empty role") << int(AddRole) << "" << "" << QStringList { "Invalid role name" };
        QTest::newRow("remove unknown user") << int(RemoveUser) << "nobody" << "" << none;
        QTest::newRow("remove unknown role") << int(RemoveRole) << "nothing" << "" << none;
    }

    void refusals()
    {
        QFETCH(int, op);
        QFETCH(QString, name);
        QFETCH(QString, role);
        QFETCH(QStringList, keywords);
        auto provider = filled();
        QFuture<LoginOutcome> future;
        switch (op) {
        case 0:
            future = provider->addUser(newUser(name, QStringLiteral("pw"), role));
            break;
        case 1:
            future = provider->addRole(newRole(name));
            break;
        case 2:
            future = provider->removeRole(name);
            break;
        case 3:
            future = provider->removeUser(name);
            break;
        default: {
            auto *user = newUser(name, QString(), QString());
            // newUser() has marked the fields it set. With the marks cleared, the role set next is
            // the only change, and the refusal concerns nothing else.
            user->clearChangeMarks();
            user->setRole(role);
            future = provider->storeUser(user);
        }
        }
        LoginOutcome outcome;
        ZTEST_AWAIT(future, outcome);
        // Success and an empty keyword list have to go together, in both directions.
        QCOMPARE(outcome.ok, keywords.isEmpty());
        if (!keywords.isEmpty())
            QVERIFY2(names(outcome.error, keywords), qPrintable(outcome.error));
        // Nothing of the hash reaches a failure text.
        QVERIFY(!outcome.error.contains(QLatin1String("$2b$")));
        QStringList users;
        ZTEST_AWAIT(provider->fetchUserNames(true), users);
        // Whatever the row tried, the tables must look as filled() left them: "bob" alone, still
        // with the role "op".
        QCOMPARE(users, QStringList { "bob" });
        QCOMPARE(userColumn(QStringLiteral("rolename")).toString(), QStringLiteral("op"));
    }

    // Jobs run one at a time in the order they were started.
    void jobsRunInSubmissionOrder()
    {
        // ready() is deliberately not awaited: jobs given before the connection is open have to
        // wait for it and still keep their order.
        auto provider = makeProvider();
        QTest::ignoreMessage(QtInfoMsg, "[dbloginprovider] initialized DB");
        provider->createTables();
        provider->addRole(newRole(QStringLiteral("op")));
        provider->addUser(newUser(QStringLiteral("ann"), QString(), QStringLiteral("op")));
        // Queued between adding and removing "ann", so it has to find her although she is gone by
        // the end.
        QFuture<UserProxy *> fetched = provider->fetchUser(QStringLiteral("ann"));
        provider->removeUser(QStringLiteral("ann"));
        QStringList names;
        ZTEST_AWAIT(provider->fetchUserNames(true), names);
        QCOMPARE(names, QStringList());
        // Only the last job was awaited. With jobs run in order, the earlier fetch must have
        // finished by then without a wait of its own.
        QVERIFY(fetched.isFinished());
        std::unique_ptr<UserProxy> user(fetched.result());
        QVERIFY(user);
        QCOMPARE(user->role(), QStringLiteral("op"));
    }

    void connectionNotOpen()
    {
        auto provider = makeUnreachableProvider();
        QVERIFY(!provider->ready());
        LoginOutcome outcome;
        // The list is built before the loop starts, so all six calls are made before the first
        // result is awaited.
        for (QFuture<LoginOutcome> future :
             { provider->addUser(newUser("ann", "pw", QString())),
               provider->addRole(newRole("op")), provider->removeUser("ann"),
               provider->removeRole("op"), provider->storeUser(newUser("ann", "pw", "op")),
               provider->storeRole(newRole("op")) }) {
            ZTEST_AWAIT(future, outcome);
            QCOMPARE(outcome.error, QStringLiteral("DB connection not open"));
        }
        ZTEST_AWAIT(provider->changePassword("ann", "a", "b"), outcome);
        // Here the text carries the provider's prefix, unlike the six operations above, so the two
        // are compared separately.
        QCOMPARE(outcome.error, QStringLiteral("[dbloginprovider] DB connection not open"));
        // A non-null start value shows that the null really came from the future. The pointer is
        // only compared, never followed; the "x" in the name lists below serves the same purpose.
        UserProxy *user = reinterpret_cast<UserProxy *>(1);
        ZTEST_AWAIT(provider->fetchUser("ann"), user);
        QCOMPARE(user, nullptr);
        ZTEST_AWAIT(provider->loginUser("ann", "pw"), user);
        QCOMPARE(user, nullptr);
        RoleProxy *role = reinterpret_cast<RoleProxy *>(1);
        ZTEST_AWAIT(provider->fetchRole("op"), role);
        QCOMPARE(role, nullptr);
        QStringList names { "x" };
        ZTEST_AWAIT(provider->fetchUserNames(true), names);
        QCOMPARE(names, QStringList());
        names = QStringList { "x" };
        ZTEST_AWAIT(provider->fetchRoleNames(), names);
        QCOMPARE(names, QStringList());
        QTest::ignoreMessage(QtWarningMsg,
                             "[dbloginprovider] initialization failed DB connection not open");
        provider->createTables();
        // The warning arrives through the provider's continuation.
        ZTEST_AWAIT(provider->fetchRoleNames(), names);
        QCoreApplication::processEvents();
        QVERIFY(!provider->ready());
    }

protected:
    // A UTC time long past, in the server's form.
    virtual QString oldTime() const = 0;

    // Every provider is given m_engine.accounts. As a member it outlives the providers, which are
    // locals of the scenarios.
    AccountEngine m_engine;

private:
    std::unique_ptr<SwallowLog> m_quiet;
};

} // namespace ztest
