// A live dashboard in a real window (run it under Xvfb): 200 tiles of all thirteen kinds, those
// that show parameters on parameters of their own (a group three, a graph two), every parameter
// changing at 10 Hz of plant time: the test clock moves on by 0.1 s per round and every
// parameter takes a new value, so that every change reaches `poll` at once. Measured: the GUI
// thread's CPU per round and per second of plant time, without drawing and with the frame that
// shows the round; beside them the rounds with nothing shown and the frames without a round.
// Figures in bench/README.md.

#include "../benchfixture.h"
#include "../dashboardbenchprogram.h"
#include "app/dashboard/tile.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/zellist.h"

#include <QQuickWindow>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int kTiles = 200;
constexpr double kRoundSeconds = 0.1;

// Every tile kind; the first five show parameters, and come first so that they take the
// remainder of 200 over thirteen kinds.
struct Kind
{
    const char *type;
    int parameters;     // how many parameters a tile of the kind shows
    const char *listed; // the list property they go to, or null for "parameter"
};
constexpr Kind kKinds[] = {
    { "TileSwitch", 1, nullptr },      { "TileTextArea", 1, nullptr },
    { "TileDropDownList", 1, nullptr }, { "TileParameters", 3, "parameters" },
    { "TileGraph", 2, "parameters" },   { "TileText", 0, nullptr },
    { "TileBar", 0, nullptr },          { "TileButton", 0, nullptr },
    { "TileProgram", 0, nullptr },      { "TileImage", 0, nullptr },
    { "TileTable", 0, nullptr },        { "TileLog", 0, nullptr },
    { "TileFlowsheet", 0, nullptr },
};
constexpr int kKindCount = int(std::size(kKinds));

LiveDashboardBenchProgram &program()
{
    static LiveDashboardBenchProgram &p = zel::bench::fixture<LiveDashboardBenchProgram>();
    return p;
}

// The tiles in the grid, 76 pixels high, the kinds in turn; without a window for the anchor that
// prices the updates alone.
struct Scene : LiveTileScene
{
    explicit Scene(bool shown = true) : LiveTileScene(program(), kRoundSeconds)
    {
        for (int i = 0; i < kTiles; ++i) {
            const Kind &kind = kKinds[i % kKindCount];
            Tile *tile = addTile(kind.type, i, 76);
            for (int k = 0; k < kind.parameters; ++k) {
                // Booleans for the switches, numbers for the rest.
                zel::Parameter *parameter = newParameter(
                        QStringLiteral("live%1").arg(parameters.size()), i % kKindCount == 0);
                if (kind.listed)
                    tile->property(kind.listed).value<zel::ZelList *>()->append(parameter);
                else
                    tile->setProperty("parameter", QVariant::fromValue(parameter));
            }
        }
        if (shown)
            show();
    }
};

void report(benchmark::State &state, double guiStart, std::size_t parameters)
{
    const double gui = threadSeconds() - guiStart;
    const double rounds = double(state.iterations());
    state.counters["gui_ms_per_round"] = 1e3 * gui / rounds;
    // Ten rounds a second of plant time.
    state.counters["gui_ms_per_plant_s"] = 1e3 * gui / (rounds * kRoundSeconds);
    state.counters["parameters"] = double(parameters);
}

// The updates and the bindings they wake, without drawing.
void BM_Round(benchmark::State &state)
{
    Scene scene;
    const double guiStart = threadSeconds();
    for (auto _ : state)
        scene.round();
    report(state, guiStart, scene.parameters.size());
}
BENCHMARK(BM_Round)->Unit(benchmark::kMillisecond);

// The updates and the frame that shows them.
void BM_RoundFrame(benchmark::State &state)
{
    Scene scene;
    const double guiStart = threadSeconds();
    for (auto _ : state) {
        scene.round();
        if (!waitForFrame(scene.window.get()))
            state.SkipWithError("no frame");
    }
    report(state, guiStart, scene.parameters.size());
}
BENCHMARK(BM_RoundFrame)->Unit(benchmark::kMillisecond);

// Anchor: the same rounds on the same tiles with no view shown, what the parameters cost alone.
void BM_RoundAnchor(benchmark::State &state)
{
    Scene scene(false);
    const double guiStart = threadSeconds();
    for (auto _ : state)
        scene.round();
    report(state, guiStart, scene.parameters.size());
}
BENCHMARK(BM_RoundAnchor)->Unit(benchmark::kMillisecond);

// Anchor: a frame of the shown dashboard without a round, what drawing it costs unchanged.
void BM_FrameAnchor(benchmark::State &state)
{
    Scene scene;
    const double guiStart = threadSeconds();
    for (auto _ : state) {
        if (!waitForFrame(scene.window.get()))
            state.SkipWithError("no frame");
    }
    report(state, guiStart, scene.parameters.size());
}
BENCHMARK(BM_FrameAnchor)->Unit(benchmark::kMillisecond);

} // namespace
