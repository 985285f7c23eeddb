#pragma once

#include "app_core_export.h"

#include "app/core/accounts/loginprovider.h"

#include <QtQml/qqmlregistration.h>

class Role;
class User;

namespace zel {
class ObjectListModel;
}

// A login provider whose roles and users live only in memory, as Role and User records in two
// owning lists (insertion order; names compared case-sensitively). Every operation finishes its
// future before returning and frees the proxy it was handed. Starts empty and never sets
// `ready`; the file login provider builds persistence on top of it. A removed role leaves its
// users without a role. GUI thread only.
class APP_CORE_EXPORT MemoryLoginProvider : public LoginProvider
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")

public:
    Q_INVOKABLE MemoryLoginProvider(QObject *parent, AccountManager *accountManager);
    ~MemoryLoginProvider() override;

    using LoginProvider::addRole;
    using LoginProvider::addUser;
    using LoginProvider::changePassword;
    using LoginProvider::fetchRole;
    using LoginProvider::fetchUser;
    using LoginProvider::removeRole;
    using LoginProvider::removeUser;

    QFuture<UserProxy *> fetchUser(const QString &userName) override;
    QFuture<LoginOutcome> addUser(UserProxy *user) override;
    QFuture<LoginOutcome> removeUser(const QString &userName) override;
    QFuture<LoginOutcome> addRole(RoleProxy *role) override;
    QFuture<RoleProxy *> fetchRole(const QString &roleName) override;
    QFuture<LoginOutcome> removeRole(const QString &roleName) override;
    QFuture<LoginOutcome> changePassword(const QString &userName, const QString &currentPassword,
                                         const QString &newPassword) override;
    QFuture<QStringList> fetchUserNames(bool includeLocked) override;
    QFuture<LoginOutcome> storeUser(UserProxy *user) override;
    QFuture<UserProxy *> loginUser(const QString &userName, const QString &password) override;
    QFuture<QStringList> fetchRoleNames() override;
    QFuture<LoginOutcome> storeRole(RoleProxy *role) override;

    zel::ObjectListModel *users() const { return m_users; }
    zel::ObjectListModel *roles() const { return m_roles; }

signals:
    // After every successful change of the records.
    void databaseChanged();

private:
    User *findUser(const QString &name) const;
    Role *findRole(const QString &name) const;

    zel::ObjectListModel *const m_users;
    zel::ObjectListModel *const m_roles;
};
