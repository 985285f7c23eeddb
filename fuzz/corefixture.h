#pragma once
// The core objects a driver needs to live in (names, factories, persistence, the instance
// network and the parameter context), made once per fuzz run and kept for all its inputs.

#include "zel/core/param/context.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/net/net.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"

namespace fuzz {

struct CoreFixture
{
    zel::NameRegistry names;
    zel::ObjectFactoryRegistry factories;
    zel::PersistenceManager persistence;
    zel::Net net;
    zel::Context context { nullptr, &names, &factories, nullptr, &persistence, &net };
};

} // namespace fuzz
