#pragma once

#include "app_core_export.h"

#include "app/core/accounts/memoryloginprovider.h"

#include <QJsonObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

// The in-memory login provider kept in the users file shared by both programs (the "ZEL" folder
// beside the program's own configuration folder). Loads the file once at construction (the
// default roles and users "admin", "user" and "guest" when it is missing or unreadable, these
// with the account manager's initial password hash) and rewrites it whole after every change,
// beside the old one and moved over it, owner-only. A change that cannot be saved fails and is
// undone in memory. An unreadable file is kept as a copy before it is first overwritten; when
// its place is taken by the default users, the login says so and each of them must set a new
// password at its first login. GUI thread only.
class APP_CORE_EXPORT FileLoginProvider : public MemoryLoginProvider
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")

public:
    Q_INVOKABLE FileLoginProvider(QObject *parent, AccountManager *accountManager);

    // QDir::cleanPath(File::appConfigPath() + "/../ZEL/users.json")
    static QString jsonPath();

    using MemoryLoginProvider::addRole;
    using MemoryLoginProvider::addUser;
    using MemoryLoginProvider::changePassword;
    using MemoryLoginProvider::removeRole;
    using MemoryLoginProvider::removeUser;

    QFuture<LoginOutcome> addUser(UserProxy *user) override;
    QFuture<LoginOutcome> removeUser(const QString &userName) override;
    QFuture<LoginOutcome> addRole(RoleProxy *role) override;
    QFuture<LoginOutcome> removeRole(const QString &roleName) override;
    QFuture<LoginOutcome> changePassword(const QString &userName, const QString &currentPassword,
                                         const QString &newPassword) override;
    QFuture<LoginOutcome> storeUser(UserProxy *user) override;
    QFuture<LoginOutcome> storeRole(RoleProxy *role) override;
    QString loginNotice() const override { return m_loginNotice; }

private slots:
    void loadDb();
    void saveDb();

private:
    // `forcePwChange`: the defaults stand in for accounts that were lost.
    void createDefaults(bool forcePwChange);
    void warnDuplicates();
    QJsonObject snapshot();
    void restore(const QJsonObject &json);
    // Runs a change; when its save fails, the lists go back to their state before it.
    QFuture<LoginOutcome> saved(const std::function<QFuture<LoginOutcome>()> &change);
    bool keepUnreadableFile();
    static void keepFolderPrivate(const QString &folder);

    bool m_saveFailed = false;
    // An unreadable users file that the first save would destroy.
    bool m_keepUnreadable = false;
    QString m_loginNotice;
};

// The users file's path for QML, computed on each read.
class APP_CORE_EXPORT FileLoginProviderConstants : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString jsonPath READ jsonPath CONSTANT FINAL)

public:
    explicit FileLoginProviderConstants(QObject *parent = nullptr);
    QString jsonPath() const { return FileLoginProvider::jsonPath(); }
};
