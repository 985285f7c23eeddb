// The live loop of graph tile views in a real window (run it under Xvfb): 1, 10 and 50 views
// with 4 parameters each, their tiles synchronised or not. BM_LiveLoopHandlers is the GUI-thread
// CPU time per frame of the loop's handlers of all views (the window step, the smooth fit and
// the repaint request; the plot's render is not in it), BM_LiveLoopFrame the wall time from one
// clock step to the frame on screen, handlers and render included.
//
// A wall of 20 graph tiles (one parameter each, a sample every second, the time axis scrolling)
// beside anchors in the same window size: the process's CPU time per frame (every thread, the
// software rasteriser's too) of the live wall against plain Qt Quick shapes scrolling the same
// 20 polylines, and of the wall with nothing to change against a forced frame of the same wall
// with its live loops stopped. Figures in bench/README.md.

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

#include <QAtomicInt>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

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

// The program's style, palette and text rendering, set before any control is loaded, so that the
// tiles draw what the program draws.
QString configuredAsTheProgram()
{
    configureStyle(*qGuiApp);
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
    // The modules beside the program in the build tree, the style's among them.
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../qml");
}

struct Program : DashboardBenchProgram
{
    Program()
        : DashboardBenchProgram(configuredAsTheProgram())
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

// The window `component` made into `made`; a scene that does not load ends the benchmark.
QQuickWindow *makeWindow(QQmlComponent &component, std::unique_ptr<QObject> &made,
                         const QVariantMap &properties = {})
{
    made.reset(component.createWithInitialProperties(properties));
    auto *window = qobject_cast<QQuickWindow *>(made.get());
    if (!window)
        qFatal("%s", qPrintable(component.errorString()));
    return window;
}

// The item at `index` of the repeater that the scene's property `repeater` names.
QQuickItem *repeated(QObject *scene, const char *repeater, int index)
{
    auto *items = scene->property(repeater).value<QQuickItem *>();
    QQuickItem *item = nullptr;
    QMetaObject::invokeMethod(items, "itemAt", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, index));
    return item;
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
        window = makeWindow(*p.component, made, { { QStringLiteral("tiles"), tiles } });
        for (int v = 0; v < views; ++v)
            viewItems.append(repeated(made.get(), "views", v));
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


// --- A wall of 20 live graph tiles, and its anchors --------------------------------------------

constexpr int kWallTiles = 20;
constexpr double kWallFrame = 1.0 / 60;
// The time axis's period: 60 s over a plot about 300 pixels wide.
constexpr double kPixelsPerSecond = 300.0 / 60;

const char *const kWallScene = R"(
import QtQuick
import app.dashboard
Window {
    id: window
    required property var tiles
    readonly property alias views: repeater
    width: 1500
    height: 800
    color: "white"
    visible: true
    Repeater {
        id: repeater
        model: window.tiles
        delegate: TileGraphView {
            required property var modelData
            required property int index
            tile: modelData
            x: (index % 5) * 300
            y: Math.floor(index / 5) * 200
            width: 300
            height: 200
        }
    }
}
)";

// Plain Qt Quick: one clipped white cell per tile, its polyline a shape that moves left with the
// clock while the points are the samples in cell pixels.
const char *const kAnchorScene = R"(
import QtQuick
import QtQuick.Shapes
Window {
    id: window
    property real now: 0
    property real pixelsPerSecond: 5
    readonly property alias cells: repeater
    width: 1500
    height: 800
    color: "white"
    visible: true
    // Frames follow one another as the graph views' live loops make them do.
    FrameAnimation {
        running: true
    }
    Repeater {
        id: repeater
        model: 20
        delegate: Rectangle {
            required property int index
            property alias points: polyline.path
            x: (index % 5) * 300
            y: Math.floor(index / 5) * 200
            width: 298
            height: 198
            color: "white"
            clip: true
            Shape {
                x: parent.width - window.now * window.pixelsPerSecond
                ShapePath {
                    strokeColor: Qt.hsva(index / 20, 0.8, 0.7, 1)
                    strokeWidth: 2
                    fillColor: "transparent"
                    PathPolyline { id: polyline }
                }
            }
        }
    }
}
)";

inline double processSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

double sampleValue(int series, double t)
{
    return std::sin(t * 0.2 + series) + 0.3 * std::sin(t * 1.7 + 2 * series);
}

// The clock of a wall: frozen, or one frame on at every animation tick of the window, a sample
// for every series at each whole second it passes. Counts the ticks and the frames shown.
class WallClock : public QObject
{
public:
    WallClock(QQuickWindow *window, bool moving)
        : m_window(window)
        , m_moving(moving)
    {
        connect(window, &QQuickWindow::afterAnimating, this, &WallClock::tick,
                Qt::DirectConnection);
        connect(window, &QQuickWindow::frameSwapped, this, [this] { ++m_swapped; },
                Qt::DirectConnection);
    }

    std::function<void(double)> sample;
    // A forced frame after each tick: for a window whose own animations are stopped.
    bool forceFrames = false;

    // Runs the event loop until the next tick; false when none came within five seconds.
    bool nextTick()
    {
        QEventLoop loop;
        m_loop = &loop;
        QTimer::singleShot(5000, &loop, [&loop] { loop.exit(1); });
        if (forceFrames)
            m_window->update();
        const bool ticked = loop.exec() == 0;
        m_loop = nullptr;
        return ticked;
    }

    int swapped() const { return m_swapped.loadRelaxed(); }

private:
    void tick()
    {
        if (m_moving) {
            const double before = g_now;
            setTime(g_now + kWallFrame);
            if (std::floor(g_now) > std::floor(before) && sample)
                sample(std::floor(g_now));
        }
        if (m_loop)
            m_loop->quit();
    }

    QQuickWindow *m_window;
    bool m_moving;
    QEventLoop *m_loop = nullptr;
    QAtomicInt m_swapped = 0;
};

// 20 graph tiles on a dashboard, one parameter each with two minutes of samples at 1 s, live
// over the last minute with the data fitted (the tiles' defaults).
struct WallRig
{
    WallRig()
        : dashboard(nullptr, program().s.nameRegistry, program().s.objectFactoryRegistry,
                    program().s.processManager, program().s.historyManager)
        , component(&program().engine)
    {
        Program &p = program();
        setTime(g_now);
        component.setData(kWallScene, QUrl());
        const double start = std::floor(g_now) - 120;
        QVariantList tiles;
        for (int v = 0; v < kWallTiles; ++v) {
            auto *tile = qobject_cast<TileGraph *>(
                    dashboard.createTile(QJsonObject { { "@type", "TileGraph" } }));
            auto *parameter = new zel::Parameter(&holder, p.s.context);
            parameter->setName(QStringLiteral("Wall%1").arg(v));
            parameter->createComponent(zel::Parameter::CID_Gui);
            parameter->createComponent(zel::Parameter::CID_History);
            parameters.push_back(parameter);
            for (int k = 0; k <= 120; ++k)
                record(v, start + k);
            tile->add(parameter);
            // The fit's moves of the Y axis, each of which redraws the plot's lines.
            QObject::connect(tile, &TileGraph::axisYminChanged, &holder, [this] { ++yMoves; });
            QObject::connect(tile, &TileGraph::axisYmaxChanged, &holder, [this] { ++yMoves; });
            tiles.append(QVariant::fromValue<QObject *>(tile));
        }
        window = makeWindow(component, made, { { QStringLiteral("tiles"), tiles } });
        waitForFrame(window);
    }

    void record(int series, double t)
    {
        zel::Parameter *parameter = parameters[size_t(series)];
        parameter->setRaw(sampleValue(series, t));
        parameter->updateValueFromRaw(t);
    }

    void recordAll(double t)
    {
        for (int v = 0; v < kWallTiles; ++v)
            record(v, t);
    }

    // Stops the live loop of every view (the view's frames stop with it).
    void stopLiveLoops()
    {
        int stopped = 0;
        for (int v = 0; v < kWallTiles; ++v) {
            QQuickItem *view = repeated(made.get(), "views", v);
            if (auto *loop = view ? view->findChild<QObject *>(QStringLiteral("liveLoop")) : nullptr) {
                loop->setProperty("running", false);
                ++stopped;
            }
        }
        if (stopped != kWallTiles)
            qFatal("%d live loops of %d found", stopped, kWallTiles);
    }

    int yMoves = 0;
    QObject holder;
    Dashboard dashboard;
    QQmlComponent component;
    std::vector<zel::Parameter *> parameters;
    std::unique_ptr<QObject> made;
    QQuickWindow *window = nullptr;
};

// The anchor: the same 20 series as plain shapes, their points in cell pixels kept to the last
// minute and a bit, scrolled by the clock.
struct AnchorRig
{
    AnchorRig()
        : component(&program().engine)
    {
        setTime(g_now);
        component.setData(kAnchorScene, QUrl());
        window = makeWindow(component, made);
        origin = std::floor(g_now);
        for (int v = 0; v < kWallTiles; ++v) {
            QQuickItem *cell = repeated(made.get(), "cells", v);
            cells.push_back(cell);
            for (int k = -120; k <= 0; ++k)
                points[size_t(v)].append(point(v, origin + k));
            cell->setProperty("points", QVariant::fromValue(points[size_t(v)]));
        }
        follow();
        waitForFrame(window);
    }

    QPointF point(int series, double t) const
    {
        return { (t - origin) * kPixelsPerSecond, 99.0 - 80.0 * sampleValue(series, t) / 1.3 };
    }

    void recordAll(double t)
    {
        for (int v = 0; v < kWallTiles; ++v) {
            QList<QPointF> &list = points[size_t(v)];
            list.append(point(v, t));
            while (list.size() > 62)
                list.removeFirst();
            cells[size_t(v)]->setProperty("points", QVariant::fromValue(list));
        }
    }

    void follow() { window->setProperty("now", g_now - origin); }

    QQmlComponent component;
    std::unique_ptr<QObject> made;
    QQuickWindow *window = nullptr;
    double origin = 0;
    std::vector<QQuickItem *> cells;
    std::array<QList<QPointF>, kWallTiles> points;
};

// Process CPU time per tick of `clock` as the iteration time, after `warmUp` ticks (then
// `afterWarmUp`, where given).
void measureTicks(benchmark::State &state, WallClock &clock, int warmUp,
                  const std::function<void()> &afterWarmUp = {})
{
    for (int i = 0; i < warmUp; ++i)
        clock.nextTick();
    if (afterWarmUp)
        afterWarmUp();
    const int swappedBefore = clock.swapped();
    QElapsedTimer wall;
    wall.start();
    double last = processSeconds();
    for (auto _ : state) {
        if (!clock.nextTick())
            state.SkipWithError("no animation tick");
        const double now = processSeconds();
        state.SetIterationTime(now - last);
        last = now;
    }
    const double ticks = double(state.iterations());
    state.counters["wall_ms"] = double(wall.nsecsElapsed()) * 1e-6 / ticks;
    state.counters["shown"] = double(clock.swapped() - swappedBefore) / ticks;
}

// 20 live tiles, a sample every second, the clock one frame on per tick.
void BM_WallLive(benchmark::State &state)
{
    WallRig rig;
    WallClock clock(rig.window, true);
    clock.sample = [&rig](double t) { rig.recordAll(t); };
    measureTicks(state, clock, 120, [&rig] { rig.yMoves = 0; });
    state.counters["y_moves"] = double(rig.yMoves) / double(state.iterations());
}
BENCHMARK(BM_WallLive)->UseManualTime()->Iterations(zel::bench::iterations(600))
        ->Unit(benchmark::kMillisecond);

// The anchor of BM_WallLive: the same polylines scrolled by plain Qt Quick.
void BM_WallLiveAnchor(benchmark::State &state)
{
    AnchorRig rig;
    WallClock clock(rig.window, true);
    clock.sample = [&rig](double t) { rig.recordAll(t); };
    QObject::connect(rig.window, &QQuickWindow::afterAnimating, rig.window,
                     [&rig] { rig.follow(); }, Qt::DirectConnection);
    measureTicks(state, clock, 120);
}
BENCHMARK(BM_WallLiveAnchor)->UseManualTime()->Iterations(zel::bench::iterations(600))
        ->Unit(benchmark::kMillisecond);

// The live tiles with the clock stopped: their loops run and ask for a repaint every frame, but
// no window, axis or sample changes.
void BM_WallStill(benchmark::State &state)
{
    WallRig rig;
    WallClock clock(rig.window, false);
    measureTicks(state, clock, 60);
}
BENCHMARK(BM_WallStill)->UseManualTime()->Iterations(zel::bench::iterations(600))
        ->Unit(benchmark::kMillisecond);

// The anchor of BM_WallStill: the same window with its live loops stopped, each frame forced.
void BM_WallEmptyFrame(benchmark::State &state)
{
    WallRig rig;
    rig.stopLiveLoops();
    WallClock clock(rig.window, false);
    clock.forceFrames = true;
    measureTicks(state, clock, 60);
}
BENCHMARK(BM_WallEmptyFrame)->UseManualTime()->Iterations(zel::bench::iterations(600))
        ->Unit(benchmark::kMillisecond);

} // namespace
