#include "app/main/shellcontroller.h"

#include "app/core/project/project.h"
#include "app/core/project/projectmanager.h"
#include "app/core/settings/config.h"
#include "app/core/settings/osusersettings.h"
#include "app/core/settings/usersettings.h"
#include "app/main/apparguments.h"
#include "app/systemstate/systemstate.h"
#include "zel/core/param/context.h"
#include "zel/net/net.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/utils/zelqml.h"

#include <QDebug>
#include <QQmlEngine>

void qml_register_types_app_core();
void qml_register_types_app_systemstate();
void qml_register_types_zel_core();
void qml_register_types_zel_net();

ShellController::ShellController(const ShellPeers &peers, QObject *parent)
    : QObject(parent)
    , m_peers(peers)
{
}

ShellController *ShellController::create(QQmlEngine *engine, QJSEngine *)
{
    // The peers live in modules that the importing QML need not have loaded.
    zel::QmlSingletonStack::importModule(engine, "app.core", "ProjectManager",
                                         &qml_register_types_app_core);
    zel::QmlSingletonStack::importModule(engine, "app.systemstate", "SystemStateProvider",
                                         &qml_register_types_app_systemstate);
    zel::QmlSingletonStack::importModule(engine, "zel.core", "Context",
                                         &qml_register_types_zel_core);
    zel::QmlSingletonStack::importModule(engine, "zel.net", "Net", &qml_register_types_zel_net);
    zel::QmlSingletonStack *stack = zel::QmlSingletonStack::get(engine);
    ShellPeers peers;
    peers.appArguments = stack->instance<AppArguments>("app", "AppArguments");
    peers.config = stack->instance<Config>("app.core", "Config");
    peers.context = stack->instance<zel::Context>("zel.core", "Context");
    peers.systemState =
            stack->instance<SystemStateProvider>("app.systemstate", "SystemStateProvider");
    peers.userSettings = stack->instance<UserSettings>("app.core", "UserSettings");
    peers.osUserSettings = stack->instance<OsUserSettings>("app.core", "OsUserSettings");
    peers.projects = stack->instance<ProjectManager>("app.core", "ProjectManager");
    peers.net = stack->instance<zel::Net>("zel.net", "Net");
    peers.project = stack->instance<Project>("app.core", "Project");
    auto *controller = new ShellController(peers);
    stack->push(controller);
    return controller;
}

QString ShellController::chooseProject() const
{
    if (m_peers.config->projectLocked() && !m_peers.config->projectPath().isEmpty()) {
        qInfo("Loading pre-configured project");
        return m_peers.config->projectPath();
    }
    const QStringList arguments = m_peers.appArguments->positionalArguments();
    if (!arguments.isEmpty()) {
        qInfo("Loading project from command line");
        return arguments.first();
    }
    if (!m_peers.osUserSettings->lastProjectPath().isEmpty()) {
        qInfo("Loading last opened project");
        return m_peers.osUserSettings->lastProjectPath();
    }
    return {};
}

void ShellController::openFirstProject()
{
    const QString path = chooseProject();
    if (path.isEmpty()) {
        m_peers.projects->createNewProject();
        return;
    }
    qInfo().noquote() << QStringLiteral("Project path: ") + path;
    if (m_peers.projects->loadProjectFromZip(path) != ProjectManager::LoadOk) {
        qInfo("Failed to load project, creating a new project");
        m_peers.projects->createNewProject();
    }
}

ShellMessage ShellController::fileFormatNotice() const
{
    const int current = m_peers.project->fileFormatVersion();
    const int written = m_peers.project->fileFormatVersionNew();
    const QString programVersion = !m_peers.project->programVersion().isEmpty()
            ? m_peers.project->programVersion()
            : QStringLiteral("1.6.x/1.5.x");
    if (current > written)
        return { QStringLiteral("Project incompatibility detected"),
                 QStringLiteral("The project was created by version %1 of ZEL. Please upgrade "
                                "ZEL to ensure full compatibility.")
                         .arg(programVersion) };
    if (current < written)
        return { QStringLiteral("Project upgraded"),
                 QStringLiteral("The project was created by version %1 of ZEL. It has been "
                                "upgraded to the current version of ZEL. Please note that once "
                                "saved, the project file has limited backwards compatibility "
                                "with earlier versions of ZEL.")
                         .arg(programVersion) };
    return {};
}

void ShellController::checkFileFormatVersion()
{
    const int current = m_peers.project->fileFormatVersion();
    const int written = m_peers.project->fileFormatVersionNew();
    if (current != written)
        qInfo().noquote() << "Project file format" << current << "->" << written;
    const ShellMessage notice = fileFormatNotice();
    if (!notice.isNull())
        emit noticeShown(notice.title, notice.text);
}
