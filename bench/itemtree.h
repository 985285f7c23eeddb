#pragma once

// What a view has made, counted through the item tree: the delegates of Qt Quick's views are
// not QObject children of the scene.

#include <QLatin1String>
#include <QList>
#include <QQuickItem>

// The loaders named `loader` at or below `item` that hold an item.
inline int loadedIn(QQuickItem *item, QLatin1String loader)
{
    int loaded = 0;
    if (item->objectName() == loader)
        loaded += item->property("item").value<QObject *>() ? 1 : 0;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        loaded += loadedIn(child, loader);
    return loaded;
}
