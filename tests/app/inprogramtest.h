#pragma once

// A test object run inside the real main program, over the engine of its window: the program
// starts without arguments in a temporary home and, once its first project has loaded, runs the
// test and quits with the test's result.

#include "temporaryhome.h"

#include "app/main/shellcontroller.h"
#include "app/main/startup.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace ztest {

// The installation's configuration of `home` (see useTemporaryHome) with one memory login
// provider, so that a test can add users and log them in and out.
inline void writeMemoryLoginConfig(const QTemporaryDir &home)
{
    const QString configFolder = home.filePath(QStringLiteral("etc/Orvane Tessel/ZEL"));
    QDir().mkpath(configFolder);
    QFile config(configFolder + QStringLiteral("/config.json"));
    if (!config.open(QIODevice::WriteOnly)
        || config.write(R"({"accountManager": {"loginProviders":
                              [{"@type": "MemoryLoginProvider", "objectName": "Memory"}]}})")
                   < 0) {
        qFatal("Cannot write the configuration");
    }
}

// Calls `then` on the event loop once the program has opened its first project, which it does
// after the window's first frame.
inline void afterFirstProject(QQmlApplicationEngine &engine, std::function<void()> then)
{
    auto *shell = zel::QmlSingletonStack::get(&engine)->instance<ShellController>(
            "app", "ShellController");
    if (shell->firstProjectOpened())
        QTimer::singleShot(0, &engine, std::move(then));
    else
        QObject::connect(shell, &ShellController::firstProjectOpenedChanged, &engine,
                         std::move(then), Qt::ConnectionType(Qt::QueuedConnection
                                                             | Qt::SingleShotConnection));
}

// Runs `Test` (constructed from the program's engine) in the main program started in `home`;
// the test's result, or the program's exit code where the test passed.
template<typename Test>
int runInMainProgram(const QTemporaryDir &home, int argc, char **argv)
{
    useTemporaryHome(home.path());
    int result = 1;
    StartupOptions options;
    options.afterLoad = [&](QQmlApplicationEngine &engine) {
        afterFirstProject(engine, [&] {
            Test test(engine);
            result = QTest::qExec(&test, argc, argv);
            QCoreApplication::exit(result);
        });
    };
    char *programArguments[] = { argv[0], nullptr };
    const int exitCode = runMainProgram(1, programArguments, options);
    return result != 0 ? result : exitCode;
}

} // namespace ztest
