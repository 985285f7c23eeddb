// The main program from a fresh engine to the first frame of its main window: the modules, the
// singletons, the factories and image providers, the main document, one rendered frame. Run
// with an empty project and with a hardware tree of 1,000 parameters read before the window.
// Beside it, the anchor: a plain Qt Quick Controls window (bench/startup_anchor) from a fresh
// engine to its first frame, measured the same way in the same process.
//
// Each benchmark also reports what its window holds at the first frame (counted outside the
// measured time):
//   qml_objects — the objects the QML engine made from documents (those with a QML context):
//                 the window, every object its documents declare, the controls' own parts,
//                 the delegates of views and the items of loaders and repeaters;
//   objects     — every QObject the window holds, the C++ parts of its items too (attached
//                 objects, pens, the controls' inner items).
// Both counts walk the window's QObject children and its items' child items, since views,
// repeaters and popups place items they make only in the item tree. Objects made and deleted
// before the first frame are not counted; the engine's singletons are not part of the window.

#include "../benchfixture.h"
#include "app/main/startup.h"
#include "bench/startup_anchor/anchorwindow.h"
#include "zel/core/param/devicetree.h"
#include "zel/core/script/scriptextensions.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QQmlApplicationEngine>
#include <QtQml/qqml.h>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

QJsonObject treeOf(int parameters)
{
    QJsonArray members;
    for (int i = 0; i < parameters; ++i) {
        members.append(QJsonObject { { "@type", "zel::Parameter" },
                                     { "name", QStringLiteral("P%1").arg(i, 4, 10, QChar(u'0')) } });
    }
    return QJsonObject { { "deviceTree", members } };
}

struct WindowCount
{
    int objects = 0;
    int qmlObjects = 0;
};

WindowCount countWindow(QObject *root)
{
    QSet<QObject *> seen;
    QList<QObject *> pending { root };
    WindowCount count;
    while (!pending.isEmpty()) {
        QObject *object = pending.takeLast();
        if (!object || seen.contains(object))
            continue;
        seen.insert(object);
        ++count.objects;
        if (qmlContext(object))
            ++count.qmlObjects;
        pending.append(object->children());
        if (auto *item = qobject_cast<QQuickItem *>(object)) {
            const QList<QQuickItem *> childItems = item->childItems();
            pending.append(QList<QObject *>(childItems.cbegin(), childItems.cend()));
        }
        if (auto *window = qobject_cast<QQuickWindow *>(object))
            pending.append(window->contentItem());
    }
    return count;
}

struct Start
{
    double ms = -1; // from the engine's creation to the first swapped frame; -1 without a frame
    WindowCount count;
};

// Makes a fresh engine, lets `load` load a window into it and waits for the window's first frame.
Start startOnce(const std::function<void(QQmlApplicationEngine &)> &load)
{
    QElapsedTimer timer;
    timer.start();
    Start start;
    {
        QQmlApplicationEngine engine;
        load(engine);
        auto *window = engine.rootObjects().isEmpty()
                ? nullptr
                : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        if (window) {
            QEventLoop loop;
            QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
            QTimer::singleShot(60000, &loop, &QEventLoop::quit);
            loop.exec();
            start.ms = timer.nsecsElapsed() / 1e6;
            start.count = countWindow(window);
        }
    }
    // Deferred deletions of the torn-down engine, outside the measured time.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return start;
}

void loadProgramWindow(QQmlApplicationEngine &engine, int parameters)
{
    configureEngine(engine);
    registerQmlModules(engine);
    zel::registerScriptExtensions();
    StartupSingletons singletons = fetchStartupSingletons(engine, {});
    wireMirroring(singletons.net, singletons.projectManager);
    registerObjectFactories(singletons);
    fetchProjectAndImages(engine, singletons);
    if (parameters > 0) {
        auto *tree = zel::QmlSingletonStack::get(&engine)->instance<zel::DeviceTree>(
                "zel.core", "DeviceTree");
        singletons.jsonContext->fromJson(tree, treeOf(parameters));
    }
    loadMainWindow(engine);
}

void loadAnchorWindow(QQmlApplicationEngine &engine)
{
    engine.load(QUrl(QString::fromLatin1(startupanchor::kWindowUrl)));
}

// One set-up for the whole process, whichever benchmark runs first: a process chooses its
// controls style once, at the first import of QtQuick.Controls, so the anchor runs here with the
// program's style, which takes the anchor's controls unchanged from Fusion.
void setUpOnce()
{
    static const bool setUp = [] {
        // The program writes its settings, users and logs under the home folder: keep them
        // out of the real one.
        static QTemporaryDir home;
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", (home.path() + QStringLiteral("/etc")).toUtf8());
        setUpProcess();
        configureStyle(*qGuiApp);
        startupanchor::configureText();
        return true;
    }();
    Q_UNUSED(setUp);
}

void measure(benchmark::State &state, const std::function<void(QQmlApplicationEngine &)> &load)
{
    setUpOnce();
    Start last;
    for (auto _ : state) {
        last = startOnce(load);
        if (last.ms < 0) {
            state.SkipWithError("the window showed no frame");
            return;
        }
        state.SetIterationTime(last.ms / 1000.0);
    }
    state.counters["qml_objects"] = last.count.qmlObjects;
    state.counters["objects"] = last.count.objects;
}

void BM_EngineToFirstFrame(benchmark::State &state)
{
    const int parameters = int(state.range(0));
    measure(state, [parameters](QQmlApplicationEngine &engine) {
        loadProgramWindow(engine, parameters);
    });
}

void BM_AnchorEngineToFirstFrame(benchmark::State &state)
{
    measure(state, loadAnchorWindow);
}

} // namespace

BENCHMARK(BM_EngineToFirstFrame)
        ->ArgName("parameters")
        ->Arg(0)
        ->Arg(1000)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(zel::bench::iterations(5))
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);

BENCHMARK(BM_AnchorEngineToFirstFrame)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(zel::bench::iterations(5))
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
