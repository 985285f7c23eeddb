/*
 * Sets Qt Quick's private tab-fence flag on the item at construction.
 */
#include "tabfence.h"

#include <private/qquickitem_p.h>

TabFence::TabFence(QQuickItem *parent)
    : QQuickItem(parent)
{
    QQuickItemPrivate::get(this)->isTabFence = true;
}
