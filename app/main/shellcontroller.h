#pragma once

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
struct ShellPeers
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
struct ShellMessage
{
    QString title;
    QString text;

    bool isNull() const { return title.isNull(); }
};

// The main window's project logic: which project opens first, and what a project file's
// format version means for the person, told through noticeShown. The window shows what it is
// told; it decides nothing.
// QML singleton of app, owned by the engine's singleton stack; GUI thread only.
class ShellController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ShellController(const ShellPeers &peers, QObject *parent = nullptr);

    static ShellController *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    // The project to open at start: the configuration's locked project, else the command
    // line's, else the last one opened; empty for none.
    Q_INVOKABLE QString chooseProject() const;
    // Opens the chosen project, or a new one where none is chosen or it does not open.
    Q_INVOKABLE void openFirstProject();
    // Tells the person about a project read with another file format version than this
    // program writes (through noticeShown).
    Q_INVOKABLE void checkFileFormatVersion();
    // The notice about the loaded project's file format version; null for the current one.
    ShellMessage fileFormatNotice() const;

signals:
    // The window shows a message with an OK button.
    void noticeShown(const QString &title, const QString &text);

private:
    ShellPeers m_peers;
};
