#include "app/main/startup.h"

#include "app/core/accounts/accessrights.h"
#include "app/core/accounts/accountmanager.h"
#include "app/core/accounts/roleproxy.h"
#include "zel/core/io/continuation.h"
#include "app/core/accounts/userproxy.h"
#include "app/core/accounts/auditlogprovider.h"
#include "app/core/settings/config.h"
#include "app/core/accounts/loginprovider.h"
#include "app/core/project/memorystorage.h"
#include "app/core/project/mirroredmodel.h"
#include "app/core/project/project.h"
#include "app/core/project/projectimageprovider.h"
#include "app/core/project/projectmanager.h"
#include "app/flowsheet/flowsheet.h"
#include "app/flowsheet/sheetspace.h"
#include "app/icons/iconimageprovider.h"
#include "app/main/apparguments.h"
#include "app/main/crashreport.h"
#include "app/main/shellcontroller.h"
#include "app/systemstate/systemstate.h"
#include "doc/help/classdescriptions.h"
#include "zel/automation/processmanager.h"
#include "zel/core/control/controller.h"
#include "zel/automation/program.h"
#include "zel/core/param/context.h"
#include "zel/core/param/parameter.h"
#include "zel/core/script/scriptextensions.h"
#include "zel/history/historymanager.h"
#include "zel/net/net.h"
#include "zel/net/netclient.h"
#include "zel/net/netcommand.h"
#include "zel/net/netconnection.h"
#include "zel/net/netserver.h"
#include "zel/net/netserverconn.h"
#include "zel/serialize/timebase.h"
#include "zel/platform/descriptors.h"
#include "zel/platform/platformlinux.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsonobjectregistry.h"
#include "zel/serialize/namedobject.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/serialize/zelhistory.h"
#include "zel/utils/debuglogmodel.h"
#include "zel/utils/system.h"
#include "zel/version.h"
#include "zel/zelconfig/corefactories.h"

#if __has_include("app/dashboard/dashboard.h")
#include "app/dashboard/dashboard.h"
#define ZEL_HAVE_DASHBOARD 1
#endif


#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLibraryInfo>
#include <QOpenGLContext>
#include <QThread>
#include <QLocale>
#include <QPalette>
#include <QPointer>
#include <QTimer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QQuickWindow>

#include <private/qv4engine_p.h>
#include <private/qv4mm_p.h>

#include <algorithm>
#include <memory>

// The framework's own Fusion palette for the current colour scheme; exported by Qt GUI
// without a public declaration.
QPalette qt_fusionPalette();

namespace {

// Renews the Fusion palette whenever the platform's theme (and with it the colour scheme)
// changes; Qt 6.4 tells this only through the application's ThemeChange event.
class ThemeChangeFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ThemeChange && watched == QCoreApplication::instance())
            QGuiApplication::setPalette(qt_fusionPalette());
        return QObject::eventFilter(watched, event);
    }
};

QStringList joinedList(const char *joined)
{
    return QString::fromLatin1(joined).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

} // namespace

void setUpProcess()
{
    // A program started through pkexec runs as root: everything per-user below (the crash
    // text's folder, settings) must still be the invoking user's.
    zel::PlatformLinux::adoptInvokingUserFolders();
    zel::System::attachConsole();
    // Every instrument link, thread and file takes a descriptor: the shell's soft limit (1024,
    // or 64 under a strict ulimit) is not one the plant chose.
    zel::Descriptors::raiseLimit();

    static bool handlersInstalled = false;
    if (!handlersInstalled) {
        handlersInstalled = true;
        // The identity decides where the crash text goes, so it is set before the handler
        // computes that path, and again below in the program's order.
        QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
        QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));
        installCrashHandlers();
        qSetMessagePattern(QString::fromLatin1(kLogPattern));
        zel::DebugLogModel::instance();
    }

    qputenv("QT_QUICK_FLICKABLE_WHEEL_DECELERATION", "10000");
    // The scene graph's first small image makes its texture atlas, 2048 x 1024 by default: 8 MB
    // allocated and cleared on the render thread before the window's first frame, which holds
    // three small images. Another atlas is made whenever one is full; a size set from outside
    // stays.
    if (!qEnvironmentVariableIsSet("QSG_ATLAS_WIDTH")
        && !qEnvironmentVariableIsSet("QSG_ATLAS_HEIGHT")) {
        qputenv("QSG_ATLAS_WIDTH", "512");
        qputenv("QSG_ATLAS_HEIGHT", "512");
    }

    QCoreApplication::setOrganizationName(QString::fromLatin1(kOrganizationName));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(kOrganizationDomain));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(zel::kProductVersion));
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationName));

    zel::System::setThreadName(QStringLiteral("Main"));
}

namespace {

const QCommandLineOption &listenOption()
{
    static const QCommandLineOption listen({ QStringLiteral("listen"), QStringLiteral("l") },
                                           QStringLiteral("Start a server"));
    return listen;
}

const QCommandLineOption &connectOption()
{
    static const QCommandLineOption connect({ QStringLiteral("connect"), QStringLiteral("c") },
                                            QStringLiteral("Connect to a server <url>"),
                                            QStringLiteral("url"),
                                            QString::fromLatin1(kDefaultConnectUrl));
    return connect;
}

void defineCommandLine(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QString::fromLatin1(zel::kProductTitle));
    parser.addOption(listenOption());
    parser.addOption(connectOption());
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("project"),
                                 QStringLiteral("ZEL Project File to open"), QString());
}

} // namespace

bool commandLineOnlyPrints(const QStringList &arguments)
{
    QCommandLineParser parser;
    defineCommandLine(parser);
    return !parser.parse(arguments) || parser.isSet(QStringLiteral("help"))
            || parser.isSet(QStringLiteral("help-all")) || parser.isSet(QStringLiteral("version"));
}

CommandLine parseCommandLine(QCommandLineParser &parser, const QStringList &arguments)
{
    const QCommandLineOption &listen = listenOption();
    const QCommandLineOption &connect = connectOption();
    defineCommandLine(parser);
    parser.process(arguments);

    CommandLine commandLine;
    commandLine.listen = parser.isSet(listen);
    commandLine.connect = parser.isSet(connect);
    commandLine.connectUrl = QUrl(parser.value(connect));
    commandLine.positionalArguments = parser.positionalArguments();
    return commandLine;
}

void configureStyle(QGuiApplication &application)
{
    QGuiApplication::setPalette(qt_fusionPalette());
    QQuickStyle::setStyle(QStringLiteral("FusionTweaks"));
    QQuickStyle::setFallbackStyle(QStringLiteral("Fusion"));
    application.installEventFilter(new ThemeChangeFilter(&application));
}

void configureEngine(QQmlApplicationEngine &engine)
{
    engine.addImportPath(QStringLiteral(":/"));
    // The program's modules sit beside it in the build tree and in an installation.
    const QString modules = QCoreApplication::applicationDirPath() + QStringLiteral("/../qml");
    if (QFileInfo(modules).isDir())
        engine.addImportPath(QDir::cleanPath(modules));
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/app/images/logo.png")));
    // Lets the desktop match the window to the installed menu entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("com.orvane-tessel.zel"));
    QQuickWindow::setTextRenderType(QQuickWindow::NativeTextRendering);
    paceScriptCollector(engine);
}

namespace {

// Qt 6.4's collector marks the whole heap whenever the heap holds twice what the last
// collection kept alive. While a large page makes its views and label boxes that comes several
// times in its first seconds, each a block of tens of milliseconds in the middle of a pan.
// Counted as kept alive, this much lets the heap grow to twice it before the collector runs.
constexpr std::size_t kCollectorFloorBytes = 32 << 20;

void holdCollectorFloor(QQmlEngine &engine);

// Garbage the moment it is made, so the next collection takes it; the deletion that follows
// that collection (in the event loop) holds the floor again and leaves the next sentinel.
class CollectorFloorSentinel : public QObject
{
public:
    explicit CollectorFloorSentinel(QQmlEngine *engine)
        : m_engine(engine)
    {
    }

    ~CollectorFloorSentinel() override
    {
        // Queued: the engine's last collection, as the engine goes, deletes it too. Held as a
        // plain object, as by then the engine is only a QJSEngine being destroyed.
        if (QObject *engine = m_engine.data())
            QMetaObject::invokeMethod(
                    engine,
                    [engine] {
                        if (auto *qmlEngine = qobject_cast<QQmlEngine *>(engine))
                            holdCollectorFloor(*qmlEngine);
                    },
                    Qt::QueuedConnection);
    }

private:
    QPointer<QObject> m_engine;
};

void holdCollectorFloor(QQmlEngine &engine)
{
    QV4::ExecutionEngine *v4 = engine.handle();
    if (!v4)
        return;
    // Counted as what the last collection kept, so the next one waits for twice the floor.
    QV4::MemoryManager *heap = v4->memoryManager;
    heap->usedSlotsAfterLastFullSweep = std::max(heap->usedSlotsAfterLastFullSweep,
                                                 kCollectorFloorBytes / QV4::Chunk::SlotSize);
    engine.newQObject(new CollectorFloorSentinel(&engine));
}

} // namespace

void paceScriptCollector(QQmlEngine &engine)
{
    QV4::ExecutionEngine *v4 = engine.handle();
    if (!v4)
        return;
    // Qt 6.4's collector marks the whole heap whenever the texts of script strings pass a limit
    // that it raises only when three quarters of it stay alive after a collection. The views'
    // bindings make many short-lived strings and few lasting ones, so the limit stays at its
    // floor (128 KiB) and every 32 KB or so of new strings marks the whole heap: tens of
    // milliseconds each on a large page, in the middle of a pan. Counted as held once, these
    // bytes keep the limit at about twice their size, so strings collect every few megabytes
    // instead. Nothing is allocated for them. The limit is raised with them, as the collector
    // would raise it, so that they set off no collection of their own.
    constexpr std::size_t heldStringBytes = 4 << 20;
    QV4::MemoryManager *heap = v4->memoryManager;
    heap->changeUnmanagedHeapSizeUsage(qptrdiff(heldStringBytes));
    heap->unmanagedHeapSizeGCLimit = std::max(heap->unmanagedHeapSizeGCLimit,
                                              2 * heap->unmanagedHeapSize);
    holdCollectorFloor(engine);
}

QStringList registerQmlModules(QQmlEngine &engine)
{
    // Qt 6.4 gives a type id only once its module is imported; the singletons are fetched by id.
    // Only the modules whose singletons the start-up fetches, and the controls' style, are
    // imported here: each import loads its library while the window waits, and the window's
    // documents import the rest as they are made.
    static const QStringList startup { QStringLiteral("zel.automation"),
                                       QStringLiteral("zel.core"),
                                       QStringLiteral("zel.history"),
                                       QStringLiteral("zel.net"),
                                       QStringLiteral("zel.serialize"),
                                       QStringLiteral("app.core"),
                                       QStringLiteral("app.flowsheet"),
                                       QStringLiteral("app.systemstate"),
                                       QStringLiteral("FusionTweaks") };
    QStringList modules { QStringLiteral("app") };
    const QStringList built = joinedList(ZEL_BUILT_QML_MODULES);
    for (const QString &uri : joinedList(ZEL_QML_MODULES)) {
        if (built.contains(uri) && startup.contains(uri))
            modules.append(uri);
    }
    QStringList registered;
    for (const QString &uri : std::as_const(modules)) {
        QQmlComponent importer(&engine);
        importer.setData(QStringLiteral("import QtQml\nimport %1\nQtObject {}\n").arg(uri).toUtf8(),
                         QUrl());
        if (!importer.isReady()) {
            qWarning().noquote() << "[main] Could not register module" << uri << ":"
                                 << importer.errorString().trimmed();
            continue;
        }
        delete importer.create();
        registered.append(uri);
    }
    return registered;
}

StartupSingletons fetchStartupSingletons(QQmlEngine &engine,
                                         const QStringList &positionalArguments)
{
    zel::QmlSingletonStack *stack = zel::QmlSingletonStack::get(&engine);
    StartupSingletons s;
    s.appArguments = stack->instance<AppArguments>("app", "AppArguments");
    s.appArguments->setPositionalArguments(positionalArguments);
    s.config = stack->instance<Config>("app.core", "Config");
    // A coupler added to the hardware starts at the installation's address, also after the
    // configuration is loaded or edited.
    ClassDescriptions::setCouplerHost(s.config->fieldbusCouplerHost());
    QObject::connect(s.config, &Config::fieldbusCouplerHostChanged, s.config,
                     [config = s.config] {
                         ClassDescriptions::setCouplerHost(config->fieldbusCouplerHost());
                     });
    s.objectFactoryRegistry =
            stack->instance<zel::ObjectFactoryRegistry>("zel.serialize", "ObjectFactoryRegistry");
    s.nameRegistry = stack->instance<zel::NameRegistry>("zel.serialize", "NameRegistry");
    s.jsonObjectRegistry =
            stack->instance<zel::JsonObjectRegistry>("zel.serialize", "JsonObjectRegistry");
    s.jsonContext = stack->instance<zel::JsonContext>("zel.serialize", "JsonContext");
    s.flowSheet = stack->instance<FlowSheet>("app.flowsheet", "FlowSheet");
    s.context = stack->instance<zel::Context>("zel.core", "Context");
    s.processManager = stack->instance<zel::ProcessManager>("zel.automation", "Programs");
    s.historyManager = stack->instance<zel::HistoryManager>("zel.history", "HistoryManager");
    s.systemStateProvider =
            stack->instance<SystemStateProvider>("app.systemstate", "SystemStateProvider");
    s.accountManager = stack->instance<AccountManager>("app.core", "AccountManager");
    s.projectManager = stack->instance<ProjectManager>("app.core", "ProjectManager");
    s.net = stack->instance<zel::Net>("zel.net", "Net");
    return s;
}

void handleModelRequest(zel::Net *net, ProjectManager *projectManager,
                        zel::NetConnection *connection, const QJsonObject &)
{
    if (!connection)
        return;
    if (net->role() != zel::Net::Server) {
        qWarning().noquote() << "[main] model_req ignored: this instance does not serve"
                             << connection->peerText();
        return;
    }
    // The project as it is in memory, unsaved changes included: every owner writes its entries
    // as for a save, the entries kept from the load follow, but nothing counts as saved. No
    // stored secret leaves this instance, in the kept entries either.
    MemoryStorage storage;
    projectManager->saveToStorage(&storage);
    emptyMirroredSecrets(&storage);
    connection->sendCommand(zel::NetCommand::ModelUpdate,
                            QJsonObject { { QStringLiteral("data"), storage.data() } });
}

void handleModelUpdate(zel::Net *net, ProjectManager *projectManager,
                       zel::NetConnection *connection, const QJsonObject &data)
{
    // Only a client takes a project, and only from the server it connected to: a serving
    // instance is the one that owns its project.
    if (net->role() != zel::Net::Client || !connection || connection != net->client()) {
        qWarning().noquote() << "[main] model_update ignored: not from this instance's server"
                             << (connection ? connection->peerText() : QString());
        return;
    }
    MemoryStorage storage;
    storage.setData(data.value(QStringLiteral("data")).toObject());
    projectManager->loadFromStorage(&storage);
}

void wireMirroring(zel::Net *net, ProjectManager *projectManager)
{
    QObject::connect(net, &zel::Net::modelRequest, projectManager,
                     [net, projectManager](zel::NetConnection *connection,
                                           const QJsonObject &data) {
                         handleModelRequest(net, projectManager, connection, data);
                     });
    QObject::connect(net, &zel::Net::modelUpdate, projectManager,
                     [net, projectManager](zel::NetConnection *connection,
                                           const QJsonObject &data) {
                         handleModelUpdate(net, projectManager, connection, data);
                     });
}

namespace {

// Who sent a station's command, as the audit names it.
QString stationUserText(const zel::NetServerConn *connection)
{
    return connection->loggedIn() ? connection->user() : QStringLiteral("not logged in");
}

QString outcomeText(zel::Net::CommandOutcome outcome, const QString &detail)
{
    switch (outcome) {
    case zel::Net::CommandTaken:
        break;
    case zel::Net::CommandRefused:
        return detail == QLatin1String("login") ? QStringLiteral("refused, nobody logged in")
                                                : QStringLiteral("refused, needs %1").arg(detail);
    case zel::Net::CommandFailed:
        return QStringLiteral("failed: %1").arg(detail);
    }
    return QStringLiteral("taken");
}

// The station's login ends once it has sent nothing for the idle logout time of this
// window's own login.
bool logOutIfIdle(zel::NetServerConn *connection, const AccountManager *accountManager)
{
    const double limit = accountManager->userIdleLogoutTime();
    if (!connection->loggedIn() || !(limit > 0)
        || zel::TimeBase::monotonic() - connection->lastActivity() <= limit)
        return false;
    connection->logOut(QStringLiteral("idle"));
    return true;
}

} // namespace

QString remoteCommandAuditText(zel::NetServerConn *connection, QObject *object,
                               const QJsonObject &message, zel::Net::CommandOutcome outcome,
                               const QString &detail)
{
    if (!connection || !object)
        return {};
    const QString command = message.value(QStringLiteral("@c")).toString();
    const QString name = zel::NamedObject::nameOf(object);
    const QString peer = connection->peerText();
    const QString user = stationUserText(connection);
    const QString result = outcomeText(outcome, detail);
    if (qobject_cast<zel::Parameter *>(object)) {
        if (command != QLatin1String("assignValue"))
            return {};
        // The value as it came, in JSON: a text shows in quotes, an absent value as null.
        QString value = QString::fromUtf8(
                QJsonDocument(QJsonArray { message.value(QStringLiteral("v")) })
                        .toJson(QJsonDocument::Compact));
        value = value.mid(1, value.size() - 2);
        if (value.isEmpty())
            value = QStringLiteral("null");
        return QStringLiteral("Remote write from %1 (%2): %3 = %4; %5")
                .arg(peer, user, name, value, result);
    }
    if (qobject_cast<zel::Program *>(object)) {
        static const QStringList programCommands { QStringLiteral("start"), QStringLiteral("stop"),
                                                   QStringLiteral("pause"),
                                                   QStringLiteral("unpause"),
                                                   QStringLiteral("skip") };
        if (!programCommands.contains(command))
            return {};
        return QStringLiteral("Remote program command from %1 (%2): %3 %4; %5")
                .arg(peer, user, name, command, result);
    }
    if (qobject_cast<zel::Controller *>(object)) {
        if (command != QLatin1String("setState"))
            return {};
        const QMetaEnum states = QMetaEnum::fromType<zel::Controller::State>();
        const char *state = states.valueToKey(message.value(QStringLiteral("state")).toInt(-1));
        // A controller goes by the name of the device it belongs to.
        const QString owner = name.isEmpty() && object->parent()
                ? zel::NamedObject::nameOf(object->parent())
                : name;
        return QStringLiteral("Remote controller command from %1 (%2): %3 %4; %5")
                .arg(peer, user, owner,
                     state ? QString::fromLatin1(state) : QStringLiteral("(no such state)"),
                     result);
    }
    return {};
}

void wireRemoteAudit(zel::Net *net, AccountManager *accountManager)
{
    QObject::connect(net, &zel::Net::remoteObjectCommand, accountManager,
                     [accountManager](zel::NetServerConn *connection, QObject *object,
                                      const QJsonObject &message,
                                      zel::Net::CommandOutcome outcome, const QString &detail) {
                         const QString text = remoteCommandAuditText(connection, object, message,
                                                                     outcome, detail);
                         if (!text.isEmpty())
                             accountManager->log(text, connection->user(), connection->peerText());
                     });
}

void wireStationLogins(zel::Net *net, AccountManager *accountManager)
{
    net->setCommandCheck([accountManager](zel::NetServerConn *connection, QObject *object,
                                          const QJsonObject &message) {
        if (logOutIfIdle(connection, accountManager))
            return QStringLiteral("login");
        return AccessRights::missingRight(RoleRights::fromJson(connection->rights()), object,
                                          message.value(QStringLiteral("@c")).toString());
    });
    QObject::connect(
            net, &zel::Net::stationLogin, accountManager,
            [accountManager](zel::NetServerConn *connection, const QString &user,
                             const QString &password, const QString &provider) {
                const QPointer<zel::NetServerConn> station(connection);
                accountManager->checkStationLogin(
                        provider, user, password, connection->peerText(),
                        [station](UserProxy *userRecord, RoleProxy *roleRecord,
                                  const QString &reason) {
                            const std::unique_ptr<UserProxy> found(userRecord);
                            const std::unique_ptr<RoleProxy> role(roleRecord);
                            if (!station || station->isClosed())
                                return;
                            if (!found || !role)
                                station->refuseLogin(reason);
                            else
                                station->acceptLogin(found->name(), role->name(),
                                                     RoleRights::of(role.get()).toJson());
                        });
            });
    QObject::connect(net, &zel::Net::stationLoggedOut, accountManager,
                     [accountManager](zel::NetServerConn *connection, const QString &user,
                                      const QString &reason) {
                         QString why;
                         if (reason == QLatin1String("idle"))
                             why = QStringLiteral(" (idle)");
                         else if (reason == QLatin1String("role"))
                             why = QStringLiteral(" (role changed)");
                         else if (reason == QLatin1String("account"))
                             why = QStringLiteral(" (account changed)");
                         accountManager->log(QStringLiteral("[accountmanager] Logout%1. User: %2, "
                                                            "Station: %3")
                                                     .arg(why, user, connection->peerText()),
                                             user, connection->peerText());
                     });
    const auto stationsOfRole = [net](const QString &role) {
        QList<zel::NetServerConn *> found;
        if (net->server()) {
            for (zel::NetServerConn *connection : net->server()->connections()) {
                if (connection->loggedIn() && connection->roleName() == role)
                    found.append(connection);
            }
        }
        return found;
    };
    QObject::connect(accountManager, &AccountManager::roleStored, net,
                     [stationsOfRole](const QString &role, const QJsonObject &rights) {
                         for (zel::NetServerConn *connection : stationsOfRole(role))
                             connection->changeRights(role, rights);
                     });
    const auto stationsOfUser = [net](const QString &user) {
        QList<QPointer<zel::NetServerConn>> found;
        if (net->server()) {
            for (zel::NetServerConn *connection : net->server()->connections()) {
                if (connection->loggedIn() && connection->user() == user)
                    found.append(connection);
            }
        }
        return found;
    };
    QObject::connect(accountManager, &AccountManager::userRemoved, net,
                     [stationsOfUser](const QString &user) {
                         for (zel::NetServerConn *connection : stationsOfUser(user))
                             connection->logOut(QStringLiteral("account"));
                     });
    // A user given another role gets its rights; one locked is logged out.
    QObject::connect(
            accountManager, &AccountManager::userStored, net,
            [stationsOfUser](LoginProvider *provider, const QString &user) {
                const QList<QPointer<zel::NetServerConn>> stations = stationsOfUser(user);
                if (stations.isEmpty())
                    return;
                const QPointer<LoginProvider> source(provider);
                zel::onFinished(provider->fetchUser(user), provider, [=](UserProxy *record) {
                    const std::unique_ptr<UserProxy> found(record);
                    if (!found || found->locked() || !source) {
                        for (const QPointer<zel::NetServerConn> &station : stations) {
                            if (station)
                                station->logOut(QStringLiteral("account"));
                        }
                        return;
                    }
                    zel::onFinished(source->fetchRole(found->role()), source.data(),
                                    [=](RoleProxy *roleRecord) {
                                        const std::unique_ptr<RoleProxy> role(roleRecord);
                                        for (const QPointer<zel::NetServerConn> &station : stations) {
                                            if (!station)
                                                continue;
                                            if (!role)
                                                station->logOut(QStringLiteral("role"));
                                            else if (station->roleName() != role->name())
                                                station->changeRights(
                                                        role->name(),
                                                        RoleRights::of(role.get()).toJson());
                                        }
                                    });
                });
            });
    QObject::connect(accountManager, &AccountManager::roleRemoved, net,
                     [stationsOfRole](const QString &role) {
                         for (zel::NetServerConn *connection : stationsOfRole(role))
                             connection->logOut(QStringLiteral("role"));
                     });
    // Polled like the window's own idle logout; a command checks it again when it arrives.
    auto *idleTimer = new QTimer(accountManager);
    idleTimer->setInterval(10000);
    QObject::connect(idleTimer, &QTimer::timeout, accountManager, [net, accountManager] {
        logOutIdleStations(net, accountManager);
    });
    idleTimer->start();
}

void logOutIdleStations(zel::Net *net, AccountManager *accountManager)
{
    if (!net->server())
        return;
    const QList<zel::NetServerConn *> connections = net->server()->connections();
    for (zel::NetServerConn *connection : connections)
        logOutIfIdle(connection, accountManager);
}

void wireClientLogin(zel::Net *net, AccountManager *accountManager,
                     zel::ProcessManager *processManager)
{
    // The answer the window's login waits for; one login at a time.
    auto pending = std::make_shared<AccountManager::RemoteLoginAnswer>();
    const auto follow = [net, accountManager, pending] {
        const bool client = net->role() == zel::Net::Client;
        if (client == accountManager->hasRemoteLogin())
            return;
        if (!client) {
            accountManager->setRemoteLogin({}, {});
            accountManager->applyRemoteLogout(QStringLiteral("connection closed"));
            if (auto answer = std::exchange(*pending, {}))
                answer(false, QStringLiteral("The connection to the server is closed."));
            return;
        }
        // Whoever was logged in here is not known to the server.
        accountManager->logout();
        accountManager->setRemoteLogin(
                [net, pending](const QString &provider, const QString &user,
                               const QString &password, AccountManager::RemoteLoginAnswer answer) {
                    if (!net->login(user, password, provider)) {
                        answer(false, QStringLiteral("The connection to the server is closed."));
                        return;
                    }
                    *pending = std::move(answer);
                },
                [net] { net->logout(); });
    };
    QObject::connect(net, &zel::Net::roleChanged, accountManager, follow);
    QObject::connect(net, &zel::Net::loginAnswered, accountManager,
                     [accountManager, pending](const QJsonObject &answer) {
                         const bool ok = answer.value(QStringLiteral("ok")).toBool();
                         if (ok)
                             accountManager->applyRemoteLogin(
                                     answer.value(QStringLiteral("user")).toString(),
                                     answer.value(QStringLiteral("role")).toString(),
                                     answer.value(QStringLiteral("rights")).toObject());
                         if (auto done = std::exchange(*pending, {}))
                             done(ok, answer.value(QStringLiteral("reason")).toString());
                     });
    QObject::connect(net, &zel::Net::loggedOutByServer, accountManager,
                     [accountManager](const QString &reason) {
                         accountManager->applyRemoteLogout(reason);
                     });
    QObject::connect(net, &zel::Net::rightsChanged, accountManager,
                     [accountManager](const QString &role, const QJsonObject &rights) {
                         accountManager->applyRemoteRights(role, rights);
                     });
    // A parameter shows its refusal as its write error; a program's or a controller's goes to
    // the message line, where the keys' answers go.
    QObject::connect(net, &zel::Net::objectCommandRefused, processManager,
                     [processManager](QObject *object, const QString &, const QString &text) {
                         if (!qobject_cast<zel::Parameter *>(object))
                             processManager->setLastMessage(text);
                     });
    follow();
}

QString plantCommandReason(zel::NetServerConn *connection, const QString &command)
{
    const QString key = command == QLatin1String("abort") ? QStringLiteral("ABORT")
                                                          : QStringLiteral("STOP");
    QString reason = QStringLiteral("%1 from %2").arg(key, connection->peerText());
    if (connection->loggedIn())
        reason += QStringLiteral(" (%1)").arg(connection->user());
    return reason;
}

void wirePlantCommands(zel::Net *net, zel::ProcessManager *processManager,
                       AccountManager *accountManager)
{
    QObject::connect(
            net, &zel::Net::plantCommand, processManager,
            [net, processManager, accountManager](zel::NetConnection *connection,
                                                  const QString &command,
                                                  const QJsonObject &message) {
                auto *station = qobject_cast<zel::NetServerConn *>(connection);
                if (!station || net->role() != zel::Net::Server)
                    return;
                logOutIfIdle(station, accountManager);
                const QString reason = plantCommandReason(station, command);
                // The user and station as this server knows them; the account's name stays
                // off the reason when nobody is logged in there, the audit says so.
                const QString key = command == QLatin1String("abort") ? QStringLiteral("ABORT")
                                                                      : QStringLiteral("STOP");
                const QString user = station->user();
                const QString peer = station->peerText();
                if (command == QLatin1String("abort"))
                    processManager->abort(reason);
                else
                    processManager->idle(reason);
                // What the client's person gave as the reason, for the record only.
                const QString given = message.value(QStringLiteral("reason")).toString();
                accountManager->log(QStringLiteral("Remote %1 from %2 (%3)%4; taken")
                                            .arg(key, peer,
                                                 user.isEmpty() ? QStringLiteral("not logged in")
                                                                : user,
                                                 given.isEmpty() ? QString()
                                                                 : QStringLiteral(": ") + given),
                                    user, peer);
            });
    const auto user = [net, accountManager] {
        net->setStationUser(accountManager->activeUser()->name());
    };
    QObject::connect(accountManager, &AccountManager::activeUserChanged, net, user);
    QObject::connect(accountManager->activeUser(), &UserProxy::nameChanged, net, user);
    user();
}

void registerObjectFactories(const StartupSingletons &s)
{
    qDebug() << "[main] Primary ObjectRegistry" << s.jsonContext->objectRegistry();
    Q_ASSERT_X(s.nameRegistry, "app/main/startup.cpp", "nameRegistry");
    Q_ASSERT_X(s.accountManager, "app/main/startup.cpp", "accountManager");

    zel::ObjectFactoryRegistry *factories = s.objectFactoryRegistry;
#ifdef ZEL_HAVE_DASHBOARD
    factories->registerDefaultFactory<Dashboard, zel::NameRegistry *, zel::ObjectFactoryRegistry *,
                                      zel::ProcessManager *, zel::HistoryManager *>(
            s.nameRegistry, factories, s.processManager, s.historyManager);
#endif
    factories->registerDefaultFactory<SystemState, SystemStateProvider *, zel::Context *>(
            s.systemStateProvider, s.context);
    factories->registerDefaultFactory<FlowSheet, zel::ObjectFactoryRegistry *>(factories);
    factories->registerDefaultFactory<LoginProvider, AccountManager *>(s.accountManager);
    factories->registerDefaultFactory<AuditLogProvider, zel::SystemIdProvider *,
                                      zel::NameRegistry *>(s.config, s.nameRegistry);

    s.nameRegistry->setCategory(zel::Parameter::staticMetaObject.metaType(), s.context);
    s.nameRegistry->setCategory(SheetSpace::staticMetaObject.metaType(), s.flowSheet);
    // Page edits mark the project. The FlowSheet is made before the ProjectManager and goes
    // after it, hence the guard.
    s.flowSheet->setHistoryTracker(
            [projects = QPointer<ProjectManager>(s.projectManager)](zel::ZelHistory *history) {
                if (projects)
                    projects->trackHistory(history);
            });

    s.flowSheet->watchRights(s.accountManager);

    zel::registerCoreObjectFactories(s.jsonContext, s.context, s.processManager, s.nameRegistry,
                                     s.config);
}

void fetchProjectAndImages(QQmlEngine &engine, StartupSingletons &s)
{
    s.project = zel::QmlSingletonStack::get(&engine)->instance<Project>("app.core", "Project");
    engine.addImageProvider(QStringLiteral("images"), new ProjectImageProvider(s.project));
    engine.addImageProvider(QStringLiteral("icons"), new IconImageProvider);
}

void loadMainWindow(QQmlApplicationEngine &engine, const QUrl &url)
{
    const QUrl mainUrl = url.isEmpty() ? QUrl(QString::fromLatin1(kMainQmlUrl)) : url;
    // Queued, so that the loop is ended from inside the loop even when the load fails at once.
    QObject::connect(
            &engine, &QQmlApplicationEngine::objectCreated, QCoreApplication::instance(),
            [mainUrl](QObject *object, const QUrl &objectUrl) {
                if (!object && objectUrl == mainUrl)
                    QCoreApplication::exit(-1);
            },
            Qt::QueuedConnection);
    // The GL driver (with a software renderer, Mesa's and LLVM's libraries) loads on a thread
    // of its own while the type loader compiles the window's documents: the window's creation
    // would load it only after them. A context on a thread of its own is what the scene
    // graph's render thread makes too; where none can be made, the window finds that out again.
    // The platform is not asked whether it allows threaded OpenGL: on GLX Qt finds that out by
    // making a context on this thread, loading the driver here. The thread's context is never
    // made current and is gone before the window renders anything.
    std::unique_ptr<QThread> driver;
    if (QQuickWindow::graphicsApi() == QSGRendererInterface::OpenGL) {
        driver.reset(QThread::create([] {
            QOpenGLContext context;
            context.create();
        }));
        driver->start();
    }
    engine.load(mainUrl);
    if (driver)
        driver->wait();
    qInfo().noquote() << zel::kProductTitle << zel::kProductVersion << "/ Qt" << qVersion();
}

void openFirstProjectAfterFirstFrame(QQmlApplicationEngine &engine, std::function<void()> then)
{
    auto *shell = zel::QmlSingletonStack::get(&engine)->instance<ShellController>(
            "app", "ShellController");
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
    struct Wait
    {
        QMetaObject::Connection frame;
        bool done = false;
    };
    auto wait = std::make_shared<Wait>();
    // Once, from the frame or the timer, whichever comes first.
    const auto open = [shell, wait, then = std::move(then)] {
        if (wait->done)
            return;
        wait->done = true;
        QObject::disconnect(wait->frame);
        shell->openFirstProject();
        if (then)
            then();
    };
    // The frame is swapped on the render thread; the project opens on this one.
    if (window)
        wait->frame = QObject::connect(window, &QQuickWindow::frameSwapped, shell, open,
                                  Qt::QueuedConnection);
    QTimer::singleShot(2000, shell, open);
}

void startNetworkRole(const CommandLine &commandLine, zel::Net *net, Config *config)
{
    if (config) {
        net->setAllowedNetClients(config->allowedNetClients());
        net->setMaxMessageSize(config->maxNetMessageSize());
        net->setMaxUnsentBytes(config->maxNetUnsentBytes());
        net->setMaxConnectionsPerPeer(config->maxNetConnectionsPerPeer());
        net->setMaxConnections(config->maxNetConnections());
        net->setTlsOnLoopback(config->netTlsOnLoopback());
        net->setTlsFiles(config->netTlsCertificate(), config->netTlsKey());
        net->setMaxBufferedBytes(config->maxNetBufferedBytes());
        net->setAutoReconnect(config->netReconnect());
    }
    if (commandLine.listen)
        net->startServer();
    else if (commandLine.connect)
        net->connectToHost(commandLine.connectUrl);
}

int runMainProgram(int argc, char **argv, const StartupOptions &options)
{
    setUpProcess();
    // Help, version and a command line the parser refuses are answered on the terminal, so they
    // work without a display: the GUI application would end the process first when it finds
    // none.
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        if (commandLineOnlyPrints(arguments)) {
            QCoreApplication console(argc, argv);
            QCommandLineParser parser;
            parseCommandLine(parser, QCoreApplication::arguments());
            return 1;
        }
    }
    QGuiApplication application(argc, argv);
    QCommandLineParser parser;
    const CommandLine commandLine = parseCommandLine(parser, QCoreApplication::arguments());
    configureStyle(application);
    int exitCode = 0;
    {
        QQmlApplicationEngine engine;
        configureEngine(engine);
        registerQmlModules(engine);
        zel::registerScriptExtensions();
        StartupSingletons singletons = fetchStartupSingletons(engine,
                                                              commandLine.positionalArguments);
        wireMirroring(singletons.net, singletons.projectManager);
        wireRemoteAudit(singletons.net, singletons.accountManager);
        wireStationLogins(singletons.net, singletons.accountManager);
        wireClientLogin(singletons.net, singletons.accountManager, singletons.processManager);
        wirePlantCommands(singletons.net, singletons.processManager, singletons.accountManager);
        registerObjectFactories(singletons);
        fetchProjectAndImages(engine, singletons);
        loadMainWindow(engine, options.mainUrl);
        zel::System system;
        // Another main document (a test's) opens no project of its own.
        if (options.mainUrl.isEmpty()) {
            // Keeping the machine awake is a blocking call to logind (up to seconds when it is
            // slow), which the window need not wait for: it comes with the first project.
            openFirstProjectAfterFirstFrame(engine, [&commandLine, &singletons, &system] {
                startNetworkRole(commandLine, singletons.net, singletons.config);
                system.disableSleep();
            });
        } else {
            system.disableSleep();
            startNetworkRole(commandLine, singletons.net, singletons.config);
        }
        if (options.afterLoad)
            options.afterLoad(engine);
        exitCode = QGuiApplication::exec();
        zel::System::detachConsole();
    }
    return exitCode;
}
