// The live loop of graph tile views in a real window (run it under Xvfb): 1, 10 and 50 views
// with 4 parameters each, their tiles synchronised or not. BM_LiveLoopHandlers is the GUI-thread
// CPU time per frame of the loop's handlers of all views (the window step, the smooth fit and
// the repaint request; the plot's render is not in it), BM_LiveLoopFrame the wall time from one
// clock step to the frame on screen, handlers and render included. Figures in bench/README.md.

#include "../benchfixture.h"
#include "../dashboardbenchprogram.h"
#include "app/dashboard/dashboard.h"
#include "app/dashboard/tilegraph.h"
#include "app/main/startup.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/paramguidata.h"
#include "zel/serialize/timebase.h"
#include "zel/serialize/zellist.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <memory>

namespace {

const char *const kScene = R"(
import QtQuick
import app.dashboard
Window {
    id: window
    required property var tiles
    readonly property alias views: repeater
    width: 1500
    height: 1000
    visible: true
    Repeater {
        id: repeater
        model: window.tiles
        delegate: TileGraphView {
            required property var modelData
            required property int index
            tile: modelData
            x: (index % 10) * 150
            y: Math.floor(index / 10) * 200
            width: 150
            height: 200
        }
    }
}
)";

double g_now = 1.0e9;

void setTime(double seconds)
{
    g_now = seconds;
    zel::TimeBase::setTestClock([] { return g_now; });
}

struct Program : DashboardBenchProgram
{
    // The modules beside the program in the build tree, the style's among them.
    Program()
        : DashboardBenchProgram(QCoreApplication::applicationDirPath()
                                + QStringLiteral("/../qml"))
    {
        component = std::make_unique<QQmlComponent>(&engine);
        component->setData(kScene, QUrl());
        if (!component->isReady())
            qFatal("%s", qPrintable(component->errorString()));
    }

    std::unique_ptr<QQmlComponent> component;
};

Program &program()
{
    static Program &p = zel::bench::fixture<Program>();
    return p;
}

// `views` graph views over tiles of one dashboard, 4 parameters each with a minute of history.
struct Rig
{
    Rig(int views, bool synchronised)
        : dashboard(nullptr, program().s.nameRegistry, program().s.objectFactoryRegistry,
                    program().s.processManager, program().s.historyManager)
    {
        Program &p = program();
        setTime(1.0e9);
        QVariantList tiles;
        for (int v = 0; v < views; ++v) {
            auto *tile = qobject_cast<TileGraph *>(dashboard.createTile(
                QJsonObject { { "@type", "TileGraph" }, { "syncPeriod", synchronised } }));
            for (int i = 0; i < 4; ++i) {
                auto *parameter = new zel::Parameter(&holder, p.s.context);
                parameter->setName(QStringLiteral("Live%1_%2").arg(v).arg(i));
                parameter->createComponent(zel::Parameter::CID_Gui);
                parameter->createComponent(zel::Parameter::CID_History);
                for (int k = 0; k < 600; ++k) {
                    setTime(1.0e9 - 60 + k * 0.1);
                    parameter->setRaw(std::sin(k * 0.05 + i));
                    parameter->updateValueFromRaw(zel::now());
                }
                tile->add(parameter);
            }
            tiles.append(QVariant::fromValue<QObject *>(tile));
        }
        setTime(1.0e9);
        made.reset(
            p.component->createWithInitialProperties({ { QStringLiteral("tiles"), tiles } }));
        window = qobject_cast<QQuickWindow *>(made.get());
        if (!window)
            qFatal("%s", qPrintable(p.component->errorString()));
        auto *repeater = made->property("views").value<QQuickItem *>();
        for (int v = 0; v < views; ++v) {
            QQuickItem *view = nullptr;
            QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem *, view),
                                      Q_ARG(int, v));
            viewItems.append(view);
        }
        waitForFrame(window);
    }

    QObject holder;
    Dashboard dashboard;
    std::unique_ptr<QObject> made;
    QQuickWindow *window = nullptr;
    QList<QQuickItem *> viewItems;
};

void BM_LiveLoopHandlers(benchmark::State &state)
{
    Rig rig(int(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        // One pass: a new time, then every view's frame handler as the animation calls it.
        setTime(g_now + 1.0 / 60);
        const double start = threadSeconds();
        for (QQuickItem *view : std::as_const(rig.viewItems)) {
            QVariant dt;
            QMetaObject::invokeMethod(view, "advance", Q_RETURN_ARG(QVariant, dt));
        }
        state.SetIterationTime(threadSeconds() - start);
    }
    state.counters["views"] = double(state.range(0));
}
BENCHMARK(BM_LiveLoopHandlers)
    ->ArgsProduct({ { 1, 10, 50 }, { 0, 1 } })
    ->ArgNames({ "views", "sync" })
    ->UseManualTime()
    ->Iterations(zel::bench::iterations(600))
    ->Unit(benchmark::kMicrosecond);

void BM_LiveLoopFrame(benchmark::State &state)
{
    Rig rig(int(state.range(0)), state.range(1) != 0);
    for (auto _ : state) {
        setTime(g_now + 1.0 / 60);
        QElapsedTimer clock;
        clock.start();
        if (!waitForFrame(rig.window))
            state.SkipWithError("no frame");
        state.SetIterationTime(double(clock.nsecsElapsed()) * 1e-9);
    }
    state.counters["views"] = double(state.range(0));
}
BENCHMARK(BM_LiveLoopFrame)
    ->ArgsProduct({ { 1, 10, 50 }, { 0, 1 } })
    ->ArgNames({ "views", "sync" })
    ->UseManualTime()
    ->Iterations(zel::bench::iterations(200))
    ->Unit(benchmark::kMicrosecond);

} // namespace
