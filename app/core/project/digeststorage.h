#pragma once

#include "app_core_export.h"

#include "app/core/project/projectstorage.h"

#include <QHash>

#include <future>
#include <utility>
#include <vector>

QT_BEGIN_NAMESPACE
class QThreadPool;
QT_END_NAMESPACE

// The digests of one save pass, some of which may still be in the making on a thread pool. A
// task holds its own reference to the entry's bytes (implicitly shared, so an edit of the
// writer's copy detaches from it) and fills only its own result, so that it touches nothing
// the GUI thread does. Nothing reads a digest before all are made: resolved() waits for the
// tasks still running. Dropping the set abandons its tasks, which end on their own; whoever
// owns the pool waits for them before it goes. GUI thread, like its owner.
class APP_CORE_EXPORT Digests
{
public:
    Digests() = default;
    Digests(Digests &&) = default;
    Digests &operator=(Digests &&) = default;
    Q_DISABLE_COPY(Digests)

    void insert(const QString &fileName, const QByteArray &digest);
    // The digest of `data` as DigestStorage::digest makes it, made on `pool`.
    void start(QThreadPool *pool, const QString &fileName, const QByteArray &data);
    // Entry name → digest; an entry given twice counts with its last bytes.
    const QHash<QString, QByteArray> &resolved();

private:
    QHash<QString, QByteArray> m_done;
    std::vector<std::pair<QString, std::future<QByteArray>>> m_pending;
};

// The SHA-256 digest of every entry a save pass writes, for the change check of the project
// manager. Alone it keeps only the digests, so that checking a project costs no copy of it;
// with a target it also passes every entry on, so that a regular save yields the digests of
// exactly what went into the file. Given a thread pool, it makes the digests there while the
// pass goes on, and digests() waits for them. Reads go to the target (empty without one). An entry written
// twice counts with its last bytes. Owned by whoever made it; GUI thread.
//
// What the plant moves is left out of the digests, as it is no edit of the project although a
// save keeps it: the process value ("raw") of each parameter in the entries of the plant's trees
// ("context.json", "userconfig.json"), which every reading changes, and in "dashboard.json" the
// windows of graph tiles that scroll or fit themselves to their data. In the plant's trees,
// whitespace outside strings does not count either, so that their compact text and their
// indented text give one digest. What a person typed into the values of a tree comes beside
// its entry (writeCompared) and counts in full.
class APP_CORE_EXPORT DigestStorage : public ProjectStorage
{
    Q_OBJECT

public:
    explicit DigestStorage(ProjectStorage *target = nullptr, QObject *parent = nullptr);
    DigestStorage(ProjectStorage *target, QThreadPool *pool, QObject *parent = nullptr);

    void write(const QString &fileName, const QByteArray &data) override;
    QByteArray read(const QString &fileName) override;
    // Counted beside the entries, byte for byte, and passed to no target.
    void writeCompared(const QString &name, const QByteArray &data) override;
    // Without a target nothing but the digests is kept.
    bool isCompact() const override { return !m_target; }

    // Entry name → its 32-byte digest; waits for those still in the making.
    const QHash<QString, QByteArray> &digests() { return m_digests.resolved(); }
    // The digests, whether or not they are made yet; the storage keeps none.
    Digests takeDigests() { return std::move(m_digests); }

    // The digest of an entry as the change check compares it.
    static QByteArray digest(const QString &fileName, const QByteArray &data);

private:
    ProjectStorage *m_target = nullptr;
    QThreadPool *m_pool = nullptr;
    Digests m_digests;
};
