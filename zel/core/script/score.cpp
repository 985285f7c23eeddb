/*
 * Answers the calls scripts make on Core by resolving names, through the Context for parameters
 * and through the name registry for tables and other objects, and returning script values. The
 * engine's prelude captures two of them: the name proxies call wrap() on a property read, and
 * ValueOf passes anything whose typeof is 'object' to unwrap(). Handing out a parameter reference
 * records nothing here; unwrap() records the dependency when it reads the value.
 */
#include "zel/core/script/score.h"

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/scriptable.h"
#include "zel/core/script/scriptengine.h"
#include "zel/core/tables/table.h"
#include "zel/math/math_utils.h"
#include "zel/serialize/namedobject.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/timebase.h"

#include <QQmlPropertyMap>
#include <cmath>

namespace zel {

QStringList SNameRegistry::categories() const
{
    return m_registry ? m_registry->map()->keys() : QStringList();
}

QStringList SNameRegistry::objects(const QString &catName) const
{
    QStringList names;
    // A missing registry and an unknown category both end as a null model, hence an empty list.
    ObjectListModel *model = m_registry ? m_registry->model(catName) : nullptr;
    if (!model)
        return names;
    const int count = model->rowCount();
    names.reserve(count);
    for (int i = 0; i < count; ++i)
        names.append(NamedObject::nameOf(model->get(i)));
    return names;
}

SCore::SCore(ScriptEngine *engine, Context *context, NameRegistry *nameRegistry,
             UserThread *thread)
    : QObject(engine)
    , m_engine(engine)
    , m_context(context)
    , m_nameRegistry(nameRegistry)
    , m_thread(thread)
{
}

bool SCore::isParameter(const QJSValue &expr) const
{
    // RetainJSObjects keeps a plain JavaScript object as a QJSValue instead of copying it into a
    // variant map.
    return expr.toVariant(QJSValue::RetainJSObjects).canConvert<SParameter>();
}

SParameter SCore::getParameter(ParamHandle handle)
{
    return SParameter(handle, this);
}

SParameter SCore::getParameterByName(const QString &name)
{
    Parameter *parameter = m_context ? m_context->lookupByName(name) : nullptr;
    // An unknown name still yields an SParameter, one with a default-constructed handle, where
    // wrap() returns undefined.
    return SParameter(parameter ? ParamHandle(parameter->handle()) : ParamHandle(), this);
}

STable SCore::getTable(const QString &name) const
{
    if (!m_nameRegistry)
        return STable();
    // The cast also lets a failed lookup through as a null Table.
    return STable(qobject_cast<Table *>(m_nameRegistry->lookup(&Table::staticMetaObject, name)),
                  jsEngineOf(m_engine));
}

QJSValue SCore::wrap(const QString &type, const QString &name) const
{
    // Parameters are named in the Context, which is their name category.
    if (m_context && (type == QLatin1String("zel::Parameter")
                      || type == QLatin1String("zel::Parameter*"))) {
        Parameter *parameter = m_context->lookupByName(name);
        if (!parameter)
            return QJSValue();
        return m_engine->jsEngine()->toScriptValue(
                SParameter(ParamHandle(parameter->handle()), const_cast<SCore *>(this)));
    }
    // Without a Context, parameter type names end up here too.
    QObject *object = m_nameRegistry ? m_nameRegistry->lookup(type, name) : nullptr;
    if (auto *scriptable = qobject_cast<Scriptable *>(object))
        return scriptable->toScriptValue(m_engine);
    return QJSValue();
}

QJSValue SCore::unwrap(const QJSValue &value) const
{
    const QVariant v = value.toVariant(QJSValue::RetainJSObjects);
    // Compares the exact type, so numbers, strings and other wrappers come back unchanged.
    if (v.metaType() != QMetaType::fromType<SParameter>())
        return value;
    const SParameter param = v.value<SParameter>();
    Parameter *parameter = param.parameter();
    // A reference whose parameter can't be found becomes undefined and leaves no dependency.
    if (!parameter)
        return QJSValue();
    m_engine->trackDependency(param.handle());
    return m_engine->jsEngine()->toScriptValue(parameter->value());
}

bool SCore::perfVariant(const QVariant &v) const
{
    return v.value<SParameter>().handle() != 0;
}

bool SCore::perfQJSValue(const QJSValue &v) const
{
    // qjsvalue_cast converts directly and falls back to the value's variant.
    return qjsvalue_cast<SParameter>(v).handle() != 0;
}

bool SCore::perfDouble(double v) const
{
    return v != 0; // NaN is not 0
}

bool SCore::perfParam(const SParameter &v) const
{
    return v.handle() != 0;
}

// The NOW global calls this on each read, so its value isn't fixed at set-up.
double SCore::timeBase() const
{
    return now();
}

QString SCore::secondsToString(double seconds) const
{
    return formatDuration(seconds, 0);
}

} // namespace zel
