#pragma once

// The program's start-up for the dashboard benchmarks: a home of its own, the QML modules and
// the start-up singletons as the program makes them, the object factories, the project and its
// pictures. Each benchmark's own program state derives from it and adds its scene and objects;
// those that drive a live dashboard derive from LiveDashboardBenchProgram and build their tiles
// with LiveTileScene, those that measure one tile's view against a bare Qt Quick view of its data
// hold a TileViewBench. With them, the GUI thread's CPU time and the wait for the frame a change
// shows in.

#include "app/dashboard/dashboard.h"
#include "app/dashboard/dashboardmanager.h"
#include "app/dashboard/tile.h"
#include "app/main/startup.h"
#include "zel/core/param/context.h"
#include "zel/core/param/datatype.h"
#include "zel/core/param/paramguidata.h"
#include "zel/core/param/parameter.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/serialize/timebase.h"

#include <QByteArray>
#include <QEventLoop>
#include <QJsonObject>
#include <QObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QVariantMap>

#include <cstddef>
#include <ctime>
#include <memory>
#include <vector>

inline double threadSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// False when no frame came within five seconds.
inline bool waitForFrame(QQuickWindow *window)
{
    QEventLoop loop;
    QObject::connect(window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(5000, &loop, [&loop] { loop.exit(1); });
    window->requestUpdate();
    return loop.exec() == 0;
}

// The window that `scene` makes with `properties`; fatal when the scene does not load.
inline QQuickWindow *createSceneWindow(QQmlComponent &scene, const QVariantMap &properties)
{
    QObject *made = scene.createWithInitialProperties(properties);
    if (!made)
        qFatal("%s", qPrintable(scene.errorString()));
    return qobject_cast<QQuickWindow *>(made);
}

struct DashboardBenchProgram
{
    // `importPath`, where given, is searched for QML modules before the program's own are
    // registered.
    explicit DashboardBenchProgram(const QString &importPath = {})
    {
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", (home.path() + QStringLiteral("/etc")).toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
        if (!importPath.isEmpty())
            engine.addImportPath(importPath);
        registerQmlModules(engine);
        // As the program's start-up paces its engine's collector (configureEngine).
        paceScriptCollector(engine);
        // The program's window imports the dashboards' module; a bench has no such window.
        zel::QmlSingletonStack::importModule(&engine, "app.dashboard", "DashboardManager",
                                             nullptr);
        s = fetchStartupSingletons(engine, {});
        registerObjectFactories(s);
        fetchProjectAndImages(engine, s);
    }

    QTemporaryDir home;
    QQmlEngine engine;
    StartupSingletons s;
};

// A dashboard as the operator sees it: the manager out of edit mode, a scene component that
// shows a dashboard in a real window, and the time base on a test clock that the benchmark
// moves on itself (`now`), so that every change of a round reaches the views' polls at once.
struct LiveDashboardBenchProgram : DashboardBenchProgram
{
    // A 1280 x 800 window holding the dashboard editor on its required `dashboard`.
    static constexpr const char *DefaultScene = R"(
import QtQuick
import app.dashboard
Window {
    id: window
    required property Dashboard dashboard
    width: 1280
    height: 800
    visible: true
    DashboardEditor {
        anchors.fill: parent
        dashboard: window.dashboard
    }
}
)";

    explicit LiveDashboardBenchProgram(const char *scene = DefaultScene)
    {
        manager = zel::QmlSingletonStack::get(&engine)->instance<DashboardManager>(
                "app.dashboard", "DashboardManager");
        manager->setEditMode(false);
        component = std::make_unique<QQmlComponent>(&engine);
        component->setData(scene, QUrl());
        zel::TimeBase::setTestClock([] { return now; });
    }

    // The window of the scene over `dashboard`, shown; fatal when the scene does not load.
    QQuickWindow *createWindow(QObject *dashboard)
    {
        const QVariantMap properties { { QStringLiteral("dashboard"),
                                         QVariant::fromValue(dashboard) } };
        return createSceneWindow(*component, properties);
    }

    // Seconds since the epoch on the test clock.
    static inline double now = 1.8e9;

    DashboardManager *manager = nullptr;
    std::unique_ptr<QQmlComponent> component;
};

// Tiles on parameters of their own on a dashboard of their own, in a grid of 20 columns, 64 x 80
// pixels a cell, and the rounds that change them all: the test clock moves on and every parameter
// takes a new value, so that every change reaches the views' polls at once.
struct LiveTileScene
{
    LiveTileScene(LiveDashboardBenchProgram &host, double roundSeconds)
        : host(host)
        , roundSeconds(roundSeconds)
        , dashboard(std::make_unique<Dashboard>(nullptr, host.s.nameRegistry,
                                                host.s.objectFactoryRegistry, host.s.processManager,
                                                host.s.historyManager))
    {
    }

    ~LiveTileScene()
    {
        window.reset();
        dashboard.reset();
        parameters.clear();
    }

    // The tile of `type` in the `index`-th cell, 60 pixels wide and `height` high.
    Tile *addTile(const char *type, int index, int height)
    {
        Tile *tile = dashboard->createTile(QJsonObject { { "@type", type },
                                                         { "x", (index % 20) * 64 },
                                                         { "y", (index / 20) * 80 },
                                                         { "width", 60 },
                                                         { "height", height } });
        if (!tile)
            qFatal("no tile of type %s", type);
        return tile;
    }

    // A boolean, or a number in "bar" with two decimals.
    zel::Parameter *newParameter(const QString &name, bool boolean)
    {
        auto parameter = std::make_unique<zel::Parameter>(nullptr, host.s.context);
        parameter->setName(name);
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

    // The dashboard in the program's scene, up to its first frame.
    void show()
    {
        window.reset(host.createWindow(dashboard.get()));
        waitForFrame(window.get());
    }

    // One round: the clock `roundSeconds` on; a boolean flips, a number is its index plus 0.01
    // for every round so far.
    void round()
    {
        double &now = LiveDashboardBenchProgram::now;
        now += roundSeconds;
        ++count;
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            const QVariant value = booleans[i] ? QVariant((count + long(i)) % 2 == 0)
                                               : QVariant(count * 0.01 + double(i));
            parameters[i]->setRaw(value);
            parameters[i]->updateValueFromRaw(now);
        }
    }

    LiveDashboardBenchProgram &host;
    const double roundSeconds;
    std::vector<std::unique_ptr<zel::Parameter>> parameters;
    std::vector<bool> booleans;
    std::unique_ptr<Dashboard> dashboard;
    std::unique_ptr<QQuickWindow> window;
    long count = 0;
};

// One tile's view filling a 1200 x 800 window, and an anchor's scene beside it, on a dashboard
// of their own.
struct TileViewBench
{
    // `type` is the tile's class ("TileLog"), shown by the view of that name with "View" after it
    // on the window's required `tile`.
    TileViewBench(DashboardBenchProgram &program, const char *type, const QByteArray &anchorScene)
        : type(type)
        , dashboard(std::make_unique<Dashboard>(nullptr, program.s.nameRegistry,
                                                program.s.objectFactoryRegistry,
                                                program.s.processManager, program.s.historyManager))
        , component(&program.engine)
        , anchorComponent(&program.engine)
    {
        const QString view = QStringLiteral("    %1View {\n"
                                            "        anchors.fill: parent\n"
                                            "        tile: window.tile\n"
                                            "    }\n")
                                     .arg(QLatin1String(type));
        const QString property = QStringLiteral("%1 tile").arg(QLatin1String(type));
        component.setData(windowScene("app.dashboard", property, view), QUrl());
        anchorComponent.setData(anchorScene, QUrl());
    }

    // A shown 1200 x 800 window importing QtQuick and `module`, holding `items` (QML indented as
    // the window's children) on its required `property` ("Table table").
    static QByteArray windowScene(const char *module, const QString &property, const QString &items)
    {
        return QStringLiteral(R"(
import QtQuick
import %1
Window {
    id: window
    required property %2
    width: 1200
    height: 800
    visible: true
%3}
)")
                .arg(QLatin1String(module), property, items)
                .toUtf8();
    }

    // A new tile of the type covering the window.
    Tile *newTile()
    {
        return dashboard->createTile(QJsonObject {
                { "@type", type }, { "x", 0 }, { "y", 0 }, { "width", 1200 }, { "height", 800 } });
    }

    // The tile's view, or the anchor's scene, with `value` on its required `property`.
    QQuickWindow *createWindow(bool anchor, const QString &property, QObject *value)
    {
        return createSceneWindow(anchor ? anchorComponent : component,
                                 { { property, QVariant::fromValue(value) } });
    }

    const char *type;
    std::unique_ptr<Dashboard> dashboard;
    QQmlComponent component;
    QQmlComponent anchorComponent;
};
