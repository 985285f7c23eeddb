#pragma once

#include "zel_core_export.h"

namespace zel {

// The one place that registers the script extensions, in the order their globals must appear
// in every engine: "Fluid", "Time", "Bubblepoint", "Units". Static initialisation across files
// has no defined order, so the program's start-up calls this once before it makes its first
// ScriptEngine; later calls do nothing.
ZEL_CORE_EXPORT void registerScriptExtensions();

// The bubble-point module lives above the core, which cannot name its extension. The module
// hands in, from a namespace-scope static, the function that makes its extension object;
// registerScriptExtensions() calls it in the Bubblepoint place of the order. Always true, so
// that it can initialise the module's static flag. A second registration stops the program;
// one made after registerScriptExtensions() has run is refused with a warning, since engines
// then could no longer get the globals in order.
ZEL_CORE_EXPORT bool registerBubblepointExtension(void (*makeExtension)());

} // namespace zel
