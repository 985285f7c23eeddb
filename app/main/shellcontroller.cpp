/*
 * Decides which project is opened first and whether the window may close. Closing is a small state
 * machine: closeRequested() starts a chain of questions, questionAsked() shows one, and answer()
 * resumes the chain until ask() finds nothing left to ask and emits exitConfirmed(). Only a
 * further closeRequested() in that confirmed state runs finishExit() and can return true. The
 * decisions read the peers that create() collects, so these must be set before any other method
 * runs.
 */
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

// Registration functions named after their QML modules, with dots turned into underscores:
// app.core gives qml_register_types_app_core. They are declared here so that create() can pass
// their addresses.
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
    // The peers are fetched only after their modules are imported above, because they are looked
    // up by module and type name.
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

void ShellController::setCloseState(CloseState state)
{
    if (m_closeState == state)
        return;
    m_closeState = state;
    emit closeStateChanged();
}

// Returns true only when the window may close now. The first request returns false even if there
// is nothing to ask, because the confirmation comes through exitConfirmed() and the window has to
// be closed again after it.
bool ShellController::closeRequested(QObject *window)
{
    if (m_closeState == CloseUserConfirmedExit) {
        if (finishExit(window))
            return true;
        // A failed save cancels the exit and the next request starts again with the questions.
        setCloseState(CloseInit);
        return false;
    }
    // A repeated close request while a question is open must not ask it a second time.
    if (m_closeState == CloseWaitingForDialogs)
        return false;
    // Set before asking: with no question to show, the call below runs straight through to
    // CloseUserConfirmedExit, and setting the state afterwards would overwrite that.
    setCloseState(CloseWaitingForDialogs);
    askUnsavedChanges();
    return false;
}

void ShellController::answer(bool accepted)
{
    const Step answered = m_waitingFor;
    if (answered == Step::None)
        return;
    // Cleared before going on, since the next question may set it again. A second answer to the
    // same question then finds None and does nothing.
    m_waitingFor = Step::None;
    if (!accepted) {
        setCloseState(CloseInit);
        return;
    }
    // Accepting the activity question passes a null question for the same step, which takes ask()
    // to its confirming end.
    if (answered == Step::UnsavedChanges)
        askAboutActivity();
    else
        ask(Step::Activity, {});
}

void ShellController::askUnsavedChanges()
{
    ask(Step::UnsavedChanges, unsavedChangesQuestion());
}

void ShellController::askAboutActivity()
{
    ask(Step::Activity, activityQuestion());
}

// Shows the question and stops, or treats a null question as accepted: the unsaved changes step
// moves on to the activity step, and the activity step confirms the exit.
void ShellController::ask(Step step, const ShellMessage &question)
{
    if (!question.isNull()) {
        // Stored before the signal, so that a handler answering at once finds the step it answers.
        m_waitingFor = step;
        emit questionAsked(question.title, question.text);
        return;
    }
    if (step == Step::UnsavedChanges) {
        askAboutActivity();
        return;
    }
    setCloseState(CloseUserConfirmedExit);
    emit exitConfirmed();
}

ShellMessage ShellController::unsavedChangesQuestion()
{
    // With saving on exit turned on, finishExit() does the saving, so the user is not asked.
    // Otherwise either of the two project checks is enough to ask.
    if (m_peers.userSettings->saveOnExit()
        || (!m_peers.projects->shouldSave() && !m_peers.projects->isModifiedSinceSave()))
        return {};
    return { tr("Close without saving?"),
             tr("Closing the application without saving may lose data.") };
}

ShellMessage ShellController::activityQuestion() const
{
    // A client's programs and controllers run on the server: closing the view stops none.
    if (m_peers.net->plantState() == zel::Net::PlantMirrored) {
        const QString server = m_peers.net->mirroredServer();
        return { tr("Close the view of %1?").arg(server),
                 tr("This instance is a client of %1. Closing it closes only this view; the "
                    "server goes on running the plant.")
                         .arg(server) };
    }
    const bool programs = m_peers.systemState->automatic();
    const bool controllers = m_peers.context->hasActiveControllers();
    if (!programs && !controllers)
        return {};
    QString message;
    if (programs)
        message += tr("One or more programs or triggers are running.\n");
    if (controllers)
        message += tr("One or more controllers are active.\n");
    // The leading line break joins the one that ends each line above, leaving an empty line before
    // the warning.
    message += tr("\nClosing the application now may leave the system in an indeterminate "
                  "state.");
    return { tr("Close while system is active?"), message };
}

// Does the last work before the window closes and returns false only when a wanted save fails.
bool ShellController::finishExit(QObject *window)
{
    const QString path = m_peers.projects->activeProjectPath();
    // Stored ahead of the early return, so that a locked project is remembered too.
    m_peers.osUserSettings->setLastProjectPath(path);
    if (m_peers.config->projectPath() == path && m_peers.config->projectLocked()) {
        qInfo("Project is locked and paths match; backup skipped");
        return true;
    }
    qInfo("Project is not locked or the paths don't match; making a backup/save if needed");
    // What the focused field holds goes into the final save too.
    const QString refused = zel::Qml::finishActiveEdit(window);
    if (!refused.isEmpty())
        qWarning().noquote() << QStringLiteral("[project] A typed value was not taken: ")
                                        + refused;
    // Without a path, or with saving on exit turned off, nothing is written and the result counts
    // as saved. The backup below is made even when the save failed.
    const bool saved = path.isEmpty() || !m_peers.userSettings->saveOnExit()
            || m_peers.projects->saveProjectToZip(path);
    // A backup on an event, as before another project replaces this one: the backup period
    // governs the timed backups alone.
    m_peers.projects->makeBackup();
    return saved;
}

// The order is the priority: a locked project from the configuration beats the command line, which
// beats the last project used. An empty result asks for a new project.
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

// Works once; later calls return at the flag. A project that cannot be loaded is replaced by a new
// one, so start-up goes on either way.
void ShellController::openFirstProject()
{
    if (m_firstProjectOpened)
        return;
    const QString path = chooseProject();
    if (path.isEmpty()) {
        m_peers.projects->createNewProject();
    } else {
        qInfo().noquote() << QStringLiteral("Project path: ") + path;
        if (m_peers.projects->loadProjectFromZip(path) != ProjectManager::LoadOk) {
            qInfo("Failed to load project, creating a new project");
            m_peers.projects->createNewProject();
        }
    }
    // Set after loading, so whoever hears the signal finds the project already in place.
    m_firstProjectOpened = true;
    emit firstProjectOpenedChanged();
}

// Compares the project's format with the one this program writes. With 5 against 4 the file is too
// new and an upgrade of the program is advised; with 3 against 4 the project was upgraded; equal
// numbers give a null message.
ShellMessage ShellController::fileFormatNotice() const
{
    const int current = m_peers.project->fileFormatVersion();
    const int written = m_peers.project->fileFormatVersionNew();
    // Stands in for the version in the text when the project names none.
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
