// 100 switch tiles and 100 text area tiles in a real window (run it under Xvfb), each on a
// parameter of its own that changes in every round, with the test clock moved on by 0.25 s per
// round so that every change reaches `poll` at once: the time per parameter update (value,
// poll, the view's bindings, and with BM_RoundFrame the frame that shows them), and the CPU
// that 200 parameters changing four times a second would take. Figures in bench/README.md.

#include "../dashboardbenchprogram.h"
#include "app/dashboard/dashboard.h"
#include "app/dashboard/tile.h"
#include "app/dashboard/tileswitch.h"
#include "app/dashboard/tiletextarea.h"
#include "zel/core/param/context.h"
#include "zel/core/param/datatype.h"
#include "zel/core/param/paramguidata.h"
#include "zel/core/param/parameter.h"

#include <QJsonObject>
#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int kSwitches = 100;
constexpr int kTextAreas = 100;
constexpr int kParameters = kSwitches + kTextAreas;

LiveDashboardBenchProgram &program()
{
    static LiveDashboardBenchProgram p;
    return p;
}

// The 200 tiles in rows of 20, each on its own parameter: booleans for the switches, numbers
// with a unit and two decimals for the text areas.
struct Scene
{
    Scene()
    {
        LiveDashboardBenchProgram &p = program();
        dashboard = std::make_unique<Dashboard>(nullptr, p.s.nameRegistry,
                                                p.s.objectFactoryRegistry, p.s.processManager,
                                                p.s.historyManager);
        for (int i = 0; i < kParameters; ++i) {
            auto parameter = std::make_unique<zel::Parameter>(nullptr, p.s.context);
            parameter->setName(QStringLiteral("p%1").arg(i));
            auto *gui = qobject_cast<zel::ParamGuiData *>(
                    parameter->createComponent(zel::Parameter::CID_Gui));
            const bool isSwitch = i < kSwitches;
            if (!isSwitch) {
                gui->setType(zel::DataType::Number);
                gui->setUnit(QStringLiteral("bar"));
                gui->setDisplayDecimals(2);
            }
            QJsonObject json { { "@type", isSwitch ? "TileSwitch" : "TileTextArea" },
                               { "x", (i % 20) * 64 },
                               { "y", (i / 20) * 80 },
                               { "width", 60 },
                               { "height", 36 } };
            Tile *tile = dashboard->createTile(json);
            if (auto *s = qobject_cast<TileSwitch *>(tile))
                s->setParameter(parameter.get());
            else if (auto *t = qobject_cast<TileTextArea *>(tile))
                t->setParameter(parameter.get());
            parameters.push_back(std::move(parameter));
        }
        window.reset(p.createWindow(dashboard.get()));
        waitForFrame(window.get());
    }

    ~Scene()
    {
        window.reset();
        dashboard.reset();
        parameters.clear();
    }

    // One round: the clock 0.25 s on, every parameter a new value.
    void round()
    {
        double &now = LiveDashboardBenchProgram::now;
        now += 0.25;
        ++count;
        for (int i = 0; i < kParameters; ++i) {
            zel::Parameter *parameter = parameters[std::size_t(i)].get();
            const QVariant value = i < kSwitches ? QVariant((count + i) % 2 == 0)
                                                 : QVariant(count * 0.01 + i);
            parameter->setRaw(value);
            parameter->updateValueFromRaw(now);
        }
    }

    std::vector<std::unique_ptr<zel::Parameter>> parameters;
    std::unique_ptr<Dashboard> dashboard;
    std::unique_ptr<QQuickWindow> window;
    long count = 0;
};

void report(benchmark::State &state, std::clock_t cpuStart)
{
    const double cpu = double(std::clock() - cpuStart) / CLOCKS_PER_SEC;
    const double rounds = double(state.iterations());
    state.counters["us_per_update"] = 1e6 * cpu / (rounds * kParameters);
    // Four rounds a second: the share of one core.
    state.counters["cpu_at_4Hz_percent"] = 100.0 * 4.0 * cpu / rounds;
}

// The updates and the bindings they wake, without drawing.
void BM_Round(benchmark::State &state)
{
    Scene scene;
    const std::clock_t cpuStart = std::clock();
    for (auto _ : state)
        scene.round();
    report(state, cpuStart);
}
BENCHMARK(BM_Round)->Unit(benchmark::kMicrosecond);

// The updates and the frame that shows them.
void BM_RoundFrame(benchmark::State &state)
{
    Scene scene;
    const std::clock_t cpuStart = std::clock();
    for (auto _ : state) {
        scene.round();
        if (!waitForFrame(scene.window.get()))
            state.SkipWithError("no frame");
    }
    report(state, cpuStart);
}
BENCHMARK(BM_RoundFrame)->Unit(benchmark::kMillisecond);

} // namespace
