#pragma once

namespace zel {

// The one place that registers the script extensions of the core, in the order their globals
// must appear in every engine: "Fluid", "Time", "Bubblepoint", "Units". Static initialisation
// across files has no defined order, so the program's start-up calls this once before it makes
// its first ScriptEngine; later calls do nothing.
void registerScriptExtensions();

} // namespace zel
