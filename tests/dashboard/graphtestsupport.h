#pragma once

// Graph tiles on real dashboards over a real context (name registry, object factories, unit
// registry, script engine) and a real history manager, with parameters of that context whose
// history components the tests fill, and the time base's test clock.

#include "../core/scripttestsupport.h"

#include "app/dashboard/dashboard.h"
#include "app/dashboard/tilegraph.h"
#include "zel/core/param/parameter.h"
#include "zel/history/historycomponent.h"
#include "zel/history/historymanager.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/timebase.h"
#include "zel/serialize/zelhistory.h"
#include "zel/serialize/zellist.h"

#include <QJsonArray>
#include <QJsonObject>

#include <memory>
#include <vector>

namespace dashtest {

// The time base reads `seconds` from now on.
inline void setTime(double seconds)
{
    zel::TimeBase::setTestClock([seconds] { return seconds; });
}

struct GraphRig
{
    stest::ScriptFixture scripts;
    zel::HistoryManager history { nullptr, &scripts.context };

    std::unique_ptr<Dashboard> dashboard()
    {
        return std::make_unique<Dashboard>(nullptr, &scripts.names, &scripts.factories,
                                           nullptr, &history);
    }

    // A named parameter of the context; owned by the caller.
    std::unique_ptr<zel::Parameter> parameter(const QString &name)
    {
        return scripts.parameter(name, 0);
    }

    zel::NameRegistry *names() { return &scripts.names; }
    zel::ObjectFactoryRegistry *factories() { return &scripts.factories; }
};

// A graph made from JSON as the dashboard makes its tiles, with a clean history.
inline TileGraph *addGraph(Dashboard &dashboard, QJsonObject keys = {})
{
    keys.insert(QStringLiteral("@type"), QStringLiteral("TileGraph"));
    auto *graph = qobject_cast<TileGraph *>(dashboard.createTile(keys));
    dashboard.history()->clear();
    return graph;
}

inline zel::HistoryComponent *historyOf(zel::Parameter *parameter)
{
    return qobject_cast<zel::HistoryComponent *>(
            parameter->getOrCreateComponent(zel::Parameter::CID_History));
}

inline void fill(zel::Parameter *parameter, const std::vector<double> &times,
                 const std::vector<double> &values)
{
    zel::HistoryComponent *history = historyOf(parameter);
    history->clear();
    history->replace(times, values);
}

} // namespace dashtest
