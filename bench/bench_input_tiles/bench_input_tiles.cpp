// 100 switch tiles and 100 text area tiles in a real window (run it under Xvfb), each on a
// parameter of its own that changes in every round, with the test clock moved on by 0.25 s per
// round so that every change reaches `poll` at once: the time per parameter update (value,
// poll, the view's bindings, and with BM_RoundFrame the frame that shows them), and the CPU
// that 200 parameters changing four times a second would take. Figures in bench/README.md.

#include "../benchfixture.h"
#include "../dashboardbenchprogram.h"
#include "app/dashboard/tile.h"
#include "app/dashboard/tileswitch.h"
#include "app/dashboard/tiletextarea.h"
#include "zel/core/param/parameter.h"

#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace {

constexpr int kSwitches = 100;
constexpr int kTextAreas = 100;
constexpr int kParameters = kSwitches + kTextAreas;

LiveDashboardBenchProgram &program()
{
    static LiveDashboardBenchProgram &p = zel::bench::fixture<LiveDashboardBenchProgram>();
    return p;
}

// The 200 tiles in rows of 20, 36 pixels high, each on its own parameter: booleans for the
// switches, numbers for the text areas; the clock 0.25 s on a round.
struct Scene : LiveTileScene
{
    Scene() : LiveTileScene(program(), 0.25)
    {
        for (int i = 0; i < kParameters; ++i) {
            const bool isSwitch = i < kSwitches;
            zel::Parameter *parameter = newParameter(QStringLiteral("p%1").arg(i), isSwitch);
            Tile *tile = addTile(isSwitch ? "TileSwitch" : "TileTextArea", i, 36);
            if (auto *s = qobject_cast<TileSwitch *>(tile))
                s->setParameter(parameter);
            else if (auto *t = qobject_cast<TileTextArea *>(tile))
                t->setParameter(parameter);
        }
        show();
    }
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
