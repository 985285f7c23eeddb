#pragma once

// The program's start-up for the dashboard benchmarks: a home of its own, the QML modules and
// the start-up singletons as the program makes them, the object factories, the project and its
// pictures. Each benchmark's own program state derives from it and adds its scene and objects;
// those that drive a live dashboard derive from LiveDashboardBenchProgram. With them, the GUI
// thread's CPU time and the wait for the frame a change shows in.

#include "app/dashboard/dashboardmanager.h"
#include "app/main/startup.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/serialize/timebase.h"

#include <QEventLoop>
#include <QObject>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <ctime>
#include <memory>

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
        QObject *made = component->createWithInitialProperties(
                { { QStringLiteral("dashboard"), QVariant::fromValue(dashboard) } });
        if (!made)
            qFatal("%s", qPrintable(component->errorString()));
        return qobject_cast<QQuickWindow *>(made);
    }

    // Seconds since the epoch on the test clock.
    static inline double now = 1.8e9;

    DashboardManager *manager = nullptr;
    std::unique_ptr<QQmlComponent> component;
};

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
