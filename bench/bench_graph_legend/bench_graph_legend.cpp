// The graph legend in a real window (run it under Xvfb): GUI-thread CPU time per row for one
// pass in which every plotted parameter gets a new value, through to the frame that shows it,
// with 4 and 50 rows. Figures in bench/README.md.

#include "../benchfixture.h"
#include "../dashboardbenchprogram.h"
#include "app/dashboard/dashboard.h"
#include "app/dashboard/dashboardmanager.h"
#include "app/dashboard/tilegraph.h"
#include "app/main/startup.h"
#include "zel/core/param/context.h"
#include "zel/core/param/paramguidata.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/serialize/timebase.h"
#include "zel/serialize/zellist.h"

#include <QEventLoop>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>

namespace {

// Measures how the cost of refreshing legend rows scales, by showing a TileGraphViewLegend over a
// tile's parameter model in a window built from an inline QML scene. The engine and the component
// are set up once and shared, while each run makes its own dashboard, tile, parameters and window.
// A pass writes to the parameters, waits for the window's next frame and reports the elapsed
// thread time divided by the row count.
const char *const kScene = R"(
import QtQuick
import app.dashboard
Window {
    id: window
    required property TileGraph tile
    width: 600
    height: 1200
    visible: true
    color: "#ff00ff"
    TileGraphViewLegend {
        x: 10
        y: 10
        model: window.tile.parameters.model
    }
}
)";

struct Program : DashboardBenchProgram
{
    Program()
    {
        // The engine belongs to the base class, so it exists before the component and outlives it.
        component = std::make_unique<QQmlComponent>(&engine);
        component->setData(kScene, QUrl());
    }

    std::unique_ptr<QQmlComponent> component;
};

Program &program()
{
    static Program &p = zel::bench::fixture<Program>();
    return p;
}

void BM_LegendRowUpdate(benchmark::State &state)
{
    Program &p = program();
    const int rows = int(state.range(0));
    Dashboard dashboard(nullptr, p.s.nameRegistry, p.s.objectFactoryRegistry, p.s.processManager,
                        p.s.historyManager);
    auto *tile = qobject_cast<TileGraph *>(dashboard.createTile(
            QJsonObject { { "@type", "TileGraph" }, { "width", 480 }, { "height", 360 } }));
    // Locals die in reverse order: the window goes first, then the holder with its parameters, and
    // the dashboard with the tile last.
    QObject holder;
    QList<zel::Parameter *> parameters;
    for (int i = 0; i < rows; ++i) {
        auto *parameter = new zel::Parameter(&holder, p.s.context);
        parameter->setName(QStringLiteral("Legend%1").arg(i));
        auto *gui = qobject_cast<zel::ParamGuiData *>(
                parameter->createComponent(zel::Parameter::CID_Gui));
        gui->setDescription(QStringLiteral("Row %1").arg(i));
        gui->setUnit(QStringLiteral("bar"));
        parameters.append(parameter);
        tile->parameters()->append(parameter);
    }
    // The scene declares tile as required, so it has to be passed at creation; setting it
    // afterwards would be too late.
    std::unique_ptr<QObject> made(p.component->createWithInitialProperties(
            { { QStringLiteral("tile"), QVariant::fromValue(tile) } }));
    auto *window = qobject_cast<QQuickWindow *>(made.get());
    if (!window)
        qFatal("%s", qPrintable(p.component->errorString()));
    // The first frame, with the window's initial setup, stays out of the timing.
    waitForFrame(window);
    double value = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        // The step makes every pass write a value unlike the last: 1.25, then 2.5, then 3.75.
        value += 1.25;
        for (zel::Parameter *parameter : std::as_const(parameters)) {
            parameter->setRaw(value);
            parameter->updateValueFromRaw(zel::now());
        }
        if (!waitForFrame(window))
            state.SkipWithError("no frame");
        // A pass of 2 ms over 50 rows is reported as 40 us.
        state.SetIterationTime((threadSeconds() - start) / rows);
    }
    state.counters["rows"] = rows;
}
// A frame per pass: a fixed count keeps the run short while the figure is per row.
BENCHMARK(BM_LegendRowUpdate)->Arg(4)->Arg(50)->UseManualTime()->Iterations(zel::bench::iterations(300))
        ->Unit(benchmark::kMicrosecond);

} // namespace
