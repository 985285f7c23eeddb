#pragma once

#include "app_core_export.h"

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
// Signing only checks credentials; it changes neither the login nor the audit log. Audit entries
// come from a program's own code only, each under the program's name; bindings, trigger
// conditions and other expressions are refused with a warning. A value type holding guarded
// pointers to the account manager and to the engine it was made for (`$config.accounts` has one
// too, to know who writes, but asks for no signature); once either is gone it reads empty names,
// writes nothing and answers every request with an empty object. GUI thread only.
class APP_CORE_EXPORT SAccountManager
{
    Q_GADGET
    Q_PROPERTY(QString user READ user)
    Q_PROPERTY(QString role READ role)

public:
    enum Signing { MaySign, NoSigning };

    SAccountManager() = default;
    SAccountManager(AccountManager *accountManager, zel::ScriptEngine *engine,
                    Signing signing = MaySign);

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
    Signing m_signing = MaySign;
};

Q_DECLARE_METATYPE(SAccountManager)
