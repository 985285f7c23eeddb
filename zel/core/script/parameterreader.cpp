/*
 * Turns a parameter handle into a primitive for scripts. ParameterReaders looks the handle up in
 * its hash and makes a ParameterReader on a miss; reading that object's `value` then resolves the
 * handle through the engine's context, reports the read to the tracker if there is one, and
 * converts the result. No Parameter pointer is kept between reads, so a reader may stay in the
 * hash after its parameter is gone.
 */
#include "zel/core/script/parameterreader.h"

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/script/bindingengine.h"
#include "zel/core/script/score.h"
#include "zel/core/script/scriptengine.h"

#include <QJSEngine>

namespace zel {

ParameterReader::ParameterReader(ParamHandle handle, ScriptEngine *engine, QObject *parent)
    : QObject(parent)
    , m_handle(handle)
    , m_engine(engine)
{
}

QJSValue ParameterReader::value() const
{
    Context *context = m_engine->context();
    Parameter *parameter = context ? context->parameterByHandle(m_handle) : nullptr;
    if (!parameter)
        return {};
    if (BindingEngine *tracker = m_engine->tracker())
        tracker->trackParameter(m_handle, parameter);
    // The common kinds directly; the engine's conversion of a QVariant costs more than the rest
    // of the read.
    const QVariant &value = parameter->value();
    switch (value.typeId()) {
    case QMetaType::Double:
        return QJSValue(*static_cast<const double *>(value.constData()));
    case QMetaType::Int:
        return QJSValue(*static_cast<const int *>(value.constData()));
    case QMetaType::Bool:
        return QJSValue(*static_cast<const bool *>(value.constData()));
    default:
        break;
    }
    QJSValue converted = m_engine->jsEngine()->toScriptValue(value);
    if (!converted.isObject())
        return converted;
    return QJSValue(SParameter(m_handle, m_engine->core()).toString());
}

ParameterReaders::ParameterReaders(ScriptEngine *engine)
    : QObject(engine)
    , m_engine(engine)
{
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
}

QObject *ParameterReaders::reader(double handle)
{
    // Script numbers arrive as doubles, which hold every 32-bit handle exactly.
    const auto key = quint32(handle);
    // For a new handle operator[] inserts a null entry, and the reference lets the assignment
    // below fill that same slot.
    ParameterReader *&reader = m_readers[key];
    if (!reader) {
        reader = new ParameterReader(ParamHandle(key), m_engine, this);
        // Explicit C++ ownership keeps the script garbage collector from deleting an object the
        // hash still points to.
        QJSEngine::setObjectOwnership(reader, QJSEngine::CppOwnership);
    }
    return reader;
}

} // namespace zel
