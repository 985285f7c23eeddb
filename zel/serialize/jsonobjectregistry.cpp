#include "zel/serialize/jsonobjectregistry.h"

#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/namedobject.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QDebug>
#include <QQmlEngine>

#include <algorithm>
#include <climits>

namespace zel {

JsonObjectRegistry::JsonObjectRegistry(QObject *parent, NameRegistry *nameRegistry)
    : QObject(parent), m_nameRegistry(nameRegistry)
{
}

JsonObjectRegistry::~JsonObjectRegistry() = default;

JsonObjectRegistry *JsonObjectRegistry::create(QQmlEngine *engine, QJSEngine *)
{
    QmlSingletonStack *stack = QmlSingletonStack::get(engine);
    auto *names = stack->instance<NameRegistry>("zel.serialize", "NameRegistry");
    auto *registry = new JsonObjectRegistry(nullptr, names);
    stack->push(registry);
    return registry;
}

NameRegistry *JsonObjectRegistry::nameRegistry() const
{
    return m_nameRegistry;
}

void JsonObjectRegistry::enter(QObject *object, int id)
{
    // Entries of objects destroyed amid live ones are not met by the look at the end of the
    // storage: sweep them out whenever the storage has doubled, which keeps a long-lived
    // registry from growing with every object it ever saw.
    if (m_idToObject.size() >= m_sweepAt) {
        sweep();
        m_sweepAt = std::max<std::size_t>(MinSweepSize, 2 * m_idToObject.size());
    }
    m_objectToId.insert({ object, id });
    m_idToObject.insert({ id, QPointer<QObject>(object) });
    if (m_watchDestruction)
        connect(object, &QObject::destroyed, this, &JsonObjectRegistry::objectDestroyed);
}

void JsonObjectRegistry::reserveMore(qsizetype count)
{
    if (count <= 0)
        return;
    const std::size_t size = m_idToObject.size() + std::size_t(count);
    m_idToObject.reserve(size);
    m_objectToId.reserve(size);
}

void JsonObjectRegistry::eraseAt(std::size_t index)
{
    // Both tables hold the same entries at the same places: they are filled together and
    // erased together, each moving its last entry into the gap.
    const auto objectIt = m_objectToId.nth(index);
    const auto idIt = m_idToObject.nth(index);
    Q_ASSERT(objectIt->second == idIt->first);
    const int id = idIt->first;
    m_objectToId.unordered_erase(objectIt);
    m_idToObject.unordered_erase(idIt);
    if (id > 0 && id < m_freeCursor)
        m_freeCursor = id;
}

void JsonObjectRegistry::resetIfEmpty()
{
    if (!m_idToObject.empty())
        return;
    m_nextId = 1;
    m_freeCursor = 1;
    m_exhaustionReported = false;
    m_watchDestruction = false;
}

void JsonObjectRegistry::dropDeadTail()
{
    // Whether anything is left is all the id counter needs to know, and one live entry tells:
    // each dead entry is looked at once.
    std::size_t live = m_idToObject.size();
    while (live > 0 && m_idToObject.nth(live - 1)->second.isNull())
        --live;
    if (live == 0) {
        // Every object is gone, as after a whole body of data was replaced: emptying the
        // tables at once spares finding each entry's bucket to erase it.
        m_objectToId.clear();
        m_idToObject.clear();
    } else {
        while (m_idToObject.size() > live)
            eraseAt(m_idToObject.size() - 1);
    }
    resetIfEmpty();
}

void JsonObjectRegistry::sweep()
{
    std::size_t index = 0;
    while (index < m_idToObject.size()) {
        if (m_idToObject.nth(index)->second.isNull())
            eraseAt(index); // the last entry moved here: look at this place again
        else
            ++index;
    }
}

void JsonObjectRegistry::updateNextId(qint64 next)
{
    m_nextId = next;
    if (m_nextId <= INT_MAX || m_watchDestruction)
        return;
    // From here on freed ids are handed out again, lowest first, so each must be known the
    // moment its object goes. (A live entry or the one being entered keeps the counter.)
    sweep();
    m_watchDestruction = true;
    for (const auto &[object, id] : m_objectToId)
        connect(object, &QObject::destroyed, this, &JsonObjectRegistry::objectDestroyed);
}

const JsonObjectRegistry::IdTable &JsonObjectRegistry::idTable() const
{
    // Dropping entries of destroyed objects changes nothing a caller can see otherwise.
    auto *self = const_cast<JsonObjectRegistry *>(this);
    self->sweep();
    self->resetIfEmpty();
    return m_idToObject;
}

int JsonObjectRegistry::lowestFreeId()
{
    // Entries are watched while the range is used up, so none of them is stale here.
    for (int id = m_freeCursor; id < INT_MAX; ++id) {
        if (m_idToObject.find(id) == m_idToObject.end()) {
            m_freeCursor = id + 1;
            return id;
        }
    }
    m_freeCursor = INT_MAX;
    return 0;
}

int JsonObjectRegistry::objectToId(QObject *object)
{
    if (!object)
        return 0;
    if (auto it = m_objectToId.find(object); it != m_objectToId.end()) {
        const auto index = std::size_t(it - m_objectToId.begin());
        if (!m_idToObject.nth(index)->second.isNull())
            return it->second;
        // A destroyed object's entry; this object took its address.
        eraseAt(index);
    }

    dropDeadTail();
    int id;
    if (m_nextId <= INT_MAX) {
        id = static_cast<int>(m_nextId);
        updateNextId(m_nextId + 1);
    } else {
        // The upward range is used up (data registered INT_MAX); never hand out an id in use.
        id = lowestFreeId();
        if (!m_exhaustionReported || id == 0) {
            m_exhaustionReported = true;
            qWarning() << "zel::JsonObjectRegistry::objectToId"
                       << "Id range exhausted, using the lowest free Id:" << id;
        }
        if (id == 0)
            return 0;
    }
    enter(object, id);
    return id;
}

void JsonObjectRegistry::registerObjectId(QObject *object, int id)
{
    if (id == 0) {
        qWarning() << "zel::JsonObjectRegistry::registerObjectId"
                   << "Registering Id 0 is disallowed. Obj:" << object;
        return;
    }
    if (!object) {
        qWarning() << "zel::JsonObjectRegistry::registerObjectId"
                   << "NULL object cannot be registered. Id:" << id;
        return;
    }
    // Each table is looked at once, unless a stale entry is erased (which moves another).
    auto idIt = m_idToObject.find(id);
    if (idIt != m_idToObject.end() && idIt->second.isNull()) {
        eraseAt(std::size_t(idIt - m_idToObject.begin()));
        idIt = m_idToObject.end();
    }
    auto objectIt = m_objectToId.find(object);
    if (objectIt != m_objectToId.end()) {
        const auto index = std::size_t(objectIt - m_objectToId.begin());
        if (m_idToObject.nth(index)->second.isNull()) {
            eraseAt(index);
            objectIt = m_objectToId.end();
            idIt = m_idToObject.find(id);
        }
    }
    if (auto it = idIt; it != m_idToObject.end()) {
        if (it->second == object) {
            qWarning() << "zel::JsonObjectRegistry::registerObjectId"
                       << "Object already registered with the same Id. Id:" << id << "Obj:"
                       << object;
        } else {
            qCritical() << "zel::JsonObjectRegistry::registerObjectId"
                        << "Id was already registered with another object" << id << "New:"
                        << object << "Old:" << it->second.data();
        }
        return;
    }
    if (auto it = objectIt; it != m_objectToId.end()) {
        qWarning() << "zel::JsonObjectRegistry::registerObjectId"
                   << "Object already registered with Id:" << it->second << "New Id:" << id;
        return;
    }

    dropDeadTail();
    if (id >= m_nextId)
        updateNextId(qint64(id) + 1);
    enter(object, id);

    auto pending = m_pendingIds.find(id);
    if (pending == m_pendingIds.end())
        return;
    // Taken out first: a callback may queue further lookups or register further objects.
    std::vector<Callback> callbacks = std::move(pending.value());
    m_pendingIds.erase(pending);
    for (const Callback &callback : callbacks)
        callback(object);
}

void JsonObjectRegistry::objectFromId(int id, Callback callback, bool callWithNull)
{
    if (id == 0) {
        if (callWithNull)
            callback(nullptr);
        return;
    }
    if (auto it = m_idToObject.find(id); it != m_idToObject.end()) {
        if (QObject *object = it->second.data()) {
            callback(object);
            return;
        }
        eraseAt(std::size_t(it - m_idToObject.begin()));
    }
    m_pendingIds[id].push_back(std::move(callback));
}

QObject *JsonObjectRegistry::objectFromIdDontWait(int id) const
{
    if (id == 0)
        return nullptr;
    // A destroyed object's entry gives null, as it should; it is dropped at the next change.
    auto it = m_idToObject.find(id);
    return it == m_idToObject.end() ? nullptr : it->second.data();
}

void JsonObjectRegistry::objectFromStrId(const QString &id, Callback callback, bool callWithNull)
{
    if (m_nameRegistry) {
        const QStringList parts = id.split(QLatin1Char('@'), Qt::KeepEmptyParts);
        if (parts.size() == 2 && !parts[0].isEmpty() && !parts[1].isEmpty()) {
            const JsonTypeMapper *mapper = JsonTypeMapper::instance();
            const QMetaObject *metaObject = mapper ? mapper->typeMetaObject(parts[1]) : nullptr;
            if (QObject *object = m_nameRegistry->lookup(metaObject, parts[0])) {
                callback(object);
                return;
            }
            m_pendingStrIds[id].push_back(std::move(callback));
            connect(m_nameRegistry.data(), &NameRegistry::objectRenamed, this,
                    &JsonObjectRegistry::objectRenamed, Qt::UniqueConnection);
            return;
        }
    }
    if (callWithNull)
        callback(nullptr);
}

void JsonObjectRegistry::objectRenamed(QObject *object, const QString &, const QString &newName)
{
    if (!m_nameRegistry || !object)
        return;
    const QString key = newName + QLatin1Char('@')
            + QLatin1String(object->metaObject()->className());
    auto pending = m_pendingStrIds.find(key);
    if (pending == m_pendingStrIds.end())
        return;
    std::vector<Callback> callbacks = std::move(pending.value());
    m_pendingStrIds.erase(pending);
    for (const Callback &callback : callbacks)
        callback(object);
}

void JsonObjectRegistry::objectDestroyed(QObject *object)
{
    // Watched entries only (the range is used up). The entry is gone already when a look at
    // the tables came first, from a slot that ran before this one.
    auto it = m_objectToId.find(object);
    if (it == m_objectToId.end())
        return;
    eraseAt(std::size_t(it - m_objectToId.begin()));
    resetIfEmpty();
}

void JsonObjectRegistry::dump() const
{
    const IdTable &table = idTable();
    qDebug().noquote() << QStringLiteral("ID").rightJustified(8)
                       << QStringLiteral("Type").leftJustified(20) << "Name";
    qDebug().noquote() << QString(50, QLatin1Char('-'));
    for (const auto &[id, object] : table) {
        qDebug().noquote() << QString::number(id).rightJustified(8)
                           << QString::fromLatin1(object->metaObject()->className()).leftJustified(20)
                           << NamedObject::nameOf(object);
    }
}

} // namespace zel
