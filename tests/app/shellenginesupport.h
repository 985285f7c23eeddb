#pragma once

#include "app/main/startup.h"
#include "zel/core/script/scriptextensions.h"

#include <QQmlEngine>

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

} // namespace ztest
