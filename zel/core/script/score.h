#pragma once

#include "zel_core_export.h"

#include "zel/core/script/sparameter.h"

#include <QJSValue>
#include <QObject>
#include <QStringList>
#include <QVariant>

namespace zel {

class Context;
class NameRegistry;
class ScriptEngine;
class STable;
class UserThread;

// The script view of a name registry: its categories and the names in each.
class ZEL_CORE_EXPORT SNameRegistry
{
    Q_GADGET

public:
    SNameRegistry() = default;
    explicit SNameRegistry(NameRegistry *registry)
        : m_registry(registry)
    {
    }

    // The type names of the categories, in the order they were created.
    Q_INVOKABLE QStringList categories() const;
    // The names of the objects of a category, in model order; empty for an unknown category.
    Q_INVOKABLE QStringList objects(const QString &catName) const;

private:
    NameRegistry *m_registry = nullptr;
};

// The script global "Core": the calls through which scripts reach parameters, tables and named
// objects, and through which the engine's own prelude unwraps parameter references. One per
// ScriptEngine, a QObject child of it; it refers to the Context, the name registry and the
// program run without owning them. GUI thread only.
class ZEL_CORE_EXPORT SCore : public QObject
{
    Q_OBJECT
    Q_PROPERTY(zel::SNameRegistry nameRegistry READ nameRegistry CONSTANT)
    Q_MOC_INCLUDE("zel/core/tables/table.h")

public:
    SCore(ScriptEngine *engine, Context *context, NameRegistry *nameRegistry, UserThread *thread);

    ScriptEngine *engine() const { return m_engine; }
    Context *context() const { return m_context; }
    NameRegistry *registry() const { return m_nameRegistry; }
    UserThread *thread() const { return m_thread; }
    SNameRegistry nameRegistry() const { return SNameRegistry(m_nameRegistry); }

    Q_INVOKABLE bool isParameter(const QJSValue &expr) const;
    Q_INVOKABLE zel::SParameter getParameter(zel::ParamHandle handle);
    Q_INVOKABLE zel::SParameter getParameterByName(const QString &name);
    Q_INVOKABLE zel::STable getTable(const QString &name) const;
    Q_INVOKABLE QJSValue wrap(const QString &type, const QString &name) const;
    Q_INVOKABLE QJSValue unwrap(const QJSValue &value) const;
    // The perf calls measure what passing each kind of argument from scripts costs.
    Q_INVOKABLE bool perfVariant(const QVariant &v) const;
    Q_INVOKABLE bool perfQJSValue(const QJSValue &v) const;
    Q_INVOKABLE bool perfDouble(double v) const;
    Q_INVOKABLE bool perfParam(const zel::SParameter &v) const;
    Q_INVOKABLE double timeBase() const;
    Q_INVOKABLE QString secondsToString(double seconds) const;

private:
    ScriptEngine *const m_engine;
    Context *const m_context;
    NameRegistry *const m_nameRegistry;
    UserThread *const m_thread;
};

} // namespace zel

Q_DECLARE_METATYPE(zel::SNameRegistry)
