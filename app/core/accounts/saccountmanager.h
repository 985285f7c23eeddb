#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QPointer>
#include <QString>

class AccountManager;

namespace zel {
class ScriptEngine;
}

// What scripts see of the account manager as `$accountManager` (and as `$config.accounts`): the
// names of the active user and role, audit entries, and, inside a running program, a request for
// the operator's signature that the program waits for without blocking the user interface.
// Signing only checks credentials; it changes neither the login nor the audit log. A value type
// holding guarded pointers to the account manager and to the engine it was made for (none for
// `$config.accounts`); once either is gone it reads empty names, writes nothing and answers every
// request with an empty object. GUI thread only.
class SAccountManager
{
    Q_GADGET
    Q_PROPERTY(QString user READ user)
    Q_PROPERTY(QString role READ role)

public:
    SAccountManager() = default;
    SAccountManager(AccountManager *accountManager, zel::ScriptEngine *engine);

    QString user() const;
    QString role() const;

    Q_INVOKABLE void logEvent(const QString &description) const;
    // The signer's {"user", "role"}; an empty object after a cancel, outside a program run, or
    // when the run is stopped while it waits.
    Q_INVOKABLE QJsonObject requestUserCredentials(const QJsonObject &arguments) const;
    Q_INVOKABLE QJsonObject requestUserCredentials() const;

private:
    QPointer<AccountManager> m_accountManager;
    QPointer<zel::ScriptEngine> m_engine;
};

Q_DECLARE_METATYPE(SAccountManager)
