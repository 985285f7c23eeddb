#pragma once

#include "zel_propagator_export.h"

#include <QtQuickControls2Impl/private/qquickattachedobject_p.h>

#include <QList>

class QQuickItem;

namespace zel {

// The base of attached types that pass a value down the tree of items, popups and windows
// (Qt 6.5's QQuickAttachedPropertyPropagator, which Qt 6.4 only has as a private class).
// A derived type is the QML attached type of itself: its qmlAttachedProperties creates it
// with the object that uses it as parent, and its constructor calls initialize() once its
// fields are set. The propagator then finds the nearest attached object of the same type
// above, follows re-parenting of the item, popup or window, and reports every change of the
// attached parent through attachedParentChange(). Beyond Qt 6.4's own lookup, a popup is linked
// to the window of its parent item before it first opens and to the objects inside it that
// were attached before it, and a window to the window it is shown on top of (its transient
// parent). GUI thread only.
class ZEL_PROPAGATOR_EXPORT AttachedPropagator : public QQuickAttachedObject
{
    Q_OBJECT

public:
    explicit AttachedPropagator(QObject *parent = nullptr);
    ~AttachedPropagator() override;

    AttachedPropagator *attachedParent() const;
    QList<AttachedPropagator *> attachedChildren() const;

protected:
    // Looks up the attached parent and calls attachedParentChange() with it.
    void initialize();

    virtual void attachedParentChange(AttachedPropagator *newParent, AttachedPropagator *oldParent);

private slots:
    void popupWindowChanged();
    void transientParentChanged();

private:
    void attachedParentChange(QQuickAttachedObject *newParent,
                              QQuickAttachedObject *oldParent) final;
    AttachedPropagator *attachedOn(QObject *object) const;
    void adoptItemTree(QQuickItem *item);
    void adoptPopupsAndWindows();
};

} // namespace zel
