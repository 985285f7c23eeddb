#pragma once

// Shared fixtures of the controller tests: a context with its collaborators (a real unit system
// for the script engine's extensions) and a controller with fresh role parameters.

#include "zel/serialize/jsoncontext.h"
#include "zel/zelconfig/corefactories.h"
#include "zel/core/control/controller.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/core/units/units.h"
#include "zel/net/net.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/timebase.h"

#include <QCoreApplication>
#include <QString>

namespace ztest {

inline void setTime(double seconds)
{
    zel::TimeBase::setTestClock([seconds] { return seconds; });
}

// Lets queued single shots (time base, enum rebuilds) run.
inline void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

struct ControllerFixture
{
    zel::NameRegistry names;
    zel::ObjectFactoryRegistry factories;
    zel::Units units {nullptr};
    zel::PersistenceManager persistence;
    zel::Net net;
    zel::Context context {nullptr, &names, &factories, &units, &persistence, &net};
    // Objects are read from JSON with the program's factories.
    const bool factoriesRegistered = [this] {
        zel::JsonContext json(&factories, &names);
        zel::registerCoreObjectFactories(&json, &context, nullptr, &names, nullptr);
        return true;
    }();
};

// A controller with input, output and setpoint set on fresh parameters named after it.
struct Loop
{
    Loop(zel::Context *context, const QString &name,
         zel::Controller::StoreFlags flags = zel::Controller::StoreNone)
        : input(context)
        , output(context)
        , setpoint(context)
        , controller(nullptr, flags, context)
    {
        input.setName(name + "_in");
        output.setName(name + "_out");
        setpoint.setName(name + "_sp");
        controller.setObjectName(name);
        controller.setInput(&input);
        controller.setOutput(&output);
        controller.setSetpoint(&setpoint);
    }
    zel::Parameter input;
    zel::Parameter output;
    zel::Parameter setpoint;
    zel::Controller controller;
};

} // namespace ztest
