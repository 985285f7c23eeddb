#include "app/bottompanel/parameterrowflow.h"

#include "zel/utils/flowpass.h"

#include <QAbstractItemModel>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlInfo>
#include <QQuickWindow>
#include <QTimer>

#include <QtQuick/private/qquickitem_p.h>
#include <QtQuick/private/qquickitemchangelistener_p.h>

#include <algorithm>
#include <utility>

namespace {

constexpr QQuickItemPrivate::ChangeTypes watchedChanges = QQuickItemPrivate::Visibility
    | QQuickItemPrivate::ImplicitWidth | QQuickItemPrivate::ImplicitHeight;

// The size of a row no delegate has shown yet, before any flow has measured one; afterwards the
// mean of the last flow that measured rows.
QSizeF s_typical(200, 30);

// Inclusive on every edge, so that a hidden row (a point) next to shown ones counts as in
// reach.
bool touches(const QRectF &row, const QRectF &area)
{
    return row.left() <= area.right() && row.right() >= area.left() && row.top() <= area.bottom()
            && row.bottom() >= area.top();
}

} // namespace

// Qt 6.4 tells an item nothing when it or an ancestor moves (a scroll moves the flickable's
// content); only the private transformChanged hook sees that, for items observing a viewport.
class ParameterRowFlowPrivate : public QQuickItemPrivate
{
    Q_DECLARE_PUBLIC(ParameterRowFlow)

public:
    bool transformChanged(QQuickItem *transformedItem) override
    {
        const bool result = QQuickItemPrivate::transformChanged(transformedItem);
        q_func()->polish();
        return result;
    }
};

class ParameterRowFlow::Listener : public QQuickItemChangeListener
{
public:
    explicit Listener(ParameterRowFlow *flow)
        : m_flow(flow)
    {
    }

    void itemVisibilityChanged(QQuickItem *) override { m_flow->relayout(); }
    void itemImplicitWidthChanged(QQuickItem *) override { m_flow->relayout(); }
    void itemImplicitHeightChanged(QQuickItem *) override { m_flow->relayout(); }

    void watch(QQuickItem *item)
    {
        QQuickItemPrivate::get(item)->addItemChangeListener(this, watchedChanges);
    }
    void unwatch(QQuickItem *item)
    {
        QQuickItemPrivate::get(item)->removeItemChangeListener(this, watchedChanges);
    }

private:
    ParameterRowFlow *const m_flow;
};

ParameterRowFlow::ParameterRowFlow(QQuickItem *parent)
    : QQuickItem(*new ParameterRowFlowPrivate, parent)
    , m_listener(std::make_unique<Listener>(this))
{
    setFlag(ItemObservesViewport);
}

ParameterRowFlow::~ParameterRowFlow()
{
    qDeleteAll(m_pool);
    for (Row &row : m_rows) {
        if (row.item) {
            m_listener->unwatch(row.item);
            delete row.item;
        }
    }
}

void ParameterRowFlow::setModel(QAbstractItemModel *model)
{
    if (m_model == model)
        return;
    for (const QMetaObject::Connection &connection : std::as_const(m_modelConnections))
        disconnect(connection);
    m_modelConnections.clear();
    m_model = model;
    m_role = -1;
    if (model) {
        m_role = model->roleNames().key(QByteArrayLiteral("modelData"), Qt::DisplayRole);
        const auto changed = [this] { modelRowsChanged(); };
        m_modelConnections = {
            connect(model, &QAbstractItemModel::rowsInserted, this, changed),
            connect(model, &QAbstractItemModel::rowsRemoved, this, changed),
            connect(model, &QAbstractItemModel::rowsMoved, this, changed),
            connect(model, &QAbstractItemModel::modelReset, this, changed),
            connect(model, &QAbstractItemModel::layoutChanged, this, changed),
            connect(model, &QAbstractItemModel::dataChanged, this, changed),
            connect(model, &QObject::destroyed, this, changed),
        };
    }
    modelRowsChanged();
    settleSize();
    emit modelChanged();
}

void ParameterRowFlow::setDelegate(QQmlComponent *delegate)
{
    if (m_delegate == delegate)
        return;
    releaseAll();
    // Kept rows are of the old delegate.
    qDeleteAll(std::exchange(m_pool, {}));
    m_delegate = delegate;
    relayout();
    emit delegateChanged();
}

void ParameterRowFlow::setSpacing(double spacing)
{
    if (m_spacing == spacing)
        return;
    m_spacing = spacing;
    relayout();
    emit spacingChanged();
}

void ParameterRowFlow::setPadding(double padding)
{
    if (m_padding == padding)
        return;
    m_padding = padding;
    relayout();
    emit paddingChanged();
}

void ParameterRowFlow::setMaxRowHeight(double maxRowHeight)
{
    if (m_maxRowHeight == maxRowHeight)
        return;
    m_maxRowHeight = maxRowHeight;
    relayout();
    emit maxRowHeightChanged();
}

void ParameterRowFlow::setMaxRowWidth(double maxRowWidth)
{
    if (m_maxRowWidth == maxRowWidth)
        return;
    m_maxRowWidth = maxRowWidth;
    relayout();
    emit maxRowWidthChanged();
}

void ParameterRowFlow::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemSceneChange) {
        disconnect(m_focusConnection);
        if (data.window) {
            m_focusConnection = connect(data.window, &QQuickWindow::activeFocusItemChanged, this,
                                        &QQuickItem::polish);
        }
    }
    if (change == ItemSceneChange || change == ItemParentHasChanged) {
        m_reopen = true;
        polish();
    }
}

void ParameterRowFlow::componentComplete()
{
    QQuickItem::componentComplete();
    settleSize();
}

void ParameterRowFlow::modelRowsChanged()
{
    m_modelDirty = true;
    polish();
}

// A group made over a full section takes its size at once: else each of many groups would change
// its size at its first polish and have every group after it placed again, once per group.
void ParameterRowFlow::settleSize()
{
    if (!isComponentComplete())
        return;
    readModel();
    placeRows();
}

void ParameterRowFlow::relayout()
{
    m_layoutDirty = true;
    polish();
}

// Qt stops passing moves down to the children of an item none of whose children took them at
// the last pass; a flow made inside a group that had none yet would never hear of a scroll.
// Once reached, the flow keeps the path open itself, as it always takes them.
void ParameterRowFlow::reopenAncestors()
{
    if (!m_reopen)
        return;
    m_reopen = false;
    for (QQuickItem *item = parentItem(); item; item = item->parentItem())
        QQuickItemPrivate::get(item)->subtreeTransformChangedEnabled = true;
}

void ParameterRowFlow::updatePolish()
{
    reopenAncestors();
    if (m_modelDirty)
        readModel();
    // Rows made with other sizes than those guessed move the rows after them; a few passes
    // settle what is in reach, and a delegate that changes its size later asks for another.
    // A move alone (a scroll) places nothing again.
    for (int pass = 0; pass < 8; ++pass) {
        if (m_layoutDirty)
            placeRows();
        if (!makeRowsInReach())
            break;
        m_layoutDirty = true;
    }
    if (m_layoutDirty)
        placeRows();
}

void ParameterRowFlow::readModel()
{
    m_modelDirty = false;
    m_layoutDirty = true;
    QHash<QObject *, QQuickItem *> made;
    for (const Row &row : std::as_const(m_rows)) {
        if (!row.item)
            continue;
        if (row.object && !made.contains(row.object))
            made.insert(row.object, row.item);
        else
            release(row.item);
    }
    QList<Row> rows;
    QHash<QObject *, Measure> measured;
    const int count = m_model ? m_model->rowCount() : 0;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        Row row;
        row.object = m_model->data(m_model->index(i, 0), m_role).value<QObject *>();
        row.item = made.take(row.object);
        const auto known = m_measured.constFind(row.object);
        if (known != m_measured.cend())
            measured.insert(row.object, *known);
        rows.append(row);
    }
    for (QQuickItem *item : std::as_const(made))
        release(item);
    m_rows = std::move(rows);
    m_measured = std::move(measured);
    // Rows that moved in the model (a rename) move among their siblings too.
    QList<QQuickItem *> order;
    for (const Row &row : std::as_const(m_rows)) {
        if (row.item)
            order.append(row.item);
    }
    // Sizes first: Qt 6.4 compares two empty lists by memcmp on null data.
    const QList<QQuickItem *> children = childItems();
    if (order.size() != children.size() || (!order.isEmpty() && order != children)) {
        for (qsizetype i = 1; i < order.size(); ++i)
            order.at(i)->stackAfter(order.at(i - 1));
    }
}

ParameterRowFlow::Measure ParameterRowFlow::measureOf(const Row &row) const
{
    if (row.item) {
        return { QSizeF(row.item->implicitWidth(), row.item->implicitHeight()),
                 QQuickItemPrivate::get(row.item)->explicitVisible };
    }
    return m_measured.value(row.object, { QSizeF(-1, -1), true });
}

QRectF ParameterRowFlow::viewRect() const
{
    QQuickItem *viewport = window() ? viewportItem() : nullptr;
    if (!viewport)
        return {};
    return mapRectFromItem(viewport, viewport->clipRect());
}

void ParameterRowFlow::placeRows()
{
    m_layoutDirty = false;
    const int count = int(m_rows.size());
    QList<QSizeF> sizes(count);
    double sumWidth = 0;
    double sumHeight = 0;
    int known = 0;
    for (int i = 0; i < count; ++i) {
        const Measure measure = measureOf(m_rows.at(i));
        m_rows[i].shown = measure.shown;
        sizes[i] = measure.size;
        if (measure.size.width() >= 0 && measure.shown) {
            sumWidth += measure.size.width();
            sumHeight += measure.size.height();
            ++known;
        }
    }
    if (known > 0)
        s_typical = QSizeF(sumWidth / known, sumHeight / known);
    for (QSizeF &size : sizes) {
        if (size.width() < 0)
            size = s_typical;
    }

    // The tab's flow pass, top to bottom: a run is a column, a band a group of columns side by
    // side.
    QList<zel::flowpass::Item> items(count);
    for (int i = 0; i < count; ++i)
        items[i] = { sizes.at(i).height(), sizes.at(i).width(), m_rows.at(i).shown };
    const zel::flowpass::Result result =
            zel::flowpass::layout(items, { m_spacing, m_padding, m_maxRowHeight, m_maxRowWidth });
    for (int i = 0; i < count; ++i) {
        const zel::flowpass::Placed &placed = result.placed.at(i);
        m_rows[i].rect = QRectF(placed.cross, placed.main, placed.crossSize, placed.mainSize);
    }
    setImplicitSize(result.crossExtent, result.mainExtent);
    for (const Row &row : std::as_const(m_rows)) {
        if (row.item && row.shown) {
            row.item->setPosition(row.rect.topLeft());
            row.item->setWidth(row.rect.width());
        }
    }
}

bool ParameterRowFlow::ancestorsPlaced() const
{
    for (QQuickItem *item = parentItem(); item; item = item->parentItem()) {
        if (QQuickItemPrivate::get(item)->polishScheduled)
            return false;
    }
    return true;
}

bool ParameterRowFlow::makeRowsInReach()
{
    // Where the flow stands is only known once the layouts around it have placed it: a group
    // not placed yet lies at the top, and would make the rows of the view there only to let
    // them go at once. Placing it moves the flow and so asks again; should it not move, the
    // next pass of the event loop does.
    if (!ancestorsPlaced()) {
        if (!m_retryQueued) {
            m_retryQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_retryQueued = false;
                polish();
            });
        }
        return false;
    }
    const QRectF view = viewRect();
    const QRectF ends = view.isEmpty() ? view : view.adjusted(-Reach, -Reach, Reach, Reach);
    QQuickItem *focused = window() ? window()->activeFocusItem() : nullptr;
    // The rows on either side of the one with the focus, up to the next shown one, are where
    // Tab and Shift+Tab go next.
    int first = -1;
    int last = -1;
    for (int i = 0; focused && i < m_rows.size(); ++i) {
        QQuickItem *item = m_rows.at(i).item;
        if (item && (item == focused || item->isAncestorOf(focused))) {
            first = i;
            while (first > 0 && !m_rows.at(--first).shown) { }
            last = i;
            while (last < m_rows.size() - 1 && !m_rows.at(++last).shown) { }
            break;
        }
    }
    const int count = int(m_rows.size());
    bool made = false;
    bool any = false;
    for (int i = 0; i < count; ++i) {
        Row &row = m_rows[i];
        const bool end = i == 0 || i == count - 1;
        const bool wanted = (!view.isEmpty() && touches(row.rect, view))
                || (end && !ends.isEmpty() && touches(row.rect, ends))
                || (i >= first && i <= last && first != -1);
        if (wanted && !row.item && row.object && m_delegate) {
            row.item = make(i);
            made = made || row.item;
        } else if (!wanted && row.item && row.item != focused
                   && !(focused && row.item->isAncestorOf(focused))) {
            m_measured.insert(row.object, measureOf(row));
            release(row.item);
            row.item = nullptr;
        }
        any = any || row.item;
    }
    // A group out of sight keeps no rows for later.
    if (!any) {
        for (QQuickItem *item : std::exchange(m_pool, {})) {
            item->setParent(nullptr);
            item->deleteLater();
        }
    }
    return made;
}

QQuickItem *ParameterRowFlow::make(int index)
{
    if (!m_pool.isEmpty()) {
        QQuickItem *item = m_pool.takeLast();
        item->setProperty("modelData", QVariant::fromValue(m_rows.at(index).object.data()));
        item->setParentItem(this);
        placeAmongSiblings(item, index);
        m_listener->watch(item);
        return item;
    }
    QQmlContext *context = m_delegate->creationContext();
    if (!context)
        context = qmlContext(this);
    QObject *object = m_delegate->beginCreate(context);
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item) {
        if (object) {
            m_delegate->completeCreate();
            delete object;
        }
        qmlWarning(this) << "a row delegate must be an Item: " << m_delegate->errorString();
        return nullptr;
    }
    m_delegate->setInitialProperties(
            item, { { QStringLiteral("modelData"),
                      QVariant::fromValue(m_rows.at(index).object.data()) } });
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParent(this);
    item->setParentItem(this);
    placeAmongSiblings(item, index);
    m_delegate->completeCreate();
    m_listener->watch(item);
    return item;
}

// Among its siblings in model order: the item tree's order is the order Tab walks.
void ParameterRowFlow::placeAmongSiblings(QQuickItem *item, int index)
{
    QQuickItem *before = nullptr;
    for (int i = index - 1; i >= 0 && !before; --i)
        before = m_rows.at(i).item;
    if (before) {
        item->stackAfter(before);
    } else {
        for (int i = index + 1; i < m_rows.size(); ++i) {
            if (QQuickItem *after = m_rows.at(i).item) {
                item->stackBefore(after);
                break;
            }
        }
    }
}

void ParameterRowFlow::release(QQuickItem *item)
{
    m_listener->unwatch(item);
    item->setParentItem(nullptr);
    // A row that leaves the view is kept for the next that comes in, showing nothing meanwhile;
    // beyond what a view holds, rows go, and not at once: one may be in the middle of handling
    // an event of its own.
    if (m_pool.size() < PoolSize) {
        item->setProperty("modelData", QVariant::fromValue<QObject *>(nullptr));
        m_pool.append(item);
        return;
    }
    item->setParent(nullptr);
    item->deleteLater();
}

void ParameterRowFlow::releaseAll()
{
    for (Row &row : m_rows) {
        if (row.item) {
            release(row.item);
            row.item = nullptr;
        }
    }
}
