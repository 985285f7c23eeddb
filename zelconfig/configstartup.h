#pragma once

#include "zelconfig_shell_export.h"

#include <QString>
#include <QUrl>

#include <functional>

QT_BEGIN_NAMESPACE
class QQmlApplicationEngine;
class QQmlEngine;
QT_END_NAMESPACE

inline constexpr char kConfigApplicationName[] = "ZELConfig";
// The configuration window's document.
inline constexpr char kConfigMainQmlUrl[] = "qrc:/zelconfig/main.qml";
// The launcher that asks for administrator rights, by absolute path: a launcher found through
// PATH would be whatever the unelevated caller put first there.
inline constexpr char kDefaultAdminLauncher[] = "/usr/bin/pkexec";

// What a test may change of the configuration program's start-up; nothing here is reachable
// from the command line or the environment.
struct ZELCONFIG_SHELL_EXPORT ConfigStartupOptions
{
    // The window's document; empty means "qrc:/zelconfig/main.qml".
    QUrl mainUrl;
    // The program that relaunches this one with administrator rights, given its path as the one
    // argument; empty means kDefaultAdminLauncher. Must be an absolute path.
    QString adminLauncher;
    // The type name the account manager singleton is fetched by (module app.core).
    QString accountManagerType = QStringLiteral("AccountManager");
    // Runs once the window's document is loaded, just before the event loop starts.
    std::function<void(QQmlApplicationEngine &engine)> afterLoad;
};

// The configuration program from the process entry to its end. Not running as root: relaunches
// the running executable through the administrator launcher, waits for it and returns 0, or 1
// when the relaunch was refused or could not start. As root: the configuration window until
// its event loop ends (-1 when the window's document yields no root object).
ZELCONFIG_SHELL_EXPORT int runConfigProgram(int argc, char **argv,
                                            const ConfigStartupOptions &options = {});

// The engine as the configuration window needs it, in this order: the program's QML modules
// imported (so that their singletons have ids), the script extensions, the singletons Config,
// ObjectFactoryRegistry and AccountManager fetched (a missing one ends the program), the factories
// of the login, audit-log and persistence providers registered, and the project manager's
// backup timer stopped.
ZELCONFIG_SHELL_EXPORT void prepareConfigEngine(QQmlEngine &engine,
                                                const ConfigStartupOptions &options = {});

// Why `executable` must not be relaunched with administrator rights, empty when it may: the
// file or its folder not owned by root, or writable by group or others, would let an
// unprivileged user swap what runs as root.
ZELCONFIG_SHELL_EXPORT QString relaunchRefusal(const QString &executable);
