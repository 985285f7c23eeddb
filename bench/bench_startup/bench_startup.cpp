// The main program from a fresh engine to the first frame of its main window: the modules, the
// singletons, the factories and image providers, the main document, one rendered frame. Run
// with an empty project and with a hardware tree of 1,000 parameters read before the window.

#include "../benchfixture.h"
#include "app/main/startup.h"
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
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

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

// Milliseconds from the engine's creation to the main window's first frame.
double startOnce(int parameters)
{
    QElapsedTimer timer;
    timer.start();
    double elapsed = -1;
    {
        QQmlApplicationEngine engine;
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
        auto *window = engine.rootObjects().isEmpty()
                ? nullptr
                : qobject_cast<QQuickWindow *>(engine.rootObjects().constFirst());
        if (window) {
            QEventLoop loop;
            QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
            QTimer::singleShot(60000, &loop, &QEventLoop::quit);
            loop.exec();
            elapsed = timer.nsecsElapsed() / 1e6;
        }
    }
    // Deferred deletions of the torn-down engine, outside the measured time.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return elapsed;
}

void BM_EngineToFirstFrame(benchmark::State &state)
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
        return true;
    }();
    Q_UNUSED(setUp);
    const int parameters = int(state.range(0));
    for (auto _ : state) {
        const double ms = startOnce(parameters);
        if (ms < 0) {
            state.SkipWithError("the main window showed no frame");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
    }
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
