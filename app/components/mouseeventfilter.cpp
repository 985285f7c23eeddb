/*
 * Watches presses on its descendants without consuming them: a press walks up the parent chain and
 * turns `interactive` off, and a release or cancel turns it back on for exactly the items recorded
 * in `m_disabledAncestors`.
 */
#include "mouseeventfilter.h"

#include <QEvent>

namespace {

const char interactiveProperty[] = "interactive";

} // namespace

MouseEventFilter::MouseEventFilter(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Without this flag Qt Quick would not call childMouseEventFilter().
    setFiltersChildMouseEvents(true);
}

// A filter that goes while pressed would otherwise leave its flickables frozen for good.
MouseEventFilter::~MouseEventFilter()
{
    restoreAncestors();
}

bool MouseEventFilter::childMouseEventFilter(QQuickItem *, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        disableAncestors();
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        restoreAncestors();
        break;
    default:
        break;
    }
    return false;
}

void MouseEventFilter::disableAncestors()
{
    for (QQuickItem *ancestor = parentItem(); ancestor; ancestor = ancestor->parentItem()) {
        const QVariant interactive = ancestor->property(interactiveProperty);
        // An item that is already off isn't recorded, so that the restore can't turn on what was
        // off before the press. The validity check also keeps setProperty() from adding a dynamic
        // property to items that have none.
        if (!interactive.isValid() || !interactive.toBool())
            continue;
        m_disabledAncestors.append(ancestor);
        ancestor->setProperty(interactiveProperty, false);
    }
}

void MouseEventFilter::restoreAncestors()
{
    // The list is emptied before any property is written, so code reacting to those changes finds
    // no leftover entries.
    const QList<QPointer<QQuickItem>> ancestors = std::exchange(m_disabledAncestors, {});
    for (const QPointer<QQuickItem> &ancestor : ancestors) {
        if (ancestor)
            ancestor->setProperty(interactiveProperty, true);
    }
}
