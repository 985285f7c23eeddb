#pragma once

// Shared fixtures of the expression, statistical, slew-rate, option-group and calibration filter
// tests: a parameter context with its collaborators (no devices), and parameters with a filter
// chain.

#include "zel/serialize/jsoncontext.h"
#include "zel/zelconfig/corefactories.h"
#include "paramtestsupport.h"

#include "zel/core/filters/filterchain.h"

namespace ztest {

// A context with its collaborators, built without a QML engine and without devices.
struct ContextFixture
{
    zel::NameRegistry names;
    zel::ObjectFactoryRegistry factories;
    zel::PersistenceManager persistence;
    RecordingNet net;
    zel::Context context { nullptr, &names, &factories, nullptr, &persistence, &net };
    // Objects are read from JSON with the program's factories.
    const bool factoriesRegistered = [this] {
        zel::JsonContext json(&factories, &names);
        zel::registerCoreObjectFactories(&json, &context, nullptr, &names, nullptr);
        return true;
    }();
};

// The parameter's filter chain, created when missing.
inline zel::FilterChain *chainOf(zel::Parameter &parameter)
{
    return qobject_cast<zel::FilterChain *>(
        parameter.getOrCreateComponent(zel::Parameter::CID_FilterChain, true));
}

} // namespace ztest
