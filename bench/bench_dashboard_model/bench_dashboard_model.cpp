// The hot paths of the dashboard model over the main program's own start-up (factories, context,
// process and history managers): a group move of N selected tiles as the tile container drives
// it (every step of a drag inside one open cluster, merging into one record per tile and
// coordinate), and reading and writing the dashboards document of one dashboard with N tiles.
// Figures in bench/README.md.

#include "../benchfixture.h"
#include "../dashboardbenchprogram.h"
#include "app/dashboard/dashboard.h"
#include "app/dashboard/dashboardmanager.h"
#include "app/dashboard/tile.h"
#include "app/main/startup.h"
#include "zel/automation/processmanager.h"
#include "zel/serialize/jsoncontext.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QQmlEngine>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Program : DashboardBenchProgram
{
    std::unique_ptr<DashboardManager> manager() const
    {
        return std::make_unique<DashboardManager>(nullptr, s.processManager,
                                                  s.objectFactoryRegistry, s.historyManager);
    }
};

Program &program()
{
    static Program &p = zel::bench::fixture<Program>();
    return p;
}

// A current dashboards document: one dashboard with `count` bars and parameter groups in rows.
QJsonObject document(int count)
{
    QJsonArray tiles;
    for (int i = 0; i < count; ++i) {
        const bool bar = i % 2 == 0;
        QJsonObject tile { { "@type", bar ? "TileBar" : "TileParameters" },
                           { "x", (i % 20) * 150 },
                           { "y", (i / 20) * 110 },
                           { "width", 140 },
                           { "height", 100 },
                           { "title", QStringLiteral("Tile %1").arg(i) } };
        if (bar)
            tile.insert("color", "#336699");
        else
            tile.insert("fontSize", 16);
        tiles.append(tile);
    }
    const QJsonObject dashboard { { "@type", "Dashboard" }, { "name", "Plant" },
                                  { "version", 11 }, { "tiles", tiles } };
    return { { "@type", "DashboardManager" }, { "version", 11 },
             { "dashboards", QJsonArray { dashboard } }, { "defaultWidth", 1920 },
             { "defaultHeight", 1080 }, { "defaultBorderStyle", 1 } };
}

void BM_MoveSelection(benchmark::State &state)
{
    Program &p = program();
    auto manager = p.manager();
    p.s.jsonContext->fromJson(manager.get(), document(int(state.range(0))));
    auto *dashboard = qobject_cast<Dashboard *>(manager->dashboards()->get(0));
    dashboard->selectAll(true);
    const MoveSnapshot start = dashboard->moveObjectsBegin();
    // The drag's outer cluster, held open by the tile container.
    dashboard->history()->beginCluster();
    int step = 0;
    for (auto _ : state) {
        ++step;
        dashboard->moveObjects(start, step % 500, step % 300);
    }
    dashboard->history()->endCluster();
    state.counters["records"] = double(dashboard->history()->records().size());
}
BENCHMARK(BM_MoveSelection)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_LoadDocument(benchmark::State &state)
{
    Program &p = program();
    const QJsonObject json = document(int(state.range(0)));
    auto manager = p.manager();
    for (auto _ : state) {
        manager->clear();
        p.s.jsonContext->fromJson(manager.get(), json);
    }
}
BENCHMARK(BM_LoadDocument)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

void BM_SaveDocument(benchmark::State &state)
{
    Program &p = program();
    auto manager = p.manager();
    p.s.jsonContext->fromJson(manager.get(), document(int(state.range(0))));
    for (auto _ : state) {
        const QByteArray text = p.s.jsonContext->toIndentedJson(manager.get());
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_SaveDocument)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
