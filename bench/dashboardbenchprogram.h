#pragma once

// The program's start-up for the dashboard benchmarks: a home of its own, the QML modules and
// the start-up singletons as the program makes them, the object factories, the project and its
// pictures. Each benchmark's own program state derives from it and adds its scene and objects.
// With them, the GUI thread's CPU time and the wait for the frame a change shows in.

#include "app/main/startup.h"

#include <QEventLoop>
#include <QObject>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <ctime>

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
