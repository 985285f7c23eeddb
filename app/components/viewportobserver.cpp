#include "viewportobserver.h"

#include <QTimer>

#include <private/qquickitem_p.h>

// Qt 6.4 tells an item nothing when it or an ancestor moves; only the private transformChanged
// hook sees that, for items that observe a viewport. This is the one adapter over it.
class ViewportObserverPrivate : public QQuickItemPrivate
{
    Q_DECLARE_PUBLIC(ViewportObserver)

public:
    bool transformChanged(QQuickItem *transformedItem) override
    {
        const bool result = QQuickItemPrivate::transformChanged(transformedItem);
        q_func()->scheduleUpdate();
        return result;
    }
};

ViewportObserver::ViewportObserver(QQuickItem *parent)
    : QQuickItem(*new ViewportObserverPrivate, parent)
{
    setFlags(ItemObservesViewport);
}

ViewportObserver::~ViewportObserver() = default;

void ViewportObserver::itemChange(ItemChange change, const ItemChangeData &data)
{
    QQuickItem::itemChange(change, data);
    if (change == ItemParentHasChanged)
        scheduleUpdate();
}

// Qt stops passing moves down to the children of an item none of whose children took them at
// the last pass, and reopens that path only for a flag set on an item already in place. An
// observer arrives in its tree later (a row made when the list grows, inside a container that
// was empty then, itself put in place after its row got it), so at each recomputation it
// reopens the path from the window down to itself: else scrolling the view never reaches it.
void ViewportObserver::reopenAncestors()
{
    for (QQuickItem *item = parentItem(); item; item = item->parentItem())
        QQuickItemPrivate::get(item)->subtreeTransformChangedEnabled = true;
}

void ViewportObserver::componentComplete()
{
    QQuickItem::componentComplete();
}

void ViewportObserver::clipRectChangedHandler()
{
    scheduleUpdate();
}

void ViewportObserver::scheduleUpdate()
{
    if (m_updatePending)
        return;
    m_updatePending = true;
    QTimer::singleShot(0, this, &ViewportObserver::updateClipRect);
}

void ViewportObserver::updateClipRect()
{
    m_updatePending = false;
    reopenAncestors();
    const QRectF clip = clipRect();
    const bool visible = clip.width() > 0 && clip.height() > 0;
    if (visible == m_rendered)
        return;
    m_rendered = visible;
    emit renderedChanged();
}
