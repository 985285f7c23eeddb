#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

#include <tsl/ordered_map.h>

#include <functional>
#include <vector>

QT_BEGIN_NAMESPACE
class QQmlEngine;
class QJSEngine;
QT_END_NAMESPACE

namespace zel {

class NameRegistry;

// The object ids of one body of data. Hands out ids (1 upwards, 0 = no object) when objects
// are written, records the "@id" of objects as they are read (the first registration of an id
// and of an object wins) and resolves references: at once for known objects, otherwise when
// the object registers later (numeric ids) or takes the name (string ids "name@Type", looked up
// through the NameRegistry). Objects are not owned; a destroyed object frees its id.
// One instance is the engine's QML singleton; a JsonContext without one makes a private one.
// GUI thread only.
class JsonObjectRegistry : public QObject
{
    Q_OBJECT

public:
    using Callback = std::function<void(QObject *)>;
    // Storage order is registration order; erasing moves the last entry into the gap.
    using IdTable = tsl::ordered_map<int, QObject *>;

    explicit JsonObjectRegistry(QObject *parent = nullptr, NameRegistry *nameRegistry = nullptr);
    ~JsonObjectRegistry() override;

    static JsonObjectRegistry *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    int objectToId(QObject *object);
    void registerObjectId(QObject *object, int id);
    void objectFromId(int id, Callback callback, bool callWithNull);
    QObject *objectFromIdDontWait(int id) const;
    void objectFromStrId(const QString &id, Callback callback, bool callWithNull);

    NameRegistry *nameRegistry() const;
    // Read-only walk over (id, object) in storage order.
    const IdTable &idTable() const { return m_idToObject; }

    Q_INVOKABLE void dump() const;

private slots:
    void objectRenamed(QObject *object, const QString &oldName, const QString &newName);
    void objectDestroyed(QObject *object);

private:
    void enter(QObject *object, int id);
    int lowestFreeId();

    tsl::ordered_map<QObject *, int> m_objectToId;
    IdTable m_idToObject;
    QHash<int, std::vector<Callback>> m_pendingIds;
    // Kept wider than int so that registering INT_MAX cannot overflow it; a value past INT_MAX
    // means the upward range is used up.
    qint64 m_nextId = 1;
    // Once the range is used up: every id below the cursor is in use, so the search for the
    // lowest free id starts there (amortised constant per new id); and it is said only once.
    int m_freeCursor = 1;
    bool m_exhaustionReported = false;
    QHash<QString, std::vector<Callback>> m_pendingStrIds;
    QPointer<NameRegistry> m_nameRegistry;
};

// The QML singleton JsonObjectRegistry of zel.serialize. Qt 6.4 constructs a default-
// constructible singleton class itself and ignores its create(); registering through this
// foreign wrapper makes the engine use create(), which wires the engine's NameRegistry.
struct JsonObjectRegistryForeign
{
    Q_GADGET
    QML_FOREIGN(zel::JsonObjectRegistry)
    QML_NAMED_ELEMENT(JsonObjectRegistry)
    QML_SINGLETON

public:
    static JsonObjectRegistry *create(QQmlEngine *engine, QJSEngine *scriptEngine)
    {
        return JsonObjectRegistry::create(engine, scriptEngine);
    }
};

} // namespace zel
