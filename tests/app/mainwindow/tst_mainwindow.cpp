// The main window as the program starts it: runMainProgram loads the real main document with
// every singleton, and the cases run on its event loop once the window is up. HOME and the XDG
// folders lie in a temporary folder whose machine configuration names a memory login provider.

#include "../inprogramtest.h"
#include "../otherxclient.h"
#include "../pixelsupport.h"
#include "../steppedmonotonicclock.h"
#include "../windowitems.h"

#include "app/core/accounts/accountmanager.h"
#include "app/core/settings/config.h"
#include "app/core/accounts/memoryloginprovider.h"
#include "app/core/settings/osusersettings.h"
#include "app/core/project/project.h"
#include "app/core/project/projectmanager.h"
#include "app/core/accounts/roleproxy.h"
#include "app/core/project/userconfiguration.h"
#include "app/core/accounts/userproxy.h"
#include "app/core/settings/usersettings.h"
#include "app/core/project/zipstorage.h"
#include "app/main/shellcontroller.h"
#include "app/main/startup.h"
#include "zel/automation/processmanager.h"
#include "zel/automation/program.h"
#include "zel/core/control/controller.h"
#include "zel/core/param/context.h"
#include "zel/core/param/devicetree.h"
#include "zel/core/param/parameter.h"
#include "zel/core/units/units.h"
#include "zel/drivers/db/dbconnection.h"
#include "zel/drivers/kern/kerneoc.h"
#include "zel/drivers/soft/softpid.h"
#include "zel/history/historymanager.h"
#include "zel/platform/platformlinux.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/objectlistmodel.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/utils/confirmedfolders.h"
#include "zipcheck/zipcheck.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeySequence>
#include <QProcess>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQmlExpression>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

namespace {

using ptest::distance;
using ptest::sceneRect;

const QString Suffix = QStringLiteral(" - Orvane Tessel ZEL 1.14.21");

QTemporaryDir *s_home = nullptr;

// Set in the environment of a child run of this program: the child is the real program on the
// project file the variable names, and leaves through the menu's "Exit" once its window is up.
constexpr char kExitChildVariable[] = "ZEL_TEST_MENU_EXIT_CHILD";
// As above: the child is started on the file the variable names, which does not open; it ends
// with 0 once its window shows the message over a new project.
constexpr char kOpenFailureChildVariable[] = "ZEL_TEST_OPEN_FAILURE_CHILD";
// As above: the child is started on the file the variable names while the configuration locks
// another project; it makes a change, saves on exit, and leaves through "Exit".
constexpr char kLockedExitChildVariable[] = "ZEL_TEST_LOCKED_EXIT_CHILD";
// As above: the child opens its first project as soon as the window is loaded, before anything
// the window makes in the background is ready, and checks what the bottom panel was given.
constexpr char kEarlyProjectChildVariable[] = "ZEL_TEST_EARLY_PROJECT_CHILD";

// A project archive holding the given entries.
bool writeProject(const QString &path, const QList<QPair<QString, QByteArray>> &entries)
{
    Zip zip;
    if (!zip.open(path, Zip::WRITE))
        return false;
    for (const auto &[name, data] : entries)
        zip.write(name, data);
    return zip.close();
}

QByteArray readEntry(const QString &path, const QString &name)
{
    Zip zip;
    return zip.open(path, Zip::READ) ? zip.read(name) : QByteArray();
}

// QTest types whole texts into widgets only; a window takes them key by key.
void typeText(QWindow *window, const QString &text)
{
    for (const QChar c : text)
        QTest::keyClick(window, c.toLatin1());
}

// The platform with an idle time the test sets.
class IdlePlatform : public zel::PlatformLinux
{
public:
    double idleTime() override { return idle; }
    double idle = 0;
};

// This test program again, as the real program in `home` (its HOME and XDG folders there), told
// by `variable` what to do with `value`; whether it ended normally with exit code 0.
bool childEndsWell(const QTemporaryDir &home, const char *variable, const QString &value)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CONFIG_DIRS"), home.filePath(QStringLiteral("etc")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QString::fromLatin1(variable), value);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    return child.waitForFinished(60000) && child.exitStatus() == QProcess::NormalExit
            && child.exitCode() == 0;
}

} // namespace

class tst_MainWindow : public QObject
{
    Q_OBJECT

public:
    explicit tst_MainWindow(QQmlApplicationEngine &engine)
        : m_engine(engine)
    {
    }

private slots:
    void initTestCase();
    void typedLoginAtStart();
    void startScreenshot();
    void title();
    void lamps();
    void stopAndAbortMakeControllersSafe_data();
    void stopAndAbortMakeControllersSafe();
    void globalF8WhileAnotherClientHasFocus();
    void rightChangeFallsBackToTheFirstTab();
    void hardwareTabAndRoleChange();
    void saveAndReopenKeepsEveryEntry();
    void colleaguesLogFolderWaitsForConfirmation();
    void colleaguesDatabaseFileWaitsForConfirmation();
    void versionDialogs_data();
    void versionDialogs();
    void brokenEntries_data();
    void brokenEntries();
    void searchShortcut();
    void menuShortcutsBeforeTheMenuOpens_data();
    void menuShortcutsBeforeTheMenuOpens();
    void menuMadeOnFirstOpening();
    void debugConsoleMadeOnFirstOpening();
    void preferencesScreenshots_data();
    void preferencesScreenshots();
    void menuSaveFailuresAreShown();
    void saveAsTypedName_data();
    void saveAsTypedName();
    void saveDialogRefusals();
    void keysBelongToTheDialogInFront_data();
    void keysBelongToTheDialogInFront();
    void narrowWindowKeepsItsHeader();
    void menuSaveKeepsUnreadEntries();
    void openFailuresAreShown_data();
    void openFailuresAreShown();
    void startOnAFileThatDoesNotOpen();
    void bottomPanelPlacedWhenTheProjectOpensFirst();
    void recentProjectsStoredAtExit();
    void lockedProjectClosesWithoutASave();
    void idleLogout();
    void debugToolsNeedTheRightToGrantPrivileges();
    void dashboardResizeAsksBeforeClosing();
    void closeSequence();

private:
    template<typename T> T *singleton(const char *uri, const char *name)
    {
        return zel::QmlSingletonStack::get(&m_engine)->instance<T>(uri, name);
    }
    // Items are found through the item tree: delegates and popup content have no QObject
    // parent inside the window.
    // The header's STOP and ABORT stand in popups above the dialogs, after the pages in the item
    // tree, where the program editor has a stop button of its own.
    QQuickItem *item(const char *name) const
    {
        if (QQuickItem *plant = findItem(m_window->contentItem(), name, "EmergencyStopButton"))
            return plant;
        return findItem(m_window->contentItem(), name);
    }
    // A closed popup takes its content out of the window.
    bool shown(const char *name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }
    static QQuickItem *findItem(QQuickItem *root, const char *name, const char *type = "")
    {
        return ztest::findItem(root, name, type);
    }
    // The dialogs open on the window, by title.
    QList<QObject *> openDialogs() const;
    QObject *onlyDialog() const;
    void newProject();
    void withoutIdleAndAbortPrograms();
    // A file `name` of the test's home, removed, as the project's path: where a save goes.
    QString saveTarget(const QString &name)
    {
        const QString saved = s_home->filePath(name);
        QFile::remove(saved);
        m_projects->setActiveProjectPath(saved);
        return saved;
    }
    // "operator" logged in with the rights to edit programs and dashboards, until the returned
    // guard takes them back and leaves full screen.
    auto editingOperator()
    {
        m_accounts->activeUser()->setName(QStringLiteral("operator"));
        RoleProxy *role = m_accounts->activeRole();
        role->setEditPrograms(true);
        role->setEditDashboard(true);
        return qScopeGuard([this, role] {
            role->setEditPrograms(false);
            role->setEditDashboard(false);
            m_project->setFullScreen(false);
        });
    }
    // The login popup, once it is open.
    QObject *loginPopup() const;
    void closeLoginPopup();

    // Opens the save dialog of a menu entry ("saveProjectAsAction", "saveCopyAction") and
    // returns it once its name field has the focus.
    QObject *openSaveDialog(const char *action);
    static QQuickItem *dialogItem(QObject *dialog, const char *name);
    QString documents() const;

    QQmlApplicationEngine &m_engine;
    QQuickWindow *m_window = nullptr;
    ProjectManager *m_projects = nullptr;
    Project *m_project = nullptr;
    AccountManager *m_accounts = nullptr;
};

QList<QObject *> tst_MainWindow::openDialogs() const
{
    return ztest::openDialogs(m_window);
}

QObject *tst_MainWindow::onlyDialog() const
{
    const QList<QObject *> dialogs = openDialogs();
    return dialogs.size() == 1 ? dialogs.first() : nullptr;
}

QObject *tst_MainWindow::loginPopup() const
{
    const QList<QObject *> dialogs = openDialogs();
    for (QObject *dialog : dialogs) {
        if (dialog->property("title").toString() == QLatin1String("Login"))
            return dialog;
    }
    return nullptr;
}

// The cases that follow the login ones want the window to themselves.
void tst_MainWindow::closeLoginPopup()
{
    QObject *popup = nullptr;
    QTRY_VERIFY((popup = loginPopup()));
    QMetaObject::invokeMethod(popup, "close");
    QTRY_VERIFY(openDialogs().isEmpty());
}

// STOP and ABORT run the idle and abort programs where a project has them (a new project
// does) and make the controllers safe only without; the tests of the safe state take them out.
void tst_MainWindow::withoutIdleAndAbortPrograms()
{
    auto *programs = singleton<zel::ProcessManager>("zel.automation", "Programs");
    programs->setIdleProgram(nullptr);
    programs->setAbortProgram(nullptr);
}

void tst_MainWindow::newProject()
{
    m_projects->setShouldSave(false);
    QVERIFY(m_projects->createNewProject());
    m_projects->setActiveProjectPath(QString());
    // A new project starts its initialise program; the tests begin once it has ended.
    auto *programs = singleton<zel::ProcessManager>("zel.automation", "Programs");
    QTRY_COMPARE(programs->runningPrograms(), 0);
}

void tst_MainWindow::initTestCase()
{
    QCOMPARE(m_engine.rootObjects().size(), 1);
    m_window = qobject_cast<QQuickWindow *>(m_engine.rootObjects().first());
    QVERIFY(m_window);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_projects = singleton<ProjectManager>("app.core", "ProjectManager");
    m_project = singleton<Project>("app.core", "Project");
    m_accounts = singleton<AccountManager>("app.core", "AccountManager");
    // The configuration named one login provider; nobody is logged in.
    QCOMPARE(m_accounts->loginProviders()->rowCount(), 1);
    QCOMPARE(m_window->width(), 1280);
    QCOMPARE(m_window->height(), 800);
}

// The configuration names a login provider and nobody is logged in: the popup is up from the
// start. A wrong password is refused in red (screenshots/login.png); the right one logs in, and a
// logout brings the popup back, this time without trying to log in by itself.
void tst_MainWindow::typedLoginAtStart()
{
    auto *provider = qobject_cast<MemoryLoginProvider *>(m_accounts->loginProviders()->get(0));
    QVERIFY(provider);
    auto *role = new RoleProxy;
    role->setName(QStringLiteral("shift"));
    role->setManualControl(true);
    QVERIFY(provider->addRole(role->clone()).result().ok);
    QVERIFY(provider->storeRole(role).result().ok);
    auto *user = new UserProxy;
    user->setName(QStringLiteral("operator"));
    user->setPassword(QStringLiteral("Plant-42"));
    user->setRole(QStringLiteral("shift"));
    QVERIFY(provider->addUser(user).result().ok);
    ztest::SteppedMonotonicClock clock;

    QObject *popup = nullptr;
    QTRY_VERIFY((popup = loginPopup()));
    QCOMPARE(openDialogs().size(), 1);
    QCOMPARE(popup->property("firstShowing").toBool(), true);
    QCOMPARE(m_window->property("loginFirstShow").toBool(), false);
    QQuickItem *userField = item("loginUserField");
    QQuickItem *password = item("loginPasswordField");
    QQuickItem *message = item("invalidPasswordMessage");
    QVERIFY(userField && password && message);
    m_window->requestActivate();
    QTRY_VERIFY(m_window->isActive());

    // The user field holds the last user of this account ("admin" on a fresh one).
    QTest::mouseClick(m_window, Qt::LeftButton, {}, sceneRect(userField).center());
    QTRY_VERIFY(userField->hasActiveFocus());
    QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
    typeText(m_window, QStringLiteral("operator"));
    QTest::keyClick(m_window, Qt::Key_Return);
    QVERIFY(password->hasActiveFocus());
    typeText(m_window, QStringLiteral("plant-42"));
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(message->isVisible(), 10000);
    QCOMPARE(password->property("text").toString(), QString());
    QCOMPARE(m_accounts->activeUser()->name(), QString());
    auto *osUserSettings = singleton<OsUserSettings>("app.core", "OsUserSettings");
    QCOMPARE(osUserSettings->lastUserName(), QStringLiteral("operator"));

    QImage image;
    const QRect messageRect = sceneRect(message);
    const auto reddest = [&] {
        return ptest::strongestInk(image, messageRect, image.pixel(messageRect.topLeft()));
    };
    QTRY_VERIFY((image = m_window->grabWindow(), qRed(reddest()) > 150
                 && qGreen(reddest()) < 90 && qBlue(reddest()) < 90));
    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
    QVERIFY(image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/login.png")));
    // The popup stands in the middle of the window.
    const QRect popupRect = sceneRect(popup->property("contentItem").value<QQuickItem *>());
    QVERIFY(qAbs(popupRect.center().x() - m_window->width() / 2) < 10);
    // Fields and message keep inside it, the message above the button.
    QVERIFY(popupRect.contains(sceneRect(password)));
    QVERIFY(popupRect.contains(sceneRect(message)));
    QVERIFY(sceneRect(message).bottom() < sceneRect(item("loginButton")).top());

    // Within a second of the failure even the right password is refused unchecked, the wait
    // shown in place of the message; once the second has passed it is taken.
    QCOMPARE(message->property("text").toString(),
             QStringLiteral("Invalid user or password, please try again."));
    typeText(m_window, QStringLiteral("Plant-42"));
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_COMPARE(message->property("text").toString(),
                 QStringLiteral("Too many failed logins: try again in 1 s."));
    QVERIFY(message->isVisible());
    QCOMPARE(password->property("text").toString(), QString());
    QCOMPARE(m_accounts->activeUser()->name(), QString());
    clock.pass(1);
    typeText(m_window, QStringLiteral("Plant-42"));
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(m_accounts->activeUser()->name(), QStringLiteral("operator"), 10000);
    QTRY_VERIFY(openDialogs().isEmpty());
    QCOMPARE(m_accounts->activeRole()->name(), QStringLiteral("shift"));
    QVERIFY(m_window->title().contains(QStringLiteral(" (operator)")));

    m_accounts->logout();
    QTRY_VERIFY((popup = loginPopup()));
    QCOMPARE(popup->property("firstShowing").toBool(), false);
    closeLoginPopup();
}

void tst_MainWindow::startScreenshot()
{
    auto *context = singleton<zel::Context>("zel.core", "Context");
    context->setReady(true);
    QQuickItem *stop = item("stopButton");
    QQuickItem *abort = item("abortButton");
    QQuickItem *ready = findItem(item("lampREADY"), "indicator");
    QVERIFY(stop && abort && ready);
    QTRY_VERIFY(ready->property("active").toBool());

    QImage image;
    // Probes just inside the left edge of each button, clear of the rounded corners and text.
    const auto fill = [&](QQuickItem *button) {
        const QRect r = sceneRect(button);
        return image.pixel(r.left() + 3, r.center().y());
    };
    QTRY_VERIFY((image = m_window->grabWindow(),
                 distance(image.pixel(sceneRect(ready).center()), qRgb(0, 128, 0)) < 30));
    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
    QVERIFY(image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/mainwindow-start.png")));
    QVERIFY2(distance(fill(stop), qRgb(255, 165, 0)) < 30,
             qPrintable(QColor(fill(stop)).name()));
    QVERIFY2(distance(fill(abort), qRgb(255, 0, 0)) < 30,
             qPrintable(QColor(fill(abort)).name()));
    // The ABORT button, in its popup above the dialogs, covers its place in the header.
    QCOMPARE(sceneRect(abort), sceneRect(item("abortPlace")));
    // The tab bar, left out of the frames under the loading cover, is drawn once it has gone:
    // its dark strip below the buttons, where the light page would show without it.
    QQuickItem *tabs = item("tabBar");
    QVERIFY(tabs);
    const QRect bar = sceneRect(tabs);
    const QRgb below = image.pixel(bar.center().x(), bar.bottom() - 3);
    QVERIFY2(qGray(below) < 128, qPrintable(QColor(below).name()));
}

void tst_MainWindow::title()
{
    newProject();
    QCOMPARE(m_window->title(), "New Project ()" + Suffix);
    m_projects->setShouldSave(true);
    QCOMPARE(m_window->title(), "New Project* ()" + Suffix);
    m_accounts->activeUser()->setName(QStringLiteral("operator"));
    m_projects->setActiveProjectPath(QStringLiteral("/plant/reactor.zelp"));
    QCOMPARE(m_window->title(), "/plant/reactor.zelp* (operator)" + Suffix);
    m_accounts->activeUser()->setName(QString());
    newProject();
    QCOMPARE(m_window->title(), "New Project ()" + Suffix);
    // Nobody logged in again: the login popup came back.
    closeLoginPopup();
}

void tst_MainWindow::lamps()
{
    auto *context = singleton<zel::Context>("zel.core", "Context");
    const auto lamp = [&](const char *name) {
        return findItem(item(name), "indicator");
    };
    context->setReady(false);
    QVERIFY(!lamp("lampREADY")->property("active").toBool());
    context->setReady(true);
    QVERIFY(lamp("lampREADY")->property("active").toBool());
    // Nothing runs once the start-up program that readiness starts has ended: the plant waits
    // for the operator.
    QTRY_VERIFY(lamp("lampIDLE")->property("active").toBool());
    QVERIFY(!lamp("lampAUTO")->property("active").toBool());
    QVERIFY(!lamp("lampMANUAL")->property("active").toBool());
    QCOMPARE(lamp("lampERROR")->property("activeColor").value<QColor>(), QColor(Qt::red));

    // A balance that is not connected: a warning while it is optional, an error once required.
    QVERIFY(!lamp("lampWARNING")->property("active").toBool());
    QPointer<zel::KernEoc> balance = new zel::KernEoc(nullptr, context);
    const auto removeBalance = qScopeGuard([&balance] { delete balance.data(); });
    balance->setObjectName(QStringLiteral("Balance"));
    QTRY_VERIFY(lamp("lampWARNING")->property("active").toBool());
    QCOMPARE(lamp("lampWARNING")->property("activeColor").value<QColor>(), QColor("orange"));
    QCOMPARE(item("lampWARNING")->property("modelData").toMap().value("tip").toString(),
             QStringLiteral("Not connected: Balance"));
    QVERIFY(context->ready());
    QVERIFY(!lamp("lampERROR")->property("active").toBool());
    balance->setReadyRequirement(zel::Device::Required);
    QTRY_VERIFY(lamp("lampERROR")->property("active").toBool());
    QVERIFY(!lamp("lampWARNING")->property("active").toBool());
    balance->setReadyRequirement(zel::Device::Optional);
    QTRY_VERIFY(lamp("lampWARNING")->property("active").toBool());
    delete balance;
    QTRY_VERIFY(!lamp("lampWARNING")->property("active").toBool());
    QTRY_VERIFY(context->ready());
}

void tst_MainWindow::stopAndAbortMakeControllersSafe_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("STOP clicked") << "stopButton";
    QTest::newRow("ABORT clicked") << "abortButton";
    QTest::newRow("F4") << "F4";
    QTest::newRow("F8") << "F8";
}

void tst_MainWindow::stopAndAbortMakeControllersSafe()
{
    withoutIdleAndAbortPrograms();
    QFETCH(QString, how);
    auto *context = singleton<zel::Context>("zel.core", "Context");
    zel::SoftPIDController pid { nullptr, context };
    pid.controller()->setState(zel::Controller::Setpoint);
    QVERIFY(pid.controller()->enabled());
    m_window->requestActivate();
    QTRY_VERIFY(m_window->isActive());

    if (how.endsWith(QLatin1String("Button"))) {
        QQuickItem *button = item(how.toLatin1().constData());
        QVERIFY(button && button->isVisible());
        QTest::mouseClick(button->window(), Qt::LeftButton, {}, sceneRect(button).center());
    } else {
        QTest::keyClick(m_window, how == QLatin1String("F4") ? Qt::Key_F4 : Qt::Key_F8);
    }
    QTRY_COMPARE(pid.controller()->state(), zel::Controller::Safe);

    // Switched off in the project, the button and its key go.
    pid.controller()->setState(zel::Controller::Setpoint);
    const bool stop = how == QLatin1String("stopButton") || how == QLatin1String("F4");
    stop ? m_project->setStopEnabled(false) : m_project->setAbortEnabled(false);
    QVERIFY(!shown(stop ? "stopButton" : "abortButton"));
    QTest::keyClick(m_window, stop ? Qt::Key_F4 : Qt::Key_F8);
    QCOMPARE(pid.controller()->state(), zel::Controller::Setpoint);
    stop ? m_project->setStopEnabled(true) : m_project->setAbortEnabled(true);
    QTRY_VERIFY(shown(stop ? "stopButton" : "abortButton"));
}

// The system-wide F8 aborts while another program has the keyboard and even while the project
// has switched the ABORT button and the window's own F8 off.
void tst_MainWindow::globalF8WhileAnotherClientHasFocus()
{
    withoutIdleAndAbortPrograms();
    auto *context = singleton<zel::Context>("zel.core", "Context");
    zel::SoftPIDController pid { nullptr, context };
    pid.controller()->setState(zel::Controller::Setpoint);
    m_project->setAbortEnabled(false);

    xtest::OtherClient other;
    QVERIFY(other.ok());
    const xcb_window_t focus = other.focusOwnWindow();
    QCOMPARE(other.focus(), focus);
    QTRY_VERIFY(!m_window->isActive());
    other.press(xtest::keysymF8);
    QTRY_COMPARE(pid.controller()->state(), zel::Controller::Safe);
    m_project->setAbortEnabled(true);
}

void tst_MainWindow::rightChangeFallsBackToTheFirstTab()
{
    RoleProxy *role = m_accounts->activeRole();
    QQuickItem *pages = item("pageStack");
    QCOMPARE(pages->property("currentIndex").toInt(), 0);
    // Without rights only Dashboard and Flowsheet can be chosen.
    m_window->requestActivate();
    QTRY_VERIFY(m_window->isActive());
    QTest::keyClick(m_window, Qt::Key_H, Qt::AltModifier);
    QCOMPARE(pages->property("currentIndex").toInt(), 0);
    QTest::keyClick(m_window, Qt::Key_F, Qt::AltModifier);
    QCOMPARE(pages->property("currentIndex").toInt(), 1);

    role->setHardwareConfiguration(true);
    role->setEditPrograms(true);
    QTest::keyClick(m_window, Qt::Key_H, Qt::AltModifier);
    QCOMPARE(pages->property("currentIndex").toInt(), 5);
    QQuickItem *hardwarePage = pages->childItems().at(5);
    QVERIFY(hardwarePage->isEnabled());

    // Losing a right that another shown tab does not need keeps that tab.
    role->setEditPrograms(false);
    QCOMPARE(pages->property("currentIndex").toInt(), 5);
    role->setHardwareConfiguration(false);
    QCOMPARE(pages->property("currentIndex").toInt(), 0);
    QVERIFY(!hardwarePage->isEnabled());
}

// The hardware page's editor is built at its first showing (screenshots/hardware.png) and kept
// when a role change hides the tab; pages nobody has opened build nothing.
void tst_MainWindow::hardwareTabAndRoleChange()
{
    newProject();
    RoleProxy *role = m_accounts->activeRole();
    QQuickItem *pages = item("pageStack");
    QQuickItem *tabBar = item("tabBar");
    QVERIFY(pages && tabBar);
    // The tab bar's buttons sit inside its scroll view.
    std::function<QQuickItem *(QQuickItem *, int)> findButton = [&](QQuickItem *root, int index) {
        const QList<QQuickItem *> children = root->childItems();
        for (QQuickItem *child : children) {
            if (child->inherits("QQuickAbstractButton") && child->property("index").toInt() == index)
                return child;
            if (QQuickItem *found = findButton(child, index))
                return found;
        }
        return static_cast<QQuickItem *>(nullptr);
    };
    const auto tabButton = [&](int index) { return findButton(tabBar, index); };
    QVERIFY(tabButton(5));
    QQuickItem *triggersContent = item("triggersContent");
    QVERIFY(triggersContent);
    QVERIFY(!triggersContent->property("active").toBool());

    auto *deviceTree = singleton<zel::DeviceTree>("zel.core", "DeviceTree");
    auto *json = singleton<zel::JsonContext>("zel.serialize", "JsonContext");
    json->fromJson(deviceTree, QJsonDocument::fromJson(R"({"deviceTree": [
                       {"@type": "zel::Parameter", "name": "TI101"},
                       {"@type": "zel::Parameter", "name": "PI102"}]})").object());
    QCOMPARE(deviceTree->deviceTree()->rowCount(), 2);

    role->setHardwareConfiguration(true);
    QVERIFY(tabButton(5)->isVisible());
    m_window->requestActivate();
    QTRY_VERIFY(m_window->isActive());
    QTest::keyClick(m_window, Qt::Key_H, Qt::AltModifier);
    QCOMPARE(pages->property("currentIndex").toInt(), 5);
    QQuickItem *content = item("hardwareContent");
    QVERIFY(content);
    QTRY_VERIFY(content->property("item").value<QQuickItem *>());
    auto *editor = content->property("item").value<QQuickItem *>();
    QQuickItem *add = findItem(editor, "listEditorAddButton");
    QVERIFY(add);
    QCOMPARE(add->property("text").toString(), QStringLiteral("Add Device or Parameter"));
    QList<QQuickItem *> rows;
    std::function<void(QQuickItem *)> collect = [&](QQuickItem *root) {
        if (root->objectName() == QLatin1String("listEditorSlot"))
            rows.append(root);
        const QList<QQuickItem *> children = root->childItems();
        for (QQuickItem *child : children)
            collect(child);
    };
    collect(editor);
    QCOMPARE(rows.size(), 2);
    for (QQuickItem *row : std::as_const(rows))
        QTRY_VERIFY(row->property("item").value<QQuickItem *>());
    // The demo's first entry is a parameter: its own row shows its name.
    QTRY_VERIFY(findItem(rows.first(), "parameterName")
                && findItem(rows.first(), "parameterName")->property("text").toString()
                           == QStringLiteral("TI101"));

    QImage image;
    QTRY_VERIFY((image = m_window->grabWindow(), !image.isNull()));
    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
    QVERIFY(image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/hardware.png")));
    QVERIFY(QRectF(QPointF(), m_window->size()).contains(sceneRect(add)));

    // A role without the right hides the tab and leaves its page; the editor stays built.
    role->setHardwareConfiguration(false);
    QVERIFY(!tabButton(5)->isVisible());
    QCOMPARE(pages->property("currentIndex").toInt(), 0);
    QVERIFY(content->property("active").toBool());
    QCOMPARE(content->property("item").value<QQuickItem *>(), editor);
    QTest::keyClick(m_window, Qt::Key_H, Qt::AltModifier);
    QCOMPARE(pages->property("currentIndex").toInt(), 0);

    // The right back: the same editor shows again, not a new one.
    role->setHardwareConfiguration(true);
    QTest::keyClick(m_window, Qt::Key_H, Qt::AltModifier);
    QCOMPARE(pages->property("currentIndex").toInt(), 5);
    QCOMPARE(content->property("item").value<QQuickItem *>(), editor);
    role->setHardwareConfiguration(false);
    QVERIFY(!triggersContent->property("active").toBool());
    newProject();
}

void tst_MainWindow::saveAndReopenKeepsEveryEntry()
{
    newProject();
    auto *context = singleton<zel::Context>("zel.core", "Context");
    auto *json = singleton<zel::JsonContext>("zel.serialize", "JsonContext");
    auto *deviceTree = singleton<zel::DeviceTree>("zel.core", "DeviceTree");
    auto *userConfiguration = singleton<UserConfiguration>("app.core", "UserConfiguration");
    auto *programs = singleton<zel::ProcessManager>("zel.automation", "Programs");
    auto *history = singleton<zel::HistoryManager>("zel.history", "HistoryManager");
    auto *units = singleton<zel::Units>("zel.core", "Units");
    auto *flowSheet = singleton<QObject>("app.flowsheet", "FlowSheet");
    QVERIFY(flowSheet);

    m_project->setDescription(QStringLiteral("Pilot reactor"));
    QVERIFY(QMetaObject::invokeMethod(flowSheet, "createNewSheet",
                                      Q_ARG(QString, QStringLiteral("Reactor"))));
    history->setDefaultLogInterval(7);
    units->setDisplayUnitMap(QStringLiteral("{\"Temperature\": \"degC\"}"));
    programs->newProgram()->setName(QStringLiteral("Heat up"));
    auto *heater = new zel::Parameter(deviceTree, context);
    heater->setName(QStringLiteral("Heater"));
    deviceTree->deviceTree()->append(heater);
    auto *yield = new zel::Parameter(userConfiguration, context);
    yield->setName(QStringLiteral("Yield"));
    userConfiguration->deviceTree()->append(yield);

    const QList<QObject *> owners = { m_project,  units,      history,          programs,
                                      deviceTree, userConfiguration, flowSheet };
    QList<QJsonValue> before;
    for (QObject *owner : owners)
        before.append(json->toJson(owner));

    const QString path = s_home->filePath(QStringLiteral("Pilot.zelp"));
    QVERIFY(m_projects->saveProjectToZip(path));
    for (const char *entry : { "project.json", "units.json", "historymanager.json",
                               "programs.json", "context.json", "userconfig.json",
                               "flowsheetV2.json" }) {
        QVERIFY2(!readEntry(path, QLatin1String(entry)).isEmpty(), entry);
    }
    QCOMPARE(QJsonDocument::fromJson(readEntry(path, QStringLiteral("project.json")))
                     .object()
                     .value(QStringLiteral("fileFormatVersion"))
                     .toInt(),
             m_project->fileFormatVersionNew());

    newProject();
    QCOMPARE(m_project->description(), QString());
    QCOMPARE(deviceTree->deviceTree()->rowCount(), 0);
    QCOMPARE(userConfiguration->deviceTree()->rowCount(), 0);
    // A new project holds Program1 and the four special programs.
    QCOMPARE(programs->programs()->rowCount(), 5);

    QTest::ignoreMessage(QtInfoMsg, "[project] loading...");
    QTest::ignoreMessage(QtInfoMsg, "[project] ...done");
    QCOMPARE(m_projects->loadProjectFromZip(path), ProjectManager::LoadOk);
    for (int i = 0; i < owners.size(); ++i)
        QCOMPARE(json->toJson(owners.at(i)), before.at(i));
    // The new project's page and the added one.
    auto *pages = flowSheet->property("allSheetSpaces").value<zel::ObjectListModel *>();
    QVERIFY(pages);
    QCOMPARE(pages->length(), 2);
    QVERIFY(openDialogs().isEmpty());
    QCOMPARE(m_window->title(), path + " ()" + Suffix);
    newProject();
}

// A colleague's project names a log folder outside the documents folder: the window's messages
// say so and logs go to the documents folder until the person takes the folder; taken, it is
// remembered for that project file and used at once when the file is opened again, but not for
// another file that names the same folder.
void tst_MainWindow::colleaguesLogFolderWaitsForConfirmation()
{
    newProject();
    auto *history = singleton<zel::HistoryManager>("zel.history", "HistoryManager");
    auto *settings = singleton<OsUserSettings>("app.core", "OsUserSettings");
    const QString folder = s_home->filePath(QStringLiteral("colleague/logs"));
    const QByteArray entry = QJsonDocument(QJsonObject { { "loggingPath", folder } }).toJson();
    const QString path = s_home->filePath(QStringLiteral("Colleague.zelp"));
    const QString other = s_home->filePath(QStringLiteral("Other.zelp"));
    QVERIFY(writeProject(path, { { "historymanager.json", entry } }));
    QVERIFY(writeProject(other, { { "historymanager.json", entry } }));
    const QRegularExpression outside(QStringLiteral("^\\[history\\] .* %1 lies outside your "
                                                    "documents folder; logs and reports go to %2 ")
                                             .arg(QRegularExpression::escape(folder),
                                                  QRegularExpression::escape(documents())));

    QTest::ignoreMessage(QtWarningMsg, outside);
    QCOMPARE(m_projects->loadProjectFromZip(path), ProjectManager::LoadOk);
    QCOMPARE(history->loggingPath(), folder);
    QCOMPARE(history->effectiveLogDirectory(), documents());
    QVERIFY(history->loggingPathConfirmable());
    QVERIFY(history->confirmLoggingPath());
    QCOMPARE(settings->confirmedFolders().value(path).toStringList(), QStringList { folder });
    QCOMPARE(history->effectiveLogDirectory(), folder);
    // The person's choice is no change of the project.
    QVERIFY(!m_projects->shouldSave());

    QTest::ignoreMessage(QtWarningMsg, outside);
    QCOMPARE(m_projects->loadProjectFromZip(other), ProjectManager::LoadOk);
    QCOMPARE(history->effectiveReportDirectory(), documents());

    QTest::failOnWarning(QRegularExpression(QStringLiteral("^\\[history\\]")));
    QCOMPARE(m_projects->loadProjectFromZip(path), ProjectManager::LoadOk);
    QCOMPARE(history->effectiveReportDirectory(), folder);
    QCOMPARE(history->loggingPathNote(), QString());
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(openDialogs().isEmpty());
    newProject();
}

// A colleague's project keeps its SQLite file outside the documents folder: it opens once the
// person took its folder, remembered for that project file, and at once when it is opened again.
void tst_MainWindow::colleaguesDatabaseFileWaitsForConfirmation()
{
    newProject();
    auto *settings = singleton<OsUserSettings>("app.core", "OsUserSettings");
    auto *deviceTree = singleton<zel::DeviceTree>("zel.core", "DeviceTree");
    const QString folder = s_home->filePath(QStringLiteral("colleague/data"));
    QVERIFY(QDir().mkpath(folder));
    const QString file = QDir(folder).filePath(QStringLiteral("lab.db"));
    const QByteArray context = QJsonDocument(QJsonObject {
            { "deviceTree", QJsonArray { QJsonObject { { "@type", "zel::DbConnection" },
                                                       { "objectName", "Lab" },
                                                       { "type", "QSQLITE" },
                                                       { "database", file } } } } })
                                       .toJson();
    const QString path = s_home->filePath(QStringLiteral("ColleagueDb.zelp"));
    QVERIFY(writeProject(path, { { "context.json", context } }));
    auto connection = [&] {
        const QList<zel::DbConnection *> found = deviceTree->findChildren<zel::DbConnection *>();
        return found.size() == 1 ? found.first() : nullptr;
    };

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral(
                                 "^\\[db\\] Connection \"Lab\" is not opened: the SQLite file %1 ")
                                                    .arg(QRegularExpression::escape(file))));
    QCOMPARE(m_projects->loadProjectFromZip(path), ProjectManager::LoadOk);
    QVERIFY(connection());
    QCOMPARE(connection()->confirmableFolder(), folder);
    // Whatever the load queued has run: the refused connection opened nothing.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(!connection()->connected());
    QVERIFY(!QFileInfo::exists(file));

    // What the row's button does.
    zel::ConfirmedFolders::instance()->confirm(connection()->confirmableFolder());
    QCOMPARE(settings->confirmedFolders().value(path).toStringList(), QStringList { folder });
    QCOMPARE(connection()->refusal(), QString());
    QTRY_VERIFY(connection()->connected());
    QVERIFY(QFileInfo::exists(file));
    QVERIFY(!m_projects->shouldSave());

    newProject();
    QTest::failOnWarning(QRegularExpression(QStringLiteral("^\\[db\\]")));
    QCOMPARE(m_projects->loadProjectFromZip(path), ProjectManager::LoadOk);
    QVERIFY(connection());
    QCOMPARE(connection()->refusal(), QString());
    QTRY_VERIFY(connection()->connected());
    newProject();
}

void tst_MainWindow::versionDialogs_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("programVersion");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("newer") << 12 << "2.0.1" << "Project incompatibility detected"
                           << "The project was created by version 2.0.1 of ZEL. Please upgrade "
                              "ZEL to ensure full compatibility.";
    QTest::newRow("older") << 10 << "1.9.0" << "Project upgraded"
                           << "The project was created by version 1.9.0 of ZEL. It has been "
                              "upgraded to the current version of ZEL. Please note that once "
                              "saved, the project file has limited backwards compatibility with "
                              "earlier versions of ZEL.";
    QTest::newRow("older without program version")
            << 10 << "" << "Project upgraded"
            << "The project was created by version 1.6.x/1.5.x of ZEL. It has been upgraded to "
               "the current version of ZEL. Please note that once saved, the project file has "
               "limited backwards compatibility with earlier versions of ZEL.";
    QTest::newRow("current") << 11 << "1.14.21" << "" << "";
}

void tst_MainWindow::versionDialogs()
{
    QFETCH(int, version);
    QFETCH(QString, programVersion);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QJsonObject project { { "@type", "Project" },
                          { "description", "Old plant" },
                          { "fileFormatVersion", version },
                          { "programVersion", programVersion } };
    const QString path = s_home->filePath(QStringLiteral("v%1.zelp").arg(version));
    QVERIFY(writeProject(path, { { "project.json", QJsonDocument(project).toJson() } }));
    if (version != 11)
        QTest::ignoreMessage(QtInfoMsg, qPrintable(QStringLiteral("Project file format %1 -> 11")
                                                           .arg(version)));
    QCOMPARE(m_projects->loadProjectFromZip(path), ProjectManager::LoadOk);
    QCOMPARE(m_project->description(), QStringLiteral("Old plant"));
    if (title.isEmpty()) {
        QVERIFY(openDialogs().isEmpty());
    } else {
        QObject *dialog = nullptr;
        QTRY_VERIFY((dialog = onlyDialog()));
        QCOMPARE(dialog->property("title").toString(), title);
        QCOMPARE(dialog->property("text").toString(), text);
        QMetaObject::invokeMethod(dialog, "accept");
        QTRY_VERIFY(openDialogs().isEmpty());
    }
    newProject();
}

namespace {

// The readable form of each project part's entry in the broken archives of
// tests/data/malformed/projectzip/; each archive breaks one of them.
const QMap<QString, QByteArray> &soundEntries()
{
    static const QMap<QString, QByteArray> entries {
        { "project.json",
          R"({"@type": "Project", "description": "Kept", "fileFormatVersion": 11})" },
        { "units.json", R"({"displayUnitMap": "mbar : bar"})" },
        { "historymanager.json", R"({"defaultLogInterval": 7})" },
        { "context.json",
          R"({"@type": "zel::DeviceTree", )"
          R"("deviceTree": [{"@type": "zel::Parameter", "name": "Kept"}]})" },
    };
    return entries;
}

} // namespace

void tst_MainWindow::brokenEntries_data()
{
    // The archive to load: a file of the malformed folder, or made of the sound entries with
    // the named one left out (null) or empty.
    QTest::addColumn<QString>("archive");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QByteArray>("replacement");
    // The log tag and the end of the load warning; empty where no warning is due.
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("warning");
    const QString malformed = QStringLiteral(ZEL_TEST_DATA_DIR "/malformed/projectzip/");
    QTest::newRow("project.json absent")
            << QString() << "project.json" << QByteArray() << "settings"
            << "the project settings stay as for a new project";
    QTest::newRow("project.json not JSON")
            << malformed + "broken-project-json.zelp" << "project.json" << QByteArray()
            << "settings" << "the project settings stay as for a new project";
    QTest::newRow("units.json not JSON")
            << malformed + "broken-units-json.zelp" << "units.json" << QByteArray() << "units"
            << "the units stay as for a new project";
    QTest::newRow("historymanager.json not JSON")
            << malformed + "broken-historymanager-json.zelp" << "historymanager.json"
            << QByteArray() << "history" << "the history settings stay as for a new project";
    QTest::newRow("programs.json not JSON")
            << QString() << "programs.json" << QByteArray(R"({"programs": [{"name": )")
            << "automation" << "could not be read";
    QTest::newRow("empty units") << QString() << "units.json" << QByteArray("") << QString()
                                 << QString();
    QTest::newRow("empty history") << QString() << "historymanager.json" << QByteArray("")
                                   << QString() << QString();
}

// A broken, missing or empty entry leaves its part as after New Project, with a warning naming
// the entry and the parser's message where it is no JSON; the other entries still load and no
// dialog opens, but for unreadable programs, of which a dialog tells. A save writes the
// unreadable bytes back unchanged until the part is changed.
void tst_MainWindow::brokenEntries()
{
    QFETCH(QString, archive);
    QFETCH(QString, entry);
    QFETCH(QByteArray, replacement);
    QFETCH(QString, tag);
    QFETCH(QString, warning);
    newProject();
    auto *json = singleton<zel::JsonContext>("zel.serialize", "JsonContext");
    auto *deviceTree = singleton<zel::DeviceTree>("zel.core", "DeviceTree");
    auto *history = singleton<zel::HistoryManager>("zel.history", "HistoryManager");
    auto *units = singleton<zel::Units>("zel.core", "Units");
    auto *programs = singleton<zel::ProcessManager>("zel.automation", "Programs");
    const QMap<QString, QObject *> parts { { "project.json", m_project },
                                           { "units.json", units },
                                           { "historymanager.json", history },
                                           { "programs.json", programs } };
    // An unreadable "programs.json" leaves the programs as the load's clear left them: none,
    // where a new project has its five.
    if (entry == "programs.json")
        programs->clear();
    QMap<QString, QJsonValue> fresh;
    for (auto it = parts.begin(); it != parts.end(); ++it)
        fresh.insert(it.key(), json->toJson(it.value()));

    if (archive.isEmpty()) {
        archive = s_home->filePath(QStringLiteral("Broken.zelp"));
        QList<QPair<QString, QByteArray>> entries;
        for (auto it = soundEntries().begin(); it != soundEntries().end(); ++it) {
            if (it.key() != entry)
                entries.append({ it.key(), it.value() });
            else if (!replacement.isNull())
                entries.append({ it.key(), replacement });
        }
        if (!soundEntries().contains(entry) && !replacement.isNull())
            entries.append({ entry, replacement });
        QVERIFY(writeProject(archive, entries));
    }
    const QByteArray stored = readEntry(archive, entry);
    // The programs are the one part whose loss the user is told of, in the log and a dialog.
    const bool toldPrograms = entry == "programs.json" && !warning.isEmpty();
    if (toldPrograms)
        QTest::ignoreMessage(QtCriticalMsg,
                             QRegularExpression(QStringLiteral("^\\[automation\\] programs\\.json "
                                                               "could not be read: .+$")));
    else if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^\\[%1\\] \"%2\" is not valid "
                                                               "JSON \\(.+\\); %3$")
                                                        .arg(tag, QRegularExpression::escape(entry),
                                                             warning)));
    QCOMPARE(m_projects->loadProjectFromZip(archive), ProjectManager::LoadOk);
    QCOMPARE(deviceTree->deviceTree()->rowCount(), 1);
    if (toldPrograms) {
        QObject *dialog = nullptr;
        QTRY_VERIFY((dialog = onlyDialog()));
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("Programs not loaded"));
        QCOMPARE(dialog->property("text").toString(),
                 QStringLiteral("The automation programs of this project could not be read. "
                                "Saving the project will replace them."));
        QMetaObject::invokeMethod(dialog, "close");
        QTRY_VERIFY(openDialogs().isEmpty());
    }
    QVERIFY(openDialogs().isEmpty());
    for (auto it = parts.begin(); it != parts.end(); ++it) {
        if (it.key() == entry)
            QCOMPARE(json->toJson(it.value()), fresh.value(it.key()));
    }
    QCOMPARE(m_project->description(),
             entry == "project.json" ? QString() : QStringLiteral("Kept"));
    if (entry != "units.json")
        QCOMPARE(units->displayUnitMap(), QStringLiteral("mbar : bar"));
    if (entry != "historymanager.json")
        QCOMPARE(history->defaultLogInterval(), 7.0);

    // Unchanged, the part's unreadable bytes are saved as they were; changed, the part is saved.
    const QString saved = s_home->filePath(QStringLiteral("BrokenSaved.zelp"));
    const bool kept = !warning.isEmpty() && !stored.isEmpty();
    if (kept)
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("[%1] \"%2\" is kept as it was: it could "
                                                       "not be read")
                                                .arg(tag, entry)));
    QVERIFY(m_projects->saveProjectToZip(saved));
    if (kept)
        QCOMPARE(readEntry(saved, entry), stored);
    else
        QCOMPARE(QJsonDocument::fromJson(readEntry(saved, entry)).object(),
                 json->toJson(parts.value(entry)).toObject());
    if (entry == "project.json")
        m_project->setDescription(QStringLiteral("Changed"));
    else if (entry == "units.json")
        units->setDisplayUnitMap(QStringLiteral("bar : mbar"));
    else if (entry == "programs.json")
        programs->newProgram()->setName(QStringLiteral("Changed"));
    else
        history->setDefaultLogInterval(3);
    QVERIFY(m_projects->saveProjectToZip(saved));
    QCOMPARE(QJsonDocument::fromJson(readEntry(saved, entry)).object(),
             json->toJson(parts.value(entry)).toObject());
    newProject();
}

void tst_MainWindow::searchShortcut()
{
    auto *programs = singleton<zel::ProcessManager>("zel.automation", "Programs");
    zel::Program *program = programs->newProgram();
    program->setName(QStringLiteral("SearchProbe"));
    RoleProxy *role = m_accounts->activeRole();
    m_window->requestActivate();
    QTRY_VERIFY(m_window->isActive());

    // Without the right to edit programs the shortcut does nothing.
    role->setEditPrograms(false);
    QTest::keyClick(m_window, Qt::Key_F, Qt::ControlModifier);
    QCoreApplication::processEvents();
    QVERIFY(openDialogs().isEmpty());

    role->setEditPrograms(true);
    QTest::keyClick(m_window, Qt::Key_F, Qt::ControlModifier);
    QObject *dialog = nullptr;
    QTRY_VERIFY((dialog = onlyDialog()));
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Search"));
    QCOMPARE(dialog->property("text").toString(), QString());
    dialog->setProperty("text", QStringLiteral("SearchPro"));
    QTest::ignoreMessage(QtInfoMsg, "Search Results");
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("(^|/)SearchProbe \\(name\\)$"));
    QMetaObject::invokeMethod(dialog, "accept");
    QTRY_VERIFY(openDialogs().isEmpty());
    role->setEditPrograms(false);
    delete program;
}

void tst_MainWindow::menuShortcutsBeforeTheMenuOpens_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::newRow("save") << QKeySequence(QKeySequence::Save);
    QTest::newRow("full screen") << QKeySequence(Qt::Key_F11);
    QTest::newRow("logout") << QKeySequence(Qt::CTRL | Qt::Key_L);
}

// The menu's keys act while its drop-down was never made; pressing them makes nothing of it.
void tst_MainWindow::menuShortcutsBeforeTheMenuOpens()
{
    QFETCH(QKeySequence, keys);
    if (loginPopup())
        closeLoginPopup();
    newProject();
    withoutIdleAndAbortPrograms();
    QObject *menu = m_window->findChild<QObject *>(QStringLiteral("mainMenu"));
    QVERIFY(menu);
    QCOMPARE(menu->property("dropDown").value<QObject *>(), nullptr);
    const QString saved = saveTarget(QStringLiteral("BeforeTheMenu.zelp"));
    const auto restore = editingOperator();
    m_window->requestActivate();
    QTRY_VERIFY(m_window->isActive());

    QTest::keySequence(m_window, keys);
    const QString row = QString::fromLatin1(QTest::currentDataTag());
    if (row == QLatin1String("save")) {
        QTRY_VERIFY(QFile::exists(saved));
        QVERIFY(!m_projects->shouldSave());
    } else if (row == QLatin1String("full screen")) {
        QTRY_VERIFY(m_project->fullScreen());
    } else {
        QTRY_COMPARE(m_accounts->activeUser()->name(), QString());
        closeLoginPopup();
    }
    QCOMPARE(menu->property("dropDown").value<QObject *>(), nullptr);
    newProject();
}

// F10 makes the drop-down the first time it opens, its first entry current; a click on the menu
// button later opens the same one.
void tst_MainWindow::menuMadeOnFirstOpening()
{
    QObject *menu = m_window->findChild<QObject *>(QStringLiteral("mainMenu"));
    QVERIFY(menu);
    QCOMPARE(menu->property("dropDown").value<QObject *>(), nullptr);
    if (loginPopup())
        closeLoginPopup();
    QVERIFY(openDialogs().isEmpty());
    m_window->requestActivate();
    QTRY_VERIFY(m_window->isActive());

    QTest::keyClick(m_window, Qt::Key_F10);
    QTRY_VERIFY(menu->property("opened").toBool());
    auto *dropDown = menu->property("dropDown").value<QObject *>();
    QVERIFY(dropDown);
    QCOMPARE(menu->property("currentIndex").toInt(), 0);
    QCOMPARE(dropDown->property("count").toInt(), 22);
    QQuickItem *first = nullptr;
    QVERIFY(QMetaObject::invokeMethod(dropDown, "itemAt", Q_RETURN_ARG(QQuickItem *, first),
                                      Q_ARG(int, 0)));
    QVERIFY(first);
    QCOMPARE(first->property("text").toString(), QStringLiteral("Preferences..."));
    QVERIFY(first->property("highlighted").toBool());
    QVERIFY(item("menuButton")->property("checked").toBool());
    // The arrows go on from the first entry, past the separators and the entries the role
    // may not use (nobody is logged in).
    QTest::keyClick(m_window, Qt::Key_Down);
    QCOMPARE(menu->property("currentIndex").toInt(), 5);
    QQuickItem *current = nullptr;
    QVERIFY(QMetaObject::invokeMethod(dropDown, "itemAt", Q_RETURN_ARG(QQuickItem *, current),
                                      Q_ARG(int, 5)));
    QCOMPARE(current->property("text").toString(), QStringLiteral("Logout..."));
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!menu->property("visible").toBool());
    QVERIFY(!item("menuButton")->property("checked").toBool());

    QTest::mouseClick(m_window, Qt::LeftButton, {}, sceneRect(item("menuButton")).center());
    QTRY_VERIFY(menu->property("opened").toBool());
    QCOMPARE(menu->property("dropDown").value<QObject *>(), dropDown);
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!menu->property("visible").toBool());
}

// The debug console is made by the first press of its keys, for a role with manual control
// only; from then on the same console opens.
void tst_MainWindow::debugConsoleMadeOnFirstOpening()
{
    const auto console = [this] {
        return m_window->findChild<QObject *>(QStringLiteral("debugConsole"));
    };
    QCOMPARE(console(), nullptr);
    if (loginPopup())
        closeLoginPopup();
    QVERIFY(openDialogs().isEmpty());
    RoleProxy *role = m_accounts->activeRole();
    const auto restore = qScopeGuard([role] { role->setManualControl(false); });
    role->setManualControl(false);
    m_window->requestActivate();
    QTRY_VERIFY(m_window->isActive());

    QTest::keyClick(m_window, Qt::Key_F12);
    QCoreApplication::processEvents();
    QCOMPARE(console(), nullptr);

    role->setManualControl(true);
    QTest::keyClick(m_window, Qt::Key_F12);
    QObject *made = console();
    QVERIFY(made);
    QTRY_VERIFY(made->property("opened").toBool());
    QCOMPARE(made->property("width").toReal(), qreal(m_window->width()));
    // Pressed again while it is open: still the one console, open.
    QTest::keyClick(m_window, Qt::Key_QuoteLeft);
    QCoreApplication::processEvents();
    QCOMPARE(m_window->findChildren<QObject *>(QStringLiteral("debugConsole")).size(), 1);
    QVERIFY(made->property("opened").toBool());
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!made->property("visible").toBool());

    QTest::keyClick(m_window, Qt::Key_QuoteLeft);
    QTRY_VERIFY(made->property("opened").toBool());
    QCOMPARE(console(), made);
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(!made->property("visible").toBool());

    // Without the right its keys do nothing again.
    role->setManualControl(false);
    QTest::keyClick(m_window, Qt::Key_F12);
    QCoreApplication::processEvents();
    QVERIFY(!made->property("visible").toBool());
}

void tst_MainWindow::preferencesScreenshots_data()
{
    QTest::addColumn<int>("index");
    const char *const names[] = { "project", "logging", "pdfreport", "colors", "images",
                                  "dashboard", "interface", "units", "system" };
    for (int i = 0; i < 9; ++i)
        QTest::newRow(names[i]) << i;
}

// The preferences dialog opened as the menu opens it, one screenshot per page
// (screenshots/preferences-<page>.png): its size, and the selected page's title row drawn in the
// palette's highlight colour while the other rows are not.
void tst_MainWindow::preferencesScreenshots()
{
    QFETCH(int, index);
    RoleProxy *role = m_accounts->activeRole();
    role->setEditPrograms(true);
    role->setEditDashboard(true);
    role->setGrantPrivileges(true);
    QQmlExpression open(qmlContext(m_window), m_window,
                        QStringLiteral("ZelDialogs.customDialogHelper(window, "
                                       "'app.projectsettings', 'ProjectSettingsDialog', {})"));
    open.evaluate();
    QVERIFY(!open.hasError());
    QObject *dialog = nullptr;
    QTRY_VERIFY((dialog = onlyDialog()));
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Preferences"));
    dialog->setProperty("currentIndex", index);
    // The images page holds the dashboard's image selector, made by name when first shown.
    if (index == 4) {
        const auto selector = [this]() -> QQuickItem * {
            for (QQuickItem *item : m_window->findChildren<QQuickItem *>()) {
                if (QByteArray(item->metaObject()->className()).startsWith("ProjectImageSelector"))
                    return item;
            }
            return nullptr;
        };
        QTRY_VERIFY(selector() && selector()->isVisible());
        QVERIFY(selector()->height() >= selector()->implicitHeight());
        QVERIFY(selector()->implicitHeight() > 200);
    }

    // Whatever happens below, the dialog goes, so that the next page starts alone.
    const auto closeDialog = qScopeGuard([dialog] { QMetaObject::invokeMethod(dialog, "close"); });
    QQuickItem *titles = nullptr;
    const std::function<void(QQuickItem *)> findTitles = [&](QQuickItem *parent) {
        const QList<QQuickItem *> children = parent->childItems();
        for (QQuickItem *child : children) {
            // The title list, not the button box (a list view as well).
            if (child->inherits("QQuickListView") && child->property("count").toInt() == 9)
                titles = child;
            findTitles(child);
        }
    };
    findTitles(m_window->contentItem());
    QVERIFY(titles);
    auto *row = titles->property("currentItem").value<QQuickItem *>();
    QVERIFY(row);
    const QRgb highlight = dialog->property("palette").value<QObject *>()
                                   ->property("highlight").value<QColor>().rgb();
    const QRect rowRect = sceneRect(row);
    QImage image;
    QTRY_VERIFY((image = m_window->grabWindow(),
                 distance(image.pixel(rowRect.left() + 2, rowRect.center().y()), highlight) < 24));
    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
    QVERIFY(image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/preferences-%1.png")
                               .arg(QLatin1String(QTest::currentDataTag()))));
    // 600 wide, and as much wider as the title list needs beyond its 100 pixels to show
    // "System & Users" whole.
    QVERIFY(titles->width() >= 100.0);
    QCOMPARE(dialog->property("width").toReal(), 600.0 + titles->width() - 100.0);
    QCOMPARE(dialog->property("height").toReal(), 600.0);
    const int other = index == 0 ? 1 : 0;
    const QRect otherRect = rowRect.translated(0, (other - index) * rowRect.height());
    QVERIFY(distance(image.pixel(otherRect.left() + 2, otherRect.center().y()), highlight) > 60);

    role->setEditPrograms(false);
    role->setEditDashboard(false);
    role->setGrantPrivileges(false);
}

// The menu's Save As and Save that fail: the window says so, and the project keeps the path of
// the file that holds it.
void tst_MainWindow::menuSaveFailuresAreShown()
{
    newProject();
    RoleProxy *role = m_accounts->activeRole();
    role->setEditPrograms(true);
    const auto restoreRights = qScopeGuard([role] { role->setEditPrograms(false); });
    const QString good = s_home->filePath(QStringLiteral("MenuGood.zelp"));
    QVERIFY(m_projects->saveProjectToZip(good));
    m_projects->setActiveProjectPath(good);
    QObject *menu = m_window->findChild<QObject *>(QStringLiteral("mainMenu"));
    QVERIFY(menu);
    auto *saveAction = menu->findChild<QObject *>(QStringLiteral("saveProjectAction"));
    QVERIFY(saveAction);

    // A name the file system refuses (longer than a file name may be), typed into the real
    // dialog: the folder exists, the save fails. (A read-only folder fails the same way for a
    // user other than root, who runs these tests.)
    const QString bad = s_home->filePath(QString(300, QLatin1Char('x')) + QStringLiteral(".zelp"));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^\\[project\\] An error occurred while trying to "
                                            "save to:"));
    QObject *saveDialog = openSaveDialog("saveProjectAsAction");
    QVERIFY(saveDialog);
    dialogItem(saveDialog, "fileNameField")->setProperty("text", bad);
    QTest::keyClick(m_window, Qt::Key_Return);
    QObject *dialog = nullptr;
    QTRY_VERIFY((dialog = onlyDialog()) && dialog != saveDialog);
    // The file on the first line, the system's reason below it.
    QCOMPARE(dialog->property("text").toString().section(u'\n', 0, 0),
             QStringLiteral("The project could not be saved to %1.").arg(bad));
    QVERIFY(!dialog->property("text").toString().section(u'\n', 1).isEmpty());
    QCOMPARE(m_projects->activeProjectPath(), good);
    QMetaObject::invokeMethod(dialog, "accept");
    QTRY_VERIFY(openDialogs().isEmpty());

    // "Save Project" on a path whose folder has gone.
    const QString gone = s_home->filePath(QStringLiteral("gone/MenuGood.zelp"));
    m_projects->setActiveProjectPath(gone);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^\\[project\\] An error occurred while trying to "
                                            "save to:"));
    QVERIFY(QMetaObject::invokeMethod(saveAction, "trigger"));
    QTRY_VERIFY((dialog = onlyDialog()));
    // The file on the first line, the system's reason below it.
    QCOMPARE(dialog->property("text").toString().section(u'\n', 0, 0),
             QStringLiteral("The project could not be saved to %1.").arg(gone));
    QVERIFY(!dialog->property("text").toString().section(u'\n', 1).isEmpty());
    QCOMPARE(m_projects->activeProjectPath(), gone);
    QMetaObject::invokeMethod(dialog, "accept");
    QTRY_VERIFY(openDialogs().isEmpty());
    newProject();
}

QQuickItem *tst_MainWindow::dialogItem(QObject *dialog, const char *name)
{
    auto *content = dialog->property("contentItem").value<QQuickItem *>();
    QQuickItem *found = content ? findItem(content, name) : nullptr;
    if (!found) {
        auto *footer = dialog->property("footer").value<QQuickItem *>();
        found = footer ? findItem(footer, name) : nullptr;
    }
    return found;
}

QString tst_MainWindow::documents() const
{
    return s_home->filePath(QStringLiteral("Documents"));
}

QObject *tst_MainWindow::openSaveDialog(const char *action)
{
    QObject *menu = m_window->findChild<QObject *>(QStringLiteral("mainMenu"));
    QObject *entry = menu ? menu->findChild<QObject *>(QLatin1String(action)) : nullptr;
    if (!entry || !QMetaObject::invokeMethod(entry, "trigger"))
        return nullptr;
    QObject *dialog = nullptr;
    if (!QTest::qWaitFor([&] {
            dialog = onlyDialog();
            return dialog && dialog->objectName() == QLatin1String("saveFileDialog");
        })) {
        return nullptr;
    }
    QQuickItem *name = dialogItem(dialog, "fileNameField");
    return name && QTest::qWaitFor([&] { return name->hasActiveFocus(); }) ? dialog : nullptr;
}

void tst_MainWindow::saveAsTypedName_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<bool>("existed");
    QTest::newRow("new name") << "Fresh" << "Fresh.zelp" << false;
    QTest::newRow("suffix given") << "Given.zelp" << "Given.zelp" << false;
    QTest::newRow("suffix in upper case") << "LOUD.ZELP" << "LOUD.ZELP" << false;
    QTest::newRow("another suffix") << "plant.v2" << "plant.v2.zelp" << false;
    QTest::newRow("path below the folder") << "sub/Inner" << "sub/Inner.zelp" << false;
    QTest::newRow("path through ..") << "sub/../Up" << "Up.zelp" << false;
    QTest::newRow("existing file, replaced") << "Existing" << "Existing.zelp" << true;
}

// A project never saved, kept under a name typed into the menu's Save Project As dialog, key by
// key: the file is there, it is the project's now, and it opens again with what was saved.
void tst_MainWindow::saveAsTypedName()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    QFETCH(bool, existed);
    newProject();
    RoleProxy *role = m_accounts->activeRole();
    role->setEditPrograms(true);
    const auto restoreRights = qScopeGuard([role] { role->setEditPrograms(false); });
    QVERIFY(QDir().mkpath(documents() + QStringLiteral("/sub")));
    const QString path = documents() + QLatin1Char('/') + saved;
    QFile::remove(path);
    if (existed) {
        m_project->setDescription(QStringLiteral("Older"));
        QVERIFY(m_projects->saveProjectToZip(path));
    }
    m_project->setDescription(QStringLiteral("Typed ") + typed);
    m_window->requestActivate();
    QTRY_VERIFY(m_window->isActive());

    QObject *dialog = openSaveDialog("saveProjectAsAction");
    QVERIFY(dialog);
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Save project"));
    // It starts in the Documents folder: the project has none of its own yet.
    QCOMPARE(dialogItem(dialog, "folderField")->property("text").toString(), documents());
    typeText(m_window, typed);
    QTest::keyClick(m_window, Qt::Key_Return);
    if (existed) {
        QTRY_COMPARE(openDialogs().size(), 2);
        QObject *question = openDialogs().first() == dialog ? openDialogs().last()
                                                             : openDialogs().first();
        QCOMPARE(question->property("title").toString(), QStringLiteral("Overwrite?"));
        QCOMPARE(question->property("text").toString(),
                 path + QStringLiteral(" already exists.\nDo you want to replace it?"));
        QMetaObject::invokeMethod(question, "accept");
    }
    QTRY_VERIFY(openDialogs().isEmpty());
    QVERIFY(QFileInfo(path).isFile());
    QCOMPARE(m_projects->activeProjectPath(), path);
    QVERIFY(!m_projects->shouldSave());

    newProject();
    QCOMPARE(m_projects->loadProjectFromZip(path), ProjectManager::LoadOk);
    QCOMPARE(m_project->description(), QStringLiteral("Typed ") + typed);
    QCOMPARE(m_window->title(), path + " ()" + Suffix);
    newProject();
}

// What the save dialog does not take: a folder that is not there, a replacement declined, a
// cancel. Each leaves the files as they were; Save a Copy leaves the project's path alone.
void tst_MainWindow::saveDialogRefusals()
{
    newProject();
    RoleProxy *role = m_accounts->activeRole();
    role->setEditPrograms(true);
    const auto restoreRights = qScopeGuard([role] { role->setEditPrograms(false); });
    QVERIFY(QDir().mkpath(documents()));
    const QString kept = documents() + QStringLiteral("/Kept.zelp");
    m_project->setDescription(QStringLiteral("Kept"));
    QVERIFY(m_projects->saveProjectToZip(kept));
    m_project->setDescription(QStringLiteral("Not saved"));
    m_window->requestActivate();
    QTRY_VERIFY(m_window->isActive());

    QObject *dialog = openSaveDialog("saveCopyAction");
    QVERIFY(dialog);
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Save a copy of the project"));
    QQuickItem *problem = dialogItem(dialog, "saveFileProblem");
    QVERIFY(problem);
    typeText(m_window, QStringLiteral("nowhere/Plant"));
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_VERIFY(problem->isVisible());
    QCOMPARE(problem->property("text").toString(),
             QStringLiteral("There is no folder %1/nowhere.").arg(documents()));
    QCOMPARE(onlyDialog(), dialog);
    // The dialog as it shows the problem (screenshots/save-dialog.png): drawn, in the window.
    QImage image;
    QTRY_VERIFY((image = m_window->grabWindow(),
                 qRed(ptest::strongestInk(image, sceneRect(problem),
                                          image.pixel(sceneRect(problem).topLeft())))
                         > 150));
    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
    QVERIFY(image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/save-dialog.png")));
    QVERIFY(QRect(QPoint(), m_window->size()).contains(sceneRect(dialogItem(dialog, "saveButton"))));

    // The name of an existing file, and No: the dialog stays, the file too.
    QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
    typeText(m_window, QStringLiteral("Kept"));
    QVERIFY(!problem->isVisible());
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_COMPARE(openDialogs().size(), 2);
    QObject *question = openDialogs().first() == dialog ? openDialogs().last()
                                                         : openDialogs().first();
    QCOMPARE(question->property("title").toString(), QStringLiteral("Overwrite?"));
    QMetaObject::invokeMethod(question, "reject");
    QTRY_COMPARE(openDialogs().size(), 1);
    QCOMPARE(onlyDialog(), dialog);
    QQuickItem *name = dialogItem(dialog, "fileNameField");
    QTRY_VERIFY(name->hasActiveFocus());

    // Escape cancels: nothing written, nothing changed.
    QTest::keyClick(m_window, Qt::Key_Escape);
    QTRY_VERIFY(openDialogs().isEmpty());
    QCOMPARE(QJsonDocument::fromJson(readEntry(kept, QStringLiteral("project.json")))
                     .object()
                     .value(QStringLiteral("description"))
                     .toString(),
             QStringLiteral("Kept"));
    QCOMPARE(m_projects->activeProjectPath(), QString());

    // A copy under a new name: written, and the project keeps no path.
    dialog = openSaveDialog("saveCopyAction");
    QVERIFY(dialog);
    typeText(m_window, QStringLiteral("Copy"));
    QTest::keyClick(m_window, Qt::Key_Return);
    QTRY_VERIFY(openDialogs().isEmpty());
    QVERIFY(QFileInfo(documents() + QStringLiteral("/Copy.zelp")).isFile());
    QCOMPARE(m_projects->activeProjectPath(), QString());
    newProject();
}

void tst_MainWindow::keysBelongToTheDialogInFront_data()
{
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QKeySequence>("keys");
    for (const char *dialog : { "saveCopyAction", "openProjectAction" }) {
        for (const char *keys : { "Ctrl+L", "Ctrl+S", "Ctrl+O", "Ctrl+F", "F11", "Alt+F" }) {
            QTest::addRow("%s, %s", dialog, keys)
                    << QString::fromLatin1(dialog) << QKeySequence(QString::fromLatin1(keys));
        }
    }
}

// While a file dialog is open its keys are its own: none of the main window's shortcuts fires
// (no logout behind it, no save, no second dialog, no full screen, no other tab), and what is
// typed stays in the dialog. STOP and ABORT still work, as they must from anywhere.
void tst_MainWindow::keysBelongToTheDialogInFront()
{
    QFETCH(QString, dialog);
    QFETCH(QKeySequence, keys);
    newProject();
    withoutIdleAndAbortPrograms();
    const QString saved = saveTarget(QStringLiteral("Keys.zelp"));
    const auto restore = editingOperator();
    QQuickItem *pages = item("pageStack");
    QCOMPARE(pages->property("currentIndex").toInt(), 0);
    m_window->requestActivate();
    QTRY_VERIFY(m_window->isActive());

    QObject *open = nullptr;
    if (dialog == QLatin1String("saveCopyAction")) {
        open = openSaveDialog("saveCopyAction");
    } else {
        QObject *entry = m_window->findChild<QObject *>(QStringLiteral("openProjectAction"));
        QVERIFY(entry && QMetaObject::invokeMethod(entry, "trigger"));
        QTRY_VERIFY((open = onlyDialog()));
    }
    QVERIFY(open);
    QCOMPARE(openDialogs().size(), 1);

    QTest::keySequence(m_window, keys);
    QCoreApplication::processEvents();
    QCOMPARE(m_accounts->activeUser()->name(), QStringLiteral("operator"));
    QCOMPARE(openDialogs(), QList<QObject *>({ open }));
    QVERIFY(!QFile::exists(saved));
    QVERIFY(!m_project->fullScreen());
    QCOMPARE(pages->property("currentIndex").toInt(), 0);
    if (dialog == QLatin1String("saveCopyAction")) {
        // Alt and a letter is text to a text field; whatever it left, the typing replaces.
        QTest::keyClick(m_window, Qt::Key_A, Qt::ControlModifier);
        typeText(m_window, QStringLiteral("typed"));
        QCOMPARE(dialogItem(open, "fileNameField")->property("text").toString(),
                 QStringLiteral("typed"));
    }

    auto *context = singleton<zel::Context>("zel.core", "Context");
    zel::SoftPIDController pid { nullptr, context };
    for (const Qt::Key key : { Qt::Key_F4, Qt::Key_F8 }) {
        pid.controller()->setState(zel::Controller::Setpoint);
        QTest::keyClick(m_window, key);
        QTRY_COMPARE(pid.controller()->state(), zel::Controller::Safe);
    }
    QCOMPARE(openDialogs(), QList<QObject *>({ open }));

    QMetaObject::invokeMethod(open, "reject");
    QTRY_VERIFY(openDialogs().isEmpty());
    m_accounts->activeUser()->setName(QString());
    closeLoginPopup();
    newProject();
}

// Shrunk as far as the window allows (its minimum size is the hint a window manager keeps to
// when the user drags it smaller; Xvfb has none, so the test shrinks it to the hint), the window
// keeps its header whole with the big buttons on: the menu button, STOP and ABORT stay inside
// (screenshots/mainwindow-minimum.png).
void tst_MainWindow::narrowWindowKeepsItsHeader()
{
    m_project->setBigButtons(true);
    const auto restore = qScopeGuard([&] {
        m_project->setBigButtons(false);
        m_window->resize(1280, 800);
    });
    const QSize minimum = m_window->minimumSize();
    QVERIFY2(minimum.width() > 600 && minimum.width() < 1280, qPrintable(QString::number(minimum.width())));
    QCOMPARE(minimum.height(), 400);
    m_window->resize(minimum);
    QTRY_COMPARE(m_window->size(), minimum);

    QImage image;
    QTRY_VERIFY((image = m_window->grabWindow(), image.size() == minimum));
    QDir().mkpath(QStringLiteral(ZEL_SCREENSHOT_DIR));
    QVERIFY(image.save(QStringLiteral(ZEL_SCREENSHOT_DIR "/mainwindow-minimum.png")));
    const QRect window(QPoint(), m_window->size());
    for (const char *name : { "menuButton", "stopButton", "abortButton" }) {
        QQuickItem *button = item(name);
        QVERIFY2(button && button->isVisible(), name);
        QVERIFY2(window.contains(sceneRect(button)),
                 qPrintable(QStringLiteral("%1 at %2,%3 %4x%5").arg(QLatin1String(name))
                                    .arg(sceneRect(button).x()).arg(sceneRect(button).y())
                                    .arg(sceneRect(button).width())
                                    .arg(sceneRect(button).height())));
    }
    QVERIFY(sceneRect(item("stopButton")).right() < sceneRect(item("abortButton")).left());
    QVERIFY(sceneRect(item("abortButton")).right() <= sceneRect(item("menuButton")).left());
    // The status text gave way, down to its own minimum, and is still there.
    QVERIFY(item("statusText")->width() >= 60);
}

// A project written by another program with entries this build has no editor for (and one from
// a newer version): opened and saved through the menu by the real window, they come back byte
// for byte.
void tst_MainWindow::menuSaveKeepsUnreadEntries()
{
    newProject();
    const QList<ziptest::Entry> foreign {
        { "notebook.json", "{\"@type\": \"Notebook\", \"pages\": [{\"name\": \"Sheet 1\"}]}" },
        { "future.json", QByteArray("\x00\x01" "future" "\xff", 9) },
    };
    QList<ziptest::Entry> entries {
        { "project.json", R"({"@type": "Project", "description": "Foreign", "fileFormatVersion": 11, "programVersion": "1.14.21"})" },
        // The dashboard page reads and writes this one itself.
        { "dashboard.json", "{\n  \"@type\": \"zel::DashboardManager\",\n  \"dashboards\": []\n}\n" },
    };
    entries += foreign;
    const QString path = s_home->filePath(QStringLiteral("Foreign.zelp"));
    QVERIFY(ziptest::pythonWriteZip(path, entries));
    QCOMPARE(m_projects->loadProjectFromZip(path), ProjectManager::LoadOk);
    QCOMPARE(m_project->description(), QStringLiteral("Foreign"));
    QCOMPARE(m_projects->keptEntries().size(), 2);

    RoleProxy *role = m_accounts->activeRole();
    role->setEditPrograms(true);
    const auto restoreRights = qScopeGuard([role] { role->setEditPrograms(false); });
    QObject *menu = m_window->findChild<QObject *>(QStringLiteral("mainMenu"));
    QVERIFY(menu);
    auto *saveAction = menu->findChild<QObject *>(QStringLiteral("saveProjectAction"));
    QVERIFY(saveAction);
    QSignalSpy saved(m_projects, &ProjectManager::projectSaved);
    QTest::ignoreMessage(QtInfoMsg, qPrintable("[project] Saved: " + path));
    QVERIFY(QMetaObject::invokeMethod(saveAction, "trigger"));
    QTRY_COMPARE(saved.count(), 1);
    QVERIFY(openDialogs().isEmpty());

    QCOMPARE(ziptest::unzipTest(path), 0);
    for (const ziptest::Entry &entry : foreign)
        QCOMPARE(ziptest::unzipPrint(path, QString::fromUtf8(entry.name)), entry.data);
    // The window's own entries were written by its handlers, once each.
    QStringList names;
    for (const QJsonValue &entry : ziptest::pythonZipInfo(path).value("entries").toArray())
        names << entry[QStringLiteral("name")].toString();
    QCOMPARE(names.count(QStringLiteral("project.json")), 1);
    QCOMPARE(names.count(QStringLiteral("dashboard.json")), 1);
    QVERIFY(names.contains(QStringLiteral("context.json")));
    QCOMPARE(names.mid(names.size() - 2), QStringList({ "notebook.json", "future.json" }));
    newProject();
}

void tst_MainWindow::openFailuresAreShown_data()
{
    // The file to open (made by the case), and the reason the message gives after the path.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("reason");
    const QString malformed = QStringLiteral(ZEL_TEST_DATA_DIR "/malformed/projectzip/");
    const QString missing = s_home->filePath(QStringLiteral("Gone.zelp"));
    QTest::newRow("not found") << missing
                               << QStringLiteral("The project file %1 does not exist").arg(missing);
    for (const char *name : { "empty.zelp", "text-file.zelp" }) {
        const QString file = malformed + QLatin1String(name);
        QTest::newRow(name) << file
                            << QStringLiteral("The file %1 is not a project archive: Not a zip "
                                              "archive")
                                       .arg(file);
    }
    const QString crc = malformed + QStringLiteral("bad-crc.zelp");
    QTest::newRow("entry unreadable: CRC")
            << crc
            << QStringLiteral("The entry \"a.json\" of the project file %1 is corrupt: CRC error")
                       .arg(crc);
    const QString deflate = malformed + QStringLiteral("bad-deflate-data.zelp");
    QTest::newRow("entry unreadable: deflate data")
            << deflate << QStringLiteral("The entry \"a.json\" of the project file %1 is corrupt: ")
                                  .arg(deflate);
    const QString foreign = s_home->filePath(QStringLiteral("Document.zelp"));
    QTest::newRow("zip of another program")
            << foreign
            << QStringLiteral("The file %1 is not a ZEL project: it holds none of a project's "
                              "entries")
                       .arg(foreign);
    QTest::newRow("beyond the size budget")
            << s_home->filePath(QStringLiteral("Large.zelp"))
            << QStringLiteral("The project file %1 holds the entry \"image.png\", which declares 2 "
                              "MiB, more than the limit of 1 MiB")
                       .arg(s_home->filePath(QStringLiteral("Large.zelp")));
}

// A file that does not open, chosen from the recent projects: the window names it with the
// reason, the project that was open stays as it was, and the entry leaves the recent list.
void tst_MainWindow::openFailuresAreShown()
{
    QFETCH(QString, file);
    QFETCH(QString, reason);
    newProject();
    auto *config = singleton<Config>("app.core", "Config");
    const int budget = config->projectSizeLimit();
    const auto restore = qScopeGuard([&] { config->setProjectSizeLimit(budget); });
    if (QTest::currentDataTag() == QLatin1String("beyond the size budget")) {
        QVERIFY(writeProject(file, { { "project.json", "{}" },
                                     { "image.png", QByteArray(2 << 20, '\0') } }));
        config->setProjectSizeLimit(1);
        QCOMPARE(m_projects->archiveBudget(), 1);
    }
    if (QTest::currentDataTag() == QLatin1String("zip of another program")) {
        QVERIFY(writeProject(file, { { "mimetype", "application/vnd.oasis.opendocument.text" },
                                     { "content.xml", "<office:document-content/>" } }));
    }
    const QString open = s_home->filePath(QStringLiteral("StillOpen.zelp"));
    m_project->setDescription(QStringLiteral("Still open"));
    QVERIFY(m_projects->saveProjectToZip(open));
    QCOMPARE(m_projects->loadProjectFromZip(open), ProjectManager::LoadOk);
    QObject *menu = m_window->findChild<QObject *>(QStringLiteral("mainMenu"));
    QVERIFY(menu);
    QQmlExpression addRecent(qmlContext(menu), menu,
                             QStringLiteral("recentProjects.insert(1, { projectPath: \"%1\" })")
                                     .arg(file));
    addRecent.evaluate();
    QVERIFY(!addRecent.hasError());
    const auto recent = [menu] {
        QQmlExpression paths(qmlContext(menu), menu,
                             QStringLiteral("{ const p = []; for (let i = 0; i < "
                                            "recentProjects.count; ++i) "
                                            "p.push(recentProjects.get(i).projectPath); p }"));
        return paths.evaluate().toStringList();
    };
    QVERIFY(recent().contains(file));
    const QString signature = m_projects->signature();

    const ProjectManager::LoadResult result = m_projects->loadProjectFromZip(file);
    QVERIFY(result == ProjectManager::LoadIOError || result == ProjectManager::LoadTooLarge);
    QObject *dialog = nullptr;
    QTRY_VERIFY((dialog = onlyDialog()));
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Open failed"));
    const QString text = dialog->property("text").toString();
    QVERIFY2(text.startsWith(QStringLiteral("The project could not be opened: %1\n%2")
                                     .arg(file, reason)),
             qPrintable(text));
    QCOMPARE(m_projects->activeProjectPath(), open);
    QCOMPARE(m_projects->signature(), signature);
    QCOMPARE(m_project->description(), QStringLiteral("Still open"));
    QVERIFY(!m_projects->shouldSave());
    QVERIFY(!recent().contains(file));
    QVERIFY(recent().contains(open));
    QMetaObject::invokeMethod(dialog, "accept");
    QTRY_VERIFY(openDialogs().isEmpty());
    newProject();
}

// `zel <file>` on a file that does not open: the real program starts on a new project and
// shows why in its window.
void tst_MainWindow::startOnAFileThatDoesNotOpen()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString broken = home.filePath(QStringLiteral("Broken.zelp"));
    QFile text(broken);
    QVERIFY(text.open(QIODevice::WriteOnly) && text.write("not a project, just text\n") > 0);
    text.close();
    QVERIFY(childEndsWell(home, kOpenFailureChildVariable, broken));
}

// The first project opens while the bottom panel's documents are still being compiled (a fast
// project, a slow machine): the panel is still made in its place in the split view, counting
// with the window's counter of missed messages.
void tst_MainWindow::bottomPanelPlacedWhenTheProjectOpensFirst()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(childEndsWell(home, kEarlyProjectChildVariable, QStringLiteral("1")));
}

// The real program, run with its own HOME on a project named on its command line, leaves through
// the menu's "Exit": its settings file then holds the recent projects as the menu had them.
void tst_MainWindow::recentProjectsStoredAtExit()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString project = home.filePath(QStringLiteral("Plant.zelp"));
    newProject();
    QVERIFY(m_projects->saveProjectToZip(project));
    const QString settingsFolder = home.filePath(QStringLiteral("config/Orvane Tessel/ZEL"));
    QVERIFY(QDir().mkpath(settingsFolder));
    QFile settings(settingsFolder + QStringLiteral("/settings.json"));
    QVERIFY(settings.open(QIODevice::WriteOnly));
    const QJsonArray stored { QStringLiteral("/plant/a.zelp"), project,
                              QStringLiteral("/plant/b.zelp") };
    QVERIFY(settings.write(QJsonDocument(QJsonObject { { "recentProjects", stored } }).toJson())
            > 0);
    settings.close();

    QVERIFY(childEndsWell(home, kExitChildVariable, project));

    QVERIFY(settings.open(QIODevice::ReadOnly));
    const QJsonObject written = QJsonDocument::fromJson(settings.readAll()).object();
    // The opened project moved to the top; nothing doubled.
    QCOMPARE(written.value(QStringLiteral("recentProjects")).toArray(),
             QJsonArray({ project, QStringLiteral("/plant/a.zelp"),
                          QStringLiteral("/plant/b.zelp") }));
    QCOMPARE(written.value(QStringLiteral("lastProjectPath")).toString(), project);
}

// The real program in a home whose configuration locks a project: that project opens, not the
// one its command line names, and leaving through "Exit" with a change and "save on exit" on
// neither saves nor backs it up; it is still the last project opened.
void tst_MainWindow::lockedProjectClosesWithoutASave()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString locked = home.filePath(QStringLiteral("Locked.zelp"));
    const QString named = home.filePath(QStringLiteral("Named.zelp"));
    newProject();
    QVERIFY(m_projects->saveProjectToZip(locked));
    QVERIFY(m_projects->saveProjectToZip(named));
    QFile lockedFile(locked);
    QVERIFY(lockedFile.open(QIODevice::ReadOnly));
    const QByteArray before = lockedFile.readAll();
    lockedFile.close();
    const QString configFolder = home.filePath(QStringLiteral("etc/Orvane Tessel/ZEL"));
    QVERIFY(QDir().mkpath(configFolder));
    QFile config(configFolder + QStringLiteral("/config.json"));
    QVERIFY(config.open(QIODevice::WriteOnly));
    QVERIFY(config.write(QJsonDocument(QJsonObject { { "projectPath", locked },
                                                     { "projectLocked", true } })
                                 .toJson())
            > 0);
    config.close();

    QVERIFY(childEndsWell(home, kLockedExitChildVariable, named));

    QVERIFY(lockedFile.open(QIODevice::ReadOnly));
    QCOMPARE(lockedFile.readAll(), before);
    // No backup of either project anywhere in the home.
    QDirIterator files(home.path(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        QVERIFY2(file.filePath() == locked || file.filePath() == named
                         || (!file.fileName().startsWith(QLatin1String("Locked."))
                             && !file.fileName().startsWith(QLatin1String("Named."))),
                 qPrintable(file.filePath()));
    }
    QFile settings(home.filePath(QStringLiteral("config/Orvane Tessel/ZEL/settings.json")));
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(settings.readAll())
                     .object()
                     .value(QStringLiteral("lastProjectPath"))
                     .toString(),
             locked);
}

// Polled every 10 s while someone is logged in and a limit is set: the tick logs out once the
// desktop's idle time exceeds the limit, and the login popup comes back.
// The debug tools stop the server and connect this instance anywhere: with debug mode on they
// are there only while a user whose role grants privileges is logged in.
void tst_MainWindow::debugToolsNeedTheRightToGrantPrivileges()
{
    auto *provider = qobject_cast<MemoryLoginProvider *>(m_accounts->loginProviders()->get(0));
    QVERIFY(provider);
    auto *chief = new RoleProxy;
    chief->setName(QStringLiteral("chief"));
    chief->setGrantPrivileges(true);
    QVERIFY(provider->addRole(chief->clone()).result().ok);
    QVERIFY(provider->storeRole(chief).result().ok);
    auto *visitor = new RoleProxy;
    visitor->setName(QStringLiteral("visitor"));
    visitor->setManualControl(true);
    QVERIFY(provider->addRole(visitor->clone()).result().ok);
    QVERIFY(provider->storeRole(visitor).result().ok);
    const QList<std::pair<const char *, const char *>> users { { "boss", "chief" },
                                                                { "guest2", "visitor" } };
    for (const auto &[name, role] : users) {
        auto *user = new UserProxy;
        user->setName(QString::fromLatin1(name));
        user->setPassword(QStringLiteral("Plant-42"));
        user->setRole(QString::fromLatin1(role));
        QVERIFY(provider->addUser(user).result().ok);
    }
    const auto debugToolsOpen = [this] {
        const QList<QObject *> dialogs = openDialogs();
        return std::count_if(dialogs.begin(), dialogs.end(), [](QObject *dialog) {
            return dialog->property("title").toString() == QLatin1String("Debug Tools");
        });
    };
    const auto loginAs = [&](const char *name) {
        m_accounts->login(provider, QString::fromLatin1(name), QStringLiteral("Plant-42"),
                          QJSValue(), QJSValue());
        return QTest::qWaitFor(
                [&] { return m_accounts->activeUser()->name() == QLatin1String(name); }, 10000);
    };
    // Each logout brings the login popup back; the checks want only the dialogs they count.
    const auto logout = [this] {
        m_accounts->logout();
        closeLoginPopup();
    };
    auto *config = singleton<Config>("app.core", "Config");
    const auto restore = qScopeGuard([&] { config->setDebug(false); });

    // Nobody logged in: debug mode alone opens nothing.
    config->setDebug(true);
    QCoreApplication::processEvents();
    QCOMPARE(debugToolsOpen(), 0);

    QVERIFY(loginAs("guest2"));
    QCoreApplication::processEvents();
    QCOMPARE(debugToolsOpen(), 0);
    logout();

    QVERIFY(loginAs("boss"));
    QTRY_COMPARE(debugToolsOpen(), 1);
    // Logging out closes them; the next user without the right does not see them.
    logout();
    QTRY_COMPARE(debugToolsOpen(), 0);
    QVERIFY(loginAs("guest2"));
    QCoreApplication::processEvents();
    QCOMPARE(debugToolsOpen(), 0);
    logout();

    // With the right but without debug mode: nothing.
    config->setDebug(false);
    QVERIFY(loginAs("boss"));
    QCoreApplication::processEvents();
    QCOMPARE(debugToolsOpen(), 0);
    logout();
}

void tst_MainWindow::idleLogout()
{
    IdlePlatform platform;
    zel::Platform::setTestInstance(&platform);
    const auto restore = qScopeGuard([] { zel::Platform::setTestInstance(nullptr); });
    auto *timer = m_window->findChild<QObject *>(QStringLiteral("idleLogoutTimer"));
    QVERIFY(timer);
    QCOMPARE(timer->property("interval").toInt(), 10000);
    QCOMPARE(timer->property("repeat").toBool(), true);
    m_accounts->setUserIdleLogoutTime(0);
    QVERIFY(!timer->property("running").toBool());

    auto *provider = qobject_cast<LoginProvider *>(m_accounts->loginProviders()->get(0));
    m_accounts->login(provider, QStringLiteral("operator"), QStringLiteral("Plant-42"), QJSValue(),
                      QJSValue());
    QTRY_COMPARE_WITH_TIMEOUT(m_accounts->activeUser()->name(), QStringLiteral("operator"), 10000);
    // Without a limit nobody is logged out.
    QVERIFY(!timer->property("running").toBool());
    m_accounts->setUserIdleLogoutTime(300);
    QVERIFY(timer->property("running").toBool());

    platform.idle = 300;
    QMetaObject::invokeMethod(timer, "triggered");
    QCOMPARE(m_accounts->activeUser()->name(), QStringLiteral("operator"));
    QVERIFY(openDialogs().isEmpty());
    platform.idle = 300.5;
    QMetaObject::invokeMethod(timer, "triggered");
    QCOMPARE(m_accounts->activeUser()->name(), QString());
    QVERIFY(!timer->property("running").toBool());
    QObject *popup = nullptr;
    QTRY_VERIFY((popup = loginPopup()));
    QCOMPARE(popup->property("firstShowing").toBool(), false);
    closeLoginPopup();
    m_accounts->setUserIdleLogoutTime(0);
}

// A resize of a dashboard tile with the pointer marks nothing by itself; the editor's tracked
// history marks the project, so closing asks.
void tst_MainWindow::dashboardResizeAsksBeforeClosing()
{
    auto *userSettings = singleton<UserSettings>("app.core", "UserSettings");
    userSettings->setSaveOnExit(false);
    m_accounts->activeRole()->setEditDashboard(true);
    QQmlComponent component(&m_engine);
    component.setData(R"(
        import QtQuick
        import app.dashboard
        Item {
            id: probe
            property var tile: null
            anchors.fill: parent
            z: 1000
            Component {
                id: editorComponent
                DashboardEditor { anchors.fill: parent }
            }
            Component.onCompleted: {
                DashboardManager.clear()
                DashboardManager.newDashboard()
                const dashboard = DashboardManager.dashboards.get(0)
                DashboardManager.editMode = true
                editorComponent.createObject(probe, { dashboard: dashboard })
                tile = dashboard.createTile({ "@type": "TileBar", "x": 100, "y": 100,
                                              "width": 200, "height": 200 })
            }
            Component.onDestruction: {
                DashboardManager.editMode = false
                DashboardManager.clear()
            }
        })",
                      QUrl::fromLocalFile(s_home->filePath(QStringLiteral("Probe.qml"))));
    std::unique_ptr<QObject> editor(component.createWithInitialProperties(
        { { QStringLiteral("parent"), QVariant::fromValue(m_window->contentItem()) } }));
    QVERIFY2(editor, qPrintable(component.errorString()));
    QObject *tile = editor->property("tile").value<QObject *>();
    QVERIFY(tile);
    const QString path = s_home->filePath(QStringLiteral("Dashboards.zelp"));
    QVERIFY(m_projects->saveProjectToZip(path));
    m_projects->setActiveProjectPath(path);
    QVERIFY(!m_projects->shouldSave());

    // The tile's right edge, dragged 50 px to the right.
    auto *area = editor->findChild<QQuickItem *>(QStringLiteral("tileContainer"));
    QVERIFY(area);
    const QPoint edge = area->mapToScene(QPointF(297, 200)).toPoint();
    QTest::mouseMove(m_window, edge);
    QTest::mousePress(m_window, Qt::LeftButton, {}, edge);
    QTest::mouseMove(m_window, edge + QPoint(25, 0));
    QTest::mouseMove(m_window, edge + QPoint(50, 0));
    QTest::mouseRelease(m_window, Qt::LeftButton, {}, edge + QPoint(50, 0));
    QCOMPARE(tile->property("width").toInt(), 250);
    QVERIFY(m_projects->shouldSave());

    QMetaObject::invokeMethod(m_window, "close", Qt::QueuedConnection);
    QObject *dialog = nullptr;
    QTRY_VERIFY((dialog = onlyDialog()));
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Close without saving?"));
    QMetaObject::invokeMethod(dialog, "reject");
    QTRY_VERIFY(openDialogs().isEmpty());
    QVERIFY(m_window->isVisible());
    editor.reset();
    m_projects->setShouldSave(false);
}

void tst_MainWindow::closeSequence()
{
    auto *shell = singleton<ShellController>("app", "ShellController");
    auto *userSettings = singleton<UserSettings>("app.core", "UserSettings");
    auto *osUserSettings = singleton<OsUserSettings>("app.core", "OsUserSettings");
    const QString path = s_home->filePath(QStringLiteral("Closing.zelp"));
    QVERIFY(m_projects->saveProjectToZip(path));
    m_projects->setActiveProjectPath(path);
    m_projects->setShouldSave(true);
    userSettings->setSaveOnExit(false);

    // Unsaved changes: asked, and Cancel keeps the program running.
    QMetaObject::invokeMethod(m_window, "close", Qt::QueuedConnection);
    QObject *dialog = nullptr;
    QTRY_VERIFY((dialog = onlyDialog()));
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Close without saving?"));
    QCOMPARE(shell->closeState(), ShellController::CloseWaitingForDialogs);
    // A second request while asking changes nothing.
    QVERIFY(!m_window->close());
    QCOMPARE(openDialogs().size(), 1);
    QMetaObject::invokeMethod(dialog, "reject");
    QTRY_VERIFY(openDialogs().isEmpty());
    QCOMPARE(shell->closeState(), ShellController::CloseInit);
    QVERIFY(m_window->isVisible());

    // Saving on exit asks nothing about changes; a save that fails keeps the program running.
    userSettings->setSaveOnExit(true);
    const QString unwritable = s_home->filePath(QStringLiteral("gone/Closing.zelp"));
    m_projects->setActiveProjectPath(unwritable);
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^\\[project\\] An error occurred while trying to "
                                            "save to:"));
    QMetaObject::invokeMethod(m_window, "close", Qt::QueuedConnection);
    QTRY_VERIFY((dialog = onlyDialog()));
    // The file on the first line, the system's reason below it.
    QCOMPARE(dialog->property("text").toString().section(u'\n', 0, 0),
             QStringLiteral("The project could not be saved to %1.").arg(unwritable));
    QVERIFY(!dialog->property("text").toString().section(u'\n', 1).isEmpty());
    QCOMPARE(shell->closeState(), ShellController::CloseInit);
    QVERIFY(m_window->isVisible());
    QMetaObject::invokeMethod(dialog, "accept");
    QTRY_VERIFY(openDialogs().isEmpty());

    // An edit that marked nothing: the change check against the last save finds it, marks the
    // project and asks; Cancel keeps the window.
    userSettings->setSaveOnExit(false);
    m_projects->setActiveProjectPath(path);
    QVERIFY(m_projects->saveProjectToZip(path));
    m_project->setDescription(QStringLiteral("Edited without a mark"));
    QVERIFY(!m_projects->shouldSave());
    QMetaObject::invokeMethod(m_window, "close", Qt::QueuedConnection);
    QTRY_VERIFY((dialog = onlyDialog()));
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Close without saving?"));
    QVERIFY(m_projects->shouldSave());
    QMetaObject::invokeMethod(dialog, "reject");
    QTRY_VERIFY(openDialogs().isEmpty());
    QCOMPARE(shell->closeState(), ShellController::CloseInit);
    QVERIFY(m_window->isVisible());

    // Saved: the first confirmation goes on without a question.
    QVERIFY(m_projects->saveProjectToZip(path));
    QVERIFY(shell->unsavedChangesQuestion().isNull());
    QVERIFY(openDialogs().isEmpty());
    QVERIFY(!m_projects->shouldSave());

    // Unsaved changes without saving on exit, then OK: the program ends without saving. The
    // installation's backup period of 0 stops the timed backups only: the changes still go to
    // a backup as the program ends.
    auto *config = singleton<Config>("app.core", "Config");
    config->setBackupPeriod(0);
    QCOMPARE(m_projects->backupPeriod(), 0);
    const QDir backups(m_projects->backupPath());
    userSettings->setSaveOnExit(false);
    m_projects->setActiveProjectPath(path);
    m_projects->setShouldSave(true);
    m_project->setDescription(QStringLiteral("Never saved"));
    // As on a server after its idle logout: the login popup is open when the question comes.
    // The question stands in front of it, and a click on its OK ends the program.
    QQmlExpression openLogin(qmlContext(m_window), m_window,
                             QStringLiteral("ZelDialogs.customDialogHelper(window, 'app', "
                                            "'LoginPopup', { firstShowing: false })"));
    openLogin.evaluate();
    QVERIFY(!openLogin.hasError());
    QObject *login = nullptr;
    QTRY_VERIFY((login = loginPopup()));
    QMetaObject::invokeMethod(m_window, "close", Qt::QueuedConnection);
    QTRY_COMPARE(openDialogs().size(), 2);
    for (QObject *open : openDialogs()) {
        if (open != login)
            dialog = open;
    }
    QCOMPARE(dialog->property("title").toString(), QStringLiteral("Close without saving?"));
    QVERIFY(dialog->property("z").toReal() > login->property("z").toReal());
    QQuickItem *ok = nullptr;
    auto *footer = dialog->property("footer").value<QQuickItem *>();
    QVERIFY(footer);
    const QList<QQuickItem *> buttons = footer->findChildren<QQuickItem *>();
    for (QQuickItem *button : buttons) {
        if (button->inherits("QQuickAbstractButton")
            && button->property("text").toString() == QLatin1String("OK"))
            ok = button;
    }
    QVERIFY(ok);
    QTRY_VERIFY(dialog->property("opened").toBool() && ok->isVisible() && ok->width() > 0);
    const QPoint okCentre
            = ok->mapToScene(QPointF(ok->width() / 2, ok->height() / 2)).toPoint();
    QTest::mouseMove(m_window, okCentre - QPoint(20, 10));
    QTest::mouseMove(m_window, okCentre);
    QTest::mouseClick(m_window, Qt::LeftButton, {}, okCentre);
    QTRY_VERIFY(!m_window->isVisible());
    QCOMPARE(osUserSettings->lastProjectPath(), path);
    QVERIFY(!readEntry(path, QStringLiteral("project.json")).contains("Never saved"));
    QVERIFY(!m_projects->backupPending());
    // Named after the project and the second of the backup, which an earlier backup of this
    // run may share: found by what it holds.
    QStringList holding;
    const QString prefix = QFileInfo(path).completeBaseName() + QLatin1Char('.');
    for (const QString &name : backups.entryList(QDir::Files)) {
        if (name.startsWith(prefix)
            && readEntry(backups.filePath(name), QStringLiteral("project.json"))
                       .contains("Never saved"))
            holding.append(name);
    }
    QCOMPARE(holding.size(), 1);
}

// The child run of recentProjectsStoredAtExit.
int runExitChild(char *program)
{
    QByteArray project = qgetenv(kExitChildVariable);
    char *arguments[] = { program, project.data(), nullptr };
    StartupOptions options;
    options.afterLoad = [](QQmlApplicationEngine &engine) {
        // The load starts the project's initialise program; "Exit" would ask about it while it
        // runs, so the menu is used once no program runs.
        auto *programs = zel::QmlSingletonStack::get(&engine)->instance<zel::ProcessManager>(
                "zel.automation", "Programs");
        auto *poll = new QTimer(&engine);
        poll->setInterval(0);
        QObject::connect(poll, &QTimer::timeout, &engine, [&engine, programs, poll] {
            if (programs && programs->runningPrograms() > 0)
                return;
            poll->stop();
            QObject *exit = engine.rootObjects().value(0)->findChild<QObject *>(
                    QStringLiteral("exitAction"));
            if (!exit || !QMetaObject::invokeMethod(exit, "trigger"))
                QCoreApplication::exit(3);
        });
        ztest::afterFirstProject(engine, [poll] { poll->start(); });
    };
    return runMainProgram(2, arguments, options);
}

// The child run of lockedProjectClosesWithoutASave: ends with 4 where another project than the
// configuration's opened.
int runLockedExitChild(char *program)
{
    QByteArray project = qgetenv(kLockedExitChildVariable);
    char *arguments[] = { program, project.data(), nullptr };
    StartupOptions options;
    options.afterLoad = [](QQmlApplicationEngine &engine) {
        zel::QmlSingletonStack *stack = zel::QmlSingletonStack::get(&engine);
        auto *programs = stack->instance<zel::ProcessManager>("zel.automation", "Programs");
        auto *projects = stack->instance<ProjectManager>("app.core", "ProjectManager");
        auto *config = stack->instance<Config>("app.core", "Config");
        auto *project = stack->instance<Project>("app.core", "Project");
        auto *userSettings = stack->instance<UserSettings>("app.core", "UserSettings");
        auto *poll = new QTimer(&engine);
        poll->setInterval(0);
        QObject::connect(poll, &QTimer::timeout, &engine, [=, &engine] {
            if (programs->runningPrograms() > 0)
                return;
            poll->stop();
            if (projects->activeProjectPath() != config->projectPath()) {
                QCoreApplication::exit(4);
                return;
            }
            project->setDescription(QStringLiteral("Changed before the exit"));
            projects->setShouldSave(true);
            userSettings->setSaveOnExit(true);
            QObject *exit = engine.rootObjects().value(0)->findChild<QObject *>(
                    QStringLiteral("exitAction"));
            if (!exit || !QMetaObject::invokeMethod(exit, "trigger"))
                QCoreApplication::exit(3);
        });
        ztest::afterFirstProject(engine, [poll] { poll->start(); });
    };
    return runMainProgram(2, arguments, options);
}

// The child run of startOnAFileThatDoesNotOpen.
int runOpenFailureChild(char *program)
{
    QByteArray file = qgetenv(kOpenFailureChildVariable);
    char *arguments[] = { program, file.data(), nullptr };
    StartupOptions options;
    options.afterLoad = [file](QQmlApplicationEngine &engine) {
        QTimer::singleShot(0, &engine, [&engine, file] {
            auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().value(0));
            auto *projects = zel::QmlSingletonStack::get(&engine)->instance<ProjectManager>(
                    "app.core", "ProjectManager");
            const QString expected = QStringLiteral("The project could not be opened: %1\n")
                                             .arg(QString::fromLocal8Bit(file));
            const bool shown = window && QTest::qWaitFor([&] {
                const QList<QObject *> objects = window->findChildren<QObject *>();
                for (QObject *object : objects) {
                    if (object->inherits("QQuickDialog") && object->property("visible").toBool()
                        && object->property("text").toString().startsWith(expected))
                        return true;
                }
                return false;
            }, 20000);
            QCoreApplication::exit(shown && projects->activeProjectPath().isEmpty() ? 0 : 5);
        });
    };
    return runMainProgram(2, arguments, options);
}

// The child run of bottomPanelPlacedWhenTheProjectOpensFirst: ends with 6 where the panel was
// already made when the window had loaded (the case is not there to check), with 7 where the
// panel lacks what the window gave it.
int runEarlyProjectChild(char *program)
{
    char *arguments[] = { program, nullptr };
    StartupOptions options;
    options.afterLoad = [](QQmlApplicationEngine &engine) {
        QObject *window = engine.rootObjects().value(0);
        QObject *loader = window ? window->findChild<QObject *>(QStringLiteral("bottomPanel"))
                                 : nullptr;
        if (!loader || loader->property("item").value<QObject *>()) {
            QTimer::singleShot(0, &engine, [] { QCoreApplication::exit(6); });
            return;
        }
        zel::QmlSingletonStack::get(&engine)
                ->instance<ShellController>("app", "ShellController")
                ->openFirstProject();
        QTimer::singleShot(0, &engine, [loader] {
            const bool made = QTest::qWaitFor(
                    [loader] { return loader->property("item").value<QObject *>() != nullptr; },
                    20000);
            QObject *panel = loader->property("item").value<QObject *>();
            // Without the window's counter the panel's is null; without its place it stands
            // outside the split view.
            const bool placed = made && panel->property("place").value<QObject *>() == loader
                    && panel->property("counter").value<QObject *>() != nullptr
                    && panel->property("attachedView").value<QObject *>() != nullptr;
            QCoreApplication::exit(placed ? 0 : 7);
        });
    };
    return runMainProgram(1, arguments, options);
}

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet(kExitChildVariable))
        return runExitChild(argv[0]);
    if (qEnvironmentVariableIsSet(kOpenFailureChildVariable))
        return runOpenFailureChild(argv[0]);
    if (qEnvironmentVariableIsSet(kLockedExitChildVariable))
        return runLockedExitChild(argv[0]);
    if (qEnvironmentVariableIsSet(kEarlyProjectChildVariable))
        return runEarlyProjectChild(argv[0]);

    QTemporaryDir home;
    s_home = &home;
    ztest::writeMemoryLoginConfig(home);
    return ztest::runInMainProgram<tst_MainWindow>(home, argc, argv);
}

#include "tst_mainwindow.moc"
