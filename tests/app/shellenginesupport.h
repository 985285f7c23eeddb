#pragma once

#include "app/core/accounts/accountmanager.h"
#include "app/core/accounts/memoryloginprovider.h"
#include "app/main/startup.h"
#include "zel/core/script/scriptextensions.h"

#include <QQmlEngine>
#include <QStringList>

namespace ztest {

// The engine as the main program's start-up prepares it before its window loads: every module,
// the script extensions, the singletons in their order, the object factories and the image
// providers (no mirroring between instances).
inline StartupSingletons prepareEngineAsTheProgram(QQmlEngine &engine)
{
    registerQmlModules(engine);
    zel::registerScriptExtensions();
    StartupSingletons singletons = fetchStartupSingletons(engine, {});
    registerObjectFactories(singletons);
    fetchProjectAndImages(engine, singletons);
    return singletons;
}

// Replaces the configured login providers with in-memory ones, so a test logs in without touching
// the user's password files or a database.
inline void useMemoryLoginProviders(AccountManager *accounts,
                                    const QStringList &names = { QStringLiteral("Local") })
{
    accounts->loginProviders()->clear();
    for (const QString &name : names) {
        auto *provider = new MemoryLoginProvider(accounts, accounts);
        provider->setObjectName(name);
        accounts->loginProviders()->append(provider);
    }
}

} // namespace ztest
