#include "app/core/project/projectmanager.h"

#include "app/core/project/digeststorage.h"
#include "app/core/project/projectentry.h"
#include "app/core/project/zipstorage.h"
#include "zel/net/plantaccess.h"
#include "zel/platform/userfiles.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/serialize/timebase.h"
#include "zel/serialize/zelhistory.h"
#include "zel/utils/debuglogmodel.h"
#include "zel/utils/file.h"

#include <QDateTime>
#include <algorithm>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <limits>

namespace {

const QString BackupFolder = QStringLiteral("/ZEL Project Backups");
const QString UntitledFileName = QStringLiteral("New Project.zelp");
const QString BackupSuffix = QStringLiteral(".zelp");

QDateTime currentTime()
{
    return QDateTime::fromMSecsSinceEpoch(qint64(zel::TimeBase::readClock() * 1000.0));
}

} // namespace

ProjectManager::ProjectManager(QObject *parent)
    : QObject(parent)
{
    m_backupTimer.setInterval(DefaultBackupPeriodMs);
    m_backupTimer.setTimerType(Qt::VeryCoarseTimer);
    m_backupTimer.setSingleShot(false);
    connect(&m_backupTimer, &QTimer::timeout, this, &ProjectManager::makeBackup);
    m_backupTimer.start();
    // The tree's entry is most of the work; a second thread takes the rest beside it.
    m_digestPool.setMaxThreadCount(2);
}

ProjectManager::~ProjectManager()
{
    // What has not started yet is nobody's any more; what runs is waited for by the pool.
    m_digestPool.clear();
}

ProjectManager *ProjectManager::create(QQmlEngine *engine, QJSEngine *)
{
    auto *manager = new ProjectManager;
    zel::QmlSingletonStack::get(engine)->push(manager);
    return manager;
}

void ProjectManager::registerEntry(ProjectEntry *entry)
{
    if (!entry || m_entries.contains(entry))
        return;
    m_entries.removeAll(nullptr);
    m_entries.append(entry);
    // Connected like any handler, so that an entry takes its turn among the handlers in the
    // order it joined.
    connect(this, &ProjectManager::clear, entry, &ProjectEntry::clear);
    connect(this,
            entry->pass() == ProjectEntry::First ? &ProjectManager::loadFromZipFirst
                                                 : &ProjectManager::loadFromZip,
            entry, &ProjectEntry::load);
    connect(this, &ProjectManager::saveToZip, entry, &ProjectEntry::save);
}

QList<ProjectEntry *> ProjectManager::entries() const
{
    QList<ProjectEntry *> entries;
    for (const QPointer<ProjectEntry> &entry : m_entries) {
        if (entry)
            entries.append(entry);
    }
    return entries;
}

ProjectEntry *ProjectManager::entry(const QString &fileName) const
{
    const QString folded = ProjectStorage::foldedName(fileName);
    for (const QPointer<ProjectEntry> &entry : m_entries) {
        if (entry && ProjectStorage::foldedName(entry->name()) == folded)
            return entry;
    }
    return nullptr;
}

void ProjectManager::setActiveProjectPath(const QString &path)
{
    if (m_activeProjectPath == path)
        return;
    m_activeProjectPath = path;
    emit activeProjectPathChanged();
}

void ProjectManager::setBackupPeriod(int minutes)
{
    if (m_backupPeriod == minutes)
        return;
    m_backupPeriod = minutes;
    if (minutes > 0) {
        // QTimer counts in int milliseconds; a longer period waits as long as it can.
        const qint64 ms = qint64(minutes) * 60000;
        m_backupTimer.start(int(qMin<qint64>(ms, std::numeric_limits<int>::max())));
    } else {
        m_backupTimer.stop();
    }
    emit backupPeriodChanged();
}

QString ProjectManager::backupPath() const
{
    return zel::File::documentsPath() + BackupFolder;
}

void ProjectManager::setArchiveBudget(int mebibytes)
{
    // Below 1 MiB no project could open; a budget that makes no sense falls back to the default.
    const int budget = mebibytes >= 1 ? mebibytes : DefaultArchiveBudget;
    if (m_archiveBudget == budget)
        return;
    m_archiveBudget = budget;
    emit archiveBudgetChanged();
}

void ProjectManager::setProjectEntries(const QStringList &entries)
{
    if (m_projectEntries == entries)
        return;
    m_projectEntries = entries;
    emit projectEntriesChanged();
}

void ProjectManager::forgetKeptEntries()
{
    m_keptEntries.clear();
}

void ProjectManager::keepUnreadEntries(ProjectStorage *storage)
{
    if (!storage)
        return;
    m_keptEntries = storage->unreadEntries();
    if (m_keptEntries.isEmpty())
        return;
    QStringList names;
    for (const auto &entry : std::as_const(m_keptEntries))
        names.append(entry.first);
    qDebug().noquote() << "[project] kept unread entries:" << names.join(QLatin1String(", "));
}

void ProjectManager::writeKeptEntries(ProjectStorage *storage) const
{
    // After the handlers: an entry a handler wrote in this pass is its own, in whatever case
    // its name is spelt. Only the handlers' names count: two kept entries whose names differ in
    // case alone both stay, as the file held them.
    QList<bool> taken;
    taken.reserve(m_keptEntries.size());
    for (const auto &entry : m_keptEntries)
        taken.append(storage->wasWritten(entry.first));
    for (qsizetype i = 0; i < m_keptEntries.size(); ++i) {
        if (!taken.at(i))
            storage->write(m_keptEntries.at(i).first, m_keptEntries.at(i).second);
    }
}

void ProjectManager::saveToStorage(ProjectStorage *storage)
{
    if (!storage)
        return;
    emit saveToZip(storage);
    writeKeptEntries(storage);
}

void ProjectManager::setSignature(const QString &signature)
{
    if (m_signature == signature)
        return;
    m_signature = signature;
    emit signatureChanged();
}

void ProjectManager::clearShouldSave()
{
    if (!m_shouldSave)
        return;
    m_shouldSave = false;
    emit shouldSaveChanged();
}

void ProjectManager::setShouldSave(bool v)
{
    m_backupPending = m_backupPending || v;
    if (m_shouldSave == v)
        return;
    m_shouldSave = v;
    emit shouldSaveChanged();
}

void ProjectManager::setShouldSave()
{
    setShouldSave(true);
}

bool ProjectManager::createNewProject(const QString &templatePath, bool withoutBackup)
{
    if (!templatePath.isEmpty()) {
        // A template that cannot be loaded gives a blank project without a message.
        switch (load(templatePath, withoutBackup)) {
        case LoadOk:
            setActiveProjectPath(QString());
            return true;
        case LoadBackupFailed:
            return false;
        case LoadIOError:
        case LoadTooLarge:
            break;
        }
    }
    if (!backUpBeforeReplacing(withoutBackup))
        return false;

    QElapsedTimer stopwatch;
    stopwatch.start();
    setSignature(QString());
    setActiveProjectPath(QString());
    clearShouldSave();
    forgetKeptEntries();
    beginBuildingProject();
    emit clear();
    // The mirrored copy is gone: a project of this instance's own may open its devices.
    zel::PlantAccess::projectOpening();
    qDebug() << "ProjectManager::createNewProject"
             << "Cleared project in " << stopwatch.elapsed() << "ms";

    stopwatch.restart();
    emit newProject();
    endBuildingProject();
    qDebug() << "ProjectManager::createNewProject"
             << "Created new project in " << stopwatch.elapsed() << "ms";
    return true;
}

ProjectManager::LoadResult ProjectManager::loadProjectFromZip(const QString &zipPath,
                                                              bool withoutBackup)
{
    const LoadResult result = load(zipPath, withoutBackup);
    if (result == LoadIOError || result == LoadTooLarge)
        emit loadFailed(zipPath, m_loadErrorString);
    return result;
}

bool ProjectManager::backUpBeforeReplacing(bool withoutBackup)
{
    if (!withoutBackup || !m_backupPending)
        return makeBackup();
    qWarning().noquote() << "[project] The pending changes of"
                         << (m_activeProjectPath.isEmpty()
                                     ? QStringLiteral("the untitled project")
                                     : QDir::toNativeSeparators(m_activeProjectPath))
                         << "are given up without a backup";
    m_backupPending = false;
    return true;
}

ProjectManager::LoadResult ProjectManager::load(const QString &zipPath, bool withoutBackup)
{
    Zip zip(this);
    zip.setReadBudget(qint64(m_archiveBudget) << 20);
    const QString nativePath = QDir::toNativeSeparators(zipPath);
    if (!zip.open(nativePath, Zip::READ)) {
        const bool tooLarge = zip.overBudget();
        const QFileInfo file(zipPath);
        if (tooLarge)
            m_loadErrorString = zip.errorString();
        else if (!file.exists())
            m_loadErrorString = QStringLiteral("The project file %1 does not exist").arg(nativePath);
        else if (file.isFile() && QFile(zipPath).open(QIODevice::ReadOnly))
            m_loadErrorString = QStringLiteral("The file %1 is not a project archive: %2")
                                        .arg(nativePath, zip.errorString());
        else
            m_loadErrorString = QStringLiteral("The project file %1 could not be opened: %2")
                                        .arg(nativePath, zip.errorString());
        return tooLarge ? LoadTooLarge : LoadIOError;
    }
    // A damaged entry would load as missing and be lost by the next save: the file is refused
    // whole while the open project stays. Checking reads no entry for the handlers.
    const QStringList names = zip.entryNames();
    for (const QString &name : names) {
        const QString problem = zip.entryProblem(name);
        if (!problem.isEmpty()) {
            m_loadErrorString = QStringLiteral("The entry \"%1\" of the project file %2 %3")
                                        .arg(name, nativePath, problem);
            qWarning().noquote() << "[project]" << m_loadErrorString;
            return LoadIOError;
        }
    }
    const bool ours = m_projectEntries.isEmpty()
            || std::any_of(names.cbegin(), names.cend(), [this](const QString &name) {
                   return m_projectEntries.contains(name, Qt::CaseInsensitive);
               });
    if (!ours) {
        m_loadErrorString =
                QStringLiteral("The file %1 is not a ZEL project: it holds none of a project's "
                               "entries")
                        .arg(nativePath);
        qWarning().noquote() << "[project]" << m_loadErrorString;
        return LoadIOError;
    }
    // The open project is about to be replaced: its pending changes go to a backup first, and
    // when they cannot, it stays.
    if (!backUpBeforeReplacing(withoutBackup)) {
        m_loadErrorString = QStringLiteral("The open project could not be backed up");
        return LoadBackupFailed;
    }
    m_loadErrorString.clear();
    clearShouldSave();

    QElapsedTimer stopwatch;
    stopwatch.start();
    setSignature(zip.signature());
    setActiveProjectPath(zipPath);
    forgetKeptEntries();
    beginBuildingProject();
    emit clear();
    zel::PlantAccess::projectOpening();
    emit projectAboutToLoad();
    emit loadFromZipFirst(&zip);
    emit loadFromZip(&zip);
    keepUnreadEntries(&zip);
    emit projectLoaded();
    endBuildingProject();
    qDebug() << "ProjectManager::loadProjectFromZip"
             << "Loaded in " << stopwatch.elapsed() << "ms";
    return LoadOk;
}

bool ProjectManager::saveProjectToZip(const QString &zipPath, ProjectManager::SaveType saveType)
{
    QString reason;
    if (save(zipPath, saveType, &reason))
        return true;
    emit saveFailed(zipPath, reason);
    return false;
}

bool ProjectManager::save(const QString &zipPath, SaveType saveType, QString *reason)
{
    const QString nativePath = QDir::toNativeSeparators(zipPath);
    Zip zip(this);
    bool saved = zip.open(nativePath, Zip::WRITE);
    // A regular save becomes the change check's baseline; a backup never does.
    DigestStorage written(&zip, &m_digestPool);
    if (saved) {
        saveToStorage(saveType == Regular ? static_cast<ProjectStorage *>(&written) : &zip);
        // The save counts only once the archive is in place.
        saved = zip.close();
    }
    if (!saved) {
        *reason = zip.errorString();
        qWarning().noquote() << "[project] An error occurred while trying to save to:"
                             << nativePath << "-" << *reason;
        return false;
    }
    emit projectSaved();
    if (saveType == Regular) {
        m_baseline = written.takeDigests();
        clearShouldSave();
        // Said in the window's messages with the way to the file: a save names its folder.
        zel::DebugLogModel::logSavedFile(QStringLiteral("[project] Saved: ") + nativePath, zipPath);
    } else {
        m_backupPending = false;
        qInfo().noquote() << "[project] Backup:" << nativePath;
    }
    return true;
}

bool ProjectManager::makeBackup()
{
    if (!m_backupPending)
        return true;
    const QString folder = backupPath();
    const QString baseName = QFileInfo(m_activeProjectPath.isEmpty() ? UntitledFileName
                                                                      : m_activeProjectPath)
                                     .completeBaseName();
    const QDateTime now = currentTime();
    const QString path = folder + QLatin1Char('/') + zel::File::backupName(baseName, BackupSuffix, now);

    QString reason;
    QString problem;
    // The backups are whole projects: a folder made for them is its owner's alone.
    bool made = zel::UserFiles::makeFolder(
        folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner, &problem);
    if (!made) {
        reason = QStringLiteral("Could not create the folder %1")
                         .arg(QDir::toNativeSeparators(folder));
        qWarning().noquote() << "[project] Backup failed:" << reason;
    } else {
        qInfo().noquote() << "Make backup" << QDir::toNativeSeparators(path);
        made = save(path, Backup, &reason);
    }
    if (!made) {
        m_backupErrorString = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), reason);
        emit backupFailed(path, reason);
        return false;
    }
    m_backupErrorString.clear();
    // After the write, so that a failed backup never costs an older one.
    zel::File::rotateBackups(QDir(folder), baseName, BackupSuffix, now);
    return true;
}

void ProjectManager::loadFromStorage(ProjectStorage *storage)
{
    forgetKeptEntries();
    beginBuildingProject();
    emit clear();
    emit projectAboutToLoad();
    emit loadFromZipFirst(storage);
    emit loadFromZip(storage);
    keepUnreadEntries(storage);
    emit projectLoaded();
    endBuildingProject();
}

// ---------------------------------------------------------------------------------------------
// Change tracking

void ProjectManager::trackHistory(zel::ZelHistory *history)
{
    if (!history || m_trackedHistories.contains(history))
        return;
    m_trackedHistories.insert(history);
    connect(history, &zel::ZelHistory::changed, this, &ProjectManager::historyChanged);
    // Only the pointer is used here: the history is no longer whole when this runs.
    connect(history, &QObject::destroyed, this,
            [this](QObject *gone) { m_trackedHistories.remove(gone); });
}

bool ProjectManager::isTracked(const zel::ZelHistory *history) const
{
    return m_trackedHistories.contains(history);
}

void ProjectManager::historyChanged()
{
    // Building a project records the creation of its objects; that is not an edit.
    if (m_building == 0)
        setShouldSave();
}

void ProjectManager::beginBuildingProject()
{
    ++m_building;
}

void ProjectManager::endBuildingProject()
{
    // The baseline pass still counts as building: whatever it records is no edit either.
    if (m_building == 1)
        takeBaseline();
    --m_building;
}

void ProjectManager::takeBaseline()
{
    QElapsedTimer stopwatch;
    stopwatch.start();
    // The digests of the baseline it replaces are nobody's any more.
    m_baseline = Digests();
    m_digestPool.clear();
    DigestStorage pass(nullptr, &m_digestPool);
    saveToStorage(&pass);
    m_baseline = pass.takeDigests();
    qDebug() << "ProjectManager::takeBaseline: pass in" << stopwatch.elapsed() << "ms";
}

bool ProjectManager::isModifiedSinceSave()
{
    if (m_building > 0) {
        // The project is half built: comparing it would say nothing about the operator's work.
        qWarning().noquote() << "[project] The change check was refused while a project is"
                             << "being loaded: counted as changed";
        return true;
    }
    QElapsedTimer stopwatch;
    stopwatch.start();
    DigestStorage pass;
    ++m_building;
    saveToStorage(&pass);
    --m_building;
    const QHash<QString, QByteArray> &now = pass.digests();
    const QHash<QString, QByteArray> &baseline = m_baseline.resolved();

    QStringList changed;
    for (auto it = baseline.cbegin(); it != baseline.cend(); ++it) {
        const auto found = now.constFind(it.key());
        if (found == now.cend()) {
            // A handler that failed (threw) or chose to write nothing: what it holds is unknown.
            qWarning().noquote() << "[project] The change check got no entry" << it.key()
                                 << "from its save pass: counted as changed";
            changed.append(it.key());
        } else if (found.value() != it.value()) {
            changed.append(it.key());
        }
    }
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (!baseline.contains(it.key()))
            changed.append(it.key());
    }
    qDebug() << "ProjectManager::isModifiedSinceSave" << now.size() << "entries in"
             << stopwatch.elapsed() << "ms";
    if (changed.isEmpty())
        return false;
    changed.sort();
    qInfo().noquote() << "[project] Unsaved changes in" << changed.join(QLatin1String(", "));
    setShouldSave();
    return true;
}
