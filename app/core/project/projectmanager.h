#pragma once

#include "app_core_export.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include "app/core/project/digeststorage.h"

QT_BEGIN_NAMESPACE
class QJSEngine;
class QQmlEngine;
QT_END_NAMESPACE

class ProjectEntry;
class ProjectStorage;
namespace zel {
class ZelHistory;
}

Q_MOC_INCLUDE("app/core/project/projectentry.h")
Q_MOC_INCLUDE("app/core/project/projectstorage.h")
Q_MOC_INCLUDE("zel/serialize/zelhistory.h")

// The life of the one open project: a blank project or one from a template, loading from a
// project archive, saving, timed and event-driven backups, unsaved-change tracking, and the
// path and digest of the loaded file. It holds no project data: every subsystem with project
// state listens to its signals and reads or writes its own entries through the storage handed
// to it (valid only during the signal), most through a ProjectEntry registered here, which
// reads and writes one JSON entry and keeps what it could not read. A save counts only once the
// archive is in place; a backup of pending changes that fails stops whatever would have
// replaced them. Backups go to backupPath, named after the project and the time, and are
// thinned after each one.
// Entries of a loaded project that no handler read (written by a newer program, or by an editor
// this build lacks) are kept, byte for byte, and written after the handlers by every save pass
// until the next load or new project. A project file that would take more memory than
// archiveBudget is refused before anything is inflated, and the open project stays.
//
// Unsaved changes are found two ways. Every edit recorded in a tracked undo history marks the
// project at once. What no history records, the change check finds: it runs the save pass into
// memory and compares each entry's SHA-256 digest with the baseline, the digests of the last
// regular save, or of one save pass run when a load or a new project had ended. Like is thus
// compared with like, and a file packed by hand or by an older version counts as unchanged
// until something changes. Nothing marks while a load or a new project is being built. The
// baseline's digests are made on a worker thread of the manager's own, from copies of the
// entries' bytes, so that a load or a save need not wait for them; whatever reads the baseline
// waits for all of them first, and a baseline that is replaced drops those still pending.
// QML singleton of app.core, owned by the engine's singleton stack; GUI thread only.
class APP_CORE_EXPORT ProjectManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString activeProjectPath READ activeProjectPath WRITE setActiveProjectPath NOTIFY
                   activeProjectPathChanged)
    Q_PROPERTY(bool shouldSave READ shouldSave WRITE setShouldSave NOTIFY shouldSaveChanged)
    Q_PROPERTY(int backupPeriod READ backupPeriod WRITE setBackupPeriod NOTIFY
                   backupPeriodChanged)
    Q_PROPERTY(QString backupPath READ backupPath CONSTANT)
    Q_PROPERTY(QString signature READ signature NOTIFY signatureChanged)
    Q_PROPERTY(int archiveBudget READ archiveBudget WRITE setArchiveBudget NOTIFY
                   archiveBudgetChanged)
    Q_PROPERTY(QStringList projectEntries READ projectEntries WRITE setProjectEntries NOTIFY
                   projectEntriesChanged)

public:
    enum SaveType {
        Regular = 0,
        Backup = 1,
    };
    Q_ENUM(SaveType)

    enum LoadResult {
        LoadOk = 0,
        LoadIOError = 1,
        // The pending changes of the open project could not be backed up; nothing was loaded.
        LoadBackupFailed = 2,
        // The file would take more memory than archiveBudget; nothing was inflated or loaded.
        LoadTooLarge = 3,
    };
    Q_ENUM(LoadResult)

    static constexpr int DefaultBackupPeriodMs = 600000;
    static constexpr int DefaultArchiveBudget = 256;
    // Images above this size are not loaded from a project file.
    static constexpr qint64 MaxImageSize = qint64(64) << 20;

    explicit ProjectManager(QObject *parent = nullptr);
    ~ProjectManager() override;

    static ProjectManager *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    QString activeProjectPath() const { return m_activeProjectPath; }
    void setActiveProjectPath(const QString &path);
    bool shouldSave() const { return m_shouldSave; }
    bool backupPending() const { return m_backupPending; }
    // Minutes; 0 or less stops the timed backups.
    int backupPeriod() const { return m_backupPeriod; }
    void setBackupPeriod(int minutes);
    // The documents folder + "/ZEL Project Backups".
    QString backupPath() const;
    QString signature() const { return m_signature; }
    const QTimer &backupTimer() const { return m_backupTimer; }
    // MiB that reading a project file may take: the file and its entries inflated.
    int archiveBudget() const { return m_archiveBudget; }
    void setArchiveBudget(int mebibytes);
    // The entries the program's own handlers write. An archive that holds none of them was
    // made by another program and is refused before the open project is touched. Empty (as for
    // a manager without the program's handlers): no such check.
    QStringList projectEntries() const { return m_projectEntries; }
    void setProjectEntries(const QStringList &entries);
    // Why the last load failed, naming the file (and the limit when it was too large); empty
    // after a load that succeeded.
    Q_INVOKABLE QString loadErrorString() const { return m_loadErrorString; }
    // The entries of the loaded project that no handler read, as every save writes them back.
    const QList<QPair<QString, QByteArray>> &keptEntries() const { return m_keptEntries; }

    // `entry` takes part in every clear, load and save pass from now on, after the entries
    // and handlers that joined before it; once only. One that is destroyed leaves by itself.
    void registerEntry(ProjectEntry *entry);
    // The registered entries, in the order they take part.
    QList<ProjectEntry *> entries() const;
    // The registered entry of that name (as names are compared in a project), or null.
    ProjectEntry *entry(const QString &fileName) const;

    // Why the last backup failed, naming its file; empty after one that succeeded.
    Q_INVOKABLE QString backupErrorString() const { return m_backupErrorString; }

    // A blank project, or the template's content as a new untitled project. False when the
    // pending changes of the open project could not be backed up; it then stays open.
    // `withoutBackup`: the user gave up the pending changes after such a failure.
    Q_INVOKABLE bool createNewProject(const QString &templatePath = QString(),
                                      bool withoutBackup = false);
    Q_INVOKABLE ProjectManager::LoadResult loadProjectFromZip(const QString &zipPath,
                                                              bool withoutBackup = false);
    // True once the whole archive is in place; on failure the previous file stays as it was.
    Q_INVOKABLE bool saveProjectToZip(const QString &zipPath,
                                      ProjectManager::SaveType saveType = Regular);
    // Loads a project that arrived in memory; no backup, no change of path, digest or flags.
    void loadFromStorage(ProjectStorage *storage);
    // A save pass into any storage (the project sent to another instance): every handler
    // writes its entries, then the kept ones follow. Nothing counts as saved.
    void saveToStorage(ProjectStorage *storage);

    // Every record, undo and redo of `history` marks the project from now on, except while a
    // load or a new project is being built. A history is tracked once; one that is destroyed
    // leaves by itself.
    Q_INVOKABLE void trackHistory(zel::ZelHistory *history);
    bool isTracked(const zel::ZelHistory *history) const;
    // The change check: true when a save now would write anything else than the baseline (an
    // entry that differs, is new, or is missing), and then the project is marked. The pass
    // emits no projectSaved and touches no other flag. Refused while a load runs: true, with a
    // warning.
    Q_INVOKABLE bool isModifiedSinceSave();
    // Entry name → SHA-256 digest, as the change check compares against; waits for the digests
    // still in the making.
    const QHash<QString, QByteArray> &baseline() const { return m_baseline.resolved(); }
    // Where the baseline's digests are made (two threads).
    QThreadPool *digestPool() { return &m_digestPool; }

public slots:
    void setShouldSave(bool v);
    void setShouldSave();
    // Backs up pending changes (true when there were none, or the backup is in place), then
    // thins the older backups of the project.
    bool makeBackup();

signals:
    void clear();
    void saveToZip(ProjectStorage *storage);
    void loadFromZipFirst(ProjectStorage *storage);
    void loadFromZip(ProjectStorage *storage);
    void newProject();
    void projectAboutToLoad();
    void projectLoaded();
    void projectSaved();
    void shouldSaveChanged();
    void backupPeriodChanged();
    void activeProjectPathChanged();
    void signatureChanged();
    void saveFailed(const QString &path, const QString &reason);
    void backupFailed(const QString &path, const QString &reason);
    // A load that failed before anything changed; `reason` as loadErrorString() gives it.
    void loadFailed(const QString &path, const QString &reason);
    void archiveBudgetChanged();
    void projectEntriesChanged();

private:
    LoadResult load(const QString &zipPath, bool withoutBackup);
    // The backup before the open project is replaced, or, when the user gave the pending
    // changes up, a warning that they go unsaved.
    bool backUpBeforeReplacing(bool withoutBackup);
    bool save(const QString &zipPath, SaveType saveType, QString *reason);
    void setSignature(const QString &signature);
    void clearShouldSave();
    void forgetKeptEntries();
    void keepUnreadEntries(ProjectStorage *storage);
    void writeKeptEntries(ProjectStorage *storage) const;
    // Change tracking: a pass of clear, load or new-project signals runs between begin and end;
    // the baseline is taken when it has ended.
    void beginBuildingProject();
    void endBuildingProject();
    void takeBaseline();
    void historyChanged();

    QString m_activeProjectPath;
    bool m_shouldSave = false;
    bool m_backupPending = false;
    QTimer m_backupTimer;
    int m_backupPeriod = DefaultBackupPeriodMs / 60000;
    QString m_signature;
    int m_archiveBudget = DefaultArchiveBudget;
    QStringList m_projectEntries;
    QString m_loadErrorString;
    QString m_backupErrorString;
    QSet<const QObject *> m_trackedHistories;
    // Resolved on first read, which changes what it holds but not what it means.
    mutable Digests m_baseline;
    int m_building = 0;
    QList<QPair<QString, QByteArray>> m_keptEntries;
    QList<QPointer<ProjectEntry>> m_entries;
    // Last, so that it goes first: its destructor waits for the tasks still running.
    QThreadPool m_digestPool;
};
