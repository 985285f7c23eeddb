#pragma once

#include "app_core_export.h"

#include "zel/core/param/scriptable.h"
#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/objectlistmodel.h"

#include <QJSValue>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

QT_BEGIN_NAMESPACE
class QJSEngine;
class QQmlEngine;
QT_END_NAMESPACE

namespace zel {
class HistoryManager;
class ObjectFactoryRegistry;
} // namespace zel

class LoginProvider;
class RoleProxy;
class UserProxy;
class UserSettings;
struct LoginData;

Q_MOC_INCLUDE("app/core/accounts/loginprovider.h")
Q_MOC_INCLUDE("app/core/accounts/roleproxy.h")
Q_MOC_INCLUDE("app/core/accounts/userproxy.h")
Q_MOC_INCLUDE("app/core/settings/usersettings.h")
Q_MOC_INCLUDE("zel/history/historymanager.h")

// Knows who is logged in. Holds the active user and role (never replaced: logins copy into them,
// logouts clear them, so bindings stay attached) and the provider used for the login; runs login,
// logout and credential checks through the configured login providers without ever waiting for
// one; writes every audit entry of the system to the configured audit-log providers; stores the
// logged-in user's preferences back through the active provider; and owns the account settings
// (password policy, idle logout, automatic login), kept under "accountManager" of the system
// configuration. Account administration (the providers' changing operations) needs the active
// role's grantPrivileges right or administratorMode, which the configuration program sets.
// Every script engine made while it lives has `$accountManager` (SAccountManager).
// QML singleton of app.core, made after UserSettings and HistoryManager. GUI thread only.
class APP_CORE_EXPORT AccountManager : public QObject,
                                       public zel::JsonSerializable,
                                       public zel::Scriptable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable zel::Scriptable)
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(RoleProxy *activeRole READ activeRole CONSTANT)
    Q_PROPERTY(UserProxy *activeUser READ activeUser CONSTANT)
    Q_PROPERTY(zel::ObjectListModel *loginProviders READ loginProviders CONSTANT)
    Q_PROPERTY(zel::ObjectListModel *auditLogProviders READ auditLogProviders CONSTANT)
    Q_PROPERTY(LoginProvider *activeLoginProvider READ activeLoginProvider NOTIFY
                   activeLoginProviderChanged STORED false)
    Q_PROPERTY(bool pwChangeOnFirstLogin READ pwChangeOnFirstLogin WRITE setPwChangeOnFirstLogin
                   NOTIFY pwChangeOnFirstLoginChanged)
    Q_PROPERTY(int pwMinimumLength READ pwMinimumLength WRITE setPwMinimumLength NOTIFY
                   pwMinimumLengthChanged)
    Q_PROPERTY(EntropyMode pwEntropyMode READ pwEntropyMode WRITE setPwEntropyMode NOTIFY
                   pwEntropyModeChanged)
    Q_PROPERTY(int pwExpiryDays READ pwExpiryDays WRITE setPwExpiryDays NOTIFY
                   pwExpiryDaysChanged)
    Q_PROPERTY(double userIdleLogoutTime READ userIdleLogoutTime WRITE setUserIdleLogoutTime
                   NOTIFY userIdleLogoutTimeChanged)
    Q_PROPERTY(bool autoLogin READ autoLogin WRITE setAutoLogin NOTIFY autoLoginChanged)
    // On a client instance while connected: logins go to the server (see setRemoteLogin).
    Q_PROPERTY(bool remoteLogin READ hasRemoteLogin NOTIFY remoteLoginChanged STORED false
                   DESIGNABLE false)
    Q_PROPERTY(bool administratorMode READ administratorMode WRITE setAdministratorMode NOTIFY
                   administratorModeChanged STORED false DESIGNABLE false)

public:
    // Any other stored number stays stored and acts as EntropyDontCare (hence the fixed
    // underlying type: every int is a valid value).
    enum EntropyMode : int {
        EntropyDontCare = 0,
        EntropyHigh = 1,
    };
    Q_ENUM(EntropyMode)

    Q_INVOKABLE AccountManager(QObject *parent, zel::HistoryManager *historyManager,
                               UserSettings *userSettings);
    ~AccountManager() override;

    static AccountManager *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    RoleProxy *activeRole() const { return m_activeRole; }
    UserProxy *activeUser() const { return m_activeUser; }
    zel::ObjectListModel *loginProviders() { return &m_loginProviders; }
    zel::ObjectListModel *auditLogProviders() { return &m_auditLogProviders; }
    LoginProvider *activeLoginProvider() const { return m_activeLoginProvider; }
    UserSettings *userSettings() const { return m_userSettings; }
    zel::HistoryManager *historyManager() const { return m_historyManager; }

    bool pwChangeOnFirstLogin() const { return m_pwChangeOnFirstLogin; }
    void setPwChangeOnFirstLogin(bool value);
    int pwMinimumLength() const { return m_pwMinimumLength; }
    void setPwMinimumLength(int value);
    EntropyMode pwEntropyMode() const { return m_pwEntropyMode; }
    void setPwEntropyMode(EntropyMode value);
    int pwExpiryDays() const { return m_pwExpiryDays; }
    void setPwExpiryDays(int value);
    double userIdleLogoutTime() const { return m_userIdleLogoutTime; }
    void setUserIdleLogoutTime(double seconds);
    bool autoLogin() const { return m_autoLogin; }
    void setAutoLogin(bool value);

    // The bcrypt hash of the default users' initial password, a setting of the installation
    // (key "initialPasswordHash"); empty when the installation gives none. Never a plain text.
    QByteArray initialPasswordHash() const { return m_initialPasswordHash; }
    void setInitialPasswordHash(const QByteArray &hash) { m_initialPasswordHash = hash; }

    // Set by the configuration program, which only an administrator of the machine can run.
    bool administratorMode() const { return m_administratorMode; }
    void setAdministratorMode(bool administratorMode);
    // Whether users, roles and other users' passwords may be changed now.
    Q_INVOKABLE bool mayAdministerAccounts() const;

    // The built-in configuration of an installation without a configuration file: one users-file
    // provider named "Local" (made by type name through `factoryRegistry`), no audit log, the
    // default policy. The initial password hash stays.
    void setDefaults(zel::ObjectFactoryRegistry *factoryRegistry);

    QJsonValue toJson(zel::JsonContext *context) override;
    void fromJson(const QJsonValue &json, zel::JsonContext *context) override;

    // An SAccountManager bound to `engine`.
    QJSValue toScriptValue(zel::ScriptEngine *engine) override;
    QMetaType scriptType() const override;

    Q_INVOKABLE void clear();
    Q_INVOKABLE UserProxy *newUserProxy();
    Q_INVOKABLE RoleProxy *newRoleProxy();
    Q_INVOKABLE void login(LoginProvider *l, const QString &user, const QString &password,
                           const QJSValue &callback, const QJSValue &reject);
    Q_INVOKABLE void verify(LoginProvider *l, const QString &user, const QString &password,
                            const QJSValue &callback, const QJSValue &reject);
    Q_INVOKABLE void logout();
    Q_INVOKABLE void log(const QString &description);
    // An entry on behalf of another than the user logged in here: a station's user (empty:
    // nobody logged in there) at `host`, its "address:port".
    void log(const QString &description, const QString &user, const QString &host);

    // The login of a station's user, checked as this window's login is (the same providers,
    // the same wait after failed logins of that user, the same audit lines, naming the
    // station) without changing who is logged in here. `provider` names one of the login
    // providers (empty: the first). `done` gets the user's and the role's records, both
    // parentless and now the caller's, or two nulls and the reason for the station.
    using StationLoginDone = std::function<void(UserProxy *user, RoleProxy *role,
                                                const QString &reason)>;
    void checkStationLogin(const QString &provider, const QString &user, const QString &password,
                           const QString &station, StationLoginDone done);

    // On a client instance the server decides who is logged in: set while connected, `login`
    // takes this window's logins (with the chosen provider's name) and answers through
    // `answer(ok, reason)`; `logout` takes its logouts. Unset, logins are checked here again.
    using RemoteLoginAnswer = std::function<void(bool ok, const QString &reason)>;
    using RemoteLogin = std::function<void(const QString &provider, const QString &user,
                                           const QString &password, RemoteLoginAnswer answer)>;
    void setRemoteLogin(RemoteLogin login, std::function<void()> logout);
    bool hasRemoteLogin() const { return bool(m_remoteLogin); }
    // The server accepted the station's login: the active user and role are the server's.
    void applyRemoteLogin(const QString &user, const QString &role, const QJsonObject &rights);
    // The server changed the rights of the station's user.
    void applyRemoteRights(const QString &role, const QJsonObject &rights);
    // The server ended the station's login, or the connection went: the window logs out.
    void applyRemoteLogout(const QString &reason);
    // An entry a script asked for, prefixed with `origin` (such as "program Batch") so that no
    // script can pass its text off as the system's own. One entry per origin per second on the
    // monotonic clock; the calls in between are dropped and their number is told in the next
    // entry of that origin.
    void logFromScript(const QString &origin, const QString &description);
    // Whether `password` may be set: the policy (minimum length, character classes) and
    // bcrypt's limit of 72 UTF-8 bytes, beyond which nothing would count.
    Q_INVOKABLE bool checkPasswordRequirements(const QString &password) const;
    static constexpr double FirstLoginDelay = 1.0;
    static constexpr double LastLoginDelay = 30.0;
    // Why `password` may not be set, as the password editors show it: "Password too long (at
    // most 72 bytes)" or "Password requirements not met"; empty when it may. Every provider
    // asks this before it stores a hash of a new password.
    Q_INVOKABLE QString passwordRefusal(const QString &password) const;

signals:
    void activeLoginProviderChanged();
    void pwChangeOnFirstLoginChanged();
    void pwMinimumLengthChanged();
    void pwEntropyModeChanged();
    void pwExpiryDaysChanged();
    void userIdleLogoutTimeChanged();
    void autoLoginChanged();
    void activeUserChanged();
    void administratorModeChanged();
    // A login provider stored the role `role` with these rights (RoleRights::toJson), or
    // removed it.
    void roleStored(const QString &role, const QJsonObject &rights);
    void remoteLoginChanged();
    void roleRemoved(const QString &role);
    // `provider` stored the user `user`, or a provider removed it.
    void userStored(LoginProvider *provider, const QString &user);
    void userRemoved(const QString &user);

private slots:
    void storeUserSettings();
    void activeLoginProviderDestroyedHandler(QObject *o);

private:
    void onLoginFinished(LoginProvider *provider, const LoginData &data, const QString &user,
                         const QJSValue &callback, const QJSValue &reject);
    void setActiveLoginProvider(LoginProvider *provider);
    void resetSettings();
    // Seconds before `user` may try a password again (0: now); refused attempts are audited
    // and answered with the wait.
    double loginWait(const QString &user) const;
    bool refuseWhileWaiting(const QString &user, const QJSValue &reject);
    // Logs the refusal and tells it, while `user` has to wait; empty when the user may try.
    QString waitRefusal(const QString &user, const QString &station);
    LoginProvider *providerNamed(const QString &name) const;
    void noteLoginOutcome(const QString &user, bool ok);

    RoleProxy *const m_activeRole;
    UserProxy *const m_activeUser;
    UserSettings *const m_userSettings;
    LoginProvider *m_activeLoginProvider = nullptr;
    zel::ObjectListModel m_loginProviders;
    zel::HistoryManager *const m_historyManager;
    zel::ObjectListModel m_auditLogProviders;

    bool m_pwChangeOnFirstLogin = false;
    int m_pwMinimumLength = 0;
    EntropyMode m_pwEntropyMode = EntropyDontCare;
    int m_pwExpiryDays = 0;
    double m_userIdleLogoutTime = 0.0;
    bool m_autoLogin = true;
    QByteArray m_initialPasswordHash;
    bool m_administratorMode = false;
    // Failed logins by user (case-folded name), whoever tried them: each failure doubles the
    // wait before that user's next password is checked, from 1 s up to 30 s on the monotonic
    // clock; a login that succeeds clears it.
    struct FailedLogins
    {
        int count = 0;
        double retryAt = 0;
    };
    QHash<QString, FailedLogins> m_failedLogins;
    struct ScriptOrigin
    {
        qint64 lastEntry = 0; // milliseconds on the monotonic clock
        int dropped = 0;
    };
    QHash<QString, ScriptOrigin> m_scriptOrigins;
    RemoteLogin m_remoteLogin;
    std::function<void()> m_remoteLogout;
};
