/*
 * Account data sits in plain maps and lists that tests can read and change directly, while the
 * code under test reaches it through futures. The providers build a fresh proxy for each fetch and
 * consume the proxies they are handed, so objects do not pass back and forth between caller and
 * store. The delayed provider runs the same store operation immediately and holds back just its
 * answer, which a test then releases or cancels. AccountEngine ties these together: it must exist
 * first, because addProvider needs its account manager.
 */
#pragma once

// Shared fixtures of the account tests: an audit log that records what it is told, login
// providers that keep users and roles in memory (one answers at once, one answers later from a
// worker thread, when the test says so), and an engine with the account singletons.

#include "app/core/accounts/accountmanager.h"
#include "app/core/accounts/auditlogprovider.h"
#include "app/core/accounts/loginprovider.h"
#include "app/core/accounts/roleproxy.h"
#include "app/core/accounts/userproxy.h"
#include "app/core/settings/usersettings.h"
#include "zel/core/param/persistenceprovider.h"
#include "zel/core/param/systemidprovider.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QPromise>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QThread>

#include <functional>
#include <vector>
#include <memory>

namespace ztest {

// bcrypt at its lowest cost: the account tests check what is hashed and verified, not how
// slowly (at the installation's default of 12 they spent most of their time in bcrypt).
[[maybe_unused]] static const bool s_lowHashCost =
        LoginProvider::setHashCost(LoginProvider::MinimumHashCost);

// A constant id lets tests compare the system column of audit rows with a known text.
class FixedSystemId : public zel::SystemIdProvider
{
public:
    QString systemId() const override { return QStringLiteral("test-system"); }
};

struct AuditEntry
{
    // Seconds since the epoch, with fractions; browse() turns them into milliseconds.
    double time;
    QString userName;
    QString hostName;
    QString description;
    // The thread that called log(), kept for comparison. The entry does not keep that thread
    // alive, so the pointer should not be followed later.
    QThread *thread;
};

// Keeps every entry in memory; reads answer at once with the entries as rows.
class RecordingAuditLog : public AuditLogProvider
{
    Q_OBJECT

public:
    Q_INVOKABLE RecordingAuditLog(QObject *parent, zel::SystemIdProvider *systemIdProvider,
                                  zel::NameRegistry *nameRegistry)
        : AuditLogProvider(parent, systemIdProvider, nameRegistry)
    {
    }

    // Appending gives the entry its id, which is its position in the list plus one. The list has
    // no lock, so calls must not overlap.
    void log(double time, const QString &userName, const QString &hostName,
             const QString &description) override
    {
        entries.append({ time, userName, hostName, description, QThread::currentThread() });
    }

    QFuture<zel::LogReadResult> browseLast(int count) override
    {
        // Ids start at 1 and the upper bound is exclusive. With 3 entries and a count of 2 the
        // range is 2 to 4, giving ids 2 and 3. A count above the size is clamped to start at 1,
        // and a count of 0 gives an empty range.
        return browse(qMax<qint64>(1, entries.size() - count + 1), entries.size() + 1);
    }

    QFuture<zel::LogReadResult> browse(qint64 idFrom, qint64 idTo) override
    {
        zel::LogRows rows;
        // Both ends are limited to existing entries, so a range reaching outside the log gives
        // fewer rows, or none, instead of an invalid index.
        for (qint64 id = qMax<qint64>(1, idFrom); id < idTo && id <= entries.size(); ++id) {
            const AuditEntry &e = entries.at(id - 1);
            // The column order is id, time, system id, user name, description. Host name and
            // thread are left out and can be read from entries alone. A time of 1700000001.0
            // becomes 1700000001000 milliseconds.
            rows.append({ id, QDateTime::fromMSecsSinceEpoch(qint64(e.time * 1000), Qt::UTC),
                          systemIdProvider()->systemId(), e.userName, e.description });
        }
        QPromise<zel::LogReadResult> promise;
        promise.start();
        promise.addResult(zel::LogReadResult(rows));
        promise.finish();
        return promise.future();
    }

    // The object name is what survives a round trip through JSON; recorded entries are not
    // written.
    QJsonValue toJson(zel::JsonContext *) override
    {
        return QJsonObject { { QStringLiteral("objectName"), objectName() } };
    }
    void fromJson(const QJsonValue &json, zel::JsonContext *) override
    {
        // A missing or non-text name reads as an empty string, which clears the current name.
        setObjectName(json.toObject().value(QStringLiteral("objectName")).toString());
    }

    QStringList descriptions() const
    {
        QStringList texts;
        for (const AuditEntry &e : entries)
            texts.append(e.description);
        return texts;
    }

    QList<AuditEntry> entries;
};

// Wraps a value in a future that is already finished, so result() returns without blocking. For a
// pointer just the pointer is held: the future does not own the object behind it.
template<typename T> QFuture<T> finished(const T &value)
{
    QPromise<T> promise;
    promise.start();
    promise.addResult(value);
    promise.finish();
    return promise.future();
}

// Users and roles in memory, every future finished before the call returns.
class InstantLoginProvider : public LoginProvider
{
    Q_OBJECT

public:
    struct User
    {
        // Empty means the user has no password; userProxy() then reports an empty password instead
        // of the placeholder.
        QByteArray hash;
        QString role;
        QJsonObject preferences;
        bool locked = false;
    };
    struct Role
    {
        // Index order, as roleProxy() reads it: grant privileges, hardware configuration, manual
        // control, edit programs, edit dashboard, edit user profile.
        bool rights[6] = {};
    };

    Q_INVOKABLE InstantLoginProvider(QObject *parent, AccountManager *accountManager)
        : LoginProvider(parent, accountManager)
    {
        setReady(true);
    }

    using LoginProvider::addRole;
    using LoginProvider::addUser;
    using LoginProvider::changePassword;
    using LoginProvider::fetchRole;
    using LoginProvider::fetchUser;
    using LoginProvider::removeRole;
    using LoginProvider::removeUser;

    // Lets a test withdraw and restore the readiness that the constructor declares.
    void makeReady(bool ready) { setReady(ready); }

    // A cheap hash keeps the tests fast; the real cost is the benchmark's business.
    void putUser(const QString &name, const QString &password, const QString &role,
                 const QJsonObject &preferences = {})
    {
        // Replaces an existing user of that name and leaves it unlocked, whereas addUser() refuses
        // a duplicate.
        users[name] = { password.isEmpty() ? QByteArray() : hashPassword(password, 4), role,
                        preferences, false };
    }
    void putRole(const QString &name, bool all)
    {
        Role r;
        for (bool &right : r.rights)
            right = all;
        // Replaces the whole role, so single rights have to be adjusted after this call.
        roles[name] = r;
    }

    QFuture<UserProxy *> fetchUser(const QString &userName) override
    {
        return finished(userProxy(userName));
    }
    QFuture<LoginOutcome> addUser(UserProxy *user) override
    {
        // Takes ownership: the proxy is deleted on success and on failure alike, so the caller
        // must not touch it after the call.
        const std::unique_ptr<UserProxy> owned(user);
        if (users.contains(user->name()))
            return finished(LoginOutcome::failure(QStringLiteral("User already exists")));
        // The password is hashed just when it is marked as modified. Otherwise its text may be no
        // more than the placeholder, and hashing that would make the placeholder a working
        // password.
        users[user->name()] = { user->passwordModified() ? hashPassword(user->password(), 4)
                                                         : QByteArray(),
                                user->role(), user->preferences(), user->locked() };
        return finished(LoginOutcome::success());
    }
    QFuture<LoginOutcome> removeUser(const QString &userName) override
    {
        // Removing an unknown name succeeds too, since the name is absent afterwards either way.
        users.remove(userName);
        return finished(LoginOutcome::success());
    }
    QFuture<LoginOutcome> addRole(RoleProxy *role) override
    {
        const std::unique_ptr<RoleProxy> owned(role);
        if (roles.contains(role->name()))
            return finished(LoginOutcome::failure(QStringLiteral("Role already exists")));
        // The role starts with every right off, then takes over the grant right from the proxy;
        // rights 1 to 5 stay false.
        putRole(role->name(), false);
        roles[role->name()].rights[0] = role->grantPrivileges();
        return finished(LoginOutcome::success());
    }
    QFuture<RoleProxy *> fetchRole(const QString &roleName) override
    {
        return finished(roleProxy(roleName));
    }
    QFuture<LoginOutcome> removeRole(const QString &roleName) override
    {
        roles.remove(roleName);
        return finished(LoginOutcome::success());
    }
    QFuture<LoginOutcome> changePassword(const QString &userName, const QString &currentPassword,
                                         const QString &newPassword) override
    {
        auto it = users.find(userName);
        // An unknown user and a wrong password give the same answer, and the stored hash stays as
        // it was. The end check must come first because the second operand dereferences the
        // iterator.
        if (it == users.end() || !checkPassword(currentPassword, it->hash))
            return finished(LoginOutcome::failure(QStringLiteral("Invalid credentials")));
        it->hash = hashPassword(newPassword, 4);
        return finished(LoginOutcome::success());
    }
    QFuture<QStringList> fetchUserNames(bool includeLocked) override
    {
        QStringList names;
        // Iterating a QMap yields the names in ascending key order, so tests can compare the list
        // directly.
        for (auto it = users.cbegin(); it != users.cend(); ++it) {
            if (includeLocked || !it->locked)
                names.append(it.key());
        }
        return finished(names);
    }
    QFuture<LoginOutcome> storeUser(UserProxy *user) override
    {
        const std::unique_ptr<UserProxy> owned(user);
        // The copy is needed because the proxy itself dies when this method returns. It is taken
        // before the lookup, so attempts to store an unknown user are recorded as well.
        stored.append(std::shared_ptr<UserProxy>(user->clone()));
        auto it = users.find(user->name());
        if (it == users.end())
            return finished(LoginOutcome::failure(QStringLiteral("User doesnt exist")));
        // Unmarked values keep what the store holds: a proxy with just its role marked leaves the
        // preferences alone. Password and lock state are not written here.
        if (user->preferencesModified())
            it->preferences = user->preferences();
        if (user->roleModified())
            it->role = user->role();
        return finished(LoginOutcome::success());
    }
    QFuture<UserProxy *> loginUser(const QString &userName, const QString &password) override
    {
        const auto it = users.constFind(userName);
        // A failed login is a finished future holding null, not an error. The type is spelled out
        // because nullptr alone would deduce the wrong future type.
        if (it == users.cend() || !checkPassword(password, it->hash))
            return finished<UserProxy *>(nullptr);
        return finished(userProxy(userName));
    }
    QFuture<QStringList> fetchRoleNames() override { return finished(QStringList(roles.keys())); }
    QFuture<LoginOutcome> storeRole(RoleProxy *role) override
    {
        const std::unique_ptr<RoleProxy> owned(role);
        if (!roles.contains(role->name()))
            return finished(LoginOutcome::failure(QStringLiteral("Role does not exist")));
        // Updates the grant right alone; the other five keep their stored values.
        roles[role->name()].rights[0] = role->grantPrivileges();
        return finished(LoginOutcome::success());
    }

    QMap<QString, User> users;
    QMap<QString, Role> roles;
    // Every proxy this provider made, while it exists.
    mutable QList<QPointer<QObject>> made;
    // Copies of every proxy storeUser was handed, marks included.
    QList<std::shared_ptr<UserProxy>> stored;

private:
    // Builds a new proxy from the stored user, or returns null for an unknown name. The provider
    // keeps just a QPointer in made, which turns null on deletion, so tests can see whether the
    // receiver disposed of the proxy.
    UserProxy *userProxy(const QString &name) const
    {
        const auto it = users.constFind(name);
        if (it == users.cend())
            return nullptr;
        auto *proxy = new UserProxy;
        made.append(proxy);
        proxy->setName(name);
        // The placeholder tells the receiver that a password exists without handing out the hash.
        proxy->setPassword(it->hash.isEmpty() ? QString() : QString(UserProxy::PasswordPlaceholder));
        proxy->setRole(it->role);
        proxy->setPreferences(it->preferences);
        proxy->setLocked(it->locked);
        // Has to follow the setters: a mark left over from filling the proxy would make
        // storeUser() take a merely fetched value for a change.
        proxy->clearChangeMarks();
        return proxy;
    }
    // An unknown role gives null, which is what a user whose role does not exist runs into.
    RoleProxy *roleProxy(const QString &name) const
    {
        const auto it = roles.constFind(name);
        if (it == roles.cend())
            return nullptr;
        auto *proxy = new RoleProxy;
        made.append(proxy);
        proxy->setName(name);
        proxy->setGrantPrivileges(it->rights[0]);
        proxy->setHardwareConfiguration(it->rights[1]);
        proxy->setManualControl(it->rights[2]);
        proxy->setEditPrograms(it->rights[3]);
        proxy->setEditDashboard(it->rights[4]);
        proxy->setEditUserProfile(it->rights[5]);
        return proxy;
    }
};

// The same store, but every future stays open until answer() finishes it on a worker thread
// (or cancel() cancels it), as a provider backed by a database connection does. Answers still
// pending when the provider is destroyed are given afterwards, from the worker.
class LaterLoginProvider : public InstantLoginProvider
{
    Q_OBJECT

public:
    Q_INVOKABLE LaterLoginProvider(QObject *parent, AccountManager *accountManager)
        : InstantLoginProvider(parent, accountManager)
    {
    }
    // Hands remaining jobs to a worker and waits for all workers, so pending futures are finished
    // before destruction goes on. The wait is required: a QThread object must not be destroyed
    // while its thread runs.
    ~LaterLoginProvider() override
    {
        answer();
        for (const auto &thread : m_threads)
            thread->wait();
    }

    QFuture<UserProxy *> fetchUser(const QString &userName) override
    {
        // The base call does its work now, on the calling thread, and later() delays just the
        // result. The same holds for the overrides below: after addUser() the user is already in
        // users while its future is still open, and cancelling does not undo that. The explicit
        // base qualification prevents the call from recursing into this override.
        return later(InstantLoginProvider::fetchUser(userName));
    }
    QFuture<LoginOutcome> addUser(UserProxy *user) override
    {
        return later(InstantLoginProvider::addUser(user));
    }
    QFuture<RoleProxy *> fetchRole(const QString &roleName) override
    {
        return later(InstantLoginProvider::fetchRole(roleName));
    }
    QFuture<UserProxy *> loginUser(const QString &userName, const QString &password) override
    {
        return later(InstantLoginProvider::loginUser(userName, password));
    }
    QFuture<LoginOutcome> removeUser(const QString &userName) override
    {
        return later(InstantLoginProvider::removeUser(userName));
    }
    QFuture<LoginOutcome> addRole(RoleProxy *role) override
    {
        return later(InstantLoginProvider::addRole(role));
    }
    QFuture<LoginOutcome> removeRole(const QString &roleName) override
    {
        return later(InstantLoginProvider::removeRole(roleName));
    }
    QFuture<LoginOutcome> changePassword(const QString &userName, const QString &currentPassword,
                                         const QString &newPassword) override
    {
        return later(InstantLoginProvider::changePassword(userName, currentPassword, newPassword));
    }
    QFuture<QStringList> fetchUserNames(bool includeLocked) override
    {
        return later(InstantLoginProvider::fetchUserNames(includeLocked));
    }
    QFuture<LoginOutcome> storeUser(UserProxy *user) override
    {
        return later(InstantLoginProvider::storeUser(user));
    }
    QFuture<QStringList> fetchRoleNames() override
    {
        return later(InstantLoginProvider::fetchRoleNames());
    }
    QFuture<LoginOutcome> storeRole(RoleProxy *role) override
    {
        return later(InstantLoginProvider::storeRole(role));
    }

    // Counts jobs not yet released. It drops to 0 as soon as answer() hands them over, which may
    // be before the worker has finished them.
    int pending() const { return int(m_jobs.size()); }

    // Finishes every open future on the worker thread, in the order they were made.
    void answer()
    {
        // Emptying the list first means that calls made from now on join the next batch. The
        // worker gets its own copy of the jobs and does not touch m_jobs.
        QList<Job> jobs = std::exchange(m_jobs, {});
        if (jobs.isEmpty())
            return;
        m_threads.emplace_back(QThread::create([jobs]() {
            for (const Job &job : jobs)
                job.answer();
        }));
        // Returns without waiting. Order holds within one batch; two calls to answer() start two
        // threads whose batches may overlap.
        m_threads.back()->start();
    }
    void cancel()
    {
        // Runs on the calling thread, unlike answer().
        for (const Job &job : std::exchange(m_jobs, {}))
            job.cancel();
    }

private:
    // Two closures over one promise. Storing them as std::function hides the result type, so
    // futures of different types share one list. Both answer() and cancel() take jobs out of that
    // list, so a job gets one of the two outcomes.
    struct Job
    {
        std::function<void()> answer;
        std::function<void()> cancel;
    };

    template<typename T> QFuture<T> later(QFuture<T> done)
    {
        // Shared because QPromise cannot be copied while std::function needs copyable closures.
        // The closures also keep the promise alive until the job is done.
        auto promise = std::make_shared<QPromise<T>>();
        promise->start();
        m_jobs.append({ [promise, done]() {
                           // Does not block, because done comes from the base class already
                           // finished.
                           promise->addResult(done.result());
                           promise->finish();
                       },
                        [promise]() {
                            // Finishing after the cancel releases anyone waiting. No result was
                            // added, so such a future has none to read.
                            promise->future().cancel();
                            promise->finish();
                        } });
        return promise->future();
    }

    // Finished threads stay here until the destructor has waited for them.
    std::vector<std::unique_ptr<QThread>> m_threads;
    QList<Job> m_jobs;
};

// An engine that imports app.core and holds the account singletons, as both programs do.
struct AccountEngine
{
    AccountEngine()
    {
        QQmlComponent importer(&engine);
        // The object is created for its import and deleted at once; the singletons are fetched
        // from the stack afterwards.
        importer.setData("import QtQml\nimport app.core\nQtObject {}", QUrl());
        delete importer.create();
        stack = zel::QmlSingletonStack::get(&engine);
        accounts = stack->instance<AccountManager>("app.core", "AccountManager");
        settings = stack->instance<UserSettings>("app.core", "UserSettings");
        // Scripts reach the account manager through this engine.
        engine.newQObject(accounts);
        // The log gets no name registry, and it refers to systemId, which therefore has to outlive
        // it.
        accounts->auditLogProviders()->append(audit = new RecordingAuditLog(nullptr, &systemId, nullptr));
    }

    // A provider in the account manager's list, named `name`, with users "alice" (password
    // "secret", role "operator", no rights but editUserProfile) and "root" (password "admin",
    // role "admin", every right), and the user "orphan" whose role does not exist.
    template<typename Provider = InstantLoginProvider> Provider *addProvider(const QString &name)
    {
        // Provider must offer the InstantLoginProvider helpers used below. They write straight to
        // the store, so a LaterLoginProvider comes back with nothing pending.
        auto *provider = new Provider(nullptr, accounts);
        provider->setObjectName(name);
        provider->putRole(QStringLiteral("operator"), false);
        // Must follow putRole(), which would reset the right to false.
        provider->roles[QStringLiteral("operator")].rights[5] = true;
        provider->putRole(QStringLiteral("admin"), true);
        provider->putUser(QStringLiteral("alice"), QStringLiteral("secret"), QStringLiteral("operator"));
        provider->putUser(QStringLiteral("root"), QStringLiteral("admin"), QStringLiteral("admin"));
        provider->putUser(QStringLiteral("orphan"), QString(), QStringLiteral("nowhere"));
        accounts->loginProviders()->append(provider);
        engine.newQObject(provider);
        return provider;
    }

    // Declared before the engine so that it is destroyed after it.
    FixedSystemId systemId;
    QQmlEngine engine;
    zel::QmlSingletonStack *stack = nullptr;
    AccountManager *accounts = nullptr;
    UserSettings *settings = nullptr;
    RecordingAuditLog *audit = nullptr;
};

} // namespace ztest
