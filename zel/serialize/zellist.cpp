/*
 * Keeps an ordered list of QObject pointers, which may hold nulls and repeated members, and makes
 * its edits observable, undoable and storable as JSON. An edit that brings in a member connects to
 * its destruction signal first, then changes m_objects and hands a record to the history if
 * recording is on; members that leave are released last. Undo and redo run the other way: a record
 * finds its list by object id and calls the same public methods, which add no new record while the
 * history scrolls. A member destroyed from outside takes its entries out through the destroyed
 * handlers.
 */
#include "zel/serialize/zellist.h"

#include "zel/serialize/jsoncontext.h"
#include "zel/serialize/jsontypemapper.h"

#include <QtCore/QJsonArray>

#include <algorithm>
#include <limits>
#include <utility>

namespace zel {

namespace {

    const JsonTypeRegistration<ZelList> s_zelListType(QStringLiteral("zel::ZelList"));

    // The constructors of these constants do the work during static initialization, so nothing
    // refers to them later. Without its constant, a kind would be unknown to
    // ZelHistory::createRecord, which then returns null for it.
    const ZelRecordRegistration<ZelListInsert> s_insertRecord;
    const ZelRecordRegistration<ZelListRemove> s_removeRecord;
    const ZelRecordRegistration<ZelListMove> s_moveRecord;
    const ZelRecordRegistration<ZelListSet> s_setRecord;
    const ZelRecordRegistration<ZelListSetAll> s_setAllRecord;

    // Null when the id is not registered at the moment or belongs to something other than a
    // ZelList, so each caller tests the result before using it.
    ZelList *recordList(const ZelHistory::Record &record, ZelHistory *history)
    {
        return qobject_cast<ZelList *>(history->lookup(record.objectId));
    }

} // namespace

// ---------------------------------------------------------------------------------------------
// ElementRef

ZelList::ElementRef ZelList::ElementRef::of(QObject *object, const ZelHistory *history)
{
    // Exactly one of the two fields is filled. The id is used only for a member of this same
    // history, because another history's ids would name different objects here. A null object ends
    // up as an empty reference.
    ElementRef ref;
    auto *tracked = qobject_cast<ZelObject *>(object);
    if (tracked && history && tracked->objectHistory() == history)
        ref.id = tracked->objectId();
    else
        ref.object = object;
    return ref;
}

// The id is looked up anew on each call, so a reference taken before a deletion finds the object
// re-created under that id. An empty reference, or an id without a history, gives null.
QObject *ZelList::ElementRef::resolve(const ZelHistory *history) const
{
    if (object)
        return object.data();
    return history && id != 0 ? history->lookup(id) : nullptr;
}

QDebug operator<<(QDebug debug, const ZelList::ElementRef &ref)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "Ref(" << ref.id << "," << ref.object.data() << ")";
    return debug;
}

// ---------------------------------------------------------------------------------------------
// ZelList

ZelList::ZelList(QObject *parent, ZelHistory *history)
    : ZelObject(parent, history)
{
}

ZelList::~ZelList()
{
    // Done here rather than left to the base class, because the signals, m_objects and the
    // ownership settings still exist at this point. Owned members are released as in any other
    // replacement; an already empty list emits nothing.
    replaceAll({});
}

QList<ZelList::ElementRef> ZelList::elementRefs(const QList<QObject *> &objects) const
{
    QList<ElementRef> refs;
    refs.reserve(objects.size());
    for (QObject *object : objects)
        refs.append(ElementRef::of(object, objectHistory()));
    return refs;
}

// Safe to repeat for a member held in several entries: the unique connection keeps the handler
// from running twice for one destruction.
void ZelList::adoptObject(QObject *obj)
{
    if (!obj || obj == this)
        return;
    // Tracked objects announce their end through their own signal, while the object id can still
    // be read. QObject::destroyed comes from the QObject destructor, when the derived parts are
    // already gone.
    if (auto *tracked = qobject_cast<ZelObject *>(obj)) {
        connect(tracked, &ZelObject::zelObjectDestroyed, this, &ZelList::zelObjectDestroyedHandler,
                Qt::UniqueConnection);
    } else {
        connect(obj, &QObject::destroyed, this, &ZelList::objectDestroyedHandler,
                Qt::UniqueConnection);
    }
    if (m_objectOwnership)
        obj->setParent(m_objectParent);
}

// Must run after the entry has left m_objects: an object still found there is held by another
// entry and stays connected. For example, removing index 0 of [A, B, A] leaves A alone, and
// removing its last entry lets it go.
void ZelList::releaseObject(QObject *obj)
{
    if (!obj || obj == this || m_objects.contains(obj))
        return;
    if (auto *tracked = qobject_cast<ZelObject *>(obj)) {
        disconnect(tracked, &ZelObject::zelObjectDestroyed, this,
                   &ZelList::zelObjectDestroyedHandler);
    } else {
        disconnect(obj, &QObject::destroyed, this, &ZelList::objectDestroyedHandler);
    }
    // During undo and redo the object is only disconnected, not deleted, even if the list owns its
    // members. The disconnect above comes first so that the deletion does not call back into
    // removeDestroyed.
    if (m_objectOwnership && !historyIsScrolling())
        delete obj;
}

void ZelList::insert(int index, QObject *obj)
{
    // An index equal to size() is valid and appends.
    if (index < 0 || index > size()) {
        qWarning() << "zel::ZelList::insert"
                   << "Invalid index" << index;
        return;
    }
    emit objectInsertBegin(index);
    adoptObject(obj);
    m_objects.insert(index, obj);
    if (recordingHistory()) {
        objectHistory()->record(
            new ZelListInsert(objectId(), index, ElementRef::of(obj, objectHistory())));
    }
    emit objectInsertEnd();
    if (obj)
        emit objectAdded(obj);
    emit sizeChanged();
}

void ZelList::append(QObject *obj)
{
    insert(size(), obj);
}

void ZelList::remove(int index)
{
    if (index < 0 || index >= size()) {
        qWarning() << "zel::ZelList::remove"
                   << "Index out of bounds" << index;
        return;
    }
    QObject *obj = m_objects.at(index);
    emit objectRemoveBegin(index);
    m_objects.removeAt(index);
    // Recorded before releaseObject may delete the member, since ElementRef::of has to read the id
    // from the living object.
    if (recordingHistory()) {
        objectHistory()->record(
            new ZelListRemove(objectId(), index, ElementRef::of(obj, objectHistory())));
    }
    // Receivers of the signals below may delete obj themselves; releaseObject is then skipped.
    const QPointer<QObject> alive(obj);
    emit objectRemoveEnd();
    if (obj)
        emit objectRemoved(obj);
    emit sizeChanged();
    if (alive)
        releaseObject(obj);
}

// Takes out the first matching entry only; further entries of the same object stay. Null is a
// valid argument and removes the first null entry.
void ZelList::removeOne(QObject *obj)
{
    const int index = indexOf(obj);
    if (index != -1)
        remove(index);
}

void ZelList::set(int index, QObject *obj)
{
    if (index < 0 || index >= size()) {
        qWarning() << "zel::ZelList::set"
                   << "Invalid index" << index;
        return;
    }
    // Setting the member that is already there returns before any signal or record, so it creates
    // no undo step.
    QObject *old = m_objects.at(index);
    if (old == obj)
        return;
    adoptObject(obj);
    m_objects[index] = obj;
    if (recordingHistory()) {
        objectHistory()->record(new ZelListSet(objectId(), ElementRef::of(old, objectHistory()),
                                               ElementRef::of(obj, objectHistory()), index));
    }
    const QPointer<QObject> alive(old);
    emit objectReplaced(index);
    if (old)
        emit objectRemoved(old);
    if (obj)
        emit objectAdded(obj);
    if (alive)
        releaseObject(old);
}

// `to` is a gap in the list as it is before the move, from 0 to size(), not the final index. With
// [A, B, C, D], move(1, 3) takes out B and inserts it at 3 - 1 = 2, giving [A, C, B, D]. Gaps 1
// and 2 both border B, so they change nothing.
void ZelList::move(int from, int to)
{
    // Wide: an index read from a broken history file may be the largest int.
    if (to == from || qint64(to) == qint64(from) + 1)
        return;
    if (from < 0 || from >= size()) {
        qWarning() << "zel::ZelList::move"
                   << "Invalid 'from' index:" << from << "->" << to << "Len" << size();
        return;
    }
    if (to < 0 || to > size()) {
        qWarning() << "zel::ZelList::move"
                   << "Invalid 'to' index:" << from << "->" << to << "Len" << size();
        return;
    }
    emit objectMoveBegin(from, to);
    QObject *obj = m_objects.takeAt(from);
    m_objects.insert(from < to ? to - 1 : to, obj);
    if (recordingHistory())
        objectHistory()->record(new ZelListMove(objectId(), from, to));
    emit objectMoveEnd();
}

void ZelList::clear()
{
    replaceAll({});
}

void ZelList::replaceAll(const QList<QObject *> &newLinks)
{
    // Compared element-wise: Qt 6.4's QList comparison passes null to memcmp for empty lists.
    if (std::equal(newLinks.cbegin(), newLinks.cend(), m_objects.cbegin(), m_objects.cend()))
        return;
    const QList<QObject *> links = newLinks; // newLinks may refer into this list
    // The references are taken while the old members are still alive; further down they may be
    // deleted, and their ids could no longer be read.
    const QList<ElementRef> oldRefs = elementRefs(m_objects);
    const QList<ElementRef> newRefs = elementRefs(links);

    emit resetBegin();
    for (QObject *obj : links)
        adoptObject(obj);
    if (recordingHistory())
        objectHistory()->record(new ZelListSetAll(objectId(), oldRefs, newRefs));
    const QList<QObject *> old = std::exchange(m_objects, links);
    emit resetEnd();
    emit sizeChanged();

    // Weak pointers and remaining counts, so that neither a receiver that deletes a member nor
    // a member held in several entries leads to a dangling pointer or a double release.
    QList<QPointer<QObject>> oldAlive(old.cbegin(), old.cend());
    QList<QPointer<QObject>> newAlive(links.cbegin(), links.cend());
    QHash<QObject *, int> remaining;
    for (QObject *obj : old) {
        if (obj)
            ++remaining[obj];
    }
    // A member is released at its last old entry, and releaseObject keeps it if the new list holds
    // it too. Going from [A, A, B] to [B], objectRemoved is emitted twice for A and once for B; A
    // is released at its second entry, B stays and is then announced by objectAdded.
    for (qsizetype i = 0; i < old.size(); ++i) {
        QObject *obj = old.at(i);
        if (!obj || !oldAlive.at(i))
            continue;
        emit objectRemoved(obj);
        if (--remaining[obj] == 0 && oldAlive.at(i))
            releaseObject(obj);
    }
    for (qsizetype i = 0; i < links.size(); ++i) {
        if (links.at(i) && newAlive.at(i))
            emit objectAdded(links.at(i));
    }
}

// Null stands both for an index out of range and for an entry that is null.
QObject *ZelList::get(int index) const
{
    if (index < 0 || index >= size())
        return nullptr;
    return m_objects.at(index);
}

int ZelList::indexOf(QObject *obj) const
{
    return int(m_objects.indexOf(obj));
}

bool ZelList::contains(QObject *obj) const
{
    return indexOf(obj) != -1;
}

// Created on first use; later calls return the same model.
ZelListModel *ZelList::model()
{
    if (!m_model)
        m_model = new ZelListModel(this);
    return m_model;
}

// Takes effect for later adoptions and releases only. Members already in the list are not
// reparented here, but turning ownership on means they are deleted when they are released.
void ZelList::setObjectOwnership(bool objectOwnership)
{
    if (objectOwnership == m_objectOwnership)
        return;
    m_objectOwnership = objectOwnership;
    emit objectOwnershipChanged();
}

void ZelList::setObjectParent(QObject *objectParent)
{
    if (objectParent == m_objectParent)
        return;
    // The old parent is disconnected before the pointer changes, otherwise its later destruction
    // would clear the new parent. The list itself is not watched, as the pointer ends together
    // with it. Present members keep the parent they have.
    if (m_objectParent && m_objectParent != this) {
        disconnect(m_objectParent, &QObject::destroyed, this,
                   &ZelList::objectParentDestroyedHandler);
    }
    m_objectParent = objectParent;
    if (m_objectParent && m_objectParent != this) {
        connect(m_objectParent, &QObject::destroyed, this, &ZelList::objectParentDestroyedHandler);
    }
    emit objectParentChanged();
}

void ZelList::objectParentDestroyedHandler(QObject *)
{
    // Without this, the next adoptObject of an owning list would pass a dangling pointer to
    // setParent. From here on it passes null, so newly adopted members have no parent.
    m_objectParent = nullptr;
    emit objectParentChanged();
}

void ZelList::setTypeHint(const QString &typeHint)
{
    if (typeHint == m_typeHint)
        return;
    m_typeHint = typeHint;
    emit typeHintChanged();
}

void ZelList::zelObjectDestroyedHandler(ZelObject *obj)
{
    removeDestroyed(obj, true);
}

void ZelList::objectDestroyedHandler(QObject *obj)
{
    removeDestroyed(obj, false);
}

void ZelList::removeDestroyed(QObject *obj, bool tracked)
{
    // The dying object is never pointed to: a tracked member of this history is remembered by
    // id (undo re-creates it under that id), anything else as an empty reference.
    ElementRef ref;
    // The static_cast holds only because `tracked` is true solely for calls from
    // zelObjectDestroyedHandler. releaseObject is not called below, since the object is already
    // being destroyed.
    if (tracked) {
        auto *trackedObject = static_cast<ZelObject *>(obj);
        if (objectHistory() && trackedObject->objectHistory() == objectHistory())
            ref.id = trackedObject->objectId();
    }
    // Every entry goes, each with its own signals and record, so none is left dangling.
    for (int index = indexOf(obj); index != -1; index = indexOf(obj)) {
        emit objectRemoveBegin(index);
        m_objects.removeAt(index);
        // Each index is the one valid at that step. For X in [X, B, X] the records carry 0 and
        // then 1; undone in reverse, they insert at 1 and then at 0, which restores the order.
        if (recordingHistory())
            objectHistory()->record(new ZelListRemove(objectId(), index, ref));
        emit objectRemoveEnd();
        emit objectRemoved(obj);
        emit sizeChanged();
    }
}

QJsonValue ZelList::toJson(JsonContext *context)
{
    QJsonArray array;
    // An owning list writes its members in full, as nothing else is assumed to hold them;
    // otherwise only a value identifying each object is written.
    for (QObject *obj : std::as_const(m_objects))
        array.append(m_objectOwnership ? context->toJson(obj) : context->objectToIdValue(obj));
    return array;
}

void ZelList::fromJson(const QJsonValue &json, JsonContext *context)
{
    // A value that is not an array reads as an empty one and so empties the list.
    const QJsonArray array = json.toArray();
    if (m_objectOwnership) {
        replaceAll(context->constructListFromJson(m_typeHint, array, m_objectParent,
                                                  m_elementType));
        return;
    }
    emit resetBegin();
    // One null entry per reference is put in place first, so that each resolved object lands at
    // its own index in whatever order the references resolve.
    replaceAll(QList<QObject *>(array.size(), nullptr));
    // References may resolve after this list is gone.
    const QPointer<ZelList> self(this);
    for (qsizetype i = 0; i < array.size(); ++i) {
        context->objectFromDynId(
            array.at(i),
            [self, i](QObject *object) {
                // If the list has become shorter by then, set() warns and ignores the object.
                if (self)
                    self->set(int(i), object);
            },
            false);
    }
    emit resetEnd();
}

// ---------------------------------------------------------------------------------------------
// Records

void ZelListInsertRemove::debug(QDebug debug) const
{
    // Copies of a QDebug share one stream, so the spacing changed here would otherwise carry over
    // to the caller's output.
    QDebugStateSaver saver(debug);
    debug.setAutoInsertSpaces(true);
    Record::debug(debug);
    debug << metaType().name();
    debug.nospace() << "[" << index << "] ";
    debug << element;
}

QJsonObject ZelListInsertRemove::toJson() const
{
    QJsonObject json = Record::toJson();
    json.insert(QStringLiteral("index"), index);
    return json;
}

void ZelListInsertRemove::fromJson(const QJsonObject &json)
{
    Record::fromJson(json);
    // A missing or non-numeric index becomes 0. The range is not checked until the record is used,
    // when ZelList::insert or ZelList::remove rejects a bad index.
    index = json.value(QStringLiteral("index")).toInt(0);
}

// An element that no longer resolves is inserted as a null entry, which keeps the indexes of the
// neighbouring records valid. If the list itself is not found, nothing happens.
void ZelListInsertRemove::insert(ZelHistory *history)
{
    if (ZelList *list = recordList(*this, history))
        list->insert(index, element.resolve(history));
}

void ZelListInsertRemove::remove(ZelHistory *history)
{
    if (ZelList *list = recordList(*this, history))
        list->remove(index);
}

void ZelListMove::apply(ZelHistory *history)
{
    qDebug() << "zel::ZelListMove::apply" << objectId << from << to;
    if (ZelList *list = recordList(*this, history))
        list->move(from, to);
}

void ZelListMove::revert(ZelHistory *history)
{
    qDebug() << "zel::ZelListMove::revert" << objectId << from << to;
    if (ZelList *list = recordList(*this, history)) {
        // The object now sits at to - 1 after a forward move and at `to` after a backward one.
        // Undoing move(1, 3) is move(2, 1). Undoing move(3, 1) is move(1, 4): the gap has to lie
        // behind index 3, because taking the object out shifts the later entries down by one.
        if (from < to)
            list->move(to - 1, from);
        else
            // An index past any list (a broken history file) stays past it, not overflowing.
            list->move(to, from < std::numeric_limits<int>::max() ? from + 1 : from);
    }
}

void ZelListMove::debug(QDebug debug) const
{
    QDebugStateSaver saver(debug);
    debug.setAutoInsertSpaces(true);
    Record::debug(debug);
    debug << metaType().name() << from << to;
}

QJsonObject ZelListMove::toJson() const
{
    QJsonObject json = Record::toJson();
    json.insert(QStringLiteral("from"), from);
    json.insert(QStringLiteral("to"), to);
    return json;
}

void ZelListMove::fromJson(const QJsonObject &json)
{
    Record::fromJson(json);
    from = json.value(QStringLiteral("from")).toInt(0);
    to = json.value(QStringLiteral("to")).toInt(0);
}

void ZelListSet::set(ZelHistory *history, const ZelList::ElementRef &element)
{
    ZelList *list = recordList(*this, history);
    if (!list) {
        // A named QDebug collects all the parts, including those written by debug(), into one
        // message, which is output when the last copy goes away.
        QDebug warning = qWarning();
        warning << "zel::ZelListSet::set";
        debug(warning);
        warning << "ObjId" << objectId << "Error: Unknown object or object is NULL";
        return;
    }
    list->set(index, element.resolve(history));
}

void ZelListSet::debug(QDebug debug) const
{
    QDebugStateSaver saver(debug);
    debug.setAutoInsertSpaces(true);
    Record::debug(debug);
    debug << metaType().name();
    debug.nospace() << "[" << index << "] ";
    debug << oldElement << " -> " << newElement;
}

QJsonObject ZelListSet::toJson() const
{
    QJsonObject json = Record::toJson();
    json.insert(QStringLiteral("index"), index);
    return json;
}

void ZelListSet::fromJson(const QJsonObject &json)
{
    Record::fromJson(json);
    index = json.value(QStringLiteral("index")).toInt(0);
}

void ZelListSetAll::replaceAll(ZelHistory *history, const QList<ZelList::ElementRef> &elements)
{
    ZelList *list = recordList(*this, history);
    if (!list)
        return;
    QList<QObject *> objects;
    objects.reserve(elements.size());
    // Elements that do not resolve stay in as nulls, so the list regains its recorded length and
    // the indexes in other records still fit.
    for (const ZelList::ElementRef &element : elements)
        objects.append(element.resolve(history));
    list->replaceAll(objects);
}

void ZelListSetAll::debug(QDebug debug) const
{
    QDebugStateSaver saver(debug);
    debug.setAutoInsertSpaces(true);
    Record::debug(debug);
    debug << metaType().name() << oldElements << "->" << newElements;
}

} // namespace zel
