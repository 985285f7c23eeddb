#pragma once

// Tiles on a dashboard without the program around them: a real context (name registry, object
// factories, units, persistence, network) for the objects tiles refer to, and dashboards made
// over the same registries. For tile kinds whose factory needs no process or history manager.

#include "app/dashboard/dashboard.h"
#include "app/dashboard/tile.h"
#include "zel/core/param/context.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/core/units/units.h"
#include "zel/net/net.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/zelhistory.h"
#include "zel/serialize/zellist.h"

#include <QJsonObject>

#include <memory>

namespace tiletest {

struct Fixture
{
    zel::NameRegistry names;
    zel::ObjectFactoryRegistry factories;
    zel::Units units { nullptr };
    zel::PersistenceManager persistence;
    zel::Net net;
    zel::Context context { nullptr, &names, &factories, &units, &persistence, &net };

    std::unique_ptr<Dashboard> dashboard()
    {
        return std::make_unique<Dashboard>(nullptr, &names, &factories, nullptr, nullptr);
    }
};

// A tile object of `type` with the given keys.
inline QJsonObject tileJson(const QString &type, QJsonObject keys = {})
{
    keys.insert(QStringLiteral("@type"), type);
    return keys;
}

} // namespace tiletest
