// The parameter group view in a real window (run it under Xvfb): GUI-thread CPU time per row
// for one pass in which every parameter of the group gets a new value, the time base's test
// clock moving a quarter second per pass so that every `poll` is published, through to the
// frame that shows it, with 50 and 200 rows. Figures in bench/README.md.

#include "../benchfixture.h"
#include "../dashboardbenchprogram.h"
#include "app/dashboard/dashboard.h"
#include "app/dashboard/tileparameters.h"
#include "app/main/startup.h"
#include "zel/core/param/context.h"
#include "zel/core/param/paramguidata.h"
#include "zel/core/param/parameter.h"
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

const char *const kScene = R"(
import QtQuick
import app.dashboard
Window {
    id: window
    required property TileParameters tile
    width: 500
    height: 4200
    visible: true
    TileParamGroupView {
        width: 480
        height: 4180
        tile: window.tile
    }
}
)";

struct Program : DashboardBenchProgram
{
    Program()
    {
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

double s_clock = 1.0e9;

void BM_GroupRowUpdate(benchmark::State &state)
{
    Program &p = program();
    const int rows = int(state.range(0));
    zel::TimeBase::setTestClock([] { return s_clock; });
    Dashboard dashboard(nullptr, p.s.nameRegistry, p.s.objectFactoryRegistry, p.s.processManager,
                        p.s.historyManager);
    auto *tile = qobject_cast<TileParameters *>(dashboard.createTile(
            QJsonObject { { "@type", "TileParameters" }, { "width", 480 }, { "height", 4180 } }));
    QObject holder;
    QList<zel::Parameter *> parameters;
    for (int i = 0; i < rows; ++i) {
        auto *parameter = new zel::Parameter(&holder, p.s.context);
        parameter->setName(QStringLiteral("Group%1").arg(i));
        auto *gui = qobject_cast<zel::ParamGuiData *>(
                parameter->createComponent(zel::Parameter::CID_Gui));
        gui->setDescription(QStringLiteral("Row %1").arg(i));
        gui->setUnit(QStringLiteral("bar"));
        parameter->setRaw(double(i));
        parameter->updateValueFromRaw(zel::now());
        parameters.append(parameter);
        tile->add(parameter);
    }
    std::unique_ptr<QObject> made(p.component->createWithInitialProperties(
            { { QStringLiteral("tile"), QVariant::fromValue(tile) } }));
    auto *window = qobject_cast<QQuickWindow *>(made.get());
    if (!window)
        qFatal("%s", qPrintable(p.component->errorString()));
    waitForFrame(window);
    double value = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        s_clock += 0.25;
        value += 1.25;
        for (zel::Parameter *parameter : std::as_const(parameters)) {
            parameter->setRaw(value);
            parameter->updateValueFromRaw(zel::now());
        }
        if (!waitForFrame(window))
            state.SkipWithError("no frame");
        state.SetIterationTime((threadSeconds() - start) / rows);
    }
    if (parameters.first()->poll() != QVariant(value))
        state.SkipWithError("poll did not follow the values");
    state.counters["rows"] = rows;
    made.reset();
    zel::TimeBase::resetTestClock();
}
// A frame per pass: a fixed count keeps the run short while the figure is per row.
BENCHMARK(BM_GroupRowUpdate)->Arg(50)->Arg(200)->UseManualTime()->Iterations(zel::bench::iterations(200))
        ->Unit(benchmark::kMicrosecond);

} // namespace
