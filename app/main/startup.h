#pragma once

#include "app_shell_export.h"

#include "zel/net/net.h"

#include <QJsonObject>
#include <QStringList>
#include <QUrl>

#include <functional>

QT_BEGIN_NAMESPACE
class QCommandLineParser;
class QCoreApplication;
class QGuiApplication;
class QQmlApplicationEngine;
class QQmlEngine;
QT_END_NAMESPACE

namespace zel {
class Context;
class HistoryManager;
class JsonContext;
class JsonObjectRegistry;
class NameRegistry;
class Net;
class NetConnection;
class NetServerConn;
class ObjectFactoryRegistry;
class ProcessManager;
} // namespace zel

class AccountManager;
class AppArguments;
class Config;
class FlowSheet;
class Project;
class ProjectManager;
class SystemStateProvider;

inline constexpr char kOrganizationName[] = "Orvane Tessel";
inline constexpr char kOrganizationDomain[] = "orvane-tessel.com";
inline constexpr char kApplicationName[] = "ZEL";
// Where a client connects when "connect" names no server.
inline constexpr char kDefaultConnectUrl[] = "zel://localhost";
// The main window's document.
inline constexpr char kMainQmlUrl[] = "qrc:/app/main.qml";
inline constexpr char kLogPattern[] =
        "[%{time process} %{if-debug}D%{endif}%{if-info}I%{endif}%{if-warning}W%{endif}"
        "%{if-critical}C%{endif}%{if-fatal}F%{endif}] %{file}:%{line} - %{message}";

// What a test may change of the main program's start-up; nothing here is reachable from the
// command line or the environment.
struct APP_SHELL_EXPORT StartupOptions
{
    // The main QML document; empty means the program's own "qrc:/app/main.qml".
    QUrl mainUrl;
    // Runs once the main document is loaded and the network role is set, just before the event
    // loop starts (the loop then runs whatever it queued).
    std::function<void(QQmlApplicationEngine &engine)> afterLoad;
};

// The main program from the process entry to the end of its event loop; returns the loop's exit
// code (-1 when the main document yields no root object).
APP_SHELL_EXPORT int runMainProgram(int argc, char **argv, const StartupOptions &options = {});

// The steps of runMainProgram, in the order it calls them; each can be called on its own.

// Process-wide settings before the application object exists: the invoking user's folders
// (under pkexec), the parent's console, the crash text's message handler and the log pattern,
// the debug log model, the environment, the identity and the thread name. Repeated calls in one
// process install the handlers only once.
APP_SHELL_EXPORT void setUpProcess();

// What the command line asks for.
struct APP_SHELL_EXPORT CommandLine
{
    bool listen = false;
    bool connect = false;
    QUrl connectUrl; // the "connect" value (or its default) as a URL
    QStringList positionalArguments;
};

// Adds the options and the positional argument to `parser` and processes `arguments` (the
// program's name first); the parser prints and ends the process on help, version and errors.
APP_SHELL_EXPORT CommandLine parseCommandLine(QCommandLineParser &parser,
                                              const QStringList &arguments);

// Whether `arguments` (the program's name first) ask only for what the parser prints: help,
// version, or an error. Needs no application object.
APP_SHELL_EXPORT bool commandLineOnlyPrints(const QStringList &arguments);

// The Fusion palette, the "FusionTweaks" style (falling back to "Fusion") and the palette's
// renewal whenever the platform's theme changes.
APP_SHELL_EXPORT void configureStyle(QGuiApplication &application);

// Import paths, locale, window icon and text rendering of a fresh engine.
APP_SHELL_EXPORT void configureEngine(QQmlApplicationEngine &engine);

// Lets the engine's collector run over script strings every few megabytes rather than every few
// dozen kilobytes, and over its heap only once that has grown to 64 MiB; part of
// configureEngine, for an engine made otherwise. Once per engine.
APP_SHELL_EXPORT void paceScriptCollector(QQmlEngine &engine);

// Imports the program's own module and those of its modules whose singletons the start-up
// fetches (and the controls' style) into `engine`, so that those types and singletons have ids
// before anything asks for them; the window's documents import the others. Modules not built
// are skipped. Returns the modules that were registered.
APP_SHELL_EXPORT QStringList registerQmlModules(QQmlEngine &engine);

// The process-wide singletons the start-up hands around, in the order they are fetched.
struct APP_SHELL_EXPORT StartupSingletons
{
    AppArguments *appArguments = nullptr;
    Config *config = nullptr;
    zel::ObjectFactoryRegistry *objectFactoryRegistry = nullptr;
    zel::NameRegistry *nameRegistry = nullptr;
    zel::JsonObjectRegistry *jsonObjectRegistry = nullptr;
    zel::JsonContext *jsonContext = nullptr;
    FlowSheet *flowSheet = nullptr;
    zel::Context *context = nullptr;
    zel::ProcessManager *processManager = nullptr;
    zel::HistoryManager *historyManager = nullptr;
    SystemStateProvider *systemStateProvider = nullptr;
    AccountManager *accountManager = nullptr;
    ProjectManager *projectManager = nullptr;
    zel::Net *net = nullptr;
    Project *project = nullptr;
};

// Fetches singletons 1 to 14 through the engine's singleton stack (each pushed in turn; a
// missing one ends the program with "Could not load singleton") and hands the positional
// arguments to AppArguments.
APP_SHELL_EXPORT StartupSingletons fetchStartupSingletons(QQmlEngine &engine,
                                                          const QStringList &positionalArguments);

// Mirrors the project between instances: a serving instance answers "model_req" with its
// in-memory project, a client loads the "model_update" its own server sends. Anything else is
// refused with a warning.
APP_SHELL_EXPORT void wireMirroring(zel::Net *net, ProjectManager *projectManager);
APP_SHELL_EXPORT void handleModelRequest(zel::Net *net, ProjectManager *projectManager,
                                         zel::NetConnection *connection, const QJsonObject &data);
APP_SHELL_EXPORT void handleModelUpdate(zel::Net *net, ProjectManager *projectManager,
                                        zel::NetConnection *connection, const QJsonObject &data);

// Writes one audit entry through the account manager for every parameter write, program command
// and controller state a client sends to this serving instance, once it was tried: the station
// (host:port), the user logged in on its connection (the entry's user; "not logged in" in the
// text without one), the object, the value or command, and how it went ("Remote write from
// 127.0.0.1:52114 (operator): FlowSetpoint = 77.5; taken", "...; refused, needs
// manualControl", "...; failed: not writable").
APP_SHELL_EXPORT void wireRemoteAudit(zel::Net *net, AccountManager *accountManager);
// Logins of stations on this serving instance: checked by the account manager as the window's
// own login (providers, wait after failed logins, audit), each object command decided by
// AccessRights for the connection's user, and the station's login ended after the idle logout
// time of the account settings without a command from it.
APP_SHELL_EXPORT void wireStationLogins(zel::Net *net, AccountManager *accountManager);
// Ends the logins of the stations that have been idle past the account settings' limit.
APP_SHELL_EXPORT void logOutIdleStations(zel::Net *net, AccountManager *accountManager);
// On a client instance the login dialog logs in on the server, whose answer gives the active
// user and role; the server's logout, idle logout and change of the role reach the window,
// and a refused command is shown beside its control (a parameter's write error) or in the
// message line (programs and controllers).
APP_SHELL_EXPORT void wireClientLogin(zel::Net *net, AccountManager *accountManager,
                                      zel::ProcessManager *processManager);
// A client's ABORT and STOP: a serving instance runs its own abort(reason) or idle(reason), as
// if the key was pressed here, the reason naming the client and the user logged in on its
// connection ("ABORT from 127.0.0.1:55360 (admin)"), and puts it on record once done ("Remote
// ABORT from 127.0.0.1:55360 (not logged in): User pressed F8; taken"). Neither needs a login.
APP_SHELL_EXPORT void wirePlantCommands(zel::Net *net, zel::ProcessManager *processManager,
                                        AccountManager *accountManager);
// The reason a serving instance gives its process manager for a client's plant command.
APP_SHELL_EXPORT QString plantCommandReason(zel::NetServerConn *connection, const QString &command);
// The audit text of one object command from a client once tried; empty for commands the object
// does not take.
APP_SHELL_EXPORT QString remoteCommandAuditText(zel::NetServerConn *connection, QObject *object,
                                                const QJsonObject &message,
                                                zel::Net::CommandOutcome outcome,
                                                const QString &detail);

// Logs the primary object registry, registers the application's object factories and name
// categories, then the core object factories (Config as the system-id provider).
APP_SHELL_EXPORT void registerObjectFactories(const StartupSingletons &singletons);

// Fetches the Project singleton and installs the "images" and "icons" image providers.
APP_SHELL_EXPORT void fetchProjectAndImages(QQmlEngine &engine, StartupSingletons &singletons);

// Loads `url` (the program's main document when empty); the event loop, once it runs, ends
// with -1 if this URL yields no root object. Logs the program's version line.
APP_SHELL_EXPORT void loadMainWindow(QQmlApplicationEngine &engine, const QUrl &url = {});

// Opens the first project (ShellController::openFirstProject) once the main window has shown
// its first frame, or after two seconds where it shows none (a window never exposed), then
// calls `then`: the window is up before the project's load, and what must follow that load
// (serving it, mirroring a server's over it) waits for it.
APP_SHELL_EXPORT void openFirstProjectAfterFirstFrame(QQmlApplicationEngine &engine,
                                                      std::function<void()> then);

// Hands the installation's network settings (allowed peers, message and unsent-bytes bounds) to
// Net, then serves ("listen" wins) or connects.
APP_SHELL_EXPORT void startNetworkRole(const CommandLine &commandLine, zel::Net *net,
                                       Config *config);
