#pragma once

#include "zel_core_export.h"

namespace zel {

class ScriptEngine;

// Gives every script engine the global "Time": a TimeSubr object that is a QObject child of
// the engine, neither writable nor enumerable. Constructing the object registers the installer
// with ScriptEngine::registerExtension; registerScriptExtensions() makes the one instance,
// right after the Fluid extension.
class ZEL_CORE_EXPORT TimeExtension
{
public:
    TimeExtension();

    static void install(ScriptEngine *engine);
};

} // namespace zel
