#pragma once

#include "zel_serialize_export.h"

#include "zel/serialize/objectlistmodel.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QQmlPropertyMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <atomic>

namespace zel {

class NameRegistry;

// While one lasts, the rows of the names entering any category wait and go into each
// category's model when the outermost one ends: one range per category, in the order the names
// came, before the scope's end returns. The names themselves (look-ups, reverse(), the map,
// objectRenamed) change at once, as always; only the models' rows, their counts and their row
// signals come later. A read of a whole tree opens one around itself, so that its thousands of
// parameters bring one row insertion instead of one each. Scopes nest. Never keep one open
// across a return to the event loop. GUI thread only.
class ZEL_SERIALIZE_EXPORT EnteringRowsScope
{
public:
    EnteringRowsScope();
    ~EnteringRowsScope();
    Q_DISABLE_COPY_MOVE(EnteringRowsScope)
};

// Name → objects, answering as a QMultiMap<QString, QObject *> would (the newest holder of a
// name first), for the questions a category is asked. The newest holder of each name sits in
// one hash and the older holders of shared names (newest first) in a second, so a look-up costs
// one hash and one text comparison where the multimap compared texts along a tree path. Objects
// are never null. Not ordered by name.
class ZEL_SERIALIZE_EXPORT NameTable
{
public:
    void insert(const QString &name, QObject *object);
    // Removes every pair of name and object; returns how many there were.
    qsizetype remove(const QString &name, QObject *object);

    // The newest holder of name, or null.
    QObject *value(const QString &name) const { return m_newest.value(name, nullptr); }
    // Every holder of name, newest first.
    QList<QObject *> values(const QString &name) const;
    qsizetype count(const QString &name) const;
    bool contains(const QString &name) const { return m_newest.contains(name); }
    // The names object holds; looks at every name.
    QStringList namesOf(const QObject *object) const;
    // Pairs, counting a name once per holder.
    qsizetype count() const { return m_size; }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // Distinct names: the newest holder of each.
    const QHash<QString, QObject *> &newest() const { return m_newest; }

private:
    QHash<QString, QObject *> m_newest;
    QHash<QString, QList<QObject *>> m_older;
    qsizetype m_size = 0;
};

// The name table of one kind of object: name → objects (newest first when several share a
// name) and object → name, kept in step with renames and with the destruction of the objects.
// Offered to QML as a list model (order of registration) and as a property map built on first
// read. Does not own the objects. Objects that keep their name in objectName call trackObject();
// others call updateName() from their name setter and destructor. Subclasses (the parameter
// context) override updateName(). GUI thread only.
//
// Every key a QQmlPropertyMap gains rebuilds its whole meta-object, so names new to an existing
// map wait in a queue and go in together: at the next call of map(), at the next event-loop
// pass, or at once while anything is connected to the map's valueChanged (that signal keeps its
// order). Changes to keys the map holds are written at once. Code that keeps the map pointer
// across registrations sees their new keys only after the pass, or after calling map() again.
class ZEL_SERIALIZE_EXPORT DefaultNameCategory : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(zel::ObjectListModel *model READ model CONSTANT)
    Q_PROPERTY(QQmlPropertyMap *map READ map CONSTANT)

public:
    explicit DefaultNameCategory(QObject *parent = nullptr);
    ~DefaultNameCategory() override;

    // Registers (empty oldName), renames, or unregisters (empty newName) the object.
    virtual void updateName(QObject *object, const QString &oldName, const QString &newName);

    void trackObject(QObject *object);
    QObject *lookup(const QString &name) const;

    ObjectListModel *model() { return &m_model; }
    // Built on first call; adds the queued names before it returns.
    QQmlPropertyMap *map();

    const NameTable &names() const { return m_names; }
    // Object → the name it was last registered under. Not ordered (a hash of addresses): a
    // walk over it meets the objects in no order worth relying on.
    const QHash<QObject *, QString> &reverse() const { return m_reverse; }

signals:
    // Each registry the category is installed in announces the change on its own
    // objectRenamed first, in the order of installation, then the category here.
    void objectRenamed(QObject *object, const QString &oldName, const QString &newName);

protected:
    void connectNotify(const QMetaMethod &signal) override;

    // updateName() for an object that always leaves (empty newName) before it is destroyed, as
    // a parameter does in its destructor: no watch of its destruction is kept, which spares a
    // connection on entering and a disconnection on leaving, per object.
    void updateNameOfSelfLeaving(QObject *object, const QString &oldName, const QString &newName);

    // Adds the names queued for the property map in one batch, then announces each on the
    // map's valueChanged, in the order they were queued, when anything listens to it.
    void flushPendingNames();

private slots:
    void objectDestroyed(QObject *object);
    void objectNameChangedHandler(const QString &objectName);

private:
    friend class NameRegistry;
    friend class EnteringRowsScope;

    // The model's rows, through the entering rows that wait while an EnteringRowsScope lasts.
    void enterRow(QObject *object);
    // Takes the first entry of object: the model's, else the first waiting one.
    void takeRow(QObject *object);
    qsizetype rowUses(QObject *object) const;
    void appendWaitingRows();

    void changeName(QObject *object, const QString &oldName, const QString &newName, bool watch);
    void announceRename(QObject *object, const QString &oldName, const QString &newName);
    // Brings the property map (when it exists) in step with the names a change touched (either
    // may be empty) and, when announce is set and anything listens, emits valueChanged for each
    // key written now.
    void syncMap(const QString &oldName, const QString &newName, bool announce);
    // Writes lookup(name) under name now when the map holds the key (or writeNow is set), else
    // queues or withdraws it; true when written. wasHeld: an object held the name before this
    // change. freedSlot carries a queue slot from a withdrawn old name to the new name of a
    // rename.
    bool placeInMap(const QString &name, bool wasHeld, bool writeNow, qsizetype *freedSlot);
    bool mapIsListened() const;

    NameTable m_names;
    // A hash, not a tree: entering and leaving are one probe each, not a walk down a tree
    // whose nodes are scattered over the heap.
    QHash<QObject *, QString> m_reverse;
    ObjectListModel m_model;
    QQmlPropertyMap *m_map = nullptr;
    // The keys this category put into the map (QQmlPropertyMap's own look-up is linear).
    QSet<QString> m_mapKeys;
    // Names waiting for the map, in the order they came; withdrawn ones leave an empty slot.
    QList<QString> m_pendingNames;
    QHash<QString, qsizetype> m_pendingSlots;
    bool m_flushPosted = false;
    // The registries that announce this category's renames. A call each instead of a
    // connection of signal to signal: a rename nobody listens to costs two empty emissions, not
    // a connection's call and a second emission.
    QList<QPointer<NameRegistry>> m_announcers;
    // Rows waiting for the end of the EnteringRowsScope, in the order their names came.
    QList<QObject *> m_enteringRows;
    // Set for good once anything connects to objectRenamed (QML's handlers too): until then a
    // rename is announced to nobody, and its emission is spared. Atomic: connectNotify runs on
    // the thread that connects.
    std::atomic<bool> m_renameListened = false;
};

// One DefaultNameCategory per class, keyed by the class's own meta-type and published in `map`
// under its registered type name ("zel::Program", "Dashboard"). Lookups by class walk up to the
// nearest base class that has a category. Categories are children of the registry and live as
// long as it does. QML singleton of zel.serialize; the engine's singleton stack owns it.
// GUI thread only.
class ZEL_SERIALIZE_EXPORT NameRegistry : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QQmlPropertyMap *map READ map CONSTANT)

public:
    explicit NameRegistry(QObject *parent = nullptr);
    ~NameRegistry() override;

    // The category of T, created on first use. T may also be an interface without a
    // meta-object (zel::LogModel): its category goes under its meta-type name.
    template<typename T> DefaultNameCategory *category()
    {
        if constexpr (requires { T::staticMetaObject; })
            return categoryForType(T::staticMetaObject.metaType());
        else
            return categoryForType(QMetaType::fromType<T>());
    }

    // Makes `category` (not owned) the category of the class `type`, in place of any before it;
    // an object that is itself a category (the parameter context, the flowsheet) is installed
    // this way. The registry forgets it when it is destroyed.
    void setCategory(QMetaType type, DefaultNameCategory *category);

    // Asks the category of the nearest class (metaObject or a base) that has one.
    QObject *lookup(const QMetaObject *metaObject, const QString &name) const;

    Q_INVOKABLE zel::ObjectListModel *model(const QString &typeName) const;
    Q_INVOKABLE QObject *lookup(const QString &typeName, const QString &name) const;

    QQmlPropertyMap *map() { return &m_map; }

signals:
    void objectRenamed(QObject *object, const QString &oldName, const QString &newName);

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    friend class DefaultNameCategory;

    // Makes this registry announce the category's renames (once, however often installed).
    void announceFor(DefaultNameCategory *category);
    DefaultNameCategory *categoryForType(QMetaType type);
    DefaultNameCategory *categoryForTypeName(const QString &typeName) const;

    QHash<int, DefaultNameCategory *> m_categories;
    QQmlPropertyMap m_map;
    // As DefaultNameCategory's: set once anything connects to objectRenamed.
    std::atomic<bool> m_renameListened = false;
};

} // namespace zel
