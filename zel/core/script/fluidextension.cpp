/*
 * Adds the "Fluid" global to script engines: the constructor hands install() to ScriptEngine, and
 * install() puts a new Fluid on the global object of the engine it is given.
 */
#include "zel/core/script/fluidextension.h"

#include "zel/core/script/scriptengine.h"
#include "zel/physics/fluid.h"

namespace zel {

FluidExtension::FluidExtension()
{
    ScriptEngine::registerExtension(&FluidExtension::install);
}

void FluidExtension::install(ScriptEngine *engine)
{
    if (!engine)
        return;
    QJSEngine *js = engine->jsEngine();
    engine->defineProperty(js->globalObject(), QJSValue(QStringLiteral("Fluid")),
                           js->newQObject(new Fluid(engine)), false, false);
}

} // namespace zel
