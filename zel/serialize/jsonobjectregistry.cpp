#include "zel/serialize/jsonobjectregistry.h"

#include "zel/serialize/jsontypemapper.h"
#include "zel/serialize/namedobject.h"
#include "zel/serialize/nameregistry.h"
#include "zel/serialize/qmlsingletonstack.h"

#include <QDebug>
#include <QQmlEngine>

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
    m_objectToId.insert({object, id});
    m_idToObject.insert({id, object});
    connect(object, &QObject::destroyed, this, &JsonObjectRegistry::objectDestroyed);
}

int JsonObjectRegistry::lowestFreeId()
{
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
    if (auto it = m_objectToId.find(object); it != m_objectToId.end())
        return it->second;

    int id;
    if (m_nextId <= INT_MAX) {
        id = static_cast<int>(m_nextId);
        ++m_nextId;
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
    if (auto it = m_idToObject.find(id); it != m_idToObject.end()) {
        if (it->second == object) {
            qWarning() << "zel::JsonObjectRegistry::registerObjectId"
                       << "Object already registered with the same Id. Id:" << id << "Obj:"
                       << object;
        } else {
            qCritical() << "zel::JsonObjectRegistry::registerObjectId"
                        << "Id was already registered with another object" << id << "New:"
                        << object << "Old:" << it->second;
        }
        return;
    }
    if (auto it = m_objectToId.find(object); it != m_objectToId.end()) {
        qWarning() << "zel::JsonObjectRegistry::registerObjectId"
                   << "Object already registered with Id:" << it->second << "New Id:" << id;
        return;
    }

    if (id >= m_nextId)
        m_nextId = qint64(id) + 1;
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
        callback(it->second);
        return;
    }
    m_pendingIds[id].push_back(std::move(callback));
}

QObject *JsonObjectRegistry::objectFromIdDontWait(int id) const
{
    if (id == 0)
        return nullptr;
    auto it = m_idToObject.find(id);
    return it == m_idToObject.end() ? nullptr : it->second;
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
    auto it = m_objectToId.find(object);
    Q_ASSERT_X(it != m_objectToId.end(), "zel::JsonObjectRegistry::objectDestroyed",
               "destroyed object is not registered");
    if (it == m_objectToId.end())
        return;
    const int id = it->second;
    m_objectToId.unordered_erase(it);
    m_idToObject.unordered_erase(id);
    if (id > 0 && id < m_freeCursor)
        m_freeCursor = id;
    if (m_idToObject.empty()) {
        m_nextId = 1;
        m_freeCursor = 1;
        m_exhaustionReported = false;
    }
}

void JsonObjectRegistry::dump() const
{
    qDebug().noquote() << QStringLiteral("ID").rightJustified(8)
                       << QStringLiteral("Type").leftJustified(20) << "Name";
    qDebug().noquote() << QString(50, QLatin1Char('-'));
    for (const auto &[id, object] : m_idToObject) {
        qDebug().noquote() << QString::number(id).rightJustified(8)
                           << QString::fromLatin1(object->metaObject()->className()).leftJustified(20)
                           << NamedObject::nameOf(object);
    }
}

} // namespace zel
