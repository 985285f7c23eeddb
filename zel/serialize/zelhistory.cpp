#include "zel/serialize/zelhistory.h"

#include "zel/serialize/objectfactoryregistry.h"
#include "zel/serialize/timebase.h"
#include "zel/serialize/zelobject.h"
#include "zel/serialize/zelrecords.h"

#include <QtCore/QJsonArray>
#include <QtCore/QPointer>
#include <QtQml/QJSEngine>

#include <algorithm>
#include <limits>

namespace zel {

namespace {

    // A burst of edits outside an explicit cluster is cut into undo steps of this length.
    constexpr double ImplicitClusterSeconds = 0.5;
    // Records kept before an append; the oldest whole cluster goes beyond it.
    constexpr qsizetype MaxRecords = 10000;

    QHash<int, ZelHistory::RecordCreator> &recordKinds()
    {
        static QHash<int, ZelHistory::RecordCreator> kinds;
        return kinds;
    }

} // namespace

// ---------------------------------------------------------------------------------------------
// Record

ZelHistory::Record::~Record() = default;

bool ZelHistory::Record::merge(Record *)
{
    return false;
}

void ZelHistory::Record::debug(QDebug debug) const
{
    QDebugStateSaver saver(debug);
    debug.setAutoInsertSpaces(true);
    debug << "c:" << cluster << "n:" << objectId;
}

QJsonObject ZelHistory::Record::toJson() const
{
    QJsonObject json;
    json.insert(QStringLiteral("object"), objectId);
    json.insert(QStringLiteral("cluster"), cluster);
    json.insert(QStringLiteral("@type"), QString::fromLatin1(metaType().name()));
    return json;
}

void ZelHistory::Record::fromJson(const QJsonObject &json)
{
    objectId = json.value(QStringLiteral("object")).toInt(0);
    cluster = json.value(QStringLiteral("cluster")).toInt(0);
}

QDebug operator<<(QDebug debug, const ZelHistory::Record &record)
{
    record.debug(debug);
    return debug;
}

// ---------------------------------------------------------------------------------------------
// ClusterGuard

ZelHistory::ClusterGuard::ClusterGuard(ZelHistory *history)
{
    // Remember whether the begin took effect, so that the end always matches it.
    if (history && !history->isScrolling()) {
        m_history = history;
        history->beginCluster();
    }
}

ZelHistory::ClusterGuard::~ClusterGuard()
{
    if (m_history)
        m_history->endCluster();
}

// ---------------------------------------------------------------------------------------------
// Record kinds

void ZelHistory::registerRecordType(QMetaType type, RecordCreator create)
{
    recordKinds().insert(type.id(), create);
}

ZelHistory::Record *ZelHistory::createRecord(QMetaType type)
{
    if (!type.isValid())
        return nullptr;
    const RecordCreator create = recordKinds().value(type.id());
    return create ? create() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// ZelHistory

ZelHistory::ZelHistory(QObject *parent)
    : QObject(parent)
{
}

ZelHistory::~ZelHistory()
{
    // Objects that undo or redo re-created without a live parent belong to the history; they
    // go while it is still whole, so that their destruction finds everything in place.
    const QList<ZelObject *> owned = findChildren<ZelObject *>(Qt::FindDirectChildrenOnly);
    QList<QPointer<ZelObject>> guarded(owned.cbegin(), owned.cend());
    for (const QPointer<ZelObject> &object : std::as_const(guarded))
        delete object.data();

    // Objects still attached here would keep a dangling history pointer: their documents must
    // destroy or detach them first. Detach them so that they do not touch this history later.
    for (auto it = m_nodes.cbegin(); it != m_nodes.cend(); ++it) {
        ZelObject *object = it.value();
        if (object->m_history != this)
            continue;
        qWarning() << "zel::ZelHistory::~ZelHistory"
                   << "Tracked object outlives its history:" << object;
        object->m_history = nullptr;
        Q_ASSERT_X(false, "zel::ZelHistory::~ZelHistory", "Tracked object outlives its history");
    }
    m_nodes.clear();
    qDeleteAll(m_records);
}

void ZelHistory::startNewCluster()
{
    if (m_scrolling)
        return;
    // Cluster numbers read from a file may stand at the top of the range already.
    const int last = m_records.isEmpty() ? -1 : m_records.constLast()->cluster;
    m_cluster = last < std::numeric_limits<int>::max() ? last + 1 : last;
    m_clusterStart = TimeBase::monotonic();
}

void ZelHistory::beginCluster()
{
    if (m_scrolling)
        return;
    if (m_clusterNesting++ == 0)
        startNewCluster();
}

void ZelHistory::endCluster()
{
    if (m_scrolling)
        return;
    if (m_clusterNesting <= 0) {
        // A depth below zero would stop both explicit and implicit clustering for good.
        qWarning() << "zel::ZelHistory::endCluster"
                   << "Unbalanced endCluster";
        return;
    }
    if (--m_clusterNesting == 0)
        startNewCluster();
}

void ZelHistory::record(Record *rec)
{
    Q_ASSERT_X(!m_scrolling, "zel::ZelHistory::record", "!m_scrolling");
    if (!rec)
        return;

    if (m_clusterNesting == 0) {
        // On the monotonic clock; a negative time (a test's clock set back) counts as passed.
        const double elapsed = TimeBase::monotonic() - m_clusterStart;
        if (elapsed > ImplicitClusterSeconds || elapsed < 0.0)
            startNewCluster();
    }
    rec->cluster = m_cluster;

    if (rec->mergeable && !m_records.isEmpty() && m_position == m_records.size()) {
        if (m_mergeIndexEnd != m_records.size() || m_mergeIndexCluster != m_cluster)
            rebuildMergeIndex();
        // Newest first, as a walk back through the run would meet them.
        const auto candidates = m_mergeIndex.constFind(rec->objectId);
        if (candidates != m_mergeIndex.cend()) {
            for (qsizetype i = candidates->size() - 1; i >= 0; --i) {
                if (rec->merge(m_records.at(candidates->at(i)))) {
                    delete rec;
                    emit changed();
                    return;
                }
            }
        }
    }

    trim();
    const bool indexed = m_mergeIndexEnd == m_records.size() && m_mergeIndexCluster == m_cluster;
    m_records.append(rec);
    m_position = int(m_records.size());
    if (indexed) {
        // A record that does not merge ends the run; the next one starts a new one.
        if (rec->mergeable)
            m_mergeIndex[rec->objectId].append(m_records.size() - 1);
        else
            m_mergeIndex.clear();
        m_mergeIndexEnd = m_records.size();
    }
    emit changed();
}

void ZelHistory::rebuildMergeIndex()
{
    m_mergeIndex.clear();
    qsizetype start = m_records.size();
    while (start > 0) {
        const Record *older = m_records.at(start - 1);
        if (older->cluster < m_cluster || !older->mergeable)
            break;
        --start;
    }
    for (qsizetype i = start; i < m_records.size(); ++i)
        m_mergeIndex[m_records.at(i)->objectId].append(i);
    m_mergeIndexEnd = m_records.size();
    m_mergeIndexCluster = m_cluster;
}

void ZelHistory::deleteRecords(qsizetype from)
{
    if (from < m_records.size())
        invalidateMergeIndex();
    for (qsizetype i = from; i < m_records.size(); ++i)
        delete m_records.at(i);
    m_records.resize(from);
}

void ZelHistory::trim()
{
    deleteRecords(m_position);
    if (m_records.size() > MaxRecords) {
        const int first = m_records.constFirst()->cluster;
        // The step still being recorded stays whole, above the cap if need be: trimming it
        // would leave an undo that reverts only its tail.
        if (m_clusterNesting > 0 && first == m_cluster)
            return;
        qsizetype n = 0;
        while (n < m_records.size() && m_records.at(n)->cluster == first)
            ++n;
        for (qsizetype i = 0; i < n; ++i)
            delete m_records.at(i);
        m_records.remove(0, n);
        invalidateMergeIndex();
        m_position = int(m_records.size());
    }
}

void ZelHistory::clear()
{
    qDeleteAll(m_records);
    m_records.clear();
    m_position = 0;
    invalidateMergeIndex();
}

bool ZelHistory::rewindOne()
{
    if (m_clusterNesting > 0 || m_position == 0)
        return false;
    --m_position;
    m_scrolling = true;
    m_records.at(m_position)->revert(this);
    m_scrolling = false;
    return true;
}

bool ZelHistory::forwardOne()
{
    if (m_clusterNesting > 0 || m_position == m_records.size())
        return false;
    ++m_position;
    m_scrolling = true;
    m_records.at(m_position - 1)->apply(this);
    m_scrolling = false;
    return true;
}

void ZelHistory::rewind()
{
    if (rewindOne())
        emit changed();
}

void ZelHistory::forward()
{
    if (forwardOne())
        emit changed();
}

void ZelHistory::rewindCluster()
{
    if (m_position == 0 || m_clusterNesting > 0)
        return;
    const int c = m_records.at(m_position - 1)->cluster;
    bool moved = false;
    while (m_position > 0 && m_records.at(m_position - 1)->cluster == c) {
        if (!rewindOne())
            break;
        moved = true;
    }
    if (moved)
        emit changed();
}

void ZelHistory::forwardCluster()
{
    if (m_position == m_records.size() || m_clusterNesting > 0)
        return;
    const int c = m_records.at(m_position)->cluster;
    bool moved = false;
    while (m_position < m_records.size() && m_records.at(m_position)->cluster == c) {
        if (!forwardOne())
            break;
        moved = true;
    }
    if (moved)
        emit changed();
}

int ZelHistory::takeObjectId()
{
    int &counter = m_scrolling ? m_reuseObjectId : m_nextObjectId;
    const int id = counter;
    // Ids from a file may stand at the top of the range: stay there rather than wrap around.
    if (counter < std::numeric_limits<int>::max())
        ++counter;
    return id;
}

void ZelHistory::addNode(int id, ZelObject *object)
{
    m_nodes.insert(id, object);
    emit nodesChanged();
}

void ZelHistory::removeNode(int id, ZelObject *object)
{
    // Only the object's own entry: a re-created object may already hold the id.
    const auto it = m_nodes.constFind(id);
    if (it != m_nodes.cend() && it.value() == object)
        m_nodes.erase(it);
    emit nodesChanged();
}

ZelObject *ZelHistory::lookup(int id) const
{
    return m_nodes.value(id, nullptr);
}

QList<ZelObject *> ZelHistory::nodes() const
{
    QList<int> ids = m_nodes.keys();
    std::sort(ids.begin(), ids.end());
    QList<ZelObject *> result;
    result.reserve(ids.size());
    for (int id : std::as_const(ids))
        result.append(m_nodes.value(id));
    return result;
}

QObject *ZelHistory::createObject(const QMetaObject *meta, int objectId, int parentId)
{
    if (!meta) {
        qWarning() << "zel::ZelHistory::createObject"
                   << "Failed to create"
                   << "<null class>";
        return nullptr;
    }
    // Undo and redo bring back objects that are gone; an id in use names something else (the
    // document, one of its own members, or a record read from a file out of step).
    if (ZelObject *existing = lookup(objectId)) {
        qWarning() << "zel::ZelHistory::createObject"
                   << "Refused to create" << meta->className() << "under an id in use:"
                   << existing;
        return nullptr;
    }
    m_reuseObjectId = objectId;
    // Without a live parent (records read from a file carry none) the history keeps the object,
    // so that it still goes before the history does.
    QObject *parent = lookup(parentId);
    if (!parent)
        parent = this;

    if (m_factoryRegistry) {
        if (ObjectFactory *factory = m_factoryRegistry->findFactory(meta)) {
            QObject *object = factory->create(meta, parent);
            if (auto *zelObject = qobject_cast<ZelObject *>(object)) {
                zelObject->recordObjectCreated();
                return object;
            }
            // Anything else the factory made is not what the records expect.
            delete object;
            qDebug() << "zel::ZelHistory::createObject"
                     << "Factory couldn't construct" << meta->className();
        }
    }

    // The factory may have used up ids; the fallback constructs under the wanted one again.
    m_reuseObjectId = objectId;
    QObject *object = meta->newInstance(Q_ARG(QObject *, parent), Q_ARG(zel::ZelHistory *, this));
    if (auto *zelObject = qobject_cast<ZelObject *>(object)) {
        zelObject->recordObjectCreated();
        return object;
    }
    delete object;
    qWarning() << "zel::ZelHistory::createObject"
               << "Failed to create" << meta->className();
    if (m_factoryRegistry)
        m_factoryRegistry->dump();
    return nullptr;
}

QJsonObject ZelHistory::toJson() const
{
    QJsonArray records;
    for (const Record *rec : m_records)
        records.append(rec->toJson());
    QJsonObject json;
    json.insert(QStringLiteral("history"), records);
    return json;
}

void ZelHistory::fromJson(const QJsonObject &json)
{
    clear();
    const QJsonValue history = json.value(QStringLiteral("history"));
    if (!history.isArray() && !history.isUndefined()) {
        qWarning() << "zel::ZelHistory::fromJson"
                   << "Expected an array of records:" << history;
        return;
    }
    const QJsonArray records = history.toArray();
    for (const QJsonValue &element : records) {
        const QJsonObject object = element.toObject();
        const QString typeName = object.value(QStringLiteral("@type")).toString();
        const QMetaType type = QMetaType::fromName(typeName.toLatin1());
        if (!type.isValid()) {
            qWarning() << "zel::ZelHistory::fromJson"
                       << "Unknown record type" << typeName;
            continue;
        }
        // Ids are handed out from 1; anything else names no object of any document.
        const QJsonValue id = object.value(QStringLiteral("object"));
        if (!id.isDouble() || id.toInt(0) <= 0) {
            qWarning() << "zel::ZelHistory::fromJson"
                       << "Invalid object id" << id;
            continue;
        }
        qDebug() << "zel::ZelHistory::fromJson" << type.name();
        Record *rec = createRecord(type);
        if (!rec) {
            qWarning() << "zel::ZelHistory::fromJson"
                       << "Not a record type" << typeName;
            continue;
        }
        rec->fromJson(object);
        // A lifetime record must never run without a tracked class to re-create.
        if (auto *lifetime = dynamic_cast<ZelObjectLifetime *>(rec)) {
            const QString className = object.value(QStringLiteral("class")).toString();
            if (!lifetime->createdAs) {
                qWarning() << "zel::ZelHistory::fromJson"
                           << "Unknown class" << className;
                delete rec;
                continue;
            }
            if (!lifetime->createdAs->inherits(&ZelObject::staticMetaObject)) {
                qWarning() << "zel::ZelHistory::fromJson"
                           << "Not a zel::ZelObject class" << className;
                delete rec;
                continue;
            }
        }
        m_records.append(rec);
    }
}

void ZelHistory::dump() const
{
    qDebug() << "History:";
    const int first = std::max(0, m_position - 25);
    const int last = std::min(int(m_records.size()), m_position + 25);
    if (first > 0)
        qDebug() << "..." << first << "...";
    int i = first;
    for (; i < last; ++i) {
        if (i == m_position)
            qDebug() << "  <-- VIEW";
        QDebug line = qDebug().nospace();
        line << " ";
        m_records.at(i)->debug(line);
    }
    if (i == m_position)
        qDebug() << "  <-- VIEW";
}

ZelHistoryCluster *ZelHistory::createCluster(QObject *parent)
{
    auto *cluster = new ZelHistoryCluster(parent);
    QJSEngine::setObjectOwnership(cluster, QJSEngine::JavaScriptOwnership);
    cluster->setHistory(this);
    cluster->setCluster(true);
    return cluster;
}

ZelHistoryCluster *ZelHistory::createCluster()
{
    return createCluster(nullptr);
}

// ---------------------------------------------------------------------------------------------
// ZelHistoryCluster

ZelHistoryCluster::ZelHistoryCluster(QObject *parent)
    : QObject(parent)
{
}

ZelHistoryCluster::~ZelHistoryCluster()
{
    if (m_open && m_history && !m_history->isScrolling())
        m_history->endCluster();
}

void ZelHistoryCluster::setHistory(ZelHistory *history)
{
    if (history == m_history)
        return;
    if (m_history) {
        if (m_open && !m_history->isScrolling())
            m_history->endCluster();
        disconnect(m_history, &QObject::destroyed, this,
                   &ZelHistoryCluster::historyDestroyedHandler);
    }
    m_history = history;
    if (m_history) {
        connect(m_history, &QObject::destroyed, this, &ZelHistoryCluster::historyDestroyedHandler);
        if (m_open && !m_history->isScrolling())
            m_history->beginCluster();
    }
    emit historyChanged();
}

void ZelHistoryCluster::setCluster(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    emit clusterChanged();
    if (m_history && !m_history->isScrolling()) {
        if (open)
            m_history->beginCluster();
        else
            m_history->endCluster();
    }
}

void ZelHistoryCluster::dispose()
{
    deleteLater();
}

void ZelHistoryCluster::historyDestroyedHandler(QObject *o)
{
    Q_ASSERT_X(m_history == o, "zel::ZelHistoryCluster::historyDestroyedHandler", "m_history == o");
    Q_UNUSED(o);
    m_history = nullptr;
    emit historyChanged();
}

} // namespace zel
