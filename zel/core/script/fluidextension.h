#pragma once

#include "zel_core_export.h"

namespace zel {

class ScriptEngine;

// Gives every script engine the global "Fluid": a Fluid object that is a QObject child of the
// engine (it lives and dies with it), neither writable nor enumerable. Constructing the object
// registers the installer with ScriptEngine::registerExtension; registerScriptExtensions()
// makes the one instance, first of the four extensions.
class ZEL_CORE_EXPORT FluidExtension
{
public:
    FluidExtension();

    static void install(ScriptEngine *engine);
};

} // namespace zel
