#pragma once

#include "app_components_export.h"

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

// An item whose descendants are one group of the keyboard's Tab chain: Tab from outside passes
// over them, and Tab inside moves among them without leaving the group. The group is entered
// by the owner's own key (for a row of a list that is itself one Tab stop). Qt Quick keeps this
// flag private, for its popups; this is the one place that sets it. Owned by its QML parent;
// GUI thread.
class APP_COMPONENTS_EXPORT TabFence : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit TabFence(QQuickItem *parent = nullptr);
};
