#include "sheetviews.h"

#include "line.h"
#include "sheetviewport.h"
#include "symbol.h"

#include <QAbstractItemModel>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTimer>
#include <QtQuick/private/qquickitem_p.h>
#include <QtQuick/private/qquickpalette_p.h>
#include <QtQml/private/qqmlcontextdata_p.h>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// Views of a page left that are handed to deleteLater per turn of the event loop: deleting 64
// symbol views with their label boxes takes some 8 ms.
constexpr size_t RetiredPerTurn = 64;
// Views let go of after which their page's script objects are collected at once. The engine
// holds off its collector until its heap is large (see startup), and a collection that comes
// later, while the next page is made, would mark that page and sweep this one in one block.
constexpr size_t CollectAfterRetired = 512;

// Where an element lies on its page; empty for what is neither a symbol nor a line.
QRectF placeOf(QObject *element)
{
    if (auto *symbol = qobject_cast<Symbol *>(element))
        return QRectF(symbol->location(), QSizeF(symbol->width(), symbol->height()));
    if (auto *line = qobject_cast<Line *>(element))
        return QRectF(line->location(), QSizeF(line->dimensions()));
    return {};
}

// Whether the element lies in `area`; a line not routed yet has no place, and its view is made
// at once, as it is drawn as soon as it is.
bool within(const QRectF &area, QObject *element)
{
    if (auto *line = qobject_cast<Line *>(element); line && line->dimensions().isEmpty())
        return true;
    return SheetViewport::rectNear(area, placeOf(element));
}

} // namespace

SheetViews::SheetViews(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, false);
    setAcceptedMouseButtons(Qt::NoButton);
    connect(this, &QQuickItem::paletteChanged, this, &SheetViews::updateViewPalettes);
}

SheetViews::~SheetViews()
{
    for (Row &row : m_rows)
        delete row.item.data();
}

void SheetViews::setModel(QAbstractItemModel *model)
{
    if (m_model == model)
        return;
    for (const QMetaObject::Connection &c : std::as_const(m_modelConnections))
        disconnect(c);
    m_modelConnections.clear();
    m_model = model;
    if (model) {
        m_modelConnections
            << connect(model, &QAbstractItemModel::rowsInserted, this,
                       [this](const QModelIndex &, int first, int last) { insertRows(first, last); })
            << connect(model, &QAbstractItemModel::rowsRemoved, this,
                       [this](const QModelIndex &, int first, int last) { removeRows(first, last); })
            << connect(model, &QAbstractItemModel::rowsMoved, this,
                       [this](const QModelIndex &, int first, int last, const QModelIndex &,
                              int to) { moveRows(first, last, to); })
            << connect(model, &QAbstractItemModel::modelReset, this, &SheetViews::rebuild)
            << connect(model, &QAbstractItemModel::layoutChanged, this, &SheetViews::rebuild)
            << connect(model, &QAbstractItemModel::dataChanged, this,
                       [this](const QModelIndex &from, const QModelIndex &to) {
                           // A row that now holds another element gets a view of that one.
                           for (int i = from.row(); i <= to.row() && i < count(); ++i) {
                               const Row now = rowFor(i);
                               if (now.element == m_rows[size_t(i)].element)
                                   continue;
                               release(m_rows[size_t(i)]);
                               m_rows[size_t(i)] = now;
                               watch(now.element);
                               if (within(areaNow(), now.element))
                                   make(i);
                           }
                       })
            << connect(model, &QObject::destroyed, this, [this] { setModel(nullptr); });
        const QHash<int, QByteArray> roles = model->roleNames();
        m_role = roles.key(QByteArrayLiteral("modelData"), Qt::DisplayRole);
    }
    emit modelChanged();
    rebuild();
}

void SheetViews::setDelegate(QQmlComponent *delegate)
{
    if (m_delegate == delegate)
        return;
    m_delegate = delegate;
    emit delegateChanged();
    rebuild();
}

void SheetViews::setViewport(SheetViewport *viewport)
{
    if (m_viewport == viewport)
        return;
    disconnect(m_childrenConnection);
    m_viewport = viewport;
    emit viewportChanged();
    if (m_viewport) {
        // A view made or gone is for the viewport to place.
        m_childrenConnection = connect(this, &QQuickItem::childrenChanged, m_viewport,
                                       &SheetViewport::invalidate);
        m_viewport->invalidate();
    }
}

QPalette SheetViews::viewPalette()
{
    if (m_viewPalette)
        return *m_viewPalette;
    QPalette colours = QQuickItemPrivate::get(this)->palette()->toQPalette();
    for (int r = 0; r < QPalette::NColorRoles; ++r) {
        const auto role = QPalette::ColorRole(r);
        if (role != QPalette::NoRole)
            colours.setBrush(QPalette::Disabled, role, colours.brush(QPalette::Active, role));
    }
    // Every colour set, so that a view taken out of this item keeps them all and nothing in it
    // changes colour on its way out.
    colours.setResolveMask(~QPalette::ResolveMask(0));
    m_viewPalette = colours;
    return colours;
}

void SheetViews::updateViewPalettes()
{
    const std::optional<QPalette> before = std::exchange(m_viewPalette, std::nullopt);
    const QPalette colours = viewPalette();
    if (before == colours)
        return;
    for (const Row &row : m_rows) {
        if (row.item)
            QQuickItemPrivate::get(row.item)->palette()->fromQPalette(colours);
    }
}

QQuickItem *SheetViews::itemAt(int index) const
{
    if (index < 0 || index >= count())
        return nullptr;
    return m_rows[size_t(index)].item;
}

void SheetViews::componentComplete()
{
    QQuickItem::componentComplete();
    rebuild();
}

QRectF SheetViews::areaNow() const
{
    return m_viewport ? m_viewport->nearArea() : QRectF();
}

void SheetViews::makeWithin(const QRectF &area)
{
    for (int i = 0; i < count(); ++i) {
        const Row &row = m_rows[size_t(i)];
        if (!row.item && row.element && within(area, row.element))
            make(i);
    }
}

int SheetViews::makeNearest(const QRectF &area, int most)
{
    // (distance squared from the centre, row)
    std::vector<std::pair<double, int>> missing;
    const QPointF centre = area.center();
    for (int i = 0; i < count(); ++i) {
        const Row &row = m_rows[size_t(i)];
        if (row.item || !row.element || !within(area, row.element))
            continue;
        const QRectF place = placeOf(row.element);
        const QPointF d = place.isEmpty() ? QPointF() : place.center() - centre;
        missing.emplace_back(d.x() * d.x() + d.y() * d.y(), i);
    }
    const size_t now = std::min(missing.size(), size_t(std::max(most, 0)));
    std::partial_sort(missing.begin(), missing.begin() + std::ptrdiff_t(now), missing.end());
    for (size_t k = 0; k < now; ++k)
        make(missing[k].second);
    return int(missing.size() - now);
}

SheetViews::Row SheetViews::rowFor(int index)
{
    Row row;
    if (m_model)
        row.element = m_model->data(m_model->index(index, 0), m_role).value<QObject *>();
    return row;
}

void SheetViews::watch(QObject *element)
{
    // An element far away has no view to tell the viewport that the model moved it near (an
    // undo, a paste, a drag of the selection).
    auto moved = [this, element] { placeChanged(element); };
    if (auto *symbol = qobject_cast<Symbol *>(element)) {
        connect(symbol, &Symbol::locationChanged, this, moved);
        connect(symbol, &Symbol::widthChanged, this, moved);
        connect(symbol, &Symbol::heightChanged, this, moved);
    } else if (auto *line = qobject_cast<Line *>(element)) {
        connect(line, &Line::locationChanged, this, moved);
        connect(line, &Line::dimensionsChanged, this, moved);
    }
}

void SheetViews::placeChanged(QObject *element)
{
    // Made at once when it comes near, as when it came to the page.
    if (!within(areaNow(), element))
        return;
    for (int i = 0; i < count(); ++i) {
        if (m_rows[size_t(i)].element == element) {
            make(i);
            break;
        }
    }
    if (m_viewport)
        m_viewport->invalidate();
}

void SheetViews::release(Row &row, bool withPage)
{
    if (row.element)
        disconnect(row.element, nullptr, this, nullptr);
    // Out of the window before its bindings end: its destruction handler then leaves what it
    // loaded to be deleted with it, not by the loaders a turn before.
    QQuickItem *item = row.item;
    if (item) {
        item->setVisible(false);
        // Disabled with this item, it stays so: leaving it would enable every item in it, each
        // of them told, for a view about to go.
        if (!item->isEnabled())
            item->setEnabled(false);
        item->setParentItem(nullptr);
    }
    // As a Repeater does with a delegate whose row went: the view is deleted later (a handler of
    // its own may be running), but none of its bindings runs again.
    if (QQmlContext *context = row.context) {
        const QQmlRefPointer<QQmlContextData> data = QQmlContextData::get(context);
        data->clearContextRecursively();
        data->invalidate();
    }
    if (item && withPage)
        m_retired.push_back(item);
    else if (item)
        item->deleteLater();
    row = Row();
}

void SheetViews::clearRows()
{
    // Deleting the views of a page of thousands in one turn held the GUI thread for half a
    // second; out of the window at once, they now go a slice per turn.
    for (Row &row : m_rows)
        release(row, true);
    m_rows.clear();
    scheduleRetire();
}

void SheetViews::scheduleRetire()
{
    if (m_retired.empty() || m_retireQueued)
        return;
    m_retireQueued = true;
    QTimer::singleShot(0, this, &SheetViews::retireSlice);
}

void SheetViews::retireSlice()
{
    m_retireQueued = false;
    const size_t now = std::min(m_retired.size(), RetiredPerTurn);
    for (size_t i = 0; i < now; ++i) {
        if (QQuickItem *item = m_retired[i])
            item->deleteLater();
    }
    m_retired.erase(m_retired.begin(), m_retired.begin() + std::ptrdiff_t(now));
    m_retiredSinceCollection += now;
    if (m_retired.empty())
        collectRetired();
    scheduleRetire();
}

void SheetViews::collectRetired()
{
    if (m_retiredSinceCollection < CollectAfterRetired)
        return;
    m_retiredSinceCollection = 0;
    QQmlEngine *engine = qmlEngine(this);
    // One collection for the symbol and the line views of a page, which finish about together.
    static QPointer<QTimer> queued;
    if (!engine || queued)
        return;
    // After the turn that deletes the last slice; gone with its engine.
    auto *timer = new QTimer(engine);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, engine, [engine, timer] {
        timer->deleteLater();
        engine->collectGarbage();
    });
    queued = timer;
    timer->start(0);
}

void SheetViews::rebuild()
{
    if (!isComponentComplete())
        return;
    const int before = count();
    clearRows();
    if (m_model && m_delegate) {
        const int rows = m_model->rowCount();
        m_rows.reserve(size_t(rows));
        for (int i = 0; i < rows; ++i) {
            m_rows.push_back(rowFor(i));
            watch(m_rows.back().element);
        }
        // A page of a few dozen elements is made whole here; a larger one its nearest part,
        // the viewport the rest before the frames that follow.
        const QRectF area = areaNow();
        if (m_viewport && area.isValid())
            m_viewport->makeSlice(this);
        else
            makeWithin(area);
    }
    if (count() != before)
        emit countChanged();
    if (m_viewport)
        m_viewport->invalidate();
}

void SheetViews::insertRows(int first, int last)
{
    if (!isComponentComplete() || !m_delegate)
        return;
    std::vector<Row> rows;
    for (int i = first; i <= last; ++i) {
        rows.push_back(rowFor(i));
        watch(rows.back().element);
    }
    m_rows.insert(m_rows.begin() + first, rows.begin(), rows.end());
    // Made at once when near, as a page's new element shows in the frame that follows.
    const QRectF area = areaNow();
    for (int i = first; i <= last; ++i) {
        if (within(area, m_rows[size_t(i)].element))
            make(i);
    }
    emit countChanged();
}

void SheetViews::removeRows(int first, int last)
{
    if (first < 0 || first > last || last >= count())
        return;
    for (int i = first; i <= last; ++i)
        release(m_rows[size_t(i)]);
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
    emit countChanged();
}

void SheetViews::moveRows(int first, int last, int to)
{
    if (first < 0 || first > last || last >= count())
        return;
    std::vector<Row> moving(m_rows.begin() + first, m_rows.begin() + last + 1);
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
    // `to` counts the rows before the move.
    const int at = to > last ? to - (last - first + 1) : to;
    m_rows.insert(m_rows.begin() + at, moving.begin(), moving.end());
    restack();
}

void SheetViews::placeView(QQuickItem *view, QQuickItem *previous)
{
    if (previous)
        view->stackAfter(previous);
    else if (const QList<QQuickItem *> views = childItems(); views.first() != view)
        view->stackBefore(views.first());
}

void SheetViews::restack()
{
    QQuickItem *previous = nullptr;
    for (const Row &row : m_rows) {
        if (!row.item)
            continue;
        placeView(row.item, previous);
        previous = row.item;
    }
}

void SheetViews::make(int index)
{
    Row &row = m_rows[size_t(index)];
    if (row.item || !row.element || !m_delegate)
        return;
    QQmlContext *outer = m_delegate->creationContext();
    if (!outer)
        outer = qmlContext(this);
    auto *context = new QQmlContext(outer, this);
    QObject *object = m_delegate->beginCreate(context);
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item) {
        if (object)
            qWarning("SheetViews: the delegate makes no item");
        else
            qWarning("SheetViews: %s", qPrintable(m_delegate->errorString()));
        delete object;
        delete context;
        return;
    }
    // Its view now tells the viewport of its moves.
    disconnect(row.element, nullptr, this, nullptr);
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    m_delegate->setInitialProperties(item,
                                     { { QStringLiteral("modelData"),
                                         QVariant::fromValue(row.element.data()) } });
    item->setParent(this);
    QQuickItemPrivate::get(item)->palette()->fromQPalette(viewPalette());
    item->setParentItem(this);
    // Right after the made view of the row before, as the rows stand; first if there is none.
    QQuickItem *previous = nullptr;
    for (int i = index - 1; i >= 0; --i) {
        if (m_rows[size_t(i)].item) {
            previous = m_rows[size_t(i)].item;
            break;
        }
    }
    placeView(item, previous);
    context->setParent(item);
    row.item = item;
    row.context = context;
    m_delegate->completeCreate();
}
