#include "app/core/accounts/saccountmanager.h"

#include "app/core/accounts/accountmanager.h"
#include "app/core/accounts/roleproxy.h"
#include "app/core/accounts/userproxy.h"
#include "zel/automation/userthread.h"
#include "zel/core/script/score.h"
#include "zel/core/script/scriptengine.h"

#include <cfloat>

SAccountManager::SAccountManager(AccountManager *accountManager, zel::ScriptEngine *engine)
    : m_accountManager(accountManager)
    , m_engine(engine)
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
    if (m_accountManager)
        m_accountManager->log(description);
}

QJsonObject SAccountManager::requestUserCredentials(const QJsonObject &arguments) const
{
    if (!m_accountManager || !m_engine)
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
