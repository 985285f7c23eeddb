#pragma once

#include "app_components_export.h"

#include <functional>
#include <memory>

class QQuickItem;

// The one place that reaches Qt Quick's private item-change-listener interface (Qt has no public
// way to hear of another item's sibling order, visibility or implicit size without a signal
// connection per item and property), and reads the two marks that decide whether a layout places
// an item. Calls `changed` whenever an item it watches moves among its
// siblings, shows or hides, or changes its implicit width or height. The caller unwatches every
// item before the listener goes. GUI thread only.
class APP_COMPONENTS_EXPORT ChildChangeListener
{
public:
    explicit ChildChangeListener(std::function<void()> changed);
    ~ChildChangeListener();

    ChildChangeListener(const ChildChangeListener &) = delete;
    ChildChangeListener &operator=(const ChildChangeListener &) = delete;

    void watch(QQuickItem *item);
    void unwatch(QQuickItem *item);

    // Whether a layout places the item: its own `visible` is set (whatever its ancestors' is,
    // as Qt's positioners judge it, so that a hidden layout keeps its size) and Qt Quick does not
    // mark it as transparent for positioners (a Repeater).
    static bool takesPart(QQuickItem *item);

private:
    class Listener;
    std::unique_ptr<Listener> m_listener;
};
