#pragma once

#include "zel_core_export.h"

#include <QJSValue>
#include <QMetaType>
#include <QObject>

class QJSEngine;

namespace zel {

class ScriptEngine;

// The interface of objects that hand scripts a wrapper of themselves (a parameter its
// SParameter, a table its STable). The wrapper refers to the object without owning it. Found on
// a QObject through qobject_cast (interface id "zel.Scriptable").
class ZEL_CORE_EXPORT Scriptable
{
public:
    virtual QJSValue toScriptValue(ScriptEngine *engine) = 0;
    // The meta type of the wrapper that toScriptValue makes.
    virtual QMetaType scriptType() const = 0;
    virtual ~Scriptable() = default;
};

// The JavaScript engine under `engine`: enough for the wrappers of classes below the script
// layer, which cannot include the engine's own header.
ZEL_CORE_EXPORT QJSEngine *jsEngineOf(ScriptEngine *engine);

} // namespace zel

#define ZelScriptable_iid "zel.Scriptable"
Q_DECLARE_INTERFACE(zel::Scriptable, ZelScriptable_iid)
