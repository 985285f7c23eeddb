// The main window as the program starts it, driven through the X server: xdotool presses the
// keys and moves and clicks the pointer as a person does, so that every command goes through
// the shortcut, the menu or the field it would be reached by. HOME and the XDG folders lie in
// a temporary folder whose machine configuration names a memory login provider.

#include "../inprogramtest.h"
#include "../windowitems.h"

#include "app/core/accounts/accountmanager.h"
#include "app/core/accounts/roleproxy.h"
#include "app/core/project/project.h"
#include "app/core/project/projectmanager.h"
#include "app/core/project/zipstorage.h"
#include "app/main/startup.h"
#include "zel/automation/processmanager.h"
#include "zel/automation/program.h"
#include "zel/core/control/controller.h"
#include "zel/core/param/context.h"
#include "zel/core/param/devicetree.h"
#include "zel/core/param/parameter.h"
#include "zel/drivers/soft/softpid.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/objectlistmodel.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QDir>
#include <QFile>
#include <QJSValue>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

QTemporaryDir *s_home = nullptr;

QByteArray readEntry(const QString &path, const QString &name)
{
    Zip zip;
    return zip.open(path, Zip::READ) ? zip.read(name) : QByteArray();
}

// One xdotool command line: its events reach the X server before it returns, the window's
// event loop takes them afterwards.
bool xdotool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral(ZEL_XDOTOOL), arguments);
    return tool.waitForFinished(10000) && tool.exitStatus() == QProcess::NormalExit
            && tool.exitCode() == 0;
}

} // namespace

class tst_Commands : public QObject
{
    Q_OBJECT

public:
    explicit tst_Commands(QQmlApplicationEngine &engine)
        : m_engine(engine)
    {
    }

private slots:
    void initTestCase();
    void saveKeepsTheFieldBeingEdited_data();
    void saveKeepsTheFieldBeingEdited();
    void openAsksBeforeDroppingChanges_data();
    void openAsksBeforeDroppingChanges();
    void openTypedPath_data();
    void openTypedPath();
    void helpWithoutAViewerNamesTheManual();
    void recentSubmenuKeepsTheMenuEnabled();
    void stopWithAPopupOpenKeepsItsReason();
    void exitAsksWhileAControllerIsActive();

private:
    template<typename T> T *singleton(const char *uri, const char *name)
    {
        return zel::QmlSingletonStack::get(&m_engine)->instance<T>(uri, name);
    }
    static QQuickItem *findItem(QQuickItem *root, const std::function<bool(QQuickItem *)> &test)
    {
        return ztest::findItem(root, test);
    }
    QQuickItem *item(const char *name) const
    {
        return ztest::findItem(m_window->contentItem(), name);
    }
    // A shown item whose text is `text`: menu entries, dialog buttons.
    QQuickItem *shownText(const QString &text) const
    {
        return findItem(m_window->contentItem(), [&text](QQuickItem *i) {
            return i->isVisible() && i->inherits("QQuickAbstractButton")
                    && i->property("text").toString() == text;
        });
    }
    QStringList dialogTitles() const
    {
        QStringList titles;
        for (QObject *dialog : openDialogs())
            titles << dialog->metaObject()->className() + QStringLiteral(": ")
                            + dialog->property("title").toString();
        return titles;
    }
    // The button of that text in the dialog's button box.
    static QQuickItem *dialogButton(QObject *dialog, const QString &text)
    {
        auto *footer = dialog ? dialog->property("footer").value<QQuickItem *>() : nullptr;
        return footer ? findItem(footer, [&text](QQuickItem *i) {
            return i->isVisible() && i->inherits("QQuickAbstractButton")
                    && i->property("text").toString() == text;
        })
                      : nullptr;
    }
    QList<QObject *> openDialogs() const { return ztest::openDialogs(m_window); }
    // The one dialog open, where it is named `name`.
    QObject *onlyDialog(const char *name) const
    {
        const QList<QObject *> dialogs = openDialogs();
        return dialogs.size() == 1 && dialogs.first()->objectName() == QLatin1String(name)
                ? dialogs.first()
                : nullptr;
    }
    // The pointer onto the middle of `target`, in one move, and a click there, once the
    // target has come to rest (popups and button boxes lay themselves out after they show).
    bool click(QQuickItem *target)
    {
        if (!target)
            return false;
        const auto centre = [target] {
            return target->mapToGlobal(QPointF(target->width() / 2, target->height() / 2))
                    .toPoint();
        };
        QPoint last(-1, -1);
        if (!QTest::qWaitFor([&] {
                const QPoint now = centre();
                const bool still = now == last;
                last = now;
                return still;
            })) {
            return false;
        }
        // The pointer arrives first, and the window takes the motion before the press (a press
        // right after a motion can reach a modal dialog at the pointer's earlier place): a
        // control that follows the hover says so; the others are given a second.
        if (!xdotool({ "mousemove", QString::number(last.x()), QString::number(last.y()) }))
            return false;
        QTest::qWaitFor([target] { return target->property("hovered").toBool(); }, 1000);
        return xdotool({ "click", "1" });
    }
    // Right after a modal dialog opens or closes, the X server's first click on the window
    // can go astray: the click is repeated, at most twice more, until it has done its work.
    bool clickUntil(QQuickItem *target, const std::function<bool()> &done)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            if (!click(target))
                return false;
            if (QTest::qWaitFor(done, 2000))
                return true;
        }
        return false;
    }
    bool openMainMenu()
    {
        QObject *menu = m_window->findChild<QObject *>(QStringLiteral("mainMenu"));
        return menu && clickUntil(item("menuButton"),
                                  [menu] { return menu->property("opened").toBool(); });
    }
    bool keys(const QString &keys) { return xdotool({ "key", keys }); }
    void newProject();
    void activate();

    QQmlApplicationEngine &m_engine;
    QQuickWindow *m_window = nullptr;
    ProjectManager *m_projects = nullptr;
    Project *m_project = nullptr;
    AccountManager *m_accounts = nullptr;
};

void tst_Commands::newProject()
{
    m_projects->setShouldSave(false);
    QVERIFY(m_projects->createNewProject());
    m_projects->setActiveProjectPath(QString());
    auto *programs = singleton<zel::ProcessManager>("zel.automation", "Programs");
    QTRY_COMPARE(programs->runningPrograms(), 0);
}

void tst_Commands::activate()
{
    m_window->requestActivate();
    QTRY_VERIFY(m_window->isActive());
}

void tst_Commands::initTestCase()
{
    QCOMPARE(m_engine.rootObjects().size(), 1);
    m_window = qobject_cast<QQuickWindow *>(m_engine.rootObjects().first());
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_projects = singleton<ProjectManager>("app.core", "ProjectManager");
    m_project = singleton<Project>("app.core", "Project");
    m_accounts = singleton<AccountManager>("app.core", "AccountManager");
    // Nobody is logged in: the login popup is up; the cases give the role their rights.
    QTRY_VERIFY(!openDialogs().isEmpty());
    for (QObject *dialog : openDialogs())
        QMetaObject::invokeMethod(dialog, "close");
    QTRY_VERIFY(openDialogs().isEmpty());
    RoleProxy *role = m_accounts->activeRole();
    role->setEditPrograms(true);
    role->setHardwareConfiguration(true);
    role->setEditDashboard(true);
    activate();
}

void tst_Commands::saveKeepsTheFieldBeingEdited_data()
{
    QTest::addColumn<bool>("fromTheMenu");
    QTest::newRow("Ctrl+S") << false;
    QTest::newRow("the menu's Save Project") << true;
}

// A group renamed in its field on the Hardware page and saved at once, without leaving the
// field: the archive holds the new name.
void tst_Commands::saveKeepsTheFieldBeingEdited()
{
    QFETCH(bool, fromTheMenu);
    newProject();
    const QString path = s_home->filePath(QStringLiteral("Editing.zelp"));
    QVERIFY(m_projects->saveProjectToZip(path));
    m_projects->setActiveProjectPath(path);
    auto *json = singleton<zel::JsonContext>("zel.serialize", "JsonContext");
    auto *deviceTree = singleton<zel::DeviceTree>("zel.core", "DeviceTree");
    QObject *group = json->constructFromJson(
            QString(), QJsonObject { { "@type", "zel::ContextGroup" }, { "name", "Reactor" } },
            deviceTree);
    QVERIFY(group);
    deviceTree->deviceTree()->append(group);

    activate();
    QVERIFY(keys(QStringLiteral("alt+h")));
    QQuickItem *pages = item("pageStack");
    QVERIFY(pages);
    QTRY_COMPARE(pages->property("currentIndex").toInt(), 5);
    QQuickItem *field = nullptr;
    QTRY_VERIFY((field = findItem(pages->childItems().at(5), [](QQuickItem *i) {
                     return i->objectName() == QLatin1String("deviceName") && i->isVisible()
                             && i->property("text").toString() == QLatin1String("Reactor");
                 })));
    QVERIFY(click(field));
    QTRY_VERIFY(field->hasActiveFocus());
    QVERIFY(keys(QStringLiteral("ctrl+a")));
    QVERIFY(xdotool({ "type", "Column" }));
    QTRY_COMPARE(field->property("text").toString(), QStringLiteral("Column"));
    QCOMPARE(group->objectName(), QStringLiteral("Reactor"));

    QSignalSpy saved(m_projects, &ProjectManager::projectSaved);
    if (fromTheMenu) {
        QVERIFY(openMainMenu());
        QQuickItem *entry = nullptr;
        QTRY_VERIFY((entry = shownText(QStringLiteral("Save Project"))));
        QVERIFY(click(entry));
    } else {
        QVERIFY(keys(QStringLiteral("ctrl+s")));
    }
    QTRY_COMPARE(saved.count(), 1);
    const QByteArray context = readEntry(path, QStringLiteral("context.json"));
    QVERIFY2(context.contains("\"Column\"") && !context.contains("\"Reactor\""),
             context.constData());
    QCOMPARE(group->objectName(), QStringLiteral("Column"));
    QVERIFY(openDialogs().isEmpty());
    deviceTree->deviceTree()->clear();
    newProject();
}

void tst_Commands::openAsksBeforeDroppingChanges_data()
{
    QTest::addColumn<bool>("recent");
    QTest::addColumn<bool>("agree");
    QTest::newRow("Ctrl+O, cancelled") << false << false;
    QTest::newRow("Ctrl+O, agreed") << false << true;
    QTest::newRow("recent project, cancelled") << true << false;
    QTest::newRow("recent project, agreed") << true << true;
}

// Open Project... and a recent project over a changed project ask first; Cancel keeps the
// project with its changes, OK goes on to the file dialog or the recent file.
void tst_Commands::openAsksBeforeDroppingChanges()
{
    QFETCH(bool, recent);
    QFETCH(bool, agree);
    newProject();
    const QString other = s_home->filePath(QStringLiteral("Other.zelp"));
    m_project->setDescription(QStringLiteral("Other plant"));
    QVERIFY(m_projects->saveProjectToZip(other));
    m_projects->setActiveProjectPath(other);
    newProject();
    m_project->setDescription(QStringLiteral("Unsaved work"));
    m_projects->setShouldSave(true);

    activate();
    if (recent) {
        QVERIFY(openMainMenu());
        QQuickItem *submenu = nullptr;
        QTRY_VERIFY((submenu = shownText(QStringLiteral("Recent Projects..."))));
        QVERIFY(click(submenu));
        QQuickItem *entry = nullptr;
        QTRY_VERIFY((entry = shownText(other)));
        QVERIFY(click(entry));
    } else {
        QVERIFY(keys(QStringLiteral("ctrl+o")));
    }
    QObject *question = nullptr;
    QTRY_VERIFY(openDialogs().size() == 1
                && (question = openDialogs().first())->property("title").toString()
                        == QLatin1String("Open Project"));
    QCOMPARE(m_project->description(), QStringLiteral("Unsaved work"));
    // Escape turns the question down, as Cancel does.
    const auto answered = [&] { return !openDialogs().contains(question); };
    QVERIFY(agree ? clickUntil(dialogButton(question, QStringLiteral("OK")), answered)
                  : keys(QStringLiteral("Escape")));
    QTRY_VERIFY2(!openDialogs().contains(question), qPrintable(dialogTitles().join(", ")));
    if (!agree) {
        QVERIFY2(openDialogs().isEmpty(), qPrintable(dialogTitles().join(", ")));
        QCOMPARE(m_project->description(), QStringLiteral("Unsaved work"));
        QVERIFY(m_projects->shouldSave());
    } else if (recent) {
        QTRY_COMPARE(m_project->description(), QStringLiteral("Other plant"));
        QCOMPARE(m_projects->activeProjectPath(), other);
    } else {
        QObject *files = nullptr;
        QTRY_VERIFY2((files = onlyDialog("openFileDialog")), qPrintable(dialogTitles().join(", ")));
        QMetaObject::invokeMethod(files, "reject");
        QTRY_VERIFY(openDialogs().isEmpty());
        QCOMPARE(m_project->description(), QStringLiteral("Unsaved work"));
    }
    newProject();
}

void tst_Commands::openTypedPath_data()
{
    QTest::addColumn<QString>("entry");
    // Below the home folder: the file written, and the path typed into the dialog's name field
    // ("~" for the home folder; a bare name is in the folder the dialog shows).
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("openButton");
    QTest::newRow("project by name, Return")
            << "Open Project..." << "plants/Typed.zelp" << "Typed.zelp" << false;
    QTest::newRow("project by path, Open")
            << "Open Project..." << "elsewhere/Far.zelp" << "~/elsewhere/Far.zelp" << true;
    QTest::newRow("data by path, Return")
            << "Load historic data..." << "logs/history.csv" << "~/logs/history.csv" << false;
    QTest::newRow("missing project, Return")
            << "Open Project..." << "" << "Missing.zelp" << false;
}

// Open Project... and Load historic data... from the menu, the path typed into the file dialog's
// name field at once, key by key, then Return or Open: the project opens (it starts in the open
// project's folder), the data is loaded. A file that is not there is named in the dialog, which
// stays, and the project stays as it was.
void tst_Commands::openTypedPath()
{
    QFETCH(QString, entry);
    QFETCH(QString, file);
    QFETCH(QString, typed);
    QFETCH(bool, openButton);
    RoleProxy *role = m_accounts->activeRole();
    role->setManualControl(true);
    const auto restoreRights = qScopeGuard([role] { role->setManualControl(false); });
    const bool project = entry == QLatin1String("Open Project...");
    const QString path = s_home->filePath(file);
    QVERIFY(QDir().mkpath(s_home->filePath(QStringLiteral("plants"))));
    if (!file.isEmpty())
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    newProject();
    if (project && !file.isEmpty()) {
        m_project->setDescription(QStringLiteral("Typed plant"));
        QVERIFY(m_projects->saveProjectToZip(path));
    } else if (!file.isEmpty()) {
        QFile csv(path);
        QVERIFY(csv.open(QIODevice::WriteOnly | QIODevice::Truncate));
        csv.write("Time,Elapsed,TypedProbe\n2025-05-02T14:03:07,0,1.5\n"
                  "2025-05-02T14:03:08,1,2.5\n");
        csv.close();
    }
    newProject();
    const QString current = s_home->filePath(QStringLiteral("plants/Current.zelp"));
    m_project->setDescription(QStringLiteral("Current plant"));
    QVERIFY(m_projects->saveProjectToZip(current));
    m_projects->setActiveProjectPath(current);
    m_projects->setShouldSave(false);

    activate();
    QVERIFY(openMainMenu());
    QQuickItem *command = nullptr;
    QTRY_VERIFY((command = shownText(entry)));
    QVERIFY(click(command));
    QObject *dialog = nullptr;
    QTRY_VERIFY2((dialog = onlyDialog("openFileDialog")), qPrintable(dialogTitles().join(", ")));
    QCOMPARE(dialog->property("title").toString(),
             project ? QStringLiteral("Open an existing project") : QStringLiteral("Load data"));
    auto *content = dialog->property("contentItem").value<QQuickItem *>();
    QVERIFY(content);
    const auto named = [content](const char *name) {
        return findItem(content,
                        [name](QQuickItem *i) { return i->objectName() == QLatin1String(name); });
    };
    QQuickItem *nameField = named("fileNameField");
    QVERIFY(nameField);
    // No key first: the field takes the path as the dialog opens.
    QTRY_VERIFY(nameField->hasActiveFocus());
    if (project)
        QCOMPARE(named("folderField")->property("text").toString(),
                 s_home->filePath(QStringLiteral("plants")));
    QVERIFY(xdotool({ "type", typed }));
    QTRY_COMPARE(nameField->property("text").toString(), typed);
    QSignalSpy loaded(m_projects, &ProjectManager::projectLoaded);
    QVERIFY(openButton ? click(dialogButton(dialog, QStringLiteral("Open")))
                       : keys(QStringLiteral("Return")));

    if (file.isEmpty()) {
        QQuickItem *problem = named("saveFileProblem");
        QVERIFY(problem);
        QTRY_VERIFY(problem->isVisible());
        QCOMPARE(problem->property("text").toString(),
                 QStringLiteral("There is no file %1.")
                         .arg(s_home->filePath(QStringLiteral("plants/Missing.zelp"))));
        QCOMPARE(onlyDialog("openFileDialog"), dialog);
        QVERIFY(keys(QStringLiteral("Escape")));
        QTRY_VERIFY(openDialogs().isEmpty());
        QCOMPARE(loaded.count(), 0);
        QCOMPARE(m_projects->activeProjectPath(), current);
        QCOMPARE(m_project->description(), QStringLiteral("Current plant"));
    } else if (project) {
        QTRY_COMPARE(loaded.count(), 1);
        QTRY_VERIFY2(openDialogs().isEmpty(), qPrintable(dialogTitles().join(", ")));
        QCOMPARE(m_projects->activeProjectPath(), path);
        QCOMPARE(m_project->description(), QStringLiteral("Typed plant"));
        QVERIFY(!m_projects->shouldSave());
    } else {
        QTRY_VERIFY2(openDialogs().isEmpty(), qPrintable(dialogTitles().join(", ")));
        auto *context = singleton<zel::Context>("zel.core", "Context");
        zel::Parameter *probe = nullptr;
        QTRY_VERIFY((probe = context->lookupByName(QStringLiteral("TypedProbe"))));
        QObject *history = probe->getComponent(zel::Parameter::CID_History);
        QVERIFY(history);
        int count = 0;
        QVERIFY(QMetaObject::invokeMethod(history, "count", Q_RETURN_ARG(int, count)));
        QVERIFY2(count >= 2, qPrintable(QString::number(count)));
        // Loading data leaves the project where it was.
        QCOMPARE(m_projects->activeProjectPath(), current);
        QCOMPARE(loaded.count(), 0);
    }
    newProject();
}

// "Help..." where no program opens the manual (no launcher on the path): a message names the
// manual's file instead of nothing happening.
void tst_Commands::helpWithoutAViewerNamesTheManual()
{
    const QString manual = QCoreApplication::applicationDirPath()
            + QStringLiteral("/ZEL-001 Software Manual.pdf");
    QFile pdf(manual);
    QVERIFY(pdf.open(QIODevice::WriteOnly) && pdf.write("%PDF-1.4\n") > 0);
    pdf.close();
    const QByteArray path = qgetenv("PATH");
    QTemporaryDir nothing;
    qputenv("PATH", nothing.path().toUtf8());
    const auto restore = qScopeGuard([&] {
        qputenv("PATH", path);
        QFile::remove(manual);
    });
    activate();
    QVERIFY(openMainMenu());
    QQuickItem *entry = nullptr;
    QTRY_VERIFY((entry = shownText(QStringLiteral("Help..."))));
    QVERIFY(click(entry));
    QObject *message = nullptr;
    QTRY_VERIFY(openDialogs().size() == 1 && (message = openDialogs().first()));
    QCOMPARE(message->property("title").toString(), QStringLiteral("Help"));
    const QString text = message->property("text").toString();
    QVERIFY2(text.contains(manual), qPrintable(text));
    QMetaObject::invokeMethod(message, "accept");
    QTRY_VERIFY(openDialogs().isEmpty());
}

// With the Recent Projects submenu open, the main menu's entries stay as they were: the
// submenu is no dialog in front that takes their keys.
void tst_Commands::recentSubmenuKeepsTheMenuEnabled()
{
    newProject();
    const QString path = s_home->filePath(QStringLiteral("Recent.zelp"));
    QVERIFY(m_projects->saveProjectToZip(path));
    m_projects->setActiveProjectPath(path);
    m_projects->setShouldSave(false);
    activate();
    QVERIFY(openMainMenu());
    const QStringList entries = { "Full screen", "Logout...", "Open Project...", "Save Project",
                                  "Save Project As..." };
    QQuickItem *submenu = nullptr;
    QTRY_VERIFY((submenu = shownText(QStringLiteral("Recent Projects..."))));
    for (const QString &text : entries)
        QVERIFY2(shownText(text)->isEnabled(), qPrintable(text));
    QVERIFY(click(submenu));
    QTRY_VERIFY(shownText(path));
    for (const QString &text : entries)
        QVERIFY2(shownText(text)->isEnabled(), qPrintable(text));
    QVERIFY(keys(QStringLiteral("Escape")));
    QVERIFY(keys(QStringLiteral("Escape")));
    QTRY_VERIFY(!shownText(QStringLiteral("Recent Projects...")));
    newProject();
}

// STOP [F4] while a program shows its popup: the program ends for the stop, not as if the
// popup had been turned down.
void tst_Commands::stopWithAPopupOpenKeepsItsReason()
{
    newProject();
    auto *programs = singleton<zel::ProcessManager>("zel.automation", "Programs");
    programs->setIdleProgram(nullptr);
    programs->setAbortProgram(nullptr);
    zel::Program *program = programs->newProgram();
    program->setName(QStringLiteral("Asks"));
    program->sequenceFromJson(QJsonArray { QJsonObject {
            { "@type", "zel::Statement" },
            { "command", "POPUP" },
            { "parameters",
              QJsonObject { { "title", "Check" },
                            { "popupMode", 1 },
                            { "body@sequence",
                              QJsonArray { QJsonObject {
                                      { "@type", "zel::Statement" },
                                      { "command", "POPUP_TEXT" },
                                      { "parameters", QJsonObject { { "expr", "'Ready?'" } } } } } } } } } });
    QString reason = QStringLiteral("(not stopped)");
    connect(program, &zel::Program::stopped, this,
            [&reason](const zel::ProgramResult &result) { reason = result.exception; });
    program->start();
    QTRY_VERIFY(!openDialogs().isEmpty());
    activate();
    QVERIFY(keys(QStringLiteral("F4")));
    QTRY_VERIFY(!program->running());
    QCOMPARE(reason, QStringLiteral("System Stop"));
    QTRY_VERIFY(openDialogs().isEmpty());
    newProject();
}

// The menu's "Exit" with a controller at work asks as closing the window does; Cancel keeps
// the program running.
void tst_Commands::exitAsksWhileAControllerIsActive()
{
    newProject();
    auto *context = singleton<zel::Context>("zel.core", "Context");
    zel::SoftPIDController pid { nullptr, context };
    pid.controller()->setState(zel::Controller::Setpoint);
    pid.controller()->setpoint()->setJsValue(QJSValue(60.0));
    activate();
    QVERIFY(openMainMenu());
    QQuickItem *entry = nullptr;
    QTRY_VERIFY((entry = shownText(QStringLiteral("Exit"))));
    QVERIFY(click(entry));
    QObject *question = nullptr;
    QTRY_VERIFY2(openDialogs().size() == 1 && (question = openDialogs().first()),
                 qPrintable(dialogTitles().join(", ")));
    QCOMPARE(question->property("title").toString(),
             QStringLiteral("Close while system is active?"));
    QVERIFY(clickUntil(dialogButton(question, QStringLiteral("Cancel")),
                       [&] { return openDialogs().isEmpty(); }));
    QTRY_VERIFY(openDialogs().isEmpty());
    QVERIFY(m_window->isVisible());
    pid.controller()->setState(zel::Controller::Safe);
    newProject();
}

int main(int argc, char **argv)
{
    QTemporaryDir home;
    s_home = &home;
    ztest::writeMemoryLoginConfig(home);
    return ztest::runInMainProgram<tst_Commands>(home, argc, argv);
}

#include "tst_commands.moc"
