// The dashboard editor in a real window (run it under Xvfb): the time to the first frame of a
// dashboard of N tiles of mixed kinds in edit mode, and the time per frame while a drag moves
// 100 selected tiles, with the count of live edit overlays, which must equal the selected tiles
// and the one the server's pointer may rest on. Figures in bench/README.md.

#include "../benchfixture.h"
#include "../dashboardbenchprogram.h"
#include "app/dashboard/dashboard.h"
#include "app/dashboard/dashboardmanager.h"
#include "app/dashboard/tile.h"
#include "app/main/startup.h"
#include "zel/serialize/qmlsingletonstack.h"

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

#include <memory>

namespace {

const char *const kScene = R"(
import QtQuick
import app.dashboard
Window {
    id: window
    required property Dashboard dashboard
    width: 1280
    height: 800
    visible: true
    DashboardEditor {
        id: editor
        objectName: "editor"
        anchors.fill: parent
        dashboard: window.dashboard
    }
    // Found once: a walk of the item tree at every step costs more than the step itself.
    property Item repeater: null
    function step(dx) {
        if (!window.repeater)
            window.repeater = findRepeater(editor)
        window.repeater.itemAt(0).updateMove(dx, 0)
    }
    function findRepeater(item) {
        for (let i = 0; i < item.children.length; ++i) {
            const child = item.children[i]
            if (child.objectName === "tileRepeater")
                return child
            const found = findRepeater(child)
            if (found)
                return found
        }
        return null
    }
    function overlays() {
        const repeater = findRepeater(editor)
        let live = 0
        for (let i = 0; i < repeater.count; ++i) {
            const container = repeater.itemAt(i)
            const handle = container.children[2]
            for (let j = 0; j < handle.children.length; ++j)
                if (handle.children[j].objectName === "overlay" && handle.children[j].item)
                    ++live
        }
        return live
    }
    // Containers under the pointer, which has an overlay too.
    function hovered() {
        const repeater = findRepeater(editor)
        let count = 0
        for (let i = 0; i < repeater.count; ++i)
            count += repeater.itemAt(i).children[2].hovered ? 1 : 0
        return count
    }
}
)";

struct Program : DashboardBenchProgram
{
    Program()
    {
        manager = zel::QmlSingletonStack::get(&engine)->instance<DashboardManager>(
                "app.dashboard", "DashboardManager");
        component = std::make_unique<QQmlComponent>(&engine);
        component->setData(kScene, QUrl());
    }

    DashboardManager *manager = nullptr;
    std::unique_ptr<QQmlComponent> component;
};

Program &program()
{
    static Program &p = zel::bench::fixture<Program>();
    return p;
}

// Bars and parameter groups of 100 × 80 in rows of 20.
std::unique_ptr<Dashboard> makeDashboard(int count)
{
    Program &p = program();
    auto dashboard = std::make_unique<Dashboard>(nullptr, p.s.nameRegistry,
                                                 p.s.objectFactoryRegistry, p.s.processManager,
                                                 p.s.historyManager);
    for (int i = 0; i < count; ++i) {
        QJsonObject tile { { "@type", i % 2 ? "TileParameters" : "TileBar" },
                           { "x", (i % 20) * 110 },
                           { "y", (i / 20) * 90 },
                           { "width", 100 },
                           { "height", 80 } };
        dashboard->createTile(tile);
    }
    return dashboard;
}

std::unique_ptr<QQuickWindow> openWindow(Dashboard *dashboard)
{
    QObject *made = program().component->createWithInitialProperties(
            { { QStringLiteral("dashboard"), QVariant::fromValue(dashboard) } });
    if (!made)
        qFatal("%s", qPrintable(program().component->errorString()));
    return std::unique_ptr<QQuickWindow>(qobject_cast<QQuickWindow *>(made));
}

void BM_FirstFrame(benchmark::State &state)
{
    program().manager->setEditMode(true);
    auto dashboard = makeDashboard(int(state.range(0)));
    for (auto _ : state) {
        auto window = openWindow(dashboard.get());
        if (!waitForFrame(window.get()))
            state.SkipWithError("no frame");
        state.PauseTiming();
        window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FirstFrame)->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond)
        ->Iterations(zel::bench::iterations(5));

// 100 selected tiles among 500 in an open editor window, their drag begun: the first step
// rounds to zero and begins the move, so every later one moves the tiles.
struct DragUnderWay
{
    DragUnderWay()
    {
        program().manager->setEditMode(true);
        dashboard = makeDashboard(500);
        const QList<Tile *> tiles = dashboard->tileList();
        for (int i = 0; i < 100; ++i)
            tiles[i]->setSelected(true);
        window = openWindow(dashboard.get());
        waitForFrame(window.get());
        QMetaObject::invokeMethod(window.get(), "step", Q_ARG(QVariant, 0));
    }

    std::unique_ptr<Dashboard> dashboard;
    std::unique_ptr<QQuickWindow> window;
};

// One step of a drag of 100 selected tiles among 500, and the frame that shows it.
void BM_DragFrame(benchmark::State &state)
{
    DragUnderWay drag;
    QQuickWindow *window = drag.window.get();
    int dx = 0;
    for (auto _ : state) {
        dx = dx == 0 ? 10 : 0;
        QMetaObject::invokeMethod(window, "step", Q_ARG(QVariant, dx));
        if (!waitForFrame(window))
            state.SkipWithError("no frame");
    }
    QVariant live;
    QMetaObject::invokeMethod(window, "overlays", Q_RETURN_ARG(QVariant, live));
    state.counters["overlays"] = live.toInt();
    state.counters["selected"] = 100;
    QVariant hovered;
    QMetaObject::invokeMethod(window, "hovered", Q_RETURN_ARG(QVariant, hovered));
    state.counters["hovered"] = hovered.toInt();
}
BENCHMARK(BM_DragFrame)->Unit(benchmark::kMillisecond);

// The step of BM_DragFrame alone: the grid rounding, the group move in the open cluster and the
// bindings of the containers it moves, without the frame.
void BM_DragStep(benchmark::State &state)
{
    DragUnderWay drag;
    QQuickWindow *window = drag.window.get();
    int dx = 0;
    for (auto _ : state) {
        dx = dx == 0 ? 10 : 0;
        QMetaObject::invokeMethod(window, "step", Q_ARG(QVariant, dx));
    }
}
BENCHMARK(BM_DragStep)->Unit(benchmark::kMillisecond);

} // namespace
