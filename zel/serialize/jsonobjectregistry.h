#pragma once

#include "zel_serialize_export.h"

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
//
// Entries hold guarded pointers rather than a connection to each object's destroyed(): a
// connection per object (and disconnecting them all when the registry goes) cost more than the
// rest of a write. The entry of a destroyed object is dropped when it is next looked at, and
// the lookups treat it as absent meanwhile. Only once the id range is used up (where freed ids
// are handed out again) does the registry watch each object's destruction.
class ZEL_SERIALIZE_EXPORT JsonObjectRegistry : public QObject
{
    Q_OBJECT

public:
    using Callback = std::function<void(QObject *)>;
    // Storage order is registration order; erasing moves the last entry into the gap. Entries
    // of objects destroyed since the last look are erased in storage order when next looked at.
    using IdTable = tsl::ordered_map<int, QPointer<QObject>, std::hash<int>, std::equal_to<int>,
                                     std::allocator<std::pair<int, QPointer<QObject>>>,
                                     std::vector<std::pair<int, QPointer<QObject>>>>;

    explicit JsonObjectRegistry(QObject *parent = nullptr, NameRegistry *nameRegistry = nullptr);
    ~JsonObjectRegistry() override;

    static JsonObjectRegistry *create(QQmlEngine *engine, QJSEngine *scriptEngine);

    int objectToId(QObject *object);
    void registerObjectId(QObject *object, int id);
    void objectFromId(int id, Callback callback, bool callWithNull);
    QObject *objectFromIdDontWait(int id) const;
    // Room for `count` more entries: a list about to register that many grows the tables once.
    void reserveMore(qsizetype count);
    void objectFromStrId(const QString &id, Callback callback, bool callWithNull);

    NameRegistry *nameRegistry() const;
    // Read-only walk over (id, object) in storage order; live objects only.
    const IdTable &idTable() const;

    Q_INVOKABLE void dump() const;

private slots:
    void objectRenamed(QObject *object, const QString &oldName, const QString &newName);
    void objectDestroyed(QObject *object);

private:
    void enter(QObject *object, int id);
    int lowestFreeId();
    // Erases the entry at a place of the storage (its object is gone).
    void eraseAt(std::size_t index);
    // Erases entries of destroyed objects at the end of the storage, so that an empty table is
    // seen as such; resets the id counter when nothing is left.
    void dropDeadTail();
    // Erases every entry of a destroyed object (the caller sees to an emptied table).
    void sweep();
    void resetIfEmpty();
    void updateNextId(qint64 next);

    // Pointers hashed by qHash: their low bits are all alignment, and the table masks the hash.
    struct PointerHash
    {
        std::size_t operator()(const QObject *object) const { return qHash(object); }
    };
    // Entries in a vector: a lookup reaches its entry in one step (a deque takes several).
    tsl::ordered_map<QObject *, int, PointerHash, std::equal_to<QObject *>,
                     std::allocator<std::pair<QObject *, int>>,
                     std::vector<std::pair<QObject *, int>>>
            m_objectToId;
    IdTable m_idToObject;
    QHash<int, std::vector<Callback>> m_pendingIds;
    // Kept wider than int so that registering INT_MAX cannot overflow it; a value past INT_MAX
    // means the upward range is used up.
    qint64 m_nextId = 1;
    // Once the range is used up: every id below the cursor is in use, so the search for the
    // lowest free id starts there (amortised constant per new id); and it is said only once.
    int m_freeCursor = 1;
    bool m_exhaustionReported = false;
    // Set while the range is used up: each new entry is then watched through destroyed().
    bool m_watchDestruction = false;
    // Storage size at which entering sweeps out the entries of destroyed objects.
    static constexpr std::size_t MinSweepSize = 64;
    std::size_t m_sweepAt = MinSweepSize;
    QHash<QString, std::vector<Callback>> m_pendingStrIds;
    QPointer<NameRegistry> m_nameRegistry;
};

// The QML singleton JsonObjectRegistry of zel.serialize. Qt 6.4 constructs a default-
// constructible singleton class itself and ignores its create(); registering through this
// foreign wrapper makes the engine use create(), which wires the engine's NameRegistry.
struct ZEL_SERIALIZE_EXPORT JsonObjectRegistryForeign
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
