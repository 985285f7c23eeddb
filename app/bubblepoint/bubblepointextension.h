#pragma once

#include "app_bubblepoint_export.h"

namespace zel {
class ScriptEngine;
}

// Gives every script engine the global "Bubblepoint": a Bubblepoint object that is a QObject
// child of the engine, neither writable nor enumerable. Constructing the object registers the
// installer with ScriptEngine::registerExtension. The core cannot name this module, so the
// module hands zel::registerBubblepointExtension a function that makes the one instance; the
// core's registerScriptExtensions() calls it between the Time and Units extensions.
class APP_BUBBLEPOINT_EXPORT BubblepointExtension
{
public:
    BubblepointExtension();

    static void install(zel::ScriptEngine *engine);
};
