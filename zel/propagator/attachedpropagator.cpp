#include "attachedpropagator.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace zel {

namespace {

// Qt 6.4's propagator hangs every object that has nothing above it under one attached object
// per engine, made on the engine itself. Nothing can set values there, and an object moved out
// of every tree is meant to keep what it has rather than take that object's defaults, so the
// engine's object counts as no parent at all.
bool isEngineFallback(const QQuickAttachedObject *object)
{
    return qobject_cast<QQmlEngine *>(object->parent()) != nullptr;
}

// Every attached object in the tree of one type is of that type, so a parent or child that is
// not an AttachedPropagator never occurs; the cast keeps a foreign one out all the same.
AttachedPropagator *propagator(QQuickAttachedObject *object)
{
    if (!object || isEngineFallback(object))
        return nullptr;
    return qobject_cast<AttachedPropagator *>(object);
}

} // namespace

AttachedPropagator::AttachedPropagator(QObject *parent)
    : QQuickAttachedObject(parent)
{
}

AttachedPropagator::~AttachedPropagator() = default;

AttachedPropagator *AttachedPropagator::attachedParent() const
{
    return propagator(QQuickAttachedObject::attachedParent());
}

QList<AttachedPropagator *> AttachedPropagator::attachedChildren() const
{
    const QList<QQuickAttachedObject *> children = QQuickAttachedObject::attachedChildren();
    QList<AttachedPropagator *> result;
    result.reserve(children.size());
    for (QQuickAttachedObject *child : children) {
        if (AttachedPropagator *p = propagator(child))
            result.append(p);
    }
    return result;
}

void AttachedPropagator::initialize()
{
    init();
    QObject *owner = parent();
    if (!owner)
        return;
    // Qt 6.4 looks a popup's parent up through its popup item's window, which the popup item
    // has only while open, and finds no attached objects below a popup: both are done here.
    if (owner->inherits("QQuickPopup")) {
        connect(owner, SIGNAL(windowChanged(QQuickWindow *)), this, SLOT(popupWindowChanged()));
        adoptItemTree(owner->property("contentItem").value<QQuickItem *>());
        popupWindowChanged();
    } else if (auto *window = qobject_cast<QQuickWindow *>(owner)) {
        // Qt 6.4 finds no parent for a window at all.
        connect(window, &QWindow::transientParentChanged, this,
                &AttachedPropagator::transientParentChanged);
        transientParentChanged();
        adoptPopupsAndWindows();
    }
}

AttachedPropagator *AttachedPropagator::attachedOn(QObject *object) const
{
    if (!object)
        return nullptr;
    const auto function = qmlAttachedPropertiesFunction(object, metaObject());
    return qobject_cast<AttachedPropagator *>(qmlAttachedPropertiesObject(object, function, false));
}

// The nearest attached objects below `item`, as Qt 6.4 adopts them below an item or window.
void AttachedPropagator::adoptItemTree(QQuickItem *item)
{
    if (!item)
        return;
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children) {
        if (AttachedPropagator *attached = attachedOn(child)) {
            if (attached != this && attached->attachedParent() != this)
                attached->setAttachedParent(this);
        } else {
            adoptItemTree(child);
        }
    }
}

// The popups shown in this window, and the windows shown on top of it, that have an attached
// object but no parent yet.
void AttachedPropagator::adoptPopupsAndWindows()
{
    auto *window = qobject_cast<QQuickWindow *>(parent());
    const QList<QObject *> objects = window->findChildren<QObject *>();
    for (QObject *object : objects) {
        bool shownHere = false;
        if (object->inherits("QQuickPopup")) {
            auto *item = object->property("parent").value<QQuickItem *>();
            shownHere = item && item->window() == window;
        } else if (auto *child = qobject_cast<QWindow *>(object)) {
            shownHere = child->transientParent() == window;
        }
        if (!shownHere)
            continue;
        AttachedPropagator *attached = attachedOn(object);
        if (attached && !attached->attachedParent())
            attached->setAttachedParent(this);
    }
}

void AttachedPropagator::transientParentChanged()
{
    AttachedPropagator *attached
        = attachedOn(qobject_cast<QQuickWindow *>(parent())->transientParent());
    if (attached != attachedParent())
        setAttachedParent(attached);
}

void AttachedPropagator::popupWindowChanged()
{
    if (attachedParent())
        return;
    auto *item = parent()->property("parent").value<QQuickItem *>();
    if (AttachedPropagator *attached = attachedOn(item ? item->window() : nullptr))
        setAttachedParent(attached);
}

void AttachedPropagator::attachedParentChange(AttachedPropagator *, AttachedPropagator *) { }

void AttachedPropagator::attachedParentChange(QQuickAttachedObject *newParent,
                                              QQuickAttachedObject *oldParent)
{
    attachedParentChange(propagator(newParent), propagator(oldParent));
}

} // namespace zel
