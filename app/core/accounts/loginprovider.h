#pragma once

#include "app_core_export.h"

#include "app/core/accounts/loginoutcome.h"
#include "zel/serialize/jsonserializable.h"

#include <QByteArray>
#include <QFuture>
#include <QJSValue>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

class AccountManager;
class RoleProxy;
class UserProxy;

// The abstract source of users and roles. Concrete providers (memory, users file, SQL) implement
// the twelve asynchronous operations: each returns a future that is either finished before the
// call returns or finished later on another thread. A proxy handed to addUser, addRole,
// storeUser or storeRole is a parentless copy that the operation owns and frees. Passwords are
// stored only as hashPassword() hashes and checked only with checkPassword().
//
// The base offers the operations to QML with script callbacks, which run on the GUI thread
// (before the invokable returns when the future is already finished). Changing operations are
// refused with "Not permitted" unless the account manager allows account administration
// (changePassword also for one's own account), and every change writes an audit line
// "[loginprovider] <objectName>: ... OK|FAIL". Every concrete provider has the invokable
// constructor (QObject *parent, AccountManager *accountManager), through which the object factory
// creates it by type name. Owned by the account manager's provider list; lives on the GUI thread.
class APP_CORE_EXPORT LoginProvider : public QObject, public zel::JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool allowDeleteUser READ allowDeleteUser WRITE setAllowDeleteUser NOTIFY
                   allowDeleteUserChanged)

public:
    LoginProvider(QObject *parent, AccountManager *accountManager);
    ~LoginProvider() override;

    AccountManager *accountManager() const { return m_accountManager; }
    bool ready() const { return m_ready; }
    bool allowDeleteUser() const { return m_allowDeleteUser; }
    void setAllowDeleteUser(bool allowDeleteUser);

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

    // bcrypt's cost for new hashes: an installation setting ("passwordHashCost" of the system
    // configuration), process-wide, 4 to 16, 12 unless set. Hashes of any cost in that range
    // keep verifying. Any thread.
    static constexpr int DefaultHashCost = 12;
    static constexpr int MinimumHashCost = 4;
    static constexpr int MaximumHashCost = 16;
    static int hashCost();
    // False, and nothing changed, for a cost out of range.
    static bool setHashCost(int cost);
    // bcrypt uses no more than this many bytes of a password; the policy refuses longer ones.
    static constexpr qsizetype MaximumPasswordBytes = 72;

    // bcrypt ("$2b$", hashCost()) over the UTF-8 bytes, with a salt from the system's random
    // source: 60 characters. Any thread.
    Q_INVOKABLE static QByteArray hashPassword(const QString &password);
    // The same with another cost (4 to 31); for tests and benchmarks.
    static QByteArray hashPassword(const QString &password, int cost);
    // Whether `password` matches the stored hash (any bcrypt version the library knows, costs
    // 4 to 16). An empty stored hash matches no password, the empty one included. A malformed
    // hash gives false and a warning that names only its length. Any thread.
    Q_INVOKABLE static bool checkPassword(const QString &password, const QByteArray &pwhash);
    // A hash of the current cost, checked (and its answer thrown away) where no user is found,
    // so that the answer takes as long as for a wrong password. Any thread.
    static QByteArray timingHash();

    Q_INVOKABLE void fetchUserList(bool includeLocked, const QJSValue &callback);
    Q_INVOKABLE void fetchRoleList(const QJSValue &callback);
    Q_INVOKABLE void fetchUser(const QString &username, const QJSValue &callback);
    Q_INVOKABLE void addUser(const UserProxy *userProxy, const QJSValue &resolve,
                             const QJSValue &reject);
    Q_INVOKABLE void updateUser(UserProxy *userProxy);
    Q_INVOKABLE void removeUser(const QString &username, const QJSValue &resolve,
                                const QJSValue &reject);
    Q_INVOKABLE void addRole(const RoleProxy *role, const QJSValue &resolve,
                             const QJSValue &reject);
    Q_INVOKABLE void fetchRole(const QString &rolename, const QJSValue &callback);
    Q_INVOKABLE void updateRole(RoleProxy *roleProxy);
    Q_INVOKABLE void removeRole(const QString &rolename, const QJSValue &resolve,
                                const QJSValue &reject);
    Q_INVOKABLE void changePassword(const QString &userName, const QString &currentPw,
                                    const QString &newPw, const QJSValue &resolve,
                                    const QJSValue &reject);
    // What the login should tell about this provider's accounts (such as defaults put back in
    // place of a lost store); empty when there is nothing to tell.
    Q_INVOKABLE virtual QString loginNotice() const { return QString(); }

    // The twelve operations, called on the GUI thread.
    virtual QFuture<UserProxy *> fetchUser(const QString &userName) = 0;
    virtual QFuture<LoginOutcome> addUser(UserProxy *user) = 0;
    virtual QFuture<LoginOutcome> removeUser(const QString &userName) = 0;
    virtual QFuture<LoginOutcome> addRole(RoleProxy *role) = 0;
    virtual QFuture<RoleProxy *> fetchRole(const QString &roleName) = 0;
    virtual QFuture<LoginOutcome> removeRole(const QString &roleName) = 0;
    virtual QFuture<LoginOutcome> changePassword(const QString &userName,
                                                 const QString &currentPassword,
                                                 const QString &newPassword) = 0;
    virtual QFuture<QStringList> fetchUserNames(bool includeLocked) = 0;
    virtual QFuture<LoginOutcome> storeUser(UserProxy *user) = 0;
    virtual QFuture<UserProxy *> loginUser(const QString &userName, const QString &password) = 0;
    virtual QFuture<QStringList> fetchRoleNames() = 0;
    virtual QFuture<LoginOutcome> storeRole(RoleProxy *role) = 0;

signals:
    void readyChanged();
    void allowDeleteUserChanged();

protected:
    void setReady(bool ready);

private:
    bool mayChange(const QString &userName = QString()) const;
    // Writes the audit line (text + " OK"/" FAIL") when the outcome arrives, then hands the
    // outcome to the callbacks.
    // `stored` runs after an outcome that is ok.
    void audit(const QFuture<LoginOutcome> &future, const QString &text,
               const QJSValue &resolve = QJSValue(), const QJSValue &reject = QJSValue(),
               const std::function<void()> &stored = {});
    void refuse(const QString &text, const QJSValue &reject);
    template<typename Proxy>
    void handOver(const QFuture<Proxy *> &future, const QJSValue &callback);

    bool m_ready = false;
    AccountManager *const m_accountManager;
    bool m_allowDeleteUser = true;
};
