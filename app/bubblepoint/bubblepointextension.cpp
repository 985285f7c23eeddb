#include "app/bubblepoint/bubblepointextension.h"

#include "app/bubblepoint/bubblepoint.h"
#include "app/bubblepoint/solverlog.h"
#include "zel/core/script/scriptengine.h"
#include "zel/core/script/scriptextensions.h"

namespace {

void makeExtension()
{
    // Before any fit can run in a script, the solver's logging is routed into Qt's log.
    initSolverLogging();
    static BubblepointExtension extension;
}

// Before main: the core's start-up registration then finds the extension in its place.
const bool s_registered = zel::registerBubblepointExtension(&makeExtension);

} // namespace

BubblepointExtension::BubblepointExtension()
{
    zel::ScriptEngine::registerExtension(&BubblepointExtension::install);
}

void BubblepointExtension::install(zel::ScriptEngine *engine)
{
    if (!engine)
        return;
    QJSEngine *js = engine->jsEngine();
    engine->defineProperty(js->globalObject(), QJSValue(QStringLiteral("Bubblepoint")),
                           js->newQObject(new Bubblepoint(engine)), false, false);
}
