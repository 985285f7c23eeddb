#pragma once

#include "zel_core_export.h"

#include "zel/core/script/sparameter.h"

#include <QHash>
#include <QJSValue>
#include <QObject>

namespace zel {

class ScriptEngine;

// The quick way to a parameter's value for arithmetic on its script global. The global's
// reference converts itself to a primitive (for any hint but "string") by reading `value` here:
// a plain QObject property, where the reference's own valueOf() is a meta-call on a gadget copy
// whose QVariant result the script engine converts once more. The read resolves the handle each
// time and is a tracked read like SParameter::value(). It gives what the ordinary conversion
// would: the value when that is a primitive (undefined once the handle no longer resolves), else
// the reference's toString() text. GUI thread only.
class ZEL_CORE_EXPORT ParameterReader : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QJSValue value READ value)

public:
    ParameterReader(ParamHandle handle, ScriptEngine *engine, QObject *parent);

    QJSValue value() const;

private:
    const ParamHandle m_handle;
    ScriptEngine *const m_engine;
};

// The readers of one engine, one per handle, each made on its first use. Reached only by the
// script helper that publishes the parameter globals, never by name from scripts. Owns them.
class ZEL_CORE_EXPORT ParameterReaders : public QObject
{
    Q_OBJECT

public:
    explicit ParameterReaders(ScriptEngine *engine);

    Q_INVOKABLE QObject *reader(double handle);

private:
    ScriptEngine *const m_engine;
    QHash<quint32, ParameterReader *> m_readers;
};

} // namespace zel
