// Unsaved changes as the running program finds them: the engine prepared by the program's own
// start-up steps loads the real main document, so that every owner of a project entry (the main
// window, the automation and hardware pages, Project) takes part in each pass. Project files
// are real archives in a temporary home folder.

#include "../programenginemain.h"
#include "../recordingstorage.h"
#include "../shellenginesupport.h"
#include "../temporaryhome.h"

#include "app/core/project/digeststorage.h"
#include "app/core/project/memorystorage.h"
#include "app/core/project/projectmanager.h"
#include "app/core/project/userconfiguration.h"
#include "app/core/project/zipstorage.h"
#include "app/main/startup.h"
#include "zel/automation/processmanager.h"
#include "zel/automation/program.h"
#include "zel/automation/sequence.h"
#include "zel/automation/statement.h"
#include "zel/core/filters/filtercalibration.h"
#include "zel/core/filters/filterchain.h"
#include "zel/core/param/context.h"
#include "zel/core/param/devicetree.h"
#include "zel/core/param/parameter.h"
#include "zel/core/param/paramguidata.h"
#include "zel/core/param/timercomponent.h"
#include "zel/core/tables/basictable.h"
#include "zel/drivers/net/httpclient.h"
#include "zel/drivers/ohaus/ohauspioneer.h"
#include "zel/drivers/soft/softpid.h"
#include "zel/history/historymanager.h"
#include "zel/serialize/objectlistmodel.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/serialize/timebase.h"
#include "zel/serialize/zelhistory.h"

#include <QCryptographicHash>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace zel;

namespace {

QTemporaryDir *s_home = nullptr;

// What a digest set holds of a project's entries: without what only the change check counts
// beside them (the typed values of the trees).
QHash<QString, QByteArray> entriesOnly(QHash<QString, QByteArray> digests)
{
    for (auto it = digests.begin(); it != digests.end();)
        it = it.key().endsWith(QLatin1String(" (typed values)")) ? digests.erase(it) : ++it;
    return digests;
}

// The digests of the named entries of an archive, as they are stored.
QHash<QString, QByteArray> digestsOf(const QString &path, const QStringList &names)
{
    QHash<QString, QByteArray> digests;
    Zip zip;
    if (!zip.open(path, Zip::READ))
        return digests;
    for (const QString &name : names)
        digests.insert(name, DigestStorage::digest(name, zip.read(name)));
    return digests;
}

using ztest::RecordingStorage;

// The digests of what a change check's pass writes now, each made by DigestStorage::digest on
// this thread.
class DirectDigests : public ProjectStorage
{
public:
    bool isCompact() const override { return true; }
    void write(const QString &fileName, const QByteArray &data) override
    {
        noteWritten(fileName);
        digests.insert(fileName, DigestStorage::digest(fileName, data));
    }
    void writeCompared(const QString &name, const QByteArray &data) override
    {
        digests.insert(name, DigestStorage::digest(name, data));
    }
    QByteArray read(const QString &) override { return {}; }

    QHash<QString, QByteArray> digests;
};

// Holds every thread of a pool until it goes, so that whatever is started there waits.
class BlockedPool
{
public:
    explicit BlockedPool(QThreadPool *pool)
    {
        const int threads = pool->maxThreadCount();
        for (int i = 0; i < threads; ++i)
            pool->start([this] {
                m_started.release();
                m_go.acquire();
            });
        m_started.acquire(threads);
        m_threads = threads;
    }
    ~BlockedPool() { release(); }
    Q_DISABLE_COPY_MOVE(BlockedPool)

    void release()
    {
        m_go.release(m_threads);
        m_threads = 0;
    }

private:
    QSemaphore m_started;
    QSemaphore m_go;
    int m_threads = 0;
};

bool writeArchive(const QString &path, const QList<QPair<QString, QByteArray>> &entries)
{
    Zip zip;
    if (!zip.open(path, Zip::WRITE))
        return false;
    for (const auto &[name, data] : entries)
        zip.write(name, data);
    return zip.close();
}

} // namespace

class tst_ChangeTracker : public QObject
{
    Q_OBJECT

public:
    explicit tst_ChangeTracker(QQmlApplicationEngine &engine, const StartupSingletons &singletons)
        : m_engine(engine)
        , m_s(singletons)
    {
    }

private slots:
    void initTestCase();
    void init();
    void trackedHistoryMarks();
    void loadsDoNotMark();
    void untrackedHistoryDoesNotMark();
    void historyTrackedTwiceOrDestroyed();
    void baselineAfterLoadSaveAndNewProject();
    void check_data();
    void check();
    void checkRefusedWhileLoading();
    void checkOfALargeEntry();
    void baselineAsTheDirectDigests();
    void baselineReplacedWhilePending_data();
    void baselineReplacedWhilePending();
    void treesCompactOnlyWhereCompared();
    void digestLeavesOutProcessValues_data();
    void digestLeavesOutProcessValues();
    void digestIsSha256_data();
    void digestIsSha256();
    void digestLeavesOutLiveGraphWindows_data();
    void digestLeavesOutLiveGraphWindows();

private:
    QString path(const QString &name) const { return s_home->filePath(name); }
    Program *addProgram(int statements);
    Parameter *addParameter(const QString &name);
    void newProject();

    QQmlApplicationEngine &m_engine;
    // The programs a new project starts with (the automation page's templates).
    qsizetype m_newProjectPrograms = 0;
    StartupSingletons m_s;
    ProjectManager *m_projects = nullptr;
    DeviceTree *m_deviceTree = nullptr;
};

Program *tst_ChangeTracker::addProgram(int statements)
{
    Program *program = m_s.processManager->newProgram();
    for (int i = 0; i < statements; ++i) {
        auto *statement = new Statement(nullptr, program->history());
        statement->setCommand(QStringLiteral("SET"));
        program->sequence()->append(statement);
    }
    return program;
}

Parameter *tst_ChangeTracker::addParameter(const QString &name)
{
    auto *parameter = new Parameter(m_deviceTree, m_s.context);
    parameter->setName(name);
    m_deviceTree->deviceTree()->append(parameter);
    return parameter;
}

void tst_ChangeTracker::newProject()
{
    m_projects->setShouldSave(false);
    QVERIFY(m_projects->createNewProject());
    m_newProjectPrograms = m_s.processManager->programs()->length();
}

void tst_ChangeTracker::initTestCase()
{
    QCOMPARE(m_engine.rootObjects().size(), 1);
    m_projects = m_s.projectManager;
    m_deviceTree
        = QmlSingletonStack::get(&m_engine)->instance<DeviceTree>("zel.core", "DeviceTree");
    QVERIFY(m_deviceTree);
}

void tst_ChangeTracker::init()
{
    newProject();
}

// Programs read from a file and programs added later are tracked by the automation page: a
// recorded edit, its undo and its redo each mark the project.
void tst_ChangeTracker::trackedHistoryMarks()
{
    Program *added = addProgram(0);
    QVERIFY(m_projects->isTracked(added->history()));
    const QString file = path(QStringLiteral("Tracked.zelp"));
    addProgram(2);
    QVERIFY(m_projects->saveProjectToZip(file));
    QCOMPARE(m_projects->loadProjectFromZip(file), ProjectManager::LoadOk);
    QCOMPARE(m_s.processManager->programs()->length(), m_newProjectPrograms + 2);
    auto *read = qobject_cast<Program *>(
            m_s.processManager->programs()->get(m_newProjectPrograms + 1));
    QVERIFY(m_projects->isTracked(read->history()));
    QVERIFY(!m_projects->shouldSave());

    auto *statement = new Statement(nullptr, read->history());
    statement->setCommand(QStringLiteral("SET"));
    read->sequence()->append(statement);
    QVERIFY(m_projects->shouldSave());

    m_projects->setShouldSave(false);
    read->history()->rewindCluster();
    QCOMPARE(read->sequence()->size(), 2);
    QVERIFY(m_projects->shouldSave());

    m_projects->setShouldSave(false);
    read->history()->forwardCluster();
    QCOMPARE(read->sequence()->size(), 3);
    QVERIFY(m_projects->shouldSave());
}

// Reading a project builds its programs inside their histories; neither that, nor the new
// project's own programs, nor a project received from a serving instance is an edit.
void tst_ChangeTracker::loadsDoNotMark()
{
    addProgram(3);
    addParameter(QStringLiteral("Loaded"));
    const QString file = path(QStringLiteral("Loads.zelp"));
    QVERIFY(m_projects->saveProjectToZip(file));
    QSignalSpy marks(m_projects, &ProjectManager::shouldSaveChanged);

    QCOMPARE(m_projects->loadProjectFromZip(file), ProjectManager::LoadOk);
    QVERIFY(!m_projects->shouldSave());
    QVERIFY(!m_projects->isModifiedSinceSave());

    // The saved project as template: its programs are the new project's own and the one added.
    const qsizetype templatePrograms = m_newProjectPrograms + 1;
    QVERIFY(m_projects->createNewProject(file));
    QVERIFY(!m_projects->shouldSave());
    QCOMPARE(m_s.processManager->programs()->length(), templatePrograms);

    MemoryStorage mirrored;
    emit m_projects->saveToZip(&mirrored);
    m_projects->loadFromStorage(&mirrored);
    QVERIFY(!m_projects->shouldSave());
    QVERIFY(!m_projects->isModifiedSinceSave());
    QCOMPARE(marks.count(), 0);
    // Clearing a history after a load changes no document.
    auto *program = qobject_cast<Program *>(m_s.processManager->programs()->get(0));
    program->history()->clear();
    QVERIFY(!m_projects->shouldSave());
}

// A history nobody registered (a dialog's, a menu's) marks nothing.
void tst_ChangeTracker::untrackedHistoryDoesNotMark()
{
    Program loose(nullptr, m_s.processManager);
    QVERIFY(!m_projects->isTracked(loose.history()));
    auto *statement = new Statement(nullptr, loose.history());
    loose.sequence()->append(statement);
    loose.history()->rewindCluster();
    QVERIFY(!m_projects->shouldSave());
}

void tst_ChangeTracker::historyTrackedTwiceOrDestroyed()
{
    auto history = std::make_unique<ZelHistory>();
    m_projects->trackHistory(history.get());
    m_projects->trackHistory(history.get());
    m_projects->trackHistory(nullptr);
    QVERIFY(m_projects->isTracked(history.get()));
    const ZelHistory *gone = history.get();
    history.reset();
    QVERIFY(!m_projects->isTracked(gone));

    // A program removed from the project takes its history away with it.
    Program *program = addProgram(1);
    const ZelHistory *its = program->history();
    QVERIFY(m_projects->isTracked(its));
    m_s.processManager->removeProgram(program);
    QTRY_VERIFY(!m_projects->isTracked(its));
}

// The baseline is this program's own pass: the digests of what a regular save wrote, and after
// a load or a new project those of one save pass, so a file packed by hand (no
// "programs.json", no "context.json") counts as unchanged until something changes.
void tst_ChangeTracker::baselineAfterLoadSaveAndNewProject()
{
    const QStringList ownEntries { "context.json", "historymanager.json", "programs.json",
                                   "project.json", "units.json",          "userconfig.json" };
    // New project.
    for (const QString &entry : ownEntries)
        QVERIFY2(m_projects->baseline().contains(entry), qPrintable(entry));
    QVERIFY(!m_projects->isModifiedSinceSave());

    // Regular save: exactly what went into the file.
    addParameter(QStringLiteral("Saved"));
    const QString file = path(QStringLiteral("Baseline.zelp"));
    QVERIFY(m_projects->saveProjectToZip(file));
    QCOMPARE(entriesOnly(m_projects->baseline()),
             digestsOf(file, entriesOnly(m_projects->baseline()).keys()));
    QVERIFY(!m_projects->isModifiedSinceSave());

    // A backup never takes the place of the last save.
    const QHash<QString, QByteArray> saved = m_projects->baseline();
    addParameter(QStringLiteral("OnlyInTheBackup"));
    QVERIFY(
        m_projects->saveProjectToZip(path(QStringLiteral("Backup.zelp")), ProjectManager::Backup));
    QCOMPARE(m_projects->baseline(), saved);
    QVERIFY(m_projects->isModifiedSinceSave());

    // A hand-packed archive of an older version, with an entry no handler reads: kept, as a
    // save keeps it.
    const QString handPacked = path(QStringLiteral("HandPacked.zelp"));
    QVERIFY(
        writeArchive(handPacked,
                     { { "project.json", R"({"fileFormatVersion": 11, "description": "by hand"})" },
                       { "newer.json", R"({"written": "by a newer version"})" } }));
    QCOMPARE(m_projects->loadProjectFromZip(handPacked), ProjectManager::LoadOk);
    for (const QString &entry : ownEntries)
        QVERIFY2(m_projects->baseline().contains(entry), qPrintable(entry));
    QCOMPARE(m_projects->baseline().value("newer.json"),
             digestsOf(handPacked, { "newer.json" }).value("newer.json"));
    QVERIFY(entriesOnly(m_projects->baseline())
            != digestsOf(handPacked, entriesOnly(m_projects->baseline()).keys()));
    QVERIFY(!m_projects->isModifiedSinceSave());
    QVERIFY(!m_projects->shouldSave());
}

void tst_ChangeTracker::check_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<bool>("changed");
    QTest::newRow("unchanged") << QString() << false;
    QTest::newRow("parameter-description") << QStringLiteral("description") << true;
    // A reading of the plant changes the saved process value, but edits nothing; nor does a
    // value that a timer computes. A value typed into a parameter that nothing else sets is an
    // edit, until it is typed back.
    QTest::newRow("process-value-read") << QStringLiteral("reading") << false;
    QTest::newRow("timer-value") << QStringLiteral("timer") << false;
    QTest::newRow("controller-input-simulated") << QStringLiteral("simulated") << false;
    QTest::newRow("value-typed") << QStringLiteral("typed") << true;
    QTest::newRow("value-typed-in-a-group") << QStringLiteral("typed-group") << true;
    QTest::newRow("user-value-typed") << QStringLiteral("typed-user") << true;
    QTest::newRow("value-typed-back") << QStringLiteral("typed-back") << false;
    QTest::newRow("statement-added-unmarked") << QStringLiteral("statement") << true;
    // A calibration of a parameter of the tree: points taken and fitted after the save, and a
    // fit of points that were saved unfitted, which changes only the coefficients.
    QTest::newRow("calibration-points-fitted") << QStringLiteral("calibration") << true;
    QTest::newRow("calibration-refitted") << QStringLiteral("refit") << true;
    // A table of the tree that the table editor's tool bar, grid or header menus changed: they
    // mark nothing themselves.
    QTest::newRow("table-row-appended") << QStringLiteral("table") << true;
    // A drag in a list editor reorders the tree and marks nothing itself.
    QTest::newRow("tree-reordered-unmarked") << QStringLiteral("reorder") << true;
    QTest::newRow("handler-throws") << QStringLiteral("throws") << true;
    QTest::newRow("new-project-untouched") << QStringLiteral("new") << false;
    QTest::newRow("new-project-parameter-added") << QStringLiteral("newparameter") << true;
    // A graph tile of the dashboard page: one that scrolls moves its window every frame, as
    // the plant runs; one whose window stays put was moved by hand.
    QTest::newRow("graph-live-window") << QStringLiteral("graph-live") << false;
    QTest::newRow("graph-fixed-window-moved") << QStringLiteral("graph-fixed") << true;
    // The data log started on a parameter marked "log" makes its history: no edit, unless the
    // history is given a setting of its own.
    QTest::newRow("log-started") << QStringLiteral("log") << false;
    QTest::newRow("log-history-restyled") << QStringLiteral("log-restyled") << true;
    // Stored secrets (an HTTP client's password, a statement's header token) keep their stored
    // form while unchanged: every save pass writes the same bytes.
    QTest::newRow("secrets-kept") << QStringLiteral("secrets") << false;
    QTest::newRow("secrets-empty-kept") << QStringLiteral("secrets-empty") << false;
    QTest::newRow("secrets-long-kept") << QStringLiteral("secrets-long") << false;
    QTest::newRow("password-edited") << QStringLiteral("password-edited") << true;
    QTest::newRow("token-edited") << QStringLiteral("token-edited") << true;
}

// Edits that marked nothing are found by comparing a save pass with the last save; the pass
// itself saves nothing and changes no flag.
void tst_ChangeTracker::check()
{
    QFETCH(QString, edit);
    QFETCH(bool, changed);

    Parameter *parameter = addParameter(QStringLiteral("Flow"));
    Program *program = addProgram(2);
    FilterCalibration *calibration = nullptr;
    if (edit == QLatin1String("calibration") || edit == QLatin1String("refit")) {
        calibration = new FilterCalibration(nullptr, m_s.context);
        parameter->filterChain()->filters()->append(calibration);
        if (edit == QLatin1String("refit")) {
            calibration->add(0, 1);
            calibration->add(1, 3);
            calibration->add(2, 9);
        }
    }
    BasicTable *table = nullptr;
    if (edit == QLatin1String("table")) {
        table = new BasicTable(m_deviceTree, m_s.context);
        table->setName(QStringLiteral("Samples"));
        m_deviceTree->deviceTree()->append(table);
    }
    if (edit == QLatin1String("reorder"))
        addParameter(QStringLiteral("Level"));
    // Values already there when the project is saved: an instrument's reading, a timer's, and
    // values typed into a free parameter of the tree, of one of its groups and of the user
    // configuration.
    Parameter *live = nullptr;
    if (edit == QLatin1String("reading")) {
        auto *balance = new OhausPioneer(m_deviceTree, m_s.context);
        m_deviceTree->deviceTree()->append(balance);
        live = balance->parm(QStringLiteral("WEIGHT_IMMEDIATE"));
        QVERIFY(live);
        live->setRawRead(12.5);
    } else if (edit == QLatin1String("timer")) {
        live = parameter;
        QVERIFY(parameter->getOrCreateComponent(Parameter::CID_Timer));
    } else if (edit == QLatin1String("simulated")) {
        live = parameter;
        auto *pid = new SoftPIDController(m_deviceTree, m_s.context);
        pid->setObjectName(QStringLiteral("FlowPID"));
        m_deviceTree->deviceTree()->append(pid);
        pid->controller()->setInput(parameter);
    } else if (edit.startsWith(QLatin1String("typed"))) {
        live = parameter;
        if (edit == QLatin1String("typed-group")) {
            auto *group = new ContextGroup(m_deviceTree, m_s.nameRegistry,
                                           m_s.objectFactoryRegistry);
            m_deviceTree->deviceTree()->append(group);
            live = new Parameter(group, m_s.context);
            live->setName(QStringLiteral("Ratio"));
            group->deviceTree()->append(live);
        } else if (edit == QLatin1String("typed-user")) {
            auto *user = QmlSingletonStack::get(&m_engine)->instance<UserConfiguration>(
                    "app.core", "UserConfiguration");
            QVERIFY(user);
            live = new Parameter(user, m_s.context);
            live->setName(QStringLiteral("Operator note"));
            user->deviceTree()->append(live);
        }
        live->assignValue(2.5);
    }
    // A graph tile on a dashboard of the program's dashboard page, made as a paste makes it.
    QQmlComponent dashboards(&m_engine);
    dashboards.setData(R"(
        import QtQuick
        import app.dashboard
        QtObject {
            function addGraph(scrolling) {
                DashboardManager.newDashboard()
                const dashboard = DashboardManager.dashboards.get(
                        DashboardManager.dashboards.length - 1)
                return dashboard.createTile({ "@type": "TileGraph", "autoScroll": scrolling,
                                              "autoScrollPeriod": 60, "timeMin": 100,
                                              "timeMax": 160, "axisXmin": 100,
                                              "axisXmax": 160 })
            }
        })",
                       QUrl());
    std::unique_ptr<QObject> graphs(dashboards.create());
    QVERIFY2(graphs, qPrintable(dashboards.errorString()));
    QObject *graph = nullptr;
    if (edit.startsWith(QLatin1String("graph"))) {
        QVariant made;
        QVERIFY(QMetaObject::invokeMethod(graphs.get(), "addGraph", Q_RETURN_ARG(QVariant, made),
                                          Q_ARG(QVariant, edit == QLatin1String("graph-live"))));
        graph = made.value<QObject *>();
        QVERIFY(graph);
        QCOMPARE(graph->property("autoScroll").toBool(), edit == QLatin1String("graph-live"));
    }
    if (edit.startsWith(QLatin1String("log")))
        parameter->guiData()->setLog(true);
    zel::HttpClient *client = nullptr;
    Statement *http = nullptr;
    if (edit.startsWith(QLatin1String("secrets")) || edit.endsWith(QLatin1String("-edited"))) {
        // 72 bytes of text, not all of it ASCII.
        const QString secret = edit == QLatin1String("secrets-empty") ? QString()
                : edit == QLatin1String("secrets-long")
                ? QString::fromUtf8("Zürich-Ölwerk-").repeated(3) + QStringLiteral("0123456789abcdefghijklmn")
                : QStringLiteral("s3cret");
        client = new zel::HttpClient(m_deviceTree, m_s.nameRegistry);
        client->setObjectName(QStringLiteral("web"));
        client->authentication()->setPassword(secret);
        m_deviceTree->deviceTree()->append(client);
        http = new Statement(nullptr, program->history());
        http->setCommand(QStringLiteral("HTTP"));
        http->setParameter(QStringLiteral("customHeader"), secret);
        program->sequence()->append(http);
    }
    const QString file = path(QStringLiteral("Check.zelp"));
    QVERIFY(m_projects->saveProjectToZip(file));
    if (edit == QLatin1String("secrets-long")) {
        QCOMPARE(client->authentication()->password().toUtf8().size(), 72);
        Zip zip;
        QVERIFY(zip.open(file, Zip::READ));
        QVERIFY(!zip.read(QStringLiteral("context.json")).contains("0123456789"));
    }
    if (calibration) {
        // The filter went into the file with the tree, unfitted.
        Zip zip;
        QVERIFY(zip.open(file, Zip::READ));
        const QByteArray tree = zip.read(QStringLiteral("context.json"));
        QVERIFY(tree.contains("zel::FilterCalibration"));
        QCOMPARE(calibration->coefficients(), QList<qreal>({ 0, 1 }));
    }

    // A project entry of a handler that fails while the check runs.
    QQmlComponent component(&m_engine);
    component.setData(R"(
        import QtQuick
        import app.core
        import zel.utils
        Connections {
            property bool failing: false
            target: ProjectManager
            function onSaveToZip(storage) {
                if (failing)
                    throw new Error("the probe failed")
                storage.write("probe.json", ZelQml.stringToByteArray("{}"))
            }
        })",
                      QUrl());
    std::unique_ptr<QObject> probe(component.create());
    QVERIFY2(probe, qPrintable(component.errorString()));

    if (edit == QLatin1String("new") || edit == QLatin1String("newparameter")) {
        newProject();
        if (edit == QLatin1String("newparameter"))
            addParameter(QStringLiteral("Added"));
    } else {
        QVERIFY(m_projects->saveProjectToZip(file));
    }
    if (edit == QLatin1String("description")) {
        parameter->guiData()->setDescription(QStringLiteral("Main feed"));
    } else if (edit == QLatin1String("reading")) {
        live->setRawRead(42.5);
        QCOMPARE(live->raw(), QVariant(42.5));
    } else if (edit == QLatin1String("simulated")) {
        // As the controller's plant model writes its input.
        live->assignValue(31.5, Parameter::WfUpdateValue, TimeBase::now());
        QCOMPARE(live->raw(), QVariant(31.5));
    } else if (edit == QLatin1String("timer")) {
        // The timer counts 7 s on the test clock and writes them.
        double clock = 1.8e9;
        TimeBase::setTestClock([&clock] { return clock; });
        const auto restore = qScopeGuard([] { TimeBase::resetTestClock(); });
        auto *timer = qobject_cast<TimerComponent *>(parameter->getComponent(Parameter::CID_Timer));
        QVERIFY(timer);
        timer->start();
        clock += 7;
        TimeBase::setTestClock([&clock] { return clock; });
        timer->stop();
        QCOMPARE(live->raw(), QVariant(7.0));
    } else if (edit.startsWith(QLatin1String("typed"))) {
        // As the value field of a parameter row sets it.
        live->assignValue(4.0);
        QCOMPARE(live->raw(), QVariant(4.0));
        if (edit == QLatin1String("typed-back"))
            live->assignValue(2.5);
        m_projects->setShouldSave(false);
    } else if (edit == QLatin1String("statement")) {
        // As an editor that inserts without recording leaves it.
        auto *statement = new Statement(nullptr, program->history());
        statement->setCommand(QStringLiteral("SET"));
        program->sequence()->append(statement);
        m_projects->setShouldSave(false);
    } else if (calibration) {
        if (edit == QLatin1String("calibration")) {
            calibration->add(0, 1);
            calibration->add(1, 3);
            calibration->add(2, 9);
        }
        calibration->fit();
        QVERIFY(calibration->coefficients() != QList<qreal>({ 0, 1 }));
        m_projects->setShouldSave(false);
    } else if (table) {
        // As "Append Row" does it.
        QAbstractTableModel *model = table->model();
        QVERIFY(model->insertRow(model->rowCount()));
        m_projects->setShouldSave(false);
    } else if (edit == QLatin1String("reorder")) {
        ObjectListModel *tree = m_deviceTree->deviceTree();
        tree->move(0, tree->length() - 1);
        QVERIFY(tree->get(0) != parameter);
    } else if (graph) {
        // As the live loop moves a scrolling window over time, and the axis that follows it.
        for (const char *name : { "timeMax", "axisXmax" })
            QVERIFY(graph->setProperty(name, 175.0));
        for (const char *name : { "timeMin", "axisXmin" })
            QVERIFY(graph->setProperty(name, 115.0));
        QCOMPARE(graph->property("timeMin").toDouble(), 115.0);
        m_projects->setShouldSave(false);
    } else if (edit.startsWith(QLatin1String("log"))) {
        // As LOG START does it, from a program or the LOG button.
        m_s.historyManager->setLogging(true);
        auto *history = parameter->getComponent(Parameter::CID_History);
        QVERIFY(history);
        if (edit == QLatin1String("log-restyled"))
            QVERIFY(history->setProperty("lineWidth", 3.0));
    } else if (edit == QLatin1String("password-edited")) {
        client->authentication()->setPassword(QStringLiteral("s3cret2"));
    } else if (edit == QLatin1String("token-edited")) {
        http->setParameter(QStringLiteral("customHeader"), QStringLiteral("s3cret2"));
        m_projects->setShouldSave(false);
    } else if (edit == QLatin1String("throws")) {
        probe->setProperty("failing", true);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the probe failed"));
        QTest::ignoreMessage(QtWarningMsg,
                             "[project] The change check got no entry probe.json from its save "
                             "pass: counted as changed");
    }
    QVERIFY(!m_projects->shouldSave());

    QSignalSpy saved(m_projects, &ProjectManager::projectSaved);
    const bool backupPending = m_projects->backupPending();
    const QString activePath = m_projects->activeProjectPath();
    QCOMPARE(m_projects->isModifiedSinceSave(), changed);
    QCOMPARE(m_projects->shouldSave(), changed);
    QCOMPARE(saved.count(), 0);
    QCOMPARE(m_projects->activeProjectPath(), activePath);
    QCOMPARE(m_projects->backupPending(), backupPending || changed);
    // Asking again finds the same.
    if (edit != QLatin1String("throws"))
        QCOMPARE(m_projects->isModifiedSinceSave(), changed);
    m_s.historyManager->setLogging(false);
}

// A check asked for from inside a load is refused and says "changed", since the half-read
// project cannot tell; it marks nothing.
void tst_ChangeTracker::checkRefusedWhileLoading()
{
    const QString file = path(QStringLiteral("Refused.zelp"));
    QVERIFY(m_projects->saveProjectToZip(file));
    int answers = 0;
    bool answer = false;
    const QMetaObject::Connection connection
        = connect(m_projects, &ProjectManager::loadFromZip, this, [&] {
              answer = m_projects->isModifiedSinceSave();
              ++answers;
          });
    QTest::ignoreMessage(QtWarningMsg,
                         "[project] The change check was refused while a project is being "
                         "loaded: counted as changed");
    QCOMPARE(m_projects->loadProjectFromZip(file), ProjectManager::LoadOk);
    disconnect(connection);
    QCOMPARE(answers, 1);
    QVERIFY(answer);
    QVERIFY(!m_projects->shouldSave());
    QVERIFY(!m_projects->isModifiedSinceSave());
}

// An entry of 50 MB is compared whole: unchanged, then one byte changed at its end.
void tst_ChangeTracker::checkOfALargeEntry()
{
    QByteArray payload(50 * 1024 * 1024, 'x');
    const QMetaObject::Connection connection
        = connect(m_projects, &ProjectManager::saveToZip, this,
                  [&](ProjectStorage *storage) { storage->write("large.bin", payload); });
    const QString file = path(QStringLiteral("Large.zelp"));
    QVERIFY(m_projects->saveProjectToZip(file));
    QVERIFY(!m_projects->isModifiedSinceSave());
    payload[payload.size() - 1] = 'y';
    QVERIFY(m_projects->isModifiedSinceSave());
    disconnect(connection);
}

// The baseline made on the manager's worker thread holds exactly the digests of its pass, and
// the check answers from it after a load, an edit, its undo and a save.
void tst_ChangeTracker::baselineAsTheDirectDigests()
{
    const auto direct = [this] {
        DirectDigests pass;
        m_projects->saveToStorage(&pass);
        return pass.digests;
    };
    Parameter *parameter = addParameter(QStringLiteral("Flow"));
    addProgram(2);
    const QString file = path(QStringLiteral("Direct.zelp"));
    QVERIFY(m_projects->saveProjectToZip(file));
    QCOMPARE(m_projects->loadProjectFromZip(file), ProjectManager::LoadOk);
    const QHash<QString, QByteArray> loaded = direct();
    QCOMPARE(m_projects->baseline(), loaded);
    QVERIFY(!m_projects->isModifiedSinceSave());

    parameter = qobject_cast<Parameter *>(m_deviceTree->deviceTree()->get(0));
    QVERIFY(parameter);
    parameter->setName(QStringLiteral("Feed"));
    m_projects->setShouldSave(false);
    QVERIFY(m_projects->isModifiedSinceSave());
    QCOMPARE(m_projects->baseline(), loaded);
    parameter->setName(QStringLiteral("Flow"));
    QVERIFY(!m_projects->isModifiedSinceSave());

    parameter->setName(QStringLiteral("Feed"));
    QVERIFY(m_projects->saveProjectToZip(file));
    QCOMPARE(m_projects->baseline(), direct());
    QVERIFY(m_projects->baseline() != loaded);
    QCOMPARE(entriesOnly(m_projects->baseline()),
             digestsOf(file, entriesOnly(m_projects->baseline()).keys()));
    QVERIFY(!m_projects->isModifiedSinceSave());
}

void tst_ChangeTracker::baselineReplacedWhilePending_data()
{
    QTest::addColumn<QString>("next");
    QTest::newRow("second-load") << QStringLiteral("load");
    QTest::newRow("regular-save") << QStringLiteral("save");
    QTest::newRow("failed-save") << QStringLiteral("failed-save");
    QTest::newRow("backup") << QStringLiteral("backup");
    QTest::newRow("new-project") << QStringLiteral("new");
}

// A load, save or new project that follows before the digests of the last baseline are made
// waits for none of them, and the baseline then holds the digests of one pass only: the newer
// one where it replaces the baseline, the older one where it does not. Every thread of the pool
// is held, so that no digest is made until all have been asked for.
void tst_ChangeTracker::baselineReplacedWhilePending()
{
    QFETCH(QString, next);
    // A large entry, different in each project, whose digest would still be in the making.
    QByteArray payload(8 * 1024 * 1024, 'a');
    const QMetaObject::Connection connection
        = connect(m_projects, &ProjectManager::saveToZip, this,
                  [&](ProjectStorage *storage) { storage->write("large.bin", payload); });
    const auto guard = qScopeGuard([&] { disconnect(connection); });
    const auto direct = [this] {
        DirectDigests pass;
        m_projects->saveToStorage(&pass);
        return pass.digests;
    };
    addParameter(QStringLiteral("First"));
    const QString first = path(QStringLiteral("First.zelp"));
    QVERIFY(m_projects->saveProjectToZip(first));
    newProject();
    addParameter(QStringLiteral("Second"));
    payload.fill('b');
    const QString second = path(QStringLiteral("Second.zelp"));
    QVERIFY(m_projects->saveProjectToZip(second));
    const QHash<QString, QByteArray> secondDigests = direct();

    QHash<QString, QByteArray> expected;
    {
        BlockedPool blocked(m_projects->digestPool());
        QCOMPARE(m_projects->loadProjectFromZip(first), ProjectManager::LoadOk);
        expected = direct();
        QVERIFY(expected != secondDigests);
        if (next == QLatin1String("load")) {
            QCOMPARE(m_projects->loadProjectFromZip(second), ProjectManager::LoadOk);
            expected = secondDigests;
        } else if (next == QLatin1String("save")) {
            addParameter(QStringLiteral("Added"));
            QVERIFY(m_projects->saveProjectToZip(path(QStringLiteral("Third.zelp"))));
            expected = direct();
        } else if (next == QLatin1String("failed-save")) {
            addParameter(QStringLiteral("Added"));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("error occurred"));
            QVERIFY(!m_projects->saveProjectToZip(path(QStringLiteral("missing/Third.zelp"))));
        } else if (next == QLatin1String("backup")) {
            addParameter(QStringLiteral("Added"));
            QVERIFY(m_projects->saveProjectToZip(path(QStringLiteral("Backup.zelp")),
                                                 ProjectManager::Backup));
        } else {
            newProject();
            expected = direct();
        }
    }
    QCOMPARE(m_projects->baseline(), expected);
    QCOMPARE(m_projects->isModifiedSinceSave(),
             next == QLatin1String("failed-save") || next == QLatin1String("backup"));
}

// The plant's trees go without indentation only to a pass that keeps nothing but digests; the
// saved file keeps the indented text, and both give one digest, so that a load's baseline and
// a save's agree.
void tst_ChangeTracker::treesCompactOnlyWhereCompared()
{
    Parameter *parameter = addParameter(QStringLiteral("Flow"));
    parameter->guiData()->setDescription(QStringLiteral("a  b\n c"));
    const QString file = path(QStringLiteral("Layout.zelp"));
    QVERIFY(m_projects->saveProjectToZip(file));
    QVERIFY(DigestStorage().isCompact());
    MemoryStorage memory;
    QVERIFY(!DigestStorage(&memory).isCompact());

    RecordingStorage compact(true);
    RecordingStorage indented(false);
    m_projects->saveToStorage(&compact);
    m_projects->saveToStorage(&indented);
    Zip zip;
    QVERIFY(zip.open(file, Zip::READ));
    for (const QString &name :
         { QStringLiteral("context.json"), QStringLiteral("userconfig.json") }) {
        const QByteArray saved = zip.read(name);
        const QByteArray small = compact.entries.value(name);
        QCOMPARE(indented.entries.value(name), saved);
        QVERIFY2(saved.contains("\n  "), qPrintable(name));
        QVERIFY2(!small.isEmpty() && !small.contains('\n') && !small.contains(": "),
                 qPrintable(name));
        QCOMPARE(QJsonDocument::fromJson(small), QJsonDocument::fromJson(saved));
        QCOMPARE(DigestStorage::digest(name, small), DigestStorage::digest(name, saved));
        QCOMPARE(m_projects->baseline().value(name), DigestStorage::digest(name, small));
    }
    // The description's own spaces and line break stay in the compact text.
    QVERIFY(compact.entries.value("context.json").contains(R"("a  b\n c")"));
    // Every other entry is written as it always is.
    for (auto it = indented.entries.cbegin(); it != indented.entries.cend(); ++it) {
        if (it.key() != "context.json" && it.key() != "userconfig.json")
            QCOMPARE(compact.entries.value(it.key()), it.value());
    }
    QVERIFY(!m_projects->isModifiedSinceSave());
}

void tst_ChangeTracker::digestLeavesOutProcessValues_data()
{
    // Two texts of one tree entry, and whether their digests are equal.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("equal");
    const QByteArray parameter = R"({"deviceTree": [{"@id": 1, "components": {}, "name": "F",
        "persisted": false, "raw": 1.5, "section": ""}]})";
    QTest::newRow("same") << parameter << parameter << true;
    QTest::newRow("process-value")
        << parameter << QByteArray(parameter).replace("1.5", "[2, {\"a\": \"]\"}]") << true;
    QTest::newRow("process-value-text")
        << parameter << QByteArray(parameter).replace("1.5", R"("a \" , } raw")") << true;
    QTest::newRow("name") << parameter << QByteArray(parameter).replace("\"F\"", "\"G\"") << false;
    QTest::newRow("persisted") << parameter << QByteArray(parameter).replace("false", "true")
                               << false;
    // The compact form of the same text, as a pass that only compares writes it.
    QByteArray compact = parameter;
    compact.replace(": ", ":").replace(", ", ",").replace("\n        ", "");
    QTest::newRow("compact") << parameter << compact << true;
    QTest::newRow("space-in-text")
        << parameter << QByteArray(parameter).replace("\"F\"", "\"F \"") << false;
    // Only a parameter's value: an object without components keeps its "raw".
    const QByteArray other = R"({"filter": {"raw": 1.5, "scale": 2}})";
    QTest::newRow("raw-of-another-object")
        << other << QByteArray(other).replace("1.5", "2.5") << false;
    // "raw" as a value, not a key.
    const QByteArray value = R"({"components": {}, "mode": "raw", "x": 1})";
    QTest::newRow("raw-as-value") << value << QByteArray(value).replace("1}", "2}") << false;
    // A history component that starting the data log made holds only what every history
    // starts with: no edit, as first, middle or last component, compact or indented. One that
    // holds a setting of its own is one.
    const QByteArray history = R"({"@type": "zel::HistoryComponent", "adaptiveResolution": true,
        "adaptiveResolutionMinimum": 3600, "capacity": 100000, "dashedLine": false,
        "interpolation": 0, "lineWidth": 2})";
    const QByteArray gui = R"({"@type": "zel::ParamGuiData", "log": true})";
    const QByteArray unit = R"({"@type": "zel::ParamUnit", "unit": "bar"})";
    const auto withComponents = [&](const QByteArray &components) {
        return QByteArray(parameter).replace("\"components\": {}",
                                             "\"components\": {" + components + "}");
    };
    const QByteArray guiOnly = withComponents("\"CID_Gui\": " + gui);
    QTest::newRow("logged-history-only")
        << parameter << withComponents("\"CID_History\": " + history) << true;
    QTest::newRow("logged-history-last")
        << guiOnly << withComponents("\"CID_Gui\": " + gui + ", \"CID_History\": " + history)
        << true;
    QTest::newRow("logged-history-middle")
        << withComponents("\"CID_Gui\": " + gui + ", \"CID_Unit\": " + unit)
        << withComponents("\"CID_Gui\": " + gui + ",\n \"CID_History\": " + history
                          + ",\n \"CID_Unit\": " + unit)
        << true;
    QTest::newRow("logged-history-first-compact")
        << withComponents("\"CID_Unit\":" + unit)
        << withComponents("\"CID_History\":" + QByteArray(history).replace(": ", ":")
                          + ",\"CID_Unit\":" + unit)
        << true;
    QTest::newRow("logged-history-stepped")
        << guiOnly
        << withComponents("\"CID_Gui\": " + gui + ", \"CID_History\": "
                          + QByteArray(history).replace("\"interpolation\": 0",
                                                        "\"interpolation\": 1"))
        << true;
    QTest::newRow("history-with-a-line-width")
        << guiOnly
        << withComponents("\"CID_Gui\": " + gui + ", \"CID_History\": "
                          + QByteArray(history).replace("\"lineWidth\": 2", "\"lineWidth\": 3"))
        << false;
    QTest::newRow("history-of-another-object")
        << QByteArray(R"({"x": {"a": 1}})")
        << QByteArray(R"({"x": {"a": 1, "CID_History": )" + history + "}}") << false;
    // Not JSON: byte for byte.
    QTest::newRow("not-json") << QByteArray(R"({"components": {}, "raw": 1)")
                              << QByteArray(R"({"components": {}, "raw": 2)") << false;
    QTest::newRow("nul-inside") << QByteArray("{\"components\": {}, \"raw\": 1}\0x", 30)
                                << QByteArray("{\"components\": {}, \"raw\": 2}\0x", 30) << false;
    QTest::newRow("nul-inside-text")
        << QByteArray("{\"components\": {}, \"raw\": \"a\0b\"}", 31)
        << QByteArray("{\"components\": {}, \"raw\": \"a\0c\"}", 31) << false;
}

void tst_ChangeTracker::digestLeavesOutProcessValues()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(bool, equal);
    QCOMPARE(DigestStorage::digest("context.json", before)
                 == DigestStorage::digest("context.json", after),
             equal);
    // Entries of other names hold no parameters: every byte counts.
    if (before != after)
        QVERIFY(DigestStorage::digest("programs.json", before)
                != DigestStorage::digest("programs.json", after));
}

void tst_ChangeTracker::digestIsSha256_data()
{
    // An entry, and the bytes its digest covers: a kind mark, then the text ("j": a tree entry
    // read as JSON, its process values cut out; "d": the dashboard page's) or every byte ("b").
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("covered");
    QTest::newRow("empty") << "programs.json" << QByteArray() << QByteArray("b");
    QTest::newRow("other entry") << "notes.json" << QByteArray(R"({"raw": 1})")
                                 << QByteArray(R"(b{"raw": 1})");
    // The dashboard page's entry is read as JSON and hashed in its compact form ("d").
    QTest::newRow("dashboard entry") << "dashboard.json" << QByteArray(R"({"raw": [1, 2]})")
                                     << QByteArray(R"(d{"raw":[1,2]})");
    QTest::newRow("dashboard entry not JSON") << "dashboard.json" << QByteArray(R"({"raw": )")
                                              << QByteArray(R"(b{"raw": )");
    QTest::newRow("tree entry")
        << "context.json" << QByteArray(R"({"components": {}, "raw": [1, "]"], "x": 2})")
        << QByteArray(R"(j{"components":{},,"x":2})");
    QTest::newRow("user tree entry")
        << "userconfig.json" << QByteArray(R"([{"components": {}, "name": "a", "raw": "v"}])")
        << QByteArray(R"(j[{"components":{},"name":"a",}])");
    // Bytes beyond ASCII, and escapes that end a text, belong to the text around them.
    QTest::newRow("tree entry with escapes and UTF-8")
        << "context.json"
        << QByteArray(R"({"components": {"\\": "é,}"}, "name": "\"ü\\", "raw": "\\\"", "s": "ß"})")
        << QByteArray(R"(j{"components":{"\\":"é,}"},"name":"\"ü\\",,"s":"ß"})");
    // The layout of a tree entry does not count; what is inside its texts does.
    QTest::newRow("tree entry indented")
        << "context.json"
        << QByteArray("{\n  \"deviceTree\": [\r\n\t{ \"components\" : { },\n    \"name\": "
                      "\" a\\\" \\t b \",\n    \"raw\" :\n 1.5 ,\n  \"x\": 2\n}]}\n")
        << QByteArray(R"(j{"deviceTree":[{"components":{},"name":" a\" \t b ",,"x":2}]})");
    QTest::newRow("tree entry not JSON") << "context.json" << QByteArray(R"({"raw": )")
                                         << QByteArray(R"(b{"raw": )");
    // Many blocks, and a length that is no multiple of one.
    QByteArray large(3 * 1024 * 1024 + 17, 'z');
    for (qsizetype i = 0; i < large.size(); i += 4099)
        large[i] = char('a' + i % 26);
    QTest::newRow("large") << "large.bin" << large << QByteArray("b") + large;
}

void tst_ChangeTracker::digestIsSha256()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, covered);
    QCOMPARE(DigestStorage::digest(name, data).toHex(),
             QCryptographicHash::hash(covered, QCryptographicHash::Sha256).toHex());
}

void tst_ChangeTracker::digestLeavesOutLiveGraphWindows_data()
{
    // A dashboard entry with one graph tile, a change to the tile, and whether the digests of
    // the two are equal.
    QTest::addColumn<QJsonObject>("tile");
    QTest::addColumn<QJsonObject>("change");
    QTest::addColumn<bool>("equal");
    const QJsonObject window { { "timeMin", 1 }, { "timeMax", 2 }, { "axisXmin", 1 },
                               { "axisXmax", 2 }, { "axisYmin", 0 }, { "axisYmax", 5 } };
    const auto tile = [&window](bool scrolling, bool fitting, const QJsonValue &xData) {
        QJsonObject object = window;
        object.insert("@type", "TileGraph");
        object.insert("autoScroll", scrolling);
        object.insert("fitData", fitting);
        object.insert("xAxisData", xData);
        object.insert("title", "Flow");
        return object;
    };
    const QJsonObject time { { "timeMin", 7 }, { "timeMax", 9 } };
    const QJsonObject xAxis { { "axisXmin", 7 }, { "axisXmax", 9 } };
    const QJsonObject yAxis { { "axisYmin", 7 }, { "axisYmax", 9 } };
    const QJsonObject title { { "title", "Level" } };
    const QJsonValue none(QJsonValue::Null);
    const QJsonValue xParameter(3);
    QTest::newRow("scrolling-time") << tile(true, false, none) << time << true;
    QTest::newRow("scrolling-x-over-time") << tile(true, false, none) << xAxis << true;
    QTest::newRow("scrolling-y") << tile(true, false, none) << yAxis << false;
    QTest::newRow("scrolling-x-of-parameter") << tile(true, false, xParameter) << xAxis << false;
    QTest::newRow("scrolling-title") << tile(true, false, none) << title << false;
    QTest::newRow("fitting-x") << tile(false, true, xParameter) << xAxis << true;
    QTest::newRow("fitting-y") << tile(false, true, none) << yAxis << true;
    QTest::newRow("fitting-time") << tile(false, true, none) << time << false;
    QTest::newRow("fixed-time") << tile(false, false, none) << time << false;
    QTest::newRow("fixed-x") << tile(false, false, none) << xAxis << false;
    QTest::newRow("fixed-y") << tile(false, false, none) << yAxis << false;
    // Only graph tiles: another object with the same members keeps them.
    QJsonObject other = tile(true, true, none);
    other.insert("@type", "TileText");
    QTest::newRow("other-tile-time") << other << time << false;
    QTest::newRow("scrolling-switched-off") << tile(true, false, none)
                                            << QJsonObject { { "autoScroll", false } } << false;
}

void tst_ChangeTracker::digestLeavesOutLiveGraphWindows()
{
    QFETCH(QJsonObject, tile);
    QFETCH(QJsonObject, change);
    QFETCH(bool, equal);
    const auto entry = [](const QJsonObject &graph) {
        const QJsonObject dashboard { { "@type", "Dashboard" }, { "tiles", QJsonArray { graph } } };
        return QJsonDocument(QJsonObject { { "dashboards", QJsonArray { dashboard } } })
                .toJson(QJsonDocument::Indented);
    };
    QJsonObject changed = tile;
    for (auto it = change.constBegin(); it != change.constEnd(); ++it)
        changed.insert(it.key(), it.value());
    const QByteArray before = entry(tile);
    const QByteArray after = entry(changed);
    QVERIFY(before != after);
    QCOMPARE(DigestStorage::digest("dashboard.json", before)
                 == DigestStorage::digest("dashboard.json", after),
             equal);
    // Only the dashboard page's entry, and only a JSON one, leaves them out.
    QVERIFY(DigestStorage::digest("notes.json", before)
            != DigestStorage::digest("notes.json", after));
    QVERIFY(DigestStorage::digest("dashboard.json", before + "x")
            != DigestStorage::digest("dashboard.json", after + "x"));
}

int main(int argc, char **argv)
{
    return ztest::runOverTheProgramsEngine<tst_ChangeTracker>(argc, argv, s_home, true);
}

#include "tst_changetracker.moc"
