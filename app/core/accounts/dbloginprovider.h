#pragma once

#include "app_core_export.h"

#include "app/core/accounts/loginprovider.h"
#include "zel/drivers/db/dbconnection.h"

#include <QSqlDatabase>

// A login provider whose roles and users live in the SQL tables `roles` and `users` on SQL
// Server, PostgreSQL (both through ODBC) or SQLite. Every statement runs as a job on its own
// connection's thread, one at a time in the order the operations were called; the caller never
// waits. Proxies handed in are copied to plain values and deleted on the calling thread; proxies
// handed out are moved to the calling thread and belong to the caller. `ready` follows the
// connection. Creates no default accounts. Owned by the account manager's provider list; lives on
// the GUI thread.
class APP_CORE_EXPORT DbLoginProvider : public LoginProvider
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(zel::DbConnection *db READ db CONSTANT)

public:
    Q_INVOKABLE DbLoginProvider(QObject *parent, AccountManager *accountManager);
    ~DbLoginProvider() override;

    zel::DbConnection *db() { return &m_db; }

    // Creates `roles`, then `users`, in the connected server's dialect, and logs the outcome.
    Q_INVOKABLE void createTables();

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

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

private slots:
    void dbConnected();
    // On the connection's thread, within every successful open.
    void initialize(QSqlDatabase db);

private:
    zel::DbConnection m_db;
};
