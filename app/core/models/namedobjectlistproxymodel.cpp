/*
 * Keeps one watch record per distinct object, counted by the rows that show it, on top of the base
 * class's one-to-one mapping of rows. Insertions and resets in the source add records; removals
 * release them while the rows can still be asked for their objects. A signal from a watched object
 * ends in notify(), which finds the row through the record and announces one changed role. Rows
 * are filled in lazily: a structural change only clears m_rowsCached, and the next notification
 * walks the source once.
 */
#include "app/core/models/namedobjectlistproxymodel.h"

#include "zel/serialize/namedobject.h"

#include <QJSEngine>
#include <QMetaMethod>
#include <QMetaProperty>

NamedObjectListProxyModel::NamedObjectListProxyModel(QObject *parent)
    : QIdentityProxyModel(parent)
{
}

NamedObjectListProxyModel::~NamedObjectListProxyModel()
{
    untrackAll();
}

QObject *NamedObjectListProxyModel::sourceObject(int row) const
{
    const QAbstractItemModel *source = sourceModel();
    if (!source)
        return nullptr;
    // Asks the source directly, for the first column of a top-level row. A value that holds no
    // QObject gives null, which trackObject() and untrackObject() skip.
    return source->data(source->index(row, 0), ModelDataRole).value<QObject *>();
}

QVariant NamedObjectListProxyModel::data(const QModelIndex &index, int role) const
{
    const QModelIndex sourceIndex = mapToSource(index);
    if (!sourceIndex.isValid())
        return {};
    QObject *object = sourceIndex.data(ModelDataRole).value<QObject *>();
    if (!object)
        return {};
    switch (role) {
    case ModelDataRole:
        // The views hold the object only while the row shows it; it is never theirs to collect.
        QJSEngine::setObjectOwnership(object, QJSEngine::CppOwnership);
        return QVariant::fromValue(object);
    case NameRole: {
        const QString name = zel::NamedObject::nameOf(object);
        // With the label "title", an object named "A" is listed as "A" and an unnamed one under
        // the text of its title. An object without such a property gives an empty text.
        if (!name.isEmpty() || m_unnamedLabel.isEmpty())
            return name;
        return object->property(m_unnamedLabel.toUtf8().constData()).toString();
    }
    case SectionRole:
        return zel::NamedObject::sectionOf(object);
    default:
        return {};
    }
}

QHash<int, QByteArray> NamedObjectListProxyModel::roleNames() const
{
    return { { ModelDataRole, "modelData" }, { NameRole, "name" }, { SectionRole, "section" } };
}

void NamedObjectListProxyModel::setSourceModel(QAbstractItemModel *model)
{
    // Only the connections made here are cut; those the base class made to the same model are left
    // to its own setSourceModel().
    for (const QMetaObject::Connection &connection : std::as_const(m_sourceConnections))
        disconnect(connection);
    m_sourceConnections.clear();
    // The previous source's objects would otherwise stay watched for good.
    untrackAll();
    m_rowsCached = false;
    QIdentityProxyModel::setSourceModel(model);
    if (!model)
        return;
    m_sourceConnections = {
        connect(model, &QAbstractItemModel::rowsInserted, this,
                &NamedObjectListProxyModel::sourceRowsInserted),
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                &NamedObjectListProxyModel::sourceRowsAboutToBeRemoved),
        connect(model, &QAbstractItemModel::rowsMoved, this,
                &NamedObjectListProxyModel::sourceRowsMoved),
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this,
                &NamedObjectListProxyModel::sourceModelAboutToBeReset),
        connect(model, &QAbstractItemModel::modelReset, this,
                &NamedObjectListProxyModel::sourceModelReset),
    };
    // Rows the source already holds are watched like rows it inserts later.
    trackRows(0, model->rowCount() - 1);
}

void NamedObjectListProxyModel::setUnnamedLabel(const QString &property)
{
    if (property == m_unnamedLabel)
        return;
    // Every row's name may change, and every object needs the label's watch as well.
    beginResetModel();
    // The records must go before the rows are tracked again: trackObject() only raises the count
    // of an object it already knows and would not connect the new label's signal.
    untrackAll();
    m_unnamedLabel = property;
    m_rowsCached = false;
    if (sourceModel())
        trackRows(0, sourceModel()->rowCount() - 1);
    endResetModel();
    emit unnamedLabelChanged();
}

void NamedObjectListProxyModel::trackRows(int first, int last)
{
    // An empty source gives the range 0 to -1, and the loop does not run.
    for (int row = first; row <= last; ++row)
        trackObject(sourceObject(row));
}

void NamedObjectListProxyModel::trackObject(QObject *object)
{
    if (!object)
        return;
    // An object shown by two rows is connected once and has uses 2. Removing one row brings it to
    // 1 and keeps the watch; removing the other ends it.
    if (auto found = m_tracking.constFind(object); found != m_tracking.constEnd()) {
        ++(*found)->uses;
        return;
    }
    auto tracking = std::make_shared<Tracking>();
    // The interface is no QObject, so the signals belong to the concrete class and are looked up
    // by signature at run time. Either may be absent: ColorEntry declares nameChanged() but no
    // sectionChanged(), so only its name is watched.
    if (qobject_cast<zel::NamedObject *>(object)) {
        const QMetaObject *meta = object->metaObject();
        const int nameSignal = meta->indexOfSignal("nameChanged()");
        // The slot is looked up by its text too. Renaming it, or moving it out of the slots
        // section, still compiles but leaves no connection.
        if (nameSignal >= 0)
            tracking->connections.append(
                connect(object, meta->method(nameSignal), this,
                        metaObject()->method(metaObject()->indexOfSlot("sourceNameChanged()"))));
        const int sectionSignal = meta->indexOfSignal("sectionChanged()");
        if (sectionSignal >= 0)
            tracking->connections.append(connect(
                object, meta->method(sectionSignal), this,
                metaObject()->method(metaObject()->indexOfSlot("sourceSectionChanged()"))));
    } else {
        tracking->connections.append(connect(object, &QObject::objectNameChanged, this,
                                             &NamedObjectListProxyModel::sourceObjectNameChanged));
    }
    if (!m_unnamedLabel.isEmpty()) {
        const QMetaObject *meta = object->metaObject();
        const int index = meta->indexOfProperty(m_unnamedLabel.toUtf8().constData());
        const QMetaProperty label = index >= 0 ? meta->property(index) : QMetaProperty();
        // A label property that is missing or has no notify signal is not watched. The slot takes
        // no arguments, so it fits a notify signal with any parameters.
        if (label.hasNotifySignal())
            tracking->connections.append(connect(
                object, label.notifySignal(), this,
                metaObject()->method(metaObject()->indexOfSlot("sourceNameChanged()"))));
    }
    m_tracking.insert(object, tracking);
}

void NamedObjectListProxyModel::untrackObject(QObject *object)
{
    auto found = m_tracking.find(object);
    if (!object || found == m_tracking.end())
        return;
    if (--(*found)->uses > 0)
        return;
    for (const QMetaObject::Connection &connection : std::as_const((*found)->connections))
        disconnect(connection);
    m_tracking.erase(found);
}

void NamedObjectListProxyModel::untrackAll()
{
    for (const auto &tracking : std::as_const(m_tracking)) {
        for (const QMetaObject::Connection &connection : std::as_const(tracking->connections))
            disconnect(connection);
    }
    m_tracking.clear();
}

void NamedObjectListProxyModel::sourceRowsInserted(const QModelIndex &, int first, int last)
{
    m_rowsCached = false;
    trackRows(first, last);
}

void NamedObjectListProxyModel::sourceRowsAboutToBeRemoved(const QModelIndex &, int first,
                                                           int last)
{
    m_rowsCached = false;
    // Has to happen before the removal, as the source can name a row's object only while the row
    // exists.
    for (int row = first; row <= last; ++row)
        untrackObject(sourceObject(row));
}

void NamedObjectListProxyModel::sourceRowsMoved(const QModelIndex &, int, int,
                                                const QModelIndex &, int)
{
    // A rename after a move must name the row the object has now.
    m_rowsCached = false;
}

void NamedObjectListProxyModel::sourceModelAboutToBeReset()
{
    m_rowsCached = false;
    if (!sourceModel())
        return;
    for (int row = 0, count = sourceModel()->rowCount(); row < count; ++row)
        untrackObject(sourceObject(row));
}

void NamedObjectListProxyModel::sourceModelReset()
{
    // Each object gets a fresh record with row -1; the cache flag was already cleared before the
    // reset.
    if (sourceModel())
        trackRows(0, sourceModel()->rowCount() - 1);
}

void NamedObjectListProxyModel::sourceObjectNameChanged()
{
    // sender() is set only while a signal is calling the slot, so these slots must not be called
    // directly.
    notify(sender(), NameRole);
}

void NamedObjectListProxyModel::sourceNameChanged()
{
    notify(sender(), NameRole);
}

void NamedObjectListProxyModel::sourceSectionChanged()
{
    notify(sender(), SectionRole);
}

void NamedObjectListProxyModel::notify(QObject *object, int role)
{
    const QModelIndex index = indexOfObject(object);
    if (index.isValid())
        emit dataChanged(index, index, { role });
}

void NamedObjectListProxyModel::updateRowCache()
{
    if (sourceModel()) {
        for (int row = 0, count = sourceModel()->rowCount(); row < count; ++row) {
            // constFind() avoids detaching the hash; the record behind the shared pointer can
            // still be written.
            if (const auto found = m_tracking.constFind(sourceObject(row));
                found != m_tracking.constEnd())
                (*found)->row = row;
        }
    }
    m_rowsCached = true;
}

QModelIndex NamedObjectListProxyModel::indexOfObject(QObject *object)
{
    if (!m_rowsCached)
        updateRowCache();
    const auto found = m_tracking.constFind(object);
    if (found == m_tracking.constEnd() || (*found)->row < 0)
        return {};
    return index((*found)->row, 0);
}
