#include "app/core/accounts/saccountmanager.h"

#include "app/core/accounts/accountmanager.h"
#include "app/core/accounts/roleproxy.h"
#include "app/core/accounts/userproxy.h"
#include "zel/automation/program.h"
#include "zel/automation/trigger.h"
#include "zel/automation/userthread.h"
#include "zel/core/script/bindingengine.h"
#include "zel/core/script/score.h"
#include "zel/core/script/scriptengine.h"

#include <cfloat>

SAccountManager::SAccountManager(AccountManager *accountManager, zel::ScriptEngine *engine,
                                 Signing signing)
    : m_accountManager(accountManager)
    , m_engine(engine)
    , m_signing(signing)
{
}

QString SAccountManager::user() const
{
    return m_accountManager ? m_accountManager->activeUser()->name() : QString();
}

QString SAccountManager::role() const
{
    return m_accountManager ? m_accountManager->activeRole()->name() : QString();
}

void SAccountManager::logEvent(const QString &description) const
{
    if (!m_accountManager)
        return;
    // Only a program's own code may write: a binding or a trigger condition runs on every change
    // and every second by itself, and so does any other expression outside a program run.
    zel::UserThread *thread = m_engine ? m_engine->thread() : nullptr;
    zel::BindingEngine *binding = m_engine ? m_engine->tracker() : nullptr;
    if (!thread || binding) {
        QString origin = QStringLiteral("an expression outside a program");
        if (auto *trigger = qobject_cast<zel::Trigger *>(binding))
            origin = QStringLiteral("the condition of trigger %1").arg(trigger->name());
        else if (binding)
            origin = QStringLiteral("the binding of %1").arg(binding->ownerName());
        qWarning().noquote() << "[accountmanager] Audit entry from" << origin
                             << "refused:" << description;
        return;
    }
    m_accountManager->logFromScript(QStringLiteral("program ") + thread->program()->name(),
                                    description);
}

QJsonObject SAccountManager::requestUserCredentials(const QJsonObject &arguments) const
{
    if (!m_accountManager || !m_engine || m_signing == NoSigning)
        return {};
    // Engines that serve no program run (the context's own, `$config.accounts`) cannot wait.
    zel::UserThread *thread = m_engine->core() ? m_engine->core()->thread() : nullptr;
    if (!thread)
        return {};
    QJsonObject request = arguments;
    request.insert(QStringLiteral("@type"), QStringLiteral("RequestUserCredentials"));
    const int event = thread->createAsyncProcedureCallEvent(request);
    // No time-out: the operator may take as long as needed. A stopped run ends the wait too.
    thread->waitForMultipleEvents({ event }, true, DBL_MAX);
    const QJsonValue result = thread->asyncProcedureCallResults(event);
    thread->destroyEvent(event);
    return result.toObject();
}

QJsonObject SAccountManager::requestUserCredentials() const
{
    return requestUserCredentials(QJsonObject());
}
