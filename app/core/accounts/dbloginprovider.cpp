/*
 * Runs the account operations as SQL jobs on the connection's thread and reports their results
 * through futures. The calling thread copies what a job needs out of the arguments and applies the
 * password policy; the queued job then tests that the database is open, checks the names, runs a
 * statement in the connected dialect and turns the result into an outcome, a proxy or a list. Jobs
 * capture plain values and the caller's thread, not the provider, so the database is the state
 * they share. Opening the connection runs the dialect's preparation, and the connected signal
 * drives the ready flag.
 */
#include "app/core/accounts/dbloginprovider.h"

#include "app/core/accounts/accountmanager.h"
#include "app/core/accounts/loginsql.h"
#include "app/core/accounts/roleproxy.h"
#include "app/core/accounts/userproxy.h"
#include "zel/core/io/continuation.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/objectfactoryregistry.h"

#include <QDebug>
#include <QJsonObject>
#include <QPromise>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

namespace {

const zel::JsonTypeRegistration<DbLoginProvider> s_type(QStringLiteral("DbLoginProvider"));

const QString NotOpen = QStringLiteral("DB connection not open");

// The dialect is read from the handle in each job instead of being stored, so the statements
// follow whatever database the connection has open at that moment.
LoginSql sqlFor(const QSqlDatabase &db)
{
    return LoginSql(LoginSql::dialectOf(db));
}

// The server's message only; the driver's part when the server gave none.
QString serverText(const QSqlQuery &query)
{
    const QSqlError error = query.lastError();
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

// For statements whose rows nobody reads. The handle passed by value still refers to the same
// connection, and the error text is copied out before the local query is destroyed.
LoginOutcome run(QSqlDatabase db, const LoginSql::Statement &statement)
{
    QSqlQuery query(db);
    if (LoginSql::exec(query, statement))
        return LoginOutcome::success();
    return LoginOutcome::failure(serverText(query));
}

LoginOutcome refused(const QString &refusal)
{
    return LoginOutcome::failure(refusal);
}

// Gives a refusal decided before any job is queued the same shape as a job's result. The future is
// complete when returned; without the finish call, destroying the local promise would cancel it.
QFuture<LoginOutcome> finishedOutcome(const LoginOutcome &outcome)
{
    QPromise<LoginOutcome> promise;
    promise.start();
    promise.addResult(outcome);
    promise.finish();
    return promise.future();
}

void logNotOpen()
{
    qDebug() << "[dbloginprovider] DB connection not open";
}

LoginOutcome invalidName(const char *what)
{
    return LoginOutcome::failure(QStringLiteral("Invalid %1 name").arg(QLatin1String(what)));
}

} // namespace

DbLoginProvider::DbLoginProvider(QObject *parent, AccountManager *accountManager)
    : LoginProvider(parent, accountManager)
    , m_db(this, nullptr)
{
    connect(&m_db, &zel::DbConnection::connectedChanged, this, &DbLoginProvider::dbConnected);
    // Direct, so that the slot runs within the emission, on the thread that opened the database: a
    // QSqlDatabase may be used only there. A queued call would run on the provider's thread, after
    // the open had gone on without the preparation.
    connect(&m_db, &zel::DbConnection::initialize, this, &DbLoginProvider::initialize,
            Qt::DirectConnection);
    qDebug() << Q_FUNC_INFO << "DB Login Provider loaded";
}

DbLoginProvider::~DbLoginProvider()
{
    // An open still queued must not reach a provider being destroyed.
    disconnect(&m_db, &zel::DbConnection::initialize, this, &DbLoginProvider::initialize);
    // The body runs before m_db is destroyed, so a change of state that the connection signals
    // while it goes down no longer reaches this slot.
    disconnect(&m_db, &zel::DbConnection::connectedChanged, this, &DbLoginProvider::dbConnected);
}

void DbLoginProvider::dbConnected()
{
    // Reads the state anew instead of assuming a connect, so one slot serves both gaining and
    // losing the connection.
    setReady(m_db.connected());
}

void DbLoginProvider::initialize(QSqlDatabase db)
{
    QString error;
    // The slot has no way to report back to the open, so a failed preparation leaves a warning and
    // the connection is not closed here.
    if (!LoginSql::dialectOf(db).prepareConnection(db, &error))
        qWarning().noquote() << "[dbloginprovider] Could not prepare the connection:" << error;
}

void DbLoginProvider::createTables()
{
    QFuture<LoginOutcome> outcome = m_db.runOnDb([](QSqlDatabase db) {
        if (!db.isOpen()) {
            logNotOpen();
            return LoginOutcome::failure(NotOpen);
        }
        // The statements run in their given order and the first failure ends the job with that
        // server message; what earlier statements created is not undone here.
        for (const QString &statement : sqlFor(db).createTables()) {
            const LoginOutcome created = run(db, { statement, {} });
            if (!created.ok)
                return created;
        }
        return LoginOutcome::success();
    });
    zel::onFinished(outcome, this, [](const LoginOutcome &result) {
        if (result.ok)
            qInfo() << "[dbloginprovider] initialized DB";
        else
            qWarning().noquote() << "[dbloginprovider] initialization failed" << result.error;
    });
}

QJsonValue DbLoginProvider::toJson(zel::JsonContext *context)
{
    // Without a context the method calls itself once with a local one. The registry is declared
    // first because the context points to it and must be destroyed before it.
    if (!context) {
        zel::ObjectFactoryRegistry factories;
        zel::JsonContext local(&factories);
        return toJson(&local);
    }
    QJsonObject object = LoginProvider::toJson(context).toObject();
    object.insert(QStringLiteral("db"), context->toJson(&m_db));
    return object;
}

void DbLoginProvider::fromJson(const QJsonValue &json, zel::JsonContext *context)
{
    LoginProvider::fromJson(json, context);
    // A missing key, or json that is no object, yields an undefined value, which is handed to the
    // connection as it is.
    const QJsonValue db = json.toObject().value(QStringLiteral("db"));
    if (context)
        context->fromJson(&m_db, db);
    else
        m_db.fromJson(db, nullptr);
}

namespace {

// Fills a new user proxy from a fetchUser or loginUser row (the time only for loginUser) and
// hands it to the caller's thread.
UserProxy *userFromRow(const QSqlQuery &query, const QString &name, bool withTime,
                       QThread *caller)
{
    auto *user = new UserProxy;
    user->setName(name);
    // The hash stays on this side: the proxy shows the placeholder when a password is set and an
    // empty string when there is none.
    user->setPassword(LoginSql::hash(query.value(0)).isEmpty()
                              ? QString()
                              : QString(UserProxy::PasswordPlaceholder));
    user->setRole(query.value(1).toString());
    user->setLocked(query.value(2).toBool());
    user->setPreferences(LoginSql::jsonObject(query.value(3)));
    // The time, when selected, sits in column 4 and pushes the two flags behind it: they are
    // columns 5 and 6 for loginUser, 4 and 5 for fetchUser. A change to either column list in
    // LoginSql has to be matched here.
    const int flags = withTime ? 5 : 4;
    if (withTime)
        user->setPasswordTime(LoginSql::utcSeconds(query.value(4)));
    user->setForcePwChange(query.value(flags).toBool());
    user->setPwExpires(query.value(flags + 1).toBool());
    // Must follow the last setter, so that a later storeUser counts only the edits made after this
    // point as modifications.
    user->clearChangeMarks();
    // Qt lets an object be moved only from the thread it lives in and only without a parent, so
    // this happens here, and last: afterwards the proxy belongs to the other thread.
    user->moveToThread(caller);
    return user;
}

} // namespace

QFuture<UserProxy *> DbLoginProvider::fetchUser(const QString &userName)
{
    // Taken before the job is queued; inside the job the current thread would be the connection's.
    QThread *caller = QThread::currentThread();
    return m_db.runOnDb([userName, caller](QSqlDatabase db) -> UserProxy * {
        if (!db.isOpen()) {
            logNotOpen();
            return nullptr;
        }
        QSqlQuery query(db);
        // The order matters: an invalid name stops before any SQL is built, and next() is reached
        // only after a successful exec. An invalid name, a failed query and a missing row all give
        // the same null result.
        if (!LoginSql::validName(userName) || !LoginSql::exec(query, sqlFor(db).fetchUser(userName))
            || !query.next()) {
            qDebug().noquote() << "[dbloginprovider] User not found:" << userName;
            return nullptr;
        }
        return userFromRow(query, userName, false, caller);
    });
}

QFuture<LoginOutcome> DbLoginProvider::addUser(UserProxy *user)
{
    UserValues values = UserValues::from(*user);
    // The proxy is consumed before any check, so the caller must not touch it after the call, even
    // when the outcome is a failure.
    delete user;
    // A password never typed is the empty one, hashed like any other once the policy allows
    // it: a NULL hash opens nothing.
    if (!values.passwordModified)
        values.password.clear();
    // Asked on the calling thread, where the account manager is at hand; a refused password queues
    // no job.
    const QString refusal = accountManager()->passwordRefusal(values.password);
    if (!refusal.isEmpty())
        return finishedOutcome(refused(refusal));
    return m_db.runOnDb([values](QSqlDatabase db) {
        if (!db.isOpen())
            return LoginOutcome::failure(NotOpen);
        if (!LoginSql::validName(values.name))
            return invalidName("user");
        // An empty role passes, since a user may have none; only a role that is given must have a
        // valid name.
        if (!values.role.isEmpty() && !LoginSql::validName(values.role))
            return invalidName("role");
        // Hashing is done within the job, so its cost falls on the connection's thread and not on
        // the caller.
        const LoginOutcome outcome =
                run(db, sqlFor(db).addUser(values.name, hashPassword(values.password), values.role,
                                           values.locked));
        if (outcome.ok)
            qDebug() << Q_FUNC_INFO << "add user ok";
        return outcome;
    });
}

QFuture<LoginOutcome> DbLoginProvider::removeUser(const QString &userName)
{
    return m_db.runOnDb([userName](QSqlDatabase db) {
        if (!db.isOpen())
            return LoginOutcome::failure(NotOpen);
        if (!LoginSql::validName(userName))
            return invalidName("user");
        return run(db, sqlFor(db).removeUser(userName));
    });
}

QFuture<LoginOutcome> DbLoginProvider::addRole(RoleProxy *role)
{
    // Only the name goes into the job. Rights already set on the proxy are dropped with it;
    // storeRole is the operation that writes them.
    const QString name = role->name();
    delete role;
    return m_db.runOnDb([name](QSqlDatabase db) {
        if (!db.isOpen())
            return LoginOutcome::failure(NotOpen);
        if (!LoginSql::validName(name))
            return invalidName("role");
        return run(db, sqlFor(db).addRole(name));
    });
}

QFuture<RoleProxy *> DbLoginProvider::fetchRole(const QString &roleName)
{
    QThread *caller = QThread::currentThread();
    return m_db.runOnDb([roleName, caller](QSqlDatabase db) -> RoleProxy * {
        if (!db.isOpen()) {
            logNotOpen();
            return nullptr;
        }
        QSqlQuery query(db);
        // Unlike fetchUser, a missing role leaves no log line; the null result is the only sign.
        if (!LoginSql::validName(roleName) || !LoginSql::exec(query, sqlFor(db).fetchRole(roleName))
            || !query.next()) {
            return nullptr;
        }
        auto *role = new RoleProxy;
        // The name comes from the request, not from the row, so the proxy carries the caller's
        // spelling. The row holds six rights in columns 0 to 5 and the role data in column 6.
        role->setName(roleName);
        role->setGrantPrivileges(query.value(0).toBool());
        role->setHardwareConfiguration(query.value(1).toBool());
        role->setManualControl(query.value(2).toBool());
        role->setEditPrograms(query.value(3).toBool());
        role->setEditDashboard(query.value(4).toBool());
        role->setEditUserProfile(query.value(5).toBool());
        role->setRoleData(LoginSql::jsonObject(query.value(6)));
        role->moveToThread(caller);
        return role;
    });
}

QFuture<LoginOutcome> DbLoginProvider::removeRole(const QString &roleName)
{
    return m_db.runOnDb([roleName](QSqlDatabase db) {
        if (!db.isOpen())
            return LoginOutcome::failure(NotOpen);
        if (!LoginSql::validName(roleName))
            return invalidName("role");
        return run(db, sqlFor(db).removeRole(roleName));
    });
}

QFuture<LoginOutcome> DbLoginProvider::changePassword(const QString &userName,
                                                      const QString &currentPassword,
                                                      const QString &newPassword)
{
    const QString refusal = accountManager()->passwordRefusal(newPassword);
    if (!refusal.isEmpty())
        return finishedOutcome(refused(refusal));
    return m_db.runOnDb([userName, currentPassword, newPassword](QSqlDatabase db) {
        if (!db.isOpen())
            return LoginOutcome::failure(QStringLiteral("[dbloginprovider] ") + NotOpen);
        const LoginOutcome invalid = LoginOutcome::failure(QStringLiteral("Invalid credentials"));
        const LoginSql sql = sqlFor(db);
        QSqlQuery query(db);
        if (!LoginSql::validName(userName)) {
            checkPassword(currentPassword, timingHash());
            return invalid;
        }
        if (!LoginSql::exec(query, sql.readPasswords(userName)))
            return LoginOutcome::failure(query.lastError().text());
        if (!query.next()) {
            checkPassword(currentPassword, timingHash());
            return invalid;
        }
        // Column 0 is the hash in force and columns 1 and 2 are the history. They are copied out
        // because finish() below makes the query's values unavailable.
        const QByteArray hashes[] = { LoginSql::hash(query.value(0)),
                                      LoginSql::hash(query.value(1)),
                                      LoginSql::hash(query.value(2)) };
        // Frees the result set before the write on the same connection; some drivers accept no
        // second statement while one is still active.
        query.finish();
        // The current password is proved before the history is looked at, so the "previously used"
        // answer goes only to someone who knows it.
        if (!checkPassword(currentPassword, hashes[0]))
            return invalid;
        // The hash in force is among them, so keeping the same password is refused too. With
        // hashes A, B and an empty slot, a new password matching A or B fails and the third slot
        // is skipped.
        for (const QByteArray &used : hashes) {
            // An empty history slot is no password once used.
            if (!used.isEmpty() && checkPassword(newPassword, used))
                return LoginOutcome::failure(QStringLiteral("Password previously used"));
        }
        QSqlQuery write(db);
        if (!LoginSql::exec(write, sql.writePassword(userName, hashPassword(newPassword))))
            return LoginOutcome::failure(write.lastError().text());
        return LoginOutcome::success();
    });
}

QFuture<QStringList> DbLoginProvider::fetchUserNames(bool includeLocked)
{
    return m_db.runOnDb([includeLocked](QSqlDatabase db) {
        QStringList names;
        if (!db.isOpen()) {
            logNotOpen();
            return names;
        }
        QSqlQuery query(db);
        // A failed query gives an empty list, which the caller cannot tell from a table without
        // matching users.
        if (LoginSql::exec(query, sqlFor(db).fetchUserNames(includeLocked))) {
            while (query.next())
                names << query.value(0).toString();
        }
        return names;
    });
}

QFuture<LoginOutcome> DbLoginProvider::storeUser(UserProxy *user)
{
    const UserValues values = UserValues::from(*user);
    delete user;
    // An untouched password field may hold just the placeholder, so it must be neither judged nor
    // hashed. This also lets other fields be edited when the stored password would not meet the
    // present policy.
    if (values.passwordModified) {
        const QString refusal = accountManager()->passwordRefusal(values.password);
        if (!refusal.isEmpty())
            return finishedOutcome(refused(refusal));
    }
    return m_db.runOnDb([values](QSqlDatabase db) {
        if (!db.isOpen())
            return LoginOutcome::failure(NotOpen);
        // Nothing to write counts as success without a statement, but only after the open test:
        // with the database closed, even an unchanged proxy fails.
        if (!values.anyModified())
            return LoginOutcome::success();
        if (!LoginSql::validName(values.name))
            return invalidName("user");
        if (values.roleModified && !values.role.isEmpty() && !LoginSql::validName(values.role))
            return invalidName("role");
        // The empty hash means "not changed" here; values.passwordModified, handed over with it,
        // tells the two cases apart.
        const QByteArray pwhash =
                values.passwordModified ? hashPassword(values.password) : QByteArray();
        return run(db, sqlFor(db).storeUser(values, pwhash));
    });
}

QFuture<UserProxy *> DbLoginProvider::loginUser(const QString &userName, const QString &password)
{
    QThread *caller = QThread::currentThread();
    return m_db.runOnDb([userName, password, caller](QSqlDatabase db) -> UserProxy * {
        if (!db.isOpen()) {
            logNotOpen();
            return nullptr;
        }
        QSqlQuery query(db);
        // An invalid name, a failed query and an unknown user all spend one password check before
        // the null result, as a wrong password does.
        if (!LoginSql::validName(userName)
            || !LoginSql::exec(query, sqlFor(db).loginUser(userName)) || !query.next()) {
            checkPassword(password, timingHash());
            return nullptr;
        }
        // The password is checked before the lock, so a locked account takes as long to answer as
        // an open one. Both cases return null, and the caller does not learn which applied.
        if (!checkPassword(password, LoginSql::hash(query.value(0))) || query.value(2).toBool())
            return nullptr;
        return userFromRow(query, userName, true, caller);
    });
}

QFuture<QStringList> DbLoginProvider::fetchRoleNames()
{
    return m_db.runOnDb([](QSqlDatabase db) {
        QStringList names;
        if (!db.isOpen()) {
            logNotOpen();
            return names;
        }
        QSqlQuery query(db);
        if (LoginSql::exec(query, sqlFor(db).fetchRoleNames())) {
            while (query.next())
                names << query.value(0).toString();
        }
        return names;
    });
}

QFuture<LoginOutcome> DbLoginProvider::storeRole(RoleProxy *role)
{
    const RoleValues values = RoleValues::from(*role);
    delete role;
    return m_db.runOnDb([values](QSqlDatabase db) {
        if (!db.isOpen())
            return LoginOutcome::failure(NotOpen);
        // Unlike storeUser, there is no test for changes: the statement runs even for a role
        // nobody edited.
        if (!LoginSql::validName(values.name))
            return invalidName("role");
        return run(db, sqlFor(db).storeRole(values));
    });
}
