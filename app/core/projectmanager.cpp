/*
 * Moves a project between its storage and the rest of the program by signals: the manager opens,
 * closes and keeps the books, while the handlers connected to its signals read and write the
 * actual entries. A load first opens the archive, then backs up the open project, and only then
 * emits clear and the load signals in a fixed order. Entries that no handler read are held in
 * m_keptEntries and written back after the handlers at the next save. Two flags follow changes
 * separately: m_shouldSave for the user's own file and m_backupPending for the backups.
 */
#include "app/core/projectmanager.h"

#include "app/core/zipstorage.h"
#include "zel/serialize/qmlsingletonstack.h"
#include "zel/serialize/timebase.h"
#include "zel/utils/file.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <limits>

namespace {

const QString BackupFolder = QStringLiteral("/ZEL Project Backups");
const QString UntitledFileName = QStringLiteral("New Project.zelp");
const QString BackupSuffix = QStringLiteral(".zelp");

QDateTime currentTime()
{
    // The clock counts seconds as a floating-point number; the conversion drops what is below a
    // millisecond, so 1.2345 s becomes 1234 ms.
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
    // Runs from construction on. A tick with no change pending costs nothing, since makeBackup()
    // returns at once.
    m_backupTimer.start();
}

ProjectManager::~ProjectManager() = default;

ProjectManager *ProjectManager::create(QQmlEngine *engine, QJSEngine *)
{
    auto *manager = new ProjectManager;
    zel::QmlSingletonStack::get(engine)->push(manager);
    return manager;
}

void ProjectManager::setActiveProjectPath(const QString &path)
{
    if (m_activeProjectPath == path)
        return;
    m_activeProjectPath = path;
    emit activeProjectPathChanged();
}

// The period is in minutes; zero or a negative number turns the timed backups off. The backup made
// before a project is replaced does not depend on it.
void ProjectManager::setBackupPeriod(int minutes)
{
    if (m_backupPeriod == minutes)
        return;
    m_backupPeriod = minutes;
    if (minutes > 0) {
        // QTimer counts in int milliseconds; a longer period waits as long as it can.
        const qint64 ms = qint64(minutes) * 60000;
        // 35791 minutes still fit an int as 2147460000 ms; 35792 would be 2147520000, above
        // 2147483647, and are cut to that. Starting a running timer begins its wait anew.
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

// Must run whenever another project takes over, or the entries of the old one would be written
// into the next file.
void ProjectManager::forgetKeptEntries()
{
    m_keptEntries.clear();
}

// Call it only after the last read pass: whatever the handlers have not read by then counts as
// unread.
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
    // its name is spelt.
    for (const auto &[name, bytes] : m_keptEntries) {
        if (!storage->wasWritten(name))
            storage->write(name, bytes);
    }
}

void ProjectManager::saveToStorage(ProjectStorage *storage)
{
    if (!storage)
        return;
    // Directly connected handlers have finished when emit returns, so writeKeptEntries() can tell
    // which names they have written.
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

// Leaves m_backupPending alone: a regular save does not stand in for a backup.
void ProjectManager::clearShouldSave()
{
    if (!m_shouldSave)
        return;
    m_shouldSave = false;
    emit shouldSaveChanged();
}

void ProjectManager::setShouldSave(bool v)
{
    // Noted before the early return, so that a change made after a backup is pending again even
    // while m_shouldSave is still true. Passing false never takes a pending backup back.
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

bool ProjectManager::createNewProject(const QString &templatePath)
{
    if (!templatePath.isEmpty()) {
        // A template that cannot be loaded gives a blank project without a message.
        switch (load(templatePath)) {
        case LoadOk:
            // load() has set the path to the template's; emptied, the new project counts as
            // untitled and is not tied to the template file.
            setActiveProjectPath(QString());
            return true;
        // The open project is still there unchanged, so it must not be cleared below.
        case LoadBackupFailed:
            return false;
        case LoadIOError:
        case LoadTooLarge:
            break;
        }
    }
    // Reached without a template or when its file was refused; load() refuses a file before it
    // makes a backup, so none has been tried yet.
    if (!makeBackup())
        return false;

    QElapsedTimer stopwatch;
    stopwatch.start();
    setSignature(QString());
    setActiveProjectPath(QString());
    clearShouldSave();
    forgetKeptEntries();
    emit clear();
    qDebug() << "ProjectManager::createNewProject"
             << "Cleared project in " << stopwatch.elapsed() << "ms";

    stopwatch.restart();
    emit newProject();
    qDebug() << "ProjectManager::createNewProject"
             << "Created new project in " << stopwatch.elapsed() << "ms";
    return true;
}

ProjectManager::LoadResult ProjectManager::loadProjectFromZip(const QString &zipPath)
{
    const LoadResult result = load(zipPath);
    // A failed backup has already been announced by makeBackup() through backupFailed, so it gets
    // no second message here.
    if (result == LoadIOError || result == LoadTooLarge)
        emit loadFailed(zipPath, m_loadErrorString);
    return result;
}

ProjectManager::LoadResult ProjectManager::load(const QString &zipPath)
{
    // Lives on the stack and is gone when load() returns: handlers may use the pointer during the
    // signals but must not keep it.
    Zip zip(this);
    // Mebibytes to bytes, widened before the shift because 2048 << 20 no longer fits an int; 300
    // gives 314572800.
    zip.setReadBudget(qint64(m_archiveBudget) << 20);
    if (!zip.open(QDir::toNativeSeparators(zipPath), Zip::READ)) {
        const bool tooLarge = zip.overBudget();
        m_loadErrorString = tooLarge
                ? zip.errorString()
                : QStringLiteral("The project file %1 could not be opened: %2")
                          .arg(QDir::toNativeSeparators(zipPath), zip.errorString());
        return tooLarge ? LoadTooLarge : LoadIOError;
    }
    // The open project is about to be replaced: its pending changes go to a backup first, and
    // when they cannot, it stays.
    if (!makeBackup()) {
        m_loadErrorString = QStringLiteral("The open project could not be backed up");
        return LoadBackupFailed;
    }
    m_loadErrorString.clear();
    // Before the signals, so that a change a handler reports while loading stays marked.
    clearShouldSave();

    QElapsedTimer stopwatch;
    stopwatch.start();
    setSignature(zip.signature());
    setActiveProjectPath(zipPath);
    forgetKeptEntries();
    emit clear();
    emit projectAboutToLoad();
    emit loadFromZipFirst(&zip);
    emit loadFromZip(&zip);
    keepUnreadEntries(&zip);
    emit projectLoaded();
    qDebug() << "ProjectManager::loadProjectFromZip"
             << "Loaded in " << stopwatch.elapsed() << "ms";
    return LoadOk;
}

// save() only hands back the reason, so that each caller can announce a failure with its own
// signal: saveFailed here, backupFailed in makeBackup().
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
    if (saved) {
        saveToStorage(&zip);
        // The save counts only once the archive is in place.
        saved = zip.close();
    }
    if (!saved) {
        *reason = zip.errorString();
        qWarning().noquote() << "[project] An error occurred while trying to save to:"
                             << nativePath << "-" << *reason;
        return false;
    }
    // Emitted for backups as well, and before the flags below are cleared.
    emit projectSaved();
    if (saveType == Regular) {
        clearShouldSave();
        qInfo().noquote() << "[project] Saved:" << nativePath;
    } else {
        m_backupPending = false;
        qInfo().noquote() << "[project] Backup:" << nativePath;
    }
    return true;
}

// True also means that there was nothing to back up: callers read it as leave to replace the open
// project.
bool ProjectManager::makeBackup()
{
    if (!m_backupPending)
        return true;
    const QString folder = backupPath();
    // Drops the folder and the last suffix only: "/work/Line.v2.zelp" gives "Line.v2", and a
    // project without a path gives "New Project".
    const QString baseName = QFileInfo(m_activeProjectPath.isEmpty() ? UntitledFileName
                                                                      : m_activeProjectPath)
                                     .completeBaseName();
    // Read once, so that the backup's name and the rotation below use the same moment.
    const QDateTime now = currentTime();
    const QString path = folder + QLatin1Char('/') + zel::File::backupName(baseName, BackupSuffix, now);

    QString reason;
    if (!QDir().mkpath(folder)) {
        reason = QStringLiteral("Could not create the folder %1")
                         .arg(QDir::toNativeSeparators(folder));
        qWarning().noquote() << "[project] Backup failed:" << reason;
        emit backupFailed(path, reason);
        return false;
    }
    qInfo().noquote() << "Make backup" << QDir::toNativeSeparators(path);
    if (!save(path, Backup, &reason)) {
        emit backupFailed(path, reason);
        return false;
    }
    // After the write, so that a failed backup never costs an older one.
    zel::File::rotateBackups(QDir(folder), baseName, BackupSuffix, now);
    return true;
}

// The same signal sequence as in load(), for a storage the caller supplies. It makes no backup and
// leaves path, signature and the change flags as they are.
void ProjectManager::loadFromStorage(ProjectStorage *storage)
{
    forgetKeptEntries();
    emit clear();
    emit projectAboutToLoad();
    emit loadFromZipFirst(storage);
    emit loadFromZip(storage);
    keepUnreadEntries(storage);
    emit projectLoaded();
}
