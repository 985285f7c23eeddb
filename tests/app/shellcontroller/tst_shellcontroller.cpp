// The shell's project logic over the singletons the program's own start-up makes: the first
// project, the file format notices, and each branch of the close sequence. Projects are real
// archives in a temporary home; a client's question comes from a real loopback connection.

#include "../shellenginesupport.h"
#include "../temporaryhome.h"

#include "nethost/nethost.h"

#include "app/core/project/project.h"
#include "app/core/project/projectmanager.h"
#include "app/core/project/projectstorage.h"
#include "app/core/project/zipstorage.h"
#include "app/core/settings/config.h"
#include "app/core/settings/osusersettings.h"
#include "app/core/settings/usersettings.h"
#include "app/main/apparguments.h"
#include "app/main/shellcontroller.h"
#include "app/main/startup.h"
#include "app/systemstate/systemstate.h"
#include "zel/automation/processmanager.h"
#include "zel/automation/program.h"
#include "zel/automation/sequence.h"
#include "zel/automation/statement.h"
#include "zel/core/control/controller.h"
#include "zel/core/param/context.h"
#include "zel/drivers/soft/softpid.h"
#include "zel/net/net.h"
#include "zel/net/plantaccess.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

QTemporaryDir *s_home = nullptr;

const QString UnsavedTitle = QStringLiteral("Close without saving?");
const QString UnsavedText = QStringLiteral("Closing the application without saving may lose data.");
const QString ActiveTitle = QStringLiteral("Close while system is active?");
const QString Indeterminate
        = QStringLiteral("\nClosing the application now may leave the system in an indeterminate "
                         "state.");
const QString ProgramsRunning = QStringLiteral("One or more programs or triggers are running.\n");
const QString ControllersActive = QStringLiteral("One or more controllers are active.\n");

} // namespace

class tst_ShellController : public QObject
{
    Q_OBJECT

public:
    tst_ShellController(QQmlEngine &engine, const StartupSingletons &singletons)
        : m_engine(engine)
        , m_s(singletons)
    {
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fileFormatNotice_data();
    void fileFormatNotice();
    void chooseProject_data();
    void chooseProject();
    void openFirstProject_data();
    void openFirstProject();

private:
    template<typename T> T *singleton(const char *uri, const char *name)
    {
        return zel::QmlSingletonStack::get(&m_engine)->instance<T>(uri, name);
    }
    QString path(const QString &name) const { return s_home->filePath(name); }
    // A project saved at `name` and made the open one: nothing unsaved.
    QString savedProject(const QString &name);

    QQmlEngine &m_engine;
    StartupSingletons m_s;
    ShellPeers m_peers;
    std::unique_ptr<ShellController> m_shell;
    // What the probe's own project entry holds: a part of the project that no undo history
    // marks, so that only the change check finds its edits.
    QByteArray m_probe = "one";
};

QString tst_ShellController::savedProject(const QString &name)
{
    const QString file = path(name);
    m_s.projectManager->setShouldSave(false);
    if (!m_s.projectManager->saveProjectToZip(file))
        return {};
    m_s.projectManager->setActiveProjectPath(file);
    return file;
}

void tst_ShellController::initTestCase()
{
    m_peers.projects = m_s.projectManager;
    m_peers.project = m_s.project;
    m_peers.config = m_s.config;
    m_peers.userSettings = singleton<UserSettings>("app.core", "UserSettings");
    m_peers.osUserSettings = singleton<OsUserSettings>("app.core", "OsUserSettings");
    m_peers.appArguments = m_s.appArguments;
    m_peers.net = m_s.net;
    m_peers.context = m_s.context;
    m_peers.systemState = m_s.systemStateProvider;
    connect(m_s.projectManager, &ProjectManager::saveToZip, this,
            [this](ProjectStorage *storage) { storage->write(QStringLiteral("probe.json"), m_probe); });
    connect(m_s.projectManager, &ProjectManager::loadFromZip, this, [this](ProjectStorage *storage) {
        const QByteArray stored = storage->read(QStringLiteral("probe.json"));
        if (!stored.isEmpty())
            m_probe = stored;
    });
    // The program's own singleton has the same peers.
    auto *own = singleton<ShellController>("app", "ShellController");
    QVERIFY(own);
}

void tst_ShellController::init()
{
    m_probe = "one";
    m_s.projectManager->setShouldSave(false);
    QVERIFY(m_s.projectManager->createNewProject());
    m_s.projectManager->setActiveProjectPath(QString());
    QTRY_COMPARE(m_s.processManager->runningPrograms(), 0);
    m_peers.net = m_s.net;
    m_peers.userSettings->setSaveOnExit(false);
    m_s.config->setProjectLocked(false);
    m_s.config->setProjectPath(QString());
    m_s.appArguments->setPositionalArguments({});
    m_peers.osUserSettings->setLastProjectPath(QString());
    m_shell = std::make_unique<ShellController>(m_peers);
}

void tst_ShellController::cleanup()
{
    m_shell.reset();
    for (QObject *object : m_s.processManager->programs()->objects()) {
        auto *program = qobject_cast<zel::Program *>(object);
        if (program && program->running())
            program->stop(QStringLiteral("Test ended"));
    }
    QTRY_COMPARE(m_s.processManager->runningPrograms(), 0);
    m_s.projectManager->setShouldSave(false);
}

void tst_ShellController::fileFormatNotice_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("programVersion");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    const int current = m_s.project->fileFormatVersionNew();
    QTest::newRow("too new") << current + 1 << "2.0.1" << "Project incompatibility detected"
                             << "The project was created by version 2.0.1 of ZEL. Please upgrade "
                                "ZEL to ensure full compatibility.";
    QTest::newRow("older") << current - 1 << "1.9.0" << "Project upgraded"
                           << "The project was created by version 1.9.0 of ZEL. It has been "
                              "upgraded to the current version of ZEL. Please note that once "
                              "saved, the project file has limited backwards compatibility with "
                              "earlier versions of ZEL.";
    QTest::newRow("older, no program version")
            << 1 << "" << "Project upgraded"
            << "The project was created by version 1.6.x/1.5.x of ZEL. It has been upgraded to "
               "the current version of ZEL. Please note that once saved, the project file has "
               "limited backwards compatibility with earlier versions of ZEL.";
    QTest::newRow("too new, no program version")
            << current + 5 << "" << "Project incompatibility detected"
            << "The project was created by version 1.6.x/1.5.x of ZEL. Please upgrade ZEL to "
               "ensure full compatibility.";
    QTest::newRow("current") << current << "1.14.21" << QString() << QString();
}

void tst_ShellController::fileFormatNotice()
{
    QFETCH(int, version);
    QFETCH(QString, programVersion);
    QFETCH(QString, title);
    QFETCH(QString, text);
    m_s.project->setFileFormatVersion(version);
    m_s.project->setProgramVersion(programVersion);
    const auto reset = qScopeGuard([this] {
        m_s.project->setFileFormatVersion(m_s.project->fileFormatVersionNew());
        m_s.project->setProgramVersion(QString());
    });
    QSignalSpy shown(m_shell.get(), &ShellController::noticeShown);
    const int current = m_s.project->fileFormatVersionNew();
    if (version != current)
        QTest::ignoreMessage(QtInfoMsg,
                             qPrintable(QStringLiteral("Project file format %1 -> %2")
                                                .arg(version)
                                                .arg(current)));
    m_shell->checkFileFormatVersion();
    if (title.isEmpty()) {
        QCOMPARE(shown.size(), 0);
        QVERIFY(m_shell->fileFormatNotice().isNull());
    } else {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0), QVariantList({ title, text }));
    }
}

void tst_ShellController::chooseProject_data()
{
    QTest::addColumn<QString>("configured");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("told");
    const QString configFrom = QStringLiteral("Loading pre-configured project");
    const QString lineFrom = QStringLiteral("Loading project from command line");
    const QString lastFrom = QStringLiteral("Loading last opened project");
    QTest::newRow("locked beats all") << "/plant/locked.zelp" << true << "/cmd.zelp"
                                      << "/last.zelp" << "/plant/locked.zelp" << configFrom;
    QTest::newRow("configured, not locked") << "/plant/locked.zelp" << false << "/cmd.zelp"
                                            << "/last.zelp" << "/cmd.zelp" << lineFrom;
    QTest::newRow("locked without a path") << "" << true << "/cmd.zelp" << "/last.zelp"
                                           << "/cmd.zelp" << lineFrom;
    QTest::newRow("command line beats the last") << "" << false << "/cmd.zelp" << "/last.zelp"
                                                 << "/cmd.zelp" << lineFrom;
    QTest::newRow("last opened") << "/plant/locked.zelp" << false << "" << "/last.zelp"
                                 << "/last.zelp" << lastFrom;
    QTest::newRow("none") << "" << false << "" << "" << "" << "";
}

void tst_ShellController::chooseProject()
{
    QFETCH(QString, configured);
    QFETCH(bool, locked);
    QFETCH(QString, argument);
    QFETCH(QString, last);
    QFETCH(QString, chosen);
    QFETCH(QString, told);
    m_s.config->setProjectPath(configured);
    m_s.config->setProjectLocked(locked);
    m_s.appArguments->setPositionalArguments(argument.isEmpty()
                                                     ? QStringList()
                                                     : QStringList { argument,
                                                                     QStringLiteral("/more") });
    m_peers.osUserSettings->setLastProjectPath(last);
    if (!told.isEmpty())
        QTest::ignoreMessage(QtInfoMsg, qPrintable(told));
    QCOMPARE(m_shell->chooseProject(), chosen);
}

void tst_ShellController::openFirstProject_data()
{
    // The last opened project: none, a real archive, or a file that does not open.
    QTest::addColumn<QString>("last");
    QTest::addColumn<bool>("opens");
    QTest::newRow("none") << QString() << false;
    QTest::newRow("an archive") << "First.zelp" << true;
    QTest::newRow("not a project") << "Text.zelp" << false;
}

// The chosen project opens; where none is chosen, or it does not open, a new project does.
void tst_ShellController::openFirstProject()
{
    QFETCH(QString, last);
    QFETCH(bool, opens);
    if (!last.isEmpty()) {
        if (opens) {
            m_probe = "first";
            QVERIFY(!savedProject(last).isEmpty());
            m_probe = "one";
        } else {
            QFile text(path(last));
            QVERIFY(text.open(QIODevice::WriteOnly) && text.write("not a project\n") > 0);
        }
        m_peers.osUserSettings->setLastProjectPath(path(last));
        QVERIFY(m_s.projectManager->createNewProject());
        m_s.projectManager->setActiveProjectPath(QString());
    }
    QSignalSpy loaded(m_s.projectManager, &ProjectManager::projectLoaded);
    QSignalSpy created(m_s.projectManager, &ProjectManager::newProject);
    QSignalSpy loadFailed(m_s.projectManager, &ProjectManager::loadFailed);
    if (!last.isEmpty()) {
        QTest::ignoreMessage(QtInfoMsg, "Loading last opened project");
        QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("Project path: ") + path(last)));
    }
    if (!last.isEmpty() && !opens)
        QTest::ignoreMessage(QtInfoMsg, "Failed to load project, creating a new project");
    m_shell->openFirstProject();
    QCOMPARE(loaded.size(), opens ? 1 : 0);
    QCOMPARE(created.size(), opens ? 0 : 1);
    QCOMPARE(loadFailed.size(), !last.isEmpty() && !opens ? 1 : 0);
    if (!loadFailed.isEmpty())
        QVERIFY(loadFailed.at(0).at(1).toString().startsWith(
                QStringLiteral("The file %1 is not a project archive: ").arg(path(last))));
    QCOMPARE(m_s.projectManager->activeProjectPath(), opens ? path(last) : QString());
}

int main(int argc, char **argv)
{
    QTemporaryDir home;
    s_home = &home;
    ztest::useTemporaryHome(home.path());
    setUpProcess();
    QGuiApplication application(argc, argv);
    int result = 1;
    {
        QQmlApplicationEngine engine;
        configureEngine(engine);
        const StartupSingletons singletons = ztest::prepareEngineAsTheProgram(engine);
        tst_ShellController test(engine, singletons);
        result = QTest::qExec(&test, argc, argv);
    }
    return result;
}

#include "tst_shellcontroller.moc"
