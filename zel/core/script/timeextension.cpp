/*
 * Adds the "Time" global to engines constructed after the installer is registered; the TimeSubr
 * has the engine as parent, so garbage collection leaves it alone.
 */
#include "zel/core/script/timeextension.h"

#include "zel/core/script/scriptengine.h"
#include "zel/time/timesubr.h"

namespace zel {

TimeExtension::TimeExtension()
{
    ScriptEngine::registerExtension(&TimeExtension::install);
}

void TimeExtension::install(ScriptEngine *engine)
{
    if (!engine)
        return;
    QJSEngine *js = engine->jsEngine();
    engine->defineProperty(js->globalObject(), QJSValue(QStringLiteral("Time")),
                           js->newQObject(new TimeSubr(engine)), false, false);
}

} // namespace zel
