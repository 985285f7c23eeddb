#include "zel/serialize/objectlistmodel.h"

#include "zel/serialize/namedobject.h"

#include <QDebug>
#include <QMetaMethod>

#include <algorithm>

namespace zel {

// ---------------------------------------------------------------------------------------------
// AbstractObjectListModel

AbstractObjectListModel::AbstractObjectListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

QVariant AbstractObjectListModel::data(const QModelIndex &index, int role) const
{
    // Qt's own roles (display, tool tip, size hint…) have fixed value types that an object
    // pointer is not; views and checkers of those roles get no value.
    if (role < Qt::UserRole || index.row() < 0 || index.column() < 0 || !index.model())
        return {};
    return QVariant::fromValue<QObject *>(get(index.row()));
}

QHash<int, QByteArray> AbstractObjectListModel::roleNames() const
{
    static const QHash<int, QByteArray> names { { ObjectRole, QByteArrayLiteral("object") } };
    return names;
}

void AbstractObjectListModel::appendAll(const QObjectList &list)
{
    for (QObject *o : list)
        append(o);
}

int AbstractObjectListModel::indexOf(QObject *value) const
{
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row) {
        if (get(row) == value)
            return row;
    }
    return -1;
}

QObject *AbstractObjectListModel::lookup(const QString &name) const
{
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row) {
        QObject *o = get(row);
        if (o && NamedObject::nameOf(o) == name)
            return o;
    }
    return nullptr;
}

bool AbstractObjectListModel::contains(QObject *value) const
{
    return indexOf(value) != -1;
}

// ---------------------------------------------------------------------------------------------
// ObjectListModel

ObjectListModel::ObjectListModel(QObject *parent)
    : AbstractObjectListModel(parent)
    , m_objectParent(this)
{
    // Robin hood probes stay short well past half full; the default of one half would hold
    // twice the buckets a QHash does for the project's largest lists.
    m_uses.max_load_factor(0.8f);
    // An owning list is the parent of its members by default, and they enter and leave by the
    // ten thousand: each would send the list a ChildAdded and a ChildRemoved event through the
    // application's event filters, and neither the list nor any of its subclasses or filters
    // reacts to them. Members still send theirs to any other parent.
    d_ptr->receiveChildEvents = false;
}

ObjectListModel::~ObjectListModel()
{
    clear();
}

int ObjectListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, or tree views would nest the list in every row.
    if (parent.isValid())
        return 0;
    return int(m_objects.size());
}

int ObjectListModel::useCount(QObject *o) const
{
    const auto it = m_uses.find(o);
    return it == m_uses.end() ? 0 : it->second.count;
}

void ObjectListModel::setJsonType(const QString &jsonType)
{
    if (m_jsonType == jsonType)
        return;
    m_jsonType = jsonType;
    emit jsonTypeChanged();
}

void ObjectListModel::setObjectOwnership(bool objectOwnership)
{
    if (m_objectOwnership == objectOwnership)
        return;
    m_objectOwnership = objectOwnership;
    emit objectOwnershipChanged();
}

void ObjectListModel::setObjectParent(QObject *objectParent)
{
    if (m_objectParent == objectParent)
        return;
    m_objectParent = objectParent;
    emit objectParentChanged();
}

void ObjectListModel::setRemoveOnDestroy(bool removeOnDestroy)
{
    if (m_removeOnDestroy == removeOnDestroy)
        return;
    m_removeOnDestroy = removeOnDestroy;
    emit removeOnDestroyChanged();
}

namespace {

    // The watch's signal and slot by index: a connection made this way holds no slot object
    // (one allocation and its release less per member) and skips the search of the member's
    // class for the signal. It is the same connection of the same signal, made at the same
    // moment, so it fires where and when the pointer-to-member one did.
    int destroyedSignalIndex()
    {
        static const int index = QMetaMethod::fromSignal(&QObject::destroyed).methodIndex();
        return index;
    }

    int destroyedHandlerIndex()
    {
        static const int index = ObjectListModel::staticMetaObject.indexOfSlot(
                "destroyedHandler(QObject*)");
        return index;
    }

} // namespace

void ObjectListModel::connectNotify(const QMetaMethod &signal)
{
    static const QMetaMethod length = QMetaMethod::fromSignal(&ObjectListModel::lengthChanged);
    static const QMetaMethod added = QMetaMethod::fromSignal(&ObjectListModel::objectAdded);
    static const QMetaMethod removed = QMetaMethod::fromSignal(&ObjectListModel::objectRemoved);
    if (signal == length)
        m_heard |= HeardLength;
    else if (signal == added)
        m_heard |= HeardAdded;
    else if (signal == removed)
        m_heard |= HeardRemoved;
    AbstractObjectListModel::connectNotify(signal);
}

void ObjectListModel::retainObjectConnection(QObject *o, bool watch)
{
    if (!o)
        return;
    Use &use = m_uses[o];
    ++use.count;
    if (watch && !use.connection) {
        use.connection = QMetaObject::connect(o, destroyedSignalIndex(), this,
                                              destroyedHandlerIndex(), Qt::AutoConnection);
    }
    if (m_objectOwnership)
        o->setParent(m_objectParent);
}

void ObjectListModel::releaseObjectConnection(QObject *o, bool deleteIfOwned)
{
    if (!o)
        return;
    // An object that was destroyed meanwhile (for instance as the child of another member that
    // was just deleted) has already been forgotten by destroyedHandler.
    auto it = m_uses.find(o);
    if (it == m_uses.end())
        return;
    if (--it.value().count > 0)
        return;
    if (it->second.connection)
        disconnect(it->second.connection);
    m_uses.erase(it);
    if (deleteIfOwned && m_objectOwnership)
        delete o;
}

void ObjectListModel::insert(int index, QObject *o)
{
    if (index < 0 || index > m_objects.size()) {
        qWarning() << "zel::ObjectListModel::insert"
                   << "Index out of bounds" << index;
        return;
    }
    insertImpl(index, o, true);
}

void ObjectListModel::appendUnwatched(QObject *o)
{
    insertImpl(int(m_objects.size()), o, false);
}

void ObjectListModel::appendUnwatched(const QList<QObject *> &objects)
{
    if (objects.isEmpty())
        return;
    const qsizetype first = m_objects.size();
    beginInsertRows(QModelIndex(), int(first), int(first + objects.size() - 1));
    m_uses.reserve(m_uses.size() + objects.size());
    for (QObject *o : objects)
        retainObjectConnection(o, false);
    m_objects.append(objects);
    endInsertRows();
    // A listener may change the list meanwhile: the entries are announced as they came.
    for (QObject *o : objects) {
        if (o)
            announceAdded(o);
    }
    announceLength();
}

void ObjectListModel::insertImpl(int index, QObject *o, bool watch)
{
    beginInsertRows(QModelIndex(), index, index);
    retainObjectConnection(o, watch);
    m_objects.insert(index, o);
    endInsertRows();
    if (o)
        announceAdded(o);
    announceLength();
}

void ObjectListModel::append(QObject *o)
{
    insert(int(m_objects.size()), o);
}

void ObjectListModel::removeImpl(int index, bool quiet)
{
    if (index < 0 || index >= m_objects.size()) {
        qWarning() << "zel::ObjectListModel::removeImpl"
                   << "Index out of bounds" << index;
        return;
    }
    beginRemoveRows(QModelIndex(), index, index);
    QObject *o = m_objects.takeAt(index);
    endRemoveRows();
    announceLength();
    announceRemoved(o);
    if (!quiet)
        releaseObjectConnection(o, true);
}

void ObjectListModel::remove(int index)
{
    removeImpl(index, false);
}

int ObjectListModel::findForRemoval(QObject *o) const
{
    // An object held more than once leaves from its first entry, as it always did.
    const int uses = o ? useCount(o) : -1;
    // Not held: no scan of the whole list (the rows of a tree being cleared leave beforehand).
    if (uses == 0)
        return -1;
    if (uses != 1)
        return indexOf(o);
    const qsizetype size = m_objects.size();
    const qsizetype hint = std::clamp<qsizetype>(m_removalHint, 0, size);
    QObject *const *objects = m_objects.constData();
    for (qsizetype after = hint, before = hint - 1; after < size || before >= 0;
         ++after, --before) {
        if (after < size && objects[after] == o)
            return int(after);
        if (before >= 0 && objects[before] == o)
            return int(before);
    }
    return -1;
}

bool ObjectListModel::removeOne(QObject *o)
{
    const int index = findForRemoval(o);
    if (index == -1)
        return false;
    m_removalHint = index;
    removeImpl(index, false);
    return true;
}

int ObjectListModel::removeEvery(const std::function<bool(QObject *)> &leaves)
{
    int removed = 0;
    for (qsizetype last = m_objects.size() - 1; last >= 0;) {
        QObject *const o = m_objects.at(last);
        if (!o || !leaves(o)) {
            --last;
            continue;
        }
        qsizetype first = last;
        while (first > 0 && m_objects.at(first - 1) && leaves(m_objects.at(first - 1)))
            --first;
        const qsizetype count = last - first + 1;
        beginRemoveRows(QModelIndex(), int(first), int(last));
        const QList<QObject *> gone = m_objects.mid(first, count);
        m_objects.remove(first, count);
        endRemoveRows();
        announceLength();
        for (QObject *x : gone)
            announceRemoved(x);
        for (QObject *x : gone)
            releaseObjectConnection(x, false);
        removed += int(count);
        // A listener may have changed the list meanwhile.
        last = std::min(first, m_objects.size()) - 1;
    }
    if (removed)
        m_removalHint = 0;
    return removed;
}

bool ObjectListModel::take(QObject *o)
{
    const int index = findForRemoval(o);
    if (index == -1)
        return false;
    m_removalHint = index;
    removeImpl(index, true);
    releaseObjectConnection(o, false);
    return true;
}

void ObjectListModel::setImpl(int index, QObject *o)
{
    if (index < 0 || index >= m_objects.size()) {
        qWarning() << "zel::ObjectListModel::setImpl"
                   << "index out of range" << index;
        return;
    }
    QObject *old = m_objects.at(index);
    if (old == o)
        return;
    retainObjectConnection(o);
    m_objects[index] = o;
    const QModelIndex changed = this->index(index);
    emit dataChanged(changed, changed, {});
    if (old)
        announceRemoved(old);
    if (o)
        announceAdded(o);
    releaseObjectConnection(old, false);
}

void ObjectListModel::set(int index, QObject *o)
{
    setImpl(index, o);
}

void ObjectListModel::setAll(const QObjectList &list)
{
    const QList<QObject *> old = m_objects;
    beginResetModel();
    m_objects = list;
    // Old members leave only below: room for both at once, instead of growing step by step.
    m_uses.reserve(m_uses.size() + list.size());
    for (QObject *o : list)
        retainObjectConnection(o);
    endResetModel();
    announceLength();

    for (QObject *x : old) {
        if (x)
            announceRemoved(x);
    }
    for (QObject *x : old)
        releaseObjectConnection(x, true);
    for (QObject *y : list) {
        if (y)
            announceAdded(y);
    }
}

void ObjectListModel::clear()
{
    if (m_objects.isEmpty())
        return;
    const QList<QObject *> old = m_objects;
    beginResetModel();
    m_objects.clear();
    endResetModel();
    announceLength();
    for (QObject *x : old) {
        if (x)
            announceRemoved(x);
    }
    for (QObject *x : old) {
        auto it = x ? m_uses.find(x) : m_uses.end();
        if (it == m_uses.end() || --it.value().count > 0)
            continue;
        // A member about to be deleted takes its watch with it: releasing the connection first
        // would only cost a second walk of its connections. With the list empty and the member
        // forgotten, the watch finds nothing to do when it fires.
        const bool dies = m_objectOwnership;
        if (!dies && it->second.connection)
            disconnect(it->second.connection);
        m_uses.erase(it);
        if (dies)
            delete x;
    }
}

void ObjectListModel::move(int from, int to)
{
    move(from, to, 1);
}

void ObjectListModel::moveUp(int index)
{
    move(index, index - 1, 1);
}

void ObjectListModel::moveDown(int index)
{
    move(index, index + 1, 1);
}

void ObjectListModel::move(int from, int to, int count)
{
    const int size = int(m_objects.size());
    if (to < 0 || from < 0) {
        qWarning() << "zel::ObjectListModel::move"
                   << "Index out of bounds (0)" << to;
        return;
    }
    if (to + count > size || from + count > size) {
        qWarning() << "zel::ObjectListModel::move"
                   << "Index out of bounds (Capacity)" << to + count;
        return;
    }
    if (from == to) {
        qWarning() << "zel::ObjectListModel::move"
                   << "No-op move";
        return;
    }
    // Qt names the destination as the row before which the block lands in the old list.
    const int destination = from < to ? to + count : to;
    if (!beginMoveRows(QModelIndex(), from, from + count - 1, QModelIndex(), destination)) {
        qWarning() << this << "Invalid move";
        return;
    }
    auto first = m_objects.begin();
    if (from < to)
        std::rotate(first + from, first + from + count, first + to + count);
    else
        std::rotate(first + to, first + from, first + from + count);
    endMoveRows();
}

QObject *ObjectListModel::get(int index) const
{
    if (index < 0 || index >= m_objects.size()) {
        qWarning() << "zel::ObjectListModel::get"
                   << "index out of range" << index;
        return nullptr;
    }
    return m_objects.at(index);
}

int ObjectListModel::indexOf(QObject *o) const
{
    return int(m_objects.indexOf(o));
}

int ObjectListModel::indexOfName(const QString &name) const
{
    for (int i = 0; i < m_objects.size(); ++i) {
        if (NamedObject::nameOf(m_objects.at(i)) == name)
            return i;
    }
    return -1;
}

void ObjectListModel::destroyedHandler(QObject *obj)
{
    // obj is being destroyed: only its address may be used here.
    for (int i = 0; i < m_objects.size();) {
        if (m_objects.at(i) != obj) {
            ++i;
            continue;
        }
        if (m_removeOnDestroy) {
            removeImpl(i, true);
        } else {
            m_objects[i] = nullptr;
            const QModelIndex changed = index(i);
            emit dataChanged(changed, changed, {});
            announceRemoved(obj);
            ++i;
        }
    }
    m_uses.erase(obj);
}

} // namespace zel
