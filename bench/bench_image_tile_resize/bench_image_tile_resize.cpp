// The image tile view in a real window (run it under Xvfb) showing a 4000 × 3000 picture, a
// JPEG or a PNG, from a file or stored in the project: GUI-thread CPU time per resize step of
// 10 pixels through to the frame that shows it. "settled" lets the view decode at the size it
// settles at (its own behaviour); "every step" decodes at every step, as a view binding the
// decoding size to its size would, for comparison. Figures in bench/README.md.

#include "../benchfixture.h"
#include "../dashboardbenchprogram.h"
#include "app/core/project/project.h"
#include "app/dashboard/dashboard.h"
#include "app/dashboard/tileimage.h"
#include "app/main/startup.h"

#include <QEventLoop>
#include <QImage>
#include <QJsonObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <memory>

namespace {

const char *const kScene = R"(
import QtQuick
import app.dashboard
Window {
    id: window
    required property TileImage tile
    property alias view: view
    width: 1000
    height: 800
    visible: true
    TileImageView {
        id: view
        width: 400
        height: 300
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
        // A picture with detail, so that neither format compresses it to nothing.
        QImage image(4000, 3000, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x)
                line[x] = qRgb((x * 7) & 0xff, (y * 5) & 0xff, ((x ^ y) * 3) & 0xff);
        }
        for (const char *format : { "jpg", "png" }) {
            const QString path = home.filePath(QStringLiteral("big.") + QLatin1String(format));
            image.save(path, format, 90);
            s.project->addImage(path);
        }
    }

    std::unique_ptr<QQmlComponent> component;
};

Program &program()
{
    static Program &p = zel::bench::fixture<Program>();
    return p;
}

// range(0): 0 JPEG, 1 PNG; range(1): 0 stored in the project, 1 a file address;
// range(2): 0 settled decoding, 1 decoding at every step.
void BM_ImageTileResizeStep(benchmark::State &state)
{
    Program &p = program();
    const bool png = state.range(0) == 1;
    const bool file = state.range(1) == 1;
    const bool everyStep = state.range(2) == 1;
    const QString name = png ? QStringLiteral("big.png") : QStringLiteral("big.jpg");
    const QString source = file ? QUrl::fromLocalFile(p.home.filePath(name)).toString() : name;
    Dashboard dashboard(nullptr, p.s.nameRegistry, p.s.objectFactoryRegistry, p.s.processManager,
                        p.s.historyManager);
    auto *tile = qobject_cast<TileImage *>(dashboard.createTile(
            QJsonObject { { "@type", "TileImage" }, { "source", source } }));
    std::unique_ptr<QObject> made(p.component->createWithInitialProperties(
            { { QStringLiteral("tile"), QVariant::fromValue(tile) } }));
    auto *window = qobject_cast<QQuickWindow *>(made.get());
    if (!window)
        qFatal("%s", qPrintable(p.component->errorString()));
    auto *view = made->property("view").value<QQuickItem *>();
    auto *image = view->findChild<QQuickItem *>(QStringLiteral("picture"));
    // A project picture comes from the provider on the engine's loader thread.
    for (int i = 0; i < 400 && image->property("status").toInt() != 1; ++i)
        waitForFrame(window);
    if (image->property("status").toInt() != 1)
        state.SkipWithError("the picture did not load");
    int step = 0;
    double wall = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        ++step;
        const int grow = (step % 40) < 20 ? 10 : -10;
        view->setWidth(view->width() + grow);
        view->setHeight(view->height() + grow);
        if (everyStep)
            QMetaObject::invokeMethod(view, "settle");
        if (!waitForFrame(window))
            state.SkipWithError("no frame");
        state.SetIterationTime(threadSeconds() - start);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    }
    // The wall time per step includes the loader thread's decoding of project pictures.
    state.counters["wall_ms"] = benchmark::Counter(wall * 1000.0 / double(state.iterations()));
    state.SetLabel(QStringLiteral("%1 %2 %3")
                           .arg(png ? QStringLiteral("png") : QStringLiteral("jpeg"),
                                file ? QStringLiteral("file") : QStringLiteral("project"),
                                everyStep ? QStringLiteral("every-step")
                                          : QStringLiteral("settled"))
                           .toStdString());
}
BENCHMARK(BM_ImageTileResizeStep)
        ->ArgsProduct({ { 0, 1 }, { 0, 1 }, { 0, 1 } })
        ->UseManualTime()
        ->Iterations(zel::bench::iterations(40))
        ->Unit(benchmark::kMillisecond);

} // namespace
