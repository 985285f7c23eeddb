#pragma once

#include "app_shell_export.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

QT_BEGIN_NAMESPACE
class QJSEngine;
class QQmlEngine;
QT_END_NAMESPACE

namespace zel {
class Context;
class Net;
} // namespace zel

class AppArguments;
class Config;
class OsUserSettings;
class Project;
class ProjectManager;
class SystemStateProvider;
class UserSettings;

// What the shell's decisions read and change; none of them is owned.
struct APP_SHELL_EXPORT ShellPeers
{
    ProjectManager *projects = nullptr;
    Project *project = nullptr;
    Config *config = nullptr;
    UserSettings *userSettings = nullptr;
    OsUserSettings *osUserSettings = nullptr;
    AppArguments *appArguments = nullptr;
    zel::Net *net = nullptr;
    zel::Context *context = nullptr;
    SystemStateProvider *systemState = nullptr;
};

// A question or notice for the person at the window; a null title: nothing to say.
struct APP_SHELL_EXPORT ShellMessage
{
    QString title;
    QString text;

    bool isNull() const { return title.isNull(); }
};

// The main window's project logic: which project opens first, what a project file's format
// version means for the person, and the sequence that guards closing the window. A close
// request first asks about unsaved changes, then, on a client, about closing the view of its
// server, or else about programs and controllers still at work; each question is asked through
// questionAsked and waits for answer(). Once all are confirmed, exitConfirmed asks the window
// to quit, and the close request that follows makes the last steps (the focused field's value,
// the final save, a backup), letting the window close unless the save failed.
// The window shows what is asked and passes the answers on; it decides nothing.
// QML singleton of app, owned by the engine's singleton stack; GUI thread only.
class APP_SHELL_EXPORT ShellController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(CloseState closeState READ closeState NOTIFY closeStateChanged)
    // False until openFirstProject() has run: the window says it is loading.
    Q_PROPERTY(bool firstProjectOpened READ firstProjectOpened NOTIFY firstProjectOpenedChanged)

public:
    enum CloseState {
        CloseInit = 0,
        // The questions are answered: the next close request ends the program.
        CloseUserConfirmedExit = 1,
        CloseWaitingForDialogs = 2,
    };
    Q_ENUM(CloseState)

    explicit ShellController(const ShellPeers &peers, QObject *parent = nullptr);

    static ShellController *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    CloseState closeState() const { return m_closeState; }
    bool firstProjectOpened() const { return m_firstProjectOpened; }

    // The window `window` is asked to close; true lets it close. The first request starts the
    // questions and refuses, so do those made while they wait for an answer.
    Q_INVOKABLE bool closeRequested(QObject *window);
    // The answer to the question last asked: OK goes on, Cancel ends the sequence.
    Q_INVOKABLE void answer(bool accepted);

    // The project to open at start: the configuration's locked project, else the command
    // line's, else the last one opened; empty for none.
    Q_INVOKABLE QString chooseProject() const;
    // Opens the chosen project, or a new one where none is chosen or it does not open; once
    // only, later calls do nothing.
    Q_INVOKABLE void openFirstProject();
    // Tells the person about a project read with another file format version than this
    // program writes (through noticeShown).
    Q_INVOKABLE void checkFileFormatVersion();

    // The steps of the sequence, each on its own.
    // The question about unsaved changes, null when saving on exit or nothing changed; edits
    // that marked nothing are found by the change check against the last save.
    ShellMessage unsavedChangesQuestion();
    // The question about a client's view of its server, or about programs, triggers and
    // controllers at work; null when nothing runs.
    ShellMessage activityQuestion() const;
    // The notice about the loaded project's file format version; null for the current one.
    ShellMessage fileFormatNotice() const;
    // The last steps before the program ends; false when the final save failed and the
    // program keeps running.
    bool finishExit(QObject *window);

signals:
    void closeStateChanged();
    void firstProjectOpenedChanged();
    // The window shows an OK/Cancel question in front of every popup and passes the answer to
    // answer().
    void questionAsked(const QString &title, const QString &text);
    // The window shows a message with an OK button.
    void noticeShown(const QString &title, const QString &text);
    // Every question was confirmed: the window asks the application to quit.
    void exitConfirmed();

private:
    enum class Step { None, UnsavedChanges, Activity };

    void setCloseState(CloseState state);
    void askUnsavedChanges();
    void askAboutActivity();
    // Asks `question` as `step`, or goes on to what follows `step` when there is none.
    void ask(Step step, const ShellMessage &question);

    ShellPeers m_peers;
    CloseState m_closeState = CloseInit;
    Step m_waitingFor = Step::None;
    bool m_firstProjectOpened = false;
};
