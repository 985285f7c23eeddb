#pragma once

#include "zel_serialize_export.h"

#include "zel/serialize/jsonserializable.h"
#include "zel/serialize/zelhistory.h"
#include "zel/serialize/zellistmodel.h"
#include "zel/serialize/zelobject.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtQml/qqmlregistration.h>

namespace zel {

// The ordered list of QObjects whose structural edits (insert, remove, set, move, replace-all)
// are recorded in its undo history, so that undo and redo restore the list together with the
// property changes of its members. Emits begin/end signals around every structural change,
// including those made by undo and redo (ZelListModel turns them into model notifications).
//
// Members are remembered in records by object id (tracked objects of the same history) or by
// weak pointer. With objectOwnership on, the list reparents members to objectParent and deletes
// a member whose last entry leaves, except while the history is undoing or redoing, so that
// redo can put it back. Written to JSON as an array of full objects (owning list) or of
// references (other lists); an owning list reads only members of the class its type hint
// names. GUI thread only.
class ZEL_SERIALIZE_EXPORT ZelList : public ZelObject, public JsonSerializable
{
    Q_OBJECT
    Q_INTERFACES(zel::JsonSerializable)
    QML_ELEMENT
    QML_UNCREATABLE("")
    Q_PROPERTY(zel::ZelListModel *model READ model CONSTANT FINAL)
    Q_PROPERTY(bool objectOwnership READ objectOwnership WRITE setObjectOwnership NOTIFY
                   objectOwnershipChanged FINAL)
    Q_PROPERTY(int size READ size NOTIFY sizeChanged FINAL)
    Q_PROPERTY(int length READ size NOTIFY sizeChanged FINAL)
    Q_PROPERTY(QString typeHint READ typeHint WRITE setTypeHint NOTIFY typeHintChanged FINAL)

public:
    // How undo records remember an entry: by object id for a tracked object of the list's own
    // history (survives deletion and re-creation by undo), else by weak pointer.
    struct ElementRef
    {
        static ElementRef of(QObject *object, const ZelHistory *history);
        QObject *resolve(const ZelHistory *history) const;

        int id = 0;
        QPointer<QObject> object;
    };

    Q_INVOKABLE ZelList(QObject *parent, zel::ZelHistory *history);
    ~ZelList() override;

    Q_INVOKABLE void insert(int index, QObject *obj);
    Q_INVOKABLE void append(QObject *obj);
    Q_INVOKABLE void remove(int index);
    Q_INVOKABLE void removeOne(QObject *obj);
    Q_INVOKABLE void set(int index, QObject *obj);
    Q_INVOKABLE void move(int from, int to);
    Q_INVOKABLE void clear();
    Q_INVOKABLE void replaceAll(const QList<QObject *> &newLinks = {});
    Q_INVOKABLE QObject *get(int index) const;
    Q_INVOKABLE int indexOf(QObject *obj) const;
    Q_INVOKABLE bool contains(QObject *obj) const;

    const QList<QObject *> &objects() const { return m_objects; }
    int size() const { return int(m_objects.size()); }

    ZelListModel *model();
    bool objectOwnership() const { return m_objectOwnership; }
    void setObjectOwnership(bool objectOwnership);
    QObject *objectParent() const { return m_objectParent; }
    void setObjectParent(QObject *objectParent);
    QString typeHint() const { return m_typeHint; }
    void setTypeHint(const QString &typeHint);
    // The class every member an owning list reads must inherit; others are refused before
    // they are constructed. Null: the class the type hint names, if any.
    const QMetaObject *elementType() const { return m_elementType; }
    void setElementType(const QMetaObject *elementType) { m_elementType = elementType; }

    QJsonValue toJson(JsonContext *context) override;
    void fromJson(const QJsonValue &json, JsonContext *context) override;

signals:
    void objectInsertBegin(int index);
    void objectInsertEnd();
    void objectRemoveBegin(int index);
    void objectRemoveEnd();
    void objectMoveBegin(int from, int to);
    void objectMoveEnd();
    void objectReplaced(int index);
    void resetBegin();
    void resetEnd();
    void objectOwnershipChanged();
    void objectParentChanged();
    void sizeChanged();
    void objectAdded(QObject *obj);
    void objectRemoved(QObject *obj);
    void typeHintChanged();

private slots:
    void zelObjectDestroyedHandler(zel::ZelObject *obj);
    void objectDestroyedHandler(QObject *obj);
    void objectParentDestroyedHandler(QObject *o);

private:
    void adoptObject(QObject *obj);
    void releaseObject(QObject *obj);
    void removeDestroyed(QObject *obj, bool tracked);
    QList<ElementRef> elementRefs(const QList<QObject *> &objects) const;

    QList<QObject *> m_objects;
    ZelListModel *m_model = nullptr;
    bool m_objectOwnership = false;
    QObject *m_objectParent = this;
    QString m_typeHint;
    const QMetaObject *m_elementType = nullptr;
};

ZEL_SERIALIZE_EXPORT QDebug operator<<(QDebug debug, const ZelList::ElementRef &ref);

// Undo records of ZelList. They act on the list found by the record's object id and never
// merge; their JSON carries only the integer fields, so elements read back resolve to null.
class ZEL_SERIALIZE_EXPORT ZelListInsertRemove : public ZelHistory::Record
{
public:
    ZelListInsertRemove() = default;
    ZelListInsertRemove(int listId, int index, const ZelList::ElementRef &element)
        : Record(listId, false)
        , index(index)
        , element(element)
    {
    }

    void debug(QDebug debug) const override;
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &json) override;

    int index = 0;
    ZelList::ElementRef element;

protected:
    void insert(ZelHistory *history);
    void remove(ZelHistory *history);
};

class ZEL_SERIALIZE_EXPORT ZelListInsert : public ZelListInsertRemove
{
public:
    using ZelListInsertRemove::ZelListInsertRemove;
    void apply(ZelHistory *history) override { insert(history); }
    void revert(ZelHistory *history) override { remove(history); }
    QMetaType metaType() const override { return QMetaType::fromType<ZelListInsert>(); }
};

class ZEL_SERIALIZE_EXPORT ZelListRemove : public ZelListInsertRemove
{
public:
    using ZelListInsertRemove::ZelListInsertRemove;
    void apply(ZelHistory *history) override { remove(history); }
    void revert(ZelHistory *history) override { insert(history); }
    QMetaType metaType() const override { return QMetaType::fromType<ZelListRemove>(); }
};

class ZEL_SERIALIZE_EXPORT ZelListMove : public ZelHistory::Record
{
public:
    ZelListMove() = default;
    ZelListMove(int listId, int from, int to)
        : Record(listId, false)
        , from(from)
        , to(to)
    {
    }

    void apply(ZelHistory *history) override;
    void revert(ZelHistory *history) override;
    QMetaType metaType() const override { return QMetaType::fromType<ZelListMove>(); }
    void debug(QDebug debug) const override;
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &json) override;

    int from = 0;
    int to = 0;
};

class ZEL_SERIALIZE_EXPORT ZelListSet : public ZelHistory::Record
{
public:
    ZelListSet() = default;
    ZelListSet(int listId, const ZelList::ElementRef &oldElement,
               const ZelList::ElementRef &newElement, int index)
        : Record(listId, false)
        , oldElement(oldElement)
        , newElement(newElement)
        , index(index)
    {
    }

    void apply(ZelHistory *history) override { set(history, newElement); }
    void revert(ZelHistory *history) override { set(history, oldElement); }
    QMetaType metaType() const override { return QMetaType::fromType<ZelListSet>(); }
    void debug(QDebug debug) const override;
    QJsonObject toJson() const override;
    void fromJson(const QJsonObject &json) override;

    ZelList::ElementRef oldElement;
    ZelList::ElementRef newElement;
    int index = 0;

private:
    void set(ZelHistory *history, const ZelList::ElementRef &element);
};

class ZEL_SERIALIZE_EXPORT ZelListSetAll : public ZelHistory::Record
{
public:
    ZelListSetAll() = default;
    ZelListSetAll(int listId, const QList<ZelList::ElementRef> &oldElements,
                  const QList<ZelList::ElementRef> &newElements)
        : Record(listId, false)
        , oldElements(oldElements)
        , newElements(newElements)
    {
    }

    void apply(ZelHistory *history) override { replaceAll(history, newElements); }
    void revert(ZelHistory *history) override { replaceAll(history, oldElements); }
    QMetaType metaType() const override { return QMetaType::fromType<ZelListSetAll>(); }
    void debug(QDebug debug) const override;

    QList<ZelList::ElementRef> oldElements;
    QList<ZelList::ElementRef> newElements;

private:
    void replaceAll(ZelHistory *history, const QList<ZelList::ElementRef> &elements);
};

} // namespace zel
