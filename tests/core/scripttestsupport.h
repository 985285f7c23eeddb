#pragma once

// Shared fixtures of the script tests: a Context with its collaborators (a real unit registry
// included), a test clock, and helpers to evaluate script text.

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/core/script/score.h"
#include "zel/core/script/scriptengine.h"
#include "zel/core/units/units.h"
#include "zel/net/net.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/timebase.h"

#include <QCoreApplication>
#include <QJSValue>

#include <memory>

namespace stest {

// The time base reads `seconds` from now on; the cached value is dropped at once.
inline void setTime(double seconds)
{
    zel::TimeBase::setTestClock([seconds] { return seconds; });
}

// The wall clock reads `wall` and the monotonic clock `monotonic`: a test that sets the wall
// clock back or forward moves only the first.
inline void setClocks(double wall, double monotonic)
{
    zel::TimeBase::setTestClock([wall] { return wall; }, [monotonic] { return monotonic; });
}

// Lets queued zero-delay single shots run.
inline void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

struct ScriptFixture
{
    zel::NameRegistry names;
    zel::ObjectFactoryRegistry factories;
    zel::PersistenceManager persistence;
    zel::Net net;
    zel::Units units { nullptr };
    zel::Context context { nullptr, &names, &factories, &units, &persistence, &net };

    // A parameter of the context, named; owned by the caller.
    std::unique_ptr<zel::Parameter> parameter(const QString &name, const QVariant &value = 0)
    {
        auto p = std::make_unique<zel::Parameter>(&context);
        p->setName(name);
        p->setValueInternal(value, zel::now());
        return p;
    }

    zel::ScriptEngine *engine() { return context.scriptEngine(); }

    QJSValue eval(const QString &code)
    {
        QJSValue result;
        engine()->evaluate(code, &result, QString());
        return result;
    }
};

// Script engines of their own over a context that has nothing but a unit registry: for the
// globals every engine gets when it is made.
struct BareScripts
{
    zel::Units units { nullptr };
    zel::Context context { nullptr, nullptr, nullptr, &units, nullptr, nullptr };

    std::unique_ptr<zel::ScriptEngine> newEngine()
    {
        return std::make_unique<zel::ScriptEngine>(&context, nullptr, nullptr);
    }
};

inline QJSValue eval(zel::ScriptEngine &engine, const QString &code)
{
    return engine.jsEngine()->evaluate(code);
}

} // namespace stest
