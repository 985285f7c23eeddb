#pragma once

// The login providers that the editors' tests work on, offered to QML as the singleton
// `Accounts` of the module "accountstest": the in-memory provider, the users-file provider on a
// users file in a temporary folder, the SQL provider on an SQLite file (its answers arrive
// later, from its connection's thread) and an SQL provider whose database cannot be opened (the
// connection's failure lines, as many as it retries, are kept out of the log while the fixture
// lives).
// Each reset gives one of them fresh, holding the same users and roles. The account manager
// runs in administrator mode, as in the configuration program, and its audit entries are
// signalled.

#include "../../app/accountstestsupport.h"
#include "../../app/dbpersistencesupport.h"

#include <QQmlEngine>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <memory>

class DbLoginProvider;

namespace ztest {

class SignallingAuditLog : public RecordingAuditLog
{
    Q_OBJECT

public:
    SignallingAuditLog(zel::SystemIdProvider *systemId)
        : RecordingAuditLog(nullptr, systemId, nullptr)
    {
    }

    void log(double time, const QString &userName, const QString &hostName,
             const QString &description) override
    {
        RecordingAuditLog::log(time, userName, hostName, description);
        emit logged(description);
    }

signals:
    void logged(const QString &description);
};

class Accounts : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QStringList audit READ audit NOTIFY audited)

public:
    explicit Accounts(QQmlEngine *engine);
    ~Accounts() override;

    // Registers a fixture for `engine` as the singleton accountstest.Accounts.
    static Accounts *install(QQmlEngine *engine);

    QStringList audit() const { return m_audit->descriptions(); }
    AccountManager *accountManager() const { return m_accounts; }

    // A fresh provider of `kind` ("memory", "file", "sql", "unreachable"), named after it, in the
    // account manager's list. The three working ones hold the roles "admin" (every right) and
    // "operator" (editUserProfile only) and the users "alice" (password "Secret1!", operator),
    // "bob" (no password, operator, locked where the provider keeps locks) and "root" (no
    // password, admin). Null when it could not be filled.
    Q_INVOKABLE LoginProvider *reset(const QString &kind);

    // The provider's answers, waited for: what the editors' tests compare against.
    Q_INVOKABLE QStringList userNames(LoginProvider *provider, bool includeLocked);
    Q_INVOKABLE QStringList roleNames(LoginProvider *provider);
    // The fetched user's fields (name, role, locked, forcePwChange, pwExpires, password), or an
    // empty map when there is none.
    Q_INVOKABLE QVariantMap user(LoginProvider *provider, const QString &name);
    // The fetched role's six rights by name, or an empty map.
    Q_INVOKABLE QVariantMap role(LoginProvider *provider, const QString &name);
    Q_INVOKABLE bool login(LoginProvider *provider, const QString &name, const QString &password);
    // Account administration allowed or not (the "Not permitted" refusals).
    Q_INVOKABLE void setAdministration(bool allowed);
    Q_INVOKABLE void clearAudit();

signals:
    void audited(const QString &description);

private:
    bool fill(LoginProvider *provider);

    QQmlEngine *const m_engine;
    AccountManager *m_accounts = nullptr;
    FixedSystemId m_systemId;
    SignallingAuditLog *m_audit = nullptr;
    QTemporaryDir m_dir;
    int m_databases = 0;
    // Installed with the first unreachable provider, over the test runner's own handler.
    std::unique_ptr<SwallowLog> m_quiet;
};

// The setup of the Quick Test runners: a private home and configuration folder (the users file
// goes there), English collation, and the fixture on the test engine.
class AccountsSetup : public QObject
{
    Q_OBJECT

public slots:
    void applicationAvailable();
    void qmlEngineAvailable(QQmlEngine *engine);

private:
    QTemporaryDir m_home;
};

} // namespace ztest
