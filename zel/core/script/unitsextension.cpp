/*
 * Adds the "Units" global to engines constructed after the installer is registered, skipping an
 * engine whose Context or registry is missing.
 */
#include "zel/core/script/unitsextension.h"

#include "zel/core/param/context.h"
#include "zel/core/script/scriptengine.h"
#include "zel/core/script/sunits.h"

namespace zel {

UnitsExtension::UnitsExtension()
{
    ScriptEngine::registerExtension(&UnitsExtension::install);
}

void UnitsExtension::install(ScriptEngine *engine)
{
    Context *context = engine ? engine->context() : nullptr;
    Units *units = context ? context->units() : nullptr;
    if (!units)
        return;
    QJSEngine *js = engine->jsEngine();
    // Created without a parent, so newQObject() gives the wrapper to the JavaScript engine, which
    // deletes it.
    engine->defineProperty(js->globalObject(), QJSValue(QStringLiteral("Units")),
                           js->newQObject(new SUnits(units)), false, false);
}

} // namespace zel
