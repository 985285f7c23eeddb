#pragma once

#include "zel_serialize_export.h"

#include <QtCore/QDebug>
#include <QtCore/QHash>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QMetaType>
#include <QtCore/QObject>
#include <QtQml/qqmlregistration.h>

Q_MOC_INCLUDE("zel/serialize/zelobject.h")

namespace zel {

class ObjectFactoryRegistry;
class ZelObject;
class ZelHistoryCluster;

// The undo and redo engine of one document (a flowsheet page, a dashboard, a program). Keeps the
// ordered undo records with the position that divides applied from undone ones, groups records
// into clusters (one user-level undo step each: implicitly by time, or explicitly through
// ClusterGuard / ZelHistoryCluster), maps object ids to the document's tracked objects, and
// re-creates objects by class and id when undo or redo brings them back.
//
// Owned by its document together with the document's ObjectFactoryRegistry. Owns its records,
// not the tracked objects: every tracked object is destroyed or detached before the history,
// except those it re-created without a live parent, which it keeps as its children and
// destroys first. GUI thread only.
class ZEL_SERIALIZE_EXPORT ZelHistory : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(QList<zel::ZelObject *> nodes READ nodes NOTIFY nodesChanged)

public:
    // One recorded change of one tracked object, named by its object id only, so that it keeps
    // working when the object is deleted and re-created under the same id. Every record kind is
    // a registered meta type whose name is its "@type" in JSON (see ZelRecordRegistration).
    class Record
    {
    public:
        Record() = default;
        Record(int objectId, bool mergeable)
            : objectId(objectId)
            , mergeable(mergeable)
        {
        }
        virtual ~Record();

        // Redo and undo of the change.
        virtual void apply(ZelHistory *history) = 0;
        virtual void revert(ZelHistory *history) = 0;
        // Called on the new record with an older one of the same object; true means `older`
        // has absorbed this record (which the history then deletes).
        virtual bool merge(Record *older);
        virtual QMetaType metaType() const = 0;
        virtual void debug(QDebug debug) const;
        virtual QJsonObject toJson() const;
        virtual void fromJson(const QJsonObject &json);

        int objectId = 0;
        int cluster = 0;
        bool mergeable = false;

    protected:
        Record(const Record &) = default;
        Record(Record &&) = default;
        Record &operator=(const Record &) = default;
        Record &operator=(Record &&) = default;
    };

    // Keeps an explicit cluster open for its scope, so that everything recorded inside forms
    // one undo step. A null history, or one that is undoing or redoing, makes it do nothing.
    class ClusterGuard
    {
    public:
        explicit ClusterGuard(ZelHistory *history);
        ~ClusterGuard();
        Q_DISABLE_COPY_MOVE(ClusterGuard)

    private:
        ZelHistory *m_history = nullptr;
    };

    using RecordCreator = Record *(*)();

    // Makes a record kind known to fromJson. Registers the meta type (its name is the "@type").
    template<typename T> static void registerRecordType()
    {
        registerRecordType(QMetaType::fromType<T>(), []() -> Record * { return new T; });
    }
    static void registerRecordType(QMetaType type, RecordCreator create);
    // A default-constructed record of a registered kind, or null for any other type.
    static Record *createRecord(QMetaType type);

    explicit ZelHistory(QObject *parent = nullptr);
    ~ZelHistory() override;

    void setFactoryRegistry(ObjectFactoryRegistry *registry) { m_factoryRegistry = registry; }
    ObjectFactoryRegistry *factoryRegistry() const { return m_factoryRegistry; }

    // Takes ownership of the record and adds it (or merges it into an older record). Never
    // called while scrolling: callers test ZelObject::recordingHistory first.
    void record(Record *rec);

    // True while a record is being applied or reverted.
    bool isScrolling() const { return m_scrolling; }
    int position() const { return m_position; }
    int cluster() const { return m_cluster; }
    int clusterNesting() const { return m_clusterNesting; }
    const QList<Record *> &records() const { return m_records; }
    int nextObjectId() const { return m_nextObjectId; }
    int reuseObjectId() const { return m_reuseObjectId; }

    // Re-creates an object of class `meta` under `objectId` as a child of the object registered
    // under `parentId` (of the history itself when there is none): through the factory
    // registry, else through the (QObject*, ZelHistory*) constructor. Returns the new object,
    // or null, with a warning also when `objectId` is in use.
    QObject *createObject(const QMetaObject *meta, int objectId, int parentId);

    Q_INVOKABLE zel::ZelObject *lookup(int id) const;
    Q_INVOKABLE QList<zel::ZelObject *> nodes() const;
    Q_INVOKABLE void beginCluster();
    Q_INVOKABLE void endCluster();
    Q_INVOKABLE void dump() const;
    Q_INVOKABLE void rewind();
    Q_INVOKABLE void forward();
    Q_INVOKABLE void clear();
    Q_INVOKABLE void rewindCluster();
    Q_INVOKABLE void forwardCluster();
    Q_INVOKABLE void trim();
    Q_INVOKABLE QJsonObject toJson() const;
    Q_INVOKABLE void fromJson(const QJsonObject &json);
    Q_INVOKABLE zel::ZelHistoryCluster *createCluster(QObject *parent);
    Q_INVOKABLE zel::ZelHistoryCluster *createCluster();

signals:
    void nodesChanged();
    // The document moved: a record was added (or merged into an older one), or records were
    // undone or redone. Once per call of record, rewind, forward, rewindCluster and
    // forwardCluster that changed something; clear, trim and fromJson leave the document as it
    // is and do not emit it.
    void changed();

private:
    friend class ZelObject;

    void startNewCluster();
    int takeObjectId();
    void addNode(int id, ZelObject *object);
    void removeNode(int id, ZelObject *object);
    void deleteRecords(qsizetype from);
    // One step back or forth without the notification; false when there was none to take.
    bool rewindOne();
    bool forwardOne();
    // Indexes the run of mergeable records of the current cluster at the end of the list by
    // object id, so that record() finds the record a change merges into without walking the
    // run: a drag of many tiles records two changes per tile and step.
    void rebuildMergeIndex();
    void invalidateMergeIndex() { m_mergeIndexEnd = -1; }

    QList<Record *> m_records;
    QHash<int, ZelObject *> m_nodes;
    int m_cluster = 0;
    int m_position = 0;
    bool m_scrolling = false;
    int m_nextObjectId = 1;
    int m_reuseObjectId = 0;
    double m_clusterStart = 0.0;
    int m_clusterNesting = 0;
    ObjectFactoryRegistry *m_factoryRegistry = nullptr;
    // The positions in m_records of the run's records, oldest first, per object id; valid
    // while m_mergeIndexEnd is the size of m_records and the cluster is still m_mergeIndexCluster.
    QHash<int, QList<qsizetype>> m_mergeIndex;
    qsizetype m_mergeIndexEnd = -1;
    int m_mergeIndexCluster = 0;
};

// Makes a record kind known to ZelHistory::fromJson at start-up; one namespace-scope instance
// per kind, in the module that defines the kind.
template<typename T> struct ZelRecordRegistration
{
    ZelRecordRegistration() { ZelHistory::registerRecordType<T>(); }
};

// Keeps an explicit cluster of its history open while it exists and `cluster` is true. QML
// creates one through ZelHistory::createCluster when a drag starts and disposes of it when the
// drag ends, or gives it a dialog as parent so that the dialog's edits form one undo step.
class ZEL_SERIALIZE_EXPORT ZelHistoryCluster : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zel::ZelHistory *history READ history WRITE setHistory NOTIFY historyChanged)
    Q_PROPERTY(bool cluster READ cluster WRITE setCluster NOTIFY clusterChanged)

public:
    explicit ZelHistoryCluster(QObject *parent = nullptr);
    ~ZelHistoryCluster() override;

    ZelHistory *history() const { return m_history; }
    void setHistory(ZelHistory *history);
    bool cluster() const { return m_open; }
    void setCluster(bool open);

    // Deletes the object later; the cluster closes when it is actually destroyed.
    Q_INVOKABLE void dispose();

signals:
    void historyChanged();
    void clusterChanged();

private slots:
    void historyDestroyedHandler(QObject *o);

private:
    ZelHistory *m_history = nullptr;
    bool m_open = false;
};

ZEL_SERIALIZE_EXPORT QDebug operator<<(QDebug debug, const ZelHistory::Record &record);

} // namespace zel
