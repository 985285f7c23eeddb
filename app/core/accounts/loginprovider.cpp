/*
 * Carries out the account operations that scripts call: a change gets an audit text, passes
 * mayChange and goes to the virtual operation of the same name or its store counterpart, whose
 * future is then given to audit. Once that future finishes, audit logs the outcome, lets the
 * account manager announce the change where others must follow it, and calls the script back.
 * Fetches need no right and write no audit line. A future may finish long after the call, so the
 * continuations hold guarded pointers and copied names, not the caller's proxies.
 */
#include "app/core/accounts/loginprovider.h"

#include "app/core/accounts/accessrights.h"

#include "app/core/accounts/accountmanager.h"
#include "app/core/accounts/roleproxy.h"
#include "app/core/accounts/userproxy.h"
#include "zel/core/io/continuation.h"
#include "zel/serialize/jsontypemapper.h"

#include <QJSEngine>
#include <QJsonObject>
#include <QPointer>

namespace {

const zel::JsonTypeRegistration<LoginProvider> s_type(QStringLiteral("LoginProvider"));

// Anything not callable is skipped, the default-constructed undefined value included, so callers
// may leave out either callback.
void call(const QJSValue &function, const QJSValueList &arguments = {})
{
    if (function.isCallable())
        QJSValue(function).call(arguments);
}

const QString NotPermitted = QStringLiteral("Not permitted");

} // namespace

LoginProvider::LoginProvider(QObject *parent, AccountManager *accountManager)
    : QObject(parent)
    , m_accountManager(accountManager)
{
    // mayChange and refuse use the manager without a check, so a provider must be created with
    // one.
    Q_ASSERT_X(accountManager, "LoginProvider", "accountManager");
}

LoginProvider::~LoginProvider() = default;

void LoginProvider::setAllowDeleteUser(bool allowDeleteUser)
{
    if (m_allowDeleteUser == allowDeleteUser)
        return;
    m_allowDeleteUser = allowDeleteUser;
    // Emitted after the member is set and only for a real change, so handlers read the new value
    // and a binding that writes the same value back cannot loop.
    emit allowDeleteUserChanged();
}

void LoginProvider::setReady(bool ready)
{
    if (m_ready == ready)
        return;
    m_ready = ready;
    emit readyChanged();
}

// The ready state is left out because it describes the running provider, not its configuration.
QJsonValue LoginProvider::toJson(zel::JsonContext *)
{
    return QJsonObject { { QStringLiteral("objectName"), objectName() },
                         { QStringLiteral("allowDeleteUser"), m_allowDeleteUser } };
}

void LoginProvider::fromJson(const QJsonValue &json, zel::JsonContext *)
{
    const QJsonObject object = json.toObject();
    setObjectName(object.value(QStringLiteral("objectName")).toString());
    const QJsonValue allow = object.value(QStringLiteral("allowDeleteUser"));
    // A missing or non-boolean value keeps the current setting, whereas a missing objectName above
    // clears the name.
    if (allow.isBool())
        setAllowDeleteUser(allow.toBool());
}

// Without a name only an account administrator passes. With one, the active user passes for their
// own account too: logged in as "user" without that right, mayChange("user") is true and
// mayChange("admin") is false.
bool LoginProvider::mayChange(const QString &userName) const
{
    if (m_accountManager->mayAdministerAccounts())
        return true;
    const QString active = m_accountManager->activeUser()->name();
    // The empty check keeps the default argument from matching an active user whose name is empty.
    return !userName.isEmpty() && userName == active;
}

// Stands in for audit when no operation is started: there is no future to wait for, so the FAIL
// line and the rejection come at once.
void LoginProvider::refuse(const QString &text, const QJSValue &reject)
{
    m_accountManager->log(text + QStringLiteral(" FAIL"));
    call(reject, { QJSValue(NotPermitted) });
}

void LoginProvider::audit(const QFuture<LoginOutcome> &future, const QString &text,
                          const QJSValue &resolve, const QJSValue &reject,
                          const std::function<void()> &stored)
{
    QPointer<AccountManager> accountManager(m_accountManager);
    // With this provider as the context, the members are not touched in the lambda; what it needs
    // is captured by value.
    zel::onFinished(future, this, [=](const LoginOutcome &outcome) {
        if (accountManager)
            accountManager->log(text + (outcome.ok ? QStringLiteral(" OK") : QStringLiteral(" FAIL")));
        // Runs before the script callback, so the account manager's listeners have been told of
        // the change by the time resolve runs. An empty function means that nobody has to be told.
        if (outcome.ok && stored)
            stored();
        if (outcome.ok)
            call(resolve);
        else
            call(reject, { QJSValue(outcome.error) });
    });
}

// Passes a fetched proxy to a script and settles who frees it: the script engine once it is
// wrapped, this function on each path where it is not. A null proxy, meaning that no record was
// found, reaches the callback as a script null.
template<typename Proxy>
void LoginProvider::handOver(const QFuture<Proxy *> &future, const QJSValue &callback)
{
    // Null when this provider belongs to no script engine; the result is then freed and the
    // callback is not called.
    QPointer<QJSEngine> engine(qjsEngine(this));
    zel::onFinished(future, this, [engine, callback](Proxy *proxy) {
        if (!engine) {
            // Nobody can take the record over any more.
            delete proxy;
            return;
        }
        if (!callback.isCallable()) {
            delete proxy;
            return;
        }
        // A parentless object wrapped here belongs to the engine's garbage collector.
        call(callback, { proxy ? engine->newQObject(proxy) : QJSValue(QJSValue::NullValue) });
    });
}

void LoginProvider::fetchUserList(bool includeLocked, const QJSValue &callback)
{
    QPointer<QJSEngine> engine(qjsEngine(this));
    zel::onFinished(fetchUserNames(includeLocked), this, [engine, callback](const QStringList &names) {
        if (engine)
            call(callback, { engine->toScriptValue(names) });
    });
}

void LoginProvider::fetchRoleList(const QJSValue &callback)
{
    QPointer<QJSEngine> engine(qjsEngine(this));
    zel::onFinished(fetchRoleNames(), this, [engine, callback](const QStringList &names) {
        if (engine)
            call(callback, { engine->toScriptValue(names) });
    });
}

void LoginProvider::fetchUser(const QString &username, const QJSValue &callback)
{
    // The single argument selects the virtual operation that returns a future, not this method
    // again.
    handOver(fetchUser(username), callback);
}

void LoginProvider::fetchRole(const QString &rolename, const QJSValue &callback)
{
    handOver(fetchRole(rolename), callback);
}

void LoginProvider::addUser(const UserProxy *userProxy, const QJSValue &resolve,
                            const QJSValue &reject)
{
    if (!userProxy) {
        // Rejected without an error text and without an audit line, since there is no name to
        // report.
        call(reject);
        return;
    }
    const QString text = QStringLiteral("[loginprovider] %1: Add user: %2, role: %3")
                                 .arg(objectName(), userProxy->name(), userProxy->role());
    if (!mayChange()) {
        refuse(text, reject);
        return;
    }
    // The clone is made only after the permission check, because the operation is what frees it; a
    // copy made before a refusal would have no owner.
    audit(addUser(userProxy->clone()), text, resolve, reject);
}

void LoginProvider::updateUser(UserProxy *userProxy)
{
    if (!userProxy)
        return;
    const QString text = QStringLiteral("[loginprovider] %1: Update user: %2")
                                 .arg(objectName(), userProxy->name());
    if (!mayChange()) {
        refuse(text, QJSValue());
        return;
    }
    // Must come before the marks are cleared below, or the copy would reach the store without
    // them.
    const QFuture<LoginOutcome> future = storeUser(userProxy->clone());
    // The copy keeps the marks that the store needs; later edits start from none.
    userProxy->clearChangeMarks();
    QPointer<AccountManager> accountManager(m_accountManager);
    QPointer<LoginProvider> self(this);
    // Copied now, since the caller's proxy may be renamed or deleted before the outcome arrives.
    const QString name = userProxy->name();
    // Stations logged in as the user follow a new role or a lock.
    audit(future, text, QJSValue(), QJSValue(), [accountManager, self, name] {
        if (accountManager && self)
            emit accountManager->userStored(self, name);
    });
}

void LoginProvider::removeUser(const QString &username, const QJSValue &resolve,
                               const QJSValue &reject)
{
    const QString text =
            QStringLiteral("[loginprovider] %1: Remove user: %2").arg(objectName(), username);
    if (!mayChange()) {
        refuse(text, reject);
        return;
    }
    QPointer<AccountManager> accountManager(m_accountManager);
    // The removal is announced only after an outcome that is ok; a failed one leaves just the FAIL
    // line and the rejection.
    audit(removeUser(username), text, resolve, reject, [accountManager, username] {
        if (accountManager)
            emit accountManager->userRemoved(username);
    });
}

void LoginProvider::addRole(const RoleProxy *role, const QJSValue &resolve, const QJSValue &reject)
{
    if (!role) {
        call(reject);
        return;
    }
    const QString text =
            QStringLiteral("[loginprovider] %1: Add role: %2").arg(objectName(), role->name());
    if (!mayChange()) {
        refuse(text, reject);
        return;
    }
    audit(addRole(role->clone()), text, resolve, reject);
}

void LoginProvider::updateRole(RoleProxy *roleProxy)
{
    if (!roleProxy)
        return;
    const QString text = QStringLiteral("[loginprovider] %1: Update role: %2")
                                 .arg(objectName(), roleProxy->name());
    if (!mayChange()) {
        refuse(text, QJSValue());
        return;
    }
    const QString name = roleProxy->name();
    // Taken at the time of the call, so the stations get the rights that were handed to the store,
    // even if the proxy is edited while the store is still running.
    const QJsonObject rights = RoleRights::of(roleProxy).toJson();
    QPointer<AccountManager> accountManager(m_accountManager);
    // Stations logged in with the role get its new rights.
    audit(storeRole(roleProxy->clone()), text, QJSValue(), QJSValue(),
          [accountManager, name, rights] {
              if (accountManager)
                  emit accountManager->roleStored(name, rights);
          });
}

void LoginProvider::removeRole(const QString &rolename, const QJSValue &resolve,
                               const QJSValue &reject)
{
    const QString text =
            QStringLiteral("[loginprovider] %1: Remove role: %2").arg(objectName(), rolename);
    if (!mayChange()) {
        refuse(text, reject);
        return;
    }
    QPointer<AccountManager> accountManager(m_accountManager);
    audit(removeRole(rolename), text, resolve, reject, [accountManager, rolename] {
        if (accountManager)
            emit accountManager->roleRemoved(rolename);
    });
}

void LoginProvider::changePassword(const QString &userName, const QString &currentPw,
                                   const QString &newPw, const QJSValue &resolve,
                                   const QJSValue &reject)
{
    // Goes to the log, so it names the account but must not contain either password.
    const QString text =
            QStringLiteral("[loginprovider] %1: Change password for %2").arg(objectName(), userName);
    // Passing the name lets users change their own password without administration rights. The
    // current password is not checked here but handed on to the provider's operation.
    if (!mayChange(userName)) {
        refuse(text, reject);
        return;
    }
    audit(changePassword(userName, currentPw, newPw), text, resolve, reject);
}
