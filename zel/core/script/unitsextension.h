#pragma once

#include "zel_core_export.h"

namespace zel {

class ScriptEngine;

// Gives every script engine the global "Units": an SUnits over the Units registry of the
// engine's Context, neither writable nor enumerable, so scripts can neither replace nor list
// it. Each engine gets its own wrapper, which the engine owns.
// Constructing the object registers the installer with ScriptEngine::registerExtension, so
// every engine made afterwards runs it; the program's start-up makes one, after the Fluid,
// Time and Bubblepoint extensions. The list is never pruned: the installer checks at each run
// that the engine has a Context with a registry.
class ZEL_CORE_EXPORT UnitsExtension
{
public:
    UnitsExtension();

    static void install(ScriptEngine *engine);
};

} // namespace zel
