/*
 * Turns the structural signals of one ZelList into the begin/end calls that QAbstractListModel
 * owes its views. Reads and edits both go to the list; an edit made here reaches the view only
 * when the list's signals come back. Begin signals must arrive before the list changes and end
 * signals after it.
 */
#include "zel/serialize/zellistmodel.h"

#include "zel/serialize/zellist.h"

namespace zel {

namespace {

    constexpr int ModelDataRole = Qt::UserRole + 1;

} // namespace

ZelListModel::ZelListModel(ZelList *list)
    : QAbstractListModel(list)
    , m_list(list)
{
    // Model and list share the GUI thread, so these connections run inside the emit: the view
    // hears of the coming row while size() still gives the old count.
    connect(list, &ZelList::objectInsertBegin, this,
            [this](int index) { beginInsertRows(QModelIndex(), index, index); });
    connect(list, &ZelList::objectInsertEnd, this, [this] { endInsertRows(); });
    connect(list, &ZelList::objectRemoveBegin, this,
            [this](int index) { beginRemoveRows(QModelIndex(), index, index); });
    connect(list, &ZelList::objectRemoveEnd, this, [this] { endRemoveRows(); });
    connect(list, &ZelList::objectMoveBegin, this, &ZelListModel::onMoveBegin);
    connect(list, &ZelList::objectMoveEnd, this, &ZelListModel::onMoveEnd);
    connect(list, &ZelList::objectReplaced, this, [this](int index) {
        const QModelIndex changed = this->index(index, 0);
        emit dataChanged(changed, changed, {});
    });
    connect(list, &ZelList::resetBegin, this, &ZelListModel::onResetBegin);
    connect(list, &ZelList::resetEnd, this, &ZelListModel::onResetEnd);
}

int ZelListModel::rowCount(const QModelIndex &) const
{
    return m_list->size();
}

QVariant ZelListModel::data(const QModelIndex &index, int) const
{
    // The role is ignored: a request for any role yields the member itself.
    return QVariant::fromValue<QObject *>(m_list->get(index.row()));
}

QHash<int, QByteArray> ZelListModel::roleNames() const
{
    static const QHash<int, QByteArray> roles { { ModelDataRole, QByteArrayLiteral("modelData") } };
    return roles;
}

void ZelListModel::insert(int index, QObject *node)
{
    m_list->insert(index, node);
}

void ZelListModel::remove(int index)
{
    m_list->remove(index);
}

void ZelListModel::set(int index, QObject *node)
{
    m_list->set(index, node);
}

void ZelListModel::move(int from, int to)
{
    m_list->move(from, to);
}

void ZelListModel::clear()
{
    m_list->clear();
}

void ZelListModel::onResetBegin()
{
    // With one reset nested in another the depth goes 0, 1, 2, 1, 0; only leaving 0 begins a model
    // reset and only returning to 0 ends it.
    if (m_resetDepth++ == 0)
        beginResetModel();
}

void ZelListModel::onResetEnd()
{
    if (m_resetDepth > 0 && --m_resetDepth == 0)
        endResetModel();
}

void ZelListModel::onMoveBegin(int from, int to)
{
    // The list announces only real moves; should the model refuse one anyway, its end must not
    // be called.
    m_moving = beginMoveRows(QModelIndex(), from, from, QModelIndex(), to);
}

void ZelListModel::onMoveEnd()
{
    if (m_moving)
        endMoveRows();
    m_moving = false;
}

} // namespace zel
