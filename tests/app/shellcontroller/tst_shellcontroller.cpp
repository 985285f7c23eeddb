// The shell's project logic over the singletons the program's own start-up makes: the first
// project, the file format notices, and each branch of the close sequence. Projects are real
// archives in a temporary home; a client's question comes from a real loopback connection.

#include "../programenginemain.h"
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

// main() passes this pointer to the runner, and path() dereferences it unchecked, so it has to
// point at the temporary home before a test asks for a file name.
QTemporaryDir *s_home = nullptr;

// An archive that does not open gives the same empty bytes as a missing entry. The tests expect
// non-empty contents such as "one" or "changed", so a failed open shows up as a mismatch.
QByteArray readEntry(const QString &path, const QString &name)
{
    Zip zip;
    return zip.open(path, Zip::READ) ? zip.read(name) : QByteArray();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QString UnsavedTitle = QStringLiteral("Close without saving?");
const QString UnsavedText = QStringLiteral("Closing the application without saving may lose data.");
const QString ActiveTitle = QStringLiteral("Close while system is active?");
// The leading newline makes a blank line in the message: the activity lines each end in a newline
// of their own, so "...are active.\n" is followed by an empty line and then by this sentence.
const QString Indeterminate
        = QStringLiteral("\nClosing the application now may leave the system in an indeterminate "
                         "state.");
const QString ProgramsRunning = QStringLiteral("One or more programs or triggers are running.\n");
const QString ControllersActive = QStringLiteral("One or more controllers are active.\n");

} // namespace

// Runs the controller's close and start-up logic against singletons that are shared by the whole
// run. What a test changes in them outlives it, so init() puts back the common settings and builds
// a new m_shell before each test function and each data row, and the remaining changes are undone
// by the tests themselves.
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
    void unsavedChangesQuestion_data();
    void unsavedChangesQuestion();
    void activityQuestion_data();
    void activityQuestion();
    void clientAsksAboutItsView();
    void questionsInOrder();
    void cancelEndsTheSequence_data();
    void cancelEndsTheSequence();
    void finishExit_data();
    void finishExit();
    void failedSaveKeepsTheProgramRunning();
    void refusedValueIsNotSaved();
    void fileFormatNotice_data();
    void fileFormatNotice();
    void chooseProject_data();
    void chooseProject();
    void openFirstProject_data();
    void openFirstProject();

private:
    // Looks the instance up in the singleton stack that belongs to this engine, so a test works on
    // the object the engine uses and not on a second one.
    template<typename T> T *singleton(const char *uri, const char *name)
    {
        return zel::QmlSingletonStack::get(&m_engine)->instance<T>(uri, name);
    }
    QString path(const QString &name) const { return s_home->filePath(name); }
    // A project saved at `name` and made the open one: nothing unsaved.
    QString savedProject(const QString &name);
    QStringList backups() const;
    // A program that runs until it is stopped.
    zel::Program *startEndlessProgram();

    QQmlEngine &m_engine;
    StartupSingletons m_s;
    // The pointers are filled once in initTestCase(). Only net is exchanged later, by the client
    // test, and init() sets it back.
    ShellPeers m_peers;
    std::unique_ptr<ShellController> m_shell;
    // What the probe's own project entry holds: a part of the project that no undo history
    // marks, so that only the change check finds its edits.
    QByteArray m_probe = "one";
};

// Writes the current m_probe into the archive, so a test that wants other stored contents changes
// m_probe before the call. The unsaved mark is cleared here, so a test that needs it sets it
// afterwards. Returns an empty string when the save fails, and the active path then stays as it
// was.
QString tst_ShellController::savedProject(const QString &name)
{
    const QString file = path(name);
    m_s.projectManager->setShouldSave(false);
    if (!m_s.projectManager->saveProjectToZip(file))
        return {};
    m_s.projectManager->setActiveProjectPath(file);
    return file;
}

QStringList tst_ShellController::backups() const
{
    return QDir(m_s.projectManager->backupPath()).entryList(QDir::Files, QDir::Name);
}

// The wait is far longer than a test runs, so the program ends only when cleanup() stops it.
// Callers still have to wait until the system state reports automatic before they rely on the
// program running.
zel::Program *tst_ShellController::startEndlessProgram()
{
    zel::Program *program = m_s.processManager->newProgram();
    program->setName(QStringLiteral("Endless"));
    auto *statement = new zel::Statement(program->sequence(), program->history());
    statement->setCommand(QStringLiteral("EVAL"));
    statement->setParameter(QStringLiteral("script"), QStringLiteral("Automation.wait(1e6)"));
    program->sequence()->append(statement);
    program->start();
    return program;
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
    // Adds m_probe to the archive whenever the project manager saves, be it a project file or a
    // backup. That lets the tests read back from a file which state of the project it holds.
    connect(m_s.projectManager, &ProjectManager::saveToZip, this, [this](ProjectStorage *storage) {
        storage->write(QStringLiteral("probe.json"), m_probe);
    });
    connect(m_s.projectManager, &ProjectManager::loadFromZip, this,
            [this](ProjectStorage *storage) {
                // A project without the entry reads as empty and leaves m_probe alone, so the
                // value set in init() survives the loading of such a project.
                const QByteArray stored = storage->read(QStringLiteral("probe.json"));
                if (!stored.isEmpty())
                    m_probe = stored;
            });
    // The program's own singleton has the same peers.
    auto *own = singleton<ShellController>("app", "ShellController");
    QVERIFY(own);
    QCOMPARE(own->closeState(), ShellController::CloseInit);
}

void tst_ShellController::init()
{
    m_probe = "one";
    // The mark goes first, so that the new project does not start from one with changes pending.
    // The active path is emptied after the project is created, leaving a project that belongs to
    // no file.
    m_s.projectManager->setShouldSave(false);
    QVERIFY(m_s.projectManager->createNewProject());
    m_s.projectManager->setActiveProjectPath(QString());
    QTRY_COMPARE(m_s.processManager->runningPrograms(), 0);
    // The client test points this at a NetHost that lives only as long as that test, so it has to
    // be set back before the next controller is built from m_peers.
    m_peers.net = m_s.net;
    // These settings live in the shared singletons. Left over from an earlier row, a locked
    // project or save on exit would send the next test down another branch of the close sequence.
    m_peers.userSettings->setSaveOnExit(false);
    m_s.config->setProjectLocked(false);
    m_s.config->setProjectPath(QString());
    m_s.appArguments->setPositionalArguments({});
    m_peers.osUserSettings->setLastProjectPath(QString());
    // Built last, from the restored peers and settings, and starting in CloseInit.
    m_shell = std::make_unique<ShellController>(m_peers);
}

void tst_ShellController::cleanup()
{
    // The controller goes first, so it is no longer there while the programs it was built over are
    // being stopped.
    m_shell.reset();
    for (QObject *object : m_s.processManager->programs()->objects()) {
        auto *program = qobject_cast<zel::Program *>(object);
        if (program && program->running())
            program->stop(QStringLiteral("Test ended"));
    }
    // The count is waited for with the event loop running, so a program that needs a moment to end
    // does not run on into the next test.
    QTRY_COMPARE(m_s.processManager->runningPrograms(), 0);
    m_s.projectManager->setShouldSave(false);
}

void tst_ShellController::unsavedChangesQuestion_data()
{
    QTest::addColumn<bool>("saveOnExit");
    // Marked by an undo history, or an edit that marked nothing.
    QTest::addColumn<bool>("marked");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<bool>("asked");
    QTest::newRow("saved") << false << false << false << false;
    QTest::newRow("changed") << false << true << false << true;
    // Only m_probe differs from the archive here and nothing has set the mark, so the question can
    // come only from comparing the project's contents.
    QTest::newRow("changed without a mark") << false << false << true << true;
    // Both kinds of change are present, yet nothing is asked, because saving on exit takes care of
    // them.
    QTest::newRow("changed, saved on exit") << true << true << true << false;
}

// The question about unsaved changes; the change check marks what it finds.
void tst_ShellController::unsavedChangesQuestion()
{
    QFETCH(bool, saveOnExit);
    QFETCH(bool, marked);
    QFETCH(bool, edited);
    QFETCH(bool, asked);
    QVERIFY(!savedProject(QStringLiteral("Unsaved.zelp")).isEmpty());
    m_peers.userSettings->setSaveOnExit(saveOnExit);
    if (marked)
        m_s.projectManager->setShouldSave(true);
    // The archive was written with "one" by savedProject(), so "two" is a real difference from the
    // file on disk.
    if (edited)
        m_probe = "two";
    // Asking is not free of side effects: where the change check finds an edit, it sets the
    // unsaved mark, and the lines below check for that.
    const ShellMessage question = m_shell->unsavedChangesQuestion();
    QCOMPARE(!question.isNull(), asked);
    if (asked) {
        QCOMPARE(question.title, UnsavedTitle);
        QCOMPARE(question.text, UnsavedText);
        QVERIFY(m_s.projectManager->shouldSave());
    } else if (!marked) {
        // Only the "saved" row gets here. The check must not leave a mark on a project that equals
        // its file.
        QVERIFY(!m_s.projectManager->shouldSave());
    }
}

void tst_ShellController::activityQuestion_data()
{
    QTest::addColumn<bool>("program");
    QTest::addColumn<bool>("controller");
    QTest::addColumn<QString>("text");
    // An empty text stands for no question at all: the test then expects a null message and skips
    // the title.
    QTest::newRow("nothing runs") << false << false << QString();
    QTest::newRow("a program") << true << false << ProgramsRunning + Indeterminate;
    QTest::newRow("a controller") << false << true << ControllersActive + Indeterminate;
    // Reasons add up in a fixed order, programs before controllers, and the sentence about the
    // indeterminate state closes the message once.
    QTest::newRow("both") << true << true << ProgramsRunning + ControllersActive + Indeterminate;
}

void tst_ShellController::activityQuestion()
{
    QFETCH(bool, program);
    QFETCH(bool, controller);
    QFETCH(QString, text);
    if (program) {
        startEndlessProgram();
        // Starting a program does not make the system automatic at once, so the question is asked
        // only after the state provider has noticed it.
        QTRY_VERIFY(m_s.systemStateProvider->automatic());
    }
    zel::SoftPIDController pid { nullptr, m_s.context };
    if (controller) {
        // A controller counts as active once it has left Safe; the tests use the Setpoint state
        // with a set point of 60.
        pid.controller()->setState(zel::Controller::Setpoint);
        pid.controller()->setpoint()->setJsValue(QJSValue(60.0));
    }
    // A failing QCOMPARE returns from the function early, so the guard is what puts the controller
    // back to Safe. It is declared after pid and therefore runs before pid is destroyed.
    const auto safe = qScopeGuard([&] { pid.controller()->setState(zel::Controller::Safe); });
    const ShellMessage question = m_shell->activityQuestion();
    QCOMPARE(question.isNull(), text.isEmpty());
    if (!text.isEmpty()) {
        QCOMPARE(question.title, ActiveTitle);
        QCOMPARE(question.text, text);
    }
}

// A client's programs and controllers run on its server: it asks about closing its view alone,
// whatever runs here.
void tst_ShellController::clientAsksAboutItsView()
{
    ztest::NetHost server;
    ztest::NetHost client;
    // Port 0 lets the operating system pick a free port, so the test cannot collide with another
    // server on the machine. The override is needed only while the server starts; the real number
    // is read from serverPort() afterwards.
    zel::Net::setTestServerPort(0);
    server.buildFixture();
    server.net.startServer();
    zel::Net::resetTestServerPort();
    // Declared after both hosts, so the client disconnects and PlantAccess is reset while the two
    // still exist, also when a check fails halfway.
    const auto reset = qScopeGuard([&] {
        client.net.disconnectFromHost();
        zel::PlantAccess::reset();
    });
    // Has to be registered before the connection is made. QTest fails the test if an announced
    // message never arrives, so this also checks that the connection was logged.
    QTest::ignoreMessage(QtInfoMsg, "[net] Connected to: 127.0.0.1");
    client.net.connectToHost(
            QUrl(QStringLiteral("zel://127.0.0.1:%1").arg(server.net.serverPort())));
    // The client branch depends on the mirrored state, which is reached over a real socket and
    // some time after connectToHost() returns.
    QTRY_COMPARE(client.net.plantState(), zel::Net::PlantMirrored);
    zel::SoftPIDController pid { nullptr, m_s.context };
    pid.controller()->setState(zel::Controller::Setpoint);
    pid.controller()->setpoint()->setJsValue(QJSValue(60.0));
    const auto safe = qScopeGuard([&] { pid.controller()->setState(zel::Controller::Safe); });
    // A precondition for the test's point: with a controller active here, an ordinary instance
    // would ask about activity, so the different question below shows that being a client takes
    // precedence.
    QVERIFY(m_s.context->hasActiveControllers());
    // m_shell was already built with the local net, so a second controller is built after the
    // exchange.
    m_peers.net = &client.net;
    ShellController shell(m_peers);
    const QString host = QStringLiteral("127.0.0.1:%1").arg(server.net.serverPort());
    QCOMPARE(client.net.mirroredServer(), host);
    const ShellMessage question = shell.activityQuestion();
    QCOMPARE(question.title, QStringLiteral("Close the view of %1?").arg(host));
    QCOMPARE(question.text,
             QStringLiteral("This instance is a client of %1. Closing it closes only this view; "
                            "the server goes on running the plant.")
                     .arg(host));
}

// Unsaved changes first, then what runs; a request while a question waits changes nothing;
// once both are confirmed the window is asked to quit, and the close that follows is let go.
void tst_ShellController::questionsInOrder()
{
    const QString file = savedProject(QStringLiteral("Ordered.zelp"));
    QVERIFY(!file.isEmpty());
    m_s.projectManager->setShouldSave(true);
    zel::SoftPIDController pid { nullptr, m_s.context };
    pid.controller()->setState(zel::Controller::Setpoint);
    pid.controller()->setpoint()->setJsValue(QJSValue(60.0));
    const auto safe = qScopeGuard([&] { pid.controller()->setState(zel::Controller::Safe); });
    QSignalSpy asked(m_shell.get(), &ShellController::questionAsked);
    QSignalSpy exit(m_shell.get(), &ShellController::exitConfirmed);
    QSignalSpy states(m_shell.get(), &ShellController::closeStateChanged);

    // Without an active controller the second question would not come, and the first answer would
    // already confirm the exit.
    QVERIFY(m_s.context->hasActiveControllers());
    QVERIFY(!m_shell->closeRequested(nullptr));
    QCOMPARE(m_shell->closeState(), ShellController::CloseWaitingForDialogs);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.at(0), QVariantList({ UnsavedTitle, UnsavedText }));
    // The repeated request is refused as well, and it does not put a second copy of the waiting
    // question on the screen.
    QVERIFY(!m_shell->closeRequested(nullptr));
    QCOMPARE(asked.size(), 1);

    // Confirming the first question leads straight to the next one, with no new close request. The
    // state stays CloseWaitingForDialogs, and the window is not yet asked to quit.
    m_shell->answer(true);
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked.at(1), QVariantList({ ActiveTitle, ControllersActive + Indeterminate }));
    QCOMPARE(exit.size(), 0);
    QCOMPARE(m_shell->closeState(), ShellController::CloseWaitingForDialogs);

    m_shell->answer(true);
    QCOMPARE(exit.size(), 1);
    QCOMPARE(m_shell->closeState(), ShellController::CloseUserConfirmedExit);
    // An answer with no question waiting is no answer.
    m_shell->answer(false);
    QCOMPARE(m_shell->closeState(), ShellController::CloseUserConfirmedExit);
    // Three states but two changes: CloseInit to CloseWaitingForDialogs, then to
    // CloseUserConfirmedExit. Moving from one question to the next sends no signal.
    QCOMPARE(states.size(), 2);

    QTest::ignoreMessage(QtInfoMsg, "Project is not locked or the paths don't match; making a "
                                    "backup/save if needed");
    // The request after the confirmation is the first to return true. It runs the final steps too,
    // hence the announced log line and the updated last project path.
    QVERIFY(m_shell->closeRequested(nullptr));
    QCOMPARE(m_peers.osUserSettings->lastProjectPath(), file);
    QCOMPARE(asked.size(), 2);
}

void tst_ShellController::cancelEndsTheSequence_data()
{
    // The question answered with Cancel: 0 about unsaved changes, 1 about what runs.
    QTest::addColumn<int>("cancelled");
    QTest::newRow("unsaved changes") << 0;
    QTest::newRow("activity") << 1;
}

void tst_ShellController::cancelEndsTheSequence()
{
    QFETCH(int, cancelled);
    QVERIFY(!savedProject(QStringLiteral("Cancelled.zelp")).isEmpty());
    m_s.projectManager->setShouldSave(true);
    startEndlessProgram();
    // The activity question has to be due before the sequence starts, otherwise the row that
    // cancels the second question would have nothing to cancel.
    QTRY_VERIFY(m_s.systemStateProvider->automatic());
    QSignalSpy asked(m_shell.get(), &ShellController::questionAsked);
    QSignalSpy exit(m_shell.get(), &ShellController::exitConfirmed);
    QVERIFY(!m_shell->closeRequested(nullptr));
    // Confirms the questions before the one to be cancelled. For 1 this answers the unsaved
    // changes, so two questions have been asked when Cancel is given; for 0 the loop does not run
    // and there is one.
    for (int i = 0; i < cancelled; ++i)
        m_shell->answer(true);
    QCOMPARE(asked.size(), cancelled + 1);
    m_shell->answer(false);
    QCOMPARE(m_shell->closeState(), ShellController::CloseInit);
    QCOMPARE(exit.size(), 0);
    QCOMPARE(asked.size(), cancelled + 1);

    // The next request starts over.
    QVERIFY(!m_shell->closeRequested(nullptr));
    // Nothing was saved, so the unsaved question is due again and comes first, even if it was
    // confirmed in the earlier attempt. The count ends at 2 or 3.
    QCOMPARE(asked.size(), cancelled + 2);
    QCOMPARE(asked.last().first().toString(), UnsavedTitle);
}

void tst_ShellController::finishExit_data()
{
    // The configuration's project: none, the open one, or another one; locked or not.
    QTest::addColumn<QString>("configured");
    QTest::addColumn<bool>("locked");
    QTest::addColumn<bool>("saveOnExit");
    QTest::addColumn<bool>("saved");
    // Where the backups of each row go: one made in the same second as an earlier one of the
    // same name would replace it.
    QTest::addColumn<QString>("name");
    QTest::newRow("changes given up") << QString() << false << false << false << "GivenUp";
    QTest::newRow("saved on exit") << QString() << false << true << true << "SavedOnExit";
    QTest::newRow("locked") << "open" << true << true << false << "Locked";
    QTest::newRow("locked, given up") << "open" << true << false << false << "LockedGivenUp";
    // The lock protects only the configured project. Here the open project is a different one, so
    // it is saved and backed up as if nothing were locked.
    QTest::newRow("another project locked") << "other" << true << true << true << "OtherLocked";
    QTest::newRow("configured, not locked") << "open" << false << true << true << "Configured";
}

// The last steps once every question is answered: the open project becomes the last one
// opened; a locked project stays as it was, without a save or a backup; else the changes are
// saved where the user saves on exit, and what is still pending goes to a backup.
void tst_ShellController::finishExit()
{
    QFETCH(QString, configured);
    QFETCH(bool, locked);
    QFETCH(bool, saveOnExit);
    QFETCH(bool, saved);
    QFETCH(QString, name);
    const QString file = savedProject(name + QStringLiteral(".zelp"));
    QVERIFY(!file.isEmpty());
    // Taken before the exit so that a project which must not be saved can be compared byte for
    // byte, not just by its probe entry.
    const QByteArray before = readFile(file);
    m_s.config->setProjectPath(configured == "open" ? file
                               : configured == "other" ? path(QStringLiteral("Other.zelp"))
                                                       : QString());
    m_s.config->setProjectLocked(locked);
    m_peers.userSettings->setSaveOnExit(saveOnExit);
    // Makes the three possible contents distinct: "one" is in the file, "changed" is in memory,
    // and the exit decides which of the two the file holds afterwards.
    m_probe = "changed";
    m_s.projectManager->setShouldSave(true);
    // The backup folder is shared by the rows, so the new backup is found by taking these names
    // away from the list read afterwards.
    const QStringList backupsBefore = backups();

    // The expected rule: both the lock and the matching path are needed. Either one alone leads to
    // the ordinary save and backup.
    const bool lockedHere = locked && configured == "open";
    if (lockedHere)
        QTest::ignoreMessage(QtInfoMsg, "Project is locked and paths match; backup skipped");
    else
        QTest::ignoreMessage(QtInfoMsg, "Project is not locked or the paths don't match; making "
                                        "a backup/save if needed");
    // No window is passed, so there is no input field whose typed value would have to be taken
    // first.
    QVERIFY(m_shell->finishExit(nullptr));
    QCOMPARE(m_peers.osUserSettings->lastProjectPath(), file);
    QCOMPARE(readEntry(file, QStringLiteral("probe.json")),
             saved ? QByteArray("changed") : QByteArray("one"));
    if (!saved)
        QCOMPARE(readFile(file), before);
    QStringList made = backups();
    for (const QString &name : backupsBefore)
        made.removeOne(name);
    // What was still pending goes to a backup, saved or not.
    QCOMPARE(made.size(), lockedHere ? 0 : 1);
    if (!lockedHere) {
        // A backup is named after its project and a dot, for instance "GivenUp." with the rest
        // following.
        QVERIFY(made.first().startsWith(name + QLatin1Char('.')));
        const QString backup = QDir(m_s.projectManager->backupPath()).filePath(made.first());
        // The backup holds the changed state in the unsaved rows too, so changes given up at the
        // question can still be found there.
        QCOMPARE(readEntry(backup, QStringLiteral("probe.json")), QByteArray("changed"));
        QVERIFY(!m_s.projectManager->backupPending());
    }
}

// A final save that fails: the close is refused, the sequence starts over, and the project
// keeps its changes for the person to save elsewhere.
void tst_ShellController::failedSaveKeepsTheProgramRunning()
{
    // The directory "gone" is not created by this test, so the archive cannot be written and the
    // save fails.
    const QString unwritable = path(QStringLiteral("gone/Closing.zelp"));
    m_s.projectManager->setActiveProjectPath(unwritable);
    m_s.projectManager->setShouldSave(true);
    m_peers.userSettings->setSaveOnExit(true);
    QSignalSpy failed(m_s.projectManager, &ProjectManager::saveFailed);
    QSignalSpy exit(m_shell.get(), &ShellController::exitConfirmed);
    // With saving on exit and nothing running there is nothing to ask. The request is still
    // refused, but the exit is confirmed at once, and the close that follows does the saving.
    QVERIFY(!m_shell->closeRequested(nullptr));
    QCOMPARE(exit.size(), 1);
    QCOMPARE(m_shell->closeState(), ShellController::CloseUserConfirmedExit);

    QTest::ignoreMessage(QtInfoMsg, "Project is not locked or the paths don't match; making a "
                                    "backup/save if needed");
    // The message goes on with the path after the colon, so only its fixed beginning is matched.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^\\[project\\] An error occurred while trying to "
                                            "save to:"));
    QVERIFY(!m_shell->closeRequested(nullptr));
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), unwritable);
    // Back at the start, a later close request goes through the sequence again instead of taking
    // the old confirmation.
    QCOMPARE(m_shell->closeState(), ShellController::CloseInit);
    QVERIFY(m_s.projectManager->shouldSave());
    QVERIFY(!QFileInfo::exists(unwritable));
    // A backup still holds the changes.
    QVERIFY(!m_s.projectManager->backupPending());
    // The project manager is shared, so the path that cannot be written must not stay the active
    // one.
    m_s.projectManager->setActiveProjectPath(QString());
}

// A typed value its field refuses is not taken: the final save goes on with the value stored
// before, and the log says what was lost.
void tst_ShellController::refusedValueIsNotSaved()
{
    const QString file = savedProject(QStringLiteral("Refused.zelp"));
    QVERIFY(!file.isEmpty());
    m_peers.userSettings->setSaveOnExit(true);
    // Set after savedProject() has written "one", so finding "stored" in the file at the end shows
    // that the final save did go ahead.
    m_probe = "stored";
    m_s.projectManager->setShouldSave(true);
    QQmlComponent component(&m_engine);
    // The text is given in the source because the validator would refuse the x as a key stroke.
    // Set this way, the field holds a value its own validator does not accept.
    component.setData(R"(
        import QtQuick
        import QtQuick.Controls
        Window {
            width: 200
            height: 80
            visible: true
            TextField {
                objectName: "field"
                focus: true
                validator: IntValidator {}
                text: "12x"
            }
        })",
                      QUrl());
    std::unique_ptr<QObject> window(component.create());
    QVERIFY2(window, qPrintable(component.errorString()));
    auto *quickWindow = qobject_cast<QQuickWindow *>(window.get());
    QVERIFY(quickWindow);
    auto *field = window->findChild<QQuickItem *>(QStringLiteral("field"));
    QVERIFY(field);
    // An item has active focus only while its window is active, and activation takes time, so both
    // are requested and the result is waited for.
    quickWindow->requestActivate();
    field->forceActiveFocus();
    QTRY_VERIFY(field->hasActiveFocus());

    QTest::ignoreMessage(QtInfoMsg, "Project is not locked or the paths don't match; making a "
                                    "backup/save if needed");
    QTest::ignoreMessage(QtWarningMsg, "[project] A typed value was not taken: 12x");
    // With a window given, the focus is taken from the field before the save, which is the moment
    // a field hands over its value. The refused value holds up neither the save nor the close.
    QVERIFY(m_shell->finishExit(quickWindow));
    QVERIFY(!field->hasActiveFocus());
    QCOMPARE(readEntry(file, QStringLiteral("probe.json")), QByteArray("stored"));
    QVERIFY(!m_s.projectManager->shouldSave());
}

void tst_ShellController::fileFormatNotice_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("programVersion");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    // Read from the project, so the rows stay one above and one below when the format number goes
    // up.
    const int current = m_s.project->fileFormatVersionNew();
    QTest::newRow("too new") << current + 1 << "2.0.1" << "Project incompatibility detected"
                             << "The project was created by version 2.0.1 of ZEL. Please upgrade "
                                "ZEL to ensure full compatibility.";
    QTest::newRow("older") << current - 1 << "1.9.0" << "Project upgraded"
                           << "The project was created by version 1.9.0 of ZEL. It has been "
                              "upgraded to the current version of ZEL. Please note that once "
                              "saved, the project file has limited backwards compatibility with "
                              "earlier versions of ZEL.";
    // Format 1 with an empty program version: the notice then names 1.6.x/1.5.x instead of leaving
    // a gap in the sentence.
    QTest::newRow("older, no program version")
            << 1 << "" << "Project upgraded"
            << "The project was created by version 1.6.x/1.5.x of ZEL. It has been upgraded to "
               "the current version of ZEL. Please note that once saved, the project file has "
               "limited backwards compatibility with earlier versions of ZEL.";
    QTest::newRow("too new, no program version")
            << current + 5 << "" << "Project incompatibility detected"
            << "The project was created by version 1.6.x/1.5.x of ZEL. Please upgrade ZEL to "
               "ensure full compatibility.";
    // Empty title and text mean that no notice is expected.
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
    // The project singleton is shared, so the version and program version are put back even when a
    // check below fails; otherwise later tests would work on a project of the wrong format.
    const auto reset = qScopeGuard([this] {
        m_s.project->setFileFormatVersion(m_s.project->fileFormatVersionNew());
        m_s.project->setProgramVersion(QString());
    });
    QSignalSpy shown(m_shell.get(), &ShellController::noticeShown);
    const int current = m_s.project->fileFormatVersionNew();
    // The log line names the file's format first and the current one second: a file of format 6
    // under a current format 5 gives "Project file format 6 -> 5". No such line is announced for
    // the current format.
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
    // The rows fix the order of precedence: a configured project that is locked, then the command
    // line, then the last one opened. These paths are only compared, so no such files are needed.
    QTest::newRow("locked beats all") << "/plant/locked.zelp" << true << "/cmd.zelp"
                                      << "/last.zelp" << "/plant/locked.zelp" << configFrom;
    QTest::newRow("configured, not locked") << "/plant/locked.zelp" << false << "/cmd.zelp"
                                            << "/last.zelp" << "/cmd.zelp" << lineFrom;
    // A lock without a path has nothing to open and must not block the command line.
    QTest::newRow("locked without a path") << "" << true << "/cmd.zelp" << "/last.zelp"
                                           << "/cmd.zelp" << lineFrom;
    QTest::newRow("command line beats the last") << "" << false << "/cmd.zelp" << "/last.zelp"
                                                 << "/cmd.zelp" << lineFrom;
    // An unlocked configured path is passed over even when the command line is empty, and the last
    // project wins.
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
    // A second argument is added to show that only the first one is taken as the project.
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
            // The archive gets "first", then m_probe goes back to "one", so what is in the file
            // differs from the project in memory.
            m_probe = "first";
            QVERIFY(!savedProject(last).isEmpty());
            m_probe = "one";
        } else {
            // The file object is closed at the end of this block, so the text is on disk before
            // the controller tries to open it.
            QFile text(path(last));
            QVERIFY(text.open(QIODevice::WriteOnly) && text.write("not a project\n") > 0);
        }
        m_peers.osUserSettings->setLastProjectPath(path(last));
        // savedProject() left its project open. A new one without a path replaces it, so the
        // active path checked at the end can only come from openFirstProject().
        QVERIFY(m_s.projectManager->createNewProject());
        m_s.projectManager->setActiveProjectPath(QString());
    }
    // The spies are made after the preparation, which creates a project itself, so they count only
    // what openFirstProject() does.
    QSignalSpy loaded(m_s.projectManager, &ProjectManager::projectLoaded);
    QSignalSpy created(m_s.projectManager, &ProjectManager::newProject);
    QSignalSpy loadFailed(m_s.projectManager, &ProjectManager::loadFailed);
    if (!last.isEmpty()) {
        QTest::ignoreMessage(QtInfoMsg, "Loading last opened project");
        QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("Project path: ") + path(last)));
    }
    if (!last.isEmpty() && !opens)
        QTest::ignoreMessage(QtInfoMsg, "Failed to load project, creating a new project");
    QVERIFY(!m_shell->firstProjectOpened());
    QSignalSpy opened(m_shell.get(), &ShellController::firstProjectOpenedChanged);
    m_shell->openFirstProject();
    QCOMPARE(opened.size(), 1);
    // For loaded, created and failed the rows give 1, 0, 0 for an archive, 0, 1, 1 for a file that
    // does not open, and 0, 1, 0 where no project was chosen.
    QCOMPARE(loaded.size(), opens ? 1 : 0);
    QCOMPARE(created.size(), opens ? 0 : 1);
    QCOMPARE(loadFailed.size(), !last.isEmpty() && !opens ? 1 : 0);
    if (!loadFailed.isEmpty())
        QVERIFY(loadFailed.at(0).at(1).toString().startsWith(
                QStringLiteral("The file %1 is not a project archive: ").arg(path(last))));
    // After a failed load the new project has no path, so a later save cannot overwrite the file
    // that would not open.
    QCOMPARE(m_s.projectManager->activeProjectPath(), opens ? path(last) : QString());
    QVERIFY(m_shell->firstProjectOpened());
    // Only once: a second call (the window's first frame after the fallback) opens nothing.
    m_shell->openFirstProject();
    // Exactly one project came up over both calls, either loaded or created.
    QCOMPARE(loaded.size() + created.size(), 1);
}

int main(int argc, char **argv)
{
    // The test class takes the engine and the start-up singletons in its constructor, so
    // QTEST_MAIN, which creates the test object without arguments, cannot run it.
    return ztest::runOverTheProgramsEngine<tst_ShellController>(argc, argv, s_home, false);
}

#include "tst_shellcontroller.moc"
