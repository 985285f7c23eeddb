// A live dashboard in a real window (run it under Xvfb): 200 tiles of all thirteen kinds, those
// that show parameters on parameters of their own (a group three, a graph two), every parameter
// changing at 10 Hz of plant time: the test clock moves on by 0.1 s per round and every
// parameter takes a new value, so that every change reaches `poll` at once. Measured: the GUI
// thread's CPU per round and per second of plant time, without drawing and with the frame that
// shows the round; beside them the rounds with nothing shown and the frames without a round.
// Figures in bench/README.md.

#include "../dashboardbenchprogram.h"
#include "app/dashboard/dashboard.h"
#include "app/dashboard/tile.h"
#include "zel/core/param/context.h"
#include "zel/core/param/datatype.h"
#include "zel/core/param/paramguidata.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/zellist.h"

#include <QJsonObject>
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
    static LiveDashboardBenchProgram p;
    return p;
}

// The tiles in a grid of 20 columns, 64 x 80 pixels a cell, the kinds in turn; without a window
// for the anchor that prices the updates alone.
struct Scene
{
    explicit Scene(bool shown = true)
    {
        LiveDashboardBenchProgram &p = program();
        dashboard = std::make_unique<Dashboard>(nullptr, p.s.nameRegistry,
                                                p.s.objectFactoryRegistry, p.s.processManager,
                                                p.s.historyManager);
        for (int i = 0; i < kTiles; ++i) {
            const Kind &kind = kKinds[i % kKindCount];
            QJsonObject json { { "@type", kind.type },
                               { "x", (i % 20) * 64 },
                               { "y", (i / 20) * 80 },
                               { "width", 60 },
                               { "height", 76 } };
            Tile *tile = dashboard->createTile(json);
            if (!tile)
                qFatal("no tile of type %s", kind.type);
            for (int k = 0; k < kind.parameters; ++k) {
                zel::Parameter *parameter = newParameter(i % kKindCount == 0);
                if (kind.listed)
                    tile->property(kind.listed).value<zel::ZelList *>()->append(parameter);
                else
                    tile->setProperty("parameter", QVariant::fromValue(parameter));
            }
        }
        if (!shown)
            return;
        window.reset(p.createWindow(dashboard.get()));
        waitForFrame(window.get());
    }

    ~Scene()
    {
        window.reset();
        dashboard.reset();
        parameters.clear();
    }

    // Booleans for the switches, numbers in "bar" with two decimals for the rest.
    zel::Parameter *newParameter(bool boolean)
    {
        auto parameter = std::make_unique<zel::Parameter>(nullptr, program().s.context);
        parameter->setName(QStringLiteral("live%1").arg(parameters.size()));
        auto *gui = qobject_cast<zel::ParamGuiData *>(
                parameter->createComponent(zel::Parameter::CID_Gui));
        if (!boolean) {
            gui->setType(zel::DataType::Number);
            gui->setUnit(QStringLiteral("bar"));
            gui->setDisplayDecimals(2);
        }
        booleans.push_back(boolean);
        parameters.push_back(std::move(parameter));
        return parameters.back().get();
    }

    // One round: the clock 0.1 s on, every parameter a new value.
    void round()
    {
        double &now = LiveDashboardBenchProgram::now;
        now += kRoundSeconds;
        ++count;
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            const QVariant value = booleans[i] ? QVariant((count + long(i)) % 2 == 0)
                                               : QVariant(count * 0.01 + double(i));
            parameters[i]->setRaw(value);
            parameters[i]->updateValueFromRaw(now);
        }
    }

    std::vector<std::unique_ptr<zel::Parameter>> parameters;
    std::vector<bool> booleans;
    std::unique_ptr<Dashboard> dashboard;
    std::unique_ptr<QQuickWindow> window;
    long count = 0;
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
