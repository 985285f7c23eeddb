#include "../demosupport.h"

#include "app/core/accounts/accountmanager.h"
#include "app/core/settings/config.h"
#include "app/core/accounts/loginprovider.h"
#include "app/core/accounts/fileloginprovider.h"
#include "app/core/project/project.h"
#include "app/core/project/projectmanager.h"
#include "app/core/project/projectstorage.h"
#include "app/core/accounts/userproxy.h"
#include "app/core/project/userconfiguration.h"
#include "zel/automation/processmanager.h"
#include "zel/core/control/controller.h"
#include "zel/core/param/context.h"
#include "zel/core/param/devicetree.h"
#include "zel/core/param/parameter.h"
#include "zel/core/units/units.h"
#include "zel/drivers/soft/softpid.h"
#include "zel/history/historymanager.h"
#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/objectlistmodel.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/serialize/timebase.h"
#include "zel/zelconfig/corefactories.h"

#include <QDir>
#include <QJsonDocument>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest/QtTest>

#include <cmath>
#include <memory>

using zel::Parameter;

namespace {

// The singletons the program sets up before its window, fetched in the program's order, with
// the core factories installed.
struct Program
{
    QQmlEngine engine;
    Config *config = nullptr;
    zel::JsonContext *json = nullptr;
    zel::Context *context = nullptr;
    zel::HistoryManager *history = nullptr;
    ProjectManager *projects = nullptr;
    zel::DeviceTree *tree = nullptr;
    zel::Units *units = nullptr;
    UserConfiguration *userConfiguration = nullptr;
    Project *project = nullptr;

    Program()
    {
        QQmlComponent imports(&engine);
        imports.setData("import QtQml\nimport zel.serialize\nimport zel.core\n"
                        "import zel.automation\nimport zel.history\nimport app.core\n"
                        "QtObject {}",
                        QUrl());
        std::unique_ptr<QObject>(imports.create());
        zel::QmlSingletonStack *stack = zel::QmlSingletonStack::get(&engine);
        config = stack->instance<Config>("app.core", "Config");
        auto *names = stack->instance<zel::NameRegistry>("zel.serialize", "NameRegistry");
        json = stack->instance<zel::JsonContext>("zel.serialize", "JsonContext");
        context = stack->instance<zel::Context>("zel.core", "Context");
        auto *processes = stack->instance<zel::ProcessManager>("zel.automation", "Programs");
        history = stack->instance<zel::HistoryManager>("zel.history", "HistoryManager");
        auto *accounts = stack->instance<AccountManager>("app.core", "AccountManager");
        projects = stack->instance<ProjectManager>("app.core", "ProjectManager");
        // The application factory the configuration's login providers are made with.
        stack->instance<zel::ObjectFactoryRegistry>("zel.serialize", "ObjectFactoryRegistry")
                ->registerDefaultFactory<LoginProvider>(accounts);
        zel::registerCoreObjectFactories(json, context, processes, names, config);
        tree = stack->instance<zel::DeviceTree>("zel.core", "DeviceTree");
        units = stack->instance<zel::Units>("zel.core", "Units");
        userConfiguration = stack->instance<UserConfiguration>("app.core", "UserConfiguration");
        project = stack->instance<Project>("app.core", "Project");
        connectProjectEntries();
    }

    // Each owner of project state reads its own entry, as the window and its tabs do.
    void connectProjectEntries()
    {
        const auto read = [this](ProjectStorage *storage, const char *entry, QObject *owner) {
            const QByteArray bytes = storage->read(QString::fromLatin1(entry));
            if (!bytes.isEmpty())
                json->fromJson(owner, QJsonDocument::fromJson(bytes).object());
        };
        QObject::connect(projects, &ProjectManager::clear, &engine, [this] {
            history->clear();
            units->clear();
            project->clear();
            tree->clear();
            userConfiguration->clear();
        });
        QObject::connect(projects, &ProjectManager::loadFromZipFirst, &engine,
                         [this, read](ProjectStorage *s) { read(s, "units.json", units); });
        QObject::connect(projects, &ProjectManager::loadFromZip, &engine,
                         [this, read](ProjectStorage *s) {
                             read(s, "historymanager.json", history);
                             read(s, "project.json", project);
                             read(s, "context.json", tree);
                             read(s, "userconfig.json", userConfiguration);
                         });
        QObject::connect(projects, &ProjectManager::projectLoaded, &engine,
                         [this] { json->reset(); });
    }

    Parameter *parameter(const char *name) const
    {
        return context->lookupByName(QString::fromLatin1(name));
    }
    double value(const char *name) const
    {
        Parameter *p = parameter(name);
        return p ? p->value().toDouble() : qQNaN();
    }
};

QStringList childNames(zel::ObjectListModel *list)
{
    QStringList names;
    for (int i = 0; i < list->rowCount(); ++i)
        names << list->get(i)->objectName();
    return names;
}

} // namespace

// The demo project as built: its configuration opens it without asking, and once loaded by the
// project manager it lives: bindings on the clock, a PID loop in simulation, calculations, and
// a Modbus instrument read and written through the driver from the simulator program.
class tst_DemoProject : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void configurationOpensTheDemo();
    void documentsStayInTheDemo();
    void entriesOfTheOwners();
    void modbusInstrumentThroughTheDriver();
    void pidLoopInSimulation();
    void bindingsFollowTheClock();

private:
    QTemporaryDir m_home;
    // The folder the program runs in, holding this run's copy of the demo project.
    QTemporaryDir m_demo;
    QProcess m_simulator;
    std::unique_ptr<Program> m_program;
};

void tst_DemoProject::initTestCase()
{
    QVERIFY(m_home.isValid());
    // The demo's machine folder; everything the program writes goes to a private home.
    qputenv("HOME", QFile::encodeName(m_home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath("data")));
    qputenv("XDG_CONFIG_DIRS", QFile::encodeName(ZEL_DEMO_DIR "/xdg/machine"));
    QCoreApplication::setOrganizationName("Orvane Tessel");
    QCoreApplication::setApplicationName("ZEL");

    m_simulator.setProgram(ZEL_MODBUSSIM);
    // A free port, written into a copy of the demo project in a folder of this run's own.
    m_simulator.setArguments({ "--image", ZEL_DEMO_DIR "/simulator.json", "--port", "0" });
    m_simulator.start();
    QVERIFY(m_simulator.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(m_simulator.canReadLine()
                                     || m_simulator.state() == QProcess::NotRunning,
                             10000);
    QVERIFY2(m_simulator.canReadLine(), m_simulator.readAllStandardError().constData());
    const QByteArray listening = m_simulator.readLine();
    const quint16 port = demotest::simulatorPort(listening);
    QVERIFY2(port != 0, listening.constData());

    QVERIFY(m_demo.isValid());
    const QString copied = demotest::copyDemoProject(QStringLiteral(ZEL_DEMO_DIR "/Demo"),
                                                     m_demo.filePath(QStringLiteral("Demo")), port);
    QVERIFY2(copied.isEmpty(), qPrintable(copied));
    QVERIFY(QDir::setCurrent(m_demo.path()));
    m_program = std::make_unique<Program>();
}

// The demo's entries are read without a complaint.
void tst_DemoProject::init()
{
    QTest::failOnWarning(QRegularExpression("."));
}

void tst_DemoProject::cleanupTestCase()
{
    m_program.reset();
    zel::TimeBase::resetTestClock();
    // Stops cleanly on SIGTERM, as the run script stops it.
    m_simulator.terminate();
    QVERIFY(m_simulator.waitForFinished());
    QCOMPARE(m_simulator.exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_simulator.exitCode(), 0);
}

void tst_DemoProject::configurationOpensTheDemo()
{
    Config *config = m_program->config;
    QVERIFY(config->load());
    // The locked project is opened without asking, and closing saves and backs up nothing.
    QVERIFY(config->projectLocked());
    QCOMPARE(config->projectPath(), QStringLiteral("Demo"));
    QCOMPARE(config->backupPeriod(), 0);
    zel::ObjectListModel *logins = config->accounts()->loginProviders();
    QCOMPARE(logins->rowCount(), 1);
    // The users file of a fresh installation: its default users take the demo's password, which
    // the configuration holds only as a hash.
    auto *demoLogin = qobject_cast<FileLoginProvider *>(logins->get(0));
    QVERIFY(demoLogin);
    QVERIFY(demoLogin->ready());
    QVERIFY(!QFile::exists(FileLoginProvider::jsonPath()));
    const std::unique_ptr<UserProxy> admin(
            demoLogin->loginUser(QStringLiteral("admin"), QStringLiteral("zel-demo")).result());
    QVERIFY(admin);
    QCOMPARE(admin->role(), QStringLiteral("admin"));
    QVERIFY(!demoLogin->loginUser(QStringLiteral("admin"), QStringLiteral("admin")).result());

    QSignalSpy loaded(m_program->projects, &ProjectManager::projectLoaded);
    QCOMPARE(m_program->projects->loadProjectFromZip(config->projectPath()),
             ProjectManager::LoadOk);
    QCOMPARE(loaded.count(), 1);
    QCOMPARE(m_program->projects->activeProjectPath(), QStringLiteral("Demo"));
    QVERIFY(!m_program->projects->shouldSave());
    QCOMPARE(m_program->projects->signature().size(), 64);
}

// The demo's user folder names a Documents folder of its own: the data logs (LOG) and backups,
// which go below Documents, stay in the build's demo folder.
void tst_DemoProject::documentsStayInTheDemo()
{
    const QByteArray before = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", ZEL_DEMO_DIR "/xdg/user");
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString backups = m_program->projects->backupPath();
    qputenv("XDG_CONFIG_HOME", before);
    QCOMPARE(documents, QStringLiteral(ZEL_DEMO_DIR "/documents"));
    QVERIFY(QFileInfo(documents).isDir());
    QCOMPARE(backups, QStringLiteral(ZEL_DEMO_DIR "/documents/ZEL Project Backups"));
}

void tst_DemoProject::entriesOfTheOwners()
{
    Project *project = m_program->project;
    // Written by this version: the window shows no version dialog.
    QCOMPARE(project->fileFormatVersion(), project->fileFormatVersionNew());
    QVERIFY(project->stopEnabled());
    QVERIFY(project->abortEnabled());
    QVERIFY(project->description().startsWith("A small plant"));

    QCOMPARE(m_program->units->displayUnit("mbar"), QStringLiteral("bar"));
    QCOMPARE(m_program->units->numberFormatFor("bar").first, 3);
    // The built-in unit table stays: the project only adds its display choices.
    QCOMPARE(m_program->units->convert(100, "°C", "K"), 373.15);

    QCOMPARE(childNames(m_program->tree->deviceTree()),
             QStringList({ "Simulation", "Reactor", "Instrument" }));
    QCOMPARE(m_program->userConfiguration->deviceTree()->rowCount(), 2);
    for (const char *name : { "Wave", "AmbientTemperature", "ReactorTemperature", "ReactorHeater",
                              "ReactorSetpoint", "Ramp", "Pressure", "Flow", "FlowSetpoint",
                              "Valve", "ReactorTemperatureF", "RampPercent" })
        QVERIFY2(m_program->parameter(name), name);
}

void tst_DemoProject::modbusInstrumentThroughTheDriver()
{
    Program &p = *m_program;
    Parameter *ramp = p.parameter("Ramp");
    QVERIFY(ramp && ramp->device());
    QTRY_VERIFY_WITH_TIMEOUT(ramp->value().isValid(), 10000);
    const double first = ramp->value().toDouble();
    // The simulator counts 10 a second: the driver's polls see it move.
    QTRY_VERIFY_WITH_TIMEOUT(ramp->value().toDouble() != first, 10000);
    QVERIFY(ramp->value().toDouble() >= 0 && ramp->value().toDouble() < 1000);
    QTRY_COMPARE_WITH_TIMEOUT(p.value("RampPercent"), ramp->value().toDouble() / 10, 5000);

    QTRY_COMPARE_WITH_TIMEOUT(qRound(p.value("Pressure") * 1000), 1013, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(p.value("Flow"), 12.5, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(p.parameter("Valve")->value().toBool(), true, 10000);

    // A write reaches the simulator's holding registers and comes back with the next poll.
    Parameter *setpoint = p.parameter("FlowSetpoint");
    QTRY_COMPARE_WITH_TIMEOUT(setpoint->value().toDouble(), 25.0, 10000);
    QVERIFY(setpoint->writable());
    const double written = zel::TimeBase::now();
    setpoint->assignValue(30.5, Parameter::WfDefault, written);
    QTRY_VERIFY_WITH_TIMEOUT(setpoint->valueUpdateTime() > written + 0.6, 10000);
    QCOMPARE(setpoint->value().toDouble(), 30.5);
}

void tst_DemoProject::pidLoopInSimulation()
{
    Program &p = *m_program;
    auto *reactor = qobject_cast<zel::ContextGroup *>(p.tree->deviceTree()->get(1));
    QVERIFY(reactor);
    zel::SoftPIDController *pid = nullptr;
    for (int i = 0; i < reactor->deviceTree()->rowCount() && !pid; ++i)
        pid = qobject_cast<zel::SoftPIDController *>(reactor->deviceTree()->get(i));
    QVERIFY(pid);
    zel::Controller *controller = pid->controller();
    QCOMPARE(controller->input(), p.parameter("ReactorTemperature"));
    QCOMPARE(controller->output(), p.parameter("ReactorHeater"));
    QCOMPARE(controller->setpoint(), p.parameter("ReactorSetpoint"));
    QVERIFY(controller->simEnabled());
    QCOMPARE(p.value("ReactorSetpoint"), 60.0);

    // In Setpoint the simulated PID heats the reactor towards 60 °C.
    controller->setState(zel::Controller::Setpoint);
    QTRY_VERIFY_WITH_TIMEOUT(p.value("ReactorHeater") > 0, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(p.value("ReactorTemperature") > 25, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(p.value("ReactorTemperatureF"),
                              p.value("ReactorTemperature") * 9 / 5 + 32, 5000);

    // Safe turns the heater off.
    controller->setState(zel::Controller::Safe);
    QTRY_COMPARE_WITH_TIMEOUT(p.value("ReactorHeater"), 0.0, 10000);
    controller->setState(zel::Controller::Idle);
}

void tst_DemoProject::bindingsFollowTheClock()
{
    Program &p = *m_program;
    double clock = 1.7e9;
    // Only the wall clock moves: the monotonic one stays, so that a read of the simulated
    // instrument still on its way when the clock jumps does not time out.
    const double monotonic = zel::TimeBase::monotonic();
    zel::TimeBase::setTestClock([&clock] { return clock; }, [monotonic] { return monotonic; });
    const auto wave = [&clock] { return 50 + 40 * std::sin(clock / 10); };
    QTRY_VERIFY_WITH_TIMEOUT(qFuzzyCompare(p.value("Wave"), wave()), 5000);
    clock += 7.5;
    QTRY_VERIFY_WITH_TIMEOUT(qFuzzyCompare(p.value("Wave"), wave()), 5000);
    QTRY_VERIFY_WITH_TIMEOUT(
            qFuzzyCompare(p.value("AmbientTemperature"), 20 + 2 * std::sin(clock / 300)), 5000);
    zel::TimeBase::resetTestClock();
}

QTEST_MAIN(tst_DemoProject)
#include "tst_demo_project.moc"
