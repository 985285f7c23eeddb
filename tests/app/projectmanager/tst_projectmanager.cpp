#include "app/core/project/memorystorage.h"
#include "app/core/project/projectmanager.h"
#include "app/core/project/zipstorage.h"
#include "../../support/savedfilemessage.h"
#include "zel/serialize/timebase.h"
#include "zel/utils/file.h"
#include "zipcheck/zipcheck.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <sys/resource.h>

using zel::File;

namespace {

// Records every signal of a manager by name, in order, and plays a subsystem with project
// state: it writes the entry "state.txt" on save and reads it back in the load passes.
struct Listener
{
    explicit Listener(ProjectManager *manager)
    {
        auto record = [this](const char *name) { return [this, name] { events << name; }; };
        QObject::connect(manager, &ProjectManager::clear, record("clear"));
        QObject::connect(manager, &ProjectManager::newProject, record("newProject"));
        QObject::connect(manager, &ProjectManager::projectAboutToLoad,
                         record("projectAboutToLoad"));
        QObject::connect(manager, &ProjectManager::projectLoaded, record("projectLoaded"));
        QObject::connect(manager, &ProjectManager::projectSaved, record("projectSaved"));
        QObject::connect(manager, &ProjectManager::shouldSaveChanged, record("shouldSaveChanged"));
        QObject::connect(manager, &ProjectManager::activeProjectPathChanged,
                         record("activeProjectPathChanged"));
        QObject::connect(manager, &ProjectManager::signatureChanged, record("signatureChanged"));
        QObject::connect(manager, &ProjectManager::backupPeriodChanged,
                         record("backupPeriodChanged"));
        QObject::connect(manager, &ProjectManager::loadFromZipFirst, [this](ProjectStorage *s) {
            events << "loadFromZipFirst";
            firstPass = s->read("state.txt");
        });
        QObject::connect(manager, &ProjectManager::loadFromZip, [this](ProjectStorage *s) {
            events << "loadFromZip";
            loaded = s->read("state.txt");
        });
        QObject::connect(manager, &ProjectManager::saveToZip, [this](ProjectStorage *s) {
            events << "saveToZip";
            s->write("state.txt", state);
        });
        QObject::connect(manager, &ProjectManager::saveFailed, record("saveFailed"));
        QObject::connect(manager, &ProjectManager::backupFailed, record("backupFailed"));
    }

    QStringList take() { return std::exchange(events, {}); }

    QStringList events;
    QByteArray state = "state";
    QByteArray firstPass;
    QByteArray loaded;
};

QString sha3(const QString &path)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(File::loadBinary(path), QCryptographicHash::Sha3_256).toHex());
}

// The process may write no file larger than `bytes` while it lives: a full disk.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_previous);
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_previous;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_previous);
        std::signal(SIGXFSZ, m_previousHandler);
    }

private:
    rlimit m_previous;
    void (*m_previousHandler)(int);
};

} // namespace

// The project manager against real archives in a temporary folder, with the documents folder
// (and so the backup folder) under a temporary HOME and the time base's test clock as "now".
class tst_ProjectManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void initialState();
    void backupPeriod();
    void saveThenLoad();
    void savedProjectNamedWithItsFolder();
    void eventBackupsWithoutTimedOnes();
    void loadOfMissingFileChangesNothing();
    void saveFailure_data();
    void saveFailure();
    void backupOnlyOfPendingChanges();
    void timerWritesBackupAfterRegularSave();
    void failedBackupStopsWhatWouldReplaceChanges_data();
    void failedBackupStopsWhatWouldReplaceChanges();
    void createNewProject();
    void loadFromStorage();
    void unreadEntriesSurviveEverySave_data();
    void unreadEntriesSurviveEverySave();
    void readEntriesAreNeverKept();
    void keptEntriesDifferingInCaseBothStay();
    void keptEntriesLastUntilTheNextProject();
    void projectBeyondTheBudgetIsRefused();

private:
    QString path(const QString &name) const { return m_dir->filePath(name); }
    QString backupFolder() const { return m_home->path() + "/Documents/ZEL Project Backups"; }
    // A project file holding "state.txt" = `state`.
    void writeProject(const QString &file, const QByteArray &state);

    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_dir;
    QDateTime m_now;
};

void tst_ProjectManager::init()
{
    m_home = std::make_unique<QTemporaryDir>();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_home->isValid() && m_dir->isValid());
    qputenv("HOME", m_home->path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (m_home->path() + "/config").toUtf8());
    m_now = QDateTime(QDate(2025, 3, 2), QTime(14, 5, 9));
    const double seconds = double(m_now.toSecsSinceEpoch());
    zel::TimeBase::setTestClock([seconds] { return seconds; });
}

void tst_ProjectManager::cleanup()
{
    zel::TimeBase::resetTestClock();
}

void tst_ProjectManager::writeProject(const QString &file, const QByteArray &state)
{
    Zip zip;
    QVERIFY(zip.open(file, Zip::WRITE));
    zip.write("state.txt", state);
    QVERIFY(zip.close());
}

void tst_ProjectManager::initialState()
{
    ProjectManager manager;
    QCOMPARE(manager.backupPeriod(), 10);
    QCOMPARE(manager.shouldSave(), false);
    QCOMPARE(manager.activeProjectPath(), QString());
    QCOMPARE(manager.signature(), QString());
    QCOMPARE(manager.backupPath(), File::documentsPath() + "/ZEL Project Backups");
    QCOMPARE(manager.backupPath(), backupFolder());
    QCOMPARE(manager.backupTimer().interval(), 600000);
    QCOMPARE(manager.backupTimer().timerType(), Qt::VeryCoarseTimer);
    QVERIFY(manager.backupTimer().isActive());
    QVERIFY(!manager.backupTimer().isSingleShot());

    // The signals in their declared order, the failure signals, the budget's and the project
    // entries' after the twelve.
    const QMetaObject &meta = ProjectManager::staticMetaObject;
    QStringList signalNames;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        if (meta.method(i).methodType() == QMetaMethod::Signal)
            signalNames << QString::fromLatin1(meta.method(i).methodSignature());
    }
    QCOMPARE(signalNames,
             QStringList({ "clear()", "saveToZip(ProjectStorage*)",
                           "loadFromZipFirst(ProjectStorage*)", "loadFromZip(ProjectStorage*)",
                           "newProject()", "projectAboutToLoad()", "projectLoaded()",
                           "projectSaved()", "shouldSaveChanged()", "backupPeriodChanged()",
                           "activeProjectPathChanged()", "signatureChanged()",
                           "saveFailed(QString,QString)", "backupFailed(QString,QString)",
                           "loadFailed(QString,QString)", "archiveBudgetChanged()",
                           "projectEntriesChanged()" }));
}

void tst_ProjectManager::backupPeriod()
{
    ProjectManager manager;
    QSignalSpy changed(&manager, &ProjectManager::backupPeriodChanged);
    const QTimer &timer = manager.backupTimer();

    manager.setBackupPeriod(15);
    QCOMPARE(timer.interval(), 900000);
    QVERIFY(timer.isActive());
    QCOMPARE(changed.count(), 1);
    manager.setBackupPeriod(15);
    QCOMPARE(changed.count(), 1);

    // No period, no timed backups.
    manager.setBackupPeriod(0);
    QVERIFY(!timer.isActive());
    QCOMPARE(manager.backupPeriod(), 0);
    manager.setBackupPeriod(-5);
    QVERIFY(!timer.isActive());
    QCOMPARE(manager.backupPeriod(), -5);
    QCOMPARE(changed.count(), 3);

    manager.setBackupPeriod(2);
    QVERIFY(timer.isActive());
    QCOMPARE(timer.interval(), 120000);
    // Beyond what the timer counts: the longest wait it can do, not a wrapped one.
    manager.setBackupPeriod(1000000);
    QVERIFY(timer.isActive());
    QCOMPARE(timer.interval(), std::numeric_limits<int>::max());
}

void tst_ProjectManager::saveThenLoad()
{
    ProjectManager manager;
    Listener listener(&manager);
    manager.setShouldSave();
    QVERIFY(manager.shouldSave());
    listener.take();

    const QString file = path("Reactor.zelp");
    QTest::ignoreMessage(QtInfoMsg, qPrintable("[project] Saved: " + file));
    QVERIFY(manager.saveProjectToZip(file));
    QCOMPARE(listener.take(), QStringList({ "saveToZip", "projectSaved", "shouldSaveChanged" }));
    QVERIFY(!manager.shouldSave());
    // A regular save leaves the backup of the changes pending; path and digest stay.
    QVERIFY(manager.backupPending());
    QCOMPARE(manager.activeProjectPath(), QString());
    QCOMPARE(manager.signature(), QString());

    Zip check;
    QVERIFY(check.open(file, Zip::READ));
    QCOMPARE(check.read("state.txt"), QByteArray("state"));

    // The load backs up the pending changes first, then replaces the project; a save pass into
    // memory at the end gives the change check its baseline.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Make backup "));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[project\\] Backup: "));
    QCOMPARE(manager.loadProjectFromZip(file), ProjectManager::LoadOk);
    QCOMPARE(listener.take(),
             QStringList({ "saveToZip", "projectSaved", "signatureChanged",
                           "activeProjectPathChanged", "clear", "projectAboutToLoad",
                           "loadFromZipFirst", "loadFromZip", "projectLoaded", "saveToZip" }));
    QCOMPARE(listener.firstPass, QByteArray("state"));
    QCOMPARE(listener.loaded, QByteArray("state"));
    QCOMPARE(manager.activeProjectPath(), file);
    QCOMPARE(manager.signature(), sha3(file));
    QVERIFY(!manager.backupPending());

    // Saving again changes the file, not the digest of what was loaded.
    listener.state = "changed";
    const QString loadedDigest = manager.signature();
    QTest::ignoreMessage(QtInfoMsg, qPrintable("[project] Saved: " + file));
    QVERIFY(manager.saveProjectToZip(file, ProjectManager::Regular));
    QCOMPARE(manager.signature(), loadedDigest);
    QVERIFY(sha3(file) != loadedDigest);
    QCOMPARE(manager.loadProjectFromZip(file), ProjectManager::LoadOk);
    QCOMPARE(manager.signature(), sha3(file));
    QCOMPARE(listener.loaded, QByteArray("changed"));
}

// A regular save names its file in one message whose link opens the folder; a backup's
// messages offer no folder.
void tst_ProjectManager::savedProjectNamedWithItsFolder()
{
    ztest::SavedFileMessages messages;
    ProjectManager manager;
    QVERIFY(QDir().mkpath(path("plant a")));
    const QString file = path("plant a/Reactor.zelp");
    manager.setShouldSave();
    QTest::ignoreMessage(QtInfoMsg, qPrintable("[project] Saved: " + file));
    QVERIFY(manager.saveProjectToZip(file));
    const zel::DebugLogRow *row = nullptr;
    QTRY_VERIFY((row = ztest::SavedFileMessages::newest()) && row->path == file);
    QCOMPARE(row->text, "[project] Saved: " + file);
    ztest::SavedFileMessages::openFolderOf(*row);
    QTRY_COMPARE(messages.opened, QList<QUrl>({ QUrl::fromLocalFile(path("plant a")) }));

    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Make backup "));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[project\\] Backup: "));
    QVERIFY(manager.makeBackup());
    QCoreApplication::processEvents();
    QCOMPARE(ztest::SavedFileMessages::newest()->path, file);
}

// The backup period sets the timed backups alone: without it, the pending changes are still
// backed up before a new or another project replaces them.
void tst_ProjectManager::eventBackupsWithoutTimedOnes()
{
    ProjectManager manager;
    manager.setBackupPeriod(0);
    QVERIFY(!manager.backupTimer().isActive());
    const QString other = path("Other.zelp");
    writeProject(other, "other");
    const QDir backups(backupFolder());
    for (const bool load : { true, false }) {
        manager.setShouldSave();
        const int before = int(backups.entryList(QDir::Files).size());
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Make backup "));
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[project\\] Backup: "));
        if (load)
            QCOMPARE(manager.loadProjectFromZip(other), ProjectManager::LoadOk);
        else
            QVERIFY(manager.createNewProject());
        QCOMPARE(int(backups.entryList(QDir::Files).size()), before + 1);
        QVERIFY(!manager.backupPending());
    }
}

void tst_ProjectManager::loadOfMissingFileChangesNothing()
{
    ProjectManager manager;
    const QString file = path("Reactor.zelp");
    writeProject(file, "state");
    QCOMPARE(manager.loadProjectFromZip(file), ProjectManager::LoadOk);
    manager.setShouldSave();
    Listener listener(&manager);

    const QString notAnArchive = path("notes.zelp");
    QVERIFY(File::save(notAnArchive, "just text"));
    for (const QString &bad : { path("missing.zelp"), notAnArchive }) {
        QCOMPARE(manager.loadProjectFromZip(bad), ProjectManager::LoadIOError);
        QCOMPARE(listener.take(), QStringList());
        QCOMPARE(manager.activeProjectPath(), file);
        QCOMPARE(manager.signature(), sha3(file));
        QVERIFY(manager.shouldSave());
        QVERIFY(manager.backupPending());
    }
    QVERIFY(!QDir(backupFolder()).exists());
}

void tst_ProjectManager::saveFailure_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("fullDisk");
    QTest::addColumn<QString>("reason");
    QTest::newRow("folder missing") << "missing/Reactor.zelp" << false << "No such file";
    QTest::newRow("full disk") << "Reactor.zelp" << true << "File too large";
}

void tst_ProjectManager::saveFailure()
{
    QFETCH(QString, name);
    QFETCH(bool, fullDisk);
    QFETCH(QString, reason);
    const QString file = path(name);
    ProjectManager manager;
    Listener listener(&manager);
    QSignalSpy failed(&manager, &ProjectManager::saveFailed);
    // Incompressible, so that the archive is far larger than the disk's room.
    listener.state.resize(256 * 1024);
    QRandomGenerator(49).fillRange(reinterpret_cast<quint32 *>(listener.state.data()),
                                   listener.state.size() / 4);
    if (fullDisk)
        writeProject(file, "old");
    const QByteArray before = File::loadBinary(file);
    manager.setShouldSave();
    listener.take();

    if (fullDisk)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^Zip::close .* was not saved: "));
    QTest::ignoreMessage(
        QtWarningMsg,
        QRegularExpression("^\\[project\\] An error occurred while trying to save to: "
                           + QRegularExpression::escape(file) + " - .*" + reason));
    bool saved = true;
    {
        std::unique_ptr<FileSizeLimit> limit;
        if (fullDisk)
            limit = std::make_unique<FileSizeLimit>(4096);
        saved = manager.saveProjectToZip(file);
    }
    QVERIFY(!saved);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.at(0).at(0).toString(), file);
    QVERIFY2(failed.at(0).at(1).toString().contains(reason), qPrintable(failed.at(0).at(1).toString()));
    // Not reported as saved, nothing cleared, the old file as it was, no leftovers.
    QCOMPARE(listener.take(), fullDisk ? QStringList({ "saveToZip", "saveFailed" })
                                       : QStringList({ "saveFailed" }));
    QVERIFY(manager.shouldSave());
    QVERIFY(manager.backupPending());
    QCOMPARE(File::loadBinary(file), before);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
             fullDisk ? QStringList({ "Reactor.zelp" }) : QStringList());
}

void tst_ProjectManager::backupOnlyOfPendingChanges()
{
    ProjectManager manager;
    Listener listener(&manager);
    // Nothing pending: nothing written.
    QVERIFY(manager.makeBackup());
    QCOMPARE(listener.take(), QStringList());
    QVERIFY(!QDir(backupFolder()).exists());

    manager.setShouldSave();
    listener.take();
    const QString backup = backupFolder() + "/New Project.20250302_140509.zelp";
    QTest::ignoreMessage(QtInfoMsg, qPrintable("Make backup " + backup));
    QTest::ignoreMessage(QtInfoMsg, qPrintable("[project] Backup: " + backup));
    QVERIFY(manager.makeBackup());
    QCOMPARE(listener.take(), QStringList({ "saveToZip", "projectSaved" }));
    QVERIFY(manager.shouldSave());
    QVERIFY(!manager.backupPending());
    Zip zip;
    QVERIFY(zip.open(backup, Zip::READ));
    QCOMPARE(zip.read("state.txt"), QByteArray("state"));

    // Backed up: the next one waits for the next change.
    QVERIFY(manager.makeBackup());
    QCOMPARE(listener.take(), QStringList());
}

void tst_ProjectManager::timerWritesBackupAfterRegularSave()
{
    ProjectManager manager;
    manager.setShouldSave();
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[project\\] Saved: "));
    QVERIFY(manager.saveProjectToZip(path("Reactor.zelp")));
    QVERIFY(manager.backupPending());
    manager.setActiveProjectPath(path("Reactor.zelp"));

    // The timer's next tick (brought forward) writes the backup the regular save left pending.
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Make backup "));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[project\\] Backup: "));
    const_cast<QTimer &>(manager.backupTimer()).start(1);
    QTRY_VERIFY(!manager.backupPending());
    QVERIFY(QFile::exists(backupFolder() + "/Reactor.20250302_140509.zelp"));
}

void tst_ProjectManager::failedBackupStopsWhatWouldReplaceChanges_data()
{
    QTest::addColumn<QString>("operation");
    QTest::newRow("load") << "load";
    QTest::newRow("new project") << "new";
    QTest::newRow("new project from template") << "template";
    QTest::newRow("timer") << "timer";
}

void tst_ProjectManager::failedBackupStopsWhatWouldReplaceChanges()
{
    QFETCH(QString, operation);
    // A file where the backup folder should be: the folder cannot be made.
    QVERIFY(QDir().mkpath(m_home->path() + "/Documents"));
    QVERIFY(File::save(backupFolder(), "in the way"));
    const QString current = path("Current.zelp");
    const QString other = path("Other.zelp");
    writeProject(current, "current");
    writeProject(other, "other");

    ProjectManager manager;
    QCOMPARE(manager.loadProjectFromZip(current), ProjectManager::LoadOk);
    manager.setShouldSave();
    Listener listener(&manager);
    QSignalSpy failed(&manager, &ProjectManager::backupFailed);

    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^\\[project\\] Backup failed: Could not create "));
    if (operation == "load")
        QCOMPARE(manager.loadProjectFromZip(other), ProjectManager::LoadBackupFailed);
    else if (operation == "new")
        QVERIFY(!manager.createNewProject());
    else if (operation == "template")
        QVERIFY(!manager.createNewProject(other));
    else
        QVERIFY(!manager.makeBackup());

    QCOMPARE(listener.take(), QStringList({ "backupFailed" }));
    QCOMPARE(failed.at(0).at(0).toString(), backupFolder() + "/Current.20250302_140509.zelp");
    QVERIFY(failed.at(0).at(1).toString().contains(backupFolder()));
    QCOMPARE(manager.activeProjectPath(), current);
    QCOMPARE(manager.signature(), sha3(current));
    QVERIFY(manager.shouldSave());
    QVERIFY(manager.backupPending());
}

void tst_ProjectManager::createNewProject()
{
    const QString templateFile = path("Template.zelp");
    writeProject(templateFile, "template");
    const QString file = path("Reactor.zelp");
    writeProject(file, "reactor");

    ProjectManager manager;
    Listener listener(&manager);
    QCOMPARE(manager.loadProjectFromZip(file), ProjectManager::LoadOk);
    listener.take();

    // From a template: its content, untitled, its digest, no newProject.
    QVERIFY(manager.createNewProject(templateFile));
    QCOMPARE(listener.take(),
             QStringList({ "signatureChanged", "activeProjectPathChanged", "clear",
                           "projectAboutToLoad", "loadFromZipFirst", "loadFromZip",
                           "projectLoaded", "saveToZip", "activeProjectPathChanged" }));
    QCOMPARE(listener.loaded, QByteArray("template"));
    QCOMPARE(manager.activeProjectPath(), QString());
    QCOMPARE(manager.signature(), sha3(templateFile));

    // Blank, after a backup of the pending changes; a template that cannot be read gives a
    // blank project too.
    const QStringList blank = { "saveToZip", "projectSaved", "shouldSaveChanged", "clear",
                                "newProject", "saveToZip" };
    const QList<QPair<QString, QStringList>> rows = {
        { QString(), QStringList({ "saveToZip", "projectSaved", "signatureChanged",
                                   "shouldSaveChanged", "clear", "newProject",
                                   "saveToZip" }) },
        { path("missing.zelp"), blank },
    };
    for (const auto &[templatePath, expected] : rows) {
        manager.setShouldSave();
        listener.take();
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Make backup "));
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[project\\] Backup: "));
        QVERIFY(manager.createNewProject(templatePath));
        QCOMPARE(listener.take(), expected);
        QCOMPARE(manager.activeProjectPath(), QString());
        QCOMPARE(manager.signature(), QString());
        QVERIFY(!manager.shouldSave());
        QVERIFY(!manager.backupPending());
    }
}

void tst_ProjectManager::loadFromStorage()
{
    const QString file = path("Reactor.zelp");
    writeProject(file, "reactor");
    ProjectManager manager;
    QCOMPARE(manager.loadProjectFromZip(file), ProjectManager::LoadOk);
    manager.setShouldSave();
    Listener listener(&manager);

    MemoryStorage storage;
    storage.write("state.txt", "mirrored");
    manager.loadFromStorage(&storage);
    QCOMPARE(listener.take(), QStringList({ "clear", "projectAboutToLoad", "loadFromZipFirst",
                                            "loadFromZip", "projectLoaded", "saveToZip" }));
    QCOMPARE(listener.loaded, QByteArray("mirrored"));
    QCOMPARE(manager.activeProjectPath(), file);
    QCOMPARE(manager.signature(), sha3(file));
    QVERIFY(manager.shouldSave());
    QVERIFY(manager.backupPending());
    QVERIFY(!QDir(backupFolder()).exists());
}

namespace {

// What an editor this build lacks, or a newer program, left in a project: binary and text, in
// names of their own.
const QList<ziptest::Entry> &foreignEntries()
{
    static const QList<ziptest::Entry> entries = [] {
        QByteArray binary(70000, Qt::Uninitialized);
        quint32 state = 7;
        for (char &c : binary) {
            state = state * 1664525u + 1013904223u;
            c = char(state >> 24);
        }
        return QList<ziptest::Entry> {
            { "dashboard.json", "{\n  \"@type\": \"zel::DashboardManager\",\n  \"pages\": []\n}\n" },
            { "flowsheetV2.json", QByteArray("{\"sheets\": [") + QByteArray("1, ").repeated(5000)
                                          + "1]}" },
            { "future.json", binary },
        };
    }();
    return entries;
}

} // namespace

void tst_ProjectManager::unreadEntriesSurviveEverySave_data()
{
    QTest::addColumn<QString>("load");
    QTest::addColumn<QString>("save");
    for (const char *load : { "file", "template", "instance" }) {
        for (const char *save : { "save", "backup", "instance" }) {
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(load, save)))
                    << QString::fromLatin1(load) << QString::fromLatin1(save);
        }
    }
}

// A project written by another program (Python's zipfile) holding entries that no handler reads:
// every kind of load keeps them, every kind of save writes them back byte for byte, next to what
// the handlers write.
void tst_ProjectManager::unreadEntriesSurviveEverySave()
{
    QFETCH(QString, load);
    QFETCH(QString, save);
    const QString source = path("Foreign.zelp");
    QList<ziptest::Entry> entries = foreignEntries();
    entries.prepend({ "state.txt", "from python" });
    QVERIFY(ziptest::pythonWriteZip(source, entries));

    ProjectManager manager;
    Listener listener(&manager);
    QTest::ignoreMessage(QtDebugMsg, "[project] kept unread entries: dashboard.json, "
                                     "flowsheetV2.json, future.json");
    if (load == "file") {
        QCOMPARE(manager.loadProjectFromZip(source), ProjectManager::LoadOk);
    } else if (load == "template") {
        QVERIFY(manager.createNewProject(source));
        QCOMPARE(manager.activeProjectPath(), QString());
    } else {
        MemoryStorage received;
        for (const ziptest::Entry &entry : std::as_const(entries))
            received.write(QString::fromUtf8(entry.name), entry.data);
        manager.loadFromStorage(&received);
    }
    QCOMPARE(listener.loaded, QByteArray("from python"));
    QCOMPARE(manager.keptEntries().size(), 3);
    listener.state = "changed";

    QString target;
    if (save == "instance") {
        MemoryStorage sent;
        manager.saveToStorage(&sent);
        QCOMPARE(sent.data().keys(), QStringList({ "dashboard.json", "flowsheetV2.json",
                                                   "future.json", "state.txt" }));
        QCOMPARE(sent.read("state.txt"), QByteArray("changed"));
        for (const ziptest::Entry &entry : foreignEntries())
            QCOMPARE(sent.read(QString::fromUtf8(entry.name)), entry.data);
        return;
    }
    if (save == "save") {
        target = path("Saved.zelp");
        QTest::ignoreMessage(QtInfoMsg, qPrintable("[project] Saved: " + target));
        QVERIFY(manager.saveProjectToZip(target));
    } else {
        manager.setShouldSave();
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Make backup "));
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[project\\] Backup: "));
        QVERIFY(manager.makeBackup());
        const QStringList backups = QDir(backupFolder()).entryList(QDir::Files);
        QCOMPARE(backups.size(), 1);
        target = backupFolder() + "/" + backups.first();
    }

    // Two readers of their own agree: the archive is whole, and each kept entry is the bytes
    // that came in.
    QByteArray report;
    QCOMPARE(ziptest::unzipTest(target, &report), 0);
    for (const ziptest::Entry &entry : foreignEntries())
        QCOMPARE(ziptest::unzipPrint(target, QString::fromUtf8(entry.name)), entry.data);
    QCOMPARE(ziptest::unzipPrint(target, "state.txt"), QByteArray("changed"));
    const QJsonObject info = ziptest::pythonZipInfo(target);
    QVERIFY(info.value("ok").toBool());
    QVERIFY(info.value("bad").isNull());
    QStringList names;
    for (const QJsonValue &entry : info.value("entries").toArray())
        names << entry["name"].toString();
    // The handlers' entries first, then the kept ones in the order they were stored.
    QCOMPARE(names, QStringList({ "state.txt", "dashboard.json", "flowsheetV2.json",
                                  "future.json" }));
}

// An entry some handler read belongs to that handler: deleted there, it stays deleted; written
// there under a name that differs only in case, the handler's entry is the only one.
void tst_ProjectManager::readEntriesAreNeverKept()
{
    const QString source = path("Images.zelp");
    QVERIFY(ziptest::pythonWriteZip(source, { { "state.txt", "s" },
                                              { "Pump.png", "an image the user deletes" },
                                              { "Notes.JSON", "kept, then replaced" },
                                              { "future.json", "kept" } }));
    ProjectManager manager;
    Listener listener(&manager);
    QByteArray image;
    bool writeNotes = false;
    connect(&manager, &ProjectManager::loadFromZip, this,
            [&image](ProjectStorage *s) { image = s->read("pump.png"); });
    connect(&manager, &ProjectManager::saveToZip, this, [&writeNotes](ProjectStorage *s) {
        if (writeNotes)
            s->write("notes.json", "the handler's");
    });
    QTest::ignoreMessage(QtDebugMsg, "[project] kept unread entries: Notes.JSON, future.json");
    QCOMPARE(manager.loadProjectFromZip(source), ProjectManager::LoadOk);
    QCOMPARE(image, QByteArray("an image the user deletes"));

    // The image was deleted after the load: the save has no handler writing it.
    writeNotes = true;
    const QString target = path("Saved.zelp");
    QTest::ignoreMessage(QtInfoMsg, qPrintable("[project] Saved: " + target));
    QVERIFY(manager.saveProjectToZip(target));
    QStringList names;
    for (const QJsonValue &entry : ziptest::pythonZipInfo(target).value("entries").toArray())
        names << entry["name"].toString();
    QCOMPARE(names, QStringList({ "state.txt", "notes.json", "future.json" }));
    QCOMPARE(ziptest::unzipPrint(target, "notes.json"), QByteArray("the handler's"));

    // The same through the instance network's save pass.
    MemoryStorage sent;
    manager.saveToStorage(&sent);
    QCOMPARE(sent.data().keys(), QStringList({ "future.json", "notes.json", "state.txt" }));
}

// Two unread entries whose names differ in case alone are both written back as they were;
// only a handler's entry of that name takes their place.
void tst_ProjectManager::keptEntriesDifferingInCaseBothStay()
{
    const QString source = path("Cases.zelp");
    QVERIFY(ziptest::pythonWriteZip(source, { { "state.txt", "s" },
                                              { "Notes.json", "first" },
                                              { "notes.JSON", "second" } }));
    ProjectManager manager;
    Listener listener(&manager);
    bool writeNotes = false;
    connect(&manager, &ProjectManager::saveToZip, this, [&writeNotes](ProjectStorage *s) {
        if (writeNotes)
            s->write("NOTES.json", "the handler's");
    });
    QTest::ignoreMessage(QtDebugMsg,
                         "[project] kept unread entries: Notes.json, notes.JSON");
    QCOMPARE(manager.loadProjectFromZip(source), ProjectManager::LoadOk);

    const auto savedEntries = [this, &manager](const QString &name) {
        const QString target = path(name);
        QTest::ignoreMessage(QtInfoMsg, qPrintable("[project] Saved: " + target));
        QMap<QString, QByteArray> entries;
        if (!manager.saveProjectToZip(target))
            return entries;
        for (const QJsonValue &entry :
             ziptest::pythonZipInfo(target).value("entries").toArray()) {
            const QString entryName = entry["name"].toString();
            entries.insert(entryName, ziptest::unzipPrint(target, entryName));
        }
        return entries;
    };
    const QMap<QString, QByteArray> kept = savedEntries("Kept.zelp");
    QCOMPARE(kept, (QMap<QString, QByteArray> { { "state.txt", "state" },
                                                { "Notes.json", "first" },
                                                { "notes.JSON", "second" } }));
    writeNotes = true;
    const QMap<QString, QByteArray> replaced = savedEntries("Replaced.zelp");
    QCOMPARE(replaced, (QMap<QString, QByteArray> { { "state.txt", "state" },
                                                    { "NOTES.json", "the handler's" } }));
}

// Kept entries belong to the project they came with: a new project or the next load forgets
// them, a load that fails keeps them with the project that stays open.
void tst_ProjectManager::keptEntriesLastUntilTheNextProject()
{
    const QString foreign = path("Foreign.zelp");
    QVERIFY(ziptest::pythonWriteZip(foreign, { { "state.txt", "s" }, { "future.json", "f" } }));
    const QString plain = path("Plain.zelp");
    writeProject(plain, "plain");
    const auto savedNames = [this](ProjectManager &manager) {
        const QString target = path("Check.zelp");
        QTest::ignoreMessage(QtInfoMsg, qPrintable("[project] Saved: " + target));
        if (!manager.saveProjectToZip(target))
            return QStringList { "<not saved>" };
        Zip zip;
        zip.open(target, Zip::READ);
        return zip.entryNames();
    };

    ProjectManager manager;
    Listener listener(&manager);
    QTest::ignoreMessage(QtDebugMsg, "[project] kept unread entries: future.json");
    QCOMPARE(manager.loadProjectFromZip(foreign), ProjectManager::LoadOk);
    QCOMPARE(manager.loadProjectFromZip(path("missing.zelp")), ProjectManager::LoadIOError);
    QCOMPARE(savedNames(manager), QStringList({ "state.txt", "future.json" }));
    QVERIFY(manager.createNewProject());
    QCOMPARE(savedNames(manager), QStringList({ "state.txt" }));

    QTest::ignoreMessage(QtDebugMsg, "[project] kept unread entries: future.json");
    QCOMPARE(manager.loadProjectFromZip(foreign), ProjectManager::LoadOk);
    QCOMPARE(manager.loadProjectFromZip(plain), ProjectManager::LoadOk);
    QCOMPARE(savedNames(manager), QStringList({ "state.txt" }));
    QVERIFY(manager.keptEntries().isEmpty());
}

// A project file beyond the budget is refused before anything is inflated, with a reason that
// names the file and the limit; the open project and what it keeps stay as they were.
void tst_ProjectManager::projectBeyondTheBudgetIsRefused()
{
    const QString foreign = path("Foreign.zelp");
    QVERIFY(ziptest::pythonWriteZip(foreign, { { "state.txt", "open" }, { "future.json", "f" } }));
    // 3 MiB of zeros deflate to a few KiB.
    const QString large = path("Large.zelp");
    QVERIFY(ziptest::pythonWriteZip(large, { { "state.txt", "large" },
                                             { "image.png", QByteArray(3 << 20, '\0') } }));

    ProjectManager manager;
    QCOMPARE(manager.archiveBudget(), 256);
    QSignalSpy budgetChanged(&manager, &ProjectManager::archiveBudgetChanged);
    manager.setArchiveBudget(2);
    manager.setArchiveBudget(2);
    QCOMPARE(budgetChanged.count(), 1);
    Listener listener(&manager);
    QTest::ignoreMessage(QtDebugMsg, "[project] kept unread entries: future.json");
    QCOMPARE(manager.loadProjectFromZip(foreign), ProjectManager::LoadOk);
    manager.setShouldSave();
    listener.take();
    QSignalSpy failed(&manager, &ProjectManager::loadFailed);

    const QString reason = QStringLiteral("The project file %1 holds the entry \"image.png\", "
                                          "which declares 3 MiB, more than the limit of 2 MiB")
                                   .arg(QDir::toNativeSeparators(large));
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Zip::open " + reason));
    QCOMPARE(manager.loadProjectFromZip(large), ProjectManager::LoadTooLarge);
    QCOMPARE(listener.take(), QStringList());
    QCOMPARE(manager.loadErrorString(), reason);
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().at(0).toString(), large);
    QCOMPARE(failed.first().at(1).toString(), reason);
    QCOMPARE(manager.activeProjectPath(), foreign);
    QCOMPARE(manager.signature(), sha3(foreign));
    QCOMPARE(listener.loaded, QByteArray("open"));
    QVERIFY(manager.shouldSave());
    QCOMPARE(manager.keptEntries().size(), 1);
    QVERIFY(!QDir(backupFolder()).exists());

    // As a template it gives a blank project, without a message.
    QTest::ignoreMessage(QtWarningMsg, qPrintable("Zip::open " + reason));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Make backup "));
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[project\\] Backup: "));
    QVERIFY(manager.createNewProject(large));
    QCOMPARE(failed.count(), 1);
    QVERIFY(listener.take().contains("newProject"));
    QVERIFY(manager.keptEntries().isEmpty());

    // With the budget raised, the same file opens.
    manager.setArchiveBudget(4);
    QCOMPARE(manager.loadProjectFromZip(large), ProjectManager::LoadOk);
    QCOMPARE(manager.loadErrorString(), QString());
    QCOMPARE(manager.keptEntries().size(), 1);
}

QTEST_GUILESS_MAIN(tst_ProjectManager)

#include "tst_projectmanager.moc"
