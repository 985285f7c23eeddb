/*
 * Fills a context with count parameters when constructed; the vector, declared last, is destroyed
 * first, so the parameters go before the context and the objects it points to.
 */
#pragma once

// A Context with its collaborators and a number of parameters, for the history benchmarks.

#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/persistencemanager.h"
#include "zel/core/units/units.h"
#include "zel/net/net.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/timebase.h"

#include <memory>
#include <vector>

struct HistoryBenchFixture
{
    explicit HistoryBenchFixture(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto p = std::make_unique<zel::Parameter>(&context);
            // Padded to four digits: i = 7 gives "p0007", and i = 12345 keeps its five.
            p->setName(QStringLiteral("p%1").arg(i, 4, 10, QLatin1Char('0')));
            // The 3 keeps the divisor above zero: i = 0 gives about 333.3.
            p->setValueInternal(1000.0 / (i + 3), zel::now());
            parameters.push_back(std::move(p));
        }
    }
    zel::NameRegistry names;
    zel::ObjectFactoryRegistry factories;
    zel::PersistenceManager persistence;
    zel::Net net;
    zel::Units units { nullptr };
    zel::Context context { nullptr, &names, &factories, &units, &persistence, &net };
    std::vector<std::unique_ptr<zel::Parameter>> parameters;
};
