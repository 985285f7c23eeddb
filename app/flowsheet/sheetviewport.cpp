#include "sheetviewport.h"

#include "render/linerenderer.h"
#include "sheetviews.h"

#include <QElapsedTimer>
#include <QMetaProperty>
#include <QPointerEvent>
#include <QQuickWindow>
#include <QtQuick/private/qquickitem_p.h>

namespace {

// Room around an element for the parts of it not yet made or measured (its label box).
constexpr double kSlack = 100.0;
// How much further than `margin`, in window sizes, a shown view may go before it is hidden.
constexpr double kKeepMargin = 0.25;
// Views made of each kind in a slice whatever it takes: a page of a few dozen elements comes
// whole with its switch.
constexpr int kSliceFloor = 32;
// Then views of each kind in turn, this many at a time, while the slice lasts.
constexpr int kSliceStep = 16;
// The GUI thread's time per frame for making views: the page's frames go on meanwhile, and
// the label boxes the views start have their own share between frames.
constexpr int kSliceMs = 12;

// The loaded label box of a symbol view, if any: it lies beside the symbol, often below it.
QRectF withLabel(QQuickItem *item, QRectF rect)
{
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        if (child->objectName() != QLatin1String("labelLoader"))
            continue;
        if (auto *box = child->property("item").value<QQuickItem *>())
            rect |= QRectF(item->x() + child->x() + box->x(), item->y() + child->y() + box->y(),
                           box->width(), box->height());
    }
    return rect;
}

// Clears ItemObservesViewport below `item` and brings Qt's mark of subtrees that ask to be told
// of every move (the same mark that Qt clears on such a move) up to date; true when something
// below still asks.
bool stopObserving(QQuickItem *item)
{
    item->setFlag(QQuickItem::ItemObservesViewport, false);
    bool below = false;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        below |= stopObserving(child);
    QQuickItemPrivate::get(item)->subtreeTransformChangedEnabled = below;
    return below;
}

} // namespace

SheetViewport::SheetViewport(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, false);
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    watchView(parent);
}

SheetViewport::~SheetViewport()
{
    disconnect(m_frameConnection);
}

void SheetViewport::setMargin(double margin)
{
    if (m_margin == margin)
        return;
    m_margin = margin;
    emit marginChanged();
    invalidate();
}

void SheetViewport::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemParentHasChanged)
        watchView(value.item);
    else if (change == ItemSceneChange)
        watchWindow(value.window);
    QQuickItem::itemChange(change, value);
}

void SheetViewport::watchView(QQuickItem *view)
{
    if (m_view == view)
        return;
    for (const QMetaObject::Connection &c : std::as_const(m_viewConnections))
        disconnect(c);
    m_viewConnections.clear();
    m_view = view;
    if (view)
        m_viewConnections.append(
            connect(view, &QQuickItem::childrenChanged, this, &SheetViewport::invalidate));
    invalidate();
}

void SheetViewport::watchWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    disconnect(m_frameConnection);
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window)
        window->installEventFilter(this);
    // Before every frame's synchronisation: what comes near the window is made and shown in the
    // same frame.
    if (window)
        m_frameConnection
            = connect(window, &QQuickWindow::afterAnimating, this, &SheetViewport::frame);
    invalidate();
}

void SheetViewport::invalidate()
{
    m_dirty = true;
    if (m_window)
        m_window->update();
}

QRectF SheetViewport::nearArea() const
{
    return areaWithin(m_margin);
}

QRectF SheetViewport::areaWithin(double margin) const
{
    if (!m_view || !m_window)
        return {};
    const QSizeF size = m_window->size();
    const QRectF grown(-size.width() * margin, -size.height() * margin,
                       size.width() * (1 + 2 * margin), size.height() * (1 + 2 * margin));
    return m_view->mapRectFromScene(grown);
}

void SheetViewport::frame()
{
    if (!m_view || !m_window)
        return;
    // A text that watches its place on the screen (Qt's texts do so, for instance, while they
    // elide or are empty) makes every move of the view visit every item of the page, and
    // repaints itself on each. Nothing on a page needs that: a page holds no viewport of its own.
    if (QQuickItemPrivate::get(m_view)->subtreeTransformChangedEnabled)
        stopObserving(m_view);
    // Panning and zooming move the view's corners on the screen; nothing else asks for a pass.
    const QPointF origin = m_view->mapToScene(QPointF(0, 0));
    const QPointF corner = m_view->mapToScene(QPointF(m_view->width(), m_view->height()));
    if (!m_dirty && !m_missing && origin == m_lastOrigin && corner == m_lastCorner
        && m_window->size() == m_lastWindowSize)
        return;
    m_lastOrigin = origin;
    m_lastCorner = corner;
    m_lastWindowSize = m_window->size();
    pass(false);
    // The rest in the frames that follow; asked for after this one, as a request while the
    // frame is prepared may be dropped.
    if (m_missing)
        QMetaObject::invokeMethod(m_window.data(), &QQuickWindow::update, Qt::QueuedConnection);
}

bool SheetViewport::eventFilter(QObject *watched, QEvent *event)
{
    if (m_missing && watched == m_window) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
            makeUnder(event);
            break;
        default:
            break;
        }
    }
    return QQuickItem::eventFilter(watched, event);
}

void SheetViewport::makeUnder(QEvent *event)
{
    auto *pointerEvent = static_cast<QPointerEvent *>(event);
    if (!m_view)
        return;
    const QList<SheetViews *> all = sheetViews();
    for (const QEventPoint &point : pointerEvent->points()) {
        const QPointF at = m_view->mapFromScene(point.scenePosition());
        const QRectF under(at, QSizeF(1, 1));
        for (SheetViews *views : all)
            views->makeWithin(under);
    }
    // Shown in the pass of the next frame.
    invalidate();
}

bool SheetViewport::isNear(QQuickItem *item) const
{
    if (!item)
        return false;
    return nearIn(nearArea(), item);
}

bool SheetViewport::nearIn(const QRectF &area, QQuickItem *item) const
{
    return rectNear(area,
                    withLabel(item, QRectF(item->x(), item->y(), item->width(), item->height())));
}

bool SheetViewport::rectNear(const QRectF &area, QRectF rect)
{
    // Without a window, or with no finite bounds (a scale of 0, or one that overflowed),
    // everything counts as near.
    if (!area.isValid() || !qIsFinite(area.width()) || !qIsFinite(area.height()))
        return true;
    rect.adjust(-kSlack, -kSlack, kSlack, kSlack);
    return rect.intersects(area);
}

void SheetViewport::refresh()
{
    pass(true);
}

bool SheetViewport::makeSlice(SheetViews *views)
{
    if (!m_view || !m_window)
        return false;
    const QRectF area = nearArea();
    bool missing = false;
    if (views) {
        // A switch makes the nearest few at once, the frames that follow the rest.
        missing = views->makeNearest(area, kSliceFloor) > 0;
    } else {
        const QList<SheetViews *> all = sheetViews();
        QElapsedTimer clock;
        clock.start();
        int step = kSliceFloor;
        do {
            missing = false;
            for (SheetViews *each : std::as_const(all))
                missing |= each->makeNearest(area, step) > 0;
            step = kSliceStep;
        } while (missing && !clock.hasExpired(kSliceMs));
    }
    if (missing)
        setMissing(true);
    return missing;
}

QList<SheetViews *> SheetViewport::sheetViews() const
{
    QList<SheetViews *> all;
    if (!m_view)
        return all;
    for (QQuickItem *item : m_view->childItems()) {
        if (auto *views = qobject_cast<SheetViews *>(item))
            all.append(views);
    }
    return all;
}

void SheetViewport::setMissing(bool missing)
{
    if (m_missing == missing)
        return;
    m_missing = missing;
    emit filledChanged();
}

void SheetViewport::pass(bool whole)
{
    m_dirty = false;
    if (!m_view || !m_window)
        return;
    // Shown when near, hidden only when well away: a view at the window's edge does not flip on
    // every notch of a zoom that goes in and out (showing a label box lays it out again).
    const QRectF area = nearArea();
    const QRectF keep = areaWithin(m_margin + kKeepMargin);
    // Views not made yet are made first, so that they are shown in this frame.
    if (whole) {
        for (SheetViews *views : sheetViews())
            views->makeWithin(area);
        setMissing(false);
    } else {
        setMissing(makeSlice());
    }
    // The views of one page are of a few types: their `shown` looked up once per type.
    const QMetaObject *lastType = nullptr;
    QMetaProperty shownProperty;
    QList<QQuickItem *> views;
    for (SheetViews *each : sheetViews())
        views.append(each->childItems());
    for (QQuickItem *item : std::as_const(views)) {
        if (qobject_cast<LineRenderer *>(item)) {
            item->setVisible(QQuickItemPrivate::get(item)->explicitVisible ? nearIn(keep, item)
                                                                           : nearIn(area, item));
            continue;
        }
        const QMetaObject *type = item->metaObject();
        if (type != lastType) {
            lastType = type;
            const int index = type->indexOfProperty("shown");
            shownProperty = index >= 0 ? type->property(index) : QMetaProperty();
        }
        if (!shownProperty.isValid())
            continue;
        const bool near = nearIn(area, item);
        if (near && !shownProperty.read(item).toBool())
            shownProperty.write(item, true);
        item->setVisible(near
                         || (QQuickItemPrivate::get(item)->explicitVisible && nearIn(keep, item)));
    }
}
