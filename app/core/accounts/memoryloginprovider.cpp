/*
 * Keeps users and roles as records in two lists and answers each call with a future that is
 * already finished. Calls that change something look the record up by name, make their checks
 * first and touch the record only after them, then emit databaseChanged. Refusals come back as a
 * failed LoginOutcome, while fetches and logins report a missing record or wrong password as a
 * null proxy. Users point directly at Role records, so removing a role has to clear those pointers
 * first.
 */
#include "app/core/accounts/memoryloginprovider.h"

#include "app/core/accounts/accountmanager.h"
#include "app/core/accounts/loginrecords.h"
#include "app/core/accounts/roleproxy.h"
#include "app/core/accounts/userproxy.h"
#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/objectlistmodel.h"

#include <QPromise>

#include <memory>

namespace {

const zel::JsonTypeRegistration<MemoryLoginProvider> s_type(
        QStringLiteral("MemoryLoginProvider"));

// The result has to be added and finish() called before the promise goes out of scope, because the
// destructor of an unfinished QPromise cancels its future. The future shares the state and
// outlives the promise.
template<typename T> QFuture<T> finished(const T &value)
{
    QPromise<T> promise;
    promise.start();
    promise.addResult(value);
    promise.finish();
    return promise.future();
}

QFuture<LoginOutcome> succeeded()
{
    return finished(LoginOutcome::success());
}

QFuture<LoginOutcome> failed(const QString &error)
{
    return finished(LoginOutcome::failure(error));
}

// Without a type hint, so that an entry of unknown type is left out rather than read as a record.
zel::ObjectListModel *ownedList(QObject *parent, const QMetaObject *element)
{
    auto *list = new zel::ObjectListModel(parent);
    list->setObjectOwnership(true);
    list->setElementType(element);
    return list;
}

} // namespace

// The base class is built before the lists, so `this` can already serve as their QObject parent.
MemoryLoginProvider::MemoryLoginProvider(QObject *parent, AccountManager *accountManager)
    : LoginProvider(parent, accountManager)
    , m_users(ownedList(this, &User::staticMetaObject))
    , m_roles(ownedList(this, &Role::staticMetaObject))
{
}

// The lists are also children of this object. Deleting them here takes them out of the parent, so
// the QObject destructor does not delete them again.
MemoryLoginProvider::~MemoryLoginProvider()
{
    // Users refer to roles: they go first.
    delete m_users;
    delete m_roles;
}

// Returns the first match in list order, or null. The cast skips entries that are not a User. The
// pointer still belongs to the list and is valid only until that record is removed.
User *MemoryLoginProvider::findUser(const QString &name) const
{
    for (QObject *object : m_users->objects()) {
        auto *user = qobject_cast<User *>(object);
        if (user && user->name() == name)
            return user;
    }
    return nullptr;
}

Role *MemoryLoginProvider::findRole(const QString &name) const
{
    for (QObject *object : m_roles->objects()) {
        auto *role = qobject_cast<Role *>(object);
        if (role && role->name() == name)
            return role;
    }
    return nullptr;
}

QFuture<UserProxy *> MemoryLoginProvider::fetchUser(const QString &userName)
{
    const User *user = findUser(userName);
    return finished(user ? user->toProxy() : nullptr);
}

QFuture<LoginOutcome> MemoryLoginProvider::addUser(UserProxy *proxy)
{
    // Owns the proxy from the first line, so that the early returns free it too. The proxy must
    // not be null, and what is needed from it has to be copied into the record before the method
    // returns.
    const std::unique_ptr<UserProxy> owned(proxy);
    if (findUser(proxy->name()))
        return failed(QStringLiteral("User already exists"));
    // A password never typed is the empty one: the policy decides whether it may be, and it is
    // hashed like any other, for an empty hash opens nothing.
    const QString password = proxy->passwordModified() ? proxy->password() : QString();
    const QString refusal = accountManager()->passwordRefusal(password);
    // An empty text from passwordRefusal means accepted; any other text is the reason and goes to
    // the caller unchanged.
    if (!refusal.isEmpty())
        return failed(refusal);
    // Created only after all checks, so no refusal has a half-built record to clean up. From the
    // append on, the list owns it.
    auto *user = new User;
    user->setName(proxy->name());
    user->setPasswordHash(hashPassword(password));
    if (proxy->roleModified())
        user->setRole(findRole(proxy->role()));
    m_users->append(user);
    emit databaseChanged();
    return succeeded();
}

QFuture<LoginOutcome> MemoryLoginProvider::removeUser(const QString &userName)
{
    // Each pass removes the first match, so the loop also clears several records of the same name.
    // For an unknown name it does not run at all, and the call still succeeds and emits the
    // signal.
    while (User *user = findUser(userName))
        m_users->removeOne(user);
    emit databaseChanged();
    return succeeded();
}

QFuture<LoginOutcome> MemoryLoginProvider::addRole(RoleProxy *proxy)
{
    const std::unique_ptr<RoleProxy> owned(proxy);
    if (findRole(proxy->name()))
        return failed(QStringLiteral("Role already exists"));
    // Only the name is taken from the proxy. The rights of the new record start at its own
    // defaults until storeRole sets them.
    auto *role = new Role;
    role->setName(proxy->name());
    m_roles->append(role);
    emit databaseChanged();
    return succeeded();
}

QFuture<RoleProxy *> MemoryLoginProvider::fetchRole(const QString &roleName)
{
    const Role *role = findRole(roleName);
    return finished(role ? role->toProxy() : nullptr);
}

QFuture<LoginOutcome> MemoryLoginProvider::removeRole(const QString &roleName)
{
    // With users A and B in a role, both lose the reference before the record is removed, so
    // neither is left pointing at a deleted object. Users are matched by pointer and not by name:
    // if two roles share a name, each pass clears only the users of the record it is about to
    // remove.
    while (Role *role = findRole(roleName)) {
        // Explicit, so that the users' references are cleared before the record goes, whatever
        // the list does with it.
        for (QObject *object : m_users->objects()) {
            auto *user = qobject_cast<User *>(object);
            if (user && user->role() == role)
                user->setRole(nullptr);
        }
        m_roles->removeOne(role);
    }
    emit databaseChanged();
    return succeeded();
}

QFuture<LoginOutcome> MemoryLoginProvider::changePassword(const QString &userName,
                                                          const QString &currentPassword,
                                                          const QString &newPassword)
{
    // The new password is judged before the current one, so a refused new password reports the
    // policy's reason even when the credentials are wrong too.
    const QString refusal = accountManager()->passwordRefusal(newPassword);
    if (!refusal.isEmpty())
        return failed(refusal);
    User *user = findUser(userName);
    // An unknown user and a wrong password give the same message. The null test must stay first,
    // since the hash is read through the pointer.
    if (!user || !checkPassword(currentPassword, user->passwordHash()))
        return failed(QStringLiteral("Invalid credentials"));
    user->setPasswordHash(hashPassword(newPassword));
    // The demand for a new password is met by this change; left set, it would ask the user again.
    user->setForcePwChange(false);
    emit databaseChanged();
    return succeeded();
}

QFuture<QStringList> MemoryLoginProvider::fetchUserNames(bool)
{
    QStringList names;
    for (QObject *object : m_users->objects()) {
        if (auto *user = qobject_cast<User *>(object))
            names.append(user->name());
    }
    return finished(names);
}

QFuture<LoginOutcome> MemoryLoginProvider::storeUser(UserProxy *proxy)
{
    const std::unique_ptr<UserProxy> owned(proxy);
    User *user = findUser(proxy->name());
    if (!user)
        return failed(QStringLiteral("User doesnt exist"));
    // Checked before anything is written, so that a refused password leaves the role and
    // preferences as they were instead of storing half of the changes.
    if (proxy->passwordModified()) {
        const QString refusal = accountManager()->passwordRefusal(proxy->password());
        if (!refusal.isEmpty())
            return failed(refusal);
    }
    // An unmarked role stays as it is. A marked one is looked up by name, and a name without a
    // record gives null, which leaves the user without a role.
    if (proxy->roleModified())
        user->setRole(findRole(proxy->role()));
    if (proxy->passwordModified())
        user->setPasswordHash(hashPassword(proxy->password()));
    if (proxy->preferencesModified())
        user->setUserPreferences(proxy->preferences());
    emit databaseChanged();
    return succeeded();
}

QFuture<UserProxy *> MemoryLoginProvider::loginUser(const QString &userName,
                                                    const QString &password)
{
    const User *user = findUser(userName);
    if (!user) {
        // The result is dropped on purpose: the call spends a bcrypt run at the current cost, so
        // that an unknown name takes about as long to answer as a wrong password.
        checkPassword(password, timingHash());
        // The type is spelled out because a bare nullptr would be deduced as std::nullptr_t and
        // give a future of the wrong type.
        return finished<UserProxy *>(nullptr);
    }
    if (!checkPassword(password, user->passwordHash()))
        return finished<UserProxy *>(nullptr);
    return finished(user->toProxy());
}

QFuture<QStringList> MemoryLoginProvider::fetchRoleNames()
{
    QStringList names;
    for (QObject *object : m_roles->objects()) {
        if (auto *role = qobject_cast<Role *>(object))
            names.append(role->name());
    }
    return finished(names);
}

QFuture<LoginOutcome> MemoryLoginProvider::storeRole(RoleProxy *proxy)
{
    const std::unique_ptr<RoleProxy> owned(proxy);
    Role *role = findRole(proxy->name());
    if (!role)
        return failed(QStringLiteral("Role does not exist"));
    // Rights have no change marks, unlike the values of a user: they are copied as they stand, and
    // a false one takes the right away. The proxy should therefore start from the stored role, as
    // fetchRole delivers it.
    role->setGrantPrivileges(proxy->grantPrivileges());
    role->setHardwareConfiguration(proxy->hardwareConfiguration());
    role->setManualControl(proxy->manualControl());
    role->setEditPrograms(proxy->editPrograms());
    role->setEditDashboard(proxy->editDashboard());
    role->setEditGlobalSettings(proxy->editUserProfile());
    emit databaseChanged();
    return succeeded();
}
